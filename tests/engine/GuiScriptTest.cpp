// labels: unit
// GUI scripts: their argument lines read and written back, and scripts run
// by a scene's runner: levels that start when their parent command ends,
// waits, animations with a nested sound, finishing an endless animation,
// and commands that find no item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/LogCapture.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/animations/GuiAnimationTimelineDef.h"
#include "varn/gui/animations/GuiTransformationAnimationDef.h"
#include "varn/gui/script/GuiScriptRunner.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"
#include "varn/sound/SoundLibrary.h"

namespace
{
using namespace Varn;

// The sounds it is asked to play, in order; it plays none of them.
class RecordingLibrary : public SoundLibrary
{
public:
    void QueuePlay(IdString sound, AudioBus bus) override
    {
        EXPECT_EQ(AudioBus::SFX, bus);
        m_played.push_back(sound.GetString());
    }
    std::vector<std::string> m_played;
};

const GuiScriptCommandAnimStartDef& FirstAnim(const GuiScriptDef& script)
{
    return static_cast<const GuiScriptCommandAnimStartDef&>(*script.GetRoot().m_children.at(0)->m_command);
}

// Definitions are read through the GUI database's command factories.
class GuiScriptDefTest : public VarnTest::GuiLiveTest
{
};

TEST_F(GuiScriptDefTest, ArgumentLinesReadAndWriteBack)
{
    GuiScriptDefMap map;
    map.Load(VarnTest::ParseKvp(R"(
OnSelect
{
	gui_play_anim "panel@label glow 2 forward normal 0.5"
}
OnDeselect
{
	gui_play_anim "label glow"
}
OnShow
{
	gui_play_anim "label zero 0 reverse random 0"
	set_visible "a 0"
	set_visible "b 1"
	set_visible "c true"
	set_visible "d"
	wait "0.25"
	sound_play "menu_click"
	play_movie "intro extra"
}
)"));
    ASSERT_EQ(map.Size(), 3u);

    const GuiScriptCommandAnimStartDef& six = FirstAnim(*map.Find(IdString("OnSelect")));
    EXPECT_EQ(six.m_itemPath, "panel@label");
    EXPECT_EQ(six.m_animationName, "glow");
    EXPECT_EQ(six.m_times, 2);
    EXPECT_FALSE(six.m_reverse);
    EXPECT_FALSE(six.m_random);
    EXPECT_TRUE(six.m_keepLastFrame);
    EXPECT_FLOAT_EQ(six.m_speed, 0.5f);

    // Two words: the rest is padded with "1": once, reversed, random, speed 1.
    const GuiScriptCommandAnimStartDef& two = FirstAnim(*map.Find(IdString("OnDeselect")));
    EXPECT_EQ(two.m_times, 1);
    EXPECT_TRUE(two.m_reverse);
    EXPECT_TRUE(two.m_random);
    EXPECT_FLOAT_EQ(two.m_speed, 1.0f);

    const auto& show = map.Find(IdString("OnShow"))->GetRoot().m_children;
    ASSERT_EQ(show.size(), 8u);
    const auto& zero = static_cast<const GuiScriptCommandAnimStartDef&>(*show[0]->m_command);
    EXPECT_EQ(zero.m_times, 0);
    EXPECT_FLOAT_EQ(zero.m_speed, 1.0f); // 0 or below plays at speed 1
    const struct
    {
        size_t index;
        const char* path;
        bool visible;
    } visibility[] = {{1, "a", false}, {2, "b", true}, {3, "c", false}, {4, "", false}};
    for (const auto& expected : visibility)
    {
        const auto& visible =
            static_cast<const GuiScriptCommandSetVisibleDef&>(*show[expected.index]->m_command);
        EXPECT_EQ(visible.m_itemPath, expected.path) << expected.index;
        EXPECT_EQ(visible.m_visible, expected.visible) << expected.index;
    }
    EXPECT_FLOAT_EQ(static_cast<const GuiScriptCommandWaitDef&>(*show[5]->m_command).m_seconds, 0.25f);
    EXPECT_EQ(static_cast<const GuiScriptCommandSoundPlayDef&>(*show[6]->m_command).m_sound,
              IdString("menu_click"));
    EXPECT_EQ(static_cast<const GuiScriptCommandPlayMovieDef&>(*show[7]->m_command).m_itemPath, "intro");

    // The six words come back as they were written.
    PTree saved;
    map.Save(saved);
    EXPECT_EQ(saved.GetValue("scripts.OnSelect.gui_play_anim", ""), "panel@label glow 2 forward normal 0.5");
    EXPECT_EQ(saved.GetValue("scripts.OnShow.set_visible", ""), "a 0");
}

TEST_F(GuiScriptDefTest, ALaterEventReplacesAndCopiesAreTheirOwn)
{
    GuiScriptDefMap map;
    map.Load(VarnTest::ParseKvp("OnShow\n{\n\twait \"1\"\n}\nOnShow\n{\n\twait \"2\"\n\twait \"3\"\n}\n"));
    ASSERT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find(IdString("OnShow"))->GetRoot().m_children.size(), 2u);

    GuiScriptDefMap copy(map);
    copy.Remove(IdString("OnShow"));
    EXPECT_EQ(copy.Find(IdString("OnShow")), nullptr);
    ASSERT_NE(map.Find(IdString("OnShow")), nullptr);
    // The command definitions are shared, not cloned.
    GuiScriptDefMap second(map);
    EXPECT_EQ(second.Find(IdString("OnShow"))->GetRoot().m_children[0].get(),
              map.Find(IdString("OnShow"))->GetRoot().m_children[0].get());
}

// Scripts on a root with the groups "panel" (holding "a" and "b") and the
// rectangles "spinner" (animation "spin": offset_x 0 to 30 over frames 0 to
// 30, one second) and "c".
class GuiScriptTest : public VarnTest::GuiLiveTest
{
public:
    GuiScriptTest() : m_root(MakeRoot())
    {
        m_panel = static_cast<GuiGroup*>(m_root->CreateItem(*VarnTest::GroupDef("panel", 100, 100), nullptr));
        m_a = m_panel->CreateItem(*VarnTest::RectDef("a"), nullptr);
        m_b = m_panel->CreateItem(*VarnTest::RectDef("b"), nullptr);
        m_c = m_root->CreateItem(*VarnTest::RectDef("c"), nullptr);
        auto spinner = VarnTest::RectDef("spinner");
        auto spin = MakeShared<GuiTransformationAnimationDef>("spin");
        spin->CreateFrame(0)->m_hasOffsetX = true;
        GuiTransformationAnimFrame* end = spin->CreateFrame(30);
        end->m_hasOffsetX = true;
        end->m_offset[0] = 30.0f;
        spinner->m_animations->m_anims.push_back(spin);
        m_spinner = m_root->CreateItem(*spinner, nullptr);
        m_registry = GuiDatabase::Instance()->GetScriptCommandRegistry();
        m_registry->Register(IdString("sound_play"),
                             MakeShared<GuiScriptCommandSoundPlayFactory>(&m_library));
        Frame();
    }
    ~GuiScriptTest() override
    {
        m_registry->Register(IdString("sound_play"), MakeShared<GuiScriptCommandSoundPlayFactory>());
    }

