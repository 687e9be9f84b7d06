#pragma once
// Region lookups for the region passes of the grid, which meet ids of freed
// slots and of no slot at all (edges read back, lists taken before a merge).
#include "varn/graph/SparseGraph.h"

#include <cmath>
#include <cstdint>

namespace Varn
{
// The region in the slot, or null for a free slot or an id out of range.
inline NavMesh* FindRegion(const SparseGraph& graph, int32_t id)
{
    if (id < 0 || id >= graph.GetRegionSlotCount())
        return nullptr;
    return graph.GetRegion(id);
}

inline float Distance(const Math::Vector3<float>& a, const Math::Vector3<float>& b)
{
    return (a - b).Length();
}
} // namespace Varn
