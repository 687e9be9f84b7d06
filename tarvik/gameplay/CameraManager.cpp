// The world's named cameras: making them for the players, switching the view
// between one camera and split screen, and the camera shake of every camera.
#include "tarvik/gameplay/CameraManager.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ChangeCompositorMsg.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/serialization/TypeId.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using CameraEntry = std::pair<uint32_t, Varn::IntrusivePtr<CameraInstance>>;

bool NamedCameraBefore(const CameraEntry& entry, uint32_t id)
{
    return entry.first < id;
}

bool ShakeSourceBefore(const CameraManager::ShakeSource& source, uint32_t entity)
{
    return source.entity < entity;
}

// Shake data the amount's divisions and the channel's period can be made of.
bool IsUsableShake(const CameraShakeComp& shake)
{
    return std::isfinite(shake.m_time) && std::isfinite(shake.m_duration) && std::isfinite(shake.m_power) &&
           std::isfinite(shake.m_radius) && std::isfinite(shake.m_falloffRadius) &&
           std::isfinite(shake.m_frequency) && shake.m_duration > 0.0f &&
           shake.m_radius != shake.m_falloffRadius && shake.m_frequency >= 1.0f;
}

void SetCameraProxyActive(CameraInstance* camera, bool active)
{
    if (camera == nullptr)
        return;
    if (Varn::CameraProxy* proxy = camera->GetCameraProxy())
        proxy->SetActive(active);
}
} // namespace

CameraManager::CameraManager(World* world) : GameplayManager(world, "CameraManager")
{
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetFloat("max_shake_power", m_maxShakePower, 30.0f);
    if (!std::isfinite(m_maxShakePower) || m_maxShakePower <= 0.0f)
        m_maxShakePower = 30.0f;
}

CameraManager::~CameraManager() = default;

void CameraManager::SetWindowSize(uint32_t width, uint32_t height)
{
    // A window of height 0 (minimised) has no aspect: the last one stays.
    if (width > 0 && height > 0)
        m_lastAspect = static_cast<float>(width) / static_cast<float>(height);
}

void CameraManager::CreateCameras()
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    const Varn::IntrusivePtr<CameraInstance> main = CreateCamera(MAIN_CAMERA, CameraInstance::KIND_MAIN);
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = world->GetPlayers();
    if (players.size() == 1)
    {
        Player& player = *players[0];
        PlayerControllerCompound* controller = player.GetGameController();
        if (controller != nullptr)
        {
            controller->SetCameraEntity(main->GetCameraEntity());
            controller->SetCameraIndex(main->GetCameraEntity().id);
        }
        player.SetScreenRect(Player::ScreenRect());
        main->FollowPlayers(controller);
        m_viewMode = VIEW_SINGLE;
    }
    else if (players.size() == 2)
    {
        const Varn::IntrusivePtr<CameraInstance> left =
            CreateCamera(SPLIT_CAMERA_LEFT, CameraInstance::KIND_SPLIT_SCREEN);
        const Varn::IntrusivePtr<CameraInstance> right =
            CreateCamera(SPLIT_CAMERA_RIGHT, CameraInstance::KIND_SPLIT_SCREEN);
        for (const Varn::IntrusivePtr<Player>& player : players)
        {
            // The half follows the slot, not the place in the list.
            const bool onLeft = player->GetInfo().GetColorIndex() == 0;
            CameraInstance& camera = onLeft ? *left : *right;
            Player::ScreenRect rect;
            rect.left = onLeft ? 0.0f : 0.5f;
            rect.width = 0.5f;
            PlayerControllerCompound* controller = player->GetGameController();
            if (controller != nullptr)
            {
                controller->SetCameraEntity(camera.GetCameraEntity());
                controller->SetCameraIndex(camera.GetCameraEntity().id);
            }
            player->SetScreenRect(rect);
            camera.FollowPlayers(controller);
        }
        m_viewMode = VIEW_SPLIT;
    }
}

Varn::IntrusivePtr<CameraInstance> CameraManager::CreateCamera(const char* name, uint32_t kind)
{
    World* world = GetWorld();
    const SceneParams& scene = world->GetSceneParams();
    Varn::Math::Transform at;
    at.orientation = scene.GetCameraInitialOrientation();
    at.position = scene.GetCameraInitialPosition();
    const Varn::Entity entity = world->CreateRootNodeEntity(at);
    if (NoSaveManager* noSave = world->GetNoSaveManager())
        noSave->Add(entity.id);

    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    Varn::CameraProxy* proxy =
        proxies != nullptr ? proxies->CreateCameraProxy(entity, Varn::UtfString(name)) : nullptr;
    if (proxy != nullptr)
    {
        proxy->SetAspectRatio(kind == CameraInstance::KIND_SPLIT_SCREEN ? m_lastAspect / 2.0f : m_lastAspect);
        proxy->SetNearClip(scene.m_cameraNearClip);
        proxy->SetFarClip(scene.m_cameraFarClip);
    }

    uint32_t weather = Varn::Entity::INVALID_ID;
    if (!scene.m_weatherEffect.empty())
    {
        const Varn::Entity made = world->CreateRootEntityFromBlueprint(
            Varn::IdString(scene.m_weatherEffect).GetValue(), Varn::Math::Transform(), 0);
        if (made.id != Varn::Entity::INVALID_ID)
        {
            weather = made.id;
            if (NoSaveManager* noSave = world->GetNoSaveManager())
                noSave->Add(weather);
            // Only this camera draws its own weather.
            if (proxies != nullptr && proxy != nullptr)
                for (Varn::RenderableProxy* renderable : proxies->GetRenderableProxies())
                    if (renderable != nullptr && renderable->GetEntity() == made)
                        renderable->SetVisibilityMask(1u << proxy->GetVisibilityLayer());
        }
    }

    const Varn::IntrusivePtr<CameraInstance> camera(new CameraInstance(this, world, entity, kind, weather));
    Add(Varn::IdString(name), camera);
    return camera;
}

