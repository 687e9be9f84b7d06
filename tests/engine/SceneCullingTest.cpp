// labels: unit
// Culling of a frame on the task pool: the 16-chunk split, joins in chunk
// order whatever the scheduling, layer and shadow filters, the shadow-light
// stage with a declined light, and which lights a camera sees.
#include <gtest/gtest.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "varn/entity/component/LightComp.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/SceneCulling.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
TEST(SceneCullingTest, SplitsIntoAtMostSixteenChunks)
{
    struct Case
    {
        uint32_t entities;
        uint32_t size;
        uint32_t count;
        uint32_t firstEmptyChunk;
    };
    const Case cases[] = {{17, 2, 16, 9}, {5, 1, 5, 5}, {16, 1, 16, 16}, {0, 0, 0, 0}, {33, 3, 16, 11}};
    for (const Case& c : cases)
    {
        const CullingSplit split = CullingSplit::For(c.entities);
        EXPECT_EQ(split.chunkSize, c.size) << c.entities;
        EXPECT_EQ(split.chunkCount, c.count) << c.entities;
        uint32_t covered = 0;
        for (uint32_t chunk = 0; chunk < split.chunkCount; ++chunk)
        {
            uint32_t first = 0;
            uint32_t end = 0;
            split.GetRange(chunk, c.entities, first, end);
            EXPECT_EQ(first == end, chunk >= c.firstEmptyChunk) << c.entities << " chunk " << chunk;
            if (first < end)
            {
                EXPECT_EQ(first, covered);
            }
            covered += end - first;
        }
        EXPECT_EQ(covered, c.entities);
    }
}

TEST(SceneCullingTest, TheLastChunkJoinsAfterEveryChunkOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        std::vector<int> seen(17, 0);
        std::vector<uint32_t> chunksRun;
        int joins = 0;
        std::vector<int> seenAtJoin;
        RunChunked(
            17,
            [&](uint32_t, uint32_t first, uint32_t end)
            {
                for (uint32_t i = first; i < end; ++i)
                    ++seen[i];
            },
            [&]
            {
                ++joins;
                seenAtJoin = seen;
            })
            .get();
        EXPECT_EQ(joins, 1);
        EXPECT_EQ(seenAtJoin, std::vector<int>(17, 1));
    }
    // With nothing to split the join still runs.
    int joins = 0;
    RunChunked(
        0, [](uint32_t, uint32_t, uint32_t) { FAIL(); }, [&] { ++joins; })
        .get();
    EXPECT_EQ(joins, 1);
}

// Entities 0..n-1 in the frustum, each with the proxies listed for it.
class FakeScene : public CullingSource
{
public:
    std::vector<std::vector<CullingProxy>> proxies;
    std::map<uint32_t, Math::Aabb<float>> bounds;

    void QueryFrustum(const Math::Frustum<float>&, std::vector<Entity>& out) const override
    {
        for (uint32_t i = 0; i < proxies.size(); ++i)
            out.push_back(Entity(i));
    }
    void GetProxies(Entity entity, std::vector<CullingProxy>& out) const override
    {
        const auto& list = proxies[entity.GetIndex()];
        out.insert(out.end(), list.begin(), list.end());
    }
    bool GetWorldBounds(Entity entity, Math::Aabb<float>& box) const override
    {
        auto it = bounds.find(entity.GetIndex());
        if (it == bounds.end())
            return false;
        box = it->second;
        return true;
    }
};

// Distinct proxy addresses.
int g_proxies[64];

TEST(SceneCullingTest, CameraListsFollowChunkOrderAndFilters)
{
    constexpr uint32_t LAYER = 1u << 3;
    FakeScene scene;
    scene.proxies.resize(17);
    for (uint32_t i = 0; i < 17; ++i)
        scene.proxies[i].push_back({&g_proxies[i], LAYER, true, false, false});
    scene.proxies[2][0].visibilityMask = ~LAYER; // another camera's layer
    scene.proxies[4][0].visible = false;
    scene.proxies[6][0].isParticle = true;   // listed, not marked used
    scene.proxies[8][0].castsShadows = true; // has bounds
    scene.proxies[9][0].castsShadows = true; // has none
    scene.proxies[16].push_back({&g_proxies[40], LAYER, true, true, false});
    scene.bounds[8] = Math::Aabb<float>(Vec3(0, 0, 0), Vec3(1, 1, 1));
    scene.bounds[16] = Math::Aabb<float>(Vec3(10, 0, 0), Vec3(1, 1, 1));

    for (int round = 0; round < 50; ++round)
    {
        CameraCullResult result;
        UsedRenderables used;
        CullCameraRenderables(scene, Math::Frustum<float>(), LAYER, result, used).get();
        std::vector<const void*> expected;
        for (uint32_t i = 0; i < 17; ++i)
        {
            if (i != 2 && i != 4)
                expected.push_back(&g_proxies[i]);
        }
        expected.push_back(&g_proxies[40]);
        ASSERT_EQ(result.renderables, expected);
        EXPECT_FALSE(used.Contains(&g_proxies[2]));
        EXPECT_FALSE(used.Contains(&g_proxies[6]));
        EXPECT_TRUE(used.Contains(&g_proxies[40]));
        EXPECT_EQ(used.GetCount(), expected.size() - 1);
        EXPECT_EQ(result.casterBox.GetMin().x, -1.0f);
        EXPECT_EQ(result.casterBox.GetMax().x, 11.0f);
    }
}

