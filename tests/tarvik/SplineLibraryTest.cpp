// labels: unit
// The level's splines: how a ".spline" file reads into the library (keys as
// elements or attributes, flags, handles, the first of a name winning),
// which records are sampled into path points, and the sampling itself.
#include <gtest/gtest.h>

#include "support/MapData.h"
#include "support/RecordSerialization.h"

#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "varn/base/Errors.h"
#include "varn/math/Bezier.h"

#include <cmath>
#include <string>

namespace
{
using Tarvik::PathPoints;
using Tarvik::SplineLibrary;
using Tarvik::SplineRecord;
using Vec3 = Varn::Math::Vector3<float>;

class SplineLibraryTest : public testing::Test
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

    static SplineLibrary& Library() { return SplineLibrary::Instance(); }
    static void Load(const std::string& text)
    {
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, text);
        Library().Load(stream, "test.spline");
    }
    const SplineRecord& Get(const char* name)
    {
        const SplineRecord* spline = Library().Find(name);
        EXPECT_NE(nullptr, spline) << name;
        static const SplineRecord none;
        return spline != nullptr ? *spline : none;
    }
    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }

    bool m_logs = false;
    std::string m_logBefore;
};

void ExpectVector(const Vec3& expected, const Vec3& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << what;
}

TEST_F(SplineLibraryTest, FlagsAreSetOnlyByATextEndingInOne)
{
    const struct
    {
        const char* text;
        bool set;
    } cases[] = {{"1", true},     {"01", true}, {"+1", true},    {"0", false},
                 {"true", false}, {"", false},  {nullptr, false}};
    std::string text = "<splines>";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        text += "<spline><name>s" + std::to_string(i) + "</name>";
        if (cases[i].text != nullptr)
            text += std::string("<loop>") + cases[i].text + "</loop><danger>" + cases[i].text + "</danger>";
        text += "</spline>";
    }
    Load(text + "</splines>");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const SplineRecord& spline = Get(("s" + std::to_string(i)).c_str());
        const char* shown = cases[i].text != nullptr ? cases[i].text : "(absent)";
        EXPECT_EQ(cases[i].set, spline.m_loop) << shown;
        EXPECT_EQ(cases[i].set, spline.m_danger) << shown;
    }
}

TEST_F(SplineLibraryTest, PointsAndHandlesReadAsElementsOrAttributes)
{
    Load(R"(<splines>
  <path name="attributes" danger_radius="12abc">
    <origin x="1" y="2" z="3" h1_y="7" h2_x="5"/>
    <marker x="99"/>
    <origin x="4.5" y="oops" h1_x="6" h1_z="8" h2_x="1" h2_y="2" h2_z="3"/>
  </path>
  <spline><name>elements</name><danger_radius>x</danger_radius>
    <origin><x>10</x><y>20</y><z>30</z><h1_x>11</h1_x></origin>
  </spline>
</splines>)");
    ASSERT_EQ(2u, Library().GetCount());

    // Any element name under "splines" is a spline; only "origin" children are points.
    const SplineRecord& attributes = Get("attributes");
    EXPECT_EQ(12, attributes.m_dangerRadius);
    ASSERT_EQ(2u, attributes.m_points.size());
    ASSERT_EQ(2u, attributes.m_firstHandles.size());
    ASSERT_EQ(2u, attributes.m_secondHandles.size());
    ExpectVector(Vec3(1, 2, 3), attributes.m_points[0], "point 0");
    // "h1_y" without "h1_x": the point is the handle.
    ExpectVector(Vec3(1, 2, 3), attributes.m_firstHandles[0], "first handle 0");
    ExpectVector(Vec3(5, 0, 0), attributes.m_secondHandles[0], "second handle 0");
    ExpectVector(Vec3(4.5f, 0, 0), attributes.m_points[1], "point 1");
    ExpectVector(Vec3(6, 0, 8), attributes.m_firstHandles[1], "first handle 1");
    ExpectVector(Vec3(1, 2, 3), attributes.m_secondHandles[1], "second handle 1");

    const SplineRecord& elements = Get("elements");
    EXPECT_EQ(0, elements.m_dangerRadius);
    ASSERT_EQ(1u, elements.m_points.size());
    ExpectVector(Vec3(11, 0, 0), elements.m_firstHandles[0], "element handle");
    ExpectVector(Vec3(10, 20, 30), elements.m_secondHandles[0], "absent second handle");
}

