#include "varn/physics/physx/PhysxObject.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

#include <cfloat>
#include <cmath>

namespace Varn
{
namespace
{
constexpr float LARGEST = 3.4028235e38f;

void Warn(const char* message, int32_t line)
{
    if (enable_logs)
        Log(message, VARN_SOURCE, line);
}

// A lock bracket of the backend for one operation.
template <void (PhysicsInterface::*Lock)(), void (PhysicsInterface::*Unlock)()>
class Hooks
{
public:
    explicit Hooks(PhysicsInterface* backend) : m_backend(backend) { (m_backend->*Lock)(); }
    ~Hooks() { (m_backend->*Unlock)(); }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

private:
    PhysicsInterface* m_backend;
};
using ReadHooks = Hooks<&PhysicsInterface::LockRead, &PhysicsInterface::UnlockRead>;
using WriteHooks = Hooks<&PhysicsInterface::LockWrite, &PhysicsInterface::UnlockWrite>;

bool IsDefaultInertia(const Math::Vector3<float>& inertia)
{
    return std::fabs(inertia.x - 1.0f) <= FLT_EPSILON && std::fabs(inertia.y - 1.0f) <= FLT_EPSILON &&
           std::fabs(inertia.z - 1.0f) <= FLT_EPSILON;
}

PhysicsFilterData ToFilter(const Bullet::FilterData& data)
{
    PhysicsFilterData filter;
    filter.word0 = data.word0;
    filter.word1 = data.word1;
    filter.word2 = data.word2;
    filter.word3 = data.word3;
    return filter;
}

Bullet::FilterData FromFilter(const PhysicsFilterData& filter)
{
    Bullet::FilterData data;
    data.word0 = filter.word0;
    data.word1 = filter.word1;
    data.word2 = filter.word2;
    data.word3 = filter.word3;
    return data;
}
} // namespace

PhysxObject::PhysxObject(PhysicsPhysx* backend, Bullet::Actor* actor) : m_actor(actor), m_backend(backend)
{
    m_actor->userData = this;
}

PhysxObject::~PhysxObject()
{
    m_actor->userData = nullptr;
}

PhysicsInterface* PhysxObject::GetInterface()
{
    return m_backend;
}

void PhysxObject::AddForce(const Vec3& force, ForceMode mode)
{
    WriteHooks hooks(m_backend);
    if (IsDynamic() && (m_createFlags & CREATE_KINEMATIC) == 0)
        m_actor->AddForce(ToBullet(force), mode);
}

void PhysxObject::AddTorque(const Vec3& torque, ForceMode mode)
{
    WriteHooks hooks(m_backend);
    if (IsDynamic() && (m_createFlags & CREATE_KINEMATIC) == 0)
        m_actor->AddTorque(ToBullet(torque), mode);
}

void PhysxObject::SetLinearVelocity(const Vec3& velocity)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetLinearVelocity on non dynamic object", __LINE__);
    m_actor->SetLinearVelocity(ToBullet(velocity));
}

void PhysxObject::SetAngularVelocity(const Vec3& velocity)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetAngularVelocity on non dynamic object", __LINE__);
    m_actor->SetAngularVelocity(ToBullet(velocity));
}

void PhysxObject::SetLinearDamping(float damping)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetLinearDamping on non dynamic object", __LINE__);
    m_actor->SetLinearDamping(damping);
}

void PhysxObject::SetAngularDamping(float damping)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetAngularDamping on non dynamic object", __LINE__);
    m_actor->SetAngularDamping(damping);
}

void PhysxObject::SetInertia(const Vec3& inertia)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetInertia on non dynamic object", __LINE__);
    m_actor->SetInertia(ToBullet(inertia));
}

void PhysxObject::SetPosition(const Vec3& position)
{
    WriteHooks hooks(m_backend);
    btTransform pose = m_actor->GetGlobalPose();
    pose.setOrigin(ToBullet(position));
    m_actor->SetGlobalPose(pose);
}

void PhysxObject::SetOrientation(const Quat& orientation)
{
    WriteHooks hooks(m_backend);
    btTransform pose = m_actor->GetGlobalPose();
    pose.setRotation(ToBullet(orientation));
    m_actor->SetGlobalPose(pose);
}

