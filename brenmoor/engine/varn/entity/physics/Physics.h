#pragma once
// The physics layer's collision groups: every group has a name in data files
// and a small id (0 to 31, a row of the collision matrix) in memory. A group
// exists as soon as some data names it; ids are handed out in first-use order.
//
// Physics materials are named too: a material's id is the IdString of its
// name, and text data name materials while memory and binary streams keep the
// id.
//
// A world holds one physics facade. It keeps the bodies made from the
// entities' physics descriptions, one record per body, and drops them when
// asked or when the entity's destruction is published. The simulation
// itself (the back end, contacts, queries) comes with the physics
// subsystem; until then the bodies are records that do not move.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsShape.h"

#include <cstdint>
#include <shared_mutex>

namespace Varn
{
class Bone;
class Config;
class EntityBlueprint;
class EventManager;
class NodeManager;
class SkeletonManager;
struct PhysicsObjectDesc;

// Told about contacts between bodies; the game supplies its own.
class PhysicsContactNotifyCallback
{
public:
    virtual ~PhysicsContactNotifyCallback() = default;
};

// May change contacts before the solver sees them; the engine world sets none.
class PhysicsContactModifyCallback
{
public:
    virtual ~PhysicsContactModifyCallback() = default;
};

// One body of an entity, as it was created.
struct PhysicsObject
{
    Entity m_entity;
    // The body's shape: the one shape of its description, or a compound of several.
    SharedPtr<PhysicsShape> m_shape;
    uint8_t m_groupId = 0;
    uint8_t m_createFlags = 0;
    uint32_t m_entGroupId = 0xFFFFFFFFu;
    // A loaded physics material, else the default material.
    uint32_t m_material = 0;
    Math::Vector3<float> m_position;
    Math::Quaternion<float> m_orientation;
    Math::Vector3<float> m_scale = Math::Vector3<float>(1.0f, 1.0f, 1.0f);
    float m_contactOffset = 0.0f;
    float m_restOffset = 0.0f;
    // Dynamic bodies: density when it was given, else mass.
    float m_density = -1.0f;
    float m_mass = 0.0f;
    uint32_t m_sleepThreshold = 0;
    uint32_t m_positionIterations = 0;
    uint32_t m_velocityIterations = 0;
    Math::Vector3<float> m_force;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    // Dynamic and kinematic bodies.
    uint8_t m_dominance = 0;
    // The bone or attachment the body follows; null for none.
    Bone* m_bone = nullptr;
};

class Physics : public RefCounter
{
public:
    // The collision matrix has this many rows.
    static constexpr uint32_t MAX_COLLISION_GROUPS = 32;

    // The id of the group name, registering the name under the next id when it
    // is new (two names with the same hash share one id). When all ids are
    // taken a new name is logged as an error and answers group 0.
    static uint8_t GroupIdFromName(const UtfString& name);
    // The name of the group id; the empty text for an id without a name (which
    // is then kept in the table with the empty text).
    static const UtfString& GroupNameFromId(uint8_t id);

    // Records a loaded physics material under the IdString of its name (what
    // the reader of the material file does for each material it reads).
    static void RegisterMaterialName(const UtfString& name);
    // The IdString of the name when a material of that id is recorded, else
    // the empty id 0.
    static uint32_t MaterialIdFromName(const UtfString& name);
    // The name of a recorded material; for any other id the table records the
    // id with the empty name, which is returned.
    static const UtfString& MaterialNameFromId(uint32_t id);

    // The scene's write lock: held while a change that the scene's queries
    // must not see halfway is made (the navigation grid loading its graph).
    void LockWrite() { m_sceneLock.lock(); }
    void UnlockWrite() { m_sceneLock.unlock(); }

    // A facade of the world whose event manager announces destroyed entities.
    explicit Physics(EventManager* events);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Takes the callbacks (the modify callback first), the damping of dynamic
    // bodies ("physx_linear_damping", "physx_angular_damping", 0 when absent),
    // the default material ("default" when loaded, else 0) and the world box.
    bool Init(const Config& config, PhysicsContactNotifyCallback* notify,
              PhysicsContactModifyCallback* modify, const Math::Aabb<float>& worldBox);

    // Creates the entity's bodies from the physics description of the
    // blueprint (or its nearest ancestor), one per object description in
    // order, placed at the entity's node. Bodies that cannot be made are
    // logged and left out.
    void CreateObjects(Entity entity, const EntityBlueprint& blueprint, NodeManager* nodes,
                       SkeletonManager* skeletons);
    // The entity's first body (its others follow in the list), or null.
    const PhysicsObject* GetObject(Entity entity) const;
    const Vector<PhysicsObject>* GetObjects(Entity entity) const;
    void DestroyObjects(Entity entity);
    // Drops the bodies of the entities destroyed since the last publication
    // (event channel 0). The simulation step runs it once per tick.
    void ProcessDestroyedEntities();
    size_t GetObjectCount() const;

    bool IsInitialised() const noexcept { return m_initialised; }
    PhysicsContactNotifyCallback* GetContactNotifyCallback() const noexcept { return m_notify; }
    PhysicsContactModifyCallback* GetContactModifyCallback() const noexcept { return m_modify; }
    float GetLinearDamping() const noexcept { return m_linearDamping; }
    float GetAngularDamping() const noexcept { return m_angularDamping; }
    uint32_t GetDefaultMaterial() const noexcept { return m_defaultMaterial; }
    const Math::Aabb<float>& GetWorldBox() const noexcept { return m_worldBox; }

private:
    // False (logged by the caller) when the description gives no usable shape.
    bool CreateObject(Entity entity, const PhysicsObjectDesc& desc, NodeManager* nodes,
                      SkeletonManager* skeletons, PhysicsObject& out) const;

    EventManager* m_events;
    PhysicsContactNotifyCallback* m_notify = nullptr;
    PhysicsContactModifyCallback* m_modify = nullptr;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    uint32_t m_defaultMaterial = 0;
    Math::Aabb<float> m_worldBox;
    bool m_initialised = false;
    Map<Entity, Vector<PhysicsObject>> m_objects;
    std::shared_mutex m_sceneLock;
};
} // namespace Varn
