// The world effects manager's objects on the water: what touches the water
// floats (lift and drift for bodies with a buoyant material, riding the
// waves for kinematic floating objects), splashes where it enters and
// leaves, and the level's water volumes the splashes are tested against.
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/WindWater.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "varn/base/Errors.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using FloatVec3 = Varn::Math::Vector3<float>;
using FloatQuat = Varn::Math::Quaternion<float>;

bool FloatSphereMeetsBox(const FloatVec3& centre, float radius, const Varn::Math::Aabb<float>& box)
{
    const FloatVec3 low = box.GetMin();
    const FloatVec3 high = box.GetMax();
    float distance = 0.0f;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const float c = centre[axis];
        const float nearest = c < low[axis] ? low[axis] : (c > high[axis] ? high[axis] : c);
        distance += (nearest - c) * (nearest - c);
    }
    return distance <= radius * radius;
}

FloatVec3 FloatUnit(FloatVec3 v)
{
    v.Normalise();
    return v;
}

FloatVec3 FloatCross(const FloatVec3& a, const FloatVec3& b)
{
    return FloatVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

FloatQuat FloatNormalised(FloatQuat q)
{
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > 1.1920929e-7f)
        q = FloatQuat(q.w / length, q.x / length, q.y / length, q.z / length);
    return q;
}

// The rotation that carries the x, y and z axes to a, b and n (the matrix
// whose rows they are in the row-vector convention).
FloatQuat FloatFromAxes(const FloatVec3& a, const FloatVec3& b, const FloatVec3& n)
{
    const float m[3][3] = {{a.x, b.x, n.x}, {a.y, b.y, n.y}, {a.z, b.z, n.z}};
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f);
        const float half = 0.5f / root;
        return FloatNormalised(FloatQuat(root * 0.5f, (m[2][1] - m[1][2]) * half, (m[0][2] - m[2][0]) * half,
                                         (m[1][0] - m[0][1]) * half));
    }
    int32_t i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    const int32_t j = (i + 1) % 3;
    const int32_t k = (i + 2) % 3;
    const float root = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    const float half = root != 0.0f ? 0.5f / root : 0.0f;
    float v[3];
    v[i] = root * 0.5f;
    v[j] = (m[j][i] + m[i][j]) * half;
    v[k] = (m[k][i] + m[i][k]) * half;
    return FloatNormalised(FloatQuat((m[k][j] - m[j][k]) * half, v[0], v[1], v[2]));
}

FloatQuat FloatSlerp(const FloatQuat& from, FloatQuat to, float t)
{
    float cosine = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        to = FloatQuat(-to.w, -to.x, -to.y, -to.z);
    }
    float a = 1.0f - t;
    float b = t;
    if (cosine < 0.9995f)
    {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        a = std::sin((1.0f - t) * angle) / sine;
        b = std::sin(t * angle) / sine;
    }
    return FloatNormalised(
        FloatQuat(a * from.w + b * to.w, a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z));
}

bool FloatGroupsHave(const Varn::Vector<uint32_t>& groups, uint32_t hash)
{
    for (uint32_t group : groups)
        if (group == hash)
            return true;
    return false;
}

bool FloatHasType(const TypeComp* types, const char* name)
{
    const Varn::UtfString text(name);
    return types != nullptr && TypeIds::IsRegistered(text) &&
           (types->m_types & (uint64_t(1) << TypeIds::GetId(text))) != 0;
}

void LogFloating(uint32_t entity, bool rising, float height)
{
    if (Varn::enable_logs)
        Varn::Log(("Water: the floating object " + std::to_string(entity) + (rising ? " rises" : " sinks") +
                   " on the waves, at " + std::to_string(height))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}

// The wave phase of the floating objects, shared by every level; it starts
// at the first frame's step.
float g_floatPhase = 0.0f;
bool g_floatPhaseStarted = false;
} // namespace