TEST_F(SplineLibraryTest, OnlySplinesOfThreeOrMorePointsAreSampled)
{
    Load(R"(<splines>
  <spline name="two"><origin x="0"/><origin x="200"/></spline>
  <spline name="three"><origin x="0"/><origin x="100"/><origin x="200"/></spline>
</splines>)");
    EXPECT_TRUE(Get("two").m_sampledPoints.empty());

    const PathPoints& samples = Get("three").m_sampledPoints;
    ASSERT_GT(samples.size(), 3u);
    ExpectVector(Vec3(0, 0, 0), samples.front(), "first sample");
    ExpectVector(Vec3(200, 0, 0), samples.back(), "last sample");
    // Both segments are there: the middle point starts the second one.
    bool middle = false;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        middle = middle || samples[i] == Vec3(100, 0, 0);
        EXPECT_GT(samples[i].x, samples[i - 1].x) << i;
        EXPECT_GT((samples[i] - samples[i - 1]).Length(), SplineLibrary::SAMPLE_MIN_SPACING) << i;
    }
    EXPECT_TRUE(middle);
}

TEST_F(SplineLibraryTest, TheFirstSplineOfANameStays)
{
    Load(R"(<splines>
  <spline name="a"><origin x="1"/></spline>
  <spline name="a"><origin x="2"/></spline>
  <spline><origin x="3"/></spline>
  <spline><origin x="4"/></spline>
</splines>)");
    EXPECT_EQ(2u, Library().GetCount());
    EXPECT_EQ(1.0f, Get("a").m_points.at(0).x);
    // Nameless splines are all "dummy": the first one survives.
    EXPECT_EQ(3.0f, Get("dummy").m_points.at(0).x);
    // A second file does not replace what the first one stored either.
    Load(R"(<splines><spline name="a"><origin x="9"/></spline></splines>)");
    EXPECT_EQ(1.0f, Get("a").m_points.at(0).x);
}

TEST_F(SplineLibraryTest, AddRemoveAndClear)
{
    SplineRecord spline;
    spline.m_points = {Vec3(0, 0, 0), Vec3(0, 100, 0), Vec3(0, 200, 0)};
    spline.m_loop = true;
    // A record made in code may leave its handles out: the points stand in.
    Library().Add("boss", spline);
    const SplineRecord* stored = Library().Find("boss");
    ASSERT_NE(nullptr, stored);
    EXPECT_TRUE(stored->m_loop);
    EXPECT_EQ(3u, stored->m_firstHandles.size());
    EXPECT_FALSE(stored->m_sampledPoints.empty());
    ExpectVector(Vec3(0, 200, 0), stored->m_sampledPoints.back(), "end");

    SplineRecord other;
    other.m_points = {Vec3(5, 5, 5)};
    Library().Add("boss", other);
    EXPECT_EQ(stored, Library().Find("boss"));
    EXPECT_EQ(3u, stored->m_points.size());

    Library().Remove("nothing");
    Library().Remove("boss");
    EXPECT_EQ(nullptr, Library().Find("boss"));
    Library().Add("boss", other);
    Library().Clear();
    EXPECT_EQ(nullptr, Library().Find("boss"));
    EXPECT_EQ(0u, Library().GetCount());
}

TEST_F(SplineLibraryTest, FilesComeFromTheResourceGroupsAndDamagedOnesAddNothing)
{
    VarnTest::HeadlessOgre ogre;
    VarnTest::MapData data("SplineLibrary");
    data.Write("maps/m/game/m.spline", R"(<splines><spline name="level"><origin x="1"/></spline></splines>)");
    data.Write("maps/m/game/bad.spline", "<splines><spline name=\"cut\"><origin x=\"1\"/>");
    data.Write("maps/m/game/text.spline", "name level2");

    Library().Load("maps/m/game/bad.spline");
    Library().Load("maps/m/game/text.spline");
    Library().Load("maps/m/game/missing.spline");
    EXPECT_EQ(0u, Library().GetCount());
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("Level file `maps/m/game/bad.spline` is not XML")) << log;
    EXPECT_NE(std::string::npos, log.find("Level file `maps/m/game/text.spline` is not XML")) << log;
    EXPECT_NE(std::string::npos, log.find("Level file `maps/m/game/missing.spline` cannot be opened")) << log;

    Library().Load("maps/m/game/m.spline");
    EXPECT_NE(nullptr, Library().Find("level"));
}

