// labels: unit
#include "NavLevelFixtures.h"

#include <chrono>

using namespace NavLevel;

namespace
{
class GraphGeneration : public NavLevelFixture
{
};

TEST_F(GraphGeneration, FlatFloorGivesOneCellPerLatticePointAndOneSquareRegion)
{
    FlatFloor();
    const auto start = std::chrono::steady_clock::now();
    Sample();
    std::printf("sampling %.3f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(100, Graph().GetNodeCount());
    EXPECT_EQ(360, CountEdges());
    EXPECT_EQ(100, CountFlagged(0x4));
    EXPECT_EQ(0, CountFlagged(0x20));
    GrowAll();
    ASSERT_EQ(1, CountRegions());
    const NavMesh& region = *Graph().GetRegion(0);
    EXPECT_EQ(40, region.m_sizeX);
    EXPECT_EQ(40, region.m_sizeY);
    EXPECT_FLOAT_EQ(20.0f, region.m_centre.x);
    EXPECT_FLOAT_EQ(20.0f, region.m_centre.y);
    EXPECT_EQ(100u, region.m_nodes.size());
}
} // namespace
