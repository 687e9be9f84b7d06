#include "varn/physics/bullet/BulletQueries.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>
#include <limits>

namespace Varn
{
namespace Bullet
{
namespace
{
constexpr float FAR = std::numeric_limits<float>::max();

bool IsFiniteVector(const btVector3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// The shape records of the actor that live in this collision object: the
// body holds the solid shapes, the ghost the trigger shapes.
bool BelongsTo(const Actor& actor, const btCollisionObject* object, const ShapeRecord& record)
{
    if ((record.flags & SHAPE_SCENE_QUERY) == 0)
        return false;
    const bool trigger = (record.flags & SHAPE_TRIGGER) != 0;
    return trigger ? object == actor.GetGhost() : object == actor.GetBody();
}

// Broad-phase trees walk with a stack of their own per thread: the one inside
// Bullet's broad phase is shared by all callers.
btAlignedObjectArray<const btDbvtNode*>& ThreadStack()
{
    thread_local btAlignedObjectArray<const btDbvtNode*> stack;
    return stack;
}

// The inverse direction and its signs, as the tree's ray tests take them.
void RayInverse(const btVector3& direction, btVector3& inverse, unsigned int signs[3])
{
    for (int i = 0; i < 3; ++i)
    {
        inverse[i] = direction[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[i];
        signs[i] = inverse[i] < 0.0f;
    }
}

// Whether the ray, from its origin up to cutOff, meets the leaf's box
// widened by the box of what is swept (zero for rays).
bool RayMeetsLeaf(const btDbvtNode& leaf, const btVector3& from, const btVector3& inverse,
                  const unsigned int signs[3], const btVector3& boxMin, const btVector3& boxMax, float cutOff)
{
    btVector3 bounds[2] = {leaf.volume.Mins() - boxMax, leaf.volume.Maxs() - boxMin};
    btScalar entry = 0.0f;
    return btRayAabb2(from, inverse, signs, bounds, entry, 0.0f, cutOff);
}

// Calls the visitor with every collision object whose (expanded) box the
// ray meets before the visitor's cut-off.
template <class Visitor>
void WalkRay(const Scene& scene, const btVector3& from, const btVector3& direction, float distance,
             const btVector3& boxMin, const btVector3& boxMax, Visitor& visitor)
{
    auto* broadphase = dynamic_cast<btDbvtBroadphase*>(scene.GetWorld()->getBroadphase());
    if (broadphase == nullptr)
        return;
    struct Leaves : btDbvt::ICollide
    {
        using btDbvt::ICollide::Process;
        Visitor& visitor;
        const btVector3& from;
        const btVector3& boxMin;
        const btVector3& boxMax;
        btVector3 inverse;
        unsigned int signs[3];

        Leaves(Visitor& v, const btVector3& origin, const btVector3& lo, const btVector3& hi)
            : visitor(v), from(origin), boxMin(lo), boxMax(hi)
        {
        }
        void Process(const btDbvtNode* leaf) override
        {
            // The tree walk knows only the full length: leaves past what the
            // query can still keep are passed over here.
            if (!RayMeetsLeaf(*leaf, from, inverse, signs, boxMin, boxMax, visitor.CutOff()))
                return;
            const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
            visitor.Visit(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
    } leaves(visitor, from, boxMin, boxMax);
    RayInverse(direction, leaves.inverse, leaves.signs);
    const btVector3 to = from + direction * distance;
    btAlignedObjectArray<const btDbvtNode*>& stack = ThreadStack();
    for (btDbvt& tree : broadphase->m_sets)
        tree.rayTestInternal(tree.m_root, from, to, leaves.inverse, leaves.signs, distance, boxMin, boxMax,
                             stack, leaves);
}

// Hits of one shape from Bullet's single-shape tests, turned into query hits.
struct ShapeHits
{
    ShapeHits(HitCollector& collector, const btVector3& origin, const btVector3& unitDirection, float length)
        : hits(collector), from(origin), direction(unitDirection), distance(length)
    {
    }

    HitCollector& hits;
    const btVector3& from;
    const btVector3& direction;
    float distance;
    const Actor* actor = nullptr;
    ShapeRecord* record = nullptr;
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    QueryHitType type = QueryHitType::NONE;
    // The part of the query's line that the shape's test covers: Bullet's
    // casts converge to a fraction of the length they are given, so a short
    // piece around the shape keeps far hits as exact as near ones.
    float segmentStart = 0.0f;
    float segmentLength = 1.0f;

    // Narrows the segment to the stretch of the line inside the box (the
    // shape's box, widened by what is swept), with a margin. False when the
    // line misses the box or enters it beyond what can still be kept.
    bool ClipTo(const btVector3& low, const btVector3& high)
    {
        float enter = 0.0f;
        float leave = distance;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = direction[axis];
            const float o = from[axis];
            if (std::fabs(d) < 1e-12f)
            {
                if (o < low[axis] || o > high[axis])
                    return false;
                continue;
            }
            float a = (low[axis] - o) / d;
            float b = (high[axis] - o) / d;
            if (a > b)
                std::swap(a, b);
            enter = std::fmax(enter, a);
            leave = std::fmin(leave, b);
            if (enter > leave)
                return false;
        }
        // Bullet's cast misses a shape when it starts within about a
        // centimetre of it: the segment starts well before the box.
        const float margin = 0.5f + 0.1f * (leave - enter);
        segmentStart = std::fmax(0.0f, enter - margin);
        if (segmentStart > hits.GetCutOff(type))
            return false;
        segmentLength = std::fmax(std::fmin(distance, leave + margin) - segmentStart, 1e-6f);
        return true;
    }
    void WholeLine()
    {
        segmentStart = 0.0f;
        segmentLength = distance;
    }
    btTransform SegmentPose(const btMatrix3x3& rotation, float along) const
    {
        return btTransform(rotation, from + direction * (segmentStart + along * segmentLength));
    }

    // Adds the hit at that fraction of the segment; answers the fraction
    // beyond which further hits of this shape are of no use.
    btScalar Add(btScalar fraction, const btVector3& normal, bool normalInWorld,
                 const btCollisionWorld::LocalShapeInfo* info, const btVector3* point)
    {
        QueryHit hit;
        hit.actor = actor;
        hit.shape = record;
        hit.distance = segmentStart + fraction * segmentLength;
        hit.position = point != nullptr ? *point : from + direction * hit.distance;
        hit.normal = normalInWorld ? normal : basis * normal;
        if (info != nullptr && info->m_triangleIndex >= 0)
            hit.faceIndex = static_cast<uint32_t>(info->m_triangleIndex);
        hits.Add(hit, type);
        return Limit();
    }
    btScalar Limit() const
    {
        return std::fmax(0.0f, std::fmin(1.0f, (hits.GetCutOff(type) - segmentStart) / segmentLength));
    }
};

struct RayShapeCallback : btCollisionWorld::RayResultCallback
{
    explicit RayShapeCallback(ShapeHits& shapeHits) : target(shapeHits) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btScalar limit = target.Add(result.m_hitFraction, result.m_hitNormalLocal, normalInWorldSpace,
                                          result.m_localShapeInfo, nullptr);
        m_closestHitFraction = limit;
        return limit;
    }
    ShapeHits& target;
};

struct SweepShapeCallback : btCollisionWorld::ConvexResultCallback
{
    explicit SweepShapeCallback(ShapeHits& shapeHits) : target(shapeHits) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btScalar limit = target.Add(result.m_hitFraction, result.m_hitNormalLocal, normalInWorldSpace,
                                          result.m_localShapeInfo, &result.m_hitPointLocal);
        m_closestHitFraction = limit;
        return limit;
    }
    ShapeHits& target;
};

// Sees contact points only: whether any of them touches or penetrates.
class TouchResult : public btManifoldResult
{
public:
    TouchResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b)
    {
    }
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override
    {
        if (depth <= 0.0f)
            touches = true;
    }
    bool touches = false;
};

// Keeps the deepest contact point: its depth (negative inside) and the
// normal on the second shape, which points towards the first.
class DeepestContactResult : public btManifoldResult
{
public:
    DeepestContactResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b)
    {
    }
    void addContactPoint(const btVector3& normalOnB, const btVector3&, btScalar depth) override
    {
        if (depth < deepest && IsFiniteVector(normalOnB) && !normalOnB.fuzzyZero())
        {
            deepest = depth;
            normal = normalOnB;
        }
    }
    float deepest = 0.0f;
    btVector3 normal{0, 0, 0};
};

// When the convex shape, moved from the pose along the unit direction, first
// touches the convex target, by conservative advancement: the target lies
// wholly behind the plane through its point nearest the shape, so the shape
// can travel at least the gap over its closing speed towards that plane
// before it touches. Bullet's own casts converge only to a share of the
// length they are given and miss a target they start next to; this one is
// exact to a tenth of a millimetre. False when the shape moves away from the
// target or does not reach it within limit.
bool ConvexTimeOfImpact(const btConvexShape& shape, const btTransform& pose, const btVector3& direction,
                        float limit, const btConvexShape& target, const btTransform& targetPose,
                        QueryHit& hit)
{
    constexpr float CONTACT = 1e-4f;
    constexpr int MOST_STEPS = 64;
    const float margins = shape.getMargin() + target.getMargin();
    float travelled = 0.0f;
    for (int step = 0; step < MOST_STEPS; ++step)
    {
        const btTransform at(pose.getBasis(), pose.getOrigin() + direction * travelled);
        btGjkEpaSolver2::sResults result;
        if (!btGjkEpaSolver2::Distance(&shape, at, &target, targetPose, direction, result))
        {
            // The cores meet: at the start an overlap (reported apart),
            // later the touch itself.
            if (step == 0)
                return false;
            hit.distance = travelled;
            hit.normal = -direction;
            hit.position = at.getOrigin();
            return true;
        }
        // The cores' distance less both margins.
        btVector3 away = result.witnesses[0] - result.witnesses[1];
        const float coreGap = away.length();
        if (!(coreGap > 0.0f))
            return false;
        away /= coreGap;
        const float gap = coreGap - margins;
        if (gap <= CONTACT)
        {
            hit.distance = travelled;
            hit.normal = away;
            hit.position = result.witnesses[1] + away * target.getMargin();
            return true;
        }
        const float closing = -direction.dot(away);
        if (!(closing > 1e-6f))
            return false;
        travelled += gap / closing;
        if (travelled > limit)
            return false;
    }
    return false;
}

// Whether two boxes meet, with a slack well above the contact tests'
// tolerance so that no touch they would report is passed over.
bool BoxesMeet(const btVector3& aMin, const btVector3& aMax, const btVector3& bMin, const btVector3& bMax)
{
    constexpr float SLACK = 0.01f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (aMin[axis] > bMax[axis] + SLACK || bMin[axis] > aMax[axis] + SLACK)
            return false;
    }
    return true;
}

// The shape's box around its origin at the pose's rotation.
void RelativeBounds(const btConvexShape& shape, const btTransform& pose, btVector3& min, btVector3& max)
{
    shape.getAabb(btTransform(pose.getBasis(), btVector3(0, 0, 0)), min, max);
}
} // namespace

