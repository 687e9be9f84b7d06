#pragma once
// A square lattice of navigation nodes loaded as a test world's grid graph,
// and entities standing on its nodes: what the build grid's tests draw
// their cells from. Column k of the lattice stands at cell * k + cell / 2.
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/GridRenderableSystem.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/SparseGraph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace VarnTest
{
class GridLattice
{
public:
    // Heights by lattice column; a NaN leaves the node out.
    using HeightFunction = std::function<float(int32_t i, int32_t j)>;

    GridLattice(int32_t side, int32_t cell) : m_side(side), m_cell(cell) {}

    float At(int32_t k) const { return static_cast<float>(m_cell * k + m_cell / 2); }

    // Builds the lattice (edges to the right and upper neighbours) and loads
    // it into the world's grid.
    void Load(Tarvik::World& world, const HeightFunction& height) const
    {
        Tarvik::RegisterNavigationCostTypes();
        using Vec3 = Varn::Math::Vector3<float>;
        Varn::SparseGraph graph(false, m_cell);
        const float extent = static_cast<float>(m_side * m_cell);
        Varn::NavMesh* region = graph.CreateRegion(Vec3(extent / 2, extent / 2, 0), Vec3(extent, extent, 0),
                                                   0, 0, m_cell, 0, 0, 1.0f);
        std::vector<int32_t> ids(static_cast<size_t>(m_side * m_side), -1);
        int32_t next = 0;
        for (int32_t j = 0; j < m_side; ++j)
        {
            for (int32_t i = 0; i < m_side; ++i)
            {
                const float z = height(i, j);
                if (z != z)
                    continue;
                Varn::GraphNode node(next, Vec3(At(i), At(j), z), m_cell, 1.0f);
                node.m_regionId = 0;
                node.m_assigned = 1;
                graph.AddNode(node);
                region->m_nodes.push_back(next);
                ids[static_cast<size_t>(j * m_side + i)] = next++;
            }
        }
        graph.AddRegion(region);
        const float length = static_cast<float>(m_cell);
        for (int32_t j = 0; j < m_side; ++j)
        {
            for (int32_t i = 0; i < m_side; ++i)
            {
                const int32_t id = ids[static_cast<size_t>(j * m_side + i)];
                if (id == -1)
                    continue;
                if (i + 1 < m_side && ids[static_cast<size_t>(j * m_side + i + 1)] != -1)
                    graph.AddEdge(Varn::GraphEdge(id, ids[static_cast<size_t>(j * m_side + i + 1)], length));
                if (j + 1 < m_side && ids[static_cast<size_t>((j + 1) * m_side + i)] != -1)
                    graph.AddEdge(
                        Varn::GraphEdge(id, ids[static_cast<size_t>((j + 1) * m_side + i)], length));
            }
        }
        Varn::MemoryStream stream;
        ASSERT_TRUE(graph.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(world.GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
    }

    // The node the build grid chooses at column (i, j).
    int32_t NodeAt(Tarvik::World& world, int32_t i, int32_t j) const
    {
        return Tarvik::GridSelector::ChooseNode(*world.GetGrid()->GetGraph(), At(i), At(j));
    }

    // An entity of the game type standing on the node of column (i, j),
    // with the cost mask on the node.
    uint32_t Stand(Tarvik::World& world, const char* type, int32_t i, int32_t j, uint32_t costMask) const
    {
        const Varn::Entity entity = world.CreateRootNodeEntity(Varn::Math::Transform());
        world.GetEntitiesState()->Add<Tarvik::TypeComp>(entity)->m_types =
            uint64_t(1) << Tarvik::TypeIds::GetId(Varn::UtfString(type));
        world.GetGrid()->GetGraph()->SetNodeObstacle(NodeAt(world, i, j), costMask, entity.id);
        return entity.id;
    }

private:
    int32_t m_side;
    int32_t m_cell;
};
} // namespace VarnTest