const WorldFxManager::FloatingObject* WorldFxManager::FindFloatingObject(uint32_t entity) const
{
    const auto found = m_floatingObjects.find(entity);
    return found != m_floatingObjects.end() ? &found->second : nullptr;
}

void WorldFxManager::AddWaterVolume(uint32_t entity, const Varn::Math::Aabb<float>& box)
{
    m_waterVolumeList.push_back({entity, box});
}

void WorldFxManager::RegisterWaterVolumes(bool unlit)
{
    m_waterVolumeList.clear();
    BehaviourManager* behaviours = m_world != nullptr ? m_world->GetBehaviourManager() : nullptr;
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (behaviours == nullptr || physics == nullptr)
        return;
    const auto* waters = behaviours->GetBehavioursOfType(Varn::GetTypeId<Water>());
    if (waters == nullptr)
        return;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    for (const Varn::IntrusivePtr<Behaviour>& water : *waters)
    {
        const Varn::Entity entity(water->GetEntity());
        Varn::PhysicsObject* object = physics->GetObject(entity.id);
        if (object == nullptr)
            continue;
        AddWaterVolume(entity.id, object->GetWorldBounds());
        if (!unlit || proxies == nullptr)
            continue;
        if (Varn::MeshRenderableProxy* mesh = proxies->CreateMeshProxy(entity, Varn::IdString(UNLIT_WATER_MESH)))
            mesh->SetMaterial(Varn::IdString(UNLIT_WATER_MATERIAL));
        if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
            bounds->GetOrCreateBounds(entity).SetLocalAabb(object->GetLocalBounds());
    }
}

void WorldFxManager::EnterWater(uint32_t entity, const Varn::Math::Vector3<float>& contact)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr || !m_world->IsEntityAlive(Varn::Entity(entity)))
        return;
    Varn::PhysicsObject* object = physics->GetObject(entity);
    if (object == nullptr || (object->GetCreateFlags() & Varn::PhysicsObject::CREATE_STATIC) != 0)
        return;
    if (m_floatingObjects.count(entity) != 0)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TypeComp* types = state ? state->Get<TypeComp>(Varn::Entity(entity)) : nullptr;
    FloatingObject record;
    record.entity = entity;
    record.buoyancy = Varn::Physics::GetMaterialBouyancy(object->GetMaterial());
    record.waterHeight = contact.z;
    record.linearDamping = m_waterVelocityDamping * m_normalLinearDamping;
    record.angularDamping = m_waterVelocityDamping * m_normalAngularDamping;
    record.floating = (object->GetCreateFlags() & Varn::PhysicsObject::CREATE_KINEMATIC) != 0 &&
                      FloatHasType(types, "floating_object");
    m_floatingObjects[entity] = record;
    object->SetLinearDamping(record.linearDamping);
    object->SetAngularDamping(record.angularDamping);

    const uint32_t material = Varn::IdString(Varn::Physics::MaterialNameFromId(object->GetMaterial())).GetValue();
    const uint32_t group = Varn::IdString(Varn::Physics::GroupNameFromId(object->GetGroupId())).GetValue();
    const auto matches = [material, group](const SplashClass& splash)
    { return FloatGroupsHave(splash.groups, material) || FloatGroupsHave(splash.groups, group); };
    int32_t splash = SPLASH_SMALL;
    if (matches(m_splashClasses[SPLASH_BIG]))
        splash = SPLASH_BIG;
    else if (matches(m_splashClasses[SPLASH_MEDIUM]))
        splash = SPLASH_MEDIUM;
    Splash(contact, splash, true);
}

void WorldFxManager::LeaveWater(uint32_t entity, const Varn::Math::Vector3<float>& position)
{
    if (m_floatingObjects.count(entity) == 0)
        return;
    Varn::Physics* physics = m_world->GetPhysics();
    Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(entity) : nullptr;
    if (object == nullptr)
        return;
    object->SetLinearDamping(m_normalLinearDamping);
    object->SetAngularDamping(m_normalAngularDamping);
    const Varn::Math::Aabb<float> box = object->GetWorldBounds();
    const float r = std::max(box.halfExtent.x * 2.0f, box.halfExtent.y * 2.0f);
    WaterContact(position, r, true);
}

