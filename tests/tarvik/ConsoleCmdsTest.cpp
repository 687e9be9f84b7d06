// labels: display
// The application-wide console commands: "config_toggle" cycling, the
// overlay switches, "snd_lpf_params" and its syntax, the "test_dialog"
// forms, "exit" and "help"; and the material commands on real GLSL materials
// of the stock OpenGL 3+ render system (run under Xvfb), handed to the
// render-thread queue.
#include <gtest/gtest.h>

#include <OgreGpuProgramManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/OverlaySupport.h"
#include "support/LogCapture.h"
#include "support/RecordingAudio.h"
#include "support/RecordingPopups.h"
#include "support/StockGlOgre.h"
#include "tarvik/app/Overlays.h"
#include "tarvik/core/GlobalConsoleCommands.h"
#include "tarvik/core/MaterialConsoleCommands.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiManager.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ImmediateLoader.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/sound/xaudio2/DistanceCurveXAudio2.h"

namespace
{
using Tarvik::GlobalConsoleCommands;
using Varn::Console;
using Varn::UtfString;

// Every line the console printed from now on.
class PrintedLines : public Varn::ConsoleOutput
{
public:
    PrintedLines() { Console::Instance().RegisterOutput(this); }
    ~PrintedLines() override { Console::Instance().UnregisterOutput(this); }
    void OnLine(const UtfString& line) override { lines.emplace_back(line.c_str()); }
    std::vector<std::string> lines;
};

// An audio device whose curves are those of the desktop back end.
class CurveAudio : public VarnTest::RecordingAudio
{
public:
    CurveAudio() : RecordingAudio(nullptr, 4)
    {
        m_curveFactory.reset(new Varn::DistanceCurveFactoryXAudio2(500.0f));
    }
};

class ConsoleCmdsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_audio = Varn::IntrusivePtr<CurveAudio>(new CurveAudio());
        m_commands.reset(new GlobalConsoleCommands(m_audio));
        m_commands->Register();
    }
    void TearDown() override
    {
        m_commands.reset();
        m_audio = nullptr;
        m_config = nullptr;
        Varn::Config::Release();
    }

    std::string Value(const char* key)
    {
        UtfString value;
        m_config->GetString(key, value, "<none>");
        return value.c_str();
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<CurveAudio> m_audio;
    std::unique_ptr<GlobalConsoleCommands> m_commands;
    PrintedLines m_printed;
};

TEST_F(ConsoleCmdsTest, ConfigToggleSetsTheValueAfterTheCurrentOne)
{
    std::vector<std::string> callbacks;
    const Varn::Config::CallbackHandle watcher = m_config->RegisterCallback(
        "ct_toggle", [&callbacks](const UtfString& value) { callbacks.emplace_back(value.c_str()); });
    const struct
    {
        const char* current;
        const char* line;
        const char* expected;
    } cases[] = {
        {"2", "config_toggle ct_toggle 1 2 3", "3"},
        {"3", "config_toggle ct_toggle 1 2 3", "1"},
        // Not among the values: set again unchanged, and the callback still runs.
        {"7", "config_toggle ct_toggle 1 2 3", "7"},
        {"on", "config_toggle ct_toggle off on", "off"},
        // Byte for byte: "2.0" is not "2".
        {"2.0", "config_toggle ct_toggle 1 2 3", "2.0"},
    };
    for (const auto& c : cases)
    {
        m_config->Set("ct_toggle", c.current);
        callbacks.clear();
        Console::Instance().Execute(c.line);
        EXPECT_EQ(Value("ct_toggle"), c.expected) << c.current << " / " << c.line;
        EXPECT_EQ(callbacks, std::vector<std::string>{c.expected}) << c.current << " / " << c.line;
    }
    m_config->UnregisterCallback(watcher);

    // A key without a value reads as its own name, so it gets the first value.
    Console::Instance().Execute("config_toggle ct_toggle_fresh a b");
    EXPECT_EQ(Value("ct_toggle_fresh"), "a");
    Console::Instance().Execute("config_toggle ct_toggle_fresh a b");
    EXPECT_EQ(Value("ct_toggle_fresh"), "b");
}