TEST_F(SplineLibraryTest, TheSampleLevelsSplinesLoad)
{
    Load(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/maps/sample/game/sample.spline"));
    EXPECT_EQ(5u, Library().GetCount());
    EXPECT_EQ(4u, Get("sample_warcar_road").m_points.size());
    const SplineRecord& loop = Get("sample_air_loop");
    EXPECT_TRUE(loop.m_loop);
    EXPECT_EQ(5u, loop.m_points.size());
    EXPECT_FALSE(loop.m_sampledPoints.empty());
    const SplineRecord& approach = Get("sample_boss_approach");
    EXPECT_TRUE(approach.m_danger);
    EXPECT_EQ(2, approach.m_dangerRadius);
    ExpectVector(Vec3(0, 0, 1), approach.m_sampledPoints.back(), "approach end");
    EXPECT_TRUE(Get("sample_camera_run").m_sampledPoints.empty());
    const SplineRecord& sweep = Get("sample_camera_sweep");
    EXPECT_FALSE(sweep.m_loop);
    ASSERT_EQ(3u, sweep.m_points.size());
    ExpectVector(Vec3(3, -2, 2), sweep.m_firstHandles[1], "sweep's middle handle");
    EXPECT_EQ(std::string::npos, NewLog().find("not XML"));
}

// The sampling of a Bezier chain into path points.
TEST(SplineLibrarySamplingTest, AStraightCurveKeepsItsSamplesApartAndAwayFromItsEnd)
{
    Varn::Math::Bezier curves;
    curves.AddCurve(Vec3(0, 0, 0), Vec3(5, 0, 0), Vec3(20, 0, 0), Vec3(15, 0, 0));
    Varn::Vector<Vec3> points;
    PathPoints::SampleSpline(points, curves, 1.1f, 1.5f, 4.0f);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(Vec3(0, 0, 0), points.front());
    EXPECT_EQ(Vec3(20, 0, 0), points.back());
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_GT((points[i] - points[i - 1]).Length(), 1.5f) << i;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_GT((Vec3(20, 0, 0) - points[i]).Length(), 1.5f) << i;
}

TEST(SplineLibrarySamplingTest, RightAngleCornersAreCutAndDegenerateChainsEnd)
{
    // Two segments meeting at a right angle at (20, 0, 0).
    Varn::Math::Bezier corner;
    corner.AddCurve(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(20, 0, 0));
    corner.AddCurve(Vec3(20, 0, 0), Vec3(20, 0, 0), Vec3(20, 20, 0), Vec3(20, 20, 0));
    Varn::Vector<Vec3> points;
    PathPoints::SampleSpline(points, corner, 1.1f, 1.5f, 4.0f);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(Vec3(20, 20, 0), points.back());
    // The corner point itself was moved off the corner.
    for (const Vec3& point : points)
        EXPECT_NE(Vec3(20, 0, 0), point);

    // No curves: nothing appended.
    Varn::Vector<Vec3> none;
    PathPoints::SampleSpline(none, Varn::Math::Bezier(), 1.1f, 1.5f, 4.0f);
    EXPECT_TRUE(none.empty());

    // Ends far beyond any level, or not numbers at all: the sampling ends.
    Varn::Math::Bezier far;
    far.AddCurve(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(3.0e9f, 0, 0), Vec3(3.0e9f, 0, 0));
    far.AddCurve(Vec3(3.0e9f, 0, 0), Vec3(NAN, 0, 0), Vec3(NAN, 0, 0), Vec3(NAN, 0, 0));
    Varn::Vector<Vec3> sampled;
    PathPoints::SampleSpline(sampled, far, 1.1f, 1.5f, 4.0f);
    EXPECT_GE(sampled.size(), 3u);
    EXPECT_EQ(Vec3(0, 0, 0), sampled.front());
}
} // namespace
