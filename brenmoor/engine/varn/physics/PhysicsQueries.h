#pragma once
// What scene queries hand back, and batches of queries.
//
// A query reports into the caller's result record and hit array. Which
// shapes count is decided per shape from the query's filter words and the
// shape's query filter words: by the engine filter (group mask in word0, an
// entity to skip in word1, an entity group to skip in word2), or by the
// caller's own filter function when one is given.
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class PhysicsObject;
class PhysicsShape;
struct PhysicsFilterData;

namespace Bullet
{
struct ShapeRecord;
}

// What a filter makes of a shape. A blocking hit ends the query at its
// distance; touching hits nearer than it are reported beside it.
enum PhysicsQueryHitType : uint32_t
{
    PHYSICS_QUERY_NONE = 0,
    PHYSICS_QUERY_TOUCH = 1,
    PHYSICS_QUERY_BLOCK = 2,
};

// A caller's filter: the query's words, then the shape's.
using PhysicsQueryFilterFn = PhysicsQueryHitType (*)(const PhysicsFilterData& query,
                                                     const PhysicsFilterData& shape);

// The engine filter on a pair of filter words: skips shapes outside the
// query's group mask, of the entity to skip and of the entity group to skip;
// others touch when the query wants every hit, else they block.
PhysicsQueryHitType EngineQueryFilter(const PhysicsFilterData& query, const PhysicsFilterData& shape,
                                      bool wantsEveryHit);

struct PhysicsRayHit
{
    // The body whose shape was hit; null when the hit has no body.
    PhysicsObject* m_object = nullptr;
    Math::Vector3<float> m_position;
    Math::Vector3<float> m_normal;
    float m_distance = 0.0f;
    // The shape that was hit; written by sweeps only. Valid until the body
    // is released.
    Bullet::ShapeRecord* m_shape = nullptr;
};

struct PhysicsQueryResult
{
    PhysicsRayHit* m_hits = nullptr;
    int32_t m_hitsNum = 0;
    // Capacity of m_hits.
    int32_t m_maxHitsNum = 0;
    // Batches hand back the user data of the query here.
    void* m_userData = nullptr;
};

// Many ray casts, or many sweeps, gathered and run together. All memory is
// reserved at creation. Per cycle: add at most the batch's query capacity,
// Execute, then read results 0 to GetResultCount() - 1, one per query in
// the order added. Results stay valid until the next Execute.
class PhysicsBatchQuery
{
public:
    // Kinds given at creation.
    static constexpr int32_t KIND_RAYCAST = 0;
    static constexpr int32_t KIND_SWEEP = 1;

    virtual ~PhysicsBatchQuery() = default;
    // maxHits 0 or 1 asks for the nearest blocking hit only; n above 1 lets
    // every passing shape through as a touching hit, at most n - 1 of them.
    // A query past the capacity, or of the other kind, is refused (logged).
    virtual bool AddRaycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction,
                            float distance, int32_t maxHits, const PhysicsFilterData& filter,
                            void* userData) = 0;
    virtual bool AddSweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
                          const Math::Quaternion<float>& orientation, const Math::Vector3<float>& direction,
                          float distance, int32_t maxHits, const PhysicsFilterData& filter,
                          void* userData) = 0;
    virtual void Execute() = 0;
    // The array of as many results as the batch takes queries.
    virtual const PhysicsQueryResult* GetResults() const = 0;
    virtual uint32_t GetResultCount() const = 0;
};
} // namespace Varn
