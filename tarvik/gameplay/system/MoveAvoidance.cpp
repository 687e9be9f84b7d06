// The obstacle feeler: one ray a frame ahead of a moving unit, in turn
// straight on, ahead left and ahead right, steering it away from what it
// hits; a unit out of control crashes into it instead. The floor check: a box
// swept down from the unit lands descending units, keeps units on the floor
// and turns units that are out of control over a drop into falling wrecks.
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/World.h"
#include "varn/IdString.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Tarvik
{
namespace
{
using AvoidVec3 = Varn::Math::Vector3<float>;

constexpr uint32_t AVOID_WRECK_CHANNEL = 101;
constexpr int32_t AVOID_MAX_HITS = 16;
constexpr float AVOID_RADIANS_TO_DEGREES = 57.29577951f;

// A unit that fell over a drop, for the health manager: 28 bytes.
struct AvoidWreckRequest
{
    uint32_t entity;
    float velocity[3];
    uint8_t flag;
    uint8_t padding[3];
    float mass;
    uint32_t material;
};
static_assert(sizeof(AvoidWreckRequest) == 28, "the wreck request is 28 bytes");
static_assert(sizeof(DestroyRequestRecord) == 12, "the destroy request is 12 bytes");

// The groups the feeler and the floor check ask for and tell apart.
struct AvoidGroupNames
{
    CollisionGroupName destructible{"destructible"};
    CollisionGroupName world{"world"};
    CollisionGroupName worldBlocker{"world_blocker"};
    CollisionGroupName core{"core"};
    CollisionGroupName groundUnit{"ground_unit"};
    CollisionGroupName laserFence{"laser_fence"};
    CollisionGroupName chunk{"chunk"};
    CollisionGroupName chunkBuilder{"chunk_builder"};
    CollisionGroupName airUnit{"air_unit"};
};

const AvoidGroupNames& AvoidGroups()
{
    static const AvoidGroupNames groups;
    return groups;
}

template <class T>
T* AvoidFind(Varn::EntitiesState* state, uint32_t entity)
{
    if (state == nullptr || Varn::EntitiesState::TypeIndexOf<T>() < 0)
        return nullptr;
    return state->Get<T>(Varn::Entity(entity));
}

// The vector turned about world Z.
AvoidVec3 AvoidTurn(const AvoidVec3& v, float degrees)
{
    return Varn::Math::AxisAngleDegrees(AvoidVec3(0.0f, 0.0f, 1.0f), degrees) * v;
}

template <class Record>
void AvoidWrite(World* world, uint32_t channel, const Record& record)
{
    Varn::EventManager* events = world != nullptr ? world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    void* out = events->BeginWrite(channel, sizeof(record));
    if (out != nullptr)
        std::memcpy(out, &record, sizeof(record));
    events->EndWrite(channel);
}

// Reads the physics scene under its read lock for the length of a query.
class AvoidReadLock
{
public:
    explicit AvoidReadLock(Varn::Physics& physics) : m_physics(physics) { m_physics.LockRead(); }
    ~AvoidReadLock() { m_physics.UnlockRead(); }
    AvoidReadLock(const AvoidReadLock&) = delete;
    AvoidReadLock& operator=(const AvoidReadLock&) = delete;

private:
    Varn::Physics& m_physics;
};
} // namespace

void MoveSystem::WallAvoidance(UnitFrame& frame, const Varn::BoundsHandle* bounds)
{
    MovementComp& m = frame.movement;
    if (!m.m_facingReached)
        return;
    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;

    m.m_rayIndex = (m.m_rayIndex + 1) % 3;
    const AvoidVec3 pos = frame.transform.position;
    const AvoidVec3 v = Varn::Math::Normalised(m.m_velocity);
    const AvoidVec3 s = Varn::Math::Normalised(m.m_steeringForce);
    AvoidVec3 l = v * 4.0f + s;
    if (l.Length() <= 0.001f)
        return;
    l = Varn::Math::Normalised(l);

    float reach = 10.0f;
    if (bounds != nullptr && !bounds->IsNull())
    {
        Varn::Math::Aabb<float> box;
        bounds->GetWorldAabb(box);
        const float ex = 1.5f * box.halfExtent.x;
        const float ey = 1.5f * box.halfExtent.y;
        reach = std::min(std::max(std::max(ex, ey), 4.0f), 20.0f);
    }
    const AvoidVec3 lift(0.0f, 0.0f, 1.5f);
    const AvoidVec3 base = pos + v * (reach * 0.5f) + lift;
    AvoidVec3 origin = pos + lift;
    AvoidVec3 direction = l;
    float length = 1.4f * reach;
    if (m.m_rayIndex == 1)
    {
        origin = base;
        direction = AvoidTurn(l, 30.0f);
        length = 0.7f * reach;
    }
    else if (m.m_rayIndex == 2)
    {
        origin = base;
        direction = AvoidTurn(l, -30.0f);
        length = 0.7f * reach;
    }
    if (length < 1.0f)
        return;

    Varn::PhysicsFilterData filter;
    const AvoidGroupNames& groups = AvoidGroups();
    filter.word0 = groups.destructible.Bit() | groups.world.Bit() | groups.worldBlocker.Bit() |
                   groups.core.Bit() | groups.groundUnit.Bit() | groups.laserFence.Bit() |
                   groups.chunk.Bit() | groups.chunkBuilder.Bit();
    filter.word1 = frame.entity;
    if (Varn::OwnershipManager* ownership = world->GetOwnershipManager())
    {
        const Varn::Entity owner = ownership->GetOwnershipMemMgr().GetOwner(Varn::Entity(frame.entity));
        if (owner.id != Varn::Entity::INVALID_ID)
            filter.word1 = owner.id;
    }
    filter.word2 = 0xFFFFFFFFu;
    Varn::PhysicsRayHit hits[AVOID_MAX_HITS];
    Varn::PhysicsQueryResult result{hits, 0, AVOID_MAX_HITS, nullptr};
    {
        AvoidReadLock lock(*physics);
        physics->Raycast(origin, direction, length, filter, result, nullptr);
    }

    Varn::EntitiesState* state = GetEntitiesState();
    const bool outOfControl =
        (m.m_types & (MovementComp::MOVE_FORCED_SEEK | MovementComp::MOVE_WANDER_2D)) != 0;
    const TeamComp* team = AvoidFind<TeamComp>(state, frame.entity);
    for (int32_t h = 0; h < result.m_hitsNum; ++h)
    {
        const Varn::PhysicsRayHit& hit = hits[h];
        Varn::PhysicsObject* object = hit.m_object;
        // Without a body there is nothing to avoid or to hit; nor is the
        // unit's own body an obstacle.
        if (object == nullptr || object->GetEntity() == frame.entity)
            continue;
        const uint8_t group = object->GetGroupId();
        const uint32_t other = object->GetEntity();

        const AvoidVec3 normal = hit.m_normal;
        const float normalLength = normal.Length();
        const float cosine =
            normalLength > 0.0f ? std::min(std::max(normal.z / normalLength, -1.0f), 1.0f) : 1.0f;
        const float slope = std::acos(cosine) * AVOID_RADIANS_TO_DEGREES;
        // A walkable slope.
        if (slope > 0.0f && slope <= 45.0f && groups.world.Is(group))
            continue;

        AvoidVec3 away =
            AvoidTurn(Varn::Math::Normalised(m.m_velocity) * 2.0f + s, m.m_rayIndex == 2 ? 30.0f : -30.0f);
        away.z = 0.0f;
        // |Z x n|: 0 on a flat floor, 1 against a vertical wall.
        const float k = AvoidVec3(-normal.y, normal.x, 0.0f).Length();
        const float q = hit.m_distance > 1.0f ? hit.m_distance / length : 1.0f;

        if (outOfControl)
        {
            if (q >= (length < 4.0f ? 0.55f : 0.45f))
                continue;
            if (groups.groundUnit.Is(group))
            {
                const TeamComp* hitTeam = AvoidFind<TeamComp>(state, other);
                if (team != nullptr && hitTeam != nullptr && team->m_team != hitTeam->m_team)
                {
                    const DestroyRequestRecord request{frame.entity, Varn::IdString("wreck").GetValue(), 3u};
                    AvoidWrite(world, DestroyRequestRecord::CHANNEL, request);
                }
            }
            else if (groups.worldBlocker.Is(group) || groups.world.Is(group) ||
                     groups.chunkBuilder.Is(group) || groups.chunk.Is(group) || groups.laserFence.Is(group))
                PostToScript<ImpactMsg>(frame.entity);
            continue;
        }

        if ((m.m_types & MovementComp::MOVE_NOISE) != 0)
            m.m_currentSpeed = m.m_speed;
        if (groups.groundUnit.Is(group) || groups.core.Is(group) || groups.laserFence.Is(group))
        {
            const TeamComp* hitTeam = AvoidFind<TeamComp>(state, other);
            if (team != nullptr && (hitTeam == nullptr || hitTeam->m_team != team->m_team))
            {
                const float scale = k * frame.dt * 10000.0f * m.m_currentSpeed;
                m.m_steeringForce.x = away.x * scale;
                m.m_steeringForce.y = away.y * scale;
            }
        }
        else if (!groups.destructible.Is(group))
        {
            m.m_steeringForce.x = away.x * k * 10000.0f;
            m.m_steeringForce.y = away.y * k * 10000.0f;
        }
        else
        {
            uint8_t destructible = 0;
            uint8_t air = 0;
            const MovementComp* hitMovement = AvoidFind<MovementComp>(state, other);
            if (groups.destructible.Find(destructible) && groups.airUnit.Find(air) && destructible == air &&
                hitMovement != nullptr)
            {
                m.m_steeringForce.x = (away.x - hitMovement->m_velocity.x) * k;
                m.m_steeringForce.y = (away.y - hitMovement->m_velocity.y) * k;
            }
        }
    }
}

void MoveSystem::FloorCheck(UnitFrame& frame)
{
    MovementComp& m = frame.movement;
    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;

    static const Varn::PhysicsBoxShape box = []
    {
        // Half extents of 1: the shape takes full edge lengths.
        Varn::PhysicsBoxShape shape;
        shape.m_x = 2.0f;
        shape.m_y = 2.0f;
        shape.m_z = 2.0f;
        return shape;
    }();
    Varn::PhysicsFilterData filter;
    const AvoidGroupNames& groups = AvoidGroups();
    filter.word0 =
        groups.world.Bit() | groups.worldBlocker.Bit() | groups.chunk.Bit() | groups.chunkBuilder.Bit();
    filter.word1 = frame.entity;
    filter.word2 = 0xFFFFFFFFu;
    Varn::PhysicsRayHit hits[AVOID_MAX_HITS];
    Varn::PhysicsQueryResult result{hits, 0, AVOID_MAX_HITS, nullptr};
    {
        AvoidReadLock lock(*physics);
        physics->Sweep(box, frame.transform.position + AvoidVec3(0.0f, 0.0f, 2.0f),
                       Varn::Math::Quaternion<float>(), AvoidVec3(0.0f, 0.0f, -1.0f), 80.0f, filter, result,
                       nullptr);
    }

    Varn::Node* node = frame.node != nullptr ? frame.node : FindNode(frame.entity);
    for (int32_t h = 0; h < result.m_hitsNum; ++h)
    {
        const Varn::PhysicsRayHit& hit = hits[h];
        const uint32_t falling =
            MovementComp::MOVE_FORCED_SEEK | MovementComp::MOVE_WANDER_2D | MovementComp::MOVE_SLOW_DOWN;
        if ((m.m_types & falling) != 0 && hit.m_distance > 3.0f &&
            (m.m_types & MovementComp::MOVE_WRECK) == 0)
        {
            AvoidWreckRequest request{};
            request.entity = frame.entity;
            request.velocity[0] = m.m_velocity.x;
            request.velocity[1] = m.m_velocity.y;
            request.velocity[2] = m.m_velocity.z;
            request.flag = 0;
            request.mass = 400.0f;
            request.material = Varn::IdString("wreck_falling_down").GetValue();
            AvoidWrite(world, AVOID_WRECK_CHANNEL, request);
            m.m_types = MovementComp::MOVE_WRECK;
        }
        // A unit in a jump flies its arc: the floor under it is not its own.
        if (hit.m_distance > 2.0f || node == nullptr || m.m_jumping)
            continue;
        AvoidVec3 p = node->GetPosition();
        if ((m.m_types & MovementComp::MOVE_DOWNWARD) == 0)
        {
            const bool blocker =
                hit.m_object != nullptr && groups.worldBlocker.Is(hit.m_object->GetGroupId());
            if ((m.m_types & MovementComp::MOVE_WRECK) == 0 && !blocker)
                p.z = hit.m_position.z;
        }
        else
        {
            m.m_types &= ~(MovementComp::MOVE_DOWNWARD | MovementComp::MOVE_FLOOR_CHECK);
            m.m_velocity = AvoidVec3::ZERO;
            m.m_steeringForce = AvoidVec3::ZERO;
            m.m_updateOrientation = true;
            p.z = hit.m_position.z;
        }
        node->SetPosition(p);
        // The frame's working transform is written back to the node once the
        // unit's frame ends: it takes the floor's height too, or the snap
        // would be lost and a unit would keep the height it came with.
        frame.transform.position.z = p.z;
    }
}
} // namespace Tarvik
