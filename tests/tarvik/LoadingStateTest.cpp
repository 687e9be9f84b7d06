// labels: unit
// The loading screens: the table of tip movies and headers, and when each
// screen lets the next state show (at once, or after "finished" and a
// released key), polled from another thread as the controller watch does.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/MapData.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/LoadingState.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"

#include <future>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/";

Varn::MemoryStream StreamOf(const std::string& text)
{
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    return stream;
}

// A loading state the test steps itself, on its own thread.
class SteppedLoadingState : public Tarvik::LoadingState
{
public:
    explicit SteppedLoadingState(bool simple) : Tarvik::LoadingState(simple) { SetMainThread(true); }
    ~SteppedLoadingState() override { LeaveAndJoin(); }

    void Leave()
    {
        SetPhase(Phase::LEAVE);
        Update(0.0f);
    }
    // What the controller watch's thread sees.
    bool PollReady() const
    {
        return std::async(std::launch::async, [this] { return IsReady(); }).get();
    }
    Varn::GuiItem* Item(const char* path) const
    {
        Varn::GuiScene* scene = GetGuiScene();
        return scene != nullptr && scene->HasInstance(ROOT_NAME)
                   ? scene->GetInstance(ROOT_NAME)->GetItem(path)
                   : nullptr;
    }
};

class LoadingStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        Varn::GuiManager::CreateInstance();
        for (const char* file : {"data_startup/gui/loading.gui", "data_startup/gui/signinloading.gui"})
        {
            Varn::MemoryStream stream = StreamOf(VarnTest::ReadFile(DATA + file));
            ASSERT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
    }
    void TearDown() override
    {
        Varn::GuiManager::DestroyInstance();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
};

TEST_F(LoadingStateTest, TheSampleScreenTableKeepsTheLastOfATwiceGivenTipAndMarksAMissingMovie)
{
    Tarvik::LoadingState::ScreenTable table;
    Varn::MemoryStream stream = StreamOf(VarnTest::ReadFile(DATA + "data/gui/loading.logic"));
    ASSERT_TRUE(Tarvik::LoadingState::ReadScreenTable(stream, table));
    ASSERT_EQ(3u, table.size());
    EXPECT_EQ(Varn::UtfString("Enemies pay"), table["TOOLTIP/sample_money"].m_header);
    EXPECT_EQ(Varn::UtfString("gui/video/intro"), table["TOOLTIP/sample_money"].m_movie);
    EXPECT_EQ(Varn::UtfString("error"), table["TOOLTIP/sample_fence"].m_movie);
    EXPECT_EQ(Varn::UtfString("Laser fences"), table["TOOLTIP/sample_fence"].m_header);

    Tarvik::LoadingState::ScreenTable headerless;
    Varn::MemoryStream noHeader = StreamOf("TOOLTIP/a\n{\n\tmovie \"m\"\n}\n");
    ASSERT_TRUE(Tarvik::LoadingState::ReadScreenTable(noHeader, headerless));
    EXPECT_EQ(Varn::UtfString("error"), headerless["TOOLTIP/a"].m_header);
}

TEST_F(LoadingStateTest, EachScreenLetsTheNextStateShowByItsRule)
{
    struct Case
    {
        const char* label;
        bool simple;
        std::vector<std::pair<const char*, const char*>> keys;
        // Ready at the first poll after loading, without "finished" or a key.
        bool readyAtOnce;
    };
    const Case cases[] = {
        {"the simple screen", true, {}, true},
        {"the mission screen", false, {}, false},
        {"the mission screen of a map from the configuration", false, {{"map", "sample"}}, true},
        {"the mission screen of a benchmark", false, {{"benchmark_name", ""}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_config->Clear();
        for (const auto& key : c.keys)
            m_config->Set(key.first, key.second);
        SteppedLoadingState state(c.simple);
        state.Start(nullptr);
        // Not ready while entering.
        EXPECT_FALSE(state.PollReady());
        state.Update(1.0f / 30.0f);
        ASSERT_TRUE(state.GetGuiScene()->HasInstance(Tarvik::LoadingState::ROOT_NAME));
        EXPECT_EQ(c.readyAtOnce, state.PollReady());
        if (!c.readyAtOnce)
        {
            // The first poll marked the end of loading: the next tick shows it.
            Varn::GuiItem* finished = state.Item("finished");
            ASSERT_NE(nullptr, finished);
            EXPECT_FALSE(finished->IsVisible());
            state.Update(1.0f / 30.0f);
            EXPECT_TRUE(state.IsFinishedShown());
            EXPECT_TRUE(finished->IsVisible());
            EXPECT_FALSE(state.Item("text_line_0")->IsVisible());
            EXPECT_FALSE(state.PollReady());
            // Any released key or button of any device.
            state.OnButtonUp(Varn::ControllerId::Pad(0, 1), 5);
            EXPECT_TRUE(state.PollReady());
        }
        else if (!c.simple)
        {
            state.Update(1.0f / 30.0f);
            EXPECT_FALSE(state.Item("finished")->IsVisible());
        }
        state.Leave();
        EXPECT_FALSE(state.GetGuiScene()->HasInstance(Tarvik::LoadingState::ROOT_NAME));
    }
}

TEST_F(LoadingStateTest, AKeyReleasedBeforeFinishedShowsDoesNotEndTheScreen)
{
    SteppedLoadingState state(false);
    state.Start(nullptr);
    state.Update(1.0f / 30.0f);
    state.OnButtonUp(Varn::ControllerId::Keyboard(), 0x20);
    EXPECT_FALSE(state.PollReady());
    state.Update(1.0f / 30.0f);
    EXPECT_FALSE(state.PollReady());
    // The key held since before "finished" leaves the screen on its release.
    state.OnButtonUp(Varn::ControllerId::Keyboard(), 0x20);
    EXPECT_TRUE(state.PollReady());
    state.Leave();
}

TEST_F(LoadingStateTest, TheMissionScreenShowsARandomTipWithItsHeader)
{
    VarnTest::HeadlessOgre ogre;
    VarnTest::MapData data("data");
    data.Write(Tarvik::LoadingState::SCREEN_TABLE_FILE, VarnTest::ReadFile(DATA + "data/gui/loading.logic"));
    Varn::MemoryStream tips = StreamOf("ID;ENGLISH\nTOOLTIP/sample_fence;Fences\n");
    ASSERT_EQ(0, Varn::Dictionary::Instance()->LoadCsv(tips, ";", "tips"));
    SteppedLoadingState state(false);
    state.Start(nullptr);
    state.Update(1.0f / 30.0f);
    auto* tooltip = dynamic_cast<Varn::GuiTextLine*>(state.Item("tooltip"));
    auto* header = dynamic_cast<Varn::GuiTextLine*>(state.Item("header"));
    ASSERT_NE(nullptr, tooltip);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(Varn::UtfString("TOOLTIP/sample_fence"), tooltip->GetContent());
    EXPECT_EQ(Varn::UtfString("Laser fences"), header->GetContent());
    state.Leave();
}
} // namespace