void PhysxObject::SetMassCenter(const Vec3& centre)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetMassCenter on non dynamic object", __LINE__);
    btTransform pose = m_actor->GetCMassLocalPose();
    pose.setOrigin(ToBullet(centre));
    m_actor->SetCMassLocalPose(pose);
}

void PhysxObject::SetMass(float mass)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetMass on non dynamic object", __LINE__);
    // An inertia given before stays; otherwise the shapes give inertia and centre.
    if (!IsDefaultInertia(GetInertia()))
        m_actor->SetMass(mass);
    else
        m_actor->SetMassAndUpdateInertia(mass);
}

void PhysxObject::SetDensity(float density)
{
    WriteHooks hooks(m_backend);
    if (!IsDynamic())
        return Warn("Cannot call SetDensity on non dynamic object", __LINE__);
    if (!IsDefaultInertia(GetInertia()))
        return Warn("Cannot call SetDensity when inertia is already set", __LINE__);
    m_actor->UpdateMassAndInertia(density);
}

void PhysxObject::SetGroupId(uint8_t group)
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
    {
        Bullet::ShapeRecord* shape = m_actor->GetShape(i);
        shape->simulationFilter.word0 = group;
        shape->queryFilter.word0 = 1u << (group % 32u);
    }
}

uint32_t PhysxObject::SetMaterial(uint32_t material)
{
    WriteHooks hooks(m_backend);
    const Bullet::Material* found = m_backend->GetMaterialLibrary() != nullptr
                                        ? m_backend->GetMaterialLibrary()->Find(material)
                                        : nullptr;
    // An id without a material leaves the body as it was, its id included.
    if (found == nullptr)
        return 0;
    m_actor->SetMaterial(*found);
    m_material = material;
    return material;
}

void PhysxObject::SetFlag(uint32_t flag, bool value)
{
    WriteHooks hooks(m_backend);
    if (flag == FLAG_DISABLE_GRAVITY)
        m_actor->SetActorFlag(Bullet::ACTOR_DISABLE_GRAVITY, value);
}

void PhysxObject::SetDominanceGroup(uint8_t group)
{
    WriteHooks hooks(m_backend);
    m_actor->SetDominanceGroup(group);
}

void PhysxObject::SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations)
{
    WriteHooks hooks(m_backend);
    if (IsDynamic())
        m_actor->SetSolverIterationCounts(positionIterations, velocityIterations);
}

void PhysxObject::SetContactReportThreshold(uint32_t threshold)
{
    WriteHooks hooks(m_backend);
    if (IsDynamic())
        m_actor->SetContactReportThreshold(static_cast<float>(threshold));
}

void PhysxObject::SetSleepThreshold(uint32_t threshold)
{
    WriteHooks hooks(m_backend);
    if (IsDynamic())
        m_actor->SetSleepThreshold(static_cast<float>(threshold));
}

void PhysxObject::SetWakeCounter(float seconds)
{
    WriteHooks hooks(m_backend);
    if (IsDynamic())
        m_actor->SetWakeCounter(seconds);
}

void PhysxObject::Move(const Vec3& position, const Quat& orientation)
{
    WriteHooks hooks(m_backend);
    const btTransform pose(ToBullet(orientation), ToBullet(position));
    if (IsDynamic() && m_actor->IsKinematic())
        return m_actor->SetKinematicTarget(pose);
    if (IsDynamic())
        Warn("Called Move on non kinematic actor. Teleporting object instead", __LINE__);
    else
        Warn("Called Move on static actor, teleporting object.", __LINE__);
    m_actor->SetGlobalPose(pose);
}

void PhysxObject::PutToSleep()
{
    if (!IsDynamic())
        return;
    WriteHooks hooks(m_backend);
    m_actor->PutToSleep();
}

void PhysxObject::WakeUp()
{
    if (!IsDynamic())
        return;
    WriteHooks hooks(m_backend);
    m_actor->WakeUp();
}

bool PhysxObject::IsSleeping()
{
    if (!IsDynamic())
        return true;
    ReadHooks hooks(m_backend);
    return m_actor->IsSleeping();
}

void PhysxObject::EnableCollision()
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
    {
        Bullet::ShapeRecord* shape = m_actor->GetShape(i);
        shape->flags |= Bullet::SHAPE_SCENE_QUERY;
        if ((shape->flags & Bullet::SHAPE_TRIGGER) == 0)
            shape->flags |= Bullet::SHAPE_SIMULATION;
    }
    m_actor->OnShapesChanged();
}

