#pragma once
// The rigid-body layer under the physics backend, written over Bullet.
//
// The backend thinks in actors that own several shapes, each shape with its
// own flags (simulation, query, trigger), filter data and offsets, and in an
// actor frame that differs from the body's centre of mass. Bullet keeps one
// filter, one material and one frame per collision object, with the origin
// at the centre of mass. This layer keeps what Bullet lacks in records of its
// own beside Bullet's objects:
// - an actor is one btRigidBody whose compound holds the actor's solid shapes
//   placed relative to the centre of mass, plus a companion ghost object that
//   holds its trigger shapes in the actor frame;
// - each shape has a record with its geometry, flags, filters and offsets;
// - kinematic targets wait in the actor and are applied when the scene steps.
//
// Bullet is used single-threaded only: Debian's build is not thread-safe.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// A double-precision Bullet has a different object layout from the one the
// library was built with: mixing them corrupts memory without a link error.
struct btCollisionObjectWrapper;

static_assert(sizeof(btScalar) == 4, "the physics layer is built for Bullet's single-precision build");

namespace Varn
{
namespace Bullet
{
class Actor;
class Joint;
class Scene;

// The process-wide physics library state: created by the first backend,
// shared by every later one and released with the last. It installs the
// material combine rules into Bullet (which has process-wide hooks only).
class Sdk : public RefCounter
{
public:
    // The existing instance, or a new one when there is none.
    static IntrusivePtr<Sdk> Acquire();
    // The live instance, or null.
    static Sdk* Current() noexcept;
    // How many instances the process has created so far.
    static uint32_t GetCreationCount() noexcept;

    ~Sdk() override;

private:
    Sdk();
};

// Four words of filter data, kept per shape for simulation and for queries.
struct FilterData
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

// How two bodies' values are combined; when the two modes differ, the
// larger one wins.
enum class CombineMode : uint8_t
{
    AVERAGE = 0,
    MIN = 1,
    MULTIPLY = 2,
    MAX = 3,
};

// Surface values. Bullet has a single friction coefficient: bodies use the
// dynamic friction; the static one is kept for reading back.
struct Material
{
    float staticFriction = 0.5f;
    float dynamicFriction = 0.5f;
    float restitution = 0.0f;
    CombineMode frictionCombine = CombineMode::AVERAGE;
    CombineMode restitutionCombine = CombineMode::AVERAGE;

    // The value of a pair of surfaces under the combine rule.
    static float Combine(float a, CombineMode modeA, float b, CombineMode modeB);
};

enum class GeometryType : uint8_t
{
    SPHERE,
    PLANE,
    CAPSULE,
    BOX,
    CONVEX_MESH,
    TRIANGLE_MESH,
    HEIGHT_FIELD,
};

// Bits of ShapeRecord::flags.
enum ShapeFlag : uint8_t
{
    SHAPE_SIMULATION = 1,
    SHAPE_SCENE_QUERY = 2,
    SHAPE_TRIGGER = 4,
    SHAPE_VISUALIZATION = 8,
};

// What a shape was made from, for reading it back.
struct Geometry
{
    GeometryType type = GeometryType::SPHERE;
    // Box: half extents.
    btVector3 halfExtents{0, 0, 0};
    // Sphere and capsule.
    float radius = 0.0f;
    // Capsule: half the length of its axis (X) between the caps' centres.
    float halfHeight = 0.0f;
    // Meshes: the scale applied to the mesh; height fields: (column, row, height) scales.
    btVector3 scale{1, 1, 1};
    // Meshes: the mesh's own bounds (before scaling).
    btVector3 meshMin{0, 0, 0};
    btVector3 meshMax{0, 0, 0};
};

// One shape of an actor with what Bullet cannot hold per shape.
struct ShapeRecord
{
    Geometry geometry;
    // What the shape refers to and must outlive it (a shared mesh); declared
    // first so that the shape goes first.
    IntrusivePtr<RefCounter> source;
    // The Bullet shape of this shape alone; owned by the record.
    std::unique_ptr<btCollisionShape> shape;
    // The shape's pose in the actor frame.
    btTransform localPose = btTransform::getIdentity();
    uint8_t flags = SHAPE_SIMULATION | SHAPE_SCENE_QUERY | SHAPE_VISUALIZATION;
    FilterData simulationFilter;
    FilterData queryFilter;
    // Kept for the game; Bullet's margins are part of the geometry and stay as built.
    float contactOffset = 0.02f;
    float restOffset = 0.0f;
    // The name given to the shape (meshes remember their mesh by it).
    std::string name;
};

enum class ActorType : uint8_t
{
    STATIC,
    DYNAMIC,
};

// Bits of the actor flags.
enum ActorFlag : uint8_t
{
    ACTOR_VISUALIZATION = 1,
    ACTOR_DISABLE_GRAVITY = 2,
    ACTOR_SEND_SLEEP_NOTIFIES = 4,
};

class Actor
{
public:
    // The user index that marks the collision objects of this layer.
    static constexpr int OBJECT_TAG = 0x56524E31;

