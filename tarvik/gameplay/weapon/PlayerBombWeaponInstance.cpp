#include "tarvik/gameplay/weapon/PlayerBombWeaponInstance.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/input/InputEvent.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsQueries.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace Tarvik
{
float PlayerBombWeaponInstance::s_cooldownStart = 0.0f;
float PlayerBombWeaponInstance::s_cooldownEnd = 0.0f;

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

// The marker and its end of the beam float this far over what they sit on.
constexpr float MARKER_LIFT = 0.3f;
// The aim bone sits this far over the target.
constexpr float AIM_BONE_LIFT = 2.5f;
constexpr int32_t MARKER_RAY_HITS = 16;
constexpr uint32_t BUILD_STATES = 0x1E;
// The permission that lets the time warp slow the world.
constexpr uint32_t TIME_WARP_PERMISSION = 0x80000;

const char* const TIME_WARP_KEYS[] = {"desaturation", "brightness",   "contrast",      "bloom_scale",
                                      "time_factor",  "fade_in_time", "fade_out_time", "delay"};
const char* const BOMB_KEYS[] = {"cooldown"};

void LogTimeWarp(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(("PlayerBombWeapon: " + text).c_str(), VARN_SOURCE, __LINE__);
}

// The node's scale follows the landing indicator's shrinking; the entity
// goes once the bomb has landed.
struct LandingIndicatorSetter
{
    void operator()(Varn::Entity entity, const Vec3& scale, Varn::World& world) const
    {
        if (Varn::Node* node = world.GetNode(entity))
        {
            node->SetScale(scale);
            node->Update();
        }
    }
};

struct LandingIndicatorClock
{
    float elapsed;
    Varn::World* world;
    float flightTime;
    Varn::Entity entity;

    std::pair<Vec3, bool> operator()(float dt)
    {
        elapsed += dt;
        if (elapsed > flightTime)
        {
            world->DestroyEntity(entity);
            return {Vec3::ZERO, true};
        }
        const float s = 1.0f - elapsed / flightTime;
        return {Vec3(s, s, s), false};
    }
};
} // namespace

PlayerBombWeaponInstance::PlayerBombWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                                   Varn::IdString clutterTag,
                                                   PlayerControllerCompound* controller)
    : BurstWeaponInstance(manager, owner, weapon, clutterTag), m_controller(controller)
{
    const float now = GetLogicTime();
    s_cooldownStart = now;
    s_cooldownEnd = now;
}

PlayerBombWeaponInstance::~PlayerBombWeaponInstance()
{
    if (m_world != nullptr)
    {
        for (Varn::Entity* effect : {&m_targetMarker, &m_marker, &m_beam})
        {
            if (effect->IsValid())
                m_world->DestroyEntity(*effect);
            *effect = Varn::Entity();
        }
    }
}

const PlayerBombWeaponDef* PlayerBombWeaponInstance::GetBombDef() const
{
    return dynamic_cast<const PlayerBombWeaponDef*>(GetWeaponDef());
}

PlayerControllerCompound* PlayerBombWeaponInstance::GetPlayerController()
{
    if (m_controller == nullptr)
        m_controller = FindOwningPlayer(m_world, m_owner);
    return m_controller;
}

bool PlayerBombWeaponInstance::CanCharge()
{
    return GetLogicTime() >= s_cooldownEnd || m_chargeReady != 0;
}

Varn::Entity PlayerBombWeaponInstance::CreateEffect(Varn::IdString blueprint)
{
    if (m_world == nullptr || blueprint.IsEmpty())
        return Varn::Entity();
    const Varn::Entity made =
        m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), Varn::Math::Transform(), 0);
    if (!made.IsValid())
        return made;
    // Shown for this player's aim only, and never saved.
    m_world->AddNoSaveEntity(made);
    if (PlayerControllerCompound* controller = GetPlayerController())
        controller->RestrictToOwnCamera(made.id);
    return made;
}

