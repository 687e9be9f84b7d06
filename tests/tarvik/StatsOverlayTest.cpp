// labels: unit
// The statistics text of the developer overlay: averages of the two
// frame-time histories, each coloured by its threshold (on the truncated
// hundredths of a millisecond), written as GUI markup into the overlay's
// text box in the lower left corner; and the overlay set drawing it at its
// update.
#include <gtest/gtest.h>

#include "engine/OverlaySupport.h"
#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/Overlays.h"
#include "varn/app/config/Config.h"

#include <cstdint>
#include <string>

namespace
{
using Tarvik::DeveloperGui;

constexpr int64_t MS = 1000000;

class StatsOverlayTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        m_gui.reset(new DeveloperGui());
        m_gui->SetScene(m_scene.get());
        m_gui->Show();
    }
    void TearDown() override
    {
        m_gui.reset();
        OverlayTestBase::TearDown();
    }

    // Two samples of the loop, the second `nanoseconds` after the first: the
    // first counts 0, so the average is half of it.
    static void Pair(DeveloperGui& gui, int loop, int64_t nanoseconds)
    {
        gui.AddFrameSampleAt(loop, 1000 * MS);
        gui.AddFrameSampleAt(loop, 1000 * MS + nanoseconds);
    }

    std::string Text() const { return m_gui->GetTextBox()->GetContent().c_str(); }

    // The style of the render (line 1) or logic (line 2) figure.
    static std::string StyleOfLine(const std::string& text, int line)
    {
        size_t at = 0;
        for (int i = 0; i < line; ++i)
            at = text.find('\n', at) + 1;
        const size_t open = text.find("<style=\"", at);
        const size_t close = text.find('"', open + 8);
        return text.substr(open + 8, close - open - 8);
    }

    std::unique_ptr<DeveloperGui> m_gui;
};

TEST_F(StatsOverlayTest, TheTextIsMarkupPlacedAboveTheBottomLeftCorner)
{
    Pair(*m_gui, DeveloperGui::RENDER_LOOP, 40 * MS);
    Pair(*m_gui, DeveloperGui::LOGIC_LOOP, 60 * MS);
    m_gui->DrawStatsOverlay();
    EXPECT_EQ("Fps: 50.00\n"
              "Render loop: <style=\"debug_yellow\">20.00</style> ms\n"
              "Logic loop: <style=\"debug_green\">30.00</style> ms\n",
              Text());
    Varn::GuiTextLine* box = m_gui->GetTextBox();
    EXPECT_EQ(Varn::Math::Vector2<float>(50.0f, 950.0f), box->GetOffset());

    // The screen follows the scene's size, the box its height.
    m_scene->SetScreenSize(Varn::Math::Vector2<float>(1280.0f, 720.0f));
    m_gui->DrawStatsOverlay();
    EXPECT_EQ(Varn::Math::Vector2<float>(1280.0f, 720.0f), m_gui->GetGroup()->GetSize());
    EXPECT_EQ(Varn::Math::Vector2<float>(50.0f, 590.0f), box->GetOffset());
}

TEST_F(StatsOverlayTest, StylesFollowTheTruncatedHundredthsOfAMillisecond)
{
    // Each case sets one loop's average (twice the gap halves to it); the
    // other loop keeps a fast average.
    const struct
    {
        int loop;
        int64_t gap;
        const char* style;
    } cases[] = {
        // Render: 16, 20 and 40 ms; then 1666.5, 1667.5, 3332.5 and 3333.5
        // hundredths.
        {DeveloperGui::RENDER_LOOP, 32 * MS, "debug_green"},
        {DeveloperGui::RENDER_LOOP, 40 * MS, "debug_yellow"},
        {DeveloperGui::RENDER_LOOP, 80 * MS, "debug_red"},
        {DeveloperGui::RENDER_LOOP, 33330000, "debug_green"},
        {DeveloperGui::RENDER_LOOP, 33350000, "debug_yellow"},
        {DeveloperGui::RENDER_LOOP, 66650000, "debug_yellow"},
        {DeveloperGui::RENDER_LOOP, 66670000, "debug_red"},
        // Logic: 30, 40 and 60 ms; then 3332.5, 3333.5, 4998.5 and 4999.5.
        {DeveloperGui::LOGIC_LOOP, 60 * MS, "debug_green"},
        {DeveloperGui::LOGIC_LOOP, 80 * MS, "debug_yellow"},
        {DeveloperGui::LOGIC_LOOP, 120 * MS, "debug_red"},
        {DeveloperGui::LOGIC_LOOP, 66650000, "debug_green"},
        {DeveloperGui::LOGIC_LOOP, 66670000, "debug_yellow"},
        {DeveloperGui::LOGIC_LOOP, 99970000, "debug_yellow"},
        {DeveloperGui::LOGIC_LOOP, 99990000, "debug_red"},
    };
    for (const auto& c : cases)
    {
        Varn::GuiScene scene(false);
        scene.SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
        DeveloperGui gui;
        gui.SetScene(&scene);
        gui.Show();
        const int other =
            c.loop == DeveloperGui::LOGIC_LOOP ? DeveloperGui::RENDER_LOOP : DeveloperGui::LOGIC_LOOP;
        Pair(gui, c.loop, c.gap);
        Pair(gui, other, 2 * MS);
        gui.DrawStatsOverlay();
        const std::string text = gui.GetTextBox()->GetContent().c_str();
        const int line = c.loop == DeveloperGui::RENDER_LOOP ? 1 : 2;
        EXPECT_EQ(c.style, StyleOfLine(text, line)) << c.gap << "\n" << text;
        EXPECT_EQ("debug_green", StyleOfLine(text, 3 - line)) << c.gap << "\n" << text;
        gui.SetScene(nullptr);
    }
}

