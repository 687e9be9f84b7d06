#include "varn/base/Errors.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/bullet/BulletMeshShapes.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxBatchQuery.h"
#include "varn/physics/physx/PhysxMesh.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/physics/physx/PhysxObject.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Varn
{
namespace
{
// Hits a ray or sweep gathers at most, and an overlap.
constexpr uint32_t RAY_HIT_LIMIT = 16;
constexpr uint32_t OVERLAP_HIT_LIMIT = 256;

void LogQueryError(const char* message, int32_t line)
{
    if (enable_logs)
        Log(message, VARN_SOURCE, line);
}

PhysicsFilterData ShapeWords(const Bullet::ShapeRecord& shape)
{
    PhysicsFilterData words;
    words.word0 = shape.queryFilter.word0;
    words.word1 = shape.queryFilter.word1;
    words.word2 = shape.queryFilter.word2;
    words.word3 = shape.queryFilter.word3;
    return words;
}

// The library's own test of single queries, before any filter: a query with
// words set skips shapes that share no bit with it in any word.
bool PassesWordTest(const PhysicsFilterData& query, const PhysicsFilterData& shape)
{
    if ((query.word0 | query.word1 | query.word2 | query.word3) == 0)
        return true;
    return ((query.word0 & shape.word0) | (query.word1 & shape.word1) | (query.word2 & shape.word2) |
            (query.word3 & shape.word3)) != 0;
}

PhysicsObject* ObjectOf(const Bullet::Actor* actor)
{
    return actor != nullptr ? static_cast<PhysxObject*>(actor->userData) : nullptr;
}

// Writes the collector's hits (touches, then the blocking hit) into the
// caller's array, at most limit of them.
void CopyHits(const Bullet::HitCollector& hits, PhysicsQueryResult& result, uint32_t limit, bool withShape)
{
    const uint32_t touches = hits.GetTouchCount();
    const uint32_t count = std::min(touches + (hits.HasBlock() ? 1u : 0u), limit);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Bullet::QueryHit& source = i < touches ? hits.GetTouch(i) : hits.GetBlock();
        PhysicsRayHit& hit = result.m_hits[i];
        hit.m_object = ObjectOf(source.actor);
        hit.m_position = FromBullet(source.position);
        hit.m_normal = FromBullet(source.normal);
        hit.m_distance = source.distance;
        if (withShape && source.shape != nullptr)
            hit.m_shape = source.shape;
    }
    result.m_hitsNum = static_cast<int32_t>(count);
}

// The capacity a query may fill, 0 when it must not run.
uint32_t Capacity(const PhysicsQueryResult& result, uint32_t most)
{
    if (result.m_maxHitsNum < 1 || result.m_hits == nullptr)
        return 0;
    return std::min(static_cast<uint32_t>(result.m_maxHitsNum), most);
}

btTransform Pose(const Math::Vector3<float>& position, const Math::Quaternion<float>& orientation)
{
    return btTransform(ToBullet(orientation), ToBullet(position));
}

// The Bullet shape a sweep or overlap moves, held in holder; null (logged)
// when the shape is not one queries can move.
const btConvexShape* QueryShapeOf(const PhysicsShape& shape, std::optional<PhysxQueryShape>& holder)
{
    PhysxQueryGeometry geometry;
    if (!PhysxQueryGeometry::From(shape, geometry))
        return nullptr;
    holder.emplace(geometry);
    return holder->Get();
}

// The radius that stands in for a sphere of radius 0 in overlap tests: a
// point test, which the query shapes cannot express themselves.
constexpr float POINT_PROBE_RADIUS = 1e-3f;

// As QueryShapeOf; a sphere of radius 0 overlaps as a tiny sphere.
const btConvexShape* OverlapShapeOf(const PhysicsShape& shape, std::optional<PhysxQueryShape>& holder)
{
    if (shape.m_type == PhysicsShape::SHAPE_SPHERE &&
        static_cast<const PhysicsSphereShape&>(shape).m_r == 0.0f)
    {
        PhysicsSphereShape point;
        point.m_r = POINT_PROBE_RADIUS;
        return QueryShapeOf(point, holder);
    }
    return QueryShapeOf(shape, holder);
}

// The caller's filter function when there is one, else the engine filter.
const Bullet::QueryFilter& Chosen(const DefaultQueryFilterCallback& engine,
                                  const CustomQueryFilterCallback& custom, PhysicsQueryFilterFn filterFn)
{
    return filterFn != nullptr ? static_cast<const Bullet::QueryFilter&>(custom) : engine;
}
} // namespace