void HitCollector::Add(const QueryHit& hit, QueryHitType type)
{
    if (type == QueryHitType::BLOCK)
    {
        if (!m_hasBlock || hit.distance < m_block.distance)
            m_block = hit;
        m_hasBlock = true;
        return;
    }
    if (type != QueryHitType::TOUCH || (m_hasBlock && hit.distance >= m_block.distance))
        return;
    uint32_t at = m_count;
    if (m_count == m_capacity)
    {
        m_overflowed = true;
        if (m_capacity == 0 || hit.distance >= m_touches[m_capacity - 1].distance)
            return;
        at = m_capacity - 1;
    }
    else
        ++m_count;
    // Kept in distance order, so the nearest survive when the buffer is full.
    while (at > 0 && m_touches[at - 1].distance > hit.distance)
    {
        m_touches[at] = m_touches[at - 1];
        --at;
    }
    m_touches[at] = hit;
}

void HitCollector::Finish()
{
    if (!m_hasBlock)
        return;
    while (m_count > 0 && m_touches[m_count - 1].distance >= m_block.distance)
        --m_count;
}

float HitCollector::GetCutOff(QueryHitType type) const noexcept
{
    const float cut = m_hasBlock ? m_block.distance : FAR;
    // A full buffer still takes a nearer touch in place of its farthest one.
    if (type == QueryHitType::TOUCH && m_count == m_capacity)
        return m_capacity == 0 ? 0.0f : std::fmin(cut, m_touches[m_capacity - 1].distance);
    return cut;
}

