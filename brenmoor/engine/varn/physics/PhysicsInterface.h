#pragma once
// The physics backend as the facade sees it: set-up, bodies, materials and
// the lock brackets. Its one implementation is PhysicsPhysx.
#include "varn/SharedPtr.h"
#include "varn/container/Vector.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsQueries.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
class Config;
class PhysicsObject;
class PhysicsShape;

// Four words of filter data. A shape's simulation filter holds its collision
// group in word0; its query filter holds 1 << group, the owning entity, the
// entity group (0xFFFFFFFF for none) and 0.
struct PhysicsFilterData
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;

    bool operator==(const PhysicsFilterData& other) const noexcept
    {
        return word0 == other.word0 && word1 == other.word1 && word2 == other.word2 && word3 == other.word3;
    }
};

// ---- Stepping, contacts and joints ----

// A touch that began between two bodies. Valid only during the call.
struct PhysicsContactReport
{
    PhysicsObject* objectA = nullptr;
    PhysicsObject* objectB = nullptr;
    const Math::Vector3<float>* points = nullptr;
    Math::Vector3<float> frictionForce;
    Math::Vector3<float> normalForce;
    uint32_t pointCount = 0;
};

struct PhysicsTriggerReport
{
    static constexpr int32_t KIND_BEGIN = 1;
    static constexpr int32_t KIND_END = 4;

    // The body of the trigger shape and the body that entered or left it.
    PhysicsObject* trigger = nullptr;
    PhysicsObject* other = nullptr;
    int32_t kind = KIND_BEGIN;
};

struct PhysicsModifiableContact
{
    Math::Vector3<float> normal;
    Math::Vector3<float> point;
    float separation = 0.0f;
    float maxImpulse = 0.0f;
};

struct PhysicsContactModifyReport
{
    PhysicsObject* objectA = nullptr;
    PhysicsObject* objectB = nullptr;
    PhysicsModifiableContact* contacts = nullptr;
    uint32_t count = 0;
};

// Told about contacts between bodies; the game supplies its own. Called on
// the thread that fetches the step's results.
class PhysicsContactNotifyCallback
{
public:
    virtual ~PhysicsContactNotifyCallback() = default;
    virtual void OnContact(const PhysicsContactReport* /*reports*/, uint32_t /*count*/) {}
    virtual void OnTrigger(const PhysicsTriggerReport* /*reports*/, uint32_t /*count*/) {}
    // The object is about to be released: drop whatever is kept about it.
    virtual void OnObjectDestroyed(PhysicsObject* /*object*/) {}
};

// May change contacts before the solver sees them; the engine world sets
// none. Called during the step, one call at a time.
class PhysicsContactModifyCallback
{
public:
    virtual ~PhysicsContactModifyCallback() = default;
    virtual void OnContactModify(PhysicsContactModifyReport* reports, uint32_t count) = 0;
};

// Work handed to the backend with AddTask.
class PhysicsTask
{
public:
    virtual ~PhysicsTask() = default;
    virtual void Run() = 0;
    virtual const char* GetName() const = 0;
};

// Told about the simulation's steps (see PhysicsInterface::Simulate).
class PhysicsStepListener
{
public:
    virtual ~PhysicsStepListener() = default;
    // Every Simulate, whether a step starts or not.
    virtual void OnBeforeStep(float dt) = 0;
    // Once per completed step, inside the fetch.
    virtual void OnStepDone(float stepLength) = 0;
    // At the end of every FetchResults.
    virtual void OnResultsFetched() = 0;
};

// One body moved by the last completed step.
struct ActiveTransform
{
    PhysicsObject* object = nullptr;
    Math::Vector3<float> position;
    Math::Quaternion<float> orientation;
};

class PhysicsFixedJoint;
class PhysicsJoint;
class IOStream;

class PhysicsInterface
{
public:
    virtual ~PhysicsInterface() = default;

    // Brings the simulation up from the configuration.
    virtual bool Init(const Config& config, const Math::Aabb<float>& worldBounds) = 0;
    // One body of the shape (a compound gives several shapes); null on failure.
    virtual PhysicsObject* CreateObject(const SharedPtr<PhysicsShape>& shape, uint8_t createFlags,
                                        uint32_t material, const Math::Vector3<float>& position,
                                        const Math::Quaternion<float>& orientation,
                                        const Math::Vector3<float>& scale,
                                        const PhysicsFilterData& simulationFilter,
                                        const PhysicsFilterData& queryFilter) = 0;
    // Turns the body's collision off at once; the body itself stays valid
    // until the backend releases it.
    virtual void DestroyObject(PhysicsObject* object) = 0;
    // combine modes: 0 average, 1 minimum, 2 multiply, 3 maximum, 4 keep the default.
    virtual void CreateMaterial(uint32_t id, float staticFriction, float dynamicFriction, float restitution,
                                int frictionCombine, int restitutionCombine) = 0;
    // Take effect at Init.
    virtual void SetContactNotifyCallback(PhysicsContactNotifyCallback* callback) = 0;
    virtual void SetContactModifyCallback(PhysicsContactModifyCallback* callback) = 0;

    // Brackets around bulk changes and around reads; they nest on one thread.
    virtual void LockWrite() {}
    virtual void UnlockWrite() {}
    virtual void LockRead() {}
    virtual void UnlockRead() {}

    // Appends every live body, in ascending address order.
    virtual void GetObjects(Vector<PhysicsObject*>& out) const = 0;

