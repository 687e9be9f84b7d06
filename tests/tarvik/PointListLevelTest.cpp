// labels: unit
// Point lists rebuilt over real physics: crossings snapped to the floor
// below them (unless it lies too far down), and a body that the graph does
// not know bending a line that the lattice alone would pull straight.
#include "engine/NavLevelFixtures.h"

#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PointListRebuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Tarvik::PathPlannerSingleData;

class PointListLevelTest : public NavLevel::NavLevelFixture
{
protected:
    // Ground W1 (x below 40) and W2 beside it, crossing at (40, 34, crossingZ),
    // with lattice nodes over both at height 0.
    void HandGraph(float crossingZ)
    {
        graphHolder = std::make_unique<Varn::SparseGraph>(true, int16_t(4));
        w1 = AddRegion(NavLevel::Vec3(20, 20, 0));
        w2 = AddRegion(NavLevel::Vec3(60, 20, 0));
        Varn::GraphEdge edge(w1, w2, 1.0f);
        edge.m_point = NavLevel::Vec3(40, 34, crossingZ);
        edge.m_border = 12;
        graph().AddRegionEdge(edge);
        for (float x = 2.0f; x < 80.0f; x += 4.0f)
        {
            for (float y = 2.0f; y < 40.0f; y += 4.0f)
            {
                Varn::GraphNode node(graph().GetNextFreeNodeIndex(), NavLevel::Vec3(x, y, 0), Varn::NODE_WORLD,
                                     1.0f);
                node.m_regionId = static_cast<int16_t>(x < 40.0f ? w1 : w2);
                graph().AddNode(node);
            }
        }
    }
    int32_t AddRegion(const NavLevel::Vec3& centre)
    {
        const int32_t id = graph().GetNextFreeRegionId();
        graph().AddRegion(graph().CreateRegion(centre, NavLevel::Vec3(40, 40, 0), static_cast<int16_t>(id), 0,
                                                   Varn::NODE_WORLD, 0, 0, 1.0f));
        return id;
    }
    PathPlannerSingleData Rebuild(bool smooth, bool withPhysics)
    {
        PathPlannerSingleData path(Varn::UtfString("wave_1"), 1u, 2u, {}, {}, 0u, false,
                                   PathPlannerSingleData::KIND_UNITS, Varn::UtfString("wave"));
        const int32_t regions[] = {w1, w2};
        path.SetNodes(regions, 2);
        Tarvik::PointListRebuildContext context;
        context.smoothPath = smooth;
        context.mergePath = false;
        context.physics = withPhysics ? physics->GetBackend() : nullptr;
        context.entities = manager->GetEntitiesState().get();
        context.hasStartPosition = true;
        context.startPosition = NavLevel::Vec3(6, 6, 0);
        context.destinationPosition = NavLevel::Vec3(74, 6, 0);
        EXPECT_TRUE(Tarvik::RebuildPointList(context, path, graph()));
        return path;
    }
    static bool HasPoint(const PathPlannerSingleData& path, float x, float y)
    {
        for (const auto& point : path.m_points)
        {
            if (std::abs(point.m_position.x - x) < 1e-3f && std::abs(point.m_position.y - y) < 1e-3f)
                return true;
        }
        return false;
    }

    Varn::SparseGraph& graph() { return *graphHolder; }

    std::unique_ptr<Varn::SparseGraph> graphHolder;
    int32_t w1 = -1;
    int32_t w2 = -1;
};

TEST_F(PointListLevelTest, CrossingsAreSnappedToTheFloorBelowThem)
{
    Slab(Varn::Grid::GROUP_WORLD, 0, 0, 80, 40, 0.0f);
    const struct
    {
        float crossingZ;
        float snappedZ;
    } rows[] = {{2.0f, 0.0f}, {-1.5f, 0.0f}, {3.0f, 0.0f}, {4.0f, 4.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.crossingZ);
        HandGraph(row.crossingZ);
        const PathPlannerSingleData path = Rebuild(false, true);
        bool found = false;
        for (const auto& point : path.m_points)
        {
            if (std::abs(point.m_position.x - 40.0f) < 1e-3f && std::abs(point.m_position.y - 34.0f) < 1e-3f)
            {
                EXPECT_NEAR(row.snappedZ, point.m_position.z, 1e-3f);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(PointListLevelTest, ABodyAcrossTheLineKeepsTheCrossing)
{
    Slab(Varn::Grid::GROUP_WORLD, 0, 0, 80, 40, 0.0f);
    HandGraph(0.0f);
    EXPECT_FALSE(HasPoint(Rebuild(true, true), 40, 34));

    // A crate wall across y = 6 that the graph was never told about.
    const uint8_t destructible = Varn::Physics::GroupIdFromName(Varn::UtfString("destructible"));
    ASSERT_NE(nullptr, physics->CreateObject(nextEntity++, NavLevel::MakeBox(1, 30, 5), destructible,
                                             Varn::PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(),
                                             NavLevel::Vec3(40, 15, 2.5f), NavLevel::Quat(), NavLevel::Vec3(1, 1, 1),
                                             0xFFFFFFFFu));
    EXPECT_TRUE(HasPoint(Rebuild(true, true), 40, 34));
    // Without the scene only the lattice is asked, and it sees no wall.
    EXPECT_FALSE(HasPoint(Rebuild(true, false), 40, 34));
}
} // namespace