btTransform GetShapeWorldTransform(const Actor& actor, const ShapeRecord& shape)
{
    if ((shape.flags & SHAPE_TRIGGER) != 0)
        return actor.GetGhost()->getWorldTransform() * shape.localPose;
    return actor.GetBody()->getWorldTransform() * actor.GetCMassLocalPose().inverse() * shape.localPose;
}

namespace
{
// Tests the shapes a ray's walk meets, one collision object at a time.
struct RayVisitor
{
    ShapeHits shapeHits;
    const QueryFilter& filter;
    uint32_t hitFlags;

    float CutOff() const
    {
        return std::fmin(shapeHits.hits.GetCutOff(QueryHitType::BLOCK), shapeHits.distance);
    }
    void Visit(const btCollisionObject* object)
    {
        const Actor* actor = Actor::FromObject(object);
        for (size_t i = 0; actor != nullptr && i < actor->GetShapeCount(); ++i)
            Test(*actor, object, actor->GetShape(i));
    }
    void Test(const Actor& actor, const btCollisionObject* object, ShapeRecord* record)
    {
        if (!BelongsTo(actor, object, *record))
            return;
        shapeHits.type = filter.PreFilter(*record, hitFlags);
        if (shapeHits.type == QueryHitType::NONE)
            return;
        shapeHits.actor = &actor;
        shapeHits.record = record;
        const btTransform world = GetShapeWorldTransform(actor, *record);
        shapeHits.basis = world.getBasis();
        btVector3 low;
        btVector3 high;
        record->shape->getAabb(world, low, high);
        if (!shapeHits.ClipTo(low, high))
            return;
        RayShapeCallback callback(shapeHits);
        callback.m_closestHitFraction = shapeHits.Limit();
        const btMatrix3x3 identity = btMatrix3x3::getIdentity();
        btCollisionWorld::rayTestSingle(
            shapeHits.SegmentPose(identity, 0.0f), shapeHits.SegmentPose(identity, 1.0f),
            const_cast<btCollisionObject*>(object), record->shape.get(), world, callback);
    }
};

bool IsValidRay(const btVector3& origin, const btVector3& direction, float distance)
{
    return IsFiniteVector(origin) && IsFiniteVector(direction) && distance > 0.0f &&
           std::isfinite(distance) && !direction.fuzzyZero();
}
} // namespace