void CameraManager::Add(Varn::IdString name, const Varn::IntrusivePtr<CameraInstance>& camera)
{
    const uint32_t id = name.GetValue();
    auto found = std::lower_bound(m_cameras.begin(), m_cameras.end(), id, NamedCameraBefore);
    if (found != m_cameras.end() && found->first == id)
        found->second = camera;
    else
        m_cameras.insert(found, std::make_pair(id, camera));
}

CameraInstance* CameraManager::GetCamera(Varn::IdString name) const
{
    const uint32_t id = name.GetValue();
    auto found = std::lower_bound(m_cameras.begin(), m_cameras.end(), id, NamedCameraBefore);
    return found != m_cameras.end() && found->first == id ? found->second.get() : nullptr;
}

void CameraManager::GetActiveCameras(Varn::Vector<Varn::IntrusivePtr<CameraInstance>>& cameras) const
{
    for (const CameraEntry& entry : m_cameras)
        if (entry.second && entry.second->IsActive())
            cameras.push_back(entry.second);
}

void CameraManager::ActivateCamera(CameraInstance& camera)
{
    const uint32_t kind = camera.GetKind();
    if (kind == m_viewMode)
        return;
    m_viewMode = kind;
    World* world = GetWorld();
    if (world == nullptr)
        return;
    const char* arrangement = kind == CameraInstance::KIND_SPLIT_SCREEN ? "two_players" : "one_player";
    world->Post(Varn::HashString("ListenServerState"),
                Varn::IntrusivePtr<Varn::Cms::Message>(
                    new ChangeCompositorMsg(Varn::UtfString(arrangement), world->GetSceneParams())));

    const size_t players = world->GetPlayers().size();
    if (players != 1 && players != 2)
        return;
    CameraInstance* main = GetCamera(Varn::IdString(MAIN_CAMERA));
    CameraInstance* left = players == 2 ? GetCamera(Varn::IdString(SPLIT_CAMERA_LEFT)) : nullptr;
    CameraInstance* right = players == 2 ? GetCamera(Varn::IdString(SPLIT_CAMERA_RIGHT)) : nullptr;
    const bool single = kind != CameraInstance::KIND_SPLIT_SCREEN;
    SetCameraProxyActive(main, single);
    if (!single && main != nullptr)
        main->DropController();
    for (CameraInstance* split : {left, right})
    {
        SetCameraProxyActive(split, !single);
        if (single && split != nullptr)
            split->DropController();
    }
}

void CameraManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
    if (const CameraShakeComp* shake = blueprint.FindComponent<CameraShakeComp>())
        AddShakeSource(entity.id, *shake);
}

void CameraManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
    const CameraShakeComp* shake = state.Get<CameraShakeComp>(entity);
    if (shake == nullptr)
        return;
    AddShakeSource(entity.id, *shake);
    state.RemoveComponent(entity, typeIndex);
}

void CameraManager::AddShakeSource(uint32_t entity, const CameraShakeComp& shake)
{
    if (m_shakeSuppression > 0)
        return;
    // The shake's strength divides by its duration and by the width of its
    // fall-off ring, and a channel's period is one over the frequency.
    if (!IsUsableShake(shake))
    {
        Varn::Log(Varn::UtfString::Format("Camera shake of entity %u refused: duration %g, radii %g and %g, "
                                          "frequency %g",
                                          entity, static_cast<double>(shake.m_duration),
                                          static_cast<double>(shake.m_falloffRadius),
                                          static_cast<double>(shake.m_radius),
                                          static_cast<double>(shake.m_frequency))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return;
    }
    auto found = std::lower_bound(m_shakeSources.begin(), m_shakeSources.end(), entity, ShakeSourceBefore);
    if (found != m_shakeSources.end() && found->entity == entity)
        found->shake = shake;
    else
        m_shakeSources.insert(found, ShakeSource{entity, shake});
}

void CameraManager::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<uint32_t>(events, 0,
                                       [this](uint32_t id)
                                       {
                                           auto found =
                                               std::lower_bound(m_shakeSources.begin(), m_shakeSources.end(),
                                                                id, ShakeSourceBefore);
                                           if (found != m_shakeSources.end() && found->entity == id)
                                               m_shakeSources.erase(found);
                                       });
}

