// The developer overlay's frame-time histories (bounded, per loop, measured
// against their own newest sample) and its reaction to "developer_gui".
#include <gtest/gtest.h>

#include "tarvik/app/DeveloperGui.h"
#include "varn/RefCounter.h"
#include "varn/app/config/Config.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
using Tarvik::DeveloperGui;

TEST(DeveloperGuiTest, HistoriesKeepAtMostOneSampleLessThanTheLimit)
{
    struct Case
    {
        int appends;
        size_t kept;
    };
    const Case cases[] = {{1, 1}, {14, 14}, {15, 15}, {16, 15}, {17, 15}, {100, 15}};
    for (const Case& c : cases)
    {
        DeveloperGui gui;
        ASSERT_EQ(16, gui.GetMaxHistoryLength());
        for (int i = 1; i <= c.appends; ++i)
            gui.AddFrameSampleAt(DeveloperGui::RENDER_LOOP, int64_t(i) * 1000);
        const DeveloperGui::History history = gui.GetHistory(DeveloperGui::RENDER_LOOP);
        ASSERT_EQ(c.kept, history.size()) << c.appends;
        // The oldest samples went; the newest is always the last one recorded.
        EXPECT_EQ(int64_t(c.appends) * 1000, history.back().timestamp) << c.appends;
        EXPECT_EQ(int64_t(c.appends - int(c.kept) + 1) * 1000, history.front().timestamp) << c.appends;
        EXPECT_TRUE(gui.GetHistory(DeveloperGui::LOGIC_LOOP).empty());
    }
}

TEST(DeveloperGuiTest, SecondsAreMeasuredAgainstTheNewestSampleOfTheSameHistory)
{
    DeveloperGui gui;
    const int64_t start = 5000000000;
    gui.AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, start);
    gui.AddFrameSampleAt(DeveloperGui::RENDER_LOOP, start + 1000000);
    gui.AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, start + 16666667);
    // Every selector other than 0 names the render loop.
    gui.AddFrameSampleAt(-3, start + 3000000);
    gui.AddFrameSampleAt(7, start + 3000000);

    const DeveloperGui::History logic = gui.GetHistory(DeveloperGui::LOGIC_LOOP);
    ASSERT_EQ(2u, logic.size());
    EXPECT_EQ(0.0f, logic[0].seconds);
    EXPECT_EQ(start, logic[0].timestamp);
    EXPECT_NEAR(0.0166667f, logic[1].seconds, 1e-7f);
    EXPECT_EQ(start + 16666667, logic[1].timestamp);

    const DeveloperGui::History render = gui.GetHistory(DeveloperGui::RENDER_LOOP);
    ASSERT_EQ(3u, render.size());
    EXPECT_EQ(0.0f, render[0].seconds);
    EXPECT_FLOAT_EQ(0.002f, render[1].seconds);
    EXPECT_EQ(0.0f, render[2].seconds);

    // A history that filled up and dropped samples still measures against
    // its newest one.
    for (int i = 1; i <= 20; ++i)
        gui.AddFrameSampleAt(DeveloperGui::LOGIC_LOOP, start + 16666667 + int64_t(i) * 33000000);
    EXPECT_FLOAT_EQ(0.033f, gui.GetHistory(DeveloperGui::LOGIC_LOOP).back().seconds);
}

TEST(DeveloperGuiTest, RecordedSamplesCarryTheSteadyClock)
{
    DeveloperGui gui;
    const int64_t before = DeveloperGui::Now();
    for (int i = 0; i < 40; ++i)
        gui.AddFrameSample(DeveloperGui::LOGIC_LOOP);
    const int64_t after = DeveloperGui::Now();
    const DeveloperGui::History history = gui.GetHistory(DeveloperGui::LOGIC_LOOP);
    ASSERT_EQ(15u, history.size());
    EXPECT_LE(before, history.front().timestamp);
    EXPECT_GE(after, history.back().timestamp);
    for (size_t i = 1; i < history.size(); ++i)
    {
        EXPECT_LE(history[i - 1].timestamp, history[i].timestamp);
        EXPECT_GE(history[i].seconds, 0.0f);
    }

    DeveloperGui fresh;
    fresh.AddFrameSample(DeveloperGui::RENDER_LOOP);
    EXPECT_EQ(0.0f, fresh.GetHistory(DeveloperGui::RENDER_LOOP).front().seconds);
}

