// labels: unit
// The ribbons of drawn paths: how finely curve segments are cut (2 steps
// straight on, 20 at a right angle and on every last segment), the caps at
// alpha 0, the mitre limit, the 20 sections of a jump arc, the index pattern
// of a filled batch past vertex 65,535, and whole ground paths with a jump.
#include <gtest/gtest.h>

#include "tarvik/gameplay/system/path/PathRenderable.h"
#include "tarvik/gameplay/system/path/PathRibbon.h"

#include <cmath>
#include <vector>

namespace PathRibbonTestLocal
{
using Tarvik::PathVec3;

Varn::Math::BezierCurve Straight(const PathVec3& a, const PathVec3& b)
{
    Varn::Math::BezierCurve curve;
    curve.start = a;
    curve.control1 = a;
    curve.control2 = b;
    curve.end = b;
    return curve;
}

std::vector<int32_t> Indices(const Tarvik::PathData& data)
{
    std::vector<int32_t> out;
    for (const Tarvik::PathSection& section : data.GetSections())
        out.push_back(section.pointIndex);
    return out;
}

size_t CountIndex(const Tarvik::PathData& data, int32_t index)
{
    size_t count = 0;
    for (const Tarvik::PathSection& section : data.GetSections())
        count += section.pointIndex == index ? 1 : 0;
    return count;
}

Tarvik::PointInfo Point(float x, float y, int32_t type = 1)
{
    Tarvik::PointInfo info;
    info.m_point = PathVec3(x, y, 0.0f);
    info.m_type = type;
    info.m_edgeSize = 4;
    info.m_predicted = false;
    return info;
}

struct CutCase
{
    const char* name;
    PathVec3 end;
    // Sections of the first segment: its start cap plus its joints (the
    // first joint sits where the cap is and adds nothing).
    size_t firstSegmentSections;
};

TEST(PathRibbonTest, SegmentsAreCutByTheirJointAngleAndTheLastIntoTwenty)
{
    const CutCase cases[] = {
        {"straight on", PathVec3(20.0f, 0.0f, 0.0f), 2},
        {"right angle", PathVec3(10.0f, 10.0f, 0.0f), 19},
    };
    for (const CutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tarvik::PathCurves curves;
        curves.push_back(Straight(PathVec3(0, 0, 0), PathVec3(10, 0, 0)));
        curves.push_back(Straight(PathVec3(10, 0, 0), c.end));
        Tarvik::PathData data;
        Tarvik::PathBounds bounds;
        Tarvik::BuildGroundStrip(curves, data, bounds, 4.0f, 5);
        EXPECT_EQ(c.firstSegmentSections, CountIndex(data, 5));
        // The last segment: 20 joints and the end cap.
        EXPECT_EQ(21u, CountIndex(data, 6));
        const auto& sections = data.GetSections();
        ASSERT_FALSE(sections.empty());
        // Caps at alpha 0, every joint at 1; one strip.
        EXPECT_EQ(0.0f, sections.front().texture[2]);
        EXPECT_EQ(0.0f, sections.back().texture[2]);
        for (size_t i = 1; i + 1 < sections.size(); ++i)
        {
            EXPECT_EQ(1.0f, sections[i].texture[2]) << i;
            EXPECT_FALSE(sections[i].stripEnd) << i;
        }
        EXPECT_TRUE(sections.back().stripEnd);
        EXPECT_FALSE(bounds.empty);
        EXPECT_FLOAT_EQ(c.end.x, bounds.max.x);
    }
}

TEST(PathRibbonTest, TextureRunsAlongTheRibbonOneRepeatPerWidth)
{
    Tarvik::PathCurves curves;
    curves.push_back(Straight(PathVec3(0, 0, 0), PathVec3(8, 0, 0)));
    Tarvik::PathData data;
    Tarvik::PathBounds bounds;
    Tarvik::BuildGroundStrip(curves, data, bounds, 4.0f, 0);
    const auto& sections = data.GetSections();
    // Cap, 20 joints (the first adds nothing), cap.
    ASSERT_EQ(21u, sections.size());
    float previous = 1.0f;
    for (const Tarvik::PathSection& section : sections)
    {
        EXPECT_EQ(0.0f, section.texture[0]);
        EXPECT_LT(section.texture[1], previous);
        previous = section.texture[1];
        // Left is left of travel along +x: +y.
        EXPECT_NEAR(2.0f, section.left.y, 1e-4f);
        EXPECT_NEAR(-2.0f, section.right.y, 1e-4f);
    }
    EXPECT_EQ(0.0f, sections.front().texture[1]);
    EXPECT_NEAR(-2.0f, sections.back().texture[1], 1e-4f);
}

TEST(PathRibbonTest, JointsAreMitredAndSharpOnesLimitedToTwiceTheWidth)
{
    const float w = 2.0f;
    Tarvik::PathData right;
    right.BeginStrip(PathVec3(0, 0, 0), PathVec3(10, 0, 0), w, 0.0f, 0);
    right.AddJoint(PathVec3(10, 0, 0), PathVec3(10, 10, 0), w, 1.0f, 0);
    const Tarvik::PathSection& corner = right.GetSections().back();
    // A right angle: each edge w / (2 cos 45) from the corner, on the bisector's normal.
    EXPECT_NEAR(w / (2.0f * std::sqrt(0.5f)), (corner.left - PathVec3(10, 0, 0)).Length(), 1e-4f);
    // A left turn: the left edge cuts the corner inside, the right edge goes round it.
    EXPECT_LT(corner.left.x, corner.right.x);
    EXPECT_GT(corner.left.y, corner.right.y);

    Tarvik::PathData sharp;
    sharp.BeginStrip(PathVec3(0, 0, 0), PathVec3(10, 0, 0), w, 0.0f, 0);
    sharp.AddJoint(PathVec3(10, 0, 0), PathVec3(0, 0.01f, 0), w, 1.0f, 0);
    const Tarvik::PathSection& spike = sharp.GetSections().back();
    EXPECT_LE((spike.left - PathVec3(10, 0, 0)).Length(), 2.0f * w + 1e-4f);
    EXPECT_NEAR(2.0f * w, (spike.left - PathVec3(10, 0, 0)).Length(), 1e-3f);

    // A step of zero length adds nothing.
    const size_t before = sharp.GetSections().size();
    sharp.AddJoint(PathVec3(10, 0, 0), PathVec3(20, 0, 0), w, 1.0f, 0);
    EXPECT_EQ(before, sharp.GetSections().size());
}

TEST(PathRibbonTest, JumpArcHasTwentySectionsFadingInAndOut)
{
    const PathVec3 b(0, 0, 1.5f), c(10, 0, 11.5f), d(20, 0, 1.5f);
    Tarvik::PathCurves curves;
    Varn::Math::BezierCurve rise;
    rise.start = b;
    rise.control1 = b + PathVec3(0, 0, 5);
    rise.control2 = PathVec3(b.x, b.y, c.z);
    rise.end = c;
    Varn::Math::BezierCurve fall;
    fall.start = c;
    fall.control1 = PathVec3(d.x, d.y, c.z);
    fall.control2 = d + PathVec3(0, 0, 5);
    fall.end = d;
    curves.push_back(rise);
    curves.push_back(fall);
    Tarvik::PathJumpRenderable jump(nullptr, curves, 4.0f, 2, 4);
    const auto& sections = jump.GetRibbon().GetSections();
    ASSERT_EQ(20u, sections.size());
    EXPECT_EQ(0.0f, sections.front().texture[2]);
    EXPECT_EQ(0.0f, sections.back().texture[2]);
    // Rising samples h = 0.1 .. 0.9: alpha 1.5 h, full from two thirds on.
    EXPECT_NEAR(0.15f, sections[1].texture[2], 1e-5f);
    EXPECT_NEAR(0.9f, sections[6].texture[2], 1e-5f);
    EXPECT_EQ(1.0f, sections[7].texture[2]);
    EXPECT_NEAR(0.15f, sections[18].texture[2], 1e-5f);
    for (size_t i = 0; i < sections.size(); ++i)
    {
        EXPECT_EQ(i < 10 ? 0 : 1, sections[i].pointIndex) << i;
        EXPECT_EQ(i + 1 == sections.size(), sections[i].stripEnd) << i;
        // One side vector for all: across the jump's direction.
        EXPECT_NEAR(2.0f, sections[i].left.y, 1e-4f) << i;
    }
    EXPECT_FALSE(jump.IsShown());
    EXPECT_EQ(Varn::IdString("effects/path_jump"), jump.GetMaterial());
    EXPECT_FLOAT_EQ(11.5f, jump.GetBounds().max.z);
}

TEST(PathRibbonTest, FillBatchWritesQuadsPerStripInAbsoluteVertexNumbers)
{
    Tarvik::PathData data;
    data.BeginStrip(PathVec3(0, 0, 0), PathVec3(1, 0, 0), 2.0f, 0.0f, 0);
    data.AddJoint(PathVec3(1, 0, 0), PathVec3(2, 0, 0), 2.0f, 1.0f, 0);
    data.EndStrip(PathVec3(2, 0, 0), 2.0f, 0.0f, 1);
    data.BeginStrip(PathVec3(5, 0, 0), PathVec3(6, 0, 0), 2.0f, 0.0f, 3);
    data.EndStrip(PathVec3(6, 0, 0), 2.0f, 0.0f, 3);
    data.GetSections()[1].weights[1] = 0.25f;

    const uint32_t first = 70000;
    std::vector<float> vertices((first + 10) * Tarvik::PATH_VERTEX_FLOATS, -9.0f);
    std::vector<uint32_t> indices(100, 0xDEADu);
    Tarvik::PathBatch batch;
    batch.firstVertex = first;
    batch.firstIndex = 12;
    Tarvik::PathBounds bounds;
    bounds.Merge(PathVec3(1, 2, 3));
    ASSERT_TRUE(Tarvik::FillBatch(data, vertices.data(), indices.data(), batch, bounds,
                                  Varn::IdString("effects/path_ground_small"), first + 10, 100));
    EXPECT_EQ(10u, batch.vertexCount);
    // Two quads in the first strip, one in the second; none joins them.
    ASSERT_EQ(18u, batch.indexCount);
    const uint32_t s = first;
    const std::vector<uint32_t> expected = {s,     s + 1, s + 2, s + 2, s + 1, s + 3, s + 2, s + 3, s + 4,
                                            s + 4, s + 3, s + 5, s + 6, s + 7, s + 8, s + 8, s + 7, s + 9};
    EXPECT_EQ(expected, std::vector<uint32_t>(indices.begin() + 12, indices.begin() + 30));
    EXPECT_EQ(0xDEADu, indices[11]);
    EXPECT_EQ(0xDEADu, indices[30]);

    // Vertex 2 (the second section's left edge) and 3 (its right edge).
    const float* left = vertices.data() + (first + 2) * Tarvik::PATH_VERTEX_FLOATS;
    const float* right = left + Tarvik::PATH_VERTEX_FLOATS;
    EXPECT_FLOAT_EQ(1.0f, left[0]);
    EXPECT_FLOAT_EQ(1.0f, left[1]);
    EXPECT_FLOAT_EQ(-1.0f, right[1]);
    EXPECT_EQ(0.0f, left[3]);
    EXPECT_EQ(1.0f, right[3]);
    EXPECT_FLOAT_EQ(-0.5f, left[4]);
    EXPECT_EQ(1.0f, left[5]);
    EXPECT_EQ(0.25f, left[8]);
    EXPECT_EQ(1.0f, right[7]);
    EXPECT_EQ(Varn::IdString("effects/path_ground_small"), batch.material);
    EXPECT_EQ(4u, batch.operationType);
    EXPECT_FLOAT_EQ(3.0f, batch.bounds.max.z);

    // One vertex short: nothing is written and nothing counted.
    Tarvik::PathBatch tight;
    tight.firstVertex = first;
    EXPECT_FALSE(Tarvik::FillBatch(data, vertices.data(), indices.data(), tight, bounds, Varn::IdString(),
                                   first + 9, 100));
    EXPECT_EQ(0u, tight.vertexCount);
    EXPECT_EQ(0u, tight.indexCount);
}

TEST(PathRibbonTest, PolylinesNeedTwoPoints)
{
    Tarvik::PathData data;
    Tarvik::PathBounds bounds;
    Varn::Vector<PathVec3> one;
    one.push_back(PathVec3(1, 1, 1));
    Tarvik::BuildPolylineStrip(one, data, bounds, 4.0f, 0);
    EXPECT_TRUE(data.GetSections().empty());

    Varn::Vector<PathVec3> three;
    three.push_back(PathVec3(0, 0, 30));
    three.push_back(PathVec3(10, 0, 30));
    three.push_back(PathVec3(10, 10, 30));
    Tarvik::BuildPolylineStrip(three, data, bounds, 4.0f, 0);
    // Cap, the joint at the corner (the first joint adds nothing), cap; on the points' own height.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Indices(data));
    for (const Tarvik::PathSection& section : data.GetSections())
        EXPECT_EQ(30.0f, section.left.z);
}

// A ground path: walk, walk, take-off, apex, landing, walk, marked end.
Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> JumpPath()
{
    Varn::Vector<int32_t> widths;
    widths.push_back(3);
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(
        new Tarvik::PathInfoDataMsg(Varn::UtfString("jumpy"), 2, 0, widths));
    message->m_pathPoints.push_back(Point(0, 0));
    message->m_pathPoints.push_back(Point(10, 0));
    message->m_pathPoints.push_back(Point(20, 0, 2));
    Tarvik::PointInfo apex = Point(25, 0, 4);
    apex.m_point.z = 8.0f;
    message->m_pathPoints.push_back(apex);
    message->m_pathPoints.push_back(Point(30, 0, 8));
    message->m_pathPoints.push_back(Point(40, 0));
    message->m_pathPoints.push_back(Point(40, 10, 128));
    return message;
}

TEST(PathRibbonTest, GroundPathWithAJumpMakesTwoStripsAndOneArc)
{
    Tarvik::PathRenderable path(nullptr, nullptr, JumpPath());
    path.m_visible = true;
    path.Rebuild();
    EXPECT_EQ(Tarvik::PathRenderable::STATE_BUILT, path.m_state);
    const auto& sections = path.m_geometry.GetSections();
    size_t strips = 0;
    for (const Tarvik::PathSection& section : sections)
        strips += section.stripEnd ? 1 : 0;
    EXPECT_EQ(2u, strips);
    // Lifted 1.5 above the ground points.
    EXPECT_FLOAT_EQ(1.5f, sections.front().left.z);
    // Strip one covers points 0..2, strip two starts at the landing (4).
    EXPECT_EQ(0, sections.front().pointIndex);
    size_t second = 0;
    while (!sections[second].stripEnd)
        ++second;
    ++second;
    EXPECT_EQ(4, sections[second].pointIndex);
    EXPECT_EQ(0.0f, sections[second].texture[2]);
    EXPECT_EQ(0.0f, sections[second].texture[1]);

    ASSERT_EQ(1u, path.m_jumps.size());
    const Tarvik::PathJumpRenderable& jump = *path.m_jumps.begin()->second;
    EXPECT_EQ(3, path.m_jumps.begin()->first);
    EXPECT_EQ(2, jump.GetStartIndex());
    EXPECT_EQ(4, jump.GetEndIndex());
    EXPECT_TRUE(jump.IsShown());
    EXPECT_FLOAT_EQ(9.5f, jump.GetBounds().max.z);
    // One position marker: the marked end.
    EXPECT_EQ(1u, path.m_markers.size());
    EXPECT_EQ(Varn::IdString("effects/path_ground_small"), path.m_material);

    // The strips share no quad.
    std::vector<float> vertices(200 * Tarvik::PATH_VERTEX_FLOATS);
    std::vector<uint32_t> indices(600);
    Tarvik::PathBatch batch;
    ASSERT_TRUE(Tarvik::FillBatch(path.m_geometry, vertices.data(), indices.data(), batch, path.m_bounds,
                                  path.m_material, 200, 600));
    const uint32_t boundary = static_cast<uint32_t>(2 * second);
    for (uint32_t q = 0; q < batch.indexCount; q += 6)
    {
        const bool low = indices[q] < boundary;
        for (uint32_t i = q; i < q + 6; ++i)
            EXPECT_EQ(low, indices[i] < boundary) << i;
    }
    EXPECT_EQ(6u * (sections.size() - 2), batch.indexCount);
}

TEST(PathRibbonTest, TakeOffAtTheSecondToLastPointEndsTheArcAtTheOrigin)
{
    Varn::Vector<int32_t> widths;
    widths.push_back(1);
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(
        new Tarvik::PathInfoDataMsg(Varn::UtfString("short"), 2, 0, widths));
    message->m_pathPoints.push_back(Point(10, 10));
    message->m_pathPoints.push_back(Point(20, 10, 2));
    message->m_pathPoints.push_back(Point(30, 10, 4));
    Tarvik::PathRenderable path(nullptr, nullptr, message);
    path.Rebuild();
    ASSERT_EQ(1u, path.m_jumps.size());
    const auto& arc = path.m_jumps.begin()->second->GetRibbon().GetSections();
    ASSERT_FALSE(arc.empty());
    EXPECT_NEAR(0.0f, (arc.back().left + arc.back().right).x * 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(1.5f, arc.back().left.z);
}
} // namespace PathRibbonTestLocal
