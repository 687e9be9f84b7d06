#include "varn/physics/physx/PhysxBatchQuery.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskPool.h"
#include "varn/physics/PhysicsTasks.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxObject.h"

#include <algorithm>

namespace Varn
{
namespace
{
void LogBatchError(const char* message, int32_t line)
{
    if (enable_logs)
        Log(message, VARN_SOURCE, line);
}
} // namespace

PhysxBatchQuery::PhysxBatchQuery(PhysicsPhysx& backend, uint32_t maxQueries, uint32_t maxTouches,
                                 int32_t kind)
    : m_backend(backend), m_kind(kind), m_maxTouches(maxTouches), m_maxQueries(maxQueries)
{
    // Everything a cycle needs is reserved here.
    m_queries.resize(maxQueries);
    m_caches.resize(maxQueries);
    m_results.resize(maxQueries);
    m_hits.resize(maxTouches);
    m_scratch.resize(maxTouches);
    if (kind == KIND_RAYCAST)
    {
        m_nearest.resize(maxQueries);
        m_nearestFound.resize(maxQueries, 0);
    }
}

PhysxBatchQuery::~PhysxBatchQuery() = default;

bool PhysxBatchQuery::CanAdd(int32_t kind) const
{
    if (kind != m_kind)
    {
        LogBatchError("Error : Batch query refused a query of another kind", __LINE__);
        return false;
    }
    if (m_added >= m_maxQueries)
    {
        LogBatchError("Error : Batch query is full, query refused", __LINE__);
        return false;
    }
    return true;
}

PhysxBatchQuery::Query* PhysxBatchQuery::Take(int32_t kind, const Math::Vector3<float>& origin,
                                              const Math::Vector3<float>& direction, float distance,
                                              int32_t maxHits, const PhysicsFilterData& filter,
                                              void* userData)
{
    if (!CanAdd(kind))
        return nullptr;
    Query& query = m_queries[m_added++];
    query.origin = ToBullet(origin);
    query.direction = ToBullet(direction);
    query.distance = distance;
    query.maxHits = maxHits;
    query.filter = filter;
    query.userData = userData;
    return &query;
}

bool PhysxBatchQuery::AddRaycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction,
                                 float distance, int32_t maxHits, const PhysicsFilterData& filter,
                                 void* userData)
{
    return Take(KIND_RAYCAST, origin, direction, distance, maxHits, filter, userData) != nullptr;
}

bool PhysxBatchQuery::AddSweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
                               const Math::Quaternion<float>& orientation,
                               const Math::Vector3<float>& direction, float distance, int32_t maxHits,
                               const PhysicsFilterData& filter, void* userData)
{
    Query* query = Take(KIND_SWEEP, position, direction, distance, maxHits, filter, userData);
    if (query == nullptr)
        return false;
    query->orientation = ToBullet(orientation);
    // A shape queries cannot move still takes its position, and misses.
    if (!PhysxQueryGeometry::From(shape, query->geometry))
        query->geometry.type = 0;
    return true;
}

void PhysxBatchQuery::Run(uint32_t q, Bullet::HitCollector& hits)
{
    const Query& query = m_queries[q];
    Bullet::Scene* scene = m_backend.GetScene();
    if (scene == nullptr)
        return;
    const uint32_t hitFlags = WantsEveryHit(query.maxHits) ? Bullet::QUERY_HIT_MESH_MULTIPLE : 0u;
    // Batches run the engine filter alone, without the single queries' word test.
    const DefaultQueryFilterCallback filter(query.filter, false);
    if (m_kind == KIND_RAYCAST)
    {
        // The cache of the position, the shape that blocked last cycle's ray
        // there, goes first; only for rays that report one hit, or it would
        // be reported twice.
        const PhysxQueryCache& cache = m_caches[q];
        const bool seeded = hitFlags == 0 && cache.InUse();
        Bullet::Raycast(*scene, query.origin, query.direction, query.distance, hitFlags, filter, hits,
                        seeded ? cache.actor : nullptr, seeded ? cache.shape : nullptr);
        return;
    }
    const PhysxQueryShape shape(query.geometry);
    if (shape.Get() != nullptr)
        Bullet::Sweep(*scene, m_backend.GetOverlapTester(), *shape.Get(),
                      btTransform(query.orientation, query.origin), query.direction, query.distance, hitFlags,
                      filter, hits);
}