PhysicsQueryHitType EngineQueryFilter(const PhysicsFilterData& query, const PhysicsFilterData& shape,
                                      bool wantsEveryHit)
{
    if ((query.word0 & shape.word0) == 0 || query.word1 == shape.word1)
        return PHYSICS_QUERY_NONE;
    if (shape.word2 != 0xFFFFFFFFu && shape.word2 == query.word2)
        return PHYSICS_QUERY_NONE;
    return wantsEveryHit ? PHYSICS_QUERY_TOUCH : PHYSICS_QUERY_BLOCK;
}

Bullet::QueryHitType DefaultQueryFilterCallback::PreFilter(const Bullet::ShapeRecord& shape,
                                                           uint32_t hitFlags) const
{
    const PhysicsFilterData words = ShapeWords(shape);
    if (m_unbatched && !PassesWordTest(m_query, words))
        return Bullet::QueryHitType::NONE;
    return static_cast<Bullet::QueryHitType>(
        EngineQueryFilter(m_query, words, (hitFlags & Bullet::QUERY_HIT_MESH_MULTIPLE) != 0));
}

Bullet::QueryHitType CustomQueryFilterCallback::PreFilter(const Bullet::ShapeRecord& shape, uint32_t) const
{
    const PhysicsFilterData words = ShapeWords(shape);
    if (!PassesWordTest(m_query, words))
        return Bullet::QueryHitType::NONE;
    const PhysicsQueryHitType type = m_function(m_query, words);
    return type <= PHYSICS_QUERY_BLOCK ? static_cast<Bullet::QueryHitType>(type) : Bullet::QueryHitType::NONE;
}

bool PhysxQueryGeometry::From(const PhysicsShape& shape, PhysxQueryGeometry& out)
{
    out = PhysxQueryGeometry();
    out.type = shape.m_type;
    bool valid = false;
    switch (shape.m_type)
    {
    case PhysicsShape::SHAPE_BOX:
    {
        const auto& box = static_cast<const PhysicsBoxShape&>(shape);
        out.halfExtents = btVector3(box.m_x, box.m_y, box.m_z) * 0.5f;
        valid = box.m_x > 0.0f && box.m_y > 0.0f && box.m_z > 0.0f && std::isfinite(box.m_x) &&
                std::isfinite(box.m_y) && std::isfinite(box.m_z);
        break;
    }
    case PhysicsShape::SHAPE_SPHERE:
        out.radius = static_cast<const PhysicsSphereShape&>(shape).m_r;
        valid = out.radius > 0.0f && std::isfinite(out.radius);
        break;
    case PhysicsShape::SHAPE_CAPSULE:
        out.radius = static_cast<const PhysicsCapsuleShape&>(shape).m_r;
        out.halfHeight = static_cast<const PhysicsCapsuleShape&>(shape).m_halfHeight;
        valid = out.radius > 0.0f && out.halfHeight > 0.0f && std::isfinite(out.radius) &&
                std::isfinite(out.halfHeight);
        break;
    case PhysicsShape::SHAPE_MESH:
        out.mesh = static_cast<const PhysicsMeshShape&>(shape).m_mesh;
        valid = true;
        break;
    default:
        break;
    }
    if (!valid)
        LogQueryError("Error : Scene queries take boxes, spheres, capsules and convex meshes", __LINE__);
    return valid;
}

PhysxQueryShape::PhysxQueryShape(const PhysxQueryGeometry& geometry)
{
    switch (geometry.type)
    {
    case PhysicsShape::SHAPE_BOX:
        m_box.emplace(geometry.halfExtents);
        // As bodies' boxes: the margin stays inside thin boxes too.
        m_box->setMargin(std::min(0.04f, 0.2f * geometry.halfExtents[geometry.halfExtents.minAxis()]));
        m_shape = &*m_box;
        break;
    case PhysicsShape::SHAPE_SPHERE:
        m_sphere.emplace(geometry.radius);
        m_shape = &*m_sphere;
        break;
    case PhysicsShape::SHAPE_CAPSULE:
        m_capsule.emplace(geometry.radius, 2.0f * geometry.halfHeight);
        m_shape = &*m_capsule;
        break;
    case PhysicsShape::SHAPE_MESH:
    {
        IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::LoadMesh(geometry.mesh);
        m_mesh = mesh != nullptr ? mesh->GetMesh() : nullptr;
        if (m_mesh != nullptr && m_mesh->GetKind() == BulletMeshShape::KIND_CONVEX)
            m_shape = static_cast<const btConvexShape*>(m_mesh->GetShape());
        else
            LogQueryError("Error : A scene query's mesh is missing or not convex", __LINE__);
        break;
    }
    default:
        break;
    }
}