    // ---- Stepping, contacts and joints ----
    // Starts a step of the fixed length when enough time has accumulated.
    virtual void Simulate(float dt) = 0;
    // Waits for the running step and delivers its results; true when a step
    // was completed and fetched by this call.
    virtual bool FetchResults() = 0;
    // Runs the started step to its end (on this thread when no worker has
    // taken it) and keeps its results for the next FetchResults, which then
    // does not wait: the step may run on a worker while the results still
    // reach the callbacks on the thread that fetches. True when a step ran.
    virtual bool WaitForStep() { return false; }
    // Valid until the next fetch that completes a step.
    virtual const Vector<ActiveTransform>& GetActiveTransforms() const = 0;
    virtual void AddStepListener(PhysicsStepListener* listener) = 0;
    virtual void RemoveStepListener(PhysicsStepListener* listener) = 0;
    virtual void AddTask(PhysicsTask* task) = 0;
    virtual void RemoveTask(PhysicsTask* task) = 0;
    // flags: 1 report touches, 2 modify contacts, 4 collide, 8 collide with
    // swept detection. Sets both cells (a, b) and (b, a).
    virtual void SetCollisionPair(uint8_t groupA, uint8_t groupB, uint8_t flags) = 0;
    // A fixed joint between two bodies (null stands for the world) at frames
    // relative to each; null when it cannot be made.
    virtual PhysicsFixedJoint* CreateJoint(PhysicsObject* a, const Math::Transform& frameA, PhysicsObject* b,
                                           const Math::Transform& frameB) = 0;
    virtual void DestroyJoint(PhysicsJoint* joint) = 0;
    // The joints attached to the body, or null when it has none.
    virtual const Vector<PhysicsJoint*>* GetJoints(PhysicsObject* object) const = 0;
    // The scene's bodies and joints, leaving out the bodies of the excluded
    // entities' chains. False, logged, when the stream refuses the data.
    virtual bool Serialize(IOStream& stream, bool binaryForm, const Vector<uint32_t>& excludedEntities) = 0;
    bool Serialize(IOStream& stream, bool binaryForm)
    {
        return Serialize(stream, binaryForm, Vector<uint32_t>());
    }
    // Adds the bodies and joints of a serialised scene; created receives the
    // new bodies, each entity's in chain order. False, logged, for a malformed
    // stream, which then adds nothing.
    virtual bool Deserialize(IOStream& stream, bool binaryForm,
                             Vector<PhysicsObject*>* created = nullptr) = 0;

    // ---- Scene queries ----
    // They run on the caller's thread, inside a read bracket of the caller's.
    // Directions are unit vectors. A capacity (m_maxHitsNum) below 1 makes
    // Raycast, Sweep and Overlap do nothing; otherwise m_hitsNum is the
    // number of hits written, 0 on a miss. Rays and sweeps report at most 16
    // hits: touching hits nearest first, then the blocking hit; without a
    // filter function the engine filter decides, and a capacity of 1 gives
    // the nearest passing shape only.
    virtual void Raycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction,
                         float distance, const PhysicsFilterData& filter, PhysicsQueryResult& result,
                         PhysicsQueryFilterFn filterFn) = 0;
    // As Raycast over the one body's shapes alone: what Raycast reports of
    // them when the filter passes no other body's shape, without the search
    // of the scene for the shapes the ray meets.
    virtual void RaycastObject(PhysicsObject* object, const Math::Vector3<float>& origin,
                               const Math::Vector3<float>& direction, float distance,
                               const PhysicsFilterData& filter, PhysicsQueryResult& result,
                               PhysicsQueryFilterFn filterFn) = 0;
    // A shape that the start pose overlaps is hit at distance 0.
    virtual void Sweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
                       const Math::Quaternion<float>& orientation, const Math::Vector3<float>& direction,
                       float distance, const PhysicsFilterData& filter, PhysicsQueryResult& result,
                       PhysicsQueryFilterFn filterFn) = 0;
    // At most 256 bodies' shapes that the shape overlaps, by the engine
    // filter; hits carry the body only (zero position, normal and distance).
    virtual void Overlap(const PhysicsShape& shape, const Math::Vector3<float>& position,
                         const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter,
                         PhysicsQueryResult& result) = 0;
    virtual bool OverlapAny(const PhysicsShape& shape, const Math::Vector3<float>& position,
                            const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter) = 0;
    // Whether the shape (a box, sphere, capsule or convex mesh) at the pose
    // penetrates one shape of the body, as a sweep reported it (m_object and
    // m_shape of its hit). When it does, direction is the unit direction
    // that moves the shape out and depth (positive) how far; false when the
    // two are apart or merely touch, and for shapes queries cannot move.
    virtual bool ComputePenetration(Math::Vector3<float>& direction, float& depth, const PhysicsShape& shape,
                                    const Math::Vector3<float>& position,
                                    const Math::Quaternion<float>& orientation, PhysicsObject* object,
                                    Bullet::ShapeRecord* touched) = 0;
    // kind: PhysicsBatchQuery::KIND_RAYCAST or KIND_SWEEP; a batch of any
    // other kind takes no queries. The backend owns it until destroyed.
    virtual PhysicsBatchQuery* CreateBatchQuery(uint32_t maxQueries, uint32_t maxTouches, int32_t kind) = 0;
    virtual void DestroyBatchQuery(PhysicsBatchQuery* batch) = 0;

    // ---- Debug lines ----
    // Switches drawing the scene as lines on or off, for every body and for
    // bodies made later.
    virtual void SetVisualization(bool on) = 0;
    // Fills vertices (two per line) with the next window of the scene's
    // lines as of the last step, at most maxVertices; answers how many were
    // written (always even).
    virtual size_t GetDebugLines(Math::Vector3<float>* vertices, size_t maxVertices) = 0;
};
} // namespace Varn
