// labels: unit
// The path renderable system against a recording geometry target and a
// stand-in scene (cameras, core, units): class flags and materials, the
// ignored air message, shared points with their owners, class counts and
// blend weights, display and unit records from the event channels, passed
// points behind the last wave and the final fade, the intermission alpha,
// the dead core, the missing boss spline and a batch past vertex 65,535.
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathRenderableSystem.h"

#include "varn/HashString.h"
#include "varn/entity/EventManager.h"
#include "varn/graphics/DynamicGeometryTarget.h"

#include <OgreHardwareVertexBuffer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace PathRenderableTestLocal
{
using Tarvik::PathVec3;

// Keeps what the system writes, as the dynamic renderable would draw it.
class RecordingTarget : public Varn::DynamicGeometryTarget
{
public:
    explicit RecordingTarget(uint64_t vertices = Tarvik::PathRenderableSystem::MAX_VERTICES,
                             uint64_t indices = Tarvik::PathRenderableSystem::MAX_INDICES)
        : m_vertices(vertices * Tarvik::PATH_VERTEX_FLOATS), m_indices(indices)
    {
    }
    uint64_t GetVertexCount() const override { return m_vertices.size() / Tarvik::PATH_VERTEX_FLOATS; }
    uint64_t GetIndexCount() const override { return m_indices.size(); }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override
    {
        return Ogre::HardwareIndexBuffer::IT_32BIT;
    }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return m_declaration; }
    void Clear() override { m_regions.clear(); }
    bool GetWriteBuffers(void*& vertices, void*& indices) override
    {
        vertices = m_vertices.data();
        indices = m_indices.data();
        return true;
    }
    void Unlock() override { ++m_unlocks; }
    void AddRegion(const Varn::DynamicRenderableRegion& region) override { m_regions.push_back(region); }

    // The alpha of vertex v.
    float Alpha(uint64_t v) const { return m_vertices[v * Tarvik::PATH_VERTEX_FLOATS + 5]; }
    const float* Vertex(uint64_t v) const { return &m_vertices[v * Tarvik::PATH_VERTEX_FLOATS]; }

    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<Varn::DynamicRenderableRegion> m_regions;
    Ogre::VertexDeclaration m_declaration;
    int32_t m_unlocks = 0;
};

// The scene as the system sees it: one camera that sees everything (or
// none), the core and the units where the test puts them.
class SceneSystem : public Tarvik::PathRenderableSystem
{
public:
    explicit SceneSystem(Varn::DynamicGeometryTarget* target) : Tarvik::PathRenderableSystem(nullptr, target) {}

    bool m_camera = true;
    bool m_coreAlive = true;
    PathVec3 m_core{1000.0f, 1000.0f, 0.0f};
    std::map<uint32_t, PathVec3> m_units;
    std::vector<PathVec3> m_enemies;

protected:
    void CollectFrustums(Varn::Vector<Tarvik::PathFrustum>& out) const override
    {
        if (!m_camera)
            return;
        Tarvik::PathFrustum all{};
        for (auto& plane : all.planes)
            plane[3] = 1.0f;
        out.push_back(all);
    }
    bool FindCore(bool& hasNode, PathVec3& position) const override
    {
        hasNode = m_coreAlive;
        position = m_core;
        return m_coreAlive;
    }
    bool GetUnitPosition(uint32_t unit, PathVec3& position) const override
    {
        auto at = m_units.find(unit);
        if (at == m_units.end())
            return false;
        position = at->second;
        return true;
    }
    float NearestEnemy(const PathVec3& centre, float radius) const override
    {
        float best = FLT_MAX;
        for (const PathVec3& enemy : m_enemies)
        {
            const PathVec3 d = enemy - centre;
            if (d.Dot(d) < radius * radius)
                best = std::min(best, d.Dot(d));
        }
        return best;
    }
};

Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> Message(const char* name, int32_t type, std::vector<int32_t> sizes,
                                                    const std::vector<PathVec3>& points, uint32_t movement = 0)
{
    Varn::Vector<int32_t> widths(sizes.begin(), sizes.end());
    // Air paths name the spline they were made from.
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(new Tarvik::PathInfoDataMsg(
        Varn::UtfString(name), type, movement, widths, Varn::UtfString(type == 1 ? "air_spline" : "INVALID_SPLINE_NAME")));
    for (const PathVec3& p : points)
    {
        Tarvik::PointInfo info;
        info.m_point = p;
        info.m_type = 1;
        info.m_edgeSize = 4;
        info.m_predicted = false;
        message->m_pathPoints.push_back(info);
    }
    return message;
}