TEST_F(ConsoleCmdsTest, ConfigToggleWithFewerThanTwoValuesPrintsTheUsage)
{
    for (const char* line : {"config_toggle", "config_toggle ct_usage", "config_toggle ct_usage 1"})
    {
        m_printed.lines.clear();
        Console::Instance().Execute(line);
        EXPECT_EQ(
            m_printed.lines,
            std::vector<std::string>{"Usage: \n config_toggle {config_key} {value1} {value2} ... {value_n}"})
            << line;
        EXPECT_EQ(Value("ct_usage"), "<none>") << line;
    }
}

TEST_F(ConsoleCmdsTest, SndLpfParamsSelectsTheCurveOrReportsTheSyntax)
{
    for (const char* line : {"snd_lpf_params", "snd_lpf_params 130", "snd_lpf_params 130 abc",
                             "snd_lpf_params 130 0.25x", "snd_lpf_params 130 0.25 1", "snd_lpf_params x 0.25",
                             "snd_lpf_params 0x82 0.25", "snd_lpf_params 130 nan"})
    {
        m_printed.lines.clear();
        Console::Instance().Execute(line);
        EXPECT_EQ(m_printed.lines, std::vector<std::string>{"Syntax error"}) << line;
        EXPECT_EQ(m_audio->GetLowPassDistanceCurve(), nullptr) << line;
    }

    m_printed.lines.clear();
    Console::Instance().Execute("snd_lpf_params 40 0.5");
    EXPECT_TRUE(m_printed.lines.empty());
    const Varn::DistanceCurve* curve = m_audio->GetLowPassDistanceCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_FLOAT_EQ(curve->GetReferenceDistance(), 40.0f);
    EXPECT_FLOAT_EQ(curve->GetRolloffFactor(), 0.5f);
    // The default curve of sources is another setting.
    EXPECT_EQ(m_audio->GetDefaultDistanceCurve(), nullptr);

    // Parameters the back end makes no curve of leave the setting alone.
    Console::Instance().Execute("snd_lpf_params 900 0.5");
    EXPECT_EQ(m_audio->GetLowPassDistanceCurve(), curve);
}

TEST_F(ConsoleCmdsTest, TheCommandsOfferTheirWordsAndGoWithTheSet)
{
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"profiler", {"isVisible"}},
        {"sound_gui", {"isVisible"}},
        {"snd_lpf_params", {"refDistance", "rolloffFactor"}},
        {"exit", {}},
        {"help", {}},
        {"config_toggle", {}},
        {"test_dialog", {}},
    };
    for (const auto& c : cases)
    {
        const Varn::IntrusivePtr<Varn::Cmd> cmd = Console::Instance().FindCmd(c.name);
        ASSERT_NE(cmd, nullptr) << c.name;
        std::vector<std::string> arguments;
        for (const UtfString& word : cmd->GetArguments())
            arguments.emplace_back(word.c_str());
        EXPECT_EQ(arguments, c.arguments) << c.name;
    }

    m_commands.reset();
    Console::Instance().Execute("config_toggle ct_gone a b");
    EXPECT_EQ(Value("ct_gone"), "<none>");
}

// The application whose quit the "exit" command asks for.
class QuitRecordingApplication : public Varn::ApplicationAbstract
{
};

TEST_F(ConsoleCmdsTest, ExitAsksTheApplicationToQuit)
{
    Console::Instance().Execute("exit");
    Varn::IntrusivePtr<QuitRecordingApplication> application(new QuitRecordingApplication());
    EXPECT_FALSE(application->IsQuitRequested());
    Console::Instance().Execute("exit now");
    EXPECT_TRUE(application->IsQuitRequested());
}

TEST_F(ConsoleCmdsTest, HelpListsEveryNameInTheLog)
{
    {
        LogCapture capture;
        Console::Instance().Execute("help");
        const std::string log = capture.Take();
        const size_t heading = log.find("Available console commands and variables:");
        ASSERT_NE(heading, std::string::npos) << log;
        for (const char* name : {"config_toggle", "snd_lpf_params", "set_material_uniform_vp", "exit"})
            EXPECT_NE(log.find(std::string(" - ") + name + "\n", heading), std::string::npos) << name;
    }
    EXPECT_EQ(m_printed.lines.back(), "See log file for details");

    const bool logs = Varn::enable_logs;
    Varn::enable_logs = false;
    testing::internal::CaptureStdout();
    Console::Instance().Execute("help");
    const std::string quiet = testing::internal::GetCapturedStdout();
    Varn::enable_logs = logs;
    EXPECT_EQ(quiet.find("Available console commands"), std::string::npos);
    EXPECT_EQ(m_printed.lines.back(), "See log file for details");
}

