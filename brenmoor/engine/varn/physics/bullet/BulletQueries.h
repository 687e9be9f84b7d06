#pragma once
// Scene queries of the rigid-body layer: rays, sweeps of a convex shape and
// overlaps, answered per shape record (not per Bullet object) so that each
// shape's own query flag and filter words decide, as the backend expects.
//
// Bullet's own world ray test walks the broad phase with one stack shared by
// every caller, so two threads casting at once corrupt each other's walk.
// Rays and sweeps here walk the broad-phase trees with a stack per thread and
// test each shape with Bullet's stateless single-shape tests: any number of
// threads may cast at once while nothing changes the scene. Overlaps need
// Bullet's collision algorithms, whose pools are not thread-safe: they run
// one at a time on a dispatcher of their own, never the scene's.
#include "varn/physics/bullet/BulletPhysics.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Varn
{
namespace Bullet
{
// What a filter makes of a shape: skip it, report it beside others, or let
// it stop the query at its distance.
enum class QueryHitType : uint8_t
{
    NONE = 0,
    TOUCH = 1,
    BLOCK = 2,
};

// Bits handed to filters: the query wants every hit, not only the nearest.
constexpr uint32_t QUERY_HIT_MESH_MULTIPLE = 1;

// Decides per shape record which shapes a query reports.
class QueryFilter
{
public:
    virtual ~QueryFilter() = default;
    virtual QueryHitType PreFilter(const ShapeRecord& shape, uint32_t hitFlags) const = 0;
};

struct QueryHit
{
    const Actor* actor = nullptr;
    ShapeRecord* shape = nullptr;
    btVector3 position{0, 0, 0};
    btVector3 normal{0, 0, 0};
    float distance = 0.0f;
    // The triangle of a mesh or height field that was hit, else 0xFFFFFFFF.
    uint32_t faceIndex = 0xFFFFFFFFu;
};

// Gathers the hits of one query: the nearest blocking hit, and the nearest
// touching hits (up to the capacity of the caller's buffer) that lie before
// it. Touches come out nearest first.
class HitCollector
{
public:
    HitCollector(QueryHit* touches, uint32_t capacity) noexcept : m_touches(touches), m_capacity(capacity) {}

    void Add(const QueryHit& hit, QueryHitType type);
    // Drops touches that lie beyond the blocking hit; call once the query is done.
    void Finish();

    uint32_t GetTouchCount() const noexcept { return m_count; }
    const QueryHit& GetTouch(uint32_t index) const noexcept { return m_touches[index]; }
    bool HasBlock() const noexcept { return m_hasBlock; }
    const QueryHit& GetBlock() const noexcept { return m_block; }
    // Touches were dropped because the buffer was full.
    bool Overflowed() const noexcept { return m_overflowed; }
    // Distance beyond which no hit of that type can be kept any more.
    float GetCutOff(QueryHitType type) const noexcept;
    uint32_t GetCapacity() const noexcept { return m_capacity; }

private:
    QueryHit* m_touches;
    uint32_t m_capacity;
    uint32_t m_count = 0;
    bool m_hasBlock = false;
    bool m_overflowed = false;
    QueryHit m_block;
};

// The world transform of a shape record of the actor.
btTransform GetShapeWorldTransform(const Actor& actor, const ShapeRecord& shape);

// Hits of a ray from origin along the unit direction up to distance. A
// first shape given (an actor's live shape) is tested before all others.
void Raycast(const Scene& scene, const btVector3& origin, const btVector3& direction, float distance,
             uint32_t hitFlags, const QueryFilter& filter, HitCollector& hits,
             const Actor* firstActor = nullptr, ShapeRecord* firstShape = nullptr);

// The hits Raycast would report of the actor's own shapes, without walking
// the broad phase: for a query that only the one actor's shapes can pass.
void RaycastActor(const Scene& scene, const Actor& actor, const btVector3& origin, const btVector3& direction,
                  float distance, uint32_t hitFlags, const QueryFilter& filter, HitCollector& hits);

// Runs the narrow phase of overlap tests; one per backend, used by one
// thread at a time (the tester locks itself).
class OverlapTester
{
public:
    OverlapTester();
    ~OverlapTester();
    OverlapTester(const OverlapTester&) = delete;
    OverlapTester& operator=(const OverlapTester&) = delete;

    // Whether the convex shape at the pose touches or penetrates the record's shape.
    bool Touches(const btConvexShape& shape, const btTransform& pose, const Actor& actor,
                 const ShapeRecord& record);

    // Whether the convex shape at the pose penetrates the record's shape;
    // when it does, direction (unit) and depth (positive) give the shortest
    // move of the convex shape out of it. Convex shapes answer by GJK/EPA;
    // meshes and height fields by the deepest of their contact points.
    bool Penetration(const btConvexShape& shape, const btTransform& pose, const Actor& actor,
                     const ShapeRecord& record, btVector3& direction, float& depth);

    std::mutex& GetMutex() noexcept { return m_mutex; }

private:
    // Runs the collision algorithm of the convex shape at the pose against
    // the record's shape into a Result, under the mutex, and hands it to
    // read; false when no algorithm pairs the two.
    template <class Result, class Read>
    bool ContactTest(const btConvexShape& shape, const btTransform& pose, const Actor& actor,
                     const ShapeRecord& record, const btTransform& world, Read read);

    std::mutex m_mutex;
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
};

// Hits of the convex shape moved from the pose along the unit direction up
// to distance. A shape that the start pose already overlaps is hit at
// distance 0, with the normal against the direction.
void Sweep(const Scene& scene, OverlapTester& tester, const btConvexShape& shape, const btTransform& pose,
           const btVector3& direction, float distance, uint32_t hitFlags, const QueryFilter& filter,
           HitCollector& hits);

// Shapes that the convex shape at the pose overlaps, each a touching hit at
// distance 0, as the filter lets them through. With stopAtFirst the query
// ends at the first one.
void Overlap(const Scene& scene, OverlapTester& tester, const btConvexShape& shape, const btTransform& pose,
             const QueryFilter& filter, HitCollector& hits, bool stopAtFirst);
} // namespace Bullet
} // namespace Varn