    Actor(ActorType type, const btTransform& pose);
    ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // The actor of a collision object of this layer, or null for any other object.
    static Actor* FromObject(const btCollisionObject* object) noexcept;

    ActorType GetType() const noexcept { return m_type; }
    bool IsDynamic() const noexcept { return m_type == ActorType::DYNAMIC; }
    void SetKinematic(bool kinematic);
    bool IsKinematic() const noexcept { return m_kinematic; }
    Scene* GetScene() const noexcept { return m_scene; }
    void* userData = nullptr;

    // Shapes. A new shape takes the actor's material and the given flags.
    ShapeRecord* CreateShape(std::unique_ptr<btCollisionShape> shape, const Geometry& geometry,
                             const btTransform& localPose, uint8_t flags,
                             const IntrusivePtr<RefCounter>& source = nullptr);
    size_t GetShapeCount() const noexcept { return m_shapes.size(); }
    ShapeRecord* GetShape(size_t index) const noexcept
    {
        return index < m_shapes.size() ? m_shapes[index].get() : nullptr;
    }
    // Call after changing shape flags: rebuilds which shapes simulate, trigger
    // or answer queries.
    void OnShapesChanged();

    void SetMaterial(const Material& material);
    const Material& GetMaterial() const noexcept { return m_material; }

    btTransform GetGlobalPose() const;
    void SetGlobalPose(const btTransform& pose);
    btTransform GetCMassLocalPose() const noexcept { return m_cmassLocal; }
    void SetCMassLocalPose(const btTransform& pose);

    // Mass and diagonal inertia in the centre-of-mass frame. A new dynamic
    // actor has mass 1 and inertia (1, 1, 1).
    float GetMass() const noexcept { return m_mass; }
    void SetMass(float mass);
    btVector3 GetInertia() const noexcept { return m_inertia; }
    void SetInertia(const btVector3& inertia);
    // Mass, centre of mass and inertia from the simulation shapes at that density.
    void UpdateMassAndInertia(float density);
    // The given mass spread over the simulation shapes by volume.
    void SetMassAndUpdateInertia(float mass);

    btVector3 GetLinearVelocity() const;
    void SetLinearVelocity(const btVector3& velocity);
    btVector3 GetAngularVelocity() const;
    void SetAngularVelocity(const btVector3& velocity);
    // Damping coefficients per second (velocity falls as exp(-damping * t)).
    float GetLinearDamping() const noexcept { return m_linearDamping; }
    float GetAngularDamping() const noexcept { return m_angularDamping; }
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);

    // mode: 0 force, 1 impulse, 2 velocity change.
    void AddForce(const btVector3& force, uint32_t mode);
    void AddTorque(const btVector3& torque, uint32_t mode);

    void SetKinematicTarget(const btTransform& pose);
    bool HasKinematicTarget() const noexcept { return m_hasTarget; }

    void SetActorFlag(ActorFlag flag, bool value);
    bool HasActorFlag(ActorFlag flag) const noexcept { return (m_actorFlags & flag) != 0; }
    void SetDominanceGroup(uint8_t group) noexcept { m_dominance = group; }
    uint8_t GetDominanceGroup() const noexcept { return m_dominance; }
    void SetSolverIterationCounts(uint32_t position, uint32_t velocity) noexcept;
    uint32_t GetPositionIterations() const noexcept { return m_positionIterations; }
    uint32_t GetVelocityIterations() const noexcept { return m_velocityIterations; }
    void SetContactReportThreshold(float threshold) noexcept { m_contactReportThreshold = threshold; }
    float GetContactReportThreshold() const noexcept { return m_contactReportThreshold; }
    // Mass-normalised kinetic energy below which the body may sleep.
    void SetSleepThreshold(float threshold);
    float GetSleepThreshold() const noexcept { return m_sleepThreshold; }
    // Seconds the body stays awake at least.
    void SetWakeCounter(float seconds);
    bool IsSleeping() const;
    void PutToSleep();
    void WakeUp();

    // The world box of every shape, or false when the actor has none.
    bool GetWorldBounds(btVector3& min, btVector3& max) const;

