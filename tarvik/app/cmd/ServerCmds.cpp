#include "tarvik/app/cmd/ServerCmds.h"

#include "tarvik/app/ControllerState.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/app/cmd/CmdArgs.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"

namespace Tarvik
{
ServerCmds::ServerCmds(ListenServerState* owner) : m_owner(owner)
{
    Insert(Varn::IntrusivePtr<Cmd>(new Cmd("srv_game_pause")),
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>&) { Execute("srv_time_factor 0"); });

    Varn::IntrusivePtr<Cmd> timeFactor(new Cmd("srv_time_factor"));
    timeFactor->AddParameter("factorValue");
    Insert(timeFactor,
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>& words)
           {
               float factor = 1.0f;
               if (ParseTimeFactorWord(words[1], "srv_time_factor", factor))
                   m_owner->SetTimeFactor(factor);
           });

    // The line names no screen: the players go to the main menu.
    Insert(Varn::IntrusivePtr<Cmd>(new Cmd("srv_close")),
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>&)
           { m_owner->CloseServer(ControllerState::MAIN_MENU_SCREEN); });
}

ServerCmds::~ServerCmds() = default;

void ServerCmds::Insert(const Varn::IntrusivePtr<Cmd>& cmd, Handler handler)
{
    Entry& entry = m_commands[cmd->GetName()];
    entry.m_cmd = cmd;
    entry.m_handler = std::move(handler);
}

void ServerCmds::Register(const Varn::IntrusivePtr<Cmd>& cmd, Handler handler)
{
    if (Varn::enable_logs)
        Varn::Log(("Registering server cmd: " + cmd->GetName()).c_str(), VARN_SOURCE, __LINE__);
    Insert(cmd, std::move(handler));
}

bool ServerCmds::HasCommand(const Varn::UtfString& name) const
{
    return m_commands.find(name) != m_commands.end();
}

void ServerCmds::Execute(const char* line)
{
    if (!line || !*line)
        return;
    const Varn::Vector<Varn::UtfString> words = Varn::Tokenize(line, " ", false);
    auto found = m_commands.find(words[0]);
    if (found == m_commands.end())
    {
        if (Varn::enable_logs)
            Varn::Log(("Undefined command: " + words[0]).c_str(), "tarvik/app/cmd/CmdParser", __LINE__);
        return;
    }
    // A copy: the handler may replace its own entry.
    const Entry entry = found->second;
    if (words.size() != entry.m_cmd->GetParameters().size() + 1)
        return;
    entry.m_handler(entry.m_cmd.get(), words);
}
} // namespace Tarvik