void PhysxObject::DisableCollision()
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->flags &= ~(Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_SIMULATION);
    m_actor->OnShapesChanged();
}

bool PhysxObject::IsInScene()
{
    return m_actor->GetScene() != nullptr;
}

void PhysxObject::SetContactOffset(float offset)
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->contactOffset = offset;
}

void PhysxObject::SetRestOffset(float offset)
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->restOffset = offset;
}

float PhysxObject::GetContactOffset()
{
    ReadHooks hooks(m_backend);
    return m_actor->GetShapeCount() > 0 ? m_actor->GetShape(0)->contactOffset : 0.0f;
}

float PhysxObject::GetRestOffset()
{
    ReadHooks hooks(m_backend);
    return m_actor->GetShapeCount() > 0 ? m_actor->GetShape(0)->restOffset : 0.0f;
}

PhysicsObject::Vec3 PhysxObject::GetPosition()
{
    ReadHooks hooks(m_backend);
    return FromBullet(m_actor->GetGlobalPose().getOrigin());
}

PhysicsObject::Quat PhysxObject::GetOrientation()
{
    ReadHooks hooks(m_backend);
    return FromBullet(m_actor->GetGlobalPose().getRotation());
}

PhysicsObject::Vec3 PhysxObject::GetLinearVelocity()
{
    ReadHooks hooks(m_backend);
    return IsDynamic() ? FromBullet(m_actor->GetLinearVelocity()) : Vec3();
}

PhysicsObject::Vec3 PhysxObject::GetAngularVelocity()
{
    ReadHooks hooks(m_backend);
    return IsDynamic() ? FromBullet(m_actor->GetAngularVelocity()) : Vec3();
}

float PhysxObject::GetLinearDamping()
{
    return IsDynamic() ? m_actor->GetLinearDamping() : 0.0f;
}

float PhysxObject::GetAngularDamping()
{
    return IsDynamic() ? m_actor->GetAngularDamping() : 0.0f;
}

PhysicsObject::Vec3 PhysxObject::GetInertia()
{
    if (IsDynamic())
        return FromBullet(m_actor->GetInertia());
    Warn("GetInertia called on non dynamic object. Returning inf vector", __LINE__);
    return Vec3(LARGEST, LARGEST, LARGEST);
}

Math::Transform PhysxObject::GetLocalMassTransform()
{
    Math::Transform transform;
    if (!IsDynamic())
    {
        Warn("GetLocalMassTransform called on non dynamic object. Returning empty transform", __LINE__);
        return transform;
    }
    const btTransform pose = m_actor->GetCMassLocalPose();
    transform.orientation = FromBullet(pose.getRotation());
    transform.position = FromBullet(pose.getOrigin());
    return transform;
}

Math::Aabb<float> PhysxObject::GetWorldBounds()
{
    ReadHooks hooks(m_backend);
    btVector3 min;
    btVector3 max;
    if (!m_actor->GetWorldBounds(min, max))
        return Math::Aabb<float>();
    return Math::Aabb<float>(FromBullet((min + max) * 0.5f), FromBullet((max - min) * 0.5f * 1.01f));
}

float PhysxObject::GetMass()
{
    return IsDynamic() ? m_actor->GetMass() : LARGEST;
}

uint8_t PhysxObject::GetGroupId()
{
    ReadHooks hooks(m_backend);
    return m_actor->GetShapeCount() > 0 ? static_cast<uint8_t>(m_actor->GetShape(0)->simulationFilter.word0)
                                        : 0;
}