    btRigidBody* GetBody() const noexcept { return m_body.get(); }
    btGhostObject* GetGhost() const noexcept { return m_ghost.get(); }

private:
    friend class Scene;
    friend class Joint;

    void ApplyMassProps();
    void PlaceGhost();
    // Adds or removes the Bullet objects in the scene's world as the shape flags ask.
    void Attach();
    void Detach();

    ActorType m_type;
    bool m_kinematic = false;
    Scene* m_scene = nullptr;
    Vector<std::unique_ptr<ShapeRecord>> m_shapes;
    std::unique_ptr<btCompoundShape> m_solid;
    std::unique_ptr<btCompoundShape> m_triggers;
    std::unique_ptr<btRigidBody> m_body;
    std::unique_ptr<btGhostObject> m_ghost;
    bool m_bodyInWorld = false;
    bool m_ghostInWorld = false;
    btTransform m_cmassLocal = btTransform::getIdentity();
    btTransform m_target = btTransform::getIdentity();
    bool m_hasTarget = false;
    Material m_material;
    float m_mass = 1.0f;
    btVector3 m_inertia{1, 1, 1};
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.05f;
    uint8_t m_actorFlags = ACTOR_VISUALIZATION;
    uint8_t m_dominance = 0;
    uint32_t m_positionIterations = 4;
    uint32_t m_velocityIterations = 1;
    float m_contactReportThreshold = 3.4028235e38f;
    float m_sleepThreshold = 0.005f;

    // ---- Simulation events and joints ----
public:
    // The collision group of one of the actor's collision objects: that of
    // its first trigger shape for the ghost, of its first solid shape for the body.
    uint32_t GetCollisionGroup(const btCollisionObject* object) const;
    // Whether the body is in its scene's world (it has solid shapes and collides).
    bool IsBodyInWorld() const noexcept { return m_bodyInWorld; }
    const Vector<Joint*>& GetJoints() const noexcept { return m_joints; }

private:
    // Joints attached to this actor (a joint removes itself when it goes).
    Vector<Joint*> m_joints;
    // The sleep state last reported, for actors that send sleep notices.
    bool m_reportedAsleep = false;
};

// Pruning structure of a scene's objects (kept as configured: Bullet's tree is fixed).
enum class PruningStructure : uint8_t
{
    NONE,
    DYNAMIC_AABB_TREE,
    STATIC_AABB_TREE,
};

enum class BroadPhaseType : uint8_t
{
    SAP,
    MBP,
};

// A scene's settings.
struct SceneDesc
{
    btVector3 gravity{0, 0, -9.81f};
    float toleranceLength = 1.0f;
    float toleranceMass = 1000.0f;
    float toleranceSpeed = 10.0f;
    float bounceThresholdVelocity = 2.0f;
    uint32_t dynamicTreeRebuildRateHint = 100;
    PruningStructure staticStructure = PruningStructure::STATIC_AABB_TREE;
    PruningStructure dynamicStructure = PruningStructure::DYNAMIC_AABB_TREE;
    BroadPhaseType broadPhaseType = BroadPhaseType::SAP;
    bool requireRwLock = false;

    // Positive, finite tolerances and threshold.
    bool IsValid() const;
};

// A box of the broad phase with the index it was added under.
struct BroadPhaseRegion
{
    btVector3 min;
    btVector3 max;
    uint32_t userData = 0;
};

// Fills regions with subdivisions × subdivisions boxes splitting the global
// box across the two axes other than upAxis (first along the second of them,
// then along the first); returns their number.
uint32_t CreateRegionsFromWorldBounds(Vector<BroadPhaseRegion>& regions, const btVector3& min,
                                      const btVector3& max, uint32_t subdivisions, uint32_t upAxis);

// ---- Simulation events ----
struct ContactPointRecord
{
    btVector3 position{0, 0, 0};
    btVector3 normal{0, 0, 0};
    btVector3 impulse{0, 0, 0};
    float separation = 0.0f;
};

// A touch that began between two bodies; its points are
// points[first, first + count) of the step's events.
struct ContactEvent
{
    Actor* a = nullptr;
    Actor* b = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct TriggerEvent
{
    Actor* trigger = nullptr;
    Actor* other = nullptr;
    bool begins = true;
};

struct StepEvents
{
    // Points kept per touch, at most.
    static constexpr uint32_t MAX_POINTS = 16;

    Vector<ContactEvent> contacts;
    Vector<ContactPointRecord> points;
    Vector<TriggerEvent> triggers;
    Vector<Joint*> brokenJoints;
    Vector<Actor*> woken;
    Vector<Actor*> fallenAsleep;