void PhysxBatchQuery::RunNearestRays()
{
    auto nearest = [this](uint32_t q)
    {
        m_nearestFound[q] = 0;
        if (WantsEveryHit(m_queries[q].maxHits))
            return;
        Bullet::HitCollector hits(nullptr, 0);
        Run(q, hits);
        if (hits.HasBlock())
        {
            m_nearest[q] = hits.GetBlock();
            m_nearestFound[q] = 1;
        }
    };
    if (m_resultCount < PARALLEL_RAYS)
    {
        for (uint32_t q = 0; q < m_resultCount; ++q)
            nearest(q);
        return;
    }
    RunOnPoolAndHere(m_resultCount, DEFAULT_TASK_PRIORITY, nearest);
}

void PhysxBatchQuery::CopyResult(uint32_t q, const Bullet::HitCollector& hits, uint32_t& next)
{
    PhysicsQueryResult& result = m_results[q];
    PhysxQueryCache& cache = m_caches[q];
    const uint32_t touches = hits.GetTouchCount();
    const uint32_t count = touches + (hits.HasBlock() ? 1u : 0u);
    cache = PhysxQueryCache();
    if (count == 0)
        return;
    result.m_hits = next < m_maxTouches ? &m_hits[next] : nullptr;
    for (uint32_t k = 0; k < count; ++k)
    {
        const Bullet::QueryHit& source = k < touches ? hits.GetTouch(k) : hits.GetBlock();
        if (source.shape == nullptr)
            continue;
        if (next >= m_maxTouches)
        {
            if (enable_logs)
                Log("More raytrace hits detected then buffer could contain", VARN_SOURCE, __LINE__);
            break;
        }
        PhysicsRayHit& hit = m_hits[next++];
        hit.m_object = source.actor != nullptr ? static_cast<PhysxObject*>(source.actor->userData) : nullptr;
        hit.m_position = FromBullet(source.position);
        hit.m_normal = FromBullet(source.normal);
        hit.m_distance = source.distance;
        ++result.m_hitsNum;
    }
    if (hits.HasBlock())
    {
        cache.shape = hits.GetBlock().shape;
        cache.actor = hits.GetBlock().actor;
        cache.faceIndex = hits.GetBlock().faceIndex;
    }
}

void PhysxBatchQuery::Execute()
{
    m_resultCount = std::min(m_added, m_maxQueries);
    // Queries only read the scene: a read bracket keeps steps and changes out.
    m_backend.LockRead();
    if (m_kind == KIND_RAYCAST)
        RunNearestRays();
    uint32_t next = 0;
    for (uint32_t q = 0; q < m_resultCount; ++q)
    {
        PhysicsQueryResult& result = m_results[q];
        result.m_hits = nullptr;
        result.m_hitsNum = 0;
        result.m_maxHitsNum = 0;
        result.m_userData = m_queries[q].userData;
        if (m_kind == KIND_RAYCAST && m_nearestFound[q] != 0)
        {
            Bullet::HitCollector hits(nullptr, 0);
            hits.Add(m_nearest[q], Bullet::QueryHitType::BLOCK);
            CopyResult(q, hits, next);
            continue;
        }
        if (m_kind == KIND_RAYCAST && !WantsEveryHit(m_queries[q].maxHits))
        {
            CopyResult(q, Bullet::HitCollector(nullptr, 0), next);
            continue;
        }
        // At most maxHits - 1 touches, as a 16-bit count, and never more
        // than the batch's touch buffer holds.
        const uint32_t wanted = static_cast<uint16_t>(m_queries[q].maxHits - 1);
        Bullet::HitCollector hits(m_scratch.data(), std::min(wanted, m_maxTouches));
        Run(q, hits);
        CopyResult(q, hits, next);
    }
    m_backend.UnlockRead();
    for (uint32_t q = m_resultCount; q < m_maxQueries; ++q)
    {
        m_results[q] = PhysicsQueryResult();
        m_caches[q] = PhysxQueryCache();
    }
    m_added = 0;
}

void PhysxBatchQuery::ForgetActor(const Bullet::Actor& actor)
{
    for (size_t i = 0; i < actor.GetShapeCount(); ++i)
    {
        const Bullet::ShapeRecord* shape = actor.GetShape(i);
        for (PhysxQueryCache& cache : m_caches)
        {
            if (cache.shape == shape)
                cache = PhysxQueryCache();
        }
    }
}
} // namespace Varn
