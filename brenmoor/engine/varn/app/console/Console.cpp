#include "varn/app/console/Console.h"

#include <algorithm>
#include <utility>

#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/container/UnorderedMap.h"

namespace Varn
{
namespace
{
constexpr size_t TABLE_BUCKETS = 16;

// Leading blanks of a piece would make its first word empty ("a; b" cuts into
// "a" and " b"), which names no command and would set a configuration key
// with the empty name.
UtfString WithoutLeadingBlanks(const UtfString& piece)
{
    const size_t start = piece.find_first_not_of(' ');
    if (start == UtfString::npos)
        return UtfString();
    return start == 0 ? piece : piece.substr(start);
}
} // namespace

Cmd::Cmd(const UtfString& name, bool strict) : m_name(name), m_strict(strict) {}

Cmd::~Cmd() {}

const UtfString& Cmd::AddArgument(const UtfString& word)
{
    m_arguments.push_back(word);
    return m_arguments.back();
}

struct Console::Tables
{
    UnorderedMap<uint32_t, IntrusivePtr<Cmd>> commands;
    UnorderedMap<uint32_t, HandlerList> handlers;
};

Console& Console::Instance()
{
    static Console console;
    return console;
}

Console::Console() : m_tables(MakeUnique<Tables>()), m_nextHandlerId(0), m_dict(MakeUnique<SimpleDict>())
{
    m_tables->commands.max_load_factor(1.0f);
    m_tables->commands.rehash(TABLE_BUCKETS);
    m_tables->handlers.max_load_factor(1.0f);
    m_tables->handlers.rehash(TABLE_BUCKETS);
}

Console::~Console() {}

uint64_t Console::RegisterCommand(const char* name, CommandHandler handler)
{
    const uint32_t hash = HashString(name);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_tables->commands.find(hash) == m_tables->commands.end())
        m_tables->commands[hash] = IntrusivePtr<Cmd>(new Cmd(name));
    m_dict->Add(name);
    const uint64_t id = m_nextHandlerId++;
    m_tables->handlers[hash].push_back(HandlerEntry{id, std::move(handler)});
    return id;
}

void Console::RegisterCommandName(const char* name)
{
    IntrusivePtr<Cmd> cmd(new Cmd(name));
    std::lock_guard<std::mutex> lock(m_lock);
    m_tables->commands[HashString(name)] = cmd;
}

void Console::AddCmd(const IntrusivePtr<Cmd>& cmd)
{
    if (!cmd)
        return;
    const uint32_t hash = HashString(cmd->GetName().c_str());
    std::lock_guard<std::mutex> lock(m_lock);
    m_tables->commands[hash] = cmd;
}

void Console::UnregisterCommand(const char* name, uint64_t id)
{
    // The removed handler is destroyed after the lock is let go, in case what
    // it holds unregisters something itself.
    HandlerList removed;
    std::unique_lock<std::mutex> lock(m_lock);
    const auto found = m_tables->handlers.find(HashString(name));
    if (found != m_tables->handlers.end())
    {
        HandlerList& handlers = found->second;
        for (auto it = handlers.begin(); it != handlers.end();)
        {
            if (it->m_id == id)
            {
                removed.push_back(std::move(*it));
                it = handlers.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    // A call already under way on another thread still uses its owner: the
    // owner may go only once it has ended. A call further up this thread's
    // own stack cannot be waited for, and its owner is still there.
    m_handlerDone.wait(lock, [this, id] { return !IsRunningElsewhere(id); });
}

bool Console::IsRunningElsewhere(uint64_t id) const
{
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(m_running.begin(), m_running.end(),
                       [id, self](const RunningHandler& running)
                       { return running.m_id == id && running.m_thread != self; });
}

IntrusivePtr<Cmd> Console::FindCmd(const char* name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_tables->commands.find(HashString(name));
    // The table is keyed by the name's hash: a different name with the same
    // hash is not this command.
    if (found == m_tables->commands.end() || found->second->GetName() != name)
        return IntrusivePtr<Cmd>();
    return found->second;
}

void Console::Execute(const UtfString& line)
{
    Vector<UtfString> pieces;
    Tokenize(pieces, line, ";", false);
    for (const UtfString& rawPiece : pieces)
    {
        const UtfString piece = WithoutLeadingBlanks(rawPiece);
        if (ExecuteCommand(piece) || ExecuteVariable(piece))
            continue;
        Print("Syntax error: " + piece);
    }
}

bool Console::ExecuteCommand(const UtfString& piece)
{
    Vector<UtfString> words;
    Tokenize(words, piece, " ", false, "\"");
    if (words.empty())
        return false;

    // The handlers run without the lock: they may register commands, print
    // or run lines. Each is taken out just before its call, so one removed
    // meanwhile is not called, and marked as running until the call ends, so
    // that its removal waits for the call.
    const uint32_t hash = HashString(words[0].c_str());
    IntrusivePtr<Cmd> cmd;
    Vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto found = m_tables->commands.find(hash);
        // A typed word whose hash only matches a command's is no command.
        if (found == m_tables->commands.end() || found->second->GetName() != words[0])
            return false;
        cmd = found->second;
        const auto list = m_tables->handlers.find(hash);
        if (list != m_tables->handlers.end())
        {
            for (const HandlerEntry& entry : list->second)
                ids.push_back(entry.m_id);
        }
    }

    if (cmd->IsStrict() && words.size() != cmd->GetArguments().size() + 1)
        return true;
    const std::thread::id self = std::this_thread::get_id();
    for (const uint64_t id : ids)
    {
        CommandHandler handler;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto list = m_tables->handlers.find(hash);
            if (list == m_tables->handlers.end())
                break;
            const auto entry = std::find_if(list->second.begin(), list->second.end(),
                                            [id](const HandlerEntry& held) { return held.m_id == id; });
            if (entry == list->second.end() || !entry->m_handler)
                continue;
            handler = entry->m_handler;
            m_running.push_back(RunningHandler{id, self});
        }
        handler(cmd.get(), words);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto running = std::find_if(m_running.begin(), m_running.end(),
                                              [id, self](const RunningHandler& held)
                                              { return held.m_id == id && held.m_thread == self; });
            if (running != m_running.end())
                m_running.erase(running);
        }
        m_handlerDone.notify_all();
    }
    return true;
}