TEST_F(StatsOverlayTest, TheFirstSampleCountsZeroUntilItIsPushedOut)
{
    // Samples 10 ms apart: with the first one's 0 among fifteen the average
    // is 140 / 15 ms; the sixteenth pushes it out.
    for (int i = 0; i < 15; ++i)
    {
        m_gui->AddFrameSampleAt(DeveloperGui::RENDER_LOOP, int64_t(i) * 10 * MS);
        m_gui->AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, int64_t(i) * 10 * MS);
    }
    m_gui->DrawStatsOverlay();
    EXPECT_NE(std::string::npos, Text().find(">9.33</style>")) << Text();
    EXPECT_NE(std::string::npos, Text().find("Fps: 107.14\n")) << Text();
    m_gui->AddFrameSampleAt(DeveloperGui::RENDER_LOOP, 150 * MS);
    m_gui->AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, 150 * MS);
    m_gui->DrawStatsOverlay();
    EXPECT_EQ("Fps: 100.00\n"
              "Render loop: <style=\"debug_green\">10.00</style> ms\n"
              "Logic loop: <style=\"debug_green\">10.00</style> ms\n",
              Text());
}

TEST_F(StatsOverlayTest, NothingIsDrawnHiddenOrBeforeBothLoopsHaveASample)
{
    m_gui->AddFrameSampleAt(DeveloperGui::RENDER_LOOP, 0);
    m_gui->DrawStatsOverlay();
    EXPECT_EQ("", Text());
    m_gui->AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, 0);
    m_gui->DrawStatsOverlay();
    const std::string first = Text();
    EXPECT_NE(std::string::npos, first.find("Logic loop: <style=\"debug_green\">0.00</style> ms\n")) << first;

    // Hidden, the text keeps its last content.
    m_gui->Hide();
    Pair(*m_gui, DeveloperGui::RENDER_LOOP, 100 * MS);
    m_gui->DrawStatsOverlay();
    EXPECT_EQ(first, Text());

    // Dropping takes the newest sample back; a history emptied so (and
    // dropped from again) draws nothing.
    m_gui->Show();
    m_gui->AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, 500 * MS);
    m_gui->DropNewestFrameSample(DeveloperGui::LOGIC_LOOP);
    const DeveloperGui::History kept = m_gui->GetHistory(DeveloperGui::LOGIC_LOOP);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(0, kept.front().timestamp);
    m_gui->DropNewestFrameSample(DeveloperGui::LOGIC_LOOP);
    m_gui->DropNewestFrameSample(DeveloperGui::LOGIC_LOOP);
    EXPECT_TRUE(m_gui->GetHistory(DeveloperGui::LOGIC_LOOP).empty());
    m_gui->DrawStatsOverlay();
    EXPECT_EQ(first, Text());
}

TEST_F(StatsOverlayTest, TheOverlaySetDrawsAtItsUpdateOfTheAttachedScene)
{
    m_gui.reset();
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("developer_gui", "1");
    LoadScreen("console.gui");
    LoadScreen("engine/graph_performance_1.gui");
    {
        Tarvik::Overlays overlays{Varn::IntrusivePtr<Varn::AudioBase>()};
        DeveloperGui& developer = overlays.GetDeveloper();
        EXPECT_TRUE(developer.IsShown());
        Pair(developer, DeveloperGui::RENDER_LOOP, 40 * MS);
        Pair(developer, DeveloperGui::LOGIC_LOOP, 60 * MS);
        Varn::GuiScene other(false);
        overlays.SetScene(m_scene.get());
        ASSERT_NE(nullptr, developer.GetTextBox());
        // Another state's scene is not the set's: nothing is drawn.
        overlays.Update(&other, 0.033f, Varn::GuiMatrix4(), Varn::GuiMatrix4());
        EXPECT_EQ(Varn::UtfString(), developer.GetTextBox()->GetContent());
        overlays.Update(m_scene.get(), 0.033f, Varn::GuiMatrix4(), Varn::GuiMatrix4());
        EXPECT_EQ(0u, developer.GetTextBox()->GetContent().find("Fps: 50.00\n"));
        overlays.LeaveScene(m_scene.get());
    }
    config->Clear();
    config = nullptr;
    Varn::Config::Release();
}
} // namespace
