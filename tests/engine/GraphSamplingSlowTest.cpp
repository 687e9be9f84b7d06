// labels: unit slow
// Graph generation over large square floors: the whole playing square and two
// smaller ones, timed, to see how the run grows with the floor's area.
#include "NavLevelFixtures.h"

#include "varn/base/Errors.h"

#include <chrono>
#include <cstdio>

using namespace NavLevel;

namespace
{
class GraphSamplingSlow : public NavLevelFixture
{
protected:
    // Generates over a floor of the side centred on the origin; the seconds.
    // The floor is laid in tiles of 80, as level geometry comes in pieces:
    // the sweeps stay within the precision they have against boxes of the
    // size of a level part.
    double GenerateFloor(float side)
    {
        const float tile = 80.0f;
        for (float x = -side * 0.5f; x < side * 0.5f; x += tile)
        {
            for (float y = -side * 0.5f; y < side * 0.5f; y += tile)
                Slab(Grid::GROUP_WORLD, x, y, x + tile, y + tile, 0);
        }
        const auto start = std::chrono::steady_clock::now();
        Generate();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(GraphSamplingSlow, FloorsUpToTheWholePlayingSquare)
{
    const float sides[] = {800.0f, 1600.0f, 3200.0f};
    for (const float side : sides)
    {
        SCOPED_TRACE(side);
        TearDown();
        SetUp();
        const bool logs = enable_logs;
        enable_logs = false;
        const double seconds = GenerateFloor(side);
        enable_logs = logs;
        const int32_t cells = static_cast<int32_t>(side / CELL) * static_cast<int32_t>(side / CELL);
        std::printf("floor %.0f x %.0f: %d cells, %d regions, generated in %.2f s\n", side, side, cells,
                    CountRegions(), seconds);
        ASSERT_EQ(cells, Graph().GetNodeCount());
        // Every cell away from the floor's rim is linked to its four neighbours.
        const int32_t perSide = static_cast<int32_t>(side / CELL);
        EXPECT_EQ(4 * perSide * (perSide - 1), CountEdges());
        EXPECT_EQ(0, CountFlagged(0x20));
        // Every cell lies in a region.
        int32_t covered = 0;
        for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
        {
            const NavMesh* region = Graph().GetRegion(id);
            if (region != nullptr)
                covered += static_cast<int32_t>(region->m_nodes.size());
        }
        EXPECT_EQ(cells, covered);
    }
}
} // namespace