std::vector<PathVec3> Line(int32_t count, float step = 10.0f, float y = 0.0f)
{
    std::vector<PathVec3> points;
    for (int32_t i = 0; i < count; ++i)
        points.emplace_back(i * step, y, 0.0f);
    return points;
}

struct MaterialCase
{
    int32_t type;
    std::vector<int32_t> sizes;
    uint32_t movement;
    uint32_t flags;
    const char* material;
    float width;
};

TEST(PathRenderableClassesTest, ClassFlagsMaterialsAndWidthsFollowTheUnitsOnThePath)
{
    const MaterialCase cases[] = {
        {2, {1}, 0, 0x01, "effects/path_ground_infantry", 2.0f},
        {2, {4}, 0, 0x02, "effects/path_ground_small", 4.0f},
        {2, {6}, 0, 0x04, "effects/path_ground_medium", 4.0f},
        {2, {9}, 0, 0x10, "effects/path_ground_large", 4.0f},
        {2, {1, 3}, 0, 0x03, "effects/path_ground_si", 4.0f},
        {2, {9, 3, 2}, 0, 0x13, "effects/path_ground_lsi", 4.0f},
        // The m-rows need jumpers too: medium with small and infantry stays "si".
        {2, {6, 3, 2}, 0, 0x07, "effects/path_ground_si", 4.0f},
        // Jumpers replace the sizes altogether.
        {2, {9, 1}, Tarvik::PathInfoDataMsg::MOVEMENT_JUMPS, 0x08, "effects/path_ground_jumpers", 4.0f},
        {4, {1}, 0, 0x20, "effects/path_ground_ghost", 2.0f},
        {1, {3}, 0, 0x00, "effects/path_air_small", 3.0f},
        {1, {5}, 0, 0x00, "effects/path_air_medium", 5.0f},
        {1, {6}, 0, 0x00, "effects/path_air_large", 6.0f},
    };
    for (const MaterialCase& c : cases)
    {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " size " + std::to_string(c.sizes[0]));
        Tarvik::PathRenderable path(nullptr, nullptr, Message("p", c.type, c.sizes, Line(3), c.movement));
        EXPECT_EQ(c.flags, path.m_classFlags);
        EXPECT_EQ(Varn::IdString(c.material), path.m_material);
        EXPECT_EQ(c.width, path.m_width);
    }
    // Ground sizes are quantised for the priority at shared points.
    const std::pair<int32_t, float> sizes[] = {{2, 2.0f}, {3, 4.0f}, {7, 6.0f}, {8, 8.0f}};
    for (const auto& size : sizes)
        EXPECT_EQ(size.second, Tarvik::PathRenderable(nullptr, nullptr, Message("p", 2, {size.first}, Line(2))).m_size);
    EXPECT_EQ(70.0f, Tarvik::PathClassFlags::SearchRadius(0x11));
    EXPECT_EQ(40.0f, Tarvik::PathClassFlags::SearchRadius(0x08));
    EXPECT_EQ(25.0f, Tarvik::PathClassFlags::SearchRadius(0x03));
    EXPECT_EQ(20.0f, Tarvik::PathClassFlags::SearchRadius(0x02));
    EXPECT_EQ(30.0f, Tarvik::PathClassFlags::SearchRadius(0x20));
}