void Raycast(const Scene& scene, const btVector3& origin, const btVector3& direction, float distance,
             uint32_t hitFlags, const QueryFilter& filter, HitCollector& hits, const Actor* firstActor,
             ShapeRecord* firstShape)
{
    if (!IsValidRay(origin, direction, distance))
        return;
    RayVisitor visitor{ShapeHits{hits, origin, direction, distance}, filter, hitFlags};
    // A shape that blocked this ray before is likely to block it again: a
    // blocking hit found first lets the walk pass over everything beyond it.
    if (firstActor != nullptr && firstShape != nullptr)
    {
        const bool trigger = (firstShape->flags & SHAPE_TRIGGER) != 0;
        visitor.Test(*firstActor,
                     trigger ? static_cast<const btCollisionObject*>(firstActor->GetGhost())
                             : firstActor->GetBody(),
                     firstShape);
    }
    const btVector3 none(0, 0, 0);
    WalkRay(scene, origin, direction, distance, none, none, visitor);
    hits.Finish();
}

void RaycastActor(const Scene& scene, const Actor& actor, const btVector3& origin, const btVector3& direction,
                  float distance, uint32_t hitFlags, const QueryFilter& filter, HitCollector& hits)
{
    // The boxes the walk would test are the leaves of the tree broad phase.
    if (!IsValidRay(origin, direction, distance) || actor.GetScene() != &scene ||
        dynamic_cast<btDbvtBroadphase*>(scene.GetWorld()->getBroadphase()) == nullptr)
        return;
    RayVisitor visitor{ShapeHits{hits, origin, direction, distance}, filter, hitFlags};
    btVector3 inverse;
    unsigned int signs[3];
    RayInverse(direction, inverse, signs);
    const btCollisionObject* objects[2] = {actor.GetBody(), actor.GetGhost()};
    for (const btCollisionObject* object : objects)
    {
        // As the walk: only what is in the broad phase, where the ray meets
        // its box there.
        const auto* proxy =
            object != nullptr ? static_cast<const btDbvtProxy*>(object->getBroadphaseHandle()) : nullptr;
        if (proxy == nullptr || proxy->leaf == nullptr ||
            !RayMeetsLeaf(*proxy->leaf, origin, inverse, signs, btVector3(0, 0, 0), btVector3(0, 0, 0),
                          visitor.CutOff()))
            continue;
        visitor.Visit(object);
    }
    hits.Finish();
}

