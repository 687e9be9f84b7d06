#pragma once
// Small lookups the buildings keeper's sources share: components of live
// entities, physics group bits, sorted ray hits under the read lock.
#include "tarvik/gameplay/World.h"

#include "varn/UtfString.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graph/GridProbes.h"
#include "varn/math/Vector.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Tarvik
{
namespace KeeperSupport
{
using Vec3 = Varn::Math::Vector3<float>;

// Hits read from one probe ray.
constexpr int32_t RAY_HITS = 10;

inline uint8_t Group(const char* name)
{
    return Varn::Physics::GroupIdFromName(Varn::UtfString(name));
}

inline float Length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

template <class T>
T* Find(World& world, uint32_t entity)
{
    if (entity == Varn::Entity::INVALID_ID || Varn::EntitiesState::TypeIndexOf<T>() < 0 ||
        !world.IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    return state ? state->Get<T>(Varn::Entity(entity)) : nullptr;
}

// The entity's scene node, null when it has none.
inline Varn::Node* LiveNode(World& world, uint32_t entity)
{
    if (entity == Varn::Entity::INVALID_ID || !world.IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    Varn::Node* node = world.GetNode(Varn::Entity(entity));
    return node != Varn::NodeMemMgr::GetNullNodeIfBuilt() ? node : nullptr;
}

// The hits of one ray against the groups, nearest first, under the physics
// read lock.
inline int32_t Ray(Varn::Physics& physics, const Vec3& from, const Vec3& direction, float distance,
                   uint32_t groups, Varn::PhysicsRayHit (&hits)[RAY_HITS])
{
    Varn::PhysicsQueryResult result{hits, 0, RAY_HITS, nullptr};
    physics.LockRead();
    physics.Raycast(from, direction, distance, Varn::GridProbes::Filter(groups), result);
    physics.UnlockRead();
    const int32_t count = std::min(result.m_hitsNum, RAY_HITS);
    // Nearest first (a few hits: an insertion sort).
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && hits[j].m_distance < hits[j - 1].m_distance; --j)
            std::swap(hits[j], hits[j - 1]);
    return count;
}
} // namespace KeeperSupport
} // namespace Tarvik
