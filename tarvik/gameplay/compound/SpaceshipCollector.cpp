#include "tarvik/gameplay/compound/SpaceshipCollector.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/WreckRequest.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Aabb.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using CollectorVec3 = Varn::Math::Vector3<float>;
constexpr float COLLECTOR_CYLINDER_HALF = 100.0f;
constexpr float COLLECTOR_EPSILON = 1.1920929e-7f;
// The HUD design's aspect, that of the pad's aim offset.
constexpr float COLLECTOR_DESIGN_ASPECT = 1.7777778f;
// The colour of a collected part's dissolve.
const Varn::Math::Vector4<float> COLLECTED_GLOW(0.0f, 2.5f, 10.0f, 6.0f);
} // namespace

SpaceshipCollector::SpaceshipCollector(World* world, SpaceshipCompound* ship,
                                       PlayerControllerCompound* controller)
    : m_world(world), m_ship(ship), m_pulseEntity(Varn::Entity::INVALID_ID), m_controller(controller)
{
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("money_from_debris", m_moneyPerPart, 1.0f);
        config->GetValue<float>("part_dissolve_time", m_dissolveTime, 1.5f);
    }
    // The ship's description names the effects and sizes the pulse.
    if (const SpaceshipDescComp* desc = ship != nullptr ? ship->GetDescComp() : nullptr)
    {
        const SpaceshipParams& params = desc->m_defaultParams;
        m_pulseEffect = params.m_collectionEffect;
        m_startEffect = params.m_collectionStartEffect;
        m_endEffect = params.m_collectionEndEffect;
        m_flyEffect = params.m_flyEffect;
        m_collectedSound = params.m_collectedEffect;
        m_radius = params.m_collectorRadius;
        m_power = params.m_collectorPower;
        m_height = params.m_collectorHeight;
    }
    // A bigger collector the player bought before this ship was made: the
    // first bought one counts, and only when it adds something.
    const Player* player = world != nullptr && ship != nullptr ? world->FindPlayerByEntity(ship->GetEntityId())
                                                               : nullptr;
    const PlayerInfo* info = player != nullptr ? &player->GetInfo() : nullptr;
    const SingleCampaignProgress* progress =
        info != nullptr ? info->GetCampaignProgress(info->GetCurrentCampaignName()) : nullptr;
    if (progress == nullptr)
        return;
    for (const BaseReward* reward : progress->rewards.GetRewards(BiggerCollector::KIND))
    {
        const auto* bigger = dynamic_cast<const BiggerCollector*>(reward);
        if (bigger == nullptr || !bigger->bought)
            continue;
        if (bigger->add_size > 0)
            SetBiggerCollector(bigger->effect_name.GetString(), static_cast<float>(bigger->add_size));
        break;
    }
}

void SpaceshipCollector::SetBiggerCollector(const char* effectSuffix, float sizeBonus)
{
    const SpaceshipDescComp* desc = m_ship != nullptr ? m_ship->GetDescComp() : nullptr;
    if (desc == nullptr)
        return;
    const SpaceshipParams& params = desc->m_defaultParams;
    // The names are joined as texts: the bigger pulse is a blueprint of its own.
    const std::string effect = std::string(params.m_collectionEffect.GetString()) +
                               (effectSuffix != nullptr ? effectSuffix : "");
    m_pulseEffect = Varn::IdString(effect.c_str());
    m_radius = params.m_collectorRadius + sizeBonus;
}

void SpaceshipCollector::SetSelectorShown(bool shown)
{
    SelectorCompound* selector = m_controller != nullptr ? m_controller->GetSelector() : nullptr;
    if (selector == nullptr)
        return;
    const uint32_t bits = SelectorCompound::FLAG_VISIBLE | SelectorCompound::FLAG_GRID_VISIBLE;
    selector->SetFlags(shown ? (selector->GetFlags() | bits) : (selector->GetFlags() & ~bits));
}

void SpaceshipCollector::SpawnEffect(Varn::IdString blueprint)
{
    if (blueprint.GetValue() == Varn::IdString().GetValue() || m_world == nullptr)
        return;
    Varn::Math::Transform transform;
    transform.position = m_point;
    const Varn::Entity effect = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (effect.IsValid())
        m_world->AddNoSaveEntity(effect);
}