SharedPtr<PhysicsShape> PhysxObject::GetShape(uint32_t index)
{
    ReadHooks hooks(m_backend);
    const Bullet::ShapeRecord* record = m_actor->GetShape(index);
    if (record == nullptr)
        return nullptr;
    SharedPtr<PhysicsShape> shape;
    const Bullet::Geometry& geometry = record->geometry;
    switch (geometry.type)
    {
    case Bullet::GeometryType::SPHERE:
    {
        SharedPtr<PhysicsSphereShape> sphere = MakeShared<PhysicsSphereShape>();
        if (sphere != nullptr)
            sphere->m_r = geometry.radius;
        shape = sphere;
        break;
    }
    case Bullet::GeometryType::PLANE:
        shape = MakeShared<PhysicsPlaneShape>();
        break;
    case Bullet::GeometryType::CAPSULE:
    {
        SharedPtr<PhysicsCapsuleShape> capsule = MakeShared<PhysicsCapsuleShape>();
        if (capsule != nullptr)
        {
            capsule->m_r = geometry.radius;
            capsule->m_halfHeight = geometry.halfHeight;
        }
        shape = capsule;
        break;
    }
    case Bullet::GeometryType::BOX:
    {
        SharedPtr<PhysicsBoxShape> box = MakeShared<PhysicsBoxShape>();
        if (box != nullptr)
        {
            box->m_x = geometry.halfExtents.x() * 2.0f;
            box->m_y = geometry.halfExtents.y() * 2.0f;
            box->m_z = geometry.halfExtents.z() * 2.0f;
        }
        shape = box;
        break;
    }
    case Bullet::GeometryType::CONVEX_MESH:
    case Bullet::GeometryType::TRIANGLE_MESH:
    {
        SharedPtr<PhysicsMeshShape> mesh = MakeShared<PhysicsMeshShape>();
        if (mesh != nullptr)
            mesh->m_mesh = IdString(record->name.c_str()).GetValue();
        shape = mesh;
        break;
    }
    case Bullet::GeometryType::HEIGHT_FIELD:
    {
        SharedPtr<PhysicsHeightFieldShape> field = MakeShared<PhysicsHeightFieldShape>();
        if (field != nullptr)
        {
            field->m_mesh = IdString(record->name.c_str()).GetValue();
            field->m_scale = FromBullet(geometry.scale);
        }
        shape = field;
        break;
    }
    default:
        return nullptr;
    }
    if (shape == nullptr)
        return nullptr;
    // The shape's group and trigger flag come back with it, so that a
    // description read from a body builds the same body again.
    const uint32_t group = record->simulationFilter.word0;
    shape->m_groupId = group < 32u ? static_cast<uint8_t>(group) : PhysicsShape::BODY_GROUP;
    if ((record->flags & Bullet::SHAPE_TRIGGER) != 0)
        shape->m_flags |= PhysicsShape::FLAG_TRIGGER;
    return shape;
}

uint16_t PhysxObject::GetShapeCount()
{
    ReadHooks hooks(m_backend);
    return static_cast<uint16_t>(m_actor->GetShapeCount());
}

uint8_t PhysxObject::GetDominanceGroup()
{
    ReadHooks hooks(m_backend);
    return m_actor->GetDominanceGroup();
}

PhysicsFilterData PhysxObject::GetSimulationFilterData()
{
    ReadHooks hooks(m_backend);
    return m_actor->GetShapeCount() > 0 ? ToFilter(m_actor->GetShape(0)->simulationFilter)
                                        : PhysicsFilterData();
}

PhysicsFilterData PhysxObject::GetQueryFilterData()
{
    ReadHooks hooks(m_backend);
    if (m_actor->GetShapeCount() > 0)
        return ToFilter(m_actor->GetShape(0)->queryFilter);
    PhysicsFilterData none;
    none.word2 = 0xFFFFFFFFu;
    return none;
}

void PhysxObject::SetSimulationFilterData(const PhysicsFilterData& filter)
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->simulationFilter = FromFilter(filter);
}

void PhysxObject::SetQueryFilterData(const PhysicsFilterData& filter)
{
    WriteHooks hooks(m_backend);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->queryFilter = FromFilter(filter);
}

void PhysxObject::GetDesc(PhysicsObjectDesc& desc)
{
    ReadHooks hooks(m_backend);
    const uint16_t count = GetShapeCount();
    desc.m_shapes.clear();
    desc.m_shapes.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        desc.m_shapes[i] = GetShape(i);
    desc.m_createFlags = m_createFlags;
    desc.m_mass = GetMass();
    desc.m_groupId = GetGroupId();
    desc.m_physicsMaterial = IdString(m_material);
    desc.m_dominance = GetDominanceGroup();
    desc.m_sleepThreshold = GetSleepThreshold();
    desc.m_contactOffset = GetContactOffset();
    desc.m_restOffset = GetRestOffset();
    if (bone != nullptr)
        desc.m_associatedBone = UtfString(bone->GetName().GetString());
}

uint32_t PhysxObject::GetSleepThreshold()
{
    return IsDynamic() ? static_cast<uint32_t>(m_actor->GetSleepThreshold()) : 0u;
}
} // namespace Varn
