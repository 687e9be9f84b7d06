// labels: display
// The three debug overlays drawn by the GUI render pass on a 16:9 window
// with the sample data's fonts: the console open with its lines and a box
// of candidates, the profiler's table in const mode with a plot, and the
// sound panel with its markers. The pictures go to the tests' build
// directory (overlay_console.png, overlay_profiler.png, overlay_sound.png).
#include <gtest/gtest.h>

#include <Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "GuiDataMaterials.h"
#include "GuiFonts.h"
#include "GuiFrameCapture.h"
#include "support/RecordingAudio.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/font/Font.h"
#include "varn/gui/overlay/ConsoleGui.h"
#include "varn/gui/overlay/ProfilerGui.h"
#include "varn/gui/overlay/SoundGui.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/perf/Profiler.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/SoundDef.h"

namespace
{
using namespace Varn;

constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";

class OverlayPictureTest : public ::testing::Test
{
protected:
    OverlayPictureTest()
        : m_ogre("overlay-picture", Ogre::ColourValue::Black, WIDTH, HEIGHT),
          m_overlays(VarnTest::OverlaysWithSystemFonts()), m_materials(*m_ogre.Root())
    {
        for (const char* name : {"gui/default", "gui/no_texture", "gui/stencil_no_texture"})
            m_materials.Load(name);
        VarnTest::CreateGuiManagerWithDataSizes();
        VarnTest::LoadGuiFonts(m_materials);
        MemoryStream styles;
        VarnTest::FillStream(styles, VarnTest::ReadFile(DATA + "/gui/styles.kvp"));
        GuiDatabase::Instance()->LoadStylesFromStream(styles);
        for (const char* file :
             {"/gui/console.gui", "/gui/engine/graph_performance_1.gui", "/gui/engine/sound.gui"})
        {
            MemoryStream stream;
            VarnTest::FillStream(stream, VarnTest::ReadFile(DATA + file));
            EXPECT_FALSE(GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_scene.reset(new GuiScene(false));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
    }
    ~OverlayPictureTest() override
    {
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
        FontManager::DestroyInstance();
    }

    void Draw(const char* picture)
    {
        const std::string path = std::string(VARN_TEST_BINARY_DIR) + "/" + picture;
        m_rgb = VarnTest::DrawGuiFrame(*m_scene, m_host, *m_pass, m_ogre, WIDTH, HEIGHT, path);
        ASSERT_EQ(m_rgb.size(), size_t(WIDTH) * HEIGHT * 3);
        std::cout << "Picture: " << path << std::endl;
    }
    // The pixel at a point of the 1920 x 1080 design.
    std::vector<int> At(float x, float y) const
    {
        const unsigned px = static_cast<unsigned>(x * WIDTH / 1920.0f);
        const unsigned py = static_cast<unsigned>(y * HEIGHT / 1080.0f);
        const uint8_t* p = m_rgb.data() + (py * WIDTH + px) * 3;
        return {p[0], p[1], p[2]};
    }
    // Whether any pixel of a design rectangle is brighter than the threshold.
    bool AnyLit(float x0, float y0, float x1, float y1, int threshold = 120) const
    {
        for (unsigned py = unsigned(y0 * HEIGHT / 1080.0f); py < unsigned(y1 * HEIGHT / 1080.0f); ++py)
            for (unsigned px = unsigned(x0 * WIDTH / 1920.0f); px < unsigned(x1 * WIDTH / 1920.0f); ++px)
            {
                const uint8_t* p = m_rgb.data() + (py * WIDTH + px) * 3;
                if (std::max({p[0], p[1], p[2]}) > threshold)
                    return true;
            }
        return false;
    }

    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<Ogre::OverlaySystem> m_overlays;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    std::vector<uint8_t> m_rgb;
};

TEST_F(OverlayPictureTest, TheConsoleOpenWithLinesAndCandidates)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    for (const char* word : {"profiler", "profiler_plot", "profiler_mask", "profiler_sort"})
        Console::Instance().GetDict().Add(word);
    ConsoleGui console;
    console.SetScene(m_scene.get());
    InputContextWin32 input;
    input.AddListener(&console);
    for (int i = 0; i < 6; ++i)
        Console::Instance().Print(("Line " + std::to_string(i) + " of the console").c_str());
    input.Broadcast(InputEvent::MakeButtonUp(ControllerId::Keyboard(), ConsoleGui::CONSOLE_KEY));
    for (const char* text : {"p", "r", "o", "f"})
        input.Broadcast(InputEvent::MakeText(text, text));
    console.Update();
    input.RemoveListener(&console);
    ASSERT_TRUE(console.IsOpen());
    Draw("overlay_console.png");

    // The window's dark blue behind the lines, the input bar, the grey
    // candidate box of four lines, and ink on the newest line and the prompt.
    const std::vector<int> back = At(1800.0f, 200.0f);
    EXPECT_GT(back[2], back[0]) << back[0] << "," << back[1] << "," << back[2];
    EXPECT_LT(back[2], 60);
    const std::vector<int> bar = At(1800.0f, 425.0f);
    EXPECT_GT(bar[2], 60) << bar[0] << "," << bar[1] << "," << bar[2];
    const std::vector<int> box = At(480.0f, 520.0f);
    EXPECT_NEAR(box[0], box[2], 4);
    EXPECT_GT(box[0], 25);
    EXPECT_LT(At(480.0f, 540.0f + 20.0f)[0], 10) << "the box ends after four candidates";
    EXPECT_TRUE(AnyLit(16.0f, 382.0f, 400.0f, 406.0f)) << "the newest line";
    EXPECT_TRUE(AnyLit(16.0f, 414.0f, 120.0f, 440.0f)) << "the prompt";
    EXPECT_TRUE(AnyLit(24.0f, 446.0f, 300.0f, 530.0f)) << "the candidates";
}

TEST_F(OverlayPictureTest, TheProfilerTableAndPlot)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    IntrusivePtr<Config> config = Config::Acquire();
    config->Set("profiler_scale_mode", "const");
    config->Set("profiler_scale_max", "30");
    config->Set("profiler_plot", "frame render");
    static const char frame[] = "frame";
    static const char render[] = "render";
    {
        ProfilerGui profiler;
        profiler.SetScene(m_scene.get());
        profiler.Show();
        ProfilerCollectPlugin nothing;
        for (int i = 1; i <= 400; ++i)
        {
            ProfileSection a(reinterpret_cast<uint64_t>(frame), ProfileSection::TYPE_SECTION, 1);
            a.last = 0.015f + 0.005f * float((i / 20) % 3);
            a.calls = float(i);
            ProfileSection b(reinterpret_cast<uint64_t>(render), ProfileSection::TYPE_SECTION, 1);
            b.last = 0.006f;
            b.calls = float(i);
            profiler.AddSample(a);
            profiler.AddSample(b);
            profiler.Update(i == 400 ? 1.0f : 0.0f, nothing);
        }
        ASSERT_EQ(2u, profiler.GetRows().size());
        Draw("overlay_profiler.png");
        // The first row's bar (frame, about 19 ms) reaches past its middle;
        // the second's (render, 6 ms) stays short.
        const std::vector<int> start = At(45.0f, 68.0f);
        EXPECT_GT(start[1], start[0] + 60) << start[0] << "," << start[1] << "," << start[2];
        EXPECT_GT(At(200.0f, 68.0f)[1], 100);
        EXPECT_LT(At(300.0f, 68.0f)[1], 100);
        EXPECT_GT(At(50.0f, 89.0f)[1], 100);
        EXPECT_LT(At(120.0f, 89.0f)[1], 100);
        EXPECT_TRUE(AnyLit(360.0f, 58.0f, 600.0f, 80.0f)) << "the section's name";
        // The render line (6 ms of a 25 ms plot) runs in yellow across the
        // right of the plot, 0.24 of its height above the bottom.
        bool yellow = false;
        for (float y = 950.0f; y < 968.0f; y += 1.0f)
        {
            const std::vector<int> p = At(1700.0f, y);
            yellow = yellow || (p[0] > 150 && p[1] > 150 && p[2] < 80);
        }
        EXPECT_TRUE(yellow) << "the plot line";
        profiler.Hide();
    }
    config = nullptr;
    Config::Release();
}

TEST_F(OverlayPictureTest, TheSoundPanelWithMarkers)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    IntrusivePtr<VarnTest::RecordingAudio> audio(new VarnTest::RecordingAudio(nullptr, 16, 2));
    const SoundDef hum(IdString("lamp_hum"));
    const SoundDef fire(IdString("fire_crackle"));
    AudioFormat mono;
    mono.sampleRate = 22050;
    mono.dataType = 1;
    mono.bitsPerSample = 16;
    mono.channels = 1;
    AudioObject3d listener;
    audio->AddListener(listener);
    uint32_t id = 0;
    IntrusivePtr<AudioEmitter> lamp = audio->CreateEmitter(id);
    lamp->SetPosition(Math::Vector3<float>(0.4f, -0.4f, -60.0f));
    lamp->AddSource(IntrusivePtr<AudioSource>(new VarnTest::RecordingSource(&hum, mono, 0, audio.get())),
                    nullptr);
    lamp->AddSource(IntrusivePtr<AudioSource>(new VarnTest::RecordingSource(&fire, mono, 0, audio.get())),
                    nullptr);
    IntrusivePtr<AudioEmitter> camp = audio->CreateEmitter(id);
    camp->SetPosition(Math::Vector3<float>(-0.5f, -0.2f, -20.0f));
    camp->AddSource(IntrusivePtr<AudioSource>(new VarnTest::RecordingSource(&fire, mono, 0, audio.get())),
                    nullptr);
    {
        SoundGui sound(audio.get());
        sound.SetScene(m_scene.get());
        sound.Show();
        GuiMatrix4 identity;
        sound.Update(0.033f, identity, identity);
        ASSERT_EQ(3u, sound.GetMarkers().size());
        Draw("overlay_sound.png");
        // The yellow dots at (0.7, 0.7) and (0.25, 0.6) of the screen.
        for (const auto& spot : {std::vector<float>{0.7f, 0.7f}, std::vector<float>{0.25f, 0.6f}})
        {
            const std::vector<int> dot = At(spot[0] * 1920.0f, spot[1] * 1080.0f);
            EXPECT_GT(dot[0], 200) << spot[0] << "," << spot[1];
            EXPECT_GT(dot[1], 150);
            EXPECT_LT(dot[2], 100);
        }
        EXPECT_TRUE(AnyLit(32.0f, 28.0f, 800.0f, 48.0f)) << "the panel's first line";
        EXPECT_TRUE(AnyLit(32.0f, 536.0f, 800.0f, 556.0f)) << "the listener line";
    }
}
} // namespace
