#pragma once
// A region of the navigation graph: an axis-aligned rectangle of nodes with
// equal attributes. The ground path search works on regions; region edges
// join regions that touch.
#include "varn/graph/GraphTypes.h"

#include <cstdint>

namespace Varn
{
// Bits of a region's side links: the sides that have a region edge.
enum NavMeshSide : uint16_t
{
    SIDE_MAX_X = 2,
    SIDE_MIN_X = 4,
    SIDE_MIN_Y = 8,
    SIDE_MAX_Y = 16,
};

class NavMesh
{
public:
    // x and y of size are truncated to the 16-bit sizes; z is not used. The
    // node list allocates through the given allocator.
    NavMesh(const Math::Vector3<float>& centre, const Math::Vector3<float>& size, int16_t id,
            uint8_t containsObstacle, uint16_t type, uint32_t costTag, uint8_t ledgeMark, float costFactor,
            const GraphAllocator<int32_t>& allocator = GraphAllocator<int32_t>());

    // The end points of each side, at the centre's height. The x sides run
    // from low to high y, the y sides from high to low x.
    void GetMinXSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const;
    void GetMaxXSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const;
    void GetMinYSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const;
    void GetMaxYSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const;
    // The corners at the centre's height: (+x, -y), (+x, +y), (-x, -y), (-x, +y).
    void GetCorners(Math::Vector3<float>& a, Math::Vector3<float>& b, Math::Vector3<float>& c,
                    Math::Vector3<float>& d) const;

    // Appends the indices of the region's nodes.
    template <class List>
    void CollectNodes(List& list) const
    {
        list.insert(list.end(), m_nodes.begin(), m_nodes.end());
    }

    // The region's slot in the region table.
    int16_t m_id;
    // z is the mid height of its nodes.
    Math::Vector3<float> m_centre;
    // Extents, world units.
    int16_t m_sizeX;
    // Height of the obstacle standing on the region; 0 when none.
    float m_obstacleHeight = 0.0f;
    int16_t m_sizeY;
    GraphVector<int32_t> m_nodes;
    // 1 when its nodes carry an obstacle entity.
    uint8_t m_containsObstacle;
    // The flags of one of its nodes (16 for a link region).
    uint16_t m_type;
    uint32_t m_costTag;
    // NavMeshSide bits.
    uint16_t m_sideLinks = 0;
    // Factors the path search applies when it enters the region over an edge
    // flagged EDGE_ALONG_Y or EDGE_ALONG_X.
    int16_t m_yCrossingMultiplier = 1;
    int16_t m_xCrossingMultiplier = 1;
    // 1 for the one-cell regions of ledge nodes.
    uint8_t m_ledgeMark;
    float m_costFactor;
};
} // namespace Varn