class PathRenderableTest : public testing::Test
{
protected:
    void Send(const Varn::IntrusivePtr<Tarvik::PathInfoDataMsg>& message) { m_system.OnPathInfoDataMsg(message); }
    void Display(const char* name, uint32_t request)
    {
        const uint32_t record[2] = {Varn::IdString(name).GetValue(), request};
        std::memcpy(m_events->BeginWrite(Tarvik::PATH_DISPLAY_CHANNEL, sizeof(record)), record, sizeof(record));
        m_events->EndWrite(Tarvik::PATH_DISPLAY_CHANNEL);
    }
    // A record under a name id whose text nobody registered.
    void DisplayUnregistered(const char* name, uint32_t request)
    {
        const uint32_t record[2] = {::HashString(name), request};
        std::memcpy(m_events->BeginWrite(Tarvik::PATH_DISPLAY_CHANNEL, sizeof(record)), record, sizeof(record));
        m_events->EndWrite(Tarvik::PATH_DISPLAY_CHANNEL);
    }
    void Unit(const char* name, uint32_t request, uint32_t unit)
    {
        const uint32_t record[3] = {Varn::IdString(name).GetValue(), request, unit};
        m_events->Write12(Tarvik::PATH_UNIT_CHANNEL, record, 1);
    }
    void Tick(float dt = 0.033f)
    {
        m_system.ProcessEvents(*m_events);
        m_events->Clear(Tarvik::PATH_DISPLAY_CHANNEL);
        m_system.Update(dt, dt, 0);
    }
    const Varn::DynamicRenderableRegion* Region(const char* material) const
    {
        for (const Varn::DynamicRenderableRegion& region : m_target.m_regions)
            if (region.materialId == Varn::IdString(material).GetValue())
                return &region;
        return nullptr;
    }
    // The first vertex of a region's ribbon: the least index it draws.
    uint64_t FirstVertex(const Varn::DynamicRenderableRegion& region) const
    {
        uint64_t first = region.vertexCount;
        for (uint64_t i = region.indexStart; i < region.indexStart + region.indexCount; ++i)
            first = std::min<uint64_t>(first, m_target.m_indices[i]);
        return first;
    }
    // The alphas of a region's left vertices, section by section.
    std::vector<float> Alphas(const Varn::DynamicRenderableRegion& region) const
    {
        std::vector<float> out;
        for (uint64_t v = FirstVertex(region); v < region.vertexCount; v += 2)
            out.push_back(m_target.Alpha(v));
        return out;
    }

    RecordingTarget m_target;
    SceneSystem m_system{&m_target};
    Varn::IntrusivePtr<Varn::EventManager> m_events{new Varn::EventManager()};
};

TEST_F(PathRenderableTest, AirMessageWithoutSplineIsIgnored)
{
    Varn::Vector<int32_t> widths;
    widths.push_back(3);
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(new Tarvik::PathInfoDataMsg(
        Varn::UtfString("air"), 1, 0, widths, Varn::UtfString("INVALID_SPLINE_NAME")));
    Send(message);
    EXPECT_EQ(nullptr, m_system.Find(Varn::UtfString("air")));
}

TEST_F(PathRenderableTest, ShowBeforeDataDrawsOnceTheDataArrive)
{
    Display("g", Tarvik::PATH_SHOWN);
    Tick();
    Tarvik::PathRenderable* path = m_system.Find(Varn::UtfString("g"));
    ASSERT_NE(nullptr, path);
    EXPECT_TRUE(path->m_visible);
    EXPECT_EQ(0u, path->GetPointCount());
    EXPECT_EQ(Tarvik::PathRenderable::STATE_REBUILD, path->m_state);
    EXPECT_TRUE(m_target.m_regions.empty());
    EXPECT_EQ(1, m_target.m_unlocks);

    Send(Message("g", 2, {3}, Line(8)));
    Tick();
    EXPECT_EQ(path, m_system.Find(Varn::UtfString("g")));
    ASSERT_EQ(1u, m_target.m_regions.size());
    const Varn::DynamicRenderableRegion& region = m_target.m_regions[0];
    EXPECT_EQ(Varn::IdString("effects/path_ground_small").GetValue(), region.materialId);
    EXPECT_EQ(4u, region.operationType);
    EXPECT_EQ(6 * (region.vertexCount / 2 - 1), region.indexCount);
    EXPECT_EQ(8u, m_system.GetSharedPointCount());
    // Far from everything the ribbon is fully drawn between its ends; caps stay at 0.
    const std::vector<float> alphas = Alphas(region);
    EXPECT_EQ(0.0f, alphas.front());
    EXPECT_EQ(0.0f, alphas.back());
    EXPECT_FLOAT_EQ(1.0f, *std::max_element(alphas.begin(), alphas.end()));

    // Hidden: nothing is drawn; removed: gone at the next update, points too.
    Display("g", Tarvik::PATH_HIDDEN);
    Tick();
    EXPECT_TRUE(m_target.m_regions.empty());

    // The planner writes name hashes whose text may be registered nowhere:
    // the data take the shown stand-in over.
    DisplayUnregistered("unseen#7", Tarvik::PATH_SHOWN);
    Tick();
    EXPECT_EQ(2u, m_system.GetRenderables().size());
    Send(Message("unseen#7", 2, {1}, Line(5, 10.0f, 40.0f)));
    Tick();
    ASSERT_NE(nullptr, m_system.Find(Varn::UtfString("unseen#7")));
    EXPECT_TRUE(m_system.Find(Varn::UtfString("unseen#7"))->m_visible);
    EXPECT_EQ(2u, m_system.GetRenderables().size());
    ASSERT_EQ(1u, m_target.m_regions.size());
    EXPECT_EQ(Varn::IdString("effects/path_ground_infantry").GetValue(), m_target.m_regions[0].materialId);
    DisplayUnregistered("unseen#7", Tarvik::PATH_REMOVED);
    Display("g", Tarvik::PATH_REMOVED);
    Tick();
    EXPECT_EQ(nullptr, m_system.Find(Varn::UtfString("g")));
    EXPECT_EQ(0u, m_system.GetSharedPointCount());
}