void SpaceshipCollector::ShowDebrisMarkers(bool on)
{
    DebrisManager* debris = m_world != nullptr ? m_world->GetDebrisManager() : nullptr;
    const Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (debris == nullptr || proxies == nullptr || m_controller == nullptr)
        return;
    const Varn::CameraProxy* camera = proxies->GetCameraProxy(m_controller->GetCameraEntity());
    // The markers' mask holds the first eight layers; a camera without a
    // layer of them has nothing to show them in.
    const uint8_t layer = camera != nullptr ? camera->GetVisibilityLayer() : Varn::CameraProxy::NO_VISIBILITY_LAYER;
    if (layer >= 8)
        return;
    debris->SetCameraLayer(static_cast<uint8_t>(1u << layer), on);
}

void SpaceshipCollector::Start()
{
    SetSelectorShown(false);
    SpawnEffect(m_startEffect);
    m_pulse = 0.0f;
    m_active = true;
    ShowDebrisMarkers(true);
}

void SpaceshipCollector::Stop()
{
    SetSelectorShown(true);
    m_active = false;
    if (m_pulseEntity != Varn::Entity::INVALID_ID && m_world != nullptr)
        m_world->DestroyEntity(Varn::Entity(m_pulseEntity));
    m_pulseEntity = Varn::Entity::INVALID_ID;
    m_pulse = 0.0f;
    SpawnEffect(m_endEffect);
    ShowDebrisMarkers(false);
}

void SpaceshipCollector::Update(float dt)
{
    if (m_active && m_ship != nullptr && SpaceshipCompound::IsGhostState(m_ship->GetCurrentStateId()))
    {
        if (m_pulseEntity == Varn::Entity::INVALID_ID && m_world != nullptr &&
            m_pulseEffect.GetValue() != Varn::IdString().GetValue())
        {
            Varn::Math::Transform transform;
            transform.position = m_point;
            const Varn::Entity pulse =
                m_world->CreateRootEntityFromBlueprint(m_pulseEffect.GetValue(), transform, 0);
            if (pulse.IsValid())
            {
                m_pulseEntity = pulse.id;
                m_world->AddNoSaveEntity(pulse);
            }
        }
        // The pulse reaches the full radius in one second.
        m_pulse += dt * m_radius;
        UpdateCollectorPoint();
        CollectDebris();
    }
    UpdateParts();
    if (m_pulseEntity != Varn::Entity::INVALID_ID && m_world != nullptr)
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_pulseEntity)))
            node->SetPosition(m_point);
    if (m_pulse >= m_radius)
        m_pulse = 0.0f;
    UpdateSounds(dt);
}

void SpaceshipCollector::UpdateSounds(float dt)
{
    Varn::SoundLibrary* sounds = m_world != nullptr ? m_world->GetSetup().soundLibrary : nullptr;
    for (size_t i = 0; i < m_soundDelays.size();)
    {
        m_soundDelays[i] -= dt;
        if (m_soundDelays[i] >= 0.0f)
        {
            ++i;
            continue;
        }
        if (sounds != nullptr && m_collectedSound.GetValue() != Varn::IdString().GetValue())
            sounds->QueuePlay(m_collectedSound, Varn::AudioBus::SFX);
        m_soundDelays[i] = m_soundDelays.back();
        m_soundDelays.pop_back();
    }
}

CollectorVec3 SpaceshipCollector::ComputePull(const CollectorVec3& u, float distance, float radius, uint32_t power)
{
    float k = radius > 0.0f ? 1.0f - distance / radius : 0.0f;
    k = std::max(std::min(k, 1.0f), 0.5f);
    const float strength = k * static_cast<float>(power);
    return CollectorVec3(u.x * strength, u.y * strength, (u.z + 0.5f) * strength);
}

