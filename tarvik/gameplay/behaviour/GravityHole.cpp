#include "tarvik/gameplay/behaviour/GravityHole.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WreckRequest.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/service/EffectService.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Bezier.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSplit.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr uint32_t NO_ENTITY = 0xFFFFFFFFu;
// Damage that kills whatever a ring reaches.
constexpr float PROP_KILL_DAMAGE = 999999.0f;
// The player's laser: the weapon kind its damage is credited to.
constexpr uint32_t CHARGED_LASER_KIND = 10;
// Object flag bit of a body the simulation moves.
constexpr uint8_t PHYSICS_FLAG_DYNAMIC = 0x2;

float HorizontalDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

void LogHole(const std::string& message, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(message.c_str(), VARN_SOURCE, line);
}

std::string Position(const Vec3& at)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", static_cast<double>(at.x),
                  static_cast<double>(at.y), static_cast<double>(at.z));
    return text;
}

bool HasUnitType(uint64_t types)
{
    static const Varn::UtfString ground("ground_unit");
    static const Varn::UtfString air("air_unit");
    uint64_t mask = 0;
    if (TypeIds::IsRegistered(ground))
        mask |= uint64_t(1) << (TypeIds::GetId(ground) & 63u);
    if (TypeIds::IsRegistered(air))
        mask |= uint64_t(1) << (TypeIds::GetId(air) & 63u);
    return (types & mask) != 0;
}
} // namespace

// ---- The definition ----

float GravityHoleDef::GravityCharge::Progress::RadiusAt(float t) const
{
    if (!IsActiveAt(t))
        return 0.0f;
    const float span = m_endTime - m_startTime;
    // A zero-length entry is at its end radius as soon as it starts.
    const float x = span > 0.0f ? std::min(std::max((t - m_startTime) / span, 0.0f), 1.0f) : 1.0f;
    return m_startRadius + (m_endRadius - m_startRadius) * x;
}

float GravityHoleDef::GravityCharge::RadiusAt(float t) const
{
    float radius = 0.0f;
    for (const Progress& entry : m_progress)
    {
        if (entry.IsActiveAt(t))
            radius = std::max(radius, entry.RadiusAt(t));
    }
    return radius;
}

void GravityHoleDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    for (const Varn::IdString name :
         {m_windBlueprint, m_portalBlueprint, m_radiusBlueprint, m_tornadoBlueprint, m_openBlueprint,
          m_closeBlueprint, m_extendBlueprint})
    {
        if (!name.IsEmpty())
            precache.m_blueprints.push_back(Varn::UtfString(name.GetString()));
    }
    for (const GravityCharge& charge : m_charges)
    {
        for (const GravityCharge::Progress& entry : charge.m_progress)
        {
            if (!entry.m_slowdownBlueprint.IsEmpty())
                precache.m_blueprints.push_back(Varn::UtfString(entry.m_slowdownBlueprint.GetString()));
        }
    }
}

bool SerializeCostTypeMask(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& mask = *static_cast<uint32_t*>(field);
    Varn::UtfString text;
    for (uint32_t id = 0; id < Varn::NavMeshCostIds::MAX_TYPES; ++id)
    {
        if ((mask & (1u << id)) == 0)
            continue;
        if (!text.empty())
            text += "|";
        text += Varn::NavMeshCostIds::GetTypeName(id);
    }
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    uint32_t bits = 0;
    bool ok = true;
    for (const Varn::UtfString& part : Varn::detail::SplitText(text, '|'))
    {
        if (part.empty())
            continue;
        if (!Varn::NavMeshCostIds::IsRegistered(part) &&
            Varn::NavMeshCostIds::GetTypeCount() >= Varn::NavMeshCostIds::MAX_TYPES)
        {
            LogHole(std::string("Error : Too many navigation cost types, cost type ignored: ") + part.c_str(),
                    __LINE__);
            ok = false;
            continue;
        }
        bits |= 1u << (Varn::NavMeshCostIds::GetTypeId(part) & 31u);
    }
    mask = bits;
    return ok;
}

// ---- The behaviour ----

GravityHole::GravityHole()
{
    RegisterHandler(Varn::GetTypeId<GravityHoleTiggeredEvent>(), [this](Varn::Cms::Message& message)
                    { Trigger(static_cast<GravityHoleTiggeredEvent&>(message).m_value); });
}

