#include "varn/StringStream.h"
#include "varn/base/Errors.h"
#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/math/MathUtils.h"
#include "varn/physics/Physics.h"

#include <cmath>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;

// Cells joined by an edge lie at most this far apart and differ at most
// this much in height.
constexpr float MAX_EDGE_LENGTH = 6.2f;
constexpr float MAX_EDGE_STEP = 2.0f;

// A fully linked cell has an edge to each of its four neighbours.
constexpr size_t FULL_EDGES = 4;

void Clear(GraphNode& node, uint16_t bits)
{
    node.m_flags = static_cast<uint16_t>(node.m_flags & ~bits);
}
} // namespace

void Grid::LinkNodes()
{
    if (m_graph == nullptr || m_physics == nullptr)
        return;
    using namespace GridProbes;
    const float cell = static_cast<float>(m_cellSize);
    const uint32_t groundMask =
        GroupMask(m_collisionGroups[GROUP_CHUNK_BUILDER], m_collisionGroups[GROUP_WORLD]);
    const int32_t count = m_graph->GetNodeCount();

    // Edges to the neighbours on the same ground, and steep steps.
    const Vec3 sides[4] = {Vec3(0, -cell, 0), Vec3(cell, 0, 0), Vec3(-cell, 0, 0), Vec3(0, cell, 0)};
    for (int32_t i = 0; i < count; ++i)
    {
        if (!m_graph->GetNode(i).IsValid())
            continue;
        const Vec3 position = m_graph->GetNode(i).m_position;
        for (const Vec3& side : sides)
        {
            Vec3 next = position + side;
            Vec3 ground;
            if (!SweepToGround(*m_physics, next + Vec3(0, 0, cell), next - Vec3(0, 0, 10.0f * cell),
                               groundMask, ground))
                continue;
            next.z = static_cast<float>(Math::RoundAt(ground.z, 0.5f));
            const GraphNode& neighbour = m_graph->FindNodeAt(next);
            if (!neighbour.IsValid())
                continue;
            const int32_t other = neighbour.m_index;
            const Vec3 otherPosition = neighbour.m_position;
            GraphNode& node = m_graph->GetNode(i);
            const float step = std::fabs(position.z - otherPosition.z);
            if (step > 0.75f * cell && (node.m_flags & NODE_CHUNK_BUILDER) == 0)
                node.m_flags |= NODE_NEAR_DROP;
            const float length = (position - otherPosition).Length();
            if (length > MAX_EDGE_LENGTH || step > MAX_EDGE_STEP)
                continue;
            GraphEdge edge(i, other, length);
            edge.m_flags = EDGE_ALONG_Y;
            edge.m_border = m_cellSize;
            m_graph->AddEdge(edge);
        }
    }

    // Ledge candidates: border cells with ground well below 1.25 cells away
    // hand the mark to their linked neighbours.
    const float reach = 1.25f * cell;
    const Vec3 probes[4] = {Vec3(0, -reach, 0), Vec3(reach, 0, 0), Vec3(-reach, 0, 0), Vec3(0, reach, 0)};
    for (int32_t i = 0; i < count; ++i)
    {
        if (!m_graph->GetNode(i).IsValid() || m_graph->GetNodeEdges(i).size() == FULL_EDGES)
            continue;
        const Vec3 position = m_graph->GetNode(i).m_position;
        for (const Vec3& probe : probes)
        {
            const Vec3 at = position + probe;
            Vec3 ground;
            if (!IsSegmentBlocked(at + Vec3(0, 0, cell * 0.5f), at - Vec3(0, 0, 50.0f * cell), ground))
                continue;
            if ((m_graph->GetNode(i).m_flags & NODE_CHUNK_BUILDER) != 0 || !IsLedgeMarking())
                continue;
            if (std::fabs(position.z - ground.z) < 0.7f * cell)
                continue;
            m_graph->GetNode(i).m_flags |= NODE_LEDGE;
            for (const GraphEdge& edge : m_graph->GetNodeEdges(i))
            {
                GraphNode& target = m_graph->GetNode(edge.GetTo());
                if ((target.m_flags & NODE_CHUNK_BUILDER) == 0)
                    target.m_flags |= NODE_LEDGE;
            }
        }
    }

    // Border cells hand the mark on and do not keep it themselves.
    for (int32_t i = 0; i < count; ++i)
    {
        GraphNode& node = m_graph->GetNode(i);
        if ((node.m_flags & (NODE_LEDGE | NODE_WORLD_BLOCKER)) != 0 &&
            m_graph->GetNodeEdges(i).size() != FULL_EDGES)
            Clear(node, NODE_LEDGE);
    }

    // No two marked cells stay joined: the lower index keeps its mark.
    for (int32_t i = 0; i < count; ++i)
    {
        if ((m_graph->GetNode(i).m_flags & NODE_LEDGE) == 0)
            continue;
        for (const GraphEdge& edge : m_graph->GetNodeEdges(i))
            Clear(m_graph->GetNode(edge.GetTo()), NODE_LEDGE);
    }

    if (enable_logs)
    {
        StringStream line;
        line << "Edges" << GridProbes::CountNodeEdges(*m_graph);
        Log(line.Str().c_str(), GridProbes::LOG_SOURCE, __LINE__);
    }
}
} // namespace Varn