class TestDialogTest : public ConsoleCmdsTest
{
protected:
    void SetUp() override
    {
        ConsoleCmdsTest::SetUp();
        Varn::GuiManager::CreateInstance();
        Varn::GuiManager::Instance()->SetPopupManager(&m_popups);
    }
    void TearDown() override
    {
        // The command's list of popups outlives the test: it leaves it empty.
        Console::Instance().Execute("test_dialog");
        Varn::GuiManager::DestroyInstance();
        ConsoleCmdsTest::TearDown();
    }

    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const Varn::PopupParams& popup : m_popups.m_shown)
            shown.push_back(std::string(popup.m_template.c_str()) + " | " + popup.m_content.c_str() + " | " +
                            std::to_string(popup.m_id) + " | " + std::to_string(popup.m_buttons));
        return shown;
    }

    VarnTest::RecordingPopups m_popups;
};

TEST_F(TestDialogTest, KindZeroPopupsCloseTogetherOthersStay)
{
    Console& console = Console::Instance();
    console.Execute("test_dialog 0 gui/popup/first");
    console.Execute("test_dialog 1 gui/popup/second");
    console.Execute("test_dialog 0 gui/popup/third");
    console.Execute("test_dialog 2 gui/popup/fourth");
    console.Execute("test_dialog 3 gui/popup/fifth");
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "gui/popup/popup_template_no_button | gui/popup/first | 1 | 1",
                           "gui/popup/popup_template_1button | gui/popup/second | 2 | 1",
                           "gui/popup/popup_template_no_button | gui/popup/third | 3 | 1",
                           "gui/popup/popup_template_2buttons | gui/popup/fourth | 4 | 1",
                       }));
    EXPECT_TRUE(m_popups.m_closed.empty());

    console.Execute("test_dialog");
    EXPECT_EQ(m_popups.m_closed, (std::vector<int32_t>{1, 3}));
    console.Execute("test_dialog");
    EXPECT_EQ(m_popups.m_closed, (std::vector<int32_t>{1, 3})) << "the list was emptied";
}

TEST_F(TestDialogTest, APathOpensAnEmptyPopupAndTooManyWordsPrintTheUsage)
{
    {
        LogCapture capture;
        Console::Instance().Execute("test_dialog gui/popup/popup_template_1button");
        EXPECT_NE(capture.Take().find("OpenPopup: gui/popup/popup_template_1button"), std::string::npos);
    }
    EXPECT_EQ(Shown(), std::vector<std::string>{"gui/popup/popup_template_1button |  | 1 | 1"});
    EXPECT_EQ(m_printed.lines.back(), "Popup handle: 1");

    m_printed.lines.clear();
    Console::Instance().Execute("test_dialog 0 gui/popup/a extra");
    EXPECT_EQ(m_printed.lines,
              (std::vector<std::string>{"SYNTAX ERROR. Usage: ", "test_dialog gui/popup/id"}));
    EXPECT_EQ(m_popups.m_shown.size(), 1u);
    // Nothing of it is closed later.
    Console::Instance().Execute("test_dialog");
    EXPECT_TRUE(m_popups.m_closed.empty());
}

class OverlayCommandsTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        for (const char* file : {"console.gui", "engine/graph_performance_1.gui", "engine/sound.gui"})
            LoadScreen(file);
        m_audio = Varn::IntrusivePtr<VarnTest::RecordingAudio>(new VarnTest::RecordingAudio(nullptr, 16, 2));
        Tarvik::Overlays::Create(m_audio);
        Tarvik::Overlays::Get()->SetScene(m_scene.get());
        m_commands.Register();
    }
    void TearDown() override
    {
        Tarvik::Overlays::Destroy();
        m_audio = nullptr;
        OverlayTestBase::TearDown();
    }

    Varn::IntrusivePtr<VarnTest::RecordingAudio> m_audio;
    GlobalConsoleCommands m_commands{Varn::IntrusivePtr<Varn::AudioBase>()};
};

