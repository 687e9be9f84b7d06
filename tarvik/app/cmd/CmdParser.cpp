// The server-command registry's map and its parser of command lines.
#include "tarvik/app/cmd/ServerCmds.h"

#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"

namespace Tarvik
{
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
    if (line == nullptr)
        return;
    // Every blank ends a word: two in a row give an empty word, which counts.
    const Varn::Vector<Varn::UtfString> words = Varn::Tokenize(line, " ", false);
    if (words.empty())
        return;
    auto found = m_commands.find(words[0]);
    if (found == m_commands.end())
    {
        if (Varn::enable_logs)
            Varn::Log(("Undefined command: " + words[0]).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    // A copy: the handler may replace its own entry.
    const Entry entry = found->second;
    if (words.size() != entry.m_cmd->GetParameters().size() + 1)
        return;
    entry.m_handler(entry.m_cmd.get(), words);
}
} // namespace Tarvik