    // Starts the script of the text's only event on the item.
    SharedPtr<GuiScript> Start(const char* text, GuiItem* item)
    {
        m_scripts.Load(VarnTest::ParseKvp(text));
        return m_scene->GetScriptRunner()->Start(*m_scripts.Find(IdString("OnSelect")), item);
    }
    GuiScriptRunner& Runner() { return *m_scene->GetScriptRunner(); }

    GuiRootGroup* m_root;
    GuiGroup* m_panel;
    GuiItem* m_a;
    GuiItem* m_b;
    GuiItem* m_c;
    GuiItem* m_spinner;
    RecordingLibrary m_library;
    SharedPtr<GuiScriptCommandFactories> m_registry;
    GuiScriptDefMap m_scripts;
};

TEST_F(GuiScriptTest, ANestedSoundPlaysInTheUpdateAfterTheAnimationsLastFrame)
{
    SharedPtr<GuiScript> script = Start(R"(
OnSelect
{
	gui_play_anim "this spin 1 forward normal 1"
	{
		sound_play "menu_click"
	}
}
)",
                                        m_spinner);
    EXPECT_EQ(script->GetState(), GuiScript::STATE_NOT_STARTED);
    Frame(0.0f); // the first level starts
    EXPECT_EQ(script->GetState(), GuiScript::STATE_RUNNING);
    Frame(0.5f);
    EXPECT_NEAR(m_spinner->m_animOffset.x, 15.0f, 1e-3f);
    Frame(0.55f); // past the animation's end: its last frame, and the sound's command is made
    EXPECT_NEAR(m_spinner->m_animOffset.x, 30.0f, 1e-3f);
    EXPECT_TRUE(m_library.m_played.empty());
    Frame(0.1f); // and plays on its first step; nothing is left
    EXPECT_EQ(m_library.m_played, std::vector<std::string>{"menu_click"});
    EXPECT_TRUE(script->IsFinished());
    EXPECT_EQ(Runner().GetRunCount(), 0u);
}

TEST_F(GuiScriptTest, ChildrenOfParallelWaitsStartWhenEachWaitEnds)
{
    SharedPtr<GuiScript> script = Start(R"(
OnSelect
{
	wait "0.5"
	{
		set_visible "a 0"
	}
	wait "1.0"
	{
		set_visible "b 0"
	}
}
)",
                                        m_panel);
    Frame(0.0f);
    Frame(0.25f);
    EXPECT_TRUE(m_a->IsVisible());
    Frame(0.25f);
    EXPECT_FALSE(m_a->IsVisible());
    EXPECT_TRUE(m_b->IsVisible());
    Frame(0.25f);
    EXPECT_TRUE(m_b->IsVisible());
    Frame(0.25f);
    EXPECT_FALSE(m_b->IsVisible());
    // The last command, set_visible, ends in the next update, and the script with it.
    EXPECT_EQ(script->GetState(), GuiScript::STATE_RUNNING);
    Frame(0.0f);
    EXPECT_TRUE(script->IsFinished());
    EXPECT_EQ(Runner().GetRunCount(), 0u);
}