void PlayerBombWeaponInstance::OnStartFiring()
{
    if (const PlayerBombWeaponDef* definition = GetBombDef())
    {
        if (!m_targetMarker.IsValid())
            m_targetMarker = CreateEffect(definition->m_targetEffect);
        if (!m_marker.IsValid())
            m_marker = CreateEffect(definition->m_markerEffect);
        if (!m_beam.IsValid())
            m_beam = CreateEffect(definition->m_laserEffect);
        m_multiplayerTimeLimit = definition->m_multiplayerTimeLimit;
    }
    if (m_emissiveAffector == nullptr)
        m_emissiveAffector = CreateCooldownGlowAffector(*this, &s_cooldownEnd);
}

void PlayerBombWeaponInstance::OnStopFiring()
{
    if (m_world != nullptr)
    {
        SetEntityVisible(*m_world, m_targetMarker, false);
        SetEntityVisible(*m_world, m_marker, false);
        SetEntityVisible(*m_world, m_beam, false);
    }
    m_burstInProgress = false;
    m_pendingRows.clear();
}

void PlayerBombWeaponInstance::EnterCharge()
{
    m_charging = 1;
    m_warpPending = 1;
    m_chargeTime = 0.0f;
}

void PlayerBombWeaponInstance::OnChargeRefused()
{
    PlayerControllerCompound* controller = GetPlayerController();
    if (m_world != nullptr && controller != nullptr)
        PostCooldownFailed(*m_world, COOLDOWN_BOMB, controller->GetPlayerId());
}

bool PlayerBombWeaponInstance::ReadTimeWarpParams(TimeWarpComp& record)
{
    float values[8] = {};
    if (!CallOwnerScriptTable(m_world, m_owner, "GetTimeWarpParams", TIME_WARP_KEYS, 8, values))
        return false;
    record = TimeWarpComp();
    record.m_desaturation = values[0];
    record.m_brightness = values[1];
    record.m_contrast = values[2];
    record.m_bloomScale = values[3];
    record.m_timeFactor = values[4];
    record.m_fadeInTime = values[5];
    record.m_fadeOutTime = values[6];
    record.m_delay = values[7];
    // Until the button lets go.
    record.m_duration = FLT_MAX;
    record.m_timer = 0.0f;
    record.m_disabledInCoop = false;
    return true;
}

void PlayerBombWeaponInstance::ExecuteCharge(float dt)
{
    if (m_warpPending == 0)
    {
        BurstWeaponInstance::ExecuteCharge(dt);
        return;
    }
    if (GetLogicTime() < s_cooldownEnd)
        return;
    m_warpPending = 0;
    m_chargeReady = 1;
    // The script hears of the charge only now that the warp begins.
    WeaponInstance::EnterCharge();

    TimeWarpComp record;
    if (m_world == nullptr || !ReadTimeWarpParams(record))
        return;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr)
            ship->BeginTimeWarp(record.m_timeFactor);
    }
    PlayerControllerCompound* controller = GetPlayerController();
    const bool slowsWorld = controller != nullptr && controller->HasPermission(TIME_WARP_PERMISSION);
    if (slowsWorld)
    {
        if (WorldFxManager* fx = m_world->GetWorldFxManager())
            fx->SetTimeWarp(m_owner, record);
    }
    LogTimeWarp("time warp begins (time factor " + std::to_string(record.m_timeFactor) +
                (slowsWorld ? ")" : ", the world keeps its pace)"));
}

