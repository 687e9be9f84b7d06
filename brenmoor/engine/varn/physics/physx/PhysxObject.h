#pragma once
// The body of the physics backend: one actor of the rigid-body layer. The
// operations check the kind of actor first; messages for calls that do not
// fit it are optional warnings.
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/bullet/BulletPhysics.h"

namespace Varn
{
class PhysicsPhysx;

// Engine quaternions are w, x, y, z; the layer's are x, y, z, w.
inline btVector3 ToBullet(const Math::Vector3<float>& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBullet(const Math::Quaternion<float>& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Math::Vector3<float> FromBullet(const btVector3& v)
{
    return Math::Vector3<float>(v.x(), v.y(), v.z());
}
inline Math::Quaternion<float> FromBullet(const btQuaternion& q)
{
    return Math::Quaternion<float>(q.w(), q.x(), q.y(), q.z());
}

class PhysxObject : public PhysicsObject
{
public:
    // The object becomes the actor's user data; the backend owns the actor.
    PhysxObject(PhysicsPhysx* backend, Bullet::Actor* actor);
    ~PhysxObject() override;

    void AddForce(const Vec3& force, ForceMode mode) override;
    void AddTorque(const Vec3& torque, ForceMode mode) override;
    void SetLinearVelocity(const Vec3& velocity) override;
    void SetAngularVelocity(const Vec3& velocity) override;
    void SetLinearDamping(float damping) override;
    void SetAngularDamping(float damping) override;
    void SetInertia(const Vec3& inertia) override;
    void SetPosition(const Vec3& position) override;
    void SetOrientation(const Quat& orientation) override;
    void SetMassCenter(const Vec3& centre) override;
    void SetMass(float mass) override;
    void SetDensity(float density) override;
    void SetGroupId(uint8_t group) override;
    void SetEntity(uint32_t entity) override { m_entity = entity; }
    uint32_t SetMaterial(uint32_t material) override;
    void SetFlag(uint32_t flag, bool value) override;
    void SetDominanceGroup(uint8_t group) override;
    void SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations) override;
    void SetContactReportThreshold(uint32_t threshold) override;
    void SetSleepThreshold(uint32_t threshold) override;
    void SetWakeCounter(float seconds) override;
    void Move(const Vec3& position, const Quat& orientation) override;
    void PutToSleep() override;
    void WakeUp() override;
    bool IsSleeping() override;
    void EnableCollision() override;
    void DisableCollision() override;
    bool IsInScene() override;
    void SetContactOffset(float offset) override;
    void SetRestOffset(float offset) override;
    float GetContactOffset() override;
    float GetRestOffset() override;
    Vec3 GetPosition() override;
    Quat GetOrientation() override;
    Vec3 GetLinearVelocity() override;
    Vec3 GetAngularVelocity() override;
    float GetLinearDamping() override;
    float GetAngularDamping() override;
    Vec3 GetInertia() override;
    Math::Transform GetLocalMassTransform() override;
    Math::Aabb<float> GetWorldBounds() override;
    const Math::Aabb<float>& GetLocalBounds() override { return m_bounds; }
    float GetMass() override;
    uint8_t GetGroupId() override;
    uint32_t GetEntity() override { return static_cast<uint32_t>(m_entity); }
    SharedPtr<PhysicsShape> GetShape(uint32_t index) override;
    uint16_t GetShapeCount() override;
    uint8_t GetCreateFlags() override { return m_createFlags; }
    uint8_t GetDominanceGroup() override;
    uint32_t GetMaterial() override { return m_material; }
    PhysicsFilterData GetSimulationFilterData() override;
    PhysicsFilterData GetQueryFilterData() override;
    void SetSimulationFilterData(const PhysicsFilterData& filter) override;
    void SetQueryFilterData(const PhysicsFilterData& filter) override;
    uint8_t GetTypeFlags() override { return m_createFlags; }
    void GetDesc(PhysicsObjectDesc& desc) override;
    PhysicsInterface* GetInterface() override;
    uint32_t GetSleepThreshold() override;

    Bullet::Actor* GetActor() const noexcept { return m_actor; }
    // Written once by the backend when it books the object.
    void SetBooking(const Math::Aabb<float>& bounds, uint8_t createFlags) noexcept
    {
        m_bounds = bounds;
        m_createFlags = createFlags;
    }
    void SetMaterialId(uint32_t material) noexcept { m_material = material; }

private:
    bool IsDynamic() const noexcept { return m_actor->IsDynamic(); }

    Bullet::Actor* m_actor;
    PhysicsPhysx* m_backend;
    Math::Aabb<float> m_bounds;
    uint8_t m_createFlags = 0;
    uint32_t m_material = 0;
    uint64_t m_entity = 0;
};
} // namespace Varn