TEST_F(GuiScriptTest, AMisspeltCommandsChildrenRunInItsPlace)
{
    LogCapture log;
    SharedPtr<GuiScript> script = Start(R"(
OnSelect
{
	gui_paly_anim "this spin"
	{
		set_visible "a 0"
	}
}
)",
                                        m_panel);
    EXPECT_NE(log.Take().find("Error: Undefined gui script command: gui_paly_anim"), std::string::npos);
    Frame(0.0f);
    EXPECT_FALSE(m_a->IsVisible());
}

TEST_F(GuiScriptTest, FinishingStopsAnEndlessAnimationOnItsLastFrameAndRunsTheRest)
{
    SharedPtr<GuiScript> script = Start(R"(
OnSelect
{
	gui_play_anim "..@spinner spin -1 forward normal 1"
	{
		set_visible "..@c 0"
		{
			sound_play "menu_done"
		}
	}
}
)",
                                        m_panel);
    Frame(0.0f);
    Frame(1.3f);
    EXPECT_FALSE(script->IsFinished()); // it loops for ever
    Runner().Finish(script, true);
    EXPECT_TRUE(script->IsFinished());
    EXPECT_NEAR(m_spinner->m_animOffset.x, 30.0f, 1e-3f);
    EXPECT_FALSE(m_c->IsVisible());
    // A finished script plays no sound: its sound command never steps.
    EXPECT_TRUE(m_library.m_played.empty());
    // Kept: the next update reports and drops it; the animation stays at its end.
    EXPECT_EQ(Runner().GetRunCount(), 1u);
    Frame(0.4f);
    EXPECT_EQ(Runner().GetRunCount(), 0u);
    EXPECT_NEAR(m_spinner->m_animOffset.x, 30.0f, 1e-3f);
}

TEST_F(GuiScriptTest, CommandsWithoutTheirItemLogAndFinishAtOnce)
{
    const struct
    {
        const char* command;
        const char* log;
    } cases[] = {
        {"set_visible \"missing 0\"", "GUI script error: Child not found - missing in - "},
        {"play_movie \"a\"", "Error: item a is not movie type!"},
        {"gui_play_anim \"a spin 1\"", "Error: Unable to get animation: spin in: a"},
        {"gui_play_stop \"..@..@.. spin\"", ""},
    };
    for (const auto& test : cases)
    {
        m_b->SetVisible(true);
        LogCapture log;
        SharedPtr<GuiScript> script =
            Start(("OnSelect\n{\n\t" + std::string(test.command) + "\n\t{\n\t\tset_visible \"b 0\"\n\t}\n}\n")
                      .c_str(),
                  m_panel);
        Frame(0.0f);
        EXPECT_TRUE(m_a->IsVisible()) << test.command;
        EXPECT_TRUE(m_b->IsVisible()) << test.command;
        // The next level starts on the next update.
        Frame(0.0f);
        EXPECT_FALSE(m_b->IsVisible()) << test.command;
        const std::string logged = log.Take();
        if (test.log[0] != '\0')
        {
            EXPECT_NE(logged.find(test.log), std::string::npos) << test.command << ": " << logged;
        }
        Frame(0.0f);
        EXPECT_TRUE(script->IsFinished()) << test.command;
    }
}

TEST_F(GuiScriptTest, ItemPathsWalkChildrenAndParents)
{
    const struct
    {
        const char* path;
        GuiItem* GuiScriptTest::*expected;
    } cases[] = {
        {"this", &GuiScriptTest::m_a},    {".", &GuiScriptTest::m_a}, {"..@b", &GuiScriptTest::m_b},
        {"..@@@b@", &GuiScriptTest::m_b}, {"..@missing", nullptr},    {"..@..@c", &GuiScriptTest::m_c},
    };
    for (const auto& test : cases)
    {
        GuiItem* expected = test.expected != nullptr ? this->*test.expected : nullptr;
        EXPECT_EQ(ResolveScriptItemPath(m_a, test.path), expected) << test.path;
    }
    // A part met at an item without children is passed over.
    EXPECT_EQ(ResolveScriptItemPath(m_panel, "a@x"), m_a);
    EXPECT_EQ(ResolveScriptItemPath(m_root, ".."), nullptr);
}

TEST_F(GuiScriptTest, TheDatabasesOwnSoundFactoryPlaysNothing)
{
    m_registry->Register(IdString("sound_play"), MakeShared<GuiScriptCommandSoundPlayFactory>());
    LogCapture log;
    SharedPtr<GuiScript> script = Start("OnSelect\n{\n\tsound_play \"menu_click\"\n}\n", m_panel);
    Frame(0.0f);
    Frame(0.0f);
    EXPECT_TRUE(script->IsFinished());
    EXPECT_NE(log.Take().find("Warning: Unable to play sound. SoundLibrary is undefined."),
              std::string::npos);
    EXPECT_TRUE(m_library.m_played.empty());
}
} // namespace