void PlayerBombWeaponInstance::ExitCharge()
{
    if (m_warpPending != 0)
    {
        // Let go before the cooldown was over: no warp began, so nothing
        // ends and no cooldown starts; the aim's markers come back.
        m_warpPending = 0;
        m_charging = 0;
        return;
    }
    if (m_world != nullptr)
    {
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            if (SpaceshipCompound* ship =
                    controller != nullptr ? controller->GetSpaceshipCompound() : nullptr)
                ship->EndTimeWarp();
        }
    }
    m_chargeReady = 0;

    WorldFxManager* fx = m_world != nullptr ? m_world->GetWorldFxManager() : nullptr;
    if (const TimeWarpComp* running = fx != nullptr ? fx->FindTimeWarp(m_owner) : nullptr)
    {
        // The fade-out lives on under an entity of its own, from full strength.
        TimeWarpComp fading = *running;
        fading.m_duration = fading.m_fadeOutTime;
        fading.m_fadeInTime = 0.0f;
        fading.m_delay = 0.0f;
        fading.m_timer = 0.0f;
        const Varn::Entity holder = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (holder.IsValid())
        {
            m_world->AddNoSaveEntity(holder);
            fx->SetTimeWarp(holder.id, fading);
        }
        fx->RemoveTimeWarp(m_owner);
    }
    LogTimeWarp("time warp ends");

    MissionService* missions = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    if (missions == nullptr || !missions->IsInIntermission())
    {
        float cooldown = 0.0f;
        if (CallOwnerScriptTable(m_world, m_owner, "GetBombParams", BOMB_KEYS, 1, &cooldown))
        {
            const float now = GetLogicTime();
            s_cooldownStart = now;
            s_cooldownEnd = now + cooldown;
            PostCooldownStart(*m_world, COOLDOWN_BOMB, cooldown);
        }
    }
    WeaponInstance::ExitCharge();
    const WeaponDef* definition = GetWeaponDef();
    const float now = GetLogicTime();
    m_fireRateStart = now;
    m_fireRateEnd = now + (definition != nullptr ? definition->m_fireRate : 0.0f);
    m_charging = 0;
}

void PlayerBombWeaponInstance::SpawnAmmo(Varn::Entity& out, Varn::IdString ammoBlueprint,
                                         Varn::IdString attachment, const Vec3& position,
                                         const Quat& orientation)
{
    BurstWeaponInstance::SpawnAmmo(out, ammoBlueprint, attachment, position, orientation);
    if (m_world == nullptr)
        return;
    // The next marker grows from a third of its size.
    m_reloadClock = (m_fireRateEnd - m_fireRateStart) / 3.0f;

    Varn::Node* target = m_world->GetNode(m_targetMarker);
    const PlayerBombWeaponDef* definition = GetBombDef();
    if (!out.IsValid() || target == nullptr || definition == nullptr || definition->m_bombEffect.IsEmpty())
        return;
    const Vec3 landing = target->GetDerivedPosition();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const MovementComp* movement = state ? state->Get<MovementComp>(out) : nullptr;
    const float a = movement != nullptr ? movement->m_acceleration : 0.0f;
    // A bomb that does not fall has no landing to show.
    if (!(a > 0.0f))
        return;
    const float flightTime = std::sqrt(2.0f * (landing - position).Length() / a);
    Varn::Math::Transform transform;
    transform.position = landing;
    const Varn::Entity indicator =
        m_world->CreateRootEntityFromBlueprint(definition->m_bombEffect.GetValue(), transform, 0);
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    if (!indicator.IsValid() || affectors == nullptr)
        return;
    m_world->AddNoSaveEntity(indicator);
    CreateWeaponAffector<Vec3>(*affectors, indicator, LandingIndicatorSetter(),
                               LandingIndicatorClock{0.0f, m_world, flightTime, indicator}, true);
}

bool PlayerBombWeaponInstance::GetMuzzleTransform(Varn::SkeletonInstance* skeleton, Varn::IdString attachment,
                                                  Vec3& position, Quat& orientation)
{
    Varn::Bone* node = skeleton != nullptr ? skeleton->FindNode(attachment) : nullptr;
    if (node == nullptr)
        return false;
    position = node->GetWorldTransform().position;
    const Varn::Node* target = m_world != nullptr ? m_world->GetNode(m_targetMarker) : nullptr;
    const Vec3 toward = target != nullptr ? target->GetDerivedPosition() - position : Vec3(1.0f, 0.0f, 0.0f);
    orientation = Varn::Math::LookRotation(toward);
    return true;
}