GravityHole::GravityHole(const GravityHole& other)
    : TarvikBehaviour(other), m_rings(other.m_rings), m_candidates(other.m_candidates),
      m_pulledUnits(other.m_pulledUnits), m_radiusDisplays(other.m_radiusDisplays), m_wind(other.m_wind),
      m_portal(other.m_portal), m_tornado(other.m_tornado), m_openingTime(other.m_openingTime),
      m_activeTime(other.m_activeTime), m_searchTimer(other.m_searchTimer),
      m_searchInterval(other.m_searchInterval), m_pullRadius(other.m_pullRadius),
      m_remainingLife(other.m_remainingLife), m_state(other.m_state), m_initialised(other.m_initialised),
      m_owner(other.m_owner), m_pullList(other.m_pullList)
{
    // The copy answers the trigger too (the node's handlers are not copied).
    RegisterHandler(Varn::GetTypeId<GravityHoleTiggeredEvent>(), [this](Varn::Cms::Message& message)
                    { Trigger(static_cast<GravityHoleTiggeredEvent&>(message).m_value); });
}

const GravityHoleDef* GravityHole::Definition() const
{
    return static_cast<const GravityHoleDef*>(GetDefinition());
}

uint32_t GravityHole::PropMaskAt(float distance) const
{
    uint32_t mask = 0;
    for (const Ring& ring : m_rings)
    {
        if (ring.radius >= distance)
            mask |= ring.propMask;
    }
    return mask;
}

float GravityHole::UnitHealthAt(float distance) const
{
    float health = 0.0f;
    for (const Ring& ring : m_rings)
    {
        if (ring.radius >= distance)
            health = std::max(health, ring.unitHealth);
    }
    return health;
}

float GravityHole::LargestRingRadius() const
{
    float radius = 0.0f;
    for (const Ring& ring : m_rings)
        radius = std::max(radius, ring.radius);
    return radius;
}

void GravityHole::ApplyGravityPull(Varn::PhysicsObject& object, const Vec3& point, const Vec3& direction,
                                   float distance, float radius, uint32_t strength)
{
    const float g = radius > 0.0f ? std::min(std::max(1.0f - distance / radius, 0.5f), 1.0f) : 0.5f;
    const Vec3 force = (direction + Vec3(0.0f, 0.0f, 0.5f)) * (g * static_cast<float>(strength));
    object.AddForceAtPosition(point, force, Varn::FORCE_MODE_IMPULSE);
}

bool GravityHole::HolePosition(Vec3& position) const
{
    Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    if (node == nullptr)
        return false;
    position = node->UpdateAndGetDerivedPosition();
    return true;
}

uint32_t GravityHole::Spawn(Varn::IdString blueprint, const Vec3& position)
{
    if (m_world == nullptr || blueprint.IsEmpty())
        return NO_ENTITY;
    Varn::Math::Transform transform;
    transform.position = position;
    const Varn::Entity made = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (!made.IsValid())
        return NO_ENTITY;
    m_world->AddNoSaveEntity(made);
    return made.id;
}

bool GravityHole::FindFloor(bool withDestructibles, Vec3& point, float& distance) const
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    Vec3 origin;
    if (physics == nullptr || !HolePosition(origin))
        return false;
    Varn::PhysicsFilterData filter;
    filter.word0 =
        withDestructibles
            ? CollisionGroupMask({"world", "world_blocker", "destructible", "chunk", "chunk_builder"})
            : CollisionGroupMask({"world", "world_blocker", "chunk", "chunk_builder"});
    // Nothing is left out by its entity.
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = Varn::Entity::INVALID_ID;
    Varn::PhysicsRayHit hit;
    Varn::PhysicsQueryResult result{&hit, 0, 1, nullptr};
    physics->LockRead();
    physics->Raycast(origin, Vec3(0.0f, 0.0f, -1.0f), FLOOR_RAY_LENGTH, filter, result);
    physics->UnlockRead();
    if (result.m_hitsNum <= 0)
        return false;
    point = hit.m_position;
    distance = hit.m_distance;
    return true;
}

void GravityHole::Update(float dt)
{
    if (m_world == nullptr)
        return;
    if (!m_initialised)
        FirstUpdate();
    m_searchTimer += dt;
    switch (m_state)
    {
    case STATE_OPENING:
        m_openingTime += dt;
        OpeningStep();
        SpinDisplays(dt);
        break;
    case STATE_ACTIVE:
        m_activeTime += dt;
        CaptureAmmo();
        PullStep(dt);
        SpinDisplays(dt);
        ClosingCountdown(dt);
        break;
    case STATE_CLOSING:
        ClosingCountdown(dt);
        break;
    default:
        break;
    }
}

void GravityHole::FirstUpdate()
{
    const GravityHoleDef* definition = Definition();
    if (definition == nullptr)
        return;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    for (const GravityHoleDef::GravityCharge& charge : definition->m_charges)
    {
        if (!charge.m_showRadius)
            continue;
        const uint32_t display = Spawn(definition->m_radiusBlueprint, Vec3(0.0f, 0.0f, 0.0f));
        m_radiusDisplays.push_back(display);
        if (display == NO_ENTITY || proxies == nullptr)
            continue;
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(display));
             proxy != nullptr; proxy = proxy->GetNext())
            proxy->SetVisible(false);
    }
    m_portal = Spawn(definition->m_portalBlueprint, Vec3(0.0f, 0.0f, 0.0f));
    if (m_portal != NO_ENTITY)
        m_world->SetParentEntity(Varn::Entity(m_entity), Varn::Entity(m_portal));
    m_initialised = true;
}