TEST_F(OverlayCommandsTest, OnlyTheSingleArgumentZeroHides)
{
    Tarvik::Overlays& overlays = *Tarvik::Overlays::Get();
    const struct
    {
        const char* line;
        bool profiler;
        bool sound;
    } cases[] = {
        {"profiler", true, false},     {"profiler 0", false, false},  {"profiler 1", true, false},
        {"profiler 0", false, false},  {"profiler 0 0", true, false}, {"sound_gui", true, true},
        {"sound_gui 0 0", true, true}, {"sound_gui 0", true, false},
    };
    for (const auto& c : cases)
    {
        Console::Instance().Execute(c.line);
        overlays.Update(m_scene.get(), 0.033f, Varn::GuiMatrix4(), Varn::GuiMatrix4());
        EXPECT_EQ(overlays.GetProfiler().IsShown(), c.profiler) << c.line;
        ASSERT_NE(overlays.GetSound(), nullptr);
        EXPECT_EQ(overlays.GetSound()->IsShown(), c.sound) << c.line;
    }
}

// ---- the material commands ----------------------------------------------------------------------

const char* const VERTEX_SOURCE = "#version 330 core\n"
                                  "in vec4 vertex;\n"
                                  "uniform vec4 cVertexTint;\n"
                                  "void main() { gl_Position = vertex + cVertexTint; }\n";
const char* const FRAGMENT_SOURCE =
    "#version 330 core\n"
    "uniform vec4 cColor;\n"
    "uniform vec3 cOffset;\n"
    "uniform float cScale;\n"
    "uniform mat3 cMatrix;\n"
    "uniform sampler2D tex;\n"
    "out vec4 colour;\n"
    "void main()\n"
    "{\n"
    "    vec3 moved = cMatrix * cOffset;\n"
    "    colour = cColor * cScale + vec4(moved, 0.0) + texture(tex, vec2(0.5));\n"
    "}\n";

