// The world effects manager's shockwave pushes: instant waves act once on
// everything in their radius, travelling rings on what they pass over.
// Bursts are thinned out per grid cell, and waves no camera sees are dropped.
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Sphere.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tarvik
{
namespace
{
using WaveVec3 = Varn::Math::Vector3<float>;

constexpr float SHOCKWAVE_PERIOD = 0.1f;

float WaveClamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool BehaviourIs(const Behaviour* behaviour, const char* name)
{
    return behaviour != nullptr && std::strcmp(behaviour->GetTypeName(), name) == 0;
}
} // namespace

float WorldFxManager::RoundAt(float value)
{
    const float magnitude = std::fabs(value);
    float whole = std::floor(magnitude);
    if (magnitude - whole >= 0.5f)
        whole += 1.0f;
    return value < 0.0f ? -whole : whole;
}

uint32_t WorldFxManager::GetShockwaveCell(const Varn::Math::Vector3<float>& position) const
{
    const float size = m_shockwaveLimitRadius;
    uint32_t hash = 2166136261u;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const float cell = size != 0.0f ? RoundAt(position[axis] / size) * size : 0.0f;
        const double scaled = std::trunc(static_cast<double>(cell) * 10000.0);
        // Far-off or broken positions share one key rather than overflow.
        const int64_t whole = std::isfinite(scaled) && std::fabs(scaled) < 9.0e18 ? static_cast<int64_t>(scaled) : 0;
        for (int32_t byte = 0; byte < 8; ++byte)
        {
            hash ^= static_cast<uint32_t>((static_cast<uint64_t>(whole) >> (byte * 8)) & 0xFFu);
            hash *= 16777619u;
        }
    }
    return hash;
}

bool WorldFxManager::IsShockwaveCellVisible(const Varn::Math::Vector3<float>& position, float radius) const
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return false;
    const float size = m_shockwaveLimitRadius;
    const WaveVec3 centre(RoundAt(position.x / size) * size, RoundAt(position.y / size) * size,
                          RoundAt(position.z / size) * size);
    return proxies->IsSphereInAnyCamera(centre, radius);
}

void WorldFxManager::ShockwaveWaterContact(const Varn::Math::Vector3<float>& position, bool spawn)
{
    WaterContact(position, m_shockwaveWaterRadius, spawn);
}

void WorldFxManager::AddBlueprintShockwave(uint32_t entity, const Varn::EntityBlueprint& blueprint)
{
    const ShockWaveComp* comp = blueprint.FindComponent<ShockWaveComp>();
    const Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(entity)) : nullptr;
    if (comp == nullptr || node == nullptr)
        return;
    const WaveVec3 at = node->GetDerivedPosition();
    if (comp->m_speed > 0.0f)
    {
        TravellingShockwave wave;
        wave.position = at;
        wave.power = comp->m_power;
        wave.radius = comp->m_radius;
        wave.speed = comp->m_speed;
        wave.unlimited = comp->m_unlimited;
        ShockwaveWaterContact(at, true);
        AddTravellingShockwave(wave);
        return;
    }
    ShockwaveWaterContact(at, true);
    AddInstantShockwave(InstantShockwave{at, comp->m_power, comp->m_radius});
}

void WorldFxManager::AddInstantShockwave(const InstantShockwave& wave)
{
    if (!IsShockwaveCellVisible(wave.position, wave.radius))
        return;
    const uint32_t cell = GetShockwaveCell(wave.position);
    if (std::find(m_recentCells.begin(), m_recentCells.end(), cell) != m_recentCells.end())
        return;
    m_instantQueue.push_back(wave);
    m_recentCells.push_back(cell);
}

void WorldFxManager::AddTravellingShockwave(const TravellingShockwave& wave)
{
    if (!IsShockwaveCellVisible(wave.position, wave.radius))
        return;
    const uint32_t cell = GetShockwaveCell(wave.position);
    Varn::Vector<TravellingShockwave>& waves = m_travellingWaves[cell];
    if (!wave.unlimited)
    {
        for (const TravellingShockwave& other : waves)
        {
            const float age = other.speed > 0.0f ? other.currentRadius / other.speed : 0.0f;
            if (age <= m_shockwaveLimitTime)
                return;
        }
    }
    waves.push_back(wave);
}

size_t WorldFxManager::GetTravellingCount() const
{
    size_t count = 0;
    for (const auto& cell : m_travellingWaves)
        count += cell.second.size();
    return count;
}

