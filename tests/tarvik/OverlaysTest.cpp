// labels: unit
// The application's overlay set: the "profiler" and "sound_gui" commands
// show and hide their panels at the next update of the scene the set is
// attached to, and the set follows the states' scenes.
#include <gtest/gtest.h>

#include <string>

#include "engine/OverlaySupport.h"
#include "support/RecordingAudio.h"
#include "tarvik/app/Overlays.h"
#include "tarvik/core/GlobalConsoleCommands.h"
#include "varn/app/console/Console.h"

namespace
{
using namespace Varn;

class OverlaysTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        for (const char* file : {"console.gui", "engine/graph_performance_1.gui", "engine/sound.gui"})
            LoadScreen(file);
        m_audio = IntrusivePtr<VarnTest::RecordingAudio>(new VarnTest::RecordingAudio(nullptr, 16, 2));
        // The running set, which the application's console commands reach.
        Tarvik::Overlays::Create(m_audio);
        m_overlays = Tarvik::Overlays::Get();
        m_overlays->SetScene(m_scene.get());
        m_commands.reset(new Tarvik::GlobalConsoleCommands(m_audio));
        m_commands->Register();
    }
    void TearDown() override
    {
        m_commands.reset();
        Tarvik::Overlays::Destroy();
        m_overlays = nullptr;
        m_audio = nullptr;
        OverlayTestBase::TearDown();
    }
    void Frame(GuiScene* scene) { m_overlays->Update(scene, 0.033f, GuiMatrix4(), GuiMatrix4()); }

    IntrusivePtr<VarnTest::RecordingAudio> m_audio;
    Tarvik::Overlays* m_overlays = nullptr;
    std::unique_ptr<Tarvik::GlobalConsoleCommands> m_commands;
};

TEST_F(OverlaysTest, CommandsShowAndHideThePanelsAtTheNextUpdate)
{
    const struct
    {
        const char* line;
        bool profiler;
        bool sound;
    } cases[] = {
        {"profiler", true, false},    {"sound_gui 1", true, true},     {"profiler 0", false, true},
        {"profiler 0 1", true, true}, {"sound_gui false", true, true}, {"sound_gui 0", true, false},
    };
    for (const auto& c : cases)
    {
        Console::Instance().Execute(c.line);
        Frame(m_scene.get());
        EXPECT_EQ(c.profiler, m_overlays->GetProfiler().IsShown()) << c.line;
        ASSERT_NE(nullptr, m_overlays->GetSound());
        EXPECT_EQ(c.sound, m_overlays->GetSound()->IsShown()) << c.line;
    }
    ASSERT_NE(nullptr, m_overlays->GetProfiler().GetGroup());
    EXPECT_TRUE(m_overlays->GetProfiler().GetGroup()->IsVisible());
}

TEST_F(OverlaysTest, TheSetFollowsTheScenesOfTheStates)
{
    GuiScene next(false);
    Console::Instance().Execute("profiler");
    // A state that does not own the current scene changes nothing.
    Frame(&next);
    EXPECT_FALSE(m_overlays->GetProfiler().IsShown());
    m_overlays->LeaveScene(&next);
    EXPECT_EQ(m_scene.get(), m_overlays->GetConsole().GetScene());

    Frame(m_scene.get());
    EXPECT_TRUE(m_overlays->GetProfiler().IsShown());
    m_overlays->SetScene(&next);
    EXPECT_TRUE(next.HasInstance("console"));
    EXPECT_TRUE(next.HasInstance(ProfilerGui::GUI_NAME));
    EXPECT_TRUE(m_overlays->GetProfiler().IsShown()) << "the shown state stays";
    m_overlays->LeaveScene(&next);
    EXPECT_EQ(nullptr, m_overlays->GetProfiler().GetScene());
    EXPECT_FALSE(m_overlays->GetProfiler().IsShown());
}
} // namespace