void GravityHole::SpinDisplays(float dt)
{
    for (size_t i = 0; i < m_radiusDisplays.size(); ++i)
    {
        Varn::Node* node = m_world->GetNode(Varn::Entity(m_radiusDisplays[i]));
        if (node == nullptr)
            continue;
        const float degrees = (30.0f + 45.0f * static_cast<float>(i)) * dt;
        node->SetOrientation(node->GetOrientation() *
                             Varn::Math::AxisAngleDegrees(Vec3(0.0f, 0.0f, 1.0f), degrees));
        node->Update();
    }
}

void GravityHole::OpeningStep()
{
    const GravityHoleDef* definition = Definition();
    const float t = m_openingTime;
    if (Varn::Node* portal = m_portal != NO_ENTITY ? m_world->GetNode(Varn::Entity(m_portal)) : nullptr)
    {
        const float scale = 1.0f + 0.1f * std::sin(4.5f * t);
        portal->SetScale(Vec3(scale, scale, scale));
        portal->Update();
    }
    Vec3 floor;
    float distance = 0.0f;
    if (!FindFloor(false, floor, distance))
    {
        LogHole("Floor not found!!", __LINE__);
        return;
    }
    if (definition == nullptr)
        return;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    size_t display = 0;
    for (const GravityHoleDef::GravityCharge& charge : definition->m_charges)
    {
        if (!charge.m_showRadius)
            continue;
        if (display >= m_radiusDisplays.size())
            break;
        const Varn::Entity shown(m_radiusDisplays[display++]);
        Varn::Node* node = m_world->GetNode(shown);
        if (node == nullptr)
            continue;
        const float radius = charge.RadiusAt(t);
        Varn::RenderableProxy* first = proxies != nullptr ? proxies->GetRenderableProxy(shown) : nullptr;
        if (radius != 0.0f)
        {
            node->SetPosition(Vec3(floor.x, floor.y, floor.z - 6.0f));
            node->SetScale(Vec3(2.2f * radius, 2.2f * radius, 40.0f));
            node->Update();
            for (Varn::RenderableProxy* proxy = first; proxy != nullptr; proxy = proxy->GetNext())
            {
                if (proxy->IsVisible())
                    continue;
                Spawn(definition->m_extendBlueprint, floor);
                proxy->SetVisible(true);
            }
        }
        else
        {
            for (Varn::RenderableProxy* proxy = first; proxy != nullptr; proxy = proxy->GetNext())
                proxy->SetVisible(false);
        }
    }
}

void GravityHole::Trigger(uint64_t owner)
{
    const GravityHoleDef* definition = Definition();
    if (m_world == nullptr || definition == nullptr || m_state != STATE_OPENING)
        return;
    m_owner = owner;
    const float t = m_openingTime;
    m_searchTimer = 0.0f;
    m_searchInterval = 0.0f;

    // The rings, and the slowdown and dirt of the entry whose radius rose
    // highest of all the charges' entries.
    float best = 0.0f;
    Varn::IdString slowdown;
    Varn::IdString dirt;
    m_rings.clear();
    for (const GravityHoleDef::GravityCharge& charge : definition->m_charges)
    {
        float reach = 0.0f;
        for (const GravityHoleDef::GravityCharge::Progress& entry : charge.m_progress)
        {
            if (!entry.IsActiveAt(t))
                continue;
            reach = std::max(reach, entry.RadiusAt(t));
            if (reach > best && !entry.m_slowdownBlueprint.IsEmpty())
            {
                slowdown = entry.m_slowdownBlueprint;
                dirt = entry.m_dirtBlueprint;
                best = reach;
            }
        }
        if (reach != 0.0f)
            m_rings.push_back(Ring{reach, charge.m_propType, charge.m_unitHealth});
    }
    if (m_rings.empty())
    {
        m_state = STATE_CLOSING;
        m_remainingLife = 0.0f;
        return;
    }

    m_state = STATE_ACTIVE;
    const Varn::Entity hole(m_entity);
    m_wind = Spawn(definition->m_windBlueprint, Vec3(0.0f, 0.0f, 0.0f));
    if (m_wind != NO_ENTITY)
        m_world->SetParentEntity(hole, Varn::Entity(m_wind));
    const uint32_t open = Spawn(definition->m_openBlueprint, Vec3(0.0f, 0.0f, 0.0f));
    if (open != NO_ENTITY)
        m_world->SetParentEntity(hole, Varn::Entity(open));
    m_remainingLife = definition->m_tornadoLifetime;

    Vec3 floor(0.0f, 0.0f, 0.0f);
    float depth = 0.0f;
    if (!FindFloor(true, floor, depth))
    {
        floor = Vec3(0.0f, 0.0f, 0.0f);
        depth = 0.0f;
    }
    m_tornado = Spawn(definition->m_tornadoBlueprint, Vec3(0.0f, 0.0f, 0.0f));
    if (m_tornado != NO_ENTITY)
        m_world->SetParentEntity(hole, Varn::Entity(m_tornado));
    const uint32_t slowed = Spawn(slowdown, floor);
    if (m_tornado != NO_ENTITY && !dirt.IsEmpty())
    {
        if (EffectManager* effects = m_world->GetEffectManager())
        {
            Varn::Math::Transform below;
            below.position = Vec3(0.0f, 0.0f, -depth);
            below.orientation = Quat(0.0f, -1.0f, 0.0f, 0.0f);
            Varn::Math::Transform above;
            above.position = Vec3(0.0f, 0.0f, depth);
            Varn::Entity made;
            effects->CreateEffect(made, Varn::Entity(m_tornado), dirt, Varn::IdString(), Varn::IdString(),
                                  below, 0);
            effects->CreateEffect(made, Varn::Entity(m_tornado), dirt, Varn::IdString(), Varn::IdString(),
                                  above, 0);
        }
    }
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (const TeamComp* team = state ? state->Get<TeamComp>(hole) : nullptr)
    {
        const uint32_t value = team->m_team;
        for (const uint32_t made : {m_tornado, slowed})
        {
            if (made != NO_ENTITY)
                state->GetOrAdd<TeamComp>(Varn::Entity(made))->m_team = value;
        }
    }
    Vec3 at;
    HolePosition(at);
    LogHole("gravity hole opened at " + Position(at) + " with " + std::to_string(m_rings.size()) +
                " ring(s), reach " + std::to_string(LargestRingRadius()),
            __LINE__);
}

