// labels: unit
// The water surface: the ".water" file read and refused, the grid built over
// water blocks, splashes, the step's kernels on the task pool (with splashes
// arriving from another thread meanwhile), the staging buffer and the upload
// copies, and the render thread's binding of "water_data".
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/NullTextureManager.h"
#include "support/TestPaths.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "tarvik/gameplay/water/WaterRenderSetup.h"
#include "varn/app/console/Console.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/CompositorFrame.h"
#include <boost/thread/future.hpp>

#include <OgreGpuProgramManager.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace
{
using WaterV3 = Varn::Math::Vector3<float>;
using Tarvik::ShallowWaterResolver;
using Tarvik::SimulationParams;
using Tarvik::WaterCell;

std::string ReadWaterFixture(const char* name)
{
    std::ifstream file(std::string(VARN_TEST_DATA_DIR) + "/water/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ReadWaterBytes(const std::string& bytes, SimulationParams& params)
{
    Varn::MemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
    return Tarvik::WorldFxManager::ReadWaterFile(stream, params, Varn::UtfString("test.water"));
}

// A water area of w x h world units at the origin, with its data.
SimulationParams WaterArea(float w, float h, float resolution = 1.0f)
{
    SimulationParams params;
    params.m_gridResolution = resolution;
    params.m_size = Varn::Math::Vector2<float>(w, h);
    params.m_data.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    return params;
}

Varn::Vector<Varn::Math::Aabb<float>> WaterBoxes(std::initializer_list<Varn::Math::Aabb<float>> boxes)
{
    return Varn::Vector<Varn::Math::Aabb<float>>(boxes.begin(), boxes.end());
}

// Cells 2..14 x 2..10 of a 16 x 12 grid are water.
Varn::Math::Aabb<float> MiddleWater()
{
    return Varn::Math::Aabb<float>(WaterV3(8.5f, 6.5f, 0), WaterV3(6.0f, 4.0f, 1));
}

TEST(ShallowWaterTest, TheFixtureReadsAndMakesItsGrid)
{
    SimulationParams params;
    ASSERT_TRUE(ReadWaterBytes(ReadWaterFixture("small.water"), params));
    EXPECT_EQ(WaterV3(100, 200, 0), params.m_origin);
    EXPECT_FLOAT_EQ(16.0f, params.m_size.x);
    EXPECT_FLOAT_EQ(12.0f, params.m_size.y);
    EXPECT_EQ("water_small", std::string(params.m_texture.c_str()));
    ASSERT_EQ(192u, params.m_data.size());
    EXPECT_FLOAT_EQ(0.0f, params.m_data[7].z);
    EXPECT_FLOAT_EQ(0.5f, params.m_data[8].z);
    // Without a configuration the defaults hold.
    EXPECT_FLOAT_EQ(2.0f, params.m_gridResolution);
    EXPECT_FLOAT_EQ(10.0f, params.m_level);
    EXPECT_FLOAT_EQ(6.0f, params.m_amplitude);

    ShallowWaterResolver solver;
    params.m_gridResolution = 1.0f;
    ASSERT_TRUE(solver.Initialise(
        nullptr, params,
        WaterBoxes({Varn::Math::Aabb<float>(WaterV3(108.5f, 206.5f, 0), WaterV3(6, 4, 1))})));
    EXPECT_EQ(16, solver.GetSize().x);
    EXPECT_EQ(12, solver.GetSize().y);
    // The displayed height is the field's swing plus the file's offset.
    EXPECT_FLOAT_EQ(0.0f, solver.HeightAt(WaterCell{7, 3}));
    EXPECT_FLOAT_EQ(0.5f, solver.HeightAt(WaterCell{8, 3}));
    EXPECT_EQ(WaterV3(103, 205, 0), solver.CellToWorld(WaterCell{3, 5}));

    // A file cut short does not read.
    const std::string bytes = ReadWaterFixture("small.water");
    SimulationParams cut;
    EXPECT_FALSE(ReadWaterBytes(bytes.substr(0, bytes.size() - 7), cut));
    EXPECT_FALSE(ReadWaterBytes(std::string(), cut));
}

TEST(ShallowWaterTest, ParametersThatCannotMakeAGridAreRefusedWithALogLine)
{
    struct Case
    {
        const char* what;
        SimulationParams params;
        const char* logged;
    };
    SimulationParams shortData = WaterArea(16, 12);
    shortData.m_data.resize(100);
    SimulationParams empty = WaterArea(0, 0);
    SimulationParams thin = WaterArea(16, 2);
    SimulationParams notANumber = WaterArea(16, 12);
    notANumber.m_size.x = std::nanf("");
    const Case cases[] = {
        {"data shorter than the size needs", shortData, "holds 100 records where \"size\" needs 192"},
        {"0 x 0", empty, "0 x 0 cells is under 3 cells a side"},
        {"2 rows", thin, "16 x 2 cells is under 3 cells a side"},
        {"NaN size", notANumber, "under 3 cells a side"},
    };
    for (const Case& c : cases)
    {
        ShallowWaterResolver solver;
        LogCapture log;
        EXPECT_FALSE(solver.Initialise(nullptr, c.params, WaterBoxes({MiddleWater()}))) << c.what;
        EXPECT_NE(std::string::npos, log.Take().find(c.logged)) << c.what;
        EXPECT_FALSE(solver.IsInitialised()) << c.what;
        // An uninitialised solver steps and splashes as nothing.
        EXPECT_TRUE(solver.Step(0.1f).is_ready()) << c.what;
        solver.ApplyImpulse(2.0f, WaterV3(5, 5, 0), 1.0f);
    }
}

TEST(ShallowWaterTest, TheGridItsRegionsShoresAndClampedQueries)
{
    // A resolution of 0.5 becomes 1: 16 x 12 cells over 16 x 12 units.
    SimulationParams params = WaterArea(16, 12, 0.5f);
    ShallowWaterResolver solver;
    ASSERT_TRUE(solver.Initialise(nullptr, params, WaterBoxes({MiddleWater()})));
    EXPECT_FLOAT_EQ(1.0f, solver.GetParams().m_gridResolution);
    ASSERT_EQ(1u, solver.GetRegions().size());
    const Tarvik::SimulationRegion region = solver.GetRegions()[0];
    EXPECT_EQ(2, region.x0);
    EXPECT_EQ(2, region.y0);
    EXPECT_EQ(14, region.x1);
    EXPECT_EQ(10, region.y1);
    EXPECT_EQ(12 * 8, std::count(solver.GetWaterMask().begin(), solver.GetWaterMask().end(), 1));
    // One dry run along each side: below, above, left, right.
    ASSERT_EQ(4u, solver.GetBoundaries().size());
    EXPECT_EQ(1, solver.GetBoundaries()[0].side);
    EXPECT_EQ(2, solver.GetBoundaries()[0].startY);
    EXPECT_EQ(14, solver.GetBoundaries()[0].endX);
    EXPECT_EQ(0, solver.GetBoundaries()[1].side);
    EXPECT_EQ(10, solver.GetBoundaries()[1].startY);

    // Positions outside the grid clamp to the cells 1 and size - 2.
    const struct
    {
        WaterV3 at;
        int32_t x, y;
    } positions[] = {{{-50, -50, 0}, 1, 1},
                     {{500, 3.5f, 0}, 14, 3},
                     {{7.9f, 900, 0}, 7, 10},
                     {{std::nanf(""), 2, 0}, 1, 2}};
    for (const auto& p : positions)
    {
        const WaterCell cell = solver.WorldToCell(p.at);
        EXPECT_EQ(p.x, cell.x);
        EXPECT_EQ(p.y, cell.y);
    }
    // Queries of cells past the grid read its border, never past it.
    EXPECT_FLOAT_EQ(solver.HeightAt(WaterCell{15, 11}), solver.HeightAt(WaterCell{1000, 1000}));
    EXPECT_FLOAT_EQ(0.0f, solver.GetVelocity(WaterCell{-4, 99}).x);
}

TEST(ShallowWaterTest, SplashesSetClampedHeightsOnlyWhereTheirCornersMeetWater)
{
    SimulationParams params = WaterArea(16, 12);
    params.m_amplitude = 6.0f;
    ShallowWaterResolver solver;
    ASSERT_TRUE(solver.Initialise(nullptr, params, WaterBoxes({MiddleWater()})));
    const float level = params.m_level;

    // Centre pushed down by the power, the rim raised by it (cos of pi d + pi).
    solver.ApplyImpulse(2.0f, WaterV3(8, 6, 0), 1.0f);
    EXPECT_FLOAT_EQ(level - 1.0f, solver.GetHeights()[8 + 6 * 16]);
    EXPECT_FLOAT_EQ(level + 1.0f, solver.GetHeights()[10 + 6 * 16]);
    EXPECT_NEAR(level, solver.GetHeights()[9 + 6 * 16], 1e-5f);
    // It sets, it does not add: the same splash again gives the same field.
    const Varn::Vector<float> once = solver.GetHeights();
    solver.ApplyImpulse(2.0f, WaterV3(8, 6, 0), 1.0f);
    EXPECT_EQ(once, solver.GetHeights());

    // Never beyond level +- amplitude / 2.
    solver.ApplyImpulse(2.0f, WaterV3(6, 6, 0), 100.0f);
    EXPECT_FLOAT_EQ(level - 3.0f, solver.GetHeights()[6 + 6 * 16]);
    EXPECT_FLOAT_EQ(level + 3.0f, solver.GetHeights()[8 + 6 * 16]);

    // A block whose four corners are dry changes nothing, water inside or not.
    ShallowWaterResolver island;
    ASSERT_TRUE(island.Initialise(nullptr, params,
                                  WaterBoxes({Varn::Math::Aabb<float>(WaterV3(8, 6, 0), WaterV3(1, 1, 1))})));
    const Varn::Vector<float> before = island.GetHeights();
    island.ApplyImpulse(4.0f, WaterV3(8, 6, 0), 2.0f);
    EXPECT_EQ(before, island.GetHeights());
}

TEST(ShallowWaterTest, AFlatFieldStaysFlatAndASplashSpreadsInsideTheRegionsOnly)
{
    SimulationParams params = WaterArea(16, 12);
    ShallowWaterResolver solver;
    ASSERT_TRUE(solver.Initialise(nullptr, params, WaterBoxes({MiddleWater()})));
    for (int32_t i = 0; i < 20; ++i)
        solver.Step(1.0f / 30.0f).get();
    for (const float h : solver.GetHeights())
        ASSERT_EQ(params.m_level, h);

    solver.ApplyImpulse(1.5f, WaterV3(8, 6, 0), 1.0f);
    const float neighbour = solver.GetHeights()[11 + 6 * 16];
    for (int32_t i = 0; i < 20; ++i)
        solver.Step(1.0f / 30.0f).get();
    EXPECT_NE(neighbour, solver.GetHeights()[11 + 6 * 16]) << "the wave reached further cells";
    // Cells no region or shore reaches keep the level: the corner and the
    // first cell beyond the upper side (a closed wall).
    EXPECT_EQ(params.m_level, solver.GetHeights()[0]);
    EXPECT_EQ(params.m_level, solver.GetHeights()[5 + 10 * 16]);
    for (const float h : solver.GetHeights())
    {
        ASSERT_GE(h, params.m_level - params.m_amplitude / 2);
        ASSERT_LE(h, params.m_level + params.m_amplitude / 2);
    }
}

TEST(ShallowWaterTest, SplashesFromAnotherThreadDuringStepsWaitForTheStepsEnd)
{
    SimulationParams params = WaterArea(64, 64);
    ShallowWaterResolver solver;
    Varn::Vector<Varn::Math::Aabb<float>> boxes;
    for (int32_t i = 0; i < 4; ++i)
        boxes.push_back(Varn::Math::Aabb<float>(WaterV3(8.0f + 16.0f * i, 32, 0), WaterV3(7, 28, 1)));
    ASSERT_TRUE(solver.Initialise(nullptr, params, boxes));
    std::atomic<bool> stop(false);
    std::atomic<int32_t> splashes(0);
    std::thread game(
        [&]
        {
            while (!stop.load())
            {
                solver.ApplyImpulse(3.0f, WaterV3(8.0f + (splashes.load() % 50), 32, 0), 0.5f);
                splashes.fetch_add(1);
            }
        });
    // The steps begin once the game thread splashes: on a busy machine it
    // may not have run at all before forty short steps are over.
    while (splashes.load() == 0)
        std::this_thread::yield();
    for (int32_t i = 0; i < 40; ++i)
        solver.Step(1.0f / 30.0f).get();
    stop.store(true);
    game.join();
    EXPECT_EQ(0u, solver.GetPendingSplashCount()) << "held splashes are applied when their step ends";

    // A splash made while a step runs is in the field once the step is done.
    boost::future<void> step = solver.Step(1.0f / 30.0f);
    solver.ApplyImpulse(2.0f, WaterV3(40, 32, 0), 1.0f);
    step.get();
    EXPECT_FLOAT_EQ(params.m_level - 1.0f, solver.GetHeights()[40 + 32 * 64]);
}

TEST(ShallowWaterTest, UploadsCarryTheirOwnCopyAndTheStagingBufferOnlyGrows)
{
    Varn::GraphicsCommandBuffer commands;
    // A solver that never made a grid still queues an upload, of nothing.
    ShallowWaterResolver none;
    none.SyncTexture(&commands);
    EXPECT_EQ(1u, commands.GetCount());

    SimulationParams big = WaterArea(32, 24);
    ShallowWaterResolver large;
    ASSERT_TRUE(large.Initialise(
        nullptr, big, WaterBoxes({Varn::Math::Aabb<float>(WaterV3(16, 12, 0), WaterV3(10, 8, 1))})));
    EXPECT_GE(ShallowWaterResolver::GetStagingBuffer().size(), 32u * 24u);

    SimulationParams small = WaterArea(16, 12);
    small.m_data[3 + 2 * 16].z = 0.25f;
    ShallowWaterResolver smaller;
    ASSERT_TRUE(smaller.Initialise(nullptr, small, WaterBoxes({MiddleWater()})));
    smaller.ApplyImpulse(2.0f, WaterV3(8, 6, 0), 1.0f);
    const Tarvik::SynchronizeWaterDataCmd* upload = smaller.SyncTexture(&commands);
    ASSERT_NE(nullptr, upload);
    EXPECT_GE(ShallowWaterResolver::GetStagingBuffer().size(), 32u * 24u)
        << "a smaller grid does not shrink it";
    // The copy holds the first width x height records: the displayed heights.
    ASSERT_EQ(16u * 12u, upload->GetHeights().size());
    EXPECT_FLOAT_EQ(-1.0f, upload->GetHeights()[8 + 6 * 16].z);
    EXPECT_FLOAT_EQ(0.25f, upload->GetHeights()[3 + 2 * 16].z);
    EXPECT_FLOAT_EQ(0.0f, upload->GetHeights()[3 + 2 * 16].w);

    // The staging buffer written again for the next frame leaves this copy as it was.
    smaller.ApplyImpulse(2.0f, WaterV3(8, 6, 0), 2.0f);
    ASSERT_NE(nullptr, smaller.SyncTexture(&commands));
    EXPECT_FLOAT_EQ(-2.0f, ShallowWaterResolver::GetStagingBuffer()[8 + 6 * 16].z);
    EXPECT_FLOAT_EQ(-1.0f, upload->GetHeights()[8 + 6 * 16].z);
    EXPECT_EQ(3u, commands.GetCount());
    commands.Clear();
}

TEST(ShallowWaterTest, TheDebugCommandsToggle)
{
    ShallowWaterResolver solver;
    Varn::Console& console = Varn::Console::Instance();
    EXPECT_FALSE(solver.IsDebugBounds());
    console.Execute(Varn::UtfString("r_debug_water_bounds"));
    EXPECT_TRUE(solver.IsDebugBounds());
    console.Execute(Varn::UtfString("r_debug_water_bounds"));
    EXPECT_FALSE(solver.IsDebugBounds());
    console.Execute(Varn::UtfString("r_debug_water_regions"));
    EXPECT_TRUE(solver.IsDebugRegions());
}

TEST(ShallowWaterTest, WaterDataIsBoundWithOrWithoutTheFetchParameters)
{
    VarnTest::HeadlessOgre ogre;
    Tarvik::RenderingState rendering;
    const Ogre::TexturePtr texture = VarnTest::MakeNullTexture("water_buffer_0");
    const float step[2] = {1.0f / 16.0f, 1.0f / 12.0f};
    EXPECT_FALSE(Tarvik::BindWaterData(rendering, texture, step));
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        ASSERT_NE(nullptr, rendering.GetCompositorFrame(frame));
        EXPECT_EQ(texture, rendering.GetCompositorFrame(frame)->GetValue("water_data")) << frame;
    }

    // A root without a render system has no program manager: one of its own.
    std::unique_ptr<Ogre::GpuProgramManager> own;
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        own.reset(new Ogre::GpuProgramManager());
    Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
    ASSERT_NE(nullptr, programs);
    Ogre::GpuSharedParametersPtr shared = programs->createSharedParameters("water_fetch_params");
    shared->addConstantDefinition("cGridStep", Ogre::GCT_FLOAT2);
    EXPECT_TRUE(Tarvik::BindWaterData(rendering, texture, step));
    const float* written = shared->getFloatPointer(shared->getConstantDefinition("cGridStep").physicalIndex);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, written[0]);
    EXPECT_FLOAT_EQ(1.0f / 12.0f, written[1]);
    shared.reset();
}
} // namespace