void SpaceshipCollector::UpdateParts()
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;
    WorldFxManager* fx = m_world->GetWorldFxManager();
    for (size_t i = 0; i < m_parts.size();)
    {
        Part& part = m_parts[i];
        Varn::PhysicsObject* object = physics->GetObject(part.entity);
        if (object == nullptr)
        {
            // Dissolved: the highlight has destroyed it, or it had no body.
            m_world->DestroyEntity(Varn::Entity(part.entity));
            m_parts.erase(m_parts.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        bool dropped = false;
        for (; object != nullptr; object = object->next)
        {
            if ((object->GetTypeFlags() & Varn::PhysicsObject::CREATE_DYNAMIC) == 0)
            {
                RequestWreck(*m_world, part.entity);
                continue;
            }
            const Varn::Node* node = m_world->GetNode(Varn::Entity(part.entity));
            if (node == nullptr)
            {
                m_parts[i] = m_parts.back();
                m_parts.pop_back();
                dropped = true;
                break;
            }
            const Varn::Math::Aabb<float>& local = object->GetLocalBounds();
            const CollectorVec3 scale = node->GetDerivedScale();
            const CollectorVec3 centre =
                node->GetDerivedPosition() +
                node->GetDerivedOrientation() *
                    CollectorVec3(local.center.x * scale.x, local.center.y * scale.y, local.center.z * scale.z);
            CollectorVec3 d = m_point - centre;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (distance > COLLECTOR_EPSILON)
                d = CollectorVec3(d.x / distance, d.y / distance, d.z / distance);
            object->AddForceAtPosition(centre, ComputePull(d, distance, m_radius, static_cast<uint32_t>(m_power)),
                                       Varn::FORCE_MODE_IMPULSE);
            if (!part.highlighted)
            {
                if (fx != nullptr)
                    fx->StartDamageHighlight(part.entity, m_dissolveTime, COLLECTED_GLOW);
                part.highlighted = true;
            }
        }
        if (!dropped)
            ++i;
    }
}

void SpaceshipCollector::UpdateCollectorPoint()
{
    if (m_world == nullptr || m_ship == nullptr || m_controller == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::_Camera> camera =
        Varn::_Camera::MakeForWorld(*m_world, m_controller->GetCameraEntity());
    Varn::Physics* physics = m_world->GetPhysics();
    if (!camera || physics == nullptr)
        return;
    const CollectorVec3 aim = m_ship->GetAimPosition();
    Varn::Math::Vector2<float> screen;
    if (m_controller->HasKeyboardMouse())
        screen = m_controller->GetCursor();
    else
    {
        // A pad collects a little ahead of the ship, the way it faces.
        const Varn::Node* node = m_world->GetNode(Varn::Entity(m_ship->GetEntityId()));
        if (node == nullptr)
            return;
        const CollectorVec3 f = node->GetDerivedOrientation() * CollectorVec3(1.0f, 0.0f, 0.0f);
        Varn::Math::Vector2<float> a;
        Varn::Math::Vector2<float> b;
        if (!camera->WorldToScreen(a, aim) || !camera->WorldToScreen(b, CollectorVec3(aim.x + f.x, aim.y + f.y, aim.z)))
            return;
        Varn::Math::Vector2<float> d(b.x - a.x, b.y - a.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (length > COLLECTOR_EPSILON)
            d = Varn::Math::Vector2<float>(d.x / length, d.y / length);
        const Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
        const Varn::CameraProxy* proxy = proxies != nullptr ? proxies->GetCameraProxy(camera->GetEntity()) : nullptr;
        const float aspect = proxy != nullptr && proxy->GetAspectRatio() > 0.0f ? proxy->GetAspectRatio() : COLLECTOR_DESIGN_ASPECT;
        d.x *= COLLECTOR_DESIGN_ASPECT / aspect * 0.25f;
        d.y *= d.y > 0.0f ? 0.26f : 0.27f;
        screen = Varn::Math::Vector2<float>(a.x + d.x, a.y + d.y);
    }
    CollectorVec3 origin;
    CollectorVec3 direction;
    camera->ScreenToWorld(origin, direction, screen);
    // Down the ray to the height of the aim, then to the ground below.
    if (std::fabs(direction.z) < COLLECTOR_EPSILON)
        return;
    const float t = (aim.z - origin.z) / direction.z;
    if (t < 0.0f)
        return;
    const CollectorVec3 start(origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t);
    const float rayLength = 2.0f * origin.z;
    Varn::PhysicsFilterData filter;
    filter.word0 = CollisionGroupMask({"world", "world_blocker", "destructible", "chunk", "chunk_builder"});
    filter.word1 = 0;
    filter.word2 = 0xFFFFFFFFu;
    filter.word3 = 0;
    Varn::PhysicsRayHit hit;
    Varn::PhysicsQueryResult result{&hit, 0, 1, nullptr};
    physics->LockRead();
    physics->Raycast(start, direction, rayLength, filter, result);
    physics->UnlockRead();
    if (result.m_hitsNum < 1 || hit.m_distance > rayLength)
        return;
    // Trees are no ground to collect on.
    const uint32_t owner = hit.m_object != nullptr ? hit.m_object->GetEntity() : Varn::Entity::INVALID_ID;
    const BehaviourManager* behaviours = m_world->GetBehaviourManager();
    if (behaviours != nullptr && owner != Varn::Entity::INVALID_ID &&
        behaviours->FindBehaviour(owner, Varn::HashString("TreeDef")) != nullptr)
        return;
    m_point = CollectorVec3(hit.m_position.x, hit.m_position.y, hit.m_position.z + m_height);
}

void SpaceshipCollector::FindDebris(Varn::Vector<uint32_t>& out, const CollectorVec3& point,
                                    float radius) const
{
    out.clear();
    const Varn::EntityOctree* octree = m_world != nullptr ? m_world->GetEntityOctree() : nullptr;
    if (octree == nullptr)
        return;
    Varn::Vector<Varn::Entity> found;
    // The box around the cylinder (an Aabb is its centre and half extent).
    octree->QueryAabb(found,
                      Varn::Math::Aabb<float>(point, CollectorVec3(radius, radius, COLLECTOR_CYLINDER_HALF)));
    for (const Varn::Entity entity : found)
    {
        const Varn::Node* node = m_world->GetNode(entity);
        if (node != nullptr)
        {
            const CollectorVec3 at = node->GetDerivedPosition();
            const float dx = at.x - point.x;
            const float dy = at.y - point.y;
            const float a = at.z - (point.z - COLLECTOR_CYLINDER_HALF);
            if (a < 0.0f || a > 2.0f * COLLECTOR_CYLINDER_HALF || dx * dx + dy * dy >= radius * radius)
                continue;
        }
        out.push_back(entity.id);
    }
}

uint32_t SpaceshipCollector::TakeOver(const Varn::Vector<uint32_t>& entities)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return 0;
    const uint8_t debris = Varn::Physics::GetGroupId(Varn::UtfString("collectable_debris"));
    const uint8_t wreck = Varn::Physics::GetGroupId(Varn::UtfString("wreck"));
    const uint8_t wreckGround = Varn::Physics::GetGroupId(Varn::UtfString("wreck_unit_ground"));
    uint32_t taken = 0;
    for (const uint32_t entity : entities)
    {
        Varn::PhysicsObject* object = physics->GetObject(entity);
        if (object == nullptr || m_world->GetNode(Varn::Entity(entity)) == nullptr)
            continue;
        const uint8_t group = object->GetGroupId();
        if ((group != debris && group != wreck && group != wreckGround) || IsOnDeathSlide(*object))
            continue;
        if (std::find_if(m_parts.begin(), m_parts.end(), [entity](const Part& p) { return p.entity == entity; }) !=
            m_parts.end())
            continue;
        m_soundDelays.push_back(Varn::Math::RandomUnitFloat(Varn::Random::GetEngine()) * m_dissolveTime);
        if (DebrisManager* debris = m_world->GetDebrisManager())
            debris->RemovePart(entity);
        AttachFlyEffect(entity);
        m_parts.push_back(Part{entity, false});
        ++taken;
    }
    if (taken > 0 && m_controller != nullptr)
    {
        m_controller->AddMoney(m_moneyFactor * m_moneyPerPart * static_cast<float>(taken));
        if (const Player* player = static_cast<const Player*>(m_controller->GetPlayer()))
            if (Statistics* statistics = player->GetStatistics())
                statistics->AddDebrisCollect(taken);
    }
    return taken;
}

void SpaceshipCollector::AttachFlyEffect(uint32_t part)
{
    const Varn::Entity entity(part);
    const Varn::Node* node = m_world->GetNode(entity);
    if (node == nullptr || m_flyEffect.GetValue() == Varn::IdString().GetValue())
        return;
    const CollectorVec3 position = node->GetDerivedPosition();
    CollectorVec3 middle = position;
    const Varn::BoundsHandle bounds = m_world->GetBounds(entity);
    if (!bounds.IsNull())
    {
        Varn::Math::Aabb<float> box;
        bounds.GetWorldAabb(box);
        if (!box.IsEmpty())
            middle = box.center;
    }
    Varn::Math::Transform local;
    local.position = node->GetDerivedOrientation().Conjugate() * (middle - position);
    // A child of the part, owned by it: it goes when the part dissolves.
    const Varn::Entity effect = m_world->CreateEntityFromBlueprint(m_flyEffect.GetValue(), entity, local, 0);
    if (effect.IsValid())
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(entity, effect);
}

void SpaceshipCollector::CollectDebris()
{
    Varn::Vector<uint32_t> found;
    FindDebris(found, m_point, m_pulse);
    TakeOver(found);
}
} // namespace Tarvik