void GravityHole::CaptureAmmo()
{
    AmmoManager* ammo = m_world->GetAmmoManager();
    Vec3 hole;
    const float reach = LargestRingRadius();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (ammo == nullptr || !state || !HolePosition(hole))
        return;
    const TeamComp* ownTeam = state->Get<TeamComp>(Varn::Entity(m_entity));
    // A copy: taking a shot away changes the table.
    Varn::Vector<std::pair<uint32_t, int32_t>> shots;
    for (const auto& entry : ammo->GetInstances())
    {
        const AmmoDef* definition = entry.second ? entry.second->GetDefinition() : nullptr;
        shots.push_back({entry.first, definition != nullptr ? definition->m_ammoKind : 0});
    }
    Varn::Random::Engine& random = Varn::Random::GetEngine();
    Varn::Vector<uint32_t> captured;
    for (const auto& [id, kind] : shots)
    {
        const Varn::Entity shot(id);
        Varn::Node* node = m_world->GetNode(shot);
        const TeamComp* team = state->Get<TeamComp>(shot);
        // A hole without a team takes every shot for an enemy's.
        if (node == nullptr || ammo->GetAmmo(id) == nullptr || team == nullptr ||
            (ownTeam != nullptr && team->m_team == ownTeam->m_team) || (kind != 1 && kind != 2))
            continue;
        const Vec3 at = node->UpdateAndGetDerivedPosition();
        if ((at - hole).Length() > reach)
            continue;
        if (kind == 1)
        {
            // The shot's own parts go; it flies on as a small swirl of sparks.
            if (Varn::OwnershipManager* ownership = m_world->GetOwnershipManager())
            {
                Varn::Vector<Varn::Entity> owned;
                ownership->GetOwnershipMemMgr().GetOwnedEntities(shot, owned, false);
                for (const Varn::Entity part : owned)
                    m_world->DestroyEntity(part);
            }
            if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
            {
                proxies->DestroyEntityProxies(shot);
                if (const Varn::ParticleDescComp* sparks = CapturedShotSparks())
                    proxies->CreateParticleProxy(shot, *sparks);
            }
        }
        else if (EffectService* effects = m_world->GetEffectService())
        {
            effects->DestroyEffectsByType(id, "engine");
            effects->AttachEffects(id, "broken_engine");
        }
        const Vec3 forward = node->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
        const Vec3 towards = hole - at;
        float length = towards.Length();
        Vec3 unit = towards;
        unit.Normalise();
        const float cosine = std::min(std::max(unit.Dot(forward), -1.0f), 1.0f);
        const float theta = std::acos(cosine) * 57.29578f;
        const float s = std::min(theta / 80.0f, 1.0f);
        MovementComp* movement = state->Get<MovementComp>(shot);
        if (movement != nullptr)
        {
            movement->m_types = MovementComp::MOVE_FOLLOW_BEZIER;
            movement->m_pathLoop = false;
            movement->m_currentPathPoint = 0;
            movement->m_curveParameter = 0.0f;
        }
        Vec3 wobble(forward.x + Varn::Random::UniformFloat(random, -0.1f, 0.1f),
                    forward.y + Varn::Random::UniformFloat(random, -0.1f, 0.1f),
                    forward.z + Varn::Random::UniformFloat(random, -0.1f, 0.1f));
        wobble.Normalise();
        if (theta > 90.0f)
            length /= 2.0f;
        const float u1 = Varn::Math::RandomUnitFloat(random);
        const float u2 = Varn::Math::RandomUnitFloat(random);
        Varn::Math::BezierCurve curve;
        curve.start = at;
        curve.control1 = at + forward * ((0.75f + 0.5f * u1) * s * 2.0f * length);
        curve.control2 = hole + wobble * ((0.75f + 0.5f * u2) * s * 2.0f * length);
        curve.end = hole;
        float travel = 0.0f;
        Vec3 previous = at;
        for (int step = 1; step < 20; ++step)
        {
            const Vec3 point = curve.Evaluate(0.05f * static_cast<float>(step));
            travel += (point - previous).Length();
            previous = point;
        }
        if (movement != nullptr)
        {
            Varn::Math::Bezier path;
            path.AddCurve(curve.start, curve.control1, curve.end, curve.control2);
            movement->m_pathCurve = path;
        }
        const float speed = movement != nullptr ? movement->m_speed : 0.0f;
        const float lifetime = std::min(speed > 0.0f ? travel / speed : m_remainingLife, m_remainingLife);
        if (LifeTimeManager* lifeTimes = m_world->GetLifeTimeManager())
            lifeTimes->Add(id, LifeTimeComp(LifeTimeComp::TYPE_NORMAL, std::max(lifetime, 0.0f)));
        captured.push_back(id);
        LogHole("gravity hole captured shot " + std::to_string(id), __LINE__);
    }
    // The shots fly on along their curves; the ammunition manager lets them go.
    for (const uint32_t shot : captured)
        ammo->RemoveAmmo(shot);
}