OverlapTester::OverlapTester()
    : m_configuration(new btDefaultCollisionConfiguration()),
      m_dispatcher(new btCollisionDispatcher(m_configuration.get()))
{
}

OverlapTester::~OverlapTester() = default;

template <class Result, class Read>
bool OverlapTester::ContactTest(const btConvexShape& shape, const btTransform& pose, const Actor& actor,
                                const ShapeRecord& record, const btTransform& world, Read read)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    probe.setWorldTransform(pose);
    const bool trigger = (record.flags & SHAPE_TRIGGER) != 0;
    const btCollisionObject* owner =
        trigger ? static_cast<const btCollisionObject*>(actor.GetGhost()) : actor.GetBody();
    btCollisionObjectWrapper a(nullptr, &shape, &probe, pose, -1, -1);
    btCollisionObjectWrapper b(nullptr, record.shape.get(), owner, world, -1, -1);
    btCollisionAlgorithm* algorithm =
        m_dispatcher->findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (algorithm == nullptr)
        return false;
    Result result(&a, &b);
    btDispatcherInfo info;
    algorithm->processCollision(&a, &b, info, &result);
    algorithm->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(algorithm);
    read(result);
    return true;
}

bool OverlapTester::Touches(const btConvexShape& shape, const btTransform& pose, const Actor& actor,
                            const ShapeRecord& record)
{
    bool touches = false;
    ContactTest<TouchResult>(shape, pose, actor, record, GetShapeWorldTransform(actor, record),
                             [&touches](const TouchResult& result) { touches = result.touches; });
    return touches;
}

