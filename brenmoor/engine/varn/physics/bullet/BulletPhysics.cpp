#include "varn/physics/bullet/BulletPhysics.h"

#include "varn/physics/bullet/BulletJoints.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Varn
{
namespace Bullet
{
namespace
{
std::mutex s_sdkMutex;
Sdk* s_sdk = nullptr;
uint32_t s_sdkCreations = 0;
CalculateCombinedCallback s_previousFriction = nullptr;
CalculateCombinedCallback s_previousRestitution = nullptr;
ContactAddedCallback s_previousContactAdded = nullptr;

// Pairs with an object of another owner keep Bullet's own rule.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    const Actor* first = Actor::FromObject(a);
    const Actor* second = Actor::FromObject(b);
    if (first == nullptr || second == nullptr)
        return btManifoldResult::calculateCombinedFriction(a, b);
    const Material& x = first->GetMaterial();
    const Material& y = second->GetMaterial();
    return Material::Combine(x.dynamicFriction, x.frictionCombine, y.dynamicFriction, y.frictionCombine);
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    const Actor* first = Actor::FromObject(a);
    const Actor* second = Actor::FromObject(b);
    if (first == nullptr || second == nullptr)
        return btManifoldResult::calculateCombinedRestitution(a, b);
    const Material& x = first->GetMaterial();
    const Material& y = second->GetMaterial();
    return Material::Combine(x.restitution, x.restitutionCombine, y.restitution, y.restitutionCombine);
}

// Bullet's damping is the fraction of velocity lost per second.
float ToBulletDamping(float coefficient)
{
    return std::clamp(1.0f - std::exp(-std::max(coefficient, 0.0f)), 0.0f, 1.0f);
}

bool IsFinite(const btVector3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Volume and inertia (per unit mass, about the shape's own centre) of a
// shape that takes part in the mass. Meshes count as their scaled box.
bool MassShape(const Geometry& geometry, float& volume, btVector3& inertiaPerMass)
{
    btVector3 half;
    switch (geometry.type)
    {
    case GeometryType::SPHERE:
    {
        const float r = geometry.radius;
        volume = 4.0f / 3.0f * SIMD_PI * r * r * r;
        const float i = 0.4f * r * r;
        inertiaPerMass.setValue(i, i, i);
        return volume > 0.0f;
    }
    case GeometryType::CAPSULE:
    {
        // A cylinder along X between two half spheres; Bullet's own inertia
        // of the capsule shape.
        const float r = geometry.radius;
        const float h = geometry.halfHeight;
        volume = SIMD_PI * r * r * (2.0f * h) + 4.0f / 3.0f * SIMD_PI * r * r * r;
        btCapsuleShapeX capsule(r, 2.0f * h);
        capsule.calculateLocalInertia(1.0f, inertiaPerMass);
        return volume > 0.0f;
    }
    case GeometryType::BOX:
        half = geometry.halfExtents;
        break;
    case GeometryType::CONVEX_MESH:
        half = (geometry.meshMax - geometry.meshMin) * geometry.scale.absolute() * 0.5f;
        break;
    default:
        return false;
    }
    volume = 8.0f * half.x() * half.y() * half.z();
    const btVector3 sq = half * half;
    inertiaPerMass.setValue((sq.y() + sq.z()) / 3.0f, (sq.x() + sq.z()) / 3.0f, (sq.x() + sq.y()) / 3.0f);
    return volume > 0.0f;
}
// Where a shape's mass sits in the actor frame: a convex mesh's at the
// middle of its box (a mesh need not be built around its origin; the
// pieces of one building all share the building's frame), any other
// shape's at its origin.
btVector3 MassCentre(const ShapeRecord& record)
{
    if (record.geometry.type != GeometryType::CONVEX_MESH)
        return record.localPose.getOrigin();
    const btVector3 middle =
        (record.geometry.meshMin + record.geometry.meshMax) * 0.5f * record.geometry.scale;
    return record.localPose * middle;
}
} // namespace

IntrusivePtr<Sdk> Sdk::Acquire()
{
    std::lock_guard<std::mutex> lock(s_sdkMutex);
    if (s_sdk != nullptr && s_sdk->GetRefCount() > 0)
        return IntrusivePtr<Sdk>(s_sdk);
    return IntrusivePtr<Sdk>(new Sdk());
}

Sdk* Sdk::Current() noexcept
{
    std::lock_guard<std::mutex> lock(s_sdkMutex);
    return s_sdk;
}

uint32_t Sdk::GetCreationCount() noexcept
{
    std::lock_guard<std::mutex> lock(s_sdkMutex);
    return s_sdkCreations;
}

Sdk::Sdk()
{
    // Called with s_sdkMutex held.
    s_sdk = this;
    ++s_sdkCreations;
    s_previousFriction = gCalculateCombinedFrictionCallback;
    s_previousRestitution = gCalculateCombinedRestitutionCallback;
    gCalculateCombinedFrictionCallback = &CombinedFriction;
    gCalculateCombinedRestitutionCallback = &CombinedRestitution;
    s_previousContactAdded = gContactAddedCallback;
    gContactAddedCallback = &ModifyAddedContact;
}

Sdk::~Sdk()
{
    std::lock_guard<std::mutex> lock(s_sdkMutex);
    gCalculateCombinedFrictionCallback = s_previousFriction;
    gCalculateCombinedRestitutionCallback = s_previousRestitution;
    gContactAddedCallback = s_previousContactAdded;
    if (s_sdk == this)
        s_sdk = nullptr;
}

float Material::Combine(float a, CombineMode modeA, float b, CombineMode modeB)
{
    switch (std::max(modeA, modeB))
    {
    case CombineMode::MIN:
        return std::min(a, b);
    case CombineMode::MULTIPLY:
        return a * b;
    case CombineMode::MAX:
        return std::max(a, b);
    case CombineMode::AVERAGE:
    default:
        return 0.5f * (a + b);
    }
}

// ---- Actor ----

Actor::Actor(ActorType type, const btTransform& pose)
    : m_type(type), m_solid(new btCompoundShape(false)), m_triggers(new btCompoundShape(false))
{
    const float mass = type == ActorType::DYNAMIC ? m_mass : 0.0f;
    btRigidBody::btRigidBodyConstructionInfo info(
        mass, nullptr, m_solid.get(), type == ActorType::DYNAMIC ? m_inertia : btVector3(0, 0, 0));
    m_body.reset(new btRigidBody(info));
    m_body->setWorldTransform(pose);
    m_body->setInterpolationWorldTransform(pose);
    m_body->setUserPointer(this);
    m_body->setUserIndex(OBJECT_TAG);
    m_body->setDamping(ToBulletDamping(m_linearDamping), ToBulletDamping(m_angularDamping));
    m_ghost.reset(new btGhostObject());
    m_ghost->setCollisionShape(m_triggers.get());
    m_ghost->setCollisionFlags(m_ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    m_ghost->setUserPointer(this);
    m_ghost->setUserIndex(OBJECT_TAG);
    m_ghost->setWorldTransform(pose);
    SetMaterial(m_material);
}

Actor::~Actor()
{
    // Joints refer to the body: their constraints go first.
    const Vector<Joint*> joints = m_joints;
    for (Joint* joint : joints)
        joint->ForgetActor(this);
    m_joints.clear();
    if (m_scene != nullptr)
        m_scene->RemoveActor(*this);
}

Actor* Actor::FromObject(const btCollisionObject* object) noexcept
{
    if (object == nullptr || object->getUserIndex() != OBJECT_TAG)
        return nullptr;
    return static_cast<Actor*>(object->getUserPointer());
}

void Actor::SetKinematic(bool kinematic)
{
    if (m_type != ActorType::DYNAMIC || kinematic == m_kinematic)
        return;
    m_kinematic = kinematic;
    int flags = m_body->getCollisionFlags();
    if (kinematic)
    {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        m_body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
        m_body->forceActivationState(ACTIVE_TAG);
        m_hasTarget = false;
    }
    m_body->setCollisionFlags(flags);
    ApplyMassProps();
    OnShapesChanged();
}

ShapeRecord* Actor::CreateShape(std::unique_ptr<btCollisionShape> shape, const Geometry& geometry,
                                const btTransform& localPose, uint8_t flags,
                                const IntrusivePtr<RefCounter>& source)
{
    if (shape == nullptr)
        return nullptr;
    std::unique_ptr<ShapeRecord> record(new ShapeRecord());
    record->geometry = geometry;
    record->source = source;
    record->shape = std::move(shape);
    record->localPose = localPose;
    record->flags = flags;
    m_shapes.push_back(std::move(record));
    OnShapesChanged();
    return m_shapes.back().get();
}

void Actor::OnShapesChanged()
{
    Detach();
    while (m_solid->getNumChildShapes() > 0)
        m_solid->removeChildShapeByIndex(m_solid->getNumChildShapes() - 1);
    while (m_triggers->getNumChildShapes() > 0)
        m_triggers->removeChildShapeByIndex(m_triggers->getNumChildShapes() - 1);
    bool simulates = false;
    const btTransform toCMass = m_cmassLocal.inverse();
    for (const std::unique_ptr<ShapeRecord>& record : m_shapes)
    {
        if ((record->flags & SHAPE_TRIGGER) != 0)
        {
            m_triggers->addChildShape(record->localPose, record->shape.get());
            continue;
        }
        if ((record->flags & (SHAPE_SIMULATION | SHAPE_SCENE_QUERY)) == 0)
            continue;
        simulates = simulates || (record->flags & SHAPE_SIMULATION) != 0;
        m_solid->addChildShape(toCMass * record->localPose, record->shape.get());
    }
    // A body of one shape at its centre of mass collides as that shape: Bullet
    // handles a plain shape faster than a compound of one child.
    btCollisionShape* collision = m_solid.get();
    if (m_solid->getNumChildShapes() == 1 && m_solid->getChildTransform(0) == btTransform::getIdentity())
        collision = m_solid->getChildShape(0);
    if (m_body->getCollisionShape() != collision)
        m_body->setCollisionShape(collision);
    int flags = m_body->getCollisionFlags();
    if (simulates)
        flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    m_body->setCollisionFlags(flags);
    Attach();
}

void Actor::Attach()
{
    if (m_scene == nullptr)
        return;
    btDiscreteDynamicsWorld* world = m_scene->GetWorld();
    if (!m_bodyInWorld && m_solid->getNumChildShapes() > 0)
    {
        world->addRigidBody(m_body.get());
        m_bodyInWorld = true;
        for (Joint* joint : m_joints)
            joint->Refresh();
    }
    if (!m_ghostInWorld && m_triggers->getNumChildShapes() > 0)
    {
        PlaceGhost();
        world->addCollisionObject(m_ghost.get(), btBroadphaseProxy::SensorTrigger,
                                  btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::SensorTrigger);
        m_ghostInWorld = true;
    }
}

void Actor::Detach()
{
    if (m_scene == nullptr)
        return;
    btDiscreteDynamicsWorld* world = m_scene->GetWorld();
    // A constraint must not outlast its body in the world.
    const bool bodyInWorld = m_bodyInWorld;
    m_bodyInWorld = false;
    for (Joint* joint : m_joints)
        joint->Refresh();
    if (bodyInWorld)
        world->removeRigidBody(m_body.get());
    if (m_ghostInWorld)
        world->removeCollisionObject(m_ghost.get());
    m_ghostInWorld = false;
    m_scene->ForgetPairs(this);
}

void Actor::PlaceGhost()
{
    m_ghost->setWorldTransform(GetGlobalPose());
}

void Actor::SetMaterial(const Material& material)
{
    m_material = material;
    m_body->setFriction(material.dynamicFriction);
    m_body->setRestitution(material.restitution);
}

btTransform Actor::GetGlobalPose() const
{
    return m_body->getWorldTransform() * m_cmassLocal.inverse();
}

void Actor::SetGlobalPose(const btTransform& pose)
{
    const btTransform body = pose * m_cmassLocal;
    m_body->setWorldTransform(body);
    m_body->setInterpolationWorldTransform(body);
    m_ghost->setWorldTransform(pose);
    if (m_scene != nullptr)
    {
        if (m_bodyInWorld)
            m_scene->GetWorld()->updateSingleAabb(m_body.get());
        if (m_ghostInWorld)
            m_scene->GetWorld()->updateSingleAabb(m_ghost.get());
    }
    if (m_type == ActorType::DYNAMIC)
        m_body->activate(true);
}

void Actor::SetCMassLocalPose(const btTransform& pose)
{
    const btTransform actorPose = GetGlobalPose();
    m_cmassLocal = pose;
    const btTransform body = actorPose * m_cmassLocal;
    m_body->setWorldTransform(body);
    m_body->setInterpolationWorldTransform(body);
    OnShapesChanged();
}

void Actor::ApplyMassProps()
{
    if (m_type != ActorType::DYNAMIC)
        return;
    const bool moves = !m_kinematic && m_mass > 0.0f;
    m_body->setMassProps(moves ? m_mass : 0.0f, moves ? m_inertia : btVector3(0, 0, 0));
    // A massless or kinematic body is still a dynamic actor, never a static one.
    m_body->setCollisionFlags(m_body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    m_body->updateInertiaTensor();
}

void Actor::SetMass(float mass)
{
    if (!(mass >= 0.0f) || !std::isfinite(mass))
        return;
    m_mass = mass;
    ApplyMassProps();
}

void Actor::SetInertia(const btVector3& inertia)
{
    if (!IsFinite(inertia) || inertia.x() < 0 || inertia.y() < 0 || inertia.z() < 0)
        return;
    m_inertia = inertia;
    ApplyMassProps();
}

void Actor::UpdateMassAndInertia(float density)
{
    if (!(density > 0.0f) || !std::isfinite(density))
        return;
    float total = 0.0f;
    btVector3 centre(0, 0, 0);
    for (const std::unique_ptr<ShapeRecord>& record : m_shapes)
    {
        float volume = 0.0f;
        btVector3 inertia;
        if ((record->flags & SHAPE_SIMULATION) == 0 || !MassShape(record->geometry, volume, inertia))
            continue;
        total += volume * density;
        centre += MassCentre(*record) * (volume * density);
    }
    if (!(total > 0.0f))
        return;
    centre /= total;
    btVector3 inertiaSum(0, 0, 0);
    for (const std::unique_ptr<ShapeRecord>& record : m_shapes)
    {
        float volume = 0.0f;
        btVector3 inertia;
        if ((record->flags & SHAPE_SIMULATION) == 0 || !MassShape(record->geometry, volume, inertia))
            continue;
        const float mass = volume * density;
        // Parallel axes: each shape's own inertia plus its mass at its distance
        // from the common centre (products of inertia are left out).
        const btVector3 d = MassCentre(*record) - centre;
        const btVector3 sq = d * d;
        inertiaSum += inertia * mass + btVector3(sq.y() + sq.z(), sq.x() + sq.z(), sq.x() + sq.y()) * mass;
    }
    m_mass = total;
    m_inertia = inertiaSum;
    SetCMassLocalPose(btTransform(btQuaternion::getIdentity(), centre));
    ApplyMassProps();
}

void Actor::SetMassAndUpdateInertia(float mass)
{
    if (!(mass > 0.0f) || !std::isfinite(mass))
        return;
    float volume = 0.0f;
    for (const std::unique_ptr<ShapeRecord>& record : m_shapes)
    {
        float shapeVolume = 0.0f;
        btVector3 inertia;
        if ((record->flags & SHAPE_SIMULATION) != 0 && MassShape(record->geometry, shapeVolume, inertia))
            volume += shapeVolume;
    }
    if (volume > 0.0f)
        UpdateMassAndInertia(mass / volume);
    else
        SetMass(mass);
}

btVector3 Actor::GetLinearVelocity() const
{
    return m_body->getLinearVelocity();
}

void Actor::SetLinearVelocity(const btVector3& velocity)
{
    if (!IsFinite(velocity))
        return;
    m_body->setLinearVelocity(velocity);
    m_body->activate(true);
}

btVector3 Actor::GetAngularVelocity() const
{
    return m_body->getAngularVelocity();
}

void Actor::SetAngularVelocity(const btVector3& velocity)
{
    if (!IsFinite(velocity))
        return;
    m_body->setAngularVelocity(velocity);
    m_body->activate(true);
}

void Actor::SetLinearDamping(float damping)
{
    if (!(damping >= 0.0f) || !std::isfinite(damping))
        return;
    m_linearDamping = damping;
    m_body->setDamping(ToBulletDamping(m_linearDamping), ToBulletDamping(m_angularDamping));
}

void Actor::SetAngularDamping(float damping)
{
    if (!(damping >= 0.0f) || !std::isfinite(damping))
        return;
    m_angularDamping = damping;
    m_body->setDamping(ToBulletDamping(m_linearDamping), ToBulletDamping(m_angularDamping));
}

void Actor::AddForce(const btVector3& force, uint32_t mode)
{
    if (!IsFinite(force))
        return;
    if (mode == 1)
        m_body->applyCentralImpulse(force);
    else if (mode == 2)
        m_body->setLinearVelocity(m_body->getLinearVelocity() + force);
    else
        m_body->applyCentralForce(force);
    // A sleeping Bullet body ignores what it is given until woken.
    m_body->activate(true);
}

void Actor::AddTorque(const btVector3& torque, uint32_t mode)
{
    if (!IsFinite(torque))
        return;
    if (mode == 1)
        m_body->applyTorqueImpulse(torque);
    else if (mode == 2)
        m_body->setAngularVelocity(m_body->getAngularVelocity() + torque);
    else
        m_body->applyTorque(torque);
    m_body->activate(true);
}

void Actor::SetKinematicTarget(const btTransform& pose)
{
    if (!m_kinematic)
        return;
    m_target = pose;
    m_hasTarget = true;
}

void Actor::SetActorFlag(ActorFlag flag, bool value)
{
    m_actorFlags = value ? (m_actorFlags | flag) : (m_actorFlags & ~flag);
    int flags = m_body->getFlags();
    if (flag == ACTOR_DISABLE_GRAVITY)
    {
        flags = value ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY);
        m_body->setFlags(flags);
        const btVector3 gravity =
            value || m_scene == nullptr ? btVector3(0, 0, 0) : m_scene->GetDesc().gravity;
        m_body->setGravity(gravity);
    }
    else if (flag == ACTOR_VISUALIZATION)
    {
        const int hidden = btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
        m_body->setCollisionFlags(value ? (m_body->getCollisionFlags() & ~hidden)
                                        : (m_body->getCollisionFlags() | hidden));
    }
}

void Actor::SetSolverIterationCounts(uint32_t position, uint32_t velocity) noexcept
{
    // Bullet's solver counts are per world: the counts are kept for the body.
    m_positionIterations = position;
    m_velocityIterations = velocity;
}

void Actor::SetSleepThreshold(float threshold)
{
    if (!(threshold >= 0.0f) || !std::isfinite(threshold))
        return;
    m_sleepThreshold = threshold;
    // Bullet compares speeds: the speed of that energy per unit mass.
    const float speed = std::sqrt(2.0f * threshold);
    m_body->setSleepingThresholds(speed, speed);
}

void Actor::SetWakeCounter(float seconds)
{
    if (!std::isfinite(seconds) || m_kinematic)
        return;
    // Bullet counts the time already spent at rest up to its sleeping time.
    const float sleepAfter = gDeactivationTime;
    m_body->setDeactivationTime(std::max(0.0f, sleepAfter - std::max(seconds, 0.0f)));
    if (seconds > 0.0f && m_body->getActivationState() == ISLAND_SLEEPING)
        m_body->setActivationState(ACTIVE_TAG);
}

bool Actor::IsSleeping() const
{
    return m_body->getActivationState() == ISLAND_SLEEPING;
}

void Actor::PutToSleep()
{
    if (m_kinematic)
        return;
    m_body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->setAngularVelocity(btVector3(0, 0, 0));
    m_body->forceActivationState(ISLAND_SLEEPING);
}

void Actor::WakeUp()
{
    m_body->activate(true);
}

bool Actor::GetWorldBounds(btVector3& min, btVector3& max) const
{
    bool any = false;
    btVector3 lo;
    btVector3 hi;
    if (m_solid->getNumChildShapes() > 0)
    {
        m_body->getCollisionShape()->getAabb(m_body->getWorldTransform(), min, max);
        any = true;
    }
    if (m_triggers->getNumChildShapes() > 0)
    {
        m_triggers->getAabb(GetGlobalPose(), lo, hi);
        if (any)
        {
            min.setMin(lo);
            max.setMax(hi);
        }
        else
        {
            min = lo;
            max = hi;
        }
        any = true;
    }
    return any;
}

// ---- Scene ----

bool SceneDesc::IsValid() const
{
    return toleranceLength > 0.0f && toleranceMass > 0.0f && toleranceSpeed > 0.0f &&
           std::isfinite(toleranceLength) && std::isfinite(toleranceMass) && std::isfinite(toleranceSpeed) &&
           bounceThresholdVelocity >= 0.0f && std::isfinite(bounceThresholdVelocity) && IsFinite(gravity);
}

uint32_t CreateRegionsFromWorldBounds(Vector<BroadPhaseRegion>& regions, const btVector3& min,
                                      const btVector3& max, uint32_t subdivisions, uint32_t upAxis)
{
    if (subdivisions == 0 || upAxis > 2)
        return 0;
    const uint32_t a0 = (upAxis + 1) % 3;
    const uint32_t a1 = (upAxis + 2) % 3;
    const float d0 = (max[a0] - min[a0]) / static_cast<float>(subdivisions);
    const float d1 = (max[a1] - min[a1]) / static_cast<float>(subdivisions);
    uint32_t count = 0;
    for (uint32_t j = 0; j < subdivisions; ++j)
    {
        for (uint32_t i = 0; i < subdivisions; ++i)
        {
            BroadPhaseRegion region;
            region.min[a0] = min[a0] + d0 * static_cast<float>(i);
            region.max[a0] = min[a0] + d0 * static_cast<float>(i + 1);
            region.min[a1] = min[a1] + d1 * static_cast<float>(j);
            region.max[a1] = min[a1] + d1 * static_cast<float>(j + 1);
            region.min[upAxis] = min[upAxis];
            region.max[upAxis] = max[upAxis];
            region.userData = count++;
            regions.push_back(region);
        }
    }
    return count;
}

Scene::Scene(const SceneDesc& desc)
    : m_desc(desc), m_configuration(new btDefaultCollisionConfiguration()),
      m_dispatcher(NewDispatcher(*this, m_configuration.get())),
      // Bullet's dynamic tree serves both broad-phase kinds; the regions of the
      // multi-box kind are kept for reading.
      m_broadphase(new btDbvtBroadphase()), m_solver(new btSequentialImpulseConstraintSolver()),
      m_world(new btDiscreteDynamicsWorld(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                          m_configuration.get())),
      m_ghostPairs(new btGhostPairCallback())
{
    m_world->setGravity(desc.gravity);
    m_world->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    m_broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(m_ghostPairs.get());
    m_pairFilter.reset(NewPairFilter(*this));
    m_broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_pairFilter.get());
}

Scene::~Scene()
{
    // Constraints and bodies leave the world before it goes.
    for (Joint* joint : m_joints)
    {
        if (joint->m_inWorld)
            m_world->removeConstraint(joint->m_constraint.get());
        joint->m_inWorld = false;
        joint->m_scene = nullptr;
    }
    m_joints.clear();
    while (!m_actors.empty())
        RemoveActor(*m_actors.back());
}

void Scene::AddActor(Actor& actor)
{
    if (actor.m_scene == this)
        return;
    if (actor.m_scene != nullptr)
        actor.m_scene->RemoveActor(actor);
    actor.m_scene = this;
    m_actors.push_back(&actor);
    if (m_modifier != nullptr)
        actor.m_body->setCollisionFlags(actor.m_body->getCollisionFlags() |
                                        btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    actor.Attach();
    if (!actor.HasActorFlag(ACTOR_DISABLE_GRAVITY))
        actor.m_body->setGravity(m_desc.gravity);
}

void Scene::RemoveActor(Actor& actor)
{
    if (actor.m_scene != this)
        return;
    actor.Detach();
    actor.m_scene = nullptr;
    m_actors.erase(std::remove(m_actors.begin(), m_actors.end(), &actor), m_actors.end());
}

void Scene::Step(float dt)
{
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    for (Actor* actor : m_actors)
    {
        if (!actor->m_hasTarget)
            continue;
        // Moving the world transform only: Bullet derives the kinematic
        // body's velocity from where the last step left it, so the body
        // pushes what is in its way.
        actor->m_body->setWorldTransform(actor->m_target * actor->m_cmassLocal);
        actor->m_hasTarget = false;
    }
    m_world->stepSimulation(dt, 0);
    for (Actor* actor : m_actors)
    {
        if (actor->m_ghostInWorld)
            actor->PlaceGhost();
    }
    CheckJointBreaks();
    CollectEvents();
}
} // namespace Bullet
} // namespace Varn
