// The local server's console commands and its server-command registry.
#include "tarvik/app/ListenServerState.h"

#include "tarvik/app/GameLogicStage.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/cmd/CmdArgs.h"
#include "tarvik/app/cmd/ServerCmds.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/physics/PhysicsVisualizer.h"
#include "varn/sound/AudioBase.h"

namespace Tarvik
{
namespace
{
using CommandMember = void (ListenServerState::*)(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&);

struct ConsoleCommand
{
    const char* name;
    // The one argument word the console offers for completion.
    const char* argument;
    CommandMember handler;
};

// In registration order.
const ConsoleCommand CONSOLE_COMMANDS[] = {
    {"show_physx_lines", "enabled", &ListenServerState::OnShowPhysxLinesCmd},
    {"snd_redirect_to_lfe", "enabled", &ListenServerState::OnSndRedirectToLfeCmd},
    {"snd_softer_spacial_radius", "radius", &ListenServerState::OnSndSofterSpacialRadiusCmd},
    {"snd_head_radius", "radius", &ListenServerState::OnSndHeadRadiusCmd},
    {"change_time_factor", "change_time_factor", &ListenServerState::OnChangeTimeFactorCmd},
};
static_assert(sizeof(CONSOLE_COMMANDS) / sizeof(CONSOLE_COMMANDS[0]) == 5, "one handle per console command");

// The float argument of a radius command, for an audio device that exists.
template <typename Apply>
void ApplyRadius(const Varn::Vector<Varn::UtfString>& words, Apply apply)
{
    float radius = 0.0f;
    if (words.size() < 2 || !ParseFloatWord(words[1], radius))
        return;
    if (Varn::IntrusivePtr<Varn::AudioBase> audio = TarvikApp::GetAudioDevice())
        apply(*audio, radius);
}
} // namespace

void ListenServerState::RegisterCommands()
{
    // A registry from an earlier start goes before the new one is made.
    m_serverCmds = nullptr;
    m_serverCmds = Varn::IntrusivePtr<ServerCmds>(new ServerCmds(this));
    m_serverCmds->Register(Varn::IntrusivePtr<Cmd>(new Cmd("sv_pause_music")),
                           [this](const Cmd* cmd, const Varn::Vector<Varn::UtfString>& arguments)
                           {
                               GameLogicStage* stage = GetLogicStage();
                               if (SoundServer* sound = stage ? stage->GetSoundServer() : nullptr)
                                   sound->OnPauseMusicCmd(cmd, arguments);
                           });
    for (size_t i = 0; i < sizeof(CONSOLE_COMMANDS) / sizeof(CONSOLE_COMMANDS[0]); ++i)
    {
        const ConsoleCommand& command = CONSOLE_COMMANDS[i];
        const CommandMember handler = command.handler;
        m_commandHandles[i].Register(
            command.name, [this, handler](const Varn::Cmd* cmd, const Varn::Vector<Varn::UtfString>& words)
            { (this->*handler)(cmd, words); });
        m_commandHandles[i].GetCmd()->AddArgument(command.argument);
    }
}

void ListenServerState::OnShowPhysxLinesCmd(const Varn::Cmd* /*command*/,
                                            const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() < 2)
        return;
    // An unreadable word ("yes") switches the lines off.
    bool enabled = false;
    ParseBoolWord(words[1], enabled);
    m_physxLinesRequest.store(enabled ? 1 : 0, std::memory_order_release);
}

void ListenServerState::ApplyPhysxLinesRequest()
{
    const int8_t request = m_physxLinesRequest.exchange(-1, std::memory_order_acq_rel);
    if (request < 0)
        return;
    GameLogicStage* stage = GetLogicStage();
    Varn::PhysicsVisualizer* visualizer = stage ? stage->GetPhysicsVisualizer() : nullptr;
    if (!visualizer)
        return;
    if (request)
        visualizer->Enable();
    else
        visualizer->Disable();
}

void ListenServerState::OnSndRedirectToLfeCmd(const Varn::Cmd* /*command*/,
                                              const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() < 2)
        return;
    // Only exactly "0" clears it; "00" or an empty word set it.
    if (Varn::IntrusivePtr<Varn::AudioBase> audio = TarvikApp::GetAudioDevice())
        audio->SetRedirectToLfe(words[1] != "0");
}

void ListenServerState::OnSndSofterSpacialRadiusCmd(const Varn::Cmd* /*command*/,
                                                    const Varn::Vector<Varn::UtfString>& words)
{
    ApplyRadius(words, [](Varn::AudioBase& audio, float radius) { audio.SetSofterSpatialRadius(radius); });
}

void ListenServerState::OnSndHeadRadiusCmd(const Varn::Cmd* /*command*/,
                                           const Varn::Vector<Varn::UtfString>& words)
{
    ApplyRadius(words, [](Varn::AudioBase& audio, float radius) { audio.SetHeadRadius(radius); });
}

void ListenServerState::OnChangeTimeFactorCmd(const Varn::Cmd* /*command*/,
                                              const Varn::Vector<Varn::UtfString>& words)
{
    float factor = 1.0f;
    if (words.size() >= 2 && ParseTimeFactorWord(words[1], "change_time_factor", factor))
        SetTimeFactor(factor);
}
} // namespace Tarvik
