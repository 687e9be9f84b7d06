// labels: unit
// The local server's console commands and its server-command registry: what
// each argument word does to the server's time factor and the audio device,
// the refusal of game speeds the clock cannot count in, and that nothing of
// the commands outlives the server.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/cmd/CmdArgs.h"
#include "tarvik/app/cmd/ServerCmds.h"
#include "varn/app/console/Console.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/cms/Router.h"
#include "varn/sound/AudioNull.h"

#include <cmath>
#include <memory>

namespace
{
using Tarvik::ListenServerState;

// An application whose audio device is the silent one.
class AudioApplication : public Varn::ApplicationAbstract
{
public:
    AudioApplication() { m_audio = Varn::IntrusivePtr<Varn::AudioBase>(new Varn::AudioNull(nullptr)); }
    Varn::AudioBase& Audio() { return *m_audio; }
};

class ServerCommands : public ::testing::Test
{
protected:
    ServerCommands() : m_server(new ListenServerState(m_players, Tarvik::MissionUrl("sample"), false))
    {
        m_server->RegisterCommands();
    }

    void Run(const char* line) { Varn::Console::Instance().Execute(line); }

    AudioApplication m_application;
    Tarvik::PlayerInfoCollection m_players;
    std::unique_ptr<ListenServerState> m_server;
};

TEST_F(ServerCommands, ChangeTimeFactorTakesFiniteFloatsOnly)
{
    const struct
    {
        const char* line;
        float factor;
        // A refused speed is logged.
        bool logged;
    } cases[] = {
        {"change_time_factor 0", 0.0f, false},        {"change_time_factor 2.5", 2.5f, false},
        {"change_time_factor 1e-1", 0.1f, false},     {"change_time_factor", 1.0f, false},
        {"change_time_factor fast", 1.0f, false},     {"change_time_factor 2x", 1.0f, false},
        {"change_time_factor nan", 1.0f, true},       {"change_time_factor inf", 1.0f, true},
        {"change_time_factor -infinity", 1.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_server->SetTimeFactor(1.0f);
        const std::string before = VarnTest::LogText();
        Run(c.line);
        EXPECT_FLOAT_EQ(m_server->GetTimeFactor(), c.factor);
        const bool logged =
            VarnTest::LogSince(before).find("change_time_factor: the time factor must be a finite number") !=
            std::string::npos;
        EXPECT_EQ(logged, c.logged);
    }
}

TEST_F(ServerCommands, AudioSettingsOfTheApplicationsDevice)
{
    Varn::AudioBase& audio = m_application.Audio();
    const struct
    {
        const char* line;
        bool lfe;
        float head;
        float softer;
    } steps[] = {
        {"snd_redirect_to_lfe 00", true, 0.0f, 0.0f}, // only exactly "0" clears
        {"snd_redirect_to_lfe 0", false, 0.0f, 0.0f},
        {"snd_redirect_to_lfe yes", true, 0.0f, 0.0f},
        {"snd_redirect_to_lfe", true, 0.0f, 0.0f}, // no argument: nothing
        {"snd_head_radius 0.25", true, 0.25f, 0.0f},
        {"snd_head_radius wide", true, 0.25f, 0.0f},
        {"snd_softer_spacial_radius 3", true, 0.25f, 3.0f},
        {"snd_softer_spacial_radius", true, 0.25f, 3.0f},
        // Infinity and not-a-number are no radius.
        {"snd_head_radius nan", true, 0.25f, 3.0f},
        {"snd_head_radius -inf", true, 0.25f, 3.0f},
        {"snd_softer_spacial_radius 1e999", true, 0.25f, 3.0f},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.line);
        Run(step.line);
        EXPECT_EQ(audio.GetRedirectToLfe(), step.lfe);
        EXPECT_FLOAT_EQ(audio.GetHeadRadius(), step.head);
        EXPECT_FLOAT_EQ(audio.GetSofterSpatialRadius(), step.softer);
    }
}

TEST_F(ServerCommands, ConsoleOffersEachCommandWithItsArgumentWord)
{
    const struct
    {
        const char* name;
        const char* argument;
    } commands[] = {
        {"show_physx_lines", "enabled"},
        {"snd_redirect_to_lfe", "enabled"},
        {"snd_softer_spacial_radius", "radius"},
        {"snd_head_radius", "radius"},
        {"change_time_factor", "change_time_factor"},
    };
    for (const auto& command : commands)
    {
        SCOPED_TRACE(command.name);
        Varn::IntrusivePtr<Varn::Cmd> cmd = Varn::Console::Instance().FindCmd(command.name);
        ASSERT_TRUE(cmd);
        ASSERT_EQ(cmd->GetArguments().size(), 1u);
        EXPECT_EQ(cmd->GetArguments()[0], command.argument);
    }
}

TEST_F(ServerCommands, CommandsDoNothingOnceTheServerIsGone)
{
    m_server.reset();
    Varn::AudioBase& audio = m_application.Audio();
    Run("change_time_factor 0");
    Run("snd_head_radius 5");
    Run("snd_redirect_to_lfe 1");
    EXPECT_FLOAT_EQ(audio.GetHeadRadius(), 0.0f);
    EXPECT_FALSE(audio.GetRedirectToLfe());
}

TEST_F(ServerCommands, ServerCommandRegistryActsOnThisServer)
{
    // The lines themselves are ServerCmdsTest's; here: they reach this server.
    Tarvik::ServerCmds& cmds = *m_server->GetServerCmds();
    cmds.Execute("srv_time_factor 0.25");
    EXPECT_FLOAT_EQ(m_server->GetTimeFactor(), 0.25f);
    cmds.Execute("srv_time_factor nan");
    EXPECT_FLOAT_EQ(m_server->GetTimeFactor(), 0.25f);
    cmds.Execute("srv_game_pause");
    EXPECT_FLOAT_EQ(m_server->GetTimeFactor(), 0.0f);
    EXPECT_TRUE(cmds.HasCommand("sv_pause_music"));
    // No mission entered: nothing to dump.
    EXPECT_EQ(nullptr, m_server->GetCommandWorld());
}

TEST_F(ServerCommands, SrvCloseSendsThePlayersToTheMainMenu)
{
    // The server and a listener for the controller watch's message on one
    // router (the server is not started, so it has no far link).
    class MenuRequests : public Varn::Cms::Node
    {
    public:
        MenuRequests()
        {
            RegisterHandler(
                Varn::GetTypeId<Tarvik::EnterMenuStateMsg>(), [this](Varn::Cms::Message& message)
                { m_screens.push_back(static_cast<Tarvik::EnterMenuStateMsg&>(message).m_screen); });
        }
        std::vector<Varn::UtfString> m_screens;
    };
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<MenuRequests> requests(new MenuRequests());
    router->RegisterNode(m_server.get());
    router->RegisterNode(requests.get());
    m_server->GetServerCmds()->Execute("srv_close");
    ASSERT_EQ(requests->m_screens.size(), 1u);
    EXPECT_EQ(requests->m_screens[0], "gui/menu/main_menu");
    router->UnregisterNode(requests.get());
    router->UnregisterNode(m_server.get());
}

TEST(CmdArgs, BoolAndFloatWords)
{
    const struct
    {
        const char* word;
        bool readable;
        bool value;
    } bools[] = {
        {"1", true, true},    {"0", true, false},    {"+001", true, true}, {"-0", true, false},
        {"-1", false, false}, {"yes", false, false}, {"", false, false},   {"10", false, false},
    };
    for (const auto& c : bools)
    {
        SCOPED_TRACE(c.word);
        bool value = false;
        EXPECT_EQ(Tarvik::ParseBoolWord(c.word, value), c.readable);
        EXPECT_EQ(value, c.value);
    }
    using Kind = Tarvik::FloatWordKind;
    const struct
    {
        const char* word;
        Kind kind;
        float value;
    } floats[] = {
        {"-2.5e1", Kind::NUMBER, -25.0f},    {"+.5", Kind::NUMBER, 0.5f},
        {"3.", Kind::NUMBER, 3.0f},          {"1E+2", Kind::NUMBER, 100.0f},
        {"1e-50", Kind::NUMBER, 0.0f}, // below the smallest float: its nearest value
        {"INF", Kind::NOT_FINITE, 7.0f},     {"-infinity", Kind::NOT_FINITE, 7.0f},
        {"nan", Kind::NOT_FINITE, 7.0f},     {"nan(1)", Kind::NOT_FINITE, 7.0f},
        {"1e999", Kind::NOT_FINITE, 7.0f},   {"-1e39", Kind::NOT_FINITE, 7.0f},
        {"infinite", Kind::NO_NUMBER, 7.0f}, {"0x10", Kind::NO_NUMBER, 7.0f},
        {" 1.5", Kind::NO_NUMBER, 7.0f},     {"1.5 ", Kind::NO_NUMBER, 7.0f},
        {"", Kind::NO_NUMBER, 7.0f},         {"-", Kind::NO_NUMBER, 7.0f},
        {".", Kind::NO_NUMBER, 7.0f},        {"1e", Kind::NO_NUMBER, 7.0f},
        {"1e+", Kind::NO_NUMBER, 7.0f},      {"2x", Kind::NO_NUMBER, 7.0f},
        {"1,5", Kind::NO_NUMBER, 7.0f},
    };
    for (const auto& c : floats)
    {
        SCOPED_TRACE(c.word);
        float value = 7.0f;
        EXPECT_EQ(Tarvik::ReadFloatWord(c.word, value), c.kind);
        EXPECT_EQ(Tarvik::ParseFloatWord(c.word, value), c.kind == Kind::NUMBER);
        EXPECT_FLOAT_EQ(value, c.value);
    }
}
} // namespace