void PlayerBombWeaponInstance::UpdateFire(float dt)
{
    // The co-op charge limit runs on unscaled time: the warp does not stretch it.
    if (m_charging != 0)
    {
        const float factor = m_world != nullptr ? m_world->GetTimeFactor() : 1.0f;
        if (factor > 0.0f)
            m_chargeTime += dt / factor;
        if (m_chargeTime > m_multiplayerTimeLimit && m_world != nullptr && m_world->GetPlayerCount() > 1)
        {
            ExitCharge();
            m_mode = MODE_IDLE;
            return;
        }
    }
    else
    {
        m_chargeTime = 0.0f;
    }

    m_reloadClock += dt;
    const float window = m_fireRateEnd - m_fireRateStart;
    const float progress = window > 0.0f ? m_reloadClock / window : 1.0f;
    m_markerScale = std::min(std::max(progress, 0.0f), 1.0f);

    UpdateAim(dt);
}

bool PlayerBombWeaponInstance::UpdateAim(float dt)
{
    PlayerControllerCompound* controller = GetPlayerController();
    SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (ship == nullptr || physics == nullptr)
        return false;

    // The ship and its bones where they are this frame.
    if (Varn::Node* shipNode = m_world->GetNode(Varn::Entity(m_owner)))
        shipNode->UpdateAndGetDerivedTransform();
    if (Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(Varn::Entity(m_owner)))
        skeleton->UpdatePose();
    PlayerGroundAim aim;
    if (!FindPlayerGroundAim(*m_world, *controller, m_owner, true, aim))
        return false;
    const Vec3& origin = aim.origin;
    const Vec3& direction = aim.direction;
    const Vec3& ground = aim.ground;

    // ---- The target marker on the nearest thing below, trees aside ----
    // Looked up each time: a level may register its groups after the first aim.
    const uint32_t markerGroups = CollisionGroupMask(
        {"world", "world_blocker", "destructible", "chunk", "chunk_builder", "boss", "water"});
    Varn::PhysicsFilterData filter;
    filter.word0 = markerGroups;
    // Nothing is left out by its entity.
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = Varn::Entity::INVALID_ID;
    filter.word3 = 0;
    Varn::PhysicsRayHit hits[MARKER_RAY_HITS];
    Varn::PhysicsQueryResult result;
    result.m_hits = hits;
    result.m_maxHitsNum = MARKER_RAY_HITS;
    const float rayLength = 3.0f * origin.z;
    physics->LockRead();
    physics->Raycast(ground, direction, rayLength, filter, result);
    if (result.m_hitsNum <= 0)
    {
        physics->UnlockRead();
        return false;
    }
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    static const uint32_t treeType = Varn::HashString("TreeDef");
    Varn::Node* targetNode = m_world->GetNode(m_targetMarker);
    float range = rayLength;
    const float now = GetLogicTime();
    for (int32_t i = 0; i < result.m_hitsNum && i < MARKER_RAY_HITS; ++i)
    {
        const Varn::PhysicsRayHit& hit = hits[i];
        const uint32_t entity =
            hit.m_object != nullptr ? hit.m_object->GetEntity() : Varn::Entity::INVALID_ID;
        if (entity == Varn::Entity::INVALID_ID ||
            (behaviours != nullptr && behaviours->FindBehaviour(entity, treeType) != nullptr))
            continue;
        if (hit.m_distance > range)
            continue;
        if (targetNode != nullptr)
        {
            targetNode->SetPosition(hit.m_position + Vec3(0.0f, 0.0f, MARKER_LIFT));
            const float pulse = m_markerScale * (0.9f + 0.1f * std::cos(3.0f * now));
            targetNode->SetScale(Vec3(pulse, pulse, pulse));
            targetNode->Update();
        }
        range = hit.m_distance;
    }
    if (targetNode != nullptr)
        UpdateBeam(targetNode->GetDerivedPosition());
    physics->UnlockRead();

    BurstWeaponInstance::UpdateFire(dt);
    UpdateEffectVisibility();
    return true;
}

