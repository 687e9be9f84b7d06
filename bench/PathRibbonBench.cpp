// One update of the path renderables with 20 ground paths of 300 points
// each (every section's alpha from the shared points, the fades and the
// fill of the shared vertex and index buffers) against the same ribbons
// written through Ogre's ManualObject, the usual way to hand Ogre changing
// geometry, in the same run. The peer only copies the sections (no alphas,
// no shared points); ours does all of an update. Buffers are plain memory
// on both sides (the peer's through Ogre's default buffer manager), so no
// GPU work is in either time.
//
// Read the ratio (ours over the peer) and the counter frame_share_pct: ours
// as a share of a 16.6 ms frame.
//
// Measured on the shared 8-core build machine under load (3 repetitions,
// 25,190 vertices): ours 0.58 ms CPU (1.2 ms wall), the peer 1.03 ms CPU
// (2.2 ms wall); ratio 0.57x CPU, 0.53x real time. One update takes about
// 3.5 % of a 16.6 ms frame in CPU time (7 % of wall time on the loaded machine).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "tarvik/gameplay/system/path/PathRenderableSystem.h"
#include "varn/graphics/DynamicGeometryTarget.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreRoot.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Tarvik::PathVec3;

constexpr int32_t PATHS = 20;
constexpr int32_t POINTS = 300;

class MemoryTarget : public Varn::DynamicGeometryTarget
{
public:
    MemoryTarget()
        : m_vertices(Tarvik::PathRenderableSystem::MAX_VERTICES * Tarvik::PATH_VERTEX_FLOATS),
          m_indices(Tarvik::PathRenderableSystem::MAX_INDICES)
    {
    }
    uint64_t GetVertexCount() const override { return Tarvik::PathRenderableSystem::MAX_VERTICES; }
    uint64_t GetIndexCount() const override { return Tarvik::PathRenderableSystem::MAX_INDICES; }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override
    {
        return Ogre::HardwareIndexBuffer::IT_32BIT;
    }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return m_declaration; }
    void Clear() override { m_regions = 0; }
    bool GetWriteBuffers(void*& vertices, void*& indices) override
    {
        vertices = m_vertices.data();
        indices = m_indices.data();
        return true;
    }
    void Unlock() override {}
    void AddRegion(const Varn::DynamicRenderableRegion&) override { ++m_regions; }

    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices;
    Ogre::VertexDeclaration m_declaration;
    int32_t m_regions = 0;
};

// Everything in view, the core far off, units beside the paths.
class BenchSystem : public Tarvik::PathRenderableSystem
{
public:
    explicit BenchSystem(Varn::DynamicGeometryTarget* target) : Tarvik::PathRenderableSystem(nullptr, target) {}

protected:
    void CollectFrustums(Varn::Vector<Tarvik::PathFrustum>& out) const override
    {
        Tarvik::PathFrustum all{};
        for (auto& plane : all.planes)
            plane[3] = 1.0f;
        out.push_back(all);
    }
    bool FindCore(bool& hasNode, PathVec3& position) const override
    {
        hasNode = true;
        position = PathVec3(0.0f, -500.0f, 0.0f);
        return true;
    }
    float NearestEnemy(const PathVec3& centre, float radius) const override
    {
        const float d = std::fmod(std::fabs(centre.x), 200.0f);
        return d < radius ? d * d : FLT_MAX;
    }
};

// Path p winds along x; every fourth path shares its first 100 points with
// the one before, so the shared points have owners to settle.
Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> MakePath(int32_t p)
{
    Varn::Vector<int32_t> widths;
    widths.push_back(1 + (p % 9));
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(new Tarvik::PathInfoDataMsg(
        Varn::UtfString(("bench#" + std::to_string(p)).c_str()), 2, 0, widths));
    const int32_t lane = (p % 4 == 3) ? p - 1 : p;
    for (int32_t i = 0; i < POINTS; ++i)
    {
        Tarvik::PointInfo point;
        const float y = (i < 100 ? lane : p) * 40.0f + 8.0f * std::sin(i * 0.3f);
        point.m_point = PathVec3(i * 6.0f, y, 0.0f);
        point.m_type = 1;
        point.m_edgeSize = 4;
        point.m_predicted = false;
        message->m_pathPoints.push_back(point);
    }
    return message;
}

struct Fixture
{
    Fixture()
    {
        Ogre::LogManager* logs = new Ogre::LogManager();
        logs->createLog("path_ribbon_bench.log", true, false, true);
        root.reset(new Ogre::Root("", "", ""));
        buffers.reset(new Ogre::DefaultHardwareBufferManager());
        Ogre::MaterialManager::getSingleton().initialise();
        system.reset(new BenchSystem(&target));
        for (int32_t p = 0; p < PATHS; ++p)
        {
            system->OnPathInfoDataMsg(MakePath(p));
            system->ApplyDisplayRequest(Varn::UtfString(("bench#" + std::to_string(p)).c_str()), 1);
        }
        // The first update builds the ribbons; every later one is what a frame costs.
        system->Update(0.033f, 0.033f, 0);
    }

    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers;
    MemoryTarget target;
    std::unique_ptr<BenchSystem> system;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_PathRenderableUpdate(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    double seconds = 0.0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        fixture.system->Update(0.033f, 0.033f, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        benchmark::DoNotOptimize(fixture.target.m_vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(fixture.system->GetSubmittedVertices());
    state.counters["frame_share_pct"] = runs > 0 ? 100.0 * (seconds / runs) / 0.0166 : 0.0;
}
BENCHMARK(BM_PathRenderableUpdate)->Unit(benchmark::kMicrosecond);

void BM_ManualObjectRibbons(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    Ogre::ManualObject manual("path_ribbons");
    manual.setDynamic(true);
    std::vector<const Tarvik::PathData*> ribbons;
    for (const auto& entry : fixture.system->GetRenderables())
        ribbons.push_back(&entry.second->m_geometry);
    for (auto _ : state)
    {
        manual.clear();
        for (const Tarvik::PathData* ribbon : ribbons)
        {
            manual.begin("BaseWhite", Ogre::RenderOperation::OT_TRIANGLE_LIST);
            uint32_t stripStart = 0;
            uint32_t vertex = 0;
            for (const Tarvik::PathSection& section : ribbon->GetSections())
            {
                manual.position(section.left.x, section.left.y, section.left.z);
                manual.textureCoord(0.0f, section.texture[1], section.texture[2], 0.0f);
                manual.textureCoord(section.weights[0], section.weights[1], section.weights[2], section.weights[3]);
                manual.position(section.right.x, section.right.y, section.right.z);
                manual.textureCoord(1.0f, section.texture[1], section.texture[2], 0.0f);
                manual.textureCoord(section.weights[0], section.weights[1], section.weights[2], section.weights[3]);
                vertex += 2;
                if (!section.stripEnd)
                    continue;
                for (uint32_t q = stripStart; q + 3 < vertex; q += 2)
                {
                    manual.triangle(q, q + 1, q + 2);
                    manual.triangle(q + 2, q + 1, q + 3);
                }
                stripStart = vertex;
            }
            manual.end();
        }
        benchmark::DoNotOptimize(manual.getSections().size());
    }
}
BENCHMARK(BM_ManualObjectRibbons)->Unit(benchmark::kMicrosecond);

VARN_BENCHMARK_RATIO("BM_PathRenderableUpdate", "BM_ManualObjectRibbons");
} // namespace

VARN_BENCHMARK_MAIN();
