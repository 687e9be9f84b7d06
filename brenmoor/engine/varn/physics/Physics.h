#pragma once
// The world's physics facade: the one object through which the engine world
// and the game reach physics. It owns the backend, chains the bodies of each
// entity (through PhysicsObject::next), keeps the list of bodies that follow
// their entity's scene node (kinematic ones) and the defaults that creation
// applies.
//
// Beside it, the process-wide collision groups: every group has a name in
// data files and a small id (0 to 31, a row of the collision matrix) in
// memory. A group exists as soon as some data names it; ids are handed out in
// first-use order.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/PhysicsObject.h"

#include <cstdint>

namespace Varn
{
class Config;
class EntitiesState;
class EntityBlueprint;
class EventManager;
class NodeManager;
class PhysicsShape;
class SkeletonManager;
struct PhysicsDescComp;

class Physics : public RefCounter
{
public:
    // The collision matrix has this many rows.
    static constexpr uint32_t MAX_COLLISION_GROUPS = 32;

    // The id of the group name, registering the name under the next id when it
    // is new (two names with the same hash share one id). When all ids are
    // taken a new name is logged as an error and answers group 0.
    static uint8_t GroupIdFromName(const UtfString& name);
    // The id of a registered name; 0 for any other name, which stays unregistered.
    static uint8_t GetGroupId(const UtfString& name);
    // The id of a registered name into id; false, and id untouched, for any
    // other name (which stays unregistered). Callers that must tell an absent
    // group from group 0 use this one.
    static bool FindGroupId(const UtfString& name, uint8_t& id);
    // The name of the group id; the empty text for an id without a name.
    static const UtfString& GroupNameFromId(uint8_t id);
    // Appends every registered name in ascending id order.
    static void GetGroupNames(Vector<UtfString>& out);
    // How many group names are registered; it only ever grows.
    static uint32_t GetGroupCount();

    // Physics materials by name (the registry of the material file).
    static void RegisterMaterialName(const UtfString& name);
    static uint32_t MaterialIdFromName(const UtfString& name);
    static const UtfString& MaterialNameFromId(uint32_t id);
    // The id when the material file holds that material, else 0.
    static uint32_t MaterialIdOrNull(uint32_t id);
    // The "bouyancy" of the material's record; -1 when it has none.
    static float GetMaterialBouyancy(uint32_t id);
    // Gives the world's backend one material per registered record; the game
    // calls it right after Init.
    static void CreateMaterials(const IntrusivePtr<Physics>& physics);

    // A facade of the world whose event manager announces destroyed entities.
    explicit Physics(EventManager* events);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Takes the callbacks (the modify callback first), the damping of dynamic
    // bodies ("physx_linear_damping", "physx_angular_damping", 0 when absent)
    // and the default material ("default" when loaded, else 0), then brings
    // the backend up.
    bool Init(const Config& config, PhysicsContactNotifyCallback* notify,
              PhysicsContactModifyCallback* modify, const Math::Aabb<float>& worldBox);

    // ---- Object chains ----
    PhysicsObject* GetObject(uint32_t entity) const;
    // The index-th object of the entity's chain, or null.
    PhysicsObject* GetObjectAt(uint32_t entity, size_t index) const;
    // Appends the object to the entity's chain (and to the node-driven list when kinematic).
    void RegisterObject(uint32_t entity, PhysicsObject* object);
    // Forgets a registered object and hands it to the backend for release.
    void DestroyObject(PhysicsObject* object);
    // The chain's length when index is past it (nothing destroyed), 0 without a chain.
    size_t DestroyObjectAt(uint32_t entity, size_t index);
    void DestroyObjects(uint32_t entity);
    // Drops the bodies of the entities destroyed since the last publication
    // (event channel 0). The simulation step runs it once per tick.
    void ProcessDestroyedEntities();
    // Bodies that follow their entity's scene node.
    const Vector<PhysicsObject*>& GetNodeDriven() const noexcept { return m_nodeDriven; }

    // ---- Creation from descriptions ----
    // The entity's bodies from the physics description of the blueprint (or
    // its nearest ancestor), one per object description in order, placed at
    // the entity's node. Bodies that cannot be made are logged and left out.
    void CreateObjects(uint32_t entity, const EntityBlueprint& blueprint, NodeManager* nodes,
                       SkeletonManager* skeletons);
    // The entity's bodies from its own physics description, which the entity
    // then loses (so a second call creates nothing).
    void CreateObjects(uint32_t entity, EntitiesState& state, NodeManager* nodes, SkeletonManager* skeletons);
    void CreateObjects(uint32_t entity, const PhysicsDescComp& desc, NodeManager* nodes,
                       SkeletonManager* skeletons);
    // One body through the backend with the facade's filters, registered with the entity.
    PhysicsObject* CreateObject(uint32_t entity, const SharedPtr<PhysicsShape>& shape, uint8_t groupId,
                                uint8_t createFlags, uint32_t material, const Math::Vector3<float>& position,
                                const Math::Quaternion<float>& orientation, const Math::Vector3<float>& scale,
                                uint32_t entGroupId);