void GravityHole::PullStep(float dt)
{
    const Varn::Entity hole(m_entity);
    if (Varn::Node* node = m_world->GetNode(hole))
    {
        node->SetOrientation(node->GetOrientation() *
                             Varn::Math::AxisAngleDegrees(Vec3(0.0f, 0.0f, 1.0f), 180.0f * dt));
        node->Update();
    }
    if (Varn::Node* portal = m_portal != NO_ENTITY ? m_world->GetNode(Varn::Entity(m_portal)) : nullptr)
    {
        const float rings = static_cast<float>(m_rings.size());
        const float grow =
            std::max(0.0f, std::min(0.5f * (rings - 1.0f) + 1.0f, m_activeTime * m_activeTime));
        const float scale = 0.1f * std::sin(4.5f * m_activeTime) + grow + 1.0f;
        portal->SetScale(Vec3(scale, scale, scale));
        portal->Update();
    }
    const float reach = LargestRingRadius();
    m_pullRadius = std::max(0.0f, std::min(reach, m_pullRadius + reach * dt));
    if (m_pullRadius == 0.0f)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TeamComp* team = state ? state->Get<TeamComp>(hole) : nullptr;
    if (m_searchTimer >= m_searchInterval)
    {
        SearchCandidates(m_pullRadius);
        m_searchInterval = CANDIDATE_SEARCH_INTERVAL;
        m_searchTimer = 0.0f;
        m_pullList.clear();
        TreatCandidates(team != nullptr ? team->m_team : 0u, team != nullptr);
    }
    else
        ApplyPullForces();

    Vec3 centre;
    if (!HolePosition(centre))
        return;
    for (size_t i = 0; i < m_pulledUnits.size();)
    {
        const Varn::Entity unit(m_pulledUnits[i]);
        Varn::Node* node = m_world->IsEntityAlive(unit) ? m_world->GetNode(unit) : nullptr;
        if (node == nullptr)
        {
            m_pulledUnits.erase(m_pulledUnits.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (HorizontalDistance(node->GetDerivedPosition(), centre) > m_pullRadius)
        {
            if (EffectService* effects = m_world->GetEffectService())
                effects->DestroyEffectsByType(unit.id, "gravity_force");
            m_pulledUnits.erase(m_pulledUnits.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void GravityHole::SearchCandidates(float radius)
{
    m_candidates.clear();
    Vec3 centre;
    const Varn::EntityOctree* octree = m_world->GetEntityOctree();
    if (octree == nullptr || !HolePosition(centre))
        return;
    const Vec3 bottom(centre.x, centre.y, centre.z - 100.0f);
    const Varn::Math::Aabb<float> box(centre, Vec3(radius, radius, 100.0f));
    Varn::Vector<Varn::Entity> found;
    octree->QueryAabb(found, box);
    for (const Varn::Entity entity : found)
    {
        if (entity.id == m_entity)
            continue;
        const Varn::Node* node = m_world->GetNode(entity);
        if (node == nullptr)
            continue;
        const Vec3 at = node->GetDerivedPosition();
        // The vertical cylinder from 100 below the hole to 100 above it.
        const float along = at.z - bottom.z;
        if (along < 0.0f || along > 200.0f || !(HorizontalDistance(at, centre) < radius))
            continue;
        m_candidates.push_back(entity.id);
    }
}

void GravityHole::TreatCandidates(uint32_t team, bool hasTeam)
{
    Varn::Physics* physics = m_world->GetPhysics();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    DamageService* damage = m_world->GetDamageService();
    Vec3 centre;
    if (!state || !HolePosition(centre))
        return;
    for (const uint32_t id : m_candidates)
    {
        const Varn::Entity entity(id);
        if (!m_world->IsEntityAlive(entity))
            continue;
        Varn::PhysicsObject* first = physics != nullptr ? physics->GetObject(id) : nullptr;
        const uint8_t group = first != nullptr ? first->GetGroupId() : 0xFF;
        const bool debris = first != nullptr && (IsCollisionGroup(group, "debris") ||
                                                 IsCollisionGroup(group, "collectable_debris"));
        const bool wreck = first != nullptr &&
                           (IsCollisionGroup(group, "wreck") || IsCollisionGroup(group, "wreck_unit_ground"));
        if (debris || wreck)
        {
            // A piece on a death slide goes down with its owner, not into the hole.
            if (IsOnDeathSlide(*first))
                continue;
            Varn::Node* node = m_world->GetNode(entity);
            for (size_t i = 0;; ++i)
            {
                Varn::PhysicsObject* object = physics->GetObjectAt(id, i);
                if (object == nullptr)
                    break;
                if ((object->GetTypeFlags() & PHYSICS_FLAG_DYNAMIC) != 0)
                {
                    m_pullList.push_back(Pulled{id, object, debris, wreck, node});
                    break;
                }
                // A resting piece falls first.
                RequestWreck(*m_world, id);
            }
            continue;
        }
        HealthInstance* health = m_world->FindHealth(entity);
        if (health == nullptr || damage == nullptr)
            continue;
        Varn::Node* node = m_world->GetNode(entity);
        if (node == nullptr)
            continue;
        const float distance = HorizontalDistance(node->GetDerivedPosition(), centre);
        const TypeComp* type = state->Get<TypeComp>(entity);
        const TeamComp* unitTeam = state->Get<TeamComp>(entity);
        if (type != nullptr && unitTeam != nullptr)
        {
            // A hole without a team treats every unit as an enemy.
            if (!HasUnitType(type->m_types) || (hasTeam && unitTeam->m_team == team))
                continue;
            const float reach = UnitHealthAt(distance);
            if (reach >= health->m_health)
            {
                Varn::IntrusivePtr<DamageOwner> owner;
                const Player* player = m_owner != 0 ? m_world->FindPlayerById(m_owner) : nullptr;
                if (player != nullptr)
                {
                    const PlayerControllerCompound* controller = player->GetGameController();
                    const SpaceshipCompound* ship =
                        controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
                    owner = new DamageOwner(player->GetInfo().id, Varn::IdString("charged_laser"),
                                            CHARGED_LASER_KIND,
                                            ship != nullptr ? ship->GetEntityId() : Varn::Entity::INVALID_ID,
                                            Varn::IdString("units/alien/spaceship"));
                }
                damage->AddDamageWithOwner(id, reach, Varn::IdString("gravity"), owner);
                LogHole("gravity hole captured unit " + std::to_string(id), __LINE__);
            }
            else if (std::find(m_pulledUnits.begin(), m_pulledUnits.end(), id) == m_pulledUnits.end())
            {
                if (EffectService* effects = m_world->GetEffectService())
                    effects->AttachEffects(id, "gravity_force");
                m_pulledUnits.push_back(id);
            }
        }
        else if (type == nullptr && unitTeam == nullptr)
        {
            const Varn::NodeCullerComp* culler = state->Get<Varn::NodeCullerComp>(entity);
            if (culler != nullptr && (PropMaskAt(distance) & culler->m_costTypes) != 0)
            {
                damage->AddDamageWithOwner(id, PROP_KILL_DAMAGE, Varn::IdString("gravity"),
                                           Varn::IntrusivePtr<DamageOwner>());
                LogHole("gravity hole captured prop " + std::to_string(id), __LINE__);
            }
        }
    }
}

const Varn::ParticleDescComp* GravityHole::CapturedShotSparks() const
{
    static const Varn::IdString sparks("effects/projectiles_and_trails/enemy_cannon_bullet_small_parts_2");
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(sparks.GetValue()) : nullptr;
    return blueprint != nullptr ? blueprint->FindComponent<Varn::ParticleDescComp>() : nullptr;
}

void GravityHole::ApplyPullForces()
{
    const GravityHoleDef* definition = Definition();
    Vec3 centre;
    if (definition == nullptr || !HolePosition(centre))
        return;
    Varn::Physics* physics = m_world->GetPhysics();
    const float reach = LargestRingRadius();
    const float boost =
        m_remainingLife < 0.5f ? 3.0f * (1.0f - m_remainingLife) * (1.0f - m_remainingLife) : 1.0f;
    for (const Pulled& entry : m_pullList)
    {
        const Varn::Entity entity(entry.entity);
        if (!m_world->IsEntityAlive(entity) || physics == nullptr)
            continue;
        Varn::Node* node = m_world->GetNode(entity);
        const Varn::Math::Transform world =
            node != nullptr ? node->GetDerivedTransform() : Varn::Math::Transform();
        const float power = entry.debris ? definition->m_debrisGravityPower : definition->m_wreckGravityPower;
        const uint32_t strength = static_cast<uint32_t>(std::max(0.0f, power * boost));
        bool close = false;
        size_t index = 0;
        if (!entry.wreck)
        {
            // From the stored body on.
            for (; physics->GetObjectAt(entry.entity, index) != nullptr; ++index)
            {
                if (physics->GetObjectAt(entry.entity, index) == entry.object)
                    break;
            }
        }
        for (Varn::PhysicsObject* object = physics->GetObjectAt(entry.entity, index); object != nullptr;
             object = physics->GetObjectAt(entry.entity, ++index))
        {
            if ((object->GetTypeFlags() & PHYSICS_FLAG_DYNAMIC) == 0)
                continue;
            const Varn::Math::Aabb<float>& local = object->GetLocalBounds();
            const Vec3 middle = local.center;
            const Vec3 point =
                world.position + world.orientation * Vec3(middle.x * world.scale.x, middle.y * world.scale.y,
                                                          middle.z * world.scale.z);
            Vec3 direction = centre - point;
            const float distance = direction.Length();
            direction.Normalise();
            ApplyGravityPull(*object, point, direction, distance, reach, strength);
            close = close || distance < definition->m_destroyRadius;
        }
        if (close)
        {
            LogHole("gravity hole captured " + std::string(entry.debris ? "debris " : "wreck ") +
                        std::to_string(entry.entity),
                    __LINE__);
            // The debris manager lets go of a piece first (and of its light).
            if (DebrisManager* manager = entry.debris ? m_world->GetDebrisManager() : nullptr)
            {
                manager->RemoveOrdinaryPart(entry.entity);
                manager->RemovePart(entry.entity);
            }
            m_world->DestroyEntity(entity);
        }
    }
}

void GravityHole::ClosingCountdown(float dt)
{
    m_remainingLife -= dt;
    if (m_remainingLife < 0.5f)
    {
        if (m_portal != NO_ENTITY && m_world->IsEntityAlive(Varn::Entity(m_portal)))
        {
            const Varn::Entity portal(m_portal);
            m_world->ResetNodeToRoot(portal);
            if (EffectManager* effects = m_world->GetEffectManager())
                effects->RemoveEntityEffects(portal);
            Varn::Node* node = m_world->GetNode(portal);
            const float start = node != nullptr ? node->GetScale().x : 1.0f;
            if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
            {
                float elapsed = 0.0f;
                affectors->CreateAffector<float>(
                    portal,
                    [start](Varn::Entity entity, float x, Varn::World& world)
                    {
                        if (x > 1.0f)
                        {
                            world.DestroyEntity(entity);
                            return;
                        }
                        const float bump = 3.0f * x - 1.0f;
                        const float scale = std::max(0.0f, start * (2.0f - bump * bump) / 1.5f);
                        if (Varn::Node* shrinking = world.GetNode(entity))
                        {
                            shrinking->SetScale(Vec3(scale, scale, scale));
                            shrinking->Update();
                        }
                    },
                    [elapsed](float step) mutable
                    {
                        elapsed += step;
                        const float x = elapsed / 0.5f;
                        return std::make_pair(x, x > 1.0f);
                    },
                    true);
            }
        }
        m_portal = NO_ENTITY;
        for (uint32_t* held : {&m_tornado, &m_wind})
        {
            if (*held != NO_ENTITY)
                m_world->DestroyEntity(Varn::Entity(*held));
            *held = NO_ENTITY;
        }
    }
    if (m_remainingLife >= 0.0f)
        return;
    const GravityHoleDef* definition = Definition();
    const Varn::Entity hole(m_entity);
    if (Varn::Node* node = m_world->IsEntityAlive(hole) ? m_world->GetNode(hole) : nullptr)
    {
        if (definition != nullptr && !definition->m_closeBlueprint.IsEmpty())
        {
            const Varn::Entity closing = m_world->CreateRootEntityFromBlueprint(
                definition->m_closeBlueprint.GetValue(), node->UpdateAndGetDerivedTransform(), 0);
            if (closing.IsValid())
                m_world->AddNoSaveEntity(closing);
        }
    }
    if (m_world->IsEntityAlive(hole))
    {
        Vec3 at;
        HolePosition(at);
        LogHole("gravity hole closed at " + Position(at), __LINE__);
        m_world->DestroyEntity(hole);
    }
    if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
    {
        for (const uint32_t display : m_radiusDisplays)
        {
            if (display == NO_ENTITY || !m_world->IsEntityAlive(Varn::Entity(display)))
                continue;
            float elapsed = 0.0f;
            affectors->CreateAffector<float>(
                Varn::Entity(display),
                [](Varn::Entity entity, float x, Varn::World& world)
                {
                    if (x > 1.0f)
                    {
                        world.DestroyEntity(entity);
                        return;
                    }
                    static const Varn::IdString alpha("cAlpha");
                    const float values[4] = {1.0f - x, 0.0f, 0.0f, 0.0f};
                    if (Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager())
                        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity);
                             proxy != nullptr; proxy = proxy->GetNext())
                            proxy->SetShaderConstants(alpha, values, sizeof(values));
                },
                [elapsed](float step) mutable
                {
                    elapsed += step;
                    const float x = elapsed / 0.5f;
                    return std::make_pair(x, x > 1.0f);
                },
                true);
        }
    }
    m_radiusDisplays.clear();
    if (EffectService* effects = m_world->GetEffectService())
    {
        for (const uint32_t unit : m_pulledUnits)
            effects->DestroyEffectsByType(unit, "gravity_force");
    }
    m_pulledUnits.clear();
    m_remainingLife = -0.1f;
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHoleDef::GravityCharge::Progress>()
{
    using Progress = Tarvik::GravityHoleDef::GravityCharge::Progress;
    TypeDesc* type = Get().GetOrRegister<Progress>();
    type->AddField("start_time", &Progress::m_startTime);
    type->AddField("end_time", &Progress::m_endTime);
    type->AddField("start_radius", &Progress::m_startRadius);
    type->AddField("end_radius", &Progress::m_endRadius);
    type->AddField("slowdown_blueprint", &Progress::m_slowdownBlueprint);
    type->AddField("dirt_blueprint", &Progress::m_dirtBlueprint);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHoleDef::GravityCharge>()
{
    using Charge = Tarvik::GravityHoleDef::GravityCharge;
    TypeRegistry::RegisterFields<Charge::Progress>();
    TypeDesc* type = Get().GetOrRegister<Charge>();
    type->AddField("prop_type", &Charge::m_propType).m_function = &Tarvik::SerializeCostTypeMask;
    type->AddField("unit_health", &Charge::m_unitHealth);
    type->AddField("show_radius", &Charge::m_showRadius);
    type->AddField("ProgressVec", &Charge::m_progress);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHoleDef>()
{
    using Def = Tarvik::GravityHoleDef;
    TypeRegistry::RegisterFields<Def::GravityCharge>();
    TypeDesc* type = Get().GetOrRegisterDerived<Def, Tarvik::BehaviourDef>();
    type->AddField("destroy_radius", &Def::m_destroyRadius);
    type->AddField("repulsion_power", &Def::m_repulsionPower);
    type->AddField("repulsion_destroy_radius", &Def::m_repulsionDestroyRadius);
    type->AddField("debris_gravity_power", &Def::m_debrisGravityPower);
    type->AddField("wreck_gravity_power", &Def::m_wreckGravityPower);
    type->AddField("gravity_charge", &Def::m_charges);
    type->AddField("wind_blueprint", &Def::m_windBlueprint);
    type->AddField("portal_blueprint", &Def::m_portalBlueprint);
    type->AddField("radius_blueprint", &Def::m_radiusBlueprint);
    type->AddField("tornado_blueprint", &Def::m_tornadoBlueprint);
    type->AddField("tornado_lifetime", &Def::m_tornadoLifetime);
    type->AddField("ammo_slowdown", &Def::m_ammoSlowdown);
    type->AddField("ammo_gravity_power", &Def::m_ammoGravityPower);
    type->AddField("open_blueprint", &Def::m_openBlueprint);
    type->AddField("close_blueprint", &Def::m_closeBlueprint);
    type->AddField("extend_blueprint", &Def::m_extendBlueprint);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHole>()
{
    Get().GetOrRegisterDerived<Tarvik::GravityHole, Tarvik::TarvikBehaviour>();
}

void RegisterGravityHoleTypes()
{
    TypeRegistry::RegisterFields<Tarvik::GravityHoleDef>();
    TypeRegistry::RegisterFields<Tarvik::GravityHole>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGravityHoleTypes)