void WorldFxManager::PushShockwaveObject(uint32_t entity, const Varn::Math::Vector3<float>& from, float power,
                                         float radius, bool byBounds)
{
    Varn::Physics* physics = m_world->GetPhysics();
    Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(entity) : nullptr;
    if (object == nullptr || (object->GetCreateFlags() & Varn::PhysicsObject::CREATE_DYNAMIC) == 0)
        return;
    WaveVec3 at;
    WaveVec3 direction;
    float distance = 0.0f;
    if (byBounds)
    {
        // The travelling ring pushes along the unnormalised offset.
        at = object->GetWorldBounds().center;
        direction = at - from;
        distance = direction.Length();
    }
    else
    {
        at = object->GetPosition();
        direction = at - from;
        distance = direction.Length();
        if (distance > 1.1920929e-7f)
            direction = direction * (1.0f / distance);
    }
    const float g = radius > 0.0f ? WaveClamp01(1.0f - distance / radius) : 0.0f;
    const WaveVec3 impulse = WaveVec3(0.0f, 0.0f, 0.5f) * (g * power) + direction * (g * power);
    object->AddForceAtPosition(at, impulse, Varn::FORCE_MODE_IMPULSE);
}

void WorldFxManager::ApplyInstantShockwave(const InstantShockwave& wave)
{
    Varn::EntityOctree* octree = m_world->GetEntityOctree();
    if (octree == nullptr)
        return;
    m_queryResult.clear();
    Varn::Math::Sphere<float> sphere;
    sphere.r = wave.radius;
    sphere.center = wave.position;
    octree->QuerySphere(m_queryResult, sphere);
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    const float power = static_cast<float>(wave.power);
    for (const Varn::Entity entity : m_queryResult)
    {
        if (behaviours != nullptr && behaviours->GetBehaviours(entity.id) != nullptr)
        {
            behaviours->SendShockwaveEvent(entity.id, wave.position, power, wave.radius);
            continue;
        }
        PushShockwaveObject(entity.id, wave.position, power, wave.radius, false);
    }
}

bool WorldFxManager::StepTravellingShockwave(TravellingShockwave& wave, float dt)
{
    if (m_shockwaveDebug)
        Varn::DebugPrimitiveRenderer::GetInstance().AddSphere(
            wave.position, wave.currentRadius, Varn::Math::Vector4<float>(1, 0, 0, 0.5f),
            Varn::Math::Vector4<float>(1, 0, 0, 0.5f), 0);
    Varn::EntityOctree* octree = m_world->GetEntityOctree();
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::Physics* physics = m_world->GetPhysics();
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const float power = static_cast<float>(wave.power);
    if (octree != nullptr)
    {
        m_queryResult.clear();
        Varn::Math::Sphere<float> sphere;
        sphere.r = wave.currentRadius;
        sphere.center = wave.position;
        octree->QuerySphere(m_queryResult, sphere);
        for (const Varn::Entity entity : m_queryResult)
        {
            Varn::Math::Aabb<float> bounds;
            if (proxies == nullptr || !proxies->GetWorldBounds(entity, bounds))
                continue;
            const float dist = (bounds.center - wave.position).Length();
            if (!(wave.previousRadius <= dist && dist <= wave.currentRadius))
                continue;
            if (std::find(wave.hits.begin(), wave.hits.end(), entity.id) != wave.hits.end())
                continue;
            if (behaviours != nullptr)
            {
                const Behaviour* first = behaviours->GetBehaviours(entity.id);
                if (BehaviourIs(first, "Tree"))
                {
                    behaviours->SendShockwaveEvent(entity.id, wave.position, power, wave.radius);
                    wave.hits.push_back(entity.id);
                    continue;
                }
                if (BehaviourIs(first, "Chunk") || BehaviourIs(first, "Building") ||
                    BehaviourIs(first, "ContactDamageDealer") || BehaviourIs(first, "Water"))
                {
                    wave.hits.push_back(entity.id);
                    continue;
                }
            }
            Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(entity.id) : nullptr;
            if (object == nullptr)
                continue;
            if ((object->GetCreateFlags() & Varn::PhysicsObject::CREATE_DYNAMIC) != 0)
            {
                const MovementComp* movement = state ? state->Get<MovementComp>(entity) : nullptr;
                if (movement != nullptr && (movement->m_types & MovementComp::MOVE_WRECK) != 0)
                    continue;
                PushShockwaveObject(entity.id, wave.position, power, wave.radius, true);
            }
            wave.hits.push_back(entity.id);
        }
    }
    const bool finished = wave.currentRadius >= wave.radius;
    wave.previousRadius = wave.currentRadius;
    wave.currentRadius += wave.speed * dt;
    return finished;
}

void WorldFxManager::PreUpdate(float dt)
{
    if (m_world == nullptr)
        return;
    for (auto& cell : m_travellingWaves)
    {
        Varn::Vector<TravellingShockwave>& waves = cell.second;
        for (size_t i = 0; i < waves.size();)
        {
            if (StepTravellingShockwave(waves[i], dt))
                waves.erase(waves.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }
    for (const InstantShockwave& wave : m_instantQueue)
        ApplyInstantShockwave(wave);
    m_instantQueue.clear();
    m_periodClock += dt;
    if (m_periodClock >= m_periodLength)
    {
        m_periodLength = SHOCKWAVE_PERIOD;
        m_periodClock = 0.0f;
        m_recentCells.clear();
    }
}
} // namespace Tarvik