void WorldFxManager::Splash(const Varn::Math::Vector3<float>& position, int32_t splashClass, bool spawn)
{
    if (splashClass < 0 || splashClass > 2)
        return;
    const SplashClass& splash = m_splashClasses[splashClass];
    bool found = false;
    for (const auto& volume : m_waterVolumeList)
        found = found || FloatSphereMeetsBox(position, splash.radius, volume.second);
    if (!found)
        return;
    if (spawn)
        if (EffectManager* effects = m_world->GetEffectManager())
        {
            Varn::Math::Transform at;
            at.position = position;
            effects->SpawnEffect(splash.effect, at);
        }
    if (m_simulationEnabled && IsWaterOn())
        m_water->ApplyImpulse(splash.radius, position, splash.power);
}

void WorldFxManager::WaterContact(const Varn::Math::Vector3<float>& position, float radius, bool spawn)
{
    const SplashClass& small = m_splashClasses[SPLASH_SMALL];
    bool found = false;
    for (const auto& volume : m_waterVolumeList)
        found = found || FloatSphereMeetsBox(position, radius, volume.second);
    if (!found)
        return;
    if (spawn)
        if (EffectManager* effects = m_world->GetEffectManager())
        {
            Varn::Math::Transform at;
            at.position = position;
            effects->SpawnEffect(small.effect, at);
        }
    if (m_simulationEnabled && IsWaterOn())
        m_water->ApplyImpulse(radius, position, small.power);
}

void WorldFxManager::FloatTransform(const Varn::Math::Vector3<float>& halfExtents, float inertia, float waveOffset,
                                    const float (&heights)[4], Varn::Math::Transform& transform)
{
    const FloatVec3 e(halfExtents.x * transform.scale.x, halfExtents.y * transform.scale.y,
                      halfExtents.z * transform.scale.z);
    const FloatVec3 x = transform.orientation * FloatVec3(1, 0, 0);
    const FloatVec3 y = transform.orientation * FloatVec3(0, 1, 0);
    FloatVec3 back = transform.position - x * e.x;
    FloatVec3 front = transform.position + x * e.x;
    FloatVec3 left = transform.position - y * e.y;
    FloatVec3 right = transform.position + y * e.y;
    back.z = heights[0];
    front.z = heights[1];
    left.z = heights[2];
    right.z = heights[3];
    const FloatVec3 a = FloatUnit(front - back);
    const FloatVec3 b = FloatUnit(right - left);
    const FloatVec3 n = FloatUnit(FloatCross(a, b));
    const FloatQuat target = FloatFromAxes(a, b, n);
    const FloatVec3 targetPosition(transform.position.x, transform.position.y,
                                   (heights[0] + heights[1] + heights[2] + heights[3]) / 4.0f + waveOffset);
    const float k = inertia * 0.16f;
    transform.orientation = FloatSlerp(transform.orientation, target, k);
    transform.position = transform.position + (targetPosition - transform.position) * k;
}

