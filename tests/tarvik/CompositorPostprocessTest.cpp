// labels: unit
// The game's compositor hooks: shadow render targets take the size, and
// shadow passes the depth biases, of the shadow quality setting while the
// scripts are read; the graph listener adds up the frame times.
#include <gtest/gtest.h>

#include "tarvik/app/CompositorPostprocess.h"
#include "varn/app/config/Config.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"

namespace
{
// The live configuration with the given keys, released at the end.
class LiveConfig
{
public:
    LiveConfig() : m_config(Varn::Config::Acquire()) {}
    ~LiveConfig()
    {
        m_config = nullptr;
        Varn::Config::Release();
    }
    Varn::Config& operator*() { return *m_config; }

private:
    Varn::IntrusivePtr<Varn::Config> m_config;
};

Varn::CompositorRenderTargetDesc MakeTarget(const char* name)
{
    Varn::CompositorRenderTargetDesc target(name, 0.5f, 0.25f, "depth", 7);
    target.m_textures.push_back({"moments", 12});
    target.m_depthPool = 3;
    target.m_final = true;
    return target;
}

TEST(CompositorPostprocess, ShadowQualityLevelsSizeShadowTargetsAndBiasShadowPasses)
{
    const struct
    {
        const char* quality;
        float size;
        float constBias;
        float slopeBias;
    } cases[] = {
        {"ultra", 4096.0f, 0.0f, 4.0f},
        {"low", 1024.0f, 0.0f, 1.0f},
        // "custom" without its own keys takes their defaults.
        {"custom", 1536.0f, 2.5f, 2.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        LiveConfig config;
        (*config).Set("r_shadow_quality", c.quality);
        Tarvik::CompositorPostprocess postprocess;

        // "shadow" after other characters counts.
        Varn::CompositorRenderTargetDesc target = MakeTarget("sun_shadow_map");
        postprocess.OnRenderTarget(target);
        EXPECT_STREQ("sun_shadow_map", target.m_name.c_str());
        EXPECT_EQ(c.size, target.m_width);
        EXPECT_EQ(c.size, target.m_height);
        ASSERT_EQ(2u, target.m_textures.size());
        EXPECT_STREQ("depth", target.m_textures[0].name.c_str());
        EXPECT_EQ(7, target.m_textures[0].format);
        EXPECT_STREQ("moments", target.m_textures[1].name.c_str());
        EXPECT_EQ(12, target.m_textures[1].format);
        EXPECT_EQ(3, target.m_depthPool);
        // The rebuilt description does not keep the further attribute.
        EXPECT_FALSE(target.m_final);

        Varn::CompositorPassShadowDesc shadow;
        postprocess.OnPass(shadow);
        EXPECT_EQ(c.constBias, shadow.m_constBias);
        EXPECT_EQ(c.slopeBias, shadow.m_slopeBias);
    }
}

TEST(CompositorPostprocess, CustomKeysApplyAtTheNextDefinition)
{
    LiveConfig config;
    (*config).Set("r_shadow_quality", "custom");
    (*config).Set("shadow_texture_width", "512");
    (*config).Set("shadow_texture_height", "256");
    (*config).Set("shadow_const_bias", "1.5");
    (*config).Set("shadow_slope_bias", "0.5");
    Tarvik::CompositorPostprocess postprocess;
    Varn::CompositorRenderTargetDesc target = MakeTarget("shadow");
    postprocess.OnRenderTarget(target);
    EXPECT_EQ(512.0f, target.m_width);
    EXPECT_EQ(256.0f, target.m_height);
    Varn::CompositorPassShadowDesc shadow;
    postprocess.OnPass(shadow);
    EXPECT_EQ(1.5f, shadow.m_constBias);
    EXPECT_EQ(0.5f, shadow.m_slopeBias);

    (*config).Set("r_shadow_quality", "medium");
    postprocess.OnRenderTarget(target);
    EXPECT_EQ(1536.0f, target.m_width);
}

TEST(CompositorPostprocess, OtherTargetsAndPassesAreLeftAlone)
{
    LiveConfig config;
    (*config).Set("r_shadow_quality", "ultra");
    Tarvik::CompositorPostprocess postprocess;
    // The name test is case-sensitive.
    for (const char* name : {"Shadow_map", "SHADOW", "gbuffer"})
    {
        Varn::CompositorRenderTargetDesc target = MakeTarget(name);
        postprocess.OnRenderTarget(target);
        EXPECT_EQ(0.5f, target.m_width) << name;
        EXPECT_EQ(0.25f, target.m_height) << name;
        EXPECT_TRUE(target.m_final) << name;
    }
    // A scene pass is no shadow pass, whatever it holds.
    Varn::CompositorPassRenderSceneDesc scene;
    postprocess.OnPass(scene);
    EXPECT_EQ(Varn::RENDER_SCENE, scene.m_type);
    Varn::CompositorPassShadowDesc shadow;
    shadow.m_type = Varn::QUAD;
    shadow.m_constBias = 0.75f;
    shadow.m_slopeBias = 1.25f;
    postprocess.OnPass(shadow);
    EXPECT_EQ(0.75f, shadow.m_constBias);
    EXPECT_EQ(1.25f, shadow.m_slopeBias);
}

TEST(CompositorPostprocess, TheLoadersParserHoldsEachListenerOnce)
{
    Varn::CompositorDescDb database;
    Varn::CompositorScriptLoader loader(&database, 1338.0f);
    EXPECT_EQ(1338.0f, loader.getLoadingOrder());
    ASSERT_EQ(1u, loader.getScriptPatterns().size());
    EXPECT_EQ("*.compositor", loader.getScriptPatterns()[0]);
    Tarvik::CompositorPostprocess other;
    loader.GetParser().AddListener(&Tarvik::ShadowPostprocess());
    loader.GetParser().AddListener(&other);
    loader.GetParser().AddListener(&Tarvik::ShadowPostprocess());
    loader.GetParser().AddListener(nullptr);
    EXPECT_EQ(2u, loader.GetParser().GetListeners().size());
    EXPECT_EQ(1u, loader.GetParser().GetListeners().count(&Tarvik::ShadowPostprocess()));
}

TEST(CompositorListener, AddsUpTheTimeOfEveryFrame)
{
    Tarvik::CompositorListener listener(nullptr);
    Varn::CompositorGraph::Listener& asGraphListener = listener;
    asGraphListener.OnFrameStart(Varn::IdString("one_player"), 0.25f);
    asGraphListener.OnFrameEnd(Varn::IdString("one_player"));
    asGraphListener.OnFrameStart(Varn::IdString("gui"), 0.5f);
    EXPECT_EQ(0.75f, listener.GetTotalTime());
}
} // namespace