PhysxQueryShape::~PhysxQueryShape() = default;

namespace
{
// A ray query's frame: the capacity check, the hit buffer and the filter the
// caller chose around cast(hitFlags, filter, hits), which fills the hits.
template <class Cast>
void RunRayQuery(const PhysicsFilterData& filter, PhysicsQueryResult& result, PhysicsQueryFilterFn filterFn,
                 const Cast& cast)
{
    const uint32_t limit = Capacity(result, RAY_HIT_LIMIT);
    if (limit == 0)
        return;
    // Only a query that wants more than one hit lets shapes touch: with one,
    // every passing shape blocks and the nearest is the answer.
    const uint32_t hitFlags = result.m_maxHitsNum > 1 ? Bullet::QUERY_HIT_MESH_MULTIPLE : 0u;
    Bullet::QueryHit touches[RAY_HIT_LIMIT];
    Bullet::HitCollector hits(touches, RAY_HIT_LIMIT);
    const DefaultQueryFilterCallback engine(filter, true);
    const CustomQueryFilterCallback custom(filter, filterFn);
    cast(hitFlags, Chosen(engine, custom, filterFn), hits);
    CopyHits(hits, result, limit, false);
}
} // namespace

void PhysicsPhysx::Raycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction,
                           float distance, const PhysicsFilterData& filter, PhysicsQueryResult& result,
                           PhysicsQueryFilterFn filterFn)
{
    RunRayQuery(filter, result, filterFn,
                [&](uint32_t hitFlags, const Bullet::QueryFilter& chosen, Bullet::HitCollector& hits)
                {
                    if (m_scene != nullptr)
                        Bullet::Raycast(*m_scene, ToBullet(origin), ToBullet(direction), distance, hitFlags,
                                        chosen, hits);
                });
}

void PhysicsPhysx::RaycastObject(PhysicsObject* object, const Math::Vector3<float>& origin,
                                 const Math::Vector3<float>& direction, float distance,
                                 const PhysicsFilterData& filter, PhysicsQueryResult& result,
                                 PhysicsQueryFilterFn filterFn)
{
    const auto* body = dynamic_cast<PhysxObject*>(object);
    RunRayQuery(filter, result, filterFn,
                [&](uint32_t hitFlags, const Bullet::QueryFilter& chosen, Bullet::HitCollector& hits)
                {
                    if (m_scene != nullptr && body != nullptr && body->GetActor() != nullptr)
                        Bullet::RaycastActor(*m_scene, *body->GetActor(), ToBullet(origin),
                                             ToBullet(direction), distance, hitFlags, chosen, hits);
                });
}

void PhysicsPhysx::Sweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
                         const Math::Quaternion<float>& orientation, const Math::Vector3<float>& direction,
                         float distance, const PhysicsFilterData& filter, PhysicsQueryResult& result,
                         PhysicsQueryFilterFn filterFn)
{
    const uint32_t limit = Capacity(result, RAY_HIT_LIMIT);
    if (limit == 0)
        return;
    result.m_hitsNum = 0;
    std::optional<PhysxQueryShape> holder;
    const btConvexShape* cast = m_scene != nullptr ? QueryShapeOf(shape, holder) : nullptr;
    if (cast == nullptr)
        return;
    const uint32_t hitFlags = result.m_maxHitsNum > 1 ? Bullet::QUERY_HIT_MESH_MULTIPLE : 0u;
    Bullet::QueryHit touches[RAY_HIT_LIMIT];
    Bullet::HitCollector hits(touches, RAY_HIT_LIMIT);
    const DefaultQueryFilterCallback engine(filter, true);
    const CustomQueryFilterCallback custom(filter, filterFn);
    Bullet::Sweep(*m_scene, GetOverlapTester(), *cast, Pose(position, orientation), ToBullet(direction),
                  distance, hitFlags, Chosen(engine, custom, filterFn), hits);
    CopyHits(hits, result, limit, true);
}