TEST(DeveloperGuiTest, TheRenderThreadRecordsWhileTheLogicSideReads)
{
    DeveloperGui gui;
    std::atomic<bool> done{false};
    std::thread render(
        [&gui, &done]()
        {
            for (int i = 0; i < 20000; ++i)
                gui.AddFrameSample(DeveloperGui::RENDER_LOOP);
            done = true;
        });
    size_t largest = 0;
    while (!done)
    {
        gui.AddFrameSample(DeveloperGui::LOGIC_LOOP);
        const DeveloperGui::History history = gui.GetHistory(DeveloperGui::RENDER_LOOP);
        largest = std::max(largest, history.size());
        for (const DeveloperGui::FrameSample& sample : history)
            ASSERT_GE(sample.seconds, 0.0f);
    }
    render.join();
    EXPECT_LE(largest, 15u);
    EXPECT_EQ(15u, gui.GetHistory(DeveloperGui::RENDER_LOOP).size());
}

// Counts the hooks the overlay base calls.
class CountingGui : public DeveloperGui
{
public:
    int shows = 0;
    int hides = 0;

protected:
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }
};

TEST(DeveloperGuiTest, TheConfigurationKeyShowsAndHidesTheOverlay)
{
    Varn::IntrusivePtr<Varn::Config> config(new Varn::Config());
    CountingGui gui;
    gui.BuildGui(config);
    // No value yet: the default "0" hides, and a hidden overlay is not hidden again.
    EXPECT_FALSE(gui.IsShown());
    EXPECT_EQ(0, gui.hides);

    config->Set("developer_gui", "1");
    EXPECT_TRUE(gui.IsShown());
    config->Set("developer_gui", "1");
    EXPECT_TRUE(gui.IsShown());
    EXPECT_EQ(1, gui.shows);
    config->Set("developer_gui", "0");
    EXPECT_FALSE(gui.IsShown());
    EXPECT_EQ(1, gui.hides);
    config->Set("developer_gui", "1");
    EXPECT_EQ(2, gui.shows);

    // Whatever the text, the boolean the conversion leaves decides: true
    // exactly when the text ends with "1".
    struct Case
    {
        const char* value;
        bool shown;
    };
    const Case cases[] = {{"0", false}, {"01", true},    {"11", true}, {"10", false}, {"abc1", true},
                          {"", false},  {"true", false}, {"+1", true}, {" 1", true},  {"2", false}};
    for (const Case& c : cases)
    {
        config->Set("developer_gui", c.value);
        EXPECT_EQ(c.shown, gui.IsShown()) << '"' << c.value << '"';
    }
}

TEST(DeveloperGuiTest, BuildingAppliesTheCurrentValueAndDestroyingUnhooks)
{
    Varn::IntrusivePtr<Varn::Config> config(new Varn::Config());
    config->Set("developer_gui", "1");
    {
        CountingGui gui;
        gui.BuildGui(config);
        EXPECT_TRUE(gui.IsShown());
        EXPECT_EQ(1, gui.shows);
    }
    // The destroyed overlay's callback is gone: setting the key reaches nothing.
    config->Set("developer_gui", "0");
    config->Set("developer_gui", "1");
    EXPECT_EQ(1, config->GetRefCount());

    // Another overlay built on the same configuration takes the current value.
    CountingGui second;
    second.BuildGui(config);
    EXPECT_TRUE(second.IsShown());
    second.OnVisibilityConfigChanged("0");
    EXPECT_FALSE(second.IsShown());
    EXPECT_EQ(1, second.hides);
}
} // namespace