TEST(SceneCullingTest, ShadowCastersNeedTheLayerAndTheShadowFlag)
{
    constexpr uint32_t LAYER = 1u;
    FakeScene scene;
    scene.proxies = {{{&g_proxies[0], LAYER, true, true, false}, {&g_proxies[1], LAYER, true, false, false}},
                     {{&g_proxies[2], 2u, true, true, false}},
                     {{&g_proxies[3], LAYER, false, true, false}},
                     {{&g_proxies[4], LAYER, true, true, false}}};
    std::vector<const void*> casters;
    UsedRenderables used;
    CullShadowCasters(scene, Math::Frustum<float>(), LAYER, casters, used).get();
    EXPECT_EQ(casters, (std::vector<const void*>{&g_proxies[0], &g_proxies[4]}));
    EXPECT_EQ(used.GetCount(), 2u);
}

TEST(SceneCullingTest, ADeclinedShadowLightGetsNoCastersAndTheStageCompletes)
{
    constexpr uint32_t LAYER = 1u;
    FakeScene scene;
    scene.proxies = {{{&g_proxies[0], LAYER, true, true, false}}};
    for (int round = 0; round < 100; ++round)
    {
        std::vector<std::vector<const void*>> casters(3);
        UsedRenderables used;
        std::vector<uint32_t> prepared;
        RunShadowLightStage(
            3,
            [&](uint32_t light)
            {
                prepared.push_back(light);
                return light != 1;
            },
            [&](uint32_t light)
            { return CullShadowCasters(scene, Math::Frustum<float>(), LAYER, casters[light], used); })
            .get();
        EXPECT_EQ(prepared, (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(casters[0].size(), 1u);
        EXPECT_TRUE(casters[1].empty());
        EXPECT_EQ(casters[2].size(), 1u);
    }
    // Every light declined, and no light at all.
    RunShadowLightStage(
        2, [](uint32_t) { return false; }, [](uint32_t) { return boost::make_ready_future(); })
        .get();
    RunShadowLightStage(
        0, [](uint32_t) { return true; }, [](uint32_t) { return boost::make_ready_future(); })
        .get();
}

std::unique_ptr<LightProxy> MakeLight(uint32_t type, bool active, float range, bool shadows)
{
    LightComp comp;
    comp.m_type = type;
    comp.m_isActive = active;
    comp.m_lightRange = range;
    comp.m_flag = shadows ? 1 : 0;
    return std::make_unique<LightProxy>(Entity(1), comp);
}

TEST(LightVisibilityTest, KindsActivityAndTheRangeSphere)
{
    // A camera at the origin looking along -Z, near plane at z = -0.1.
    CameraProxy camera(nullptr, Entity(1), UtfString("view"));
    const Math::Frustum<float> frustum = camera.GetFrustum();
    struct Case
    {
        uint32_t type;
        bool active;
        float range;
        Vec3 position;
        bool visible;
    };
    const Case cases[] = {
        {0, true, 1.0f, Vec3(0, 0, -10), true},    // inside
        {0, false, 1.0f, Vec3(0, 0, -10), false},  // inactive
        {0, true, 1.0f, Vec3(0, 0, 5), false},     // behind, out of range
        {0, true, 5.2f, Vec3(0, 0, 5), true},      // behind, reaching in
        {0, true, 1.0f, Vec3(0, 0, 0.9f), true},   // touching the near plane from outside
        {1, true, 0.0f, Vec3(0, 0, 500), true},    // directional
        {1, false, 0.0f, Vec3(0, 0, -10), false},  // inactive directional
        {2, true, 100.0f, Vec3(0, 0, -10), false}, // spot lights are never collected
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeLight(c.type, c.active, c.range, false)->IsVisibleFrom(frustum, c.position), c.visible)
            << c.type << " " << c.position.z;
}

TEST(LightVisibilityTest, CollectsInListOrderWithTheShadowCasters)
{
    CameraProxy camera(nullptr, Entity(1), UtfString("view"));
    // Without nodes the lights stand at the origin, behind the near plane.
    auto sun = MakeLight(1, true, 0.0f, true);
    auto lamp = MakeLight(0, true, 0.5f, true);
    auto candle = MakeLight(0, true, 2.0f, false);
    auto shadowlessSun = MakeLight(1, true, 0.0f, false);
    std::vector<const LightProxy*> visible;
    std::vector<const LightProxy*> shadows;
    CollectVisibleLights({lamp.get(), sun.get(), candle.get(), shadowlessSun.get()}, nullptr,
                         camera.GetFrustum(), visible, shadows);
    EXPECT_EQ(visible,
              (std::vector<const LightProxy*>{lamp.get(), sun.get(), candle.get(), shadowlessSun.get()}));
    // A directional light from a component casts shadows whatever it held.
    EXPECT_EQ(shadows, (std::vector<const LightProxy*>{lamp.get(), sun.get(), shadowlessSun.get()}));
}
} // namespace