void PhysicsPhysx::Overlap(const PhysicsShape& shape, const Math::Vector3<float>& position,
                           const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter,
                           PhysicsQueryResult& result)
{
    const uint32_t limit = Capacity(result, OVERLAP_HIT_LIMIT);
    if (limit == 0)
        return;
    result.m_hitsNum = 0;
    std::optional<PhysxQueryShape> holder;
    const btConvexShape* probe = m_scene != nullptr ? OverlapShapeOf(shape, holder) : nullptr;
    if (probe == nullptr)
        return;
    Bullet::QueryHit touches[OVERLAP_HIT_LIMIT];
    Bullet::HitCollector hits(touches, limit);
    // Overlaps run the engine filter too: the entity and entity group the
    // caller asked to skip are never reported.
    const DefaultQueryFilterCallback engine(filter, true);
    Bullet::Overlap(*m_scene, GetOverlapTester(), *probe, Pose(position, orientation), engine, hits, false);
    const uint32_t count = std::min(hits.GetTouchCount(), limit);
    for (uint32_t i = 0; i < count; ++i)
    {
        PhysicsRayHit& hit = result.m_hits[i];
        hit.m_object = ObjectOf(hits.GetTouch(i).actor);
        hit.m_position = Math::Vector3<float>(0, 0, 0);
        hit.m_normal = Math::Vector3<float>(0, 0, 0);
        hit.m_distance = 0.0f;
    }
    result.m_hitsNum = static_cast<int32_t>(count);
}

bool PhysicsPhysx::OverlapAny(const PhysicsShape& shape, const Math::Vector3<float>& position,
                              const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter)
{
    std::optional<PhysxQueryShape> holder;
    const btConvexShape* probe = m_scene != nullptr ? OverlapShapeOf(shape, holder) : nullptr;
    if (probe == nullptr)
        return false;
    Bullet::QueryHit first;
    Bullet::HitCollector hits(&first, 1);
    const DefaultQueryFilterCallback engine(filter, true);
    Bullet::Overlap(*m_scene, GetOverlapTester(), *probe, Pose(position, orientation), engine, hits, true);
    return hits.GetTouchCount() > 0;
}

bool PhysicsPhysx::ComputePenetration(Math::Vector3<float>& direction, float& depth,
                                      const PhysicsShape& shape, const Math::Vector3<float>& position,
                                      const Math::Quaternion<float>& orientation, PhysicsObject* object,
                                      Bullet::ShapeRecord* touched)
{
    const Bullet::Actor* actor = object != nullptr ? static_cast<PhysxObject*>(object)->GetActor() : nullptr;
    if (actor == nullptr || touched == nullptr)
        return false;
    // Only a shape of that body counts: a record kept from another body, or
    // from one released since, is never read.
    bool owned = false;
    for (size_t i = 0; i < actor->GetShapeCount() && !owned; ++i)
        owned = actor->GetShape(i) == touched;
    if (!owned)
        return false;
    std::optional<PhysxQueryShape> holder;
    const btConvexShape* probe = QueryShapeOf(shape, holder);
    if (probe == nullptr)
        return false;
    btVector3 out(0, 0, 0);
    float amount = 0.0f;
    if (!GetOverlapTester().Penetration(*probe, Pose(position, orientation), *actor, *touched, out, amount))
        return false;
    direction = FromBullet(out);
    depth = amount;
    return true;
}

Bullet::OverlapTester& PhysicsPhysx::GetOverlapTester()
{
    std::call_once(m_overlapTesterMade, [this] { m_overlapTester.reset(new Bullet::OverlapTester()); });
    return *m_overlapTester;
}

PhysicsBatchQuery* PhysicsPhysx::CreateBatchQuery(uint32_t maxQueries, uint32_t maxTouches, int32_t kind)
{
    std::unique_ptr<PhysxBatchQuery> batch(new PhysxBatchQuery(*this, maxQueries, maxTouches, kind));
    PhysxBatchQuery* created = batch.get();
    m_batchQueries[created] = std::move(batch);
    return created;
}

void PhysicsPhysx::DestroyBatchQuery(PhysicsBatchQuery* batch)
{
    // An unknown pointer is left alone: it was never ours to free.
    m_batchQueries.erase(batch);
}

void PhysicsPhysx::ForgetActorInBatchQueries(const Bullet::Actor& actor)
{
    for (auto& entry : m_batchQueries)
        entry.second->ForgetActor(actor);
}
} // namespace Varn