void PlayerBombWeaponInstance::UpdateBeam(const Vec3& targetPosition)
{
    const PlayerBombWeaponDef* definition = GetBombDef();
    Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(Varn::Entity(m_owner));
    Vec3 start;
    Quat ignored;
    if (definition == nullptr || !GetMuzzleTransform(skeleton, definition->m_laserAttachment, start, ignored))
        return;
    Vec3 direction = targetPosition - start;
    const float length = direction.Length();
    direction = Varn::Math::Normalised(direction);

    // The beam stops at the first thing a bomb would hit; the ship ignores itself.
    Varn::PhysicsFilterData filter;
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* ammo =
        blueprints != nullptr ? blueprints->FindByHash(definition->m_ammoBlueprint.GetValue()) : nullptr;
    const AmmoComp* ammoComp = ammo != nullptr ? ammo->FindComponent<AmmoComp>() : nullptr;
    filter.word0 = ammoComp != nullptr && ammoComp->m_definition ? ammoComp->m_definition->m_collision3d : 0u;
    filter.word1 = m_owner;
    filter.word2 = m_owner;
    filter.word3 = 0;
    Varn::PhysicsRayHit hit;
    Varn::PhysicsQueryResult result;
    result.m_hits = &hit;
    result.m_maxHitsNum = 1;
    m_world->GetPhysics()->Raycast(start, direction, length, filter, result);
    const bool blocked = result.m_hitsNum > 0 && hit.m_object != nullptr &&
                         hit.m_object->GetEntity() != Varn::Entity::INVALID_ID;
    const Vec3 end = blocked ? hit.m_position : targetPosition;
    const float reach = blocked ? (hit.m_position - start).Length() : length;

    if (Varn::Node* beam = m_world->GetNode(m_beam))
    {
        beam->SetPosition(start);
        beam->SetScale(Vec3(reach, 1.0f, 1.0f));
        if (length > 0.0f)
            beam->SetOrientation(Varn::Math::LookRotation(direction));
        beam->Update();
        static const Varn::IdString uvScale("cUVScale");
        const float values[4] = {reach, 0.0f, 0.0f, 0.0f};
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
        {
            for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(m_beam); proxy != nullptr;
                 proxy = proxy->GetNext())
                proxy->SetShaderConstants(uvScale, values, sizeof(values));
        }
    }
    if (Varn::Node* marker = m_world->GetNode(m_marker))
    {
        marker->SetPosition(end);
        marker->Update();
    }

    // The aim bone looks at the target from a little above it.
    const Varn::Vector<Muzzle>* charged = GetChargedMuzzles();
    Varn::Bone* aimBone = skeleton != nullptr && charged != nullptr && !charged->empty()
                              ? skeleton->FindNode((*charged)[0].m_attachment)
                              : nullptr;
    const Varn::Node* shipNode = m_world->GetNode(Varn::Entity(m_owner));
    if (aimBone != nullptr && shipNode != nullptr)
    {
        const Quat shipOrientation = shipNode->GetDerivedOrientation();
        aimBone->SetPosition(shipOrientation.Conjugate() * (targetPosition - shipNode->GetDerivedPosition() +
                                                            Vec3(0.0f, 0.0f, AIM_BONE_LIFT)));
    }
}

void PlayerBombWeaponInstance::UpdateEffectVisibility()
{
    PlayerControllerCompound* controller = GetPlayerController();
    const SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
    const bool build = ship != nullptr && (ship->GetCurrentStateId() & BUILD_STATES) != 0;
    const bool shown = m_charging == 0 && !build;
    SetEntityVisible(*m_world, m_beam, shown);
    SetEntityVisible(*m_world, m_targetMarker, shown);
    SetEntityVisible(*m_world, m_marker, shown);
    // The target marker's second part stays while the ship fights, charging or not.
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::RenderableProxy* first = proxies != nullptr ? proxies->GetRenderableProxy(m_targetMarker) : nullptr;
    if (first != nullptr && first->GetNext() != nullptr)
        first->GetNext()->SetVisible(!build);
}
} // namespace Tarvik
