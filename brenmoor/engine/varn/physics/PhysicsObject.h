#pragma once
// One rigid body as the rest of the engine sees it: static, dynamic or
// kinematic, made of one or more collision shapes and owned by one entity.
// An operation that does not fit the kind of body changes nothing and
// answers a neutral value.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsInterface.h"

#include <cstdint>

namespace Varn
{
class Bone;
class PhysicsShape;
struct PhysicsObjectDesc;

// How a force or torque is applied; other values act as FORCE.
enum ForceMode : uint32_t
{
    FORCE_MODE_FORCE = 0,
    FORCE_MODE_IMPULSE = 1,
    FORCE_MODE_VELOCITY_CHANGE = 2,
};

class PhysicsObject : public RefCounter
{
public:
    // Bits of the create flags (the kind of body).
    static constexpr uint8_t CREATE_STATIC = 1;
    static constexpr uint8_t CREATE_DYNAMIC = 2;
    static constexpr uint8_t CREATE_KINEMATIC = 4;
    static constexpr uint8_t CREATE_SLEEP_NOTIFIES = 8;
    // SetFlag: gravity off.
    static constexpr uint32_t FLAG_DISABLE_GRAVITY = 0;

    using Vec3 = Math::Vector3<float>;
    using Quat = Math::Quaternion<float>;

    ~PhysicsObject() override = default;

    virtual void AddForce(const Vec3& force, ForceMode mode) = 0;
    virtual void AddTorque(const Vec3& torque, ForceMode mode) = 0;
    virtual void SetLinearVelocity(const Vec3& velocity) = 0;
    virtual void SetAngularVelocity(const Vec3& velocity) = 0;
    virtual void SetLinearDamping(float damping) = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual void SetInertia(const Vec3& inertia) = 0;
    virtual void SetPosition(const Vec3& position) = 0;
    virtual void SetOrientation(const Quat& orientation) = 0;
    virtual void SetMassCenter(const Vec3& centre) = 0;
    virtual void SetMass(float mass) = 0;
    virtual void SetDensity(float density) = 0;
    virtual void SetGroupId(uint8_t group) = 0;
    virtual void SetEntity(uint32_t entity) = 0;
    // Gives every shape the material; an id without a material changes nothing.
    virtual uint32_t SetMaterial(uint32_t material) = 0;
    virtual void SetFlag(uint32_t flag, bool value) = 0;
    virtual void SetDominanceGroup(uint8_t group) = 0;
    virtual void SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations) = 0;
    virtual void SetContactReportThreshold(uint32_t threshold) = 0;
    virtual void SetSleepThreshold(uint32_t threshold) = 0;
    virtual void SetWakeCounter(float seconds) = 0;
    // Kinematic bodies travel to the pose during the next step; others are placed there at once.
    virtual void Move(const Vec3& position, const Quat& orientation) = 0;
    virtual void PutToSleep() = 0;
    virtual void WakeUp() = 0;
    virtual bool IsSleeping() = 0;
    virtual void EnableCollision() = 0;
    virtual void DisableCollision() = 0;
    virtual bool IsInScene() = 0;
    virtual void SetContactOffset(float offset) = 0;
    virtual void SetRestOffset(float offset) = 0;
    virtual float GetContactOffset() = 0;
    virtual float GetRestOffset() = 0;
    virtual Vec3 GetPosition() = 0;
    virtual Quat GetOrientation() = 0;
    virtual Vec3 GetLinearVelocity() = 0;
    virtual Vec3 GetAngularVelocity() = 0;
    virtual float GetLinearDamping() = 0;
    virtual float GetAngularDamping() = 0;
    virtual Vec3 GetInertia() = 0;
    virtual Math::Transform GetLocalMassTransform() = 0;
    virtual Math::Aabb<float> GetWorldBounds() = 0;
    virtual const Math::Aabb<float>& GetLocalBounds() = 0;
    virtual float GetMass() = 0;
    virtual uint8_t GetGroupId() = 0;
    virtual uint32_t GetEntity() = 0;
    // A new description of the index-th shape; null past the last shape.
    virtual SharedPtr<PhysicsShape> GetShape(uint32_t index) = 0;
    virtual uint16_t GetShapeCount() = 0;
    virtual uint8_t GetCreateFlags() = 0;
    virtual uint8_t GetDominanceGroup() = 0;
    virtual uint32_t GetMaterial() = 0;
    virtual PhysicsFilterData GetSimulationFilterData() = 0;
    virtual PhysicsFilterData GetQueryFilterData() = 0;
    virtual void SetSimulationFilterData(const PhysicsFilterData& filter) = 0;
    virtual void SetQueryFilterData(const PhysicsFilterData& filter) = 0;
    virtual uint8_t GetTypeFlags() = 0;
    virtual void GetDesc(PhysicsObjectDesc& desc) = 0;
    virtual PhysicsInterface* GetInterface() = 0;
    virtual uint32_t GetSleepThreshold() = 0;

    // A force at a world point: the force at the centre of mass plus the torque of its lever.
    void AddForceAtPosition(const Vec3& position, const Vec3& force, ForceMode mode);
    void AddForceAtLocalPosition(const Vec3& localPoint, const Vec3& force, ForceMode mode);
    // The velocity of the body at a world point; (0, 0, 0) for static bodies.
    Vec3 GetVelocityAtPosition(const Vec3& point);

    // The entity's next object (the facade chains an entity's objects).
    PhysicsObject* next = nullptr;
    // The skeleton node the object belongs to, or null.
    Bone* bone = nullptr;

private:
    Vec3 GetWorldMassCentre();
};
} // namespace Varn