bool OverlapTester::Penetration(const btConvexShape& shape, const btTransform& pose, const Actor& actor,
                                const ShapeRecord& record, btVector3& direction, float& depth)
{
    if (!IsFiniteVector(pose.getOrigin()) || record.shape == nullptr)
        return false;
    const btTransform world = GetShapeWorldTransform(actor, record);
    if (record.shape->isConvex())
    {
        btGjkEpaSolver2::sResults results;
        const btVector3 guess = world.getOrigin() - pose.getOrigin();
        if (!btGjkEpaSolver2::Penetration(&shape, pose, static_cast<const btConvexShape*>(record.shape.get()),
                                          world, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, results))
            return false;
        // The witnesses are world points on each shape: moving the first
        // shape from its own to the other's separates them.
        btVector3 out = results.witnesses[1] - results.witnesses[0];
        const float length = out.length();
        if (length > 1e-6f)
            out /= length;
        else
            out = pose.getBasis() * results.normal;
        if (!IsFiniteVector(out) || out.fuzzyZero())
            return false;
        direction = out.normalized();
        depth = length;
        return true;
    }
    // Meshes and height fields: the contact points of the shape against their triangles.
    float deepest = 0.0f;
    btVector3 normal(0, 0, 0);
    ContactTest<DeepestContactResult>(shape, pose, actor, record, world,
                                      [&](const DeepestContactResult& result)
                                      {
                                          deepest = result.deepest;
                                          normal = result.normal;
                                      });
    if (!(deepest < 0.0f))
        return false;
    direction = normal.normalized();
    depth = -deepest;
    return true;
}

void Sweep(const Scene& scene, OverlapTester& tester, const btConvexShape& shape, const btTransform& pose,
           const btVector3& direction, float distance, uint32_t hitFlags, const QueryFilter& filter,
           HitCollector& hits)
{
    if (!IsFiniteVector(pose.getOrigin()) || !IsFiniteVector(direction) || !(distance > 0.0f) ||
        !std::isfinite(distance) || direction.fuzzyZero())
        return;
    struct Visitor
    {
        ShapeHits shapeHits;
        OverlapTester& tester;
        const btConvexShape& shape;
        const QueryFilter& filter;
        uint32_t hitFlags;
        btTransform fromPose;
        // The cast shape's box around its origin, and where it starts.
        btVector3 castMin;
        btVector3 castMax;
        btVector3 startMin;
        btVector3 startMax;

        float CutOff() const
        {
            return std::fmin(shapeHits.hits.GetCutOff(QueryHitType::BLOCK), shapeHits.distance);
        }
        void Visit(const btCollisionObject* object)
        {
            const Actor* actor = Actor::FromObject(object);
            if (actor == nullptr)
                return;
            for (size_t i = 0; i < actor->GetShapeCount(); ++i)
            {
                ShapeRecord* record = actor->GetShape(i);
                if (!BelongsTo(*actor, object, *record))
                    continue;
                shapeHits.type = filter.PreFilter(*record, hitFlags);
                if (shapeHits.type == QueryHitType::NONE)
                    continue;
                shapeHits.actor = actor;
                shapeHits.record = record;
                const btTransform world = GetShapeWorldTransform(*actor, *record);
                shapeHits.basis = world.getBasis();
                btVector3 low;
                btVector3 high;
                record->shape->getAabb(world, low, high);
                // A cast reports nothing for a shape it starts in when it
                // moves away from it: overlaps at the start are hits at 0.
                // Shapes touch only where their boxes (margins included)
                // meet, so the contact test runs only for those.
                if (BoxesMeet(startMin, startMax, low, high) &&
                    tester.Touches(shape, fromPose, *actor, *record))
                {
                    shapeHits.WholeLine();
                    shapeHits.Add(0.0f, -shapeHits.direction, true, nullptr, &fromPose.getOrigin());
                    continue;
                }
                if (record->shape->isConvex())
                {
                    QueryHit hit;
                    hit.actor = actor;
                    hit.shape = record;
                    if (ConvexTimeOfImpact(
                            shape, fromPose, shapeHits.direction,
                            std::fmin(shapeHits.distance, shapeHits.hits.GetCutOff(shapeHits.type)),
                            static_cast<const btConvexShape&>(*record->shape), world, hit))
                        shapeHits.hits.Add(hit, shapeHits.type);
                    continue;
                }
                if (!shapeHits.ClipTo(low - castMax, high - castMin))
                    continue;
                SweepShapeCallback callback(shapeHits);
                callback.m_closestHitFraction = shapeHits.Limit();
                btCollisionWorld::objectQuerySingle(&shape, shapeHits.SegmentPose(fromPose.getBasis(), 0.0f),
                                                    shapeHits.SegmentPose(fromPose.getBasis(), 1.0f),
                                                    const_cast<btCollisionObject*>(object),
                                                    record->shape.get(), world, callback, 0.0f);
            }
        }
    } visitor{ShapeHits{hits, pose.getOrigin(), direction, distance},
              tester,
              shape,
              filter,
              hitFlags,
              pose,
              btVector3(0, 0, 0),
              btVector3(0, 0, 0),
              btVector3(0, 0, 0),
              btVector3(0, 0, 0)};
    RelativeBounds(shape, pose, visitor.castMin, visitor.castMax);
    visitor.startMin = pose.getOrigin() + visitor.castMin;
    visitor.startMax = pose.getOrigin() + visitor.castMax;
    WalkRay(scene, pose.getOrigin(), direction, distance, visitor.castMin, visitor.castMax, visitor);
    hits.Finish();
}