    // ---- Backend ----
    void LockWrite() { m_backend->LockWrite(); }
    void UnlockWrite() { m_backend->UnlockWrite(); }
    void LockRead() { m_backend->LockRead(); }
    void UnlockRead() { m_backend->UnlockRead(); }
    PhysicsInterface* GetBackend() const noexcept { return m_backend; }

    // ---- Stepping, contacts, joints and serialisation ----
    void Simulate(float dt) { m_backend->Simulate(dt); }
    bool FetchResults() { return m_backend->FetchResults(); }
    bool WaitForStep() { return m_backend->WaitForStep(); }
    const Vector<ActiveTransform>& GetActiveTransforms() const { return m_backend->GetActiveTransforms(); }
    void SetCollisionPair(uint8_t groupA, uint8_t groupB, uint8_t flags)
    {
        m_backend->SetCollisionPair(groupA, groupB, flags);
    }
    PhysicsFixedJoint* CreateJoint(PhysicsObject* a, const Math::Transform& frameA, PhysicsObject* b,
                                   const Math::Transform& frameB)
    {
        return m_backend->CreateJoint(a, frameA, b, frameB);
    }
    void DestroyJoint(PhysicsJoint* joint) { m_backend->DestroyJoint(joint); }
    // The joints attached to the body, or null when it has none.
    const Vector<PhysicsJoint*>* GetJoints(PhysicsObject* object) const
    {
        return m_backend->GetJoints(object);
    }
    bool Serialize(IOStream& stream, bool binaryForm, const Vector<uint32_t>& excludedEntities)
    {
        return m_backend->Serialize(stream, binaryForm, excludedEntities);
    }
    // Reads a serialised scene into the backend and registers its bodies
    // with their entities, each chain in the order it was written.
    bool Deserialize(IOStream& stream, bool binaryForm);
    // Copies the poses of the bodies the last step moved to their entities'
    // nodes, and the nodes' poses to the node-driven (kinematic) bodies.
    void SyncTransforms(NodeManager& nodes);

    // ---- Scene queries (the backend's, unchanged) ----
    void Raycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction, float distance,
                 const PhysicsFilterData& filter, PhysicsQueryResult& result,
                 PhysicsQueryFilterFn filterFn = nullptr)
    {
        m_backend->Raycast(origin, direction, distance, filter, result, filterFn);
    }
    // The nearest hit of the ray on the entity's own shapes (those whose
    // query words name the entity) of its chain of bodies, as Raycast finds
    // it with a filter that passes those alone, but without searching the
    // scene: at most one hit.
    void RaycastEntity(uint32_t entity, const Math::Vector3<float>& origin,
                       const Math::Vector3<float>& direction, float distance,
                       PhysicsQueryResult& result) const;
    void Sweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
               const Math::Quaternion<float>& orientation, const Math::Vector3<float>& direction,
               float distance, const PhysicsFilterData& filter, PhysicsQueryResult& result,
               PhysicsQueryFilterFn filterFn = nullptr)
    {
        m_backend->Sweep(shape, position, orientation, direction, distance, filter, result, filterFn);
    }
    bool OverlapAny(const PhysicsShape& shape, const Math::Vector3<float>& position,
                    const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter)
    {
        return m_backend->OverlapAny(shape, position, orientation, filter);
    }
    bool ComputePenetration(Math::Vector3<float>& direction, float& depth, const PhysicsShape& shape,
                            const Math::Vector3<float>& position, const Math::Quaternion<float>& orientation,
                            PhysicsObject* object, Bullet::ShapeRecord* touched)
    {
        return m_backend->ComputePenetration(direction, depth, shape, position, orientation, object, touched);
    }
    PhysicsBatchQuery* CreateBatchQuery(uint32_t maxQueries, uint32_t maxTouches, int32_t kind)
    {
        return m_backend->CreateBatchQuery(maxQueries, maxTouches, kind);
    }
    void DestroyBatchQuery(PhysicsBatchQuery* batch) { m_backend->DestroyBatchQuery(batch); }

    bool IsInitialised() const noexcept { return m_initialised; }
    PhysicsContactNotifyCallback* GetContactNotifyCallback() const noexcept { return m_notify; }
    PhysicsContactModifyCallback* GetContactModifyCallback() const noexcept { return m_modify; }
    float GetLinearDamping() const noexcept { return m_linearDamping; }
    float GetAngularDamping() const noexcept { return m_angularDamping; }
    uint32_t GetDefaultMaterial() const noexcept { return m_defaultMaterial; }
    const Math::Aabb<float>& GetWorldBox() const noexcept { return m_worldBox; }

private:
    void RemoveNodeDriven(PhysicsObject* object);

    PhysicsInterface* m_backend;
    UnorderedMap<uint32_t, PhysicsObject*> m_objectsByEntity;
    Vector<PhysicsObject*> m_nodeDriven;
    uint32_t m_defaultMaterial = 0;
    EventManager* m_events;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    PhysicsContactNotifyCallback* m_notify = nullptr;
    PhysicsContactModifyCallback* m_modify = nullptr;
    Math::Aabb<float> m_worldBox;
    bool m_initialised = false;
};
} // namespace Varn