TEST_F(PathRenderableTest, OnlyThePathOfTheLargestUnitsDrawsWhereTheyShare)
{
    // "big" runs along the same points as "small" for its first five.
    std::vector<PathVec3> shared = Line(5);
    std::vector<PathVec3> bigPoints = shared;
    bigPoints.emplace_back(40.0f, 10.0f, 0.0f);
    bigPoints.emplace_back(40.0f, 20.0f, 0.0f);
    Send(Message("big", 2, {9}, bigPoints));
    Send(Message("small", 2, {1}, Line(15)));
    Display("big", Tarvik::PATH_SHOWN);
    Display("small", Tarvik::PATH_SHOWN);
    Tick();

    Tarvik::PathRenderable* big = m_system.Find(Varn::UtfString("big"));
    Tarvik::PathRenderable* small = m_system.Find(Varn::UtfString("small"));
    Tarvik::SharedPathPoint* point = m_system.FindSharedPoint(PathVec3(20.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, point);
    EXPECT_EQ(big, point->owner);
    EXPECT_EQ(0x11u, point->classFlags);
    EXPECT_EQ(2u, point->classCount);
    EXPECT_EQ(2u, point->entries.size());
    Tarvik::SharedPathPoint* alone = m_system.FindSharedPoint(PathVec3(70.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, alone);
    EXPECT_EQ(small, alone->owner);
    EXPECT_EQ(1u, alone->classCount);
    // -0 is +0.
    EXPECT_EQ(m_system.FindSharedPoint(PathVec3(0.0f, 0.0f, 0.0f)),
              m_system.FindSharedPoint(PathVec3(-0.0f, -0.0f, 0.0f)));

    const Varn::DynamicRenderableRegion* smallRegion = Region("effects/path_ground_infantry");
    const Varn::DynamicRenderableRegion* bigRegion = Region("effects/path_ground_large");
    ASSERT_NE(nullptr, smallRegion);
    ASSERT_NE(nullptr, bigRegion);
    // The small path draws nothing over the shared points and is drawn beyond them.
    const auto& smallSections = small->m_geometry.GetSections();
    bool drawnBeyond = false;
    for (size_t i = 1; i + 1 < smallSections.size(); ++i)
    {
        const float alpha = m_target.Alpha(FirstVertex(*smallRegion) + 2 * i);
        if (smallSections[i].pointIndex <= 3)
        {
            EXPECT_EQ(0.0f, alpha) << i;
        }
        if (smallSections[i].pointIndex >= 6)
            drawnBeyond = drawnBeyond || alpha > 0.5f;
    }
    EXPECT_TRUE(drawnBeyond);

    // The big path's weights follow the class count: two classes over the
    // shared points, one from the first point of its own on.
    const auto& bigSections = big->m_geometry.GetSections();
    for (size_t i = 1; i + 1 < bigSections.size(); ++i)
    {
        const float* weights = bigSections[i].weights;
        EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2] + weights[3], 1e-5f) << i;
        if (bigSections[i].pointIndex >= 1 && bigSections[i].pointIndex <= 4)
        {
            EXPECT_EQ(1.0f, weights[1]) << i;
        }
        if (bigSections[i].pointIndex == 5)
        {
            EXPECT_EQ(1.0f, weights[0]) << i;
        }
    }
    // Weights travel in texture set 1.
    EXPECT_EQ(bigSections[2].weights[1], m_target.Vertex(FirstVertex(*bigRegion) + 4)[8]);

    // Hiding the big path hands the shared points to the small one.
    Display("big", Tarvik::PATH_HIDDEN);
    Tick();
    EXPECT_EQ(small, point->owner);
    EXPECT_EQ(1u, point->classCount);
}

