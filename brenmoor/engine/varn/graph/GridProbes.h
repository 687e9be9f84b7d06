#pragma once
// What the steps of graph generation share: the query box of the physics
// probes, the filter words of a group mask, the direction and length of a
// probe segment, and the log's source and edge count.
#include "varn/entity/Entity.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Vector.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsShape.h"

#include <cstdint>

namespace Varn
{
namespace GridProbes
{
// The source the generation's log lines name.
constexpr const char* LOG_SOURCE = "engine/varn/graph/Grid";

// The sum of the sizes of all node edge lists.
inline int64_t CountNodeEdges(const SparseGraph& graph)
{
    int64_t count = 0;
    for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
        count += static_cast<int64_t>(graph.GetNodeEdges(i).size());
    return count;
}

// Directions shorter than this stay as they are.
constexpr float MIN_LENGTH = 1.1920929e-7f;

// The mask of the collision groups (0 to 31).
template <class... Groups>
uint32_t GroupMask(Groups... groups)
{
    return ((1u << (static_cast<uint32_t>(groups) % 32u)) | ...);
}

// Words for the engine filter: the group mask, no entity skipped, every
// entity group. Entity 0 is a real entity (a level's first, often its
// ground): a skip word of 0 would hide it from every probe.
inline PhysicsFilterData Filter(uint32_t mask)
{
    PhysicsFilterData filter;
    filter.word0 = mask;
    filter.word1 = Entity::INVALID_ID;
    filter.word2 = 0xFFFFFFFFu;
    filter.word3 = 0;
    return filter;
}

// The unrotated box of 3 x 3 x 3 that probes the ground.
inline const PhysicsBoxShape& QueryBox()
{
    static const PhysicsBoxShape box = []
    {
        PhysicsBoxShape shape;
        shape.m_x = 3.0f;
        shape.m_y = 3.0f;
        shape.m_z = 3.0f;
        return shape;
    }();
    return box;
}

// The unit direction from `from` to `to` (left unnormalised when the points
// nearly coincide) and the distance.
inline Math::Vector3<float> Direction(const Math::Vector3<float>& from, const Math::Vector3<float>& to,
                                      float& length)
{
    Math::Vector3<float> direction = to - from;
    length = direction.Length();
    if (length > MIN_LENGTH)
        direction = direction * (1.0f / length);
    return direction;
}
} // namespace GridProbes
} // namespace Varn
