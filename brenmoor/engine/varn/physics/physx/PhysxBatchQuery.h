#pragma once
// The backend's side of scene queries: the filter callbacks, the query shapes
// and the batch query.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/bullet/BulletQueries.h"

#include <cstdint>
#include <optional>

namespace Varn
{
class BulletMeshShape;
class PhysicsPhysx;

// The engine filter for one query: the query's words against each shape's
// query filter words.
class DefaultQueryFilterCallback : public Bullet::QueryFilter
{
public:
    // unbatched: the library's own test runs first, as for single queries:
    // when any query word is set, a shape sharing no bit with it in any word
    // is skipped.
    DefaultQueryFilterCallback(const PhysicsFilterData& query, bool unbatched) noexcept
        : m_query(query), m_unbatched(unbatched)
    {
    }
    Bullet::QueryHitType PreFilter(const Bullet::ShapeRecord& shape, uint32_t hitFlags) const override;

private:
    PhysicsFilterData m_query;
    bool m_unbatched;
};

// A caller's filter function decides alone, whatever the hit flags.
class CustomQueryFilterCallback : public Bullet::QueryFilter
{
public:
    CustomQueryFilterCallback(const PhysicsFilterData& query, PhysicsQueryFilterFn function) noexcept
        : m_query(query), m_function(function)
    {
    }
    Bullet::QueryHitType PreFilter(const Bullet::ShapeRecord& shape, uint32_t hitFlags) const override;

private:
    PhysicsFilterData m_query;
    PhysicsQueryFilterFn m_function;
};

// What a sweep or overlap moves: a box, sphere, capsule or convex mesh.
struct PhysxQueryGeometry
{
    uint32_t type = 0;
    btVector3 halfExtents{0, 0, 0};
    float radius = 0.0f;
    float halfHeight = 0.0f;
    uint32_t mesh = 0;

    // False, logged, for a shape queries cannot move (planes, triangle meshes,
    // height fields, compounds, degenerate sizes).
    static bool From(const PhysicsShape& shape, PhysxQueryGeometry& out);
};

// The Bullet shape of a query geometry, for the length of one query.
class PhysxQueryShape
{
public:
    explicit PhysxQueryShape(const PhysxQueryGeometry& geometry);
    ~PhysxQueryShape();
    PhysxQueryShape(const PhysxQueryShape&) = delete;
    PhysxQueryShape& operator=(const PhysxQueryShape&) = delete;

    // Null, logged, when a mesh is missing or not convex.
    const btConvexShape* Get() const noexcept { return m_shape; }

private:
    std::optional<btBoxShape> m_box;
    std::optional<btSphereShape> m_sphere;
    std::optional<btCapsuleShapeX> m_capsule;
    IntrusivePtr<BulletMeshShape> m_mesh;
    const btConvexShape* m_shape = nullptr;
};

// The query cache of one position in a batch: the shape that blocked the
// query there in the last cycle.
struct PhysxQueryCache
{
    Bullet::ShapeRecord* shape = nullptr;
    const Bullet::Actor* actor = nullptr;
    uint32_t faceIndex = 0xFFFFFFFFu;

    bool InUse() const noexcept { return shape != nullptr; }
};

class PhysxBatchQueryAbstract : public PhysicsBatchQuery
{
public:
    // Drops the caches that name shapes of the actor; the backend calls it
    // before it releases the actor.
    virtual void ForgetActor(const Bullet::Actor& actor) = 0;
};

class PhysxBatchQuery : public PhysxBatchQueryAbstract
{
public:
    // Batches of more rays than this run on the task pool's threads.
    static constexpr uint32_t PARALLEL_RAYS = 64;

    PhysxBatchQuery(PhysicsPhysx& backend, uint32_t maxQueries, uint32_t maxTouches, int32_t kind);
    ~PhysxBatchQuery() override;

    bool AddRaycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction, float distance,
                    int32_t maxHits, const PhysicsFilterData& filter, void* userData) override;
    bool AddSweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
                  const Math::Quaternion<float>& orientation, const Math::Vector3<float>& direction,
                  float distance, int32_t maxHits, const PhysicsFilterData& filter, void* userData) override;
    void Execute() override;
    const PhysicsQueryResult* GetResults() const override { return m_results.data(); }
    uint32_t GetResultCount() const override { return m_resultCount; }
    void ForgetActor(const Bullet::Actor& actor) override;

    int32_t GetKind() const noexcept { return m_kind; }
    uint32_t GetMaxQueries() const noexcept { return m_maxQueries; }
    uint32_t GetMaxTouches() const noexcept { return m_maxTouches; }
    const PhysxQueryCache& GetCache(uint32_t index) const noexcept { return m_caches[index]; }

private:
    struct Query
    {
        btVector3 origin{0, 0, 0};
        btQuaternion orientation = btQuaternion::getIdentity();
        btVector3 direction{0, 0, 0};
        float distance = 0.0f;
        int32_t maxHits = 0;
        PhysicsFilterData filter;
        void* userData = nullptr;
        PhysxQueryGeometry geometry;
    };

    // Whether a query of the kind may take the next position; logs why not.
    bool CanAdd(int32_t kind) const;
    // The next position with the query's common fields, or null (logged).
    Query* Take(int32_t kind, const Math::Vector3<float>& origin, const Math::Vector3<float>& direction,
                float distance, int32_t maxHits, const PhysicsFilterData& filter, void* userData);
    static bool WantsEveryHit(int32_t maxHits) noexcept { return static_cast<uint32_t>(maxHits) > 1u; }
    // Runs query q into the collector.
    void Run(uint32_t q, Bullet::HitCollector& hits);
    // The nearest blocking hits of every ray that asks for one only, spread
    // over the task pool.
    void RunNearestRays();
    // Copies the collector's hits into result q from hit index next on.
    void CopyResult(uint32_t q, const Bullet::HitCollector& hits, uint32_t& next);

    PhysicsPhysx& m_backend;
    Vector<Query> m_queries;
    Vector<PhysxQueryCache> m_caches;
    Vector<PhysicsQueryResult> m_results;
    Vector<PhysicsRayHit> m_hits;
    // Touches of the query being copied.
    Vector<Bullet::QueryHit> m_scratch;
    // Per query: its nearest blocking hit, when worked out ahead.
    Vector<Bullet::QueryHit> m_nearest;
    Vector<uint8_t> m_nearestFound;
    int32_t m_kind;
    uint32_t m_maxTouches;
    uint32_t m_maxQueries;
    uint32_t m_added = 0;
    uint32_t m_resultCount = 0;
};
} // namespace Varn