void WorldFxManager::UpdateFloatingObjects(float dt)
{
    if (m_world == nullptr || m_floatingObjects.empty())
        return;
    Varn::Physics* physics = m_world->GetPhysics();
    if (physics == nullptr)
        return;
    const float g = -9.81f;
    if (!g_floatPhaseStarted)
    {
        g_floatPhaseStarted = true;
        g_floatPhase = dt;
    }
    g_floatPhase += dt * m_floatHeightChangeSpeed;
    const float s = std::sin(g_floatPhase);
    const bool simulating = m_simulationEnabled && IsWaterOn();
    EffectManager* effects = m_world->GetEffectManager();
    LifeTimeManager* lifeTimes = m_world->GetLifeTimeManager();
    Varn::Vector<uint32_t> gone;
    for (auto& entry : m_floatingObjects)
    {
        FloatingObject& record = entry.second;
        const Varn::Entity entity(record.entity);
        Varn::PhysicsObject* object = physics->GetObject(record.entity);
        Varn::Node* node = m_world->GetNode(entity);
        if (object == nullptr || node == nullptr)
        {
            gone.push_back(record.entity);
            continue;
        }
        Varn::Math::Transform transform = node->GetTransform();
        const Varn::Math::Aabb<float> box = object->GetWorldBounds();
        if (box.center.z - box.halfExtent.z >= record.waterHeight + 0.25f * box.halfExtent.z)
        {
            LeaveWater(record.entity, FloatVec3(transform.position.x, transform.position.y, record.waterHeight));
            gone.push_back(record.entity);
            continue;
        }
        if (object->GetLinearDamping() != record.linearDamping ||
            object->GetAngularDamping() != record.angularDamping)
        {
            object->SetLinearDamping(record.linearDamping);
            object->SetAngularDamping(record.angularDamping);
        }
        const bool kinematic = (object->GetCreateFlags() & Varn::PhysicsObject::CREATE_KINEMATIC) != 0;
        if (!record.floating)
        {
            if (record.buoyancy > 0.0f && !kinematic)
            {
                const FloatVec3 lift = FloatVec3(0, 0, 1) * (record.buoyancy * -(object->GetMass() * g));
                Varn::Math::Vector2<float> velocity(0.0f, 0.0f);
                if (simulating)
                    velocity = m_water->GetVelocity(m_water->WorldToCell(transform.position));
                const FloatVec3 drift = FloatVec3(velocity.x, velocity.y, s * 0.01f) * m_waterDrag;
                object->AddForce(drift + lift, Varn::FORCE_MODE_FORCE);
            }
        }
        else if (!kinematic)
        {
            record.floating = false;
            continue;
        }
        else
        {
            const float before = transform.position.z;
            if (simulating)
            {
                const Varn::Math::Aabb<float>& local = object->GetLocalBounds();
                const FloatVec3 e(local.halfExtent.x * transform.scale.x, local.halfExtent.y * transform.scale.y,
                                  0.0f);
                const FloatVec3 x = transform.orientation * FloatVec3(1, 0, 0);
                const FloatVec3 y = transform.orientation * FloatVec3(0, 1, 0);
                const FloatVec3 points[4] = {transform.position - x * e.x, transform.position + x * e.x,
                                             transform.position - y * e.y, transform.position + y * e.y};
                float heights[4];
                for (int32_t i = 0; i < 4; ++i)
                    heights[i] = m_water->HeightAt(m_water->WorldToCell(points[i]));
                FloatTransform(local.halfExtent, m_floatInertia, s * m_floatHeightChange, heights, transform);
            }
            node->SetTransform(transform);
            // Once a period, whether the waves carry the object up or down.
            if (record.timer + dt >= record.period && transform.position.z != before)
                LogFloating(record.entity, transform.position.z > before, transform.position.z);
        }
        record.timer += dt;
        if (record.timer >= record.period)
        {
            record.timer = 0.0f;
            if (effects != nullptr && lifeTimes != nullptr && lifeTimes->Find(record.entity) == nullptr)
            {
                Varn::Vector<EffectManager::Effect> running;
                effects->GetEntityEffects(entity, running);
                for (const EffectManager::Effect& effect : running)
                {
                    const Varn::Node* effectNode = m_world->GetNode(effect.entity);
                    if (effectNode != nullptr && effectNode->GetDerivedPosition().z < record.waterHeight &&
                        lifeTimes->Find(effect.entity.id) == nullptr)
                        lifeTimes->Add(effect.entity.id, LifeTimeComp(LifeTimeComp::TYPE_NORMAL, 1.0f));
                }
            }
        }
    }
    for (uint32_t entity : gone)
        m_floatingObjects.erase(entity);
}
} // namespace Tarvik