bool Console::ExecuteVariable(const UtfString& piece)
{
    Vector<UtfString> words;
    Tokenize(words, piece, " ", false);
    if (words.empty())
        return false;
    Config* config = Config::Instance();
    if (config == nullptr)
        return false;

    const UtfString& key = words[0];
    if (words.size() >= 2)
    {
        // The value keeps its quotes and any further blanks.
        config->Set(key, piece.substr(key.size() + 1));
        return true;
    }
    if (!config->HasValue(key))
        return false;
    UtfString value;
    config->GetString(key, value, UtfString());
    Print(key + " \"" + value + "\"");
    return true;
}

void Console::Print(const UtfString& line)
{
    if (enable_logs)
        Log(line.c_str(), VARN_SOURCE, __LINE__);

    // The output lock is held from the append to the last output, so every
    // output sees the lines in history order.
    std::lock_guard<std::recursive_mutex> outputLock(m_outputLock);
    {
        std::lock_guard<std::mutex> historyLock(m_historyLock);
        m_history.push_back(line);
    }
    // By index: an output may unregister itself (or another) while it runs.
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i]->OnLine(line);
}

void Console::RegisterOutput(ConsoleOutput* output)
{
    std::lock_guard<std::recursive_mutex> lock(m_outputLock);
    m_outputs.push_back(output);
}

void Console::UnregisterOutput(ConsoleOutput* output)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_outputLock);
        const auto found = std::find(m_outputs.begin(), m_outputs.end(), output);
        if (found != m_outputs.end())
        {
            m_outputs.erase(found);
            return;
        }
    }
    if (enable_logs)
        Log("Warning: Unable to find ConsoleOutput to unregister", VARN_SOURCE, __LINE__);
}

bool Console::AnyOutput(const boost::function<bool(const ConsoleOutput&)>& test)
{
    std::lock_guard<std::recursive_mutex> lock(m_outputLock);
    for (const ConsoleOutput* output : m_outputs)
    {
        if (test(*output))
            return true;
    }
    return false;
}

void Console::GetHistory(Vector<UtfString>& out) const
{
    std::lock_guard<std::mutex> lock(m_historyLock);
    out = m_history;
}

void Console::Init()
{
    if (ApplicationAbstract* application = ApplicationAbstract::GetCurrent())
        application->AddInputListener(&m_binder);

    if (Config* config = Config::Instance())
    {
        Vector<UtfString> keys;
        config->GetTopLevelKeys(keys);
        for (const UtfString& key : keys)
            m_dict->Add(key);
    }
}

void Console::Shutdown()
{
    if (ApplicationAbstract* application = ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(&m_binder);

    std::lock_guard<std::recursive_mutex> lock(m_outputLock);
    m_outputs.clear();
}

void Console::DispatchBindings()
{
    m_binder.DispatchEvents();
}

void Console::EnableBindings()
{
    m_binder.SetBindingsEnabled(true);
}

void Console::DisableBindings()
{
    m_binder.SetBindingsEnabled(false);
}

void Console::ClearBindings()
{
    m_binder.ClearBindings();
}

ConsoleCommandHandle::ConsoleCommandHandle() : m_id(0) {}

ConsoleCommandHandle::ConsoleCommandHandle(const char* name, Console::CommandHandler handler, bool strict)
    : m_id(0)
{
    Register(name, std::move(handler), strict);
}

ConsoleCommandHandle::~ConsoleCommandHandle()
{
    Unregister();
}

void ConsoleCommandHandle::Register(const char* name, Console::CommandHandler handler, bool strict)
{
    Unregister();
    Console& console = Console::Instance();
    IntrusivePtr<Cmd> cmd(new Cmd(name, strict));
    console.AddCmd(cmd);
    m_cmd = cmd;
    m_id = console.RegisterCommand(name, std::move(handler));
}

void ConsoleCommandHandle::Unregister()
{
    if (!m_cmd)
        return;
    Console::Instance().UnregisterCommand(m_cmd->GetName().c_str(), m_id);
    m_cmd = nullptr;
    m_id = 0;
}
} // namespace Varn