    void Clear();
    bool Empty() const;
};

// A contact point as modification sees it.
struct ModifiableContact
{
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
    float separation = 0.0f;
    // Bullet has no limit per point: 0 drops the point, anything else leaves it unlimited.
    float maxImpulse = 3.4028235e38f;
};

class ContactModifier
{
public:
    virtual ~ContactModifier() = default;
    virtual void Modify(Actor* a, Actor* b, ModifiableContact* contacts, uint32_t count) = 0;
};

// Bullet's contact-added hook (process-wide, installed by Sdk): hands the
// point to the modifier of the actors' scene.
bool ModifyAddedContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0,
                        int index0, const btCollisionObjectWrapper* wrapper1, int partId1, int index1);

// One simulated world.
class Scene
{
public:
    explicit Scene(const SceneDesc& desc);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const SceneDesc& GetDesc() const noexcept { return m_desc; }
    void AddActor(Actor& actor);
    void RemoveActor(Actor& actor);
    size_t GetActorCount() const noexcept { return m_actors.size(); }

    void AddBroadPhaseRegion(const BroadPhaseRegion& region) { m_regions.push_back(region); }
    const Vector<BroadPhaseRegion>& GetBroadPhaseRegions() const noexcept { return m_regions; }

    // One step of dt seconds: kinematic targets first, then the simulation,
    // then the trigger ghosts follow their bodies.
    void Step(float dt);

    btDiscreteDynamicsWorld* GetWorld() const noexcept { return m_world.get(); }

    // ---- Collision matrix, simulation events and joints ----
    // Bits of a collision-matrix cell.
    enum CellFlag : uint8_t
    {
        CELL_REPORT = 1,
        CELL_MODIFY = 2,
        CELL_COLLIDE = 4,
        CELL_COLLIDE_SWEPT = 8,
    };
    static constexpr uint32_t GROUP_COUNT = 32;
    // Sets cells (a, b) and (b, a); groups outside the matrix are ignored.
    void SetCollisionPair(uint32_t groupA, uint32_t groupB, uint8_t flags);
    // The cell of two groups; 0 (the pair is dropped) for groups outside the matrix.
    uint8_t GetCollisionCell(uint32_t groupA, uint32_t groupB) const;
    // The cell of two collision objects of this layer's actors.
    uint8_t GetCollisionCell(const btCollisionObject* a, const btCollisionObject* b) const;

    // Called during the step, one call at a time, for each contact point
    // Bullet adds between bodies whose cell asks for modification. Null
    // switches modification off.
    void SetContactModifier(ContactModifier* modifier);
    ContactModifier* GetContactModifier() const noexcept { return m_modifier; }

    // What the last steps found; emptied by TakeEvents.
    const StepEvents& GetEvents() const noexcept { return m_events; }
    void TakeEvents(StepEvents& out);
    // The actors moved by the last step (awake, dynamic), in actor order.
    const Vector<Actor*>& GetMovedActors() const noexcept { return m_moved; }

    void AddJoint(Joint& joint);
    void RemoveJoint(Joint& joint);
    const Vector<Joint*>& GetJoints() const noexcept { return m_joints; }
    const Vector<Actor*>& GetActors() const noexcept { return m_actors; }

private:
    friend class Actor;
    friend class Joint;
    // After each step: touches that began and ended, sleep changes, broken joints.
    void CollectEvents();
    void CheckJointBreaks();
    static btCollisionDispatcher* NewDispatcher(const Scene& scene, btCollisionConfiguration* configuration);
    static btOverlapFilterCallback* NewPairFilter(const Scene& scene);
    // Drops the touches recorded for the actor, which leaves the world: its
    // pairs end without a report.
    void ForgetPairs(const Actor* actor);

    uint8_t m_matrix[GROUP_COUNT * GROUP_COUNT] = {};
    ContactModifier* m_modifier = nullptr;
    std::unique_ptr<btOverlapFilterCallback> m_pairFilter;
    StepEvents m_events;
    // Touching pairs of the last step, sorted: bodies (first < second) and
    // trigger ghosts (trigger actor first).
    Vector<std::pair<const Actor*, const Actor*>> m_touching;
    Vector<std::pair<const Actor*, const Actor*>> m_inTrigger;
    Vector<Actor*> m_moved;
    Vector<Joint*> m_joints;

private:
    SceneDesc m_desc;
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::unique_ptr<btGhostPairCallback> m_ghostPairs;
    Vector<Actor*> m_actors;
    Vector<BroadPhaseRegion> m_regions;
};
} // namespace Bullet
} // namespace Varn