class MaterialCmdsTest : public ::testing::Test
{
protected:
    MaterialCmdsTest() : m_ogre("material-commands", Ogre::ColourValue(0, 0, 0, 1))
    {
        Ogre::HighLevelGpuProgramManager& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
        Ogre::HighLevelGpuProgramPtr vertex =
            programs.createProgram("CmdTest/VS", "General", "glsl", Ogre::GPT_VERTEX_PROGRAM);
        vertex->setSource(VERTEX_SOURCE);
        Ogre::HighLevelGpuProgramPtr fragment =
            programs.createProgram("CmdTest/FS", "General", "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
        fragment->setSource(FRAGMENT_SOURCE);

        // Two techniques of two passes each; the first pass of the first has the programs.
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        m_shaded = materials.create("cmd_test/shaded", "General");
        m_shaded->removeAllTechniques();
        for (int technique = 0; technique < 2; ++technique)
        {
            Ogre::Technique* made = m_shaded->createTechnique();
            made->createPass();
            made->createPass();
        }
        Ogre::Pass* first = m_shaded->getTechnique(0)->getPass(0);
        first->setVertexProgram("CmdTest/VS");
        first->setFragmentProgram("CmdTest/FS");
        m_shaded->load();
        // A pass without programs.
        m_plain = materials.create("cmd_test/plain", "General");
        m_plain->load();
        // Known to Ogre, but never loaded as the engine's material.
        m_unloaded = materials.create("cmd_test/unloaded", "General");

        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::MaterialManager::CreateInstance(m_worker, new Varn::ImmediateLoader());
        m_engineShaded = Varn::MaterialManager::GetInstance()->Create("cmd_test/shaded");
        m_enginePlain = Varn::MaterialManager::GetInstance()->Create("cmd_test/plain");
        // The test's thread owns Ogre: changes run where they are queued.
        Tarvik::SetMaterialCommandQueue([](std::function<void()> change) { change(); });
    }
    ~MaterialCmdsTest() override
    {
        Tarvik::SetMaterialCommandQueue(Tarvik::MaterialCommandQueue());
        m_engineShaded = nullptr;
        m_enginePlain = nullptr;
        Varn::MaterialManager::DestroyInstance();
        m_worker = nullptr;
        m_shaded.reset();
        m_plain.reset();
        m_unloaded.reset();
        Ogre::MaterialManager::getSingleton().removeAll();
        Ogre::HighLevelGpuProgramManager::getSingleton().removeAll();
    }

    // The values of a float constant of the first pass's program.
    std::vector<float> Constant(const char* name, bool vertex = false) const
    {
        Ogre::Pass* pass = m_shaded->getTechnique(0)->getPass(0);
        const Ogre::GpuProgramParametersSharedPtr params =
            vertex ? pass->getVertexProgramParameters() : pass->getFragmentProgramParameters();
        const Ogre::GpuConstantDefinition& definition = params->getConstantDefinition(name);
        const float* values = params->getFloatPointer(definition.physicalIndex);
        return std::vector<float>(
            values, values + Ogre::GpuConstantDefinition::getElementSize(definition.constType, false));
    }
    int SamplerUnit() const
    {
        const Ogre::GpuProgramParametersSharedPtr params =
            m_shaded->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
        return *params->getIntPointer(params->getConstantDefinition("tex").physicalIndex);
    }

    VarnTest::StockGlOgre m_ogre;
    Ogre::MaterialPtr m_shaded;
    Ogre::MaterialPtr m_plain;
    Ogre::MaterialPtr m_unloaded;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::IntrusivePtr<Varn::Material> m_engineShaded;
    Varn::IntrusivePtr<Varn::Material> m_enginePlain;
};

TEST_F(MaterialCmdsTest, UniformFormsFollowTheConstantsSize)
{
    ASSERT_TRUE(m_engineShaded->IsLoaded());
    Console& console = Console::Instance();
    // Colour bytes with an eighth word, the plain numbers without.
    console.Execute("set_material_uniform cmd_test/shaded cColor 255 128 0 255 bytes");
    const std::vector<float> colour = Constant("cColor");
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_NEAR(colour[1], 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    console.Execute("set_material_uniform cmd_test/shaded cColor 255 128 0 255");
    EXPECT_EQ(Constant("cColor"), (std::vector<float>{255.0f, 128.0f, 0.0f, 255.0f}));

    const struct
    {
        const char* line;
        const char* constant;
        bool vertex;
        std::vector<float> expected;
    } cases[] = {
        // A 4-component constant needs exactly seven or eight words.
        {"set_material_uniform cmd_test/shaded cColor 1 2 3", "cColor", false, {255, 128, 0, 255}},
        {"set_material_uniform cmd_test/shaded cColor 1 2 3 4 5 6", "cColor", false, {255, 128, 0, 255}},
        {"set_material_uniform cmd_test/shaded cScale 2.5", "cScale", false, {2.5f}},
        {"set_material_uniform cmd_test/shaded cScale half", "cScale", false, {0.0f}},
        {"set_material_uniform cmd_test/shaded cOffset 1 2 3", "cOffset", false, {1, 2, 3}},
        {"set_material_uniform cmd_test/shaded cOffset 7 8", "cOffset", false, {1, 2, 3}},
        {"set_material_uniform cmd_test/shaded cOffset 4 5 6 7 8", "cOffset", false, {4, 5, 6}},
        // Nine elements: no form sets them.
        {"set_material_uniform cmd_test/shaded cMatrix 1 2 3 4",
         "cMatrix",
         false,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"set_material_uniform_vp cmd_test/shaded cVertexTint 1 2 3 4", "cVertexTint", true, {1, 2, 3, 4}},
        // The vertex command does not reach the fragment program's constants.
        {"set_material_uniform_vp cmd_test/shaded cScale 9", "cScale", false, {0.0f}},
    };
    for (const auto& c : cases)
    {
        console.Execute(c.line);
        EXPECT_EQ(Constant(c.constant, c.vertex), c.expected) << c.line;
    }

    // Neither a sampler nor a missing constant is written to, and nothing throws.
    const int unit = SamplerUnit();
    console.Execute("set_material_uniform cmd_test/shaded tex 5");
    console.Execute("set_material_uniform cmd_test/shaded cMissing 1 2 3 4");
    EXPECT_EQ(SamplerUnit(), unit);
    EXPECT_EQ(Constant("cColor"), (std::vector<float>{255.0f, 128.0f, 0.0f, 255.0f}));
    EXPECT_EQ(Constant("cMatrix"), std::vector<float>(9, 0.0f));
    EXPECT_EQ(Constant("cScale"), std::vector<float>{0.0f});
    EXPECT_EQ(Constant("cOffset"), (std::vector<float>{4, 5, 6}));
}

TEST_F(MaterialCmdsTest, APassWithoutTheProgramOrAMaterialNotLoadedChangesNothing)
{
    ASSERT_TRUE(m_enginePlain->IsLoaded());
    Console& console = Console::Instance();
    Ogre::Pass* plain = m_plain->getTechnique(0)->getPass(0);
    ASSERT_FALSE(plain->hasFragmentProgram());
    ASSERT_FALSE(plain->hasVertexProgram());
    console.Execute("set_material_uniform cmd_test/plain cColor 255 128 0 255 bytes");
    console.Execute("set_material_uniform_vp cmd_test/plain cVertexTint 1 2 3 4");
    EXPECT_FALSE(plain->hasFragmentProgram());

    const float shininess = m_unloaded->getTechnique(0)->getPass(0)->getShininess();
    console.Execute("set_material_gloss cmd_test/unloaded 42");
    console.Execute("set_material_gloss cmd_test/absent 42");
    EXPECT_EQ(m_unloaded->getTechnique(0)->getPass(0)->getShininess(), shininess);
}

TEST_F(MaterialCmdsTest, PassValuesChangeOnTheFirstPassOfEveryTechnique)
{
    Console& console = Console::Instance();
    console.Execute("set_material_emissive cmd_test/shaded 0.5 0.25 1 0.75");
    console.Execute("set_material_specular cmd_test/shaded 0.1 0.2 0.3 0.4");
    console.Execute("set_material_gloss cmd_test/shaded 42");
    console.Execute("set_material_glow cmd_test/shaded 3.5");
    // Too few words: nothing.
    console.Execute("set_material_emissive cmd_test/shaded 9 9 9");
    console.Execute("set_material_glow cmd_test/shaded");
    for (unsigned short technique = 0; technique < 2; ++technique)
    {
        SCOPED_TRACE(technique);
        const Ogre::Pass* first = m_shaded->getTechnique(technique)->getPass(0);
        EXPECT_EQ(first->getSelfIllumination(), Ogre::ColourValue(0.5f, 0.25f, 1.0f, 0.75f));
        EXPECT_EQ(first->getSpecular(), Ogre::ColourValue(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_FLOAT_EQ(first->getShininess(), 42.0f);
        EXPECT_FLOAT_EQ(Varn::GetPassValues(*first).glow, 3.5f);
        const Ogre::Pass* second = m_shaded->getTechnique(technique)->getPass(1);
        EXPECT_EQ(second->getSelfIllumination(), Ogre::ColourValue::Black);
        EXPECT_FLOAT_EQ(Varn::GetPassValues(*second).glow, 1.0f);
    }
}

TEST_F(MaterialCmdsTest, ChangesWaitForTheRenderThreadQueue)
{
    std::vector<std::function<void()>> queued;
    Tarvik::SetMaterialCommandQueue([&queued](std::function<void()> change) { queued.push_back(change); });
    Console::Instance().Execute("set_material_glow cmd_test/shaded 6");
    ASSERT_EQ(queued.size(), 1u);
    const Ogre::Pass* first = m_shaded->getTechnique(0)->getPass(0);
    EXPECT_FLOAT_EQ(Varn::GetPassValues(*first).glow, 1.0f);
    queued.front()();
    EXPECT_FLOAT_EQ(Varn::GetPassValues(*first).glow, 6.0f);

    // Without a queue the change is dropped.
    Tarvik::SetMaterialCommandQueue(Tarvik::MaterialCommandQueue());
    Console::Instance().Execute("set_material_glow cmd_test/shaded 8");
    EXPECT_FLOAT_EQ(Varn::GetPassValues(*first).glow, 6.0f);
}
} // namespace