void Overlap(const Scene& scene, OverlapTester& tester, const btConvexShape& shape, const btTransform& pose,
             const QueryFilter& filter, HitCollector& hits, bool stopAtFirst)
{
    if (!IsFiniteVector(pose.getOrigin()))
        return;
    auto* broadphase = dynamic_cast<btDbvtBroadphase*>(scene.GetWorld()->getBroadphase());
    if (broadphase == nullptr)
        return;
    struct Leaves : btDbvt::ICollide
    {
        using btDbvt::ICollide::Process;
        OverlapTester& tester;
        const btConvexShape& shape;
        const btTransform& pose;
        const QueryFilter& filter;
        HitCollector& hits;
        bool stopAtFirst;
        bool done = false;

        Leaves(OverlapTester& t, const btConvexShape& s, const btTransform& p, const QueryFilter& f,
               HitCollector& h, bool stop)
            : tester(t), shape(s), pose(p), filter(f), hits(h), stopAtFirst(stop)
        {
        }
        void Process(const btDbvtNode* leaf) override
        {
            const auto* object = static_cast<const btCollisionObject*>(
                static_cast<const btBroadphaseProxy*>(leaf->data)->m_clientObject);
            const Actor* actor = Actor::FromObject(object);
            for (size_t i = 0; actor != nullptr && !done && i < actor->GetShapeCount(); ++i)
            {
                ShapeRecord* record = actor->GetShape(i);
                if (!BelongsTo(*actor, object, *record) ||
                    filter.PreFilter(*record, QUERY_HIT_MESH_MULTIPLE) == QueryHitType::NONE ||
                    !tester.Touches(shape, pose, *actor, *record))
                    continue;
                QueryHit hit;
                hit.actor = actor;
                hit.shape = record;
                hits.Add(hit, QueryHitType::TOUCH);
                done = stopAtFirst || hits.GetTouchCount() == hits.GetCapacity();
            }
        }
    } leaves(tester, shape, pose, filter, hits, stopAtFirst);
    btVector3 min;
    btVector3 max;
    shape.getAabb(pose, min, max);
    const btDbvtVolume volume = btDbvtVolume::FromMM(min, max);
    btAlignedObjectArray<const btDbvtNode*>& stack = ThreadStack();
    for (btDbvt& tree : broadphase->m_sets)
    {
        if (!leaves.done)
            tree.collideTVNoStackAlloc(tree.m_root, volume, stack, leaves);
    }
}
} // namespace Bullet
} // namespace Varn
