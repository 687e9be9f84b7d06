// labels: unit
// The level's navigation graph: a ".navigation" file read into the graph
// stored as "default", edges that name no node of the file left out, and
// the first graph staying until the library is cleared.
#include <gtest/gtest.h>

#include "support/MapData.h"
#include "support/RecordSerialization.h"

#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "varn/base/Errors.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using Tarvik::NavigationGraph;
using Tarvik::NavigationGraphLibrary;

class NavGraphLibraryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_logs = Varn::enable_logs;
        Varn::enable_logs = true;
        Library().Clear();
        m_logBefore = VarnTest::LogText();
    }
    void TearDown() override
    {
        Library().Clear();
        Varn::enable_logs = m_logs;
    }

    static NavigationGraphLibrary& Library() { return NavigationGraphLibrary::Instance(); }
    static void Load(const std::string& text)
    {
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, text);
        Library().Load(stream, "test.navigation");
    }
    static std::vector<std::pair<int32_t, int32_t>> Edges(const NavigationGraph& graph)
    {
        std::vector<std::pair<int32_t, int32_t>> edges;
        for (const Tarvik::NavigationGraphEdge& edge : graph.m_edges)
            edges.emplace_back(edge.from, edge.to);
        return edges;
    }
    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }

    bool m_logs = false;
    std::string m_logBefore;
};

TEST_F(NavGraphLibraryTest, NodesAndEdgesKeepFileOrderAndIndicesAreTruncated)
{
    Load(R"(<navigation_graph>
  <edge from="2.9" to="-1.5"/>
  <node index="-1.5" x="1" y="2" z="3"/>
  <waypoint index="7"/>
  <node><index>2.9</index><x>4.5</x></node>
  <node/>
  <edge><from>0</from></edge>
</navigation_graph>)");
    const NavigationGraph* graph = Library().Find("default");
    ASSERT_NE(nullptr, graph);
    ASSERT_EQ(3u, graph->m_nodes.size());
    EXPECT_EQ(-1, graph->m_nodes[0].index);
    EXPECT_EQ(Varn::Math::Vector3<float>(1, 2, 3), graph->m_nodes[0].position);
    EXPECT_EQ(2, graph->m_nodes[1].index);
    EXPECT_EQ(Varn::Math::Vector3<float>(4.5f, 0, 0), graph->m_nodes[1].position);
    // Absent keys read as 0.
    EXPECT_EQ(0, graph->m_nodes[2].index);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, -1}, {0, 0}}), Edges(*graph));
    EXPECT_EQ(nullptr, Library().Find("other"));
}

TEST_F(NavGraphLibraryTest, EdgesNamingNoNodeOfTheFileAreDroppedAndLogged)
{
    Load(R"(<navigation_graph>
  <node index="0"/><node index="1"/><node index="5"/>
  <edge from="0" to="1"/>
  <edge from="1" to="9"/>
  <edge from="-3" to="0"/>
  <edge from="5" to="0"/>
  <edge from="1e12" to="1"/>
</navigation_graph>)");
    const NavigationGraph* graph = Library().Find("default");
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {5, 0}}), Edges(*graph));
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("the edge 1 -> 9 names a node the graph does not have")) << log;
    EXPECT_NE(std::string::npos, log.find("the edge -3 -> 0 names a node")) << log;
    EXPECT_NE(std::string::npos, log.find("the edge 2147483647 -> 1 names a node")) << log;
}

TEST_F(NavGraphLibraryTest, TheFirstGraphStaysUntilTheLibraryIsCleared)
{
    Load(R"(<navigation_graph><node index="1"/></navigation_graph>)");
    const NavigationGraph* first = Library().Find("default");
    ASSERT_NE(nullptr, first);
    Load(R"(<navigation_graph><node index="2"/><node index="3"/></navigation_graph>)");
    EXPECT_EQ(first, Library().Find("default"));
    ASSERT_EQ(1u, first->m_nodes.size());
    EXPECT_EQ(1, first->m_nodes[0].index);

    Library().Clear();
    EXPECT_EQ(nullptr, Library().Find("default"));
    Load(R"(<navigation_graph><node index="2"/></navigation_graph>)");
    ASSERT_NE(nullptr, Library().Find("default"));
    EXPECT_EQ(2, Library().Find("default")->m_nodes.at(0).index);
}

TEST_F(NavGraphLibraryTest, TheSampleLevelsGraphLoadsWhole)
{
    Load(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/maps/sample/game/sample.navigation"));
    const NavigationGraph* graph = Library().Find("default");
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ(7u, graph->m_nodes.size());
    EXPECT_EQ(14u, graph->m_edges.size());
    EXPECT_EQ(std::string::npos, NewLog().find("names a node")) << NewLog();
}

TEST_F(NavGraphLibraryTest, AFileThatIsNotXmlAddsNothing)
{
    VarnTest::HeadlessOgre ogre;
    VarnTest::MapData data("NavGraphLibrary");
    data.Write("maps/m/game/bad.navigation", "<navigation_graph><node index=\"1\"/>");
    data.Write("maps/m/game/m.navigation", "<navigation_graph><node index=\"4\"/></navigation_graph>");
    Library().Load("maps/m/game/bad.navigation");
    EXPECT_EQ(nullptr, Library().Find("default"));
    EXPECT_NE(std::string::npos, NewLog().find("Level file `maps/m/game/bad.navigation` is not XML"));
    Library().Load("maps/m/game/m.navigation");
    ASSERT_NE(nullptr, Library().Find("default"));
    EXPECT_EQ(4, Library().Find("default")->m_nodes.at(0).index);
}
} // namespace