void CameraManager::Events(uint32_t pass)
{
    if (pass == 0 && m_world != nullptr && m_world->GetEventManager() != nullptr)
        ProcessEvents(*m_world->GetEventManager());
}

void CameraManager::Update(float dt, float realDt, uint32_t pass)
{
    GameplayManager::Update(dt, realDt, pass);
    World* world = GetWorld();
    bool shake = true;
    if (world != nullptr && world->GetPlayerCount() > 0)
        if (const Player* lead = world->FindLeadPlayer())
            shake = lead->GetInfo().camera_shake;
    // A controller may replace cameras' controllers (scripts it wakes): walk
    // a copy of the list.
    const Varn::Vector<CameraEntry> cameras(m_cameras);
    for (const CameraEntry& entry : cameras)
    {
        entry.second->UpdateController(dt);
        if (shake)
            ApplyShake(*entry.second, dt);
    }
    if (!shake)
        m_shakeSources.clear();
    for (ShakeSource& source : m_shakeSources)
    {
        source.shake.m_time = std::min(source.shake.m_time + dt, source.shake.m_duration);
        if (source.shake.m_time < 0.0f)
            source.shake.m_time = 0.0f;
    }
}

void CameraManager::ApplyShake(CameraInstance& camera, float dt)
{
    World* world = GetWorld();
    Varn::CameraProxy* proxy = camera.GetCameraProxy();
    Varn::Node* node = world != nullptr ? world->GetNode(camera.GetCameraEntity()) : nullptr;
    Varn::Math::Vector3<float> listener =
        proxy != nullptr ? proxy->GetDerivedPosition() : Varn::Math::Vector3<float>();
    camera.ResetShakeTotals();
    Player* player = world != nullptr ? world->FindPlayerByCamera(camera.GetCameraEntity().id) : nullptr;

    float scale = 1.0f;
    if (!m_shakeSources.empty() && node != nullptr)
    {
        if (camera.FollowsPlayers() && player != nullptr)
            if (PlayerControllerCompound* controller = player->GetGameController())
                if (SpaceshipCompound* ship = controller->GetSpaceshipCompound())
                    listener = ship->GetAimPosition();
        float sum = 0.0f;
        for (const ShakeSource& source : m_shakeSources)
        {
            const CameraShakeComp& shake = source.shake;
            ShakeChannel& channel = camera.GetShakeChannel(shake.m_frequency);
            Varn::Node* at = world->GetNode(Varn::Entity(source.entity));
            if (at == nullptr)
                continue;
            const Varn::Math::Vector3<float> offset = at->UpdateAndGetDerivedPosition() - listener;
            const float distance = offset.Length();
            const float clamped = std::max(std::min(distance, shake.m_radius), shake.m_falloffRadius);
            const float amount = (shake.m_duration - shake.m_time) / shake.m_duration * shake.m_power *
                                 (shake.m_radius - clamped) / (shake.m_radius - shake.m_falloffRadius);
            channel.total += amount;
            sum += amount;
        }
        if (sum > m_maxShakePower)
            scale = m_maxShakePower / sum;
    }

    Varn::Math::Vector3<float> offset(0.0f, 0.0f, 0.0f);
    float overall = 0.0f;
    for (auto& entry : camera.GetShakeChannels())
    {
        const float key = entry.first;
        ShakeChannel& channel = entry.second;
        const float period = 1.0f / key;
        const float w = key * 0.03f + 0.1f;
        float amplitude = (1.0f - w) * channel.lastTotal + w * channel.total;
        channel.lastTotal = channel.total;
        if (channel.timer >= period)
        {
            channel.previousDirection = channel.direction;
            channel.direction = CameraInstance::PickShakeDirection(channel.previousDirection);
            channel.timer -= period;
        }
        amplitude *= scale;
        offset =
            offset + Varn::Math::Lerp(channel.previousDirection, channel.direction, channel.timer / period) *
                         amplitude;
        overall += amplitude;
        channel.timer += dt;
    }
    if (proxy != nullptr)
        proxy->SetPositionOffset(offset);

    if (player == nullptr || overall <= 0.0f)
        return;
    const float threshold = m_maxShakePower * 0.25f;
    const float intensity =
        overall > threshold ? (overall - threshold) / (m_maxShakePower - threshold) : 0.0f;
    const float length = offset.Length();
    if (length > 1.1920929e-7f)
        offset = offset * (1.0f / length);
    offset = offset * intensity;
    VibrationManager* vibrations = world->GetVibrationManager();
    if (vibrations != nullptr && vibrations->IsEnabled())
        vibrations->Queue(offset.x, offset.y, 0.1f, player->GetInfo().IsLeading() ? 1 : 2);
}
} // namespace Tarvik