TEST_F(PathRenderableTest, FadesNearTheCoreAndEnemyUnitsAndOutOfView)
{
    Send(Message("g", 2, {3}, Line(11)));
    Display("g", Tarvik::PATH_SHOWN);
    m_system.m_core = PathVec3(100.0f, 0.0f, 0.0f);
    m_system.m_enemies.emplace_back(0.0f, 0.0f, 0.0f);
    Tick();
    Tarvik::SharedPathPoint* nearCore = m_system.FindSharedPoint(PathVec3(90.0f, 0.0f, 0.0f));
    Tarvik::SharedPathPoint* middle = m_system.FindSharedPoint(PathVec3(30.0f, 0.0f, 0.0f));
    Tarvik::SharedPathPoint* nearEnemy = m_system.FindSharedPoint(PathVec3(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(nearCore && middle && nearEnemy);
    EXPECT_FLOAT_EQ(std::pow(100.0f / 3025.0f, 3.0f), nearCore->coreFade);
    EXPECT_EQ(1.0f, middle->coreFade);
    EXPECT_FLOAT_EQ(100.0f / 400.0f, nearEnemy->unitFade);
    EXPECT_EQ(1.0f, middle->unitFade);

    const auto alphas = Alphas(*Region("effects/path_ground_small"));
    const auto& sections = m_system.Find(Varn::UtfString("g"))->m_geometry.GetSections();
    for (size_t i = 1; i + 1 < sections.size(); ++i)
    {
        if (sections[i].pointIndex == 9)
        {
            EXPECT_LT(alphas[i], 0.01f) << i;
        }
        if (sections[i].pointIndex == 3)
        {
            EXPECT_FLOAT_EQ(1.0f, alphas[i]) << i;
        }
    }

    // No camera sees the path: every middle section is at 0.
    m_system.m_camera = false;
    Tick();
    const auto hidden = Alphas(*Region("effects/path_ground_small"));
    for (float alpha : hidden)
        EXPECT_EQ(0.0f, alpha);
}

TEST_F(PathRenderableTest, IntermissionSetsTheAlphaCeiling)
{
    Send(Message("g", 2, {3}, Line(6)));
    Send(Message("h", 2, {3}, Line(6, 10.0f, 50.0f)));
    // Without configuration both keys read 1.0.
    for (auto& entry : m_system.GetRenderables())
        entry.second->m_alpha = 0.25f;
    m_system.OnIntermissionStartMsg();
    for (auto& entry : m_system.GetRenderables())
        EXPECT_EQ(1.0f, entry.second->m_alpha);
    Display("g", Tarvik::PATH_SHOWN);
    m_system.Find(Varn::UtfString("g"))->m_alpha = 0.4f;
    Tick();
    for (float alpha : Alphas(*Region("effects/path_ground_small")))
        EXPECT_LE(alpha, 0.4f);
    m_system.OnIntermissionEndMsg();
    EXPECT_EQ(1.0f, m_system.Find(Varn::UtfString("g"))->m_alpha);
}

TEST_F(PathRenderableTest, ADeadCoreHidesEveryPath)
{
    Send(Message("g", 2, {3}, Line(6)));
    Display("g", Tarvik::PATH_SHOWN);
    Tick();
    EXPECT_EQ(1u, m_target.m_regions.size());
    m_system.m_coreAlive = false;
    Tick();
    EXPECT_FALSE(m_system.Find(Varn::UtfString("g"))->m_visible);
    EXPECT_TRUE(m_target.m_regions.empty());
}

TEST_F(PathRenderableTest, LastWaveClearsPassedPointsAndFadesOutAfterItsLastUnit)
{
    Send(Message("wave#1", 2, {3}, Line(11)));
    Send(Message("wave#12", 2, {3}, Line(11, 10.0f, 100.0f)));
    Send(Message("wave#1@TRANSPORT", 2, {3}, Line(11, 10.0f, 200.0f)));
    Display("wave#1", Tarvik::PATH_SHOWN);
    Unit("wave#1", Tarvik::PATH_UNIT_JOINED, 7);
    Unit("nobody", Tarvik::PATH_UNIT_JOINED, 8);
    m_system.m_units[7] = PathVec3(42.0f, 0.0f, 0.0f);
    Tick();
    EXPECT_EQ(0u, m_events->GetSize(Tarvik::PATH_UNIT_CHANNEL));
    Tarvik::PathRenderable* path = m_system.Find(Varn::UtfString("wave#1"));
    EXPECT_EQ(std::vector<uint32_t>{7}, std::vector<uint32_t>(path->m_units.begin(), path->m_units.end()));
    EXPECT_EQ(0, path->m_passedCount);

    m_system.OnLastUnitSpawnedMsg(Tarvik::LastUnitSpawnedMsg(Varn::UtfString("wave#1")));
    EXPECT_TRUE(path->m_lastUnitSpawned);
    EXPECT_TRUE(m_system.Find(Varn::UtfString("wave#1@TRANSPORT"))->m_lastUnitSpawned);
    EXPECT_FALSE(m_system.Find(Varn::UtfString("wave#12"))->m_lastUnitSpawned);
    Tick();
    // Points 0..2 have no unit near them; the unit at x = 42, nearest to
    // point 3, is nearer point 4: point 3 is passed too.
    EXPECT_EQ(4, path->m_passedCount);
    for (int32_t i = 0; i < 11; ++i)
    {
        const Tarvik::SharedPathPoint::Entry* entry = path->m_sharedPoints[i]->Find(path);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(i < 4 ? 0 : 1, entry->visible) << i;
        EXPECT_EQ(i < 4 ? nullptr : path, path->m_sharedPoints[i]->owner) << i;
    }

    // The last unit leaves: half a second later the path is hidden.
    Unit("wave#1", Tarvik::PATH_UNIT_LEFT_FOR_SPOT, 7);
    Tick(0.2f);
    EXPECT_TRUE(path->m_fading);
    EXPECT_TRUE(path->m_visible);
    Tick(0.2f);
    EXPECT_TRUE(path->m_visible);
    Tick(0.2f);
    EXPECT_FALSE(path->m_visible);
    EXPECT_FALSE(path->m_fading);
    EXPECT_TRUE(m_target.m_regions.empty());
}

TEST_F(PathRenderableTest, BossPathWithoutItsSplineIsLoggedAndDrawsNothing)
{
    Varn::Vector<int32_t> widths;
    widths.push_back(6);
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(
        new Tarvik::PathInfoDataMsg(Varn::UtfString("boss"), 3, 0, widths, Varn::UtfString("no_such_spline"),
                                    Varn::IdString("effects/path_boss")));
    Send(message);
    Display("boss", Tarvik::PATH_SHOWN);
    LogCapture log;
    Tick();
    EXPECT_NE(std::string::npos, log.Take().find("no_such_spline"));
    Tarvik::PathRenderable* path = m_system.Find(Varn::UtfString("boss"));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(Varn::IdString("effects/path_boss"), path->m_material);
    EXPECT_TRUE(path->m_geometry.GetSections().empty());
    EXPECT_TRUE(m_target.m_regions.empty());
}

TEST_F(PathRenderableTest, BatchesPastVertex65535UseAbsoluteIndicesAndFullPathsAreLeftOut)
{
    // An air path of 33,000 points fills 66,000 vertices; the next starts past 65,535.
    Send(Message("a_long", 1, {3}, Line(33000, 1.0f)));
    Send(Message("b_next", 1, {3}, Line(4, 10.0f, 50.0f)));
    Send(Message("c_too_big", 1, {3}, Line(20000, 1.0f, 90.0f)));
    Display("a_long", Tarvik::PATH_SHOWN);
    Display("b_next", Tarvik::PATH_SHOWN);
    Display("c_too_big", Tarvik::PATH_SHOWN);
    Tick();
    ASSERT_EQ(2u, m_target.m_regions.size());
    // Indices are absolute: every region counts its vertices from 0.
    const Varn::DynamicRenderableRegion& first = m_target.m_regions[0];
    const Varn::DynamicRenderableRegion& next = m_target.m_regions[1];
    EXPECT_EQ(0u, first.vertexStart);
    EXPECT_EQ(66000u, first.vertexCount);
    EXPECT_EQ(0u, next.vertexStart);
    EXPECT_EQ(66008u, next.vertexCount);
    EXPECT_EQ(first.indexCount, next.indexStart);
    const uint32_t s = 66000;
    const std::vector<uint32_t> firstQuad(m_target.m_indices.begin() + next.indexStart,
                                          m_target.m_indices.begin() + next.indexStart + 6);
    EXPECT_EQ((std::vector<uint32_t>{s, s + 1, s + 2, s + 2, s + 1, s + 3}), firstQuad);
    // Air ribbons lie on their points: the left edge half the width (3) beside.
    EXPECT_FLOAT_EQ(51.5f, m_target.Vertex(s)[1]);
    EXPECT_FLOAT_EQ(0.0f, m_target.Vertex(s)[2]);
    EXPECT_LE(m_system.GetSubmittedVertices(), Tarvik::PathRenderableSystem::MAX_VERTICES);
}
} // namespace PathRenderableTestLocal
