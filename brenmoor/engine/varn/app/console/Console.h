#pragma once
// The process-wide command interpreter.
//
// Engine and game code register named commands; lines arrive from the console
// overlay, from key bindings and from code on any thread. A line is cut at
// ";" and each piece runs as a command, else as a configuration variable to
// show or set, else prints "Syntax error: " and the piece. Everything printed
// goes to the log, the history and the registered outputs.
//
// A handler runs on the thread that runs the line. A handler that works on
// its owner's state hands the work to the owner's thread (a flag or a queue
// the owner serves on its next update) instead of doing it there.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <boost/function/function1.hpp>
#include <boost/function/function2.hpp>

#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/app/console/Binder.h"
#include "varn/app/console/ConsoleDict.h"
#include "varn/container/Vector.h"

namespace Varn
{
// The record of one command name: the argument words it offers for completion
// and whether it insists on exactly that many arguments.
class Cmd : public RefCounter
{
public:
    explicit Cmd(const UtfString& name, bool strict = false);
    ~Cmd() override;

    const UtfString& GetName() const { return m_name; }
    const Vector<UtfString>& GetArguments() const { return m_arguments; }
    bool IsStrict() const { return m_strict; }
    void SetStrict(bool strict) { m_strict = strict; }

    // Appends an argument word; returns the stored copy (valid until the next
    // word is added).
    const UtfString& AddArgument(const UtfString& word);

private:
    UtfString m_name;
    Vector<UtfString> m_arguments;
    // Handlers of a strict command run only for lines of exactly one word
    // more than its argument words.
    bool m_strict;
};

// Receives every printed line (the console overlay).
class ConsoleOutput
{
public:
    virtual ~ConsoleOutput() {}
    virtual void OnLine(const UtfString& line) = 0;
};

class Console
{
public:
    // Called with the command's record and the line's words (word 0 is the
    // command's name).
    using CommandHandler = boost::function<void(const Cmd*, const Vector<UtfString>&)>;

    // Created on first use, which happens while static objects are built.
    static Console& Instance();
    ~Console();

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Adds a handler to the name (creating a plain record for a new name and
    // adding the name to the dictionary). Ids count up from 0 over all names
    // and are never reused.
    uint64_t RegisterCommand(const char* name, CommandHandler handler);
    // Installs a new plain record for the name, replacing any record.
    void RegisterCommandName(const char* name);
    // Installs the record under its name, replacing any record.
    void AddCmd(const IntrusivePtr<Cmd>& cmd);
    // Removes the handler with that id from the name; the record and the
    // dictionary word stay, so the name is still a command that runs nothing.
    // Once this returns no other thread is still inside the handler (a
    // handler may unregister itself), so its owner may go.
    void UnregisterCommand(const char* name, uint64_t id);
    // The record of the name, or null.
    IntrusivePtr<Cmd> FindCmd(const char* name) const;

    void Execute(const UtfString& line);
    // The piece as a command: true when its first word names one.
    bool ExecuteCommand(const UtfString& piece);
    // The piece as a configuration variable: "key value..." sets the key,
    // "key" alone prints it when the value tree has it.
    bool ExecuteVariable(const UtfString& piece);

    void Print(const UtfString& line);
    // Outputs are not owned; one may be registered more than once.
    void RegisterOutput(ConsoleOutput* output);
    // Removes the first registration. Once this returns no other thread is
    // still inside the output.
    void UnregisterOutput(ConsoleOutput* output);
    void GetHistory(Vector<UtfString>& out) const;
    // True when the test holds for a registered output. The outputs cannot
    // go meanwhile; the test must not print.
    bool AnyOutput(const boost::function<bool(const ConsoleOutput&)>& test);

    // Start-up after the configuration is loaded: the binder starts receiving
    // input and the configuration keys become completion words.
    void Init();
    // The binder stops receiving input; every output is forgotten.
    void Shutdown();
    // Runs the binder's queued input events on the calling thread.
    void DispatchBindings();
    void EnableBindings();
    void DisableBindings();
    void ClearBindings();

    Binder& GetBinder() { return m_binder; }
    ConsoleDict& GetDict() { return *m_dict; }

private:
    Console();

    struct HandlerEntry
    {
        uint64_t m_id;
        CommandHandler m_handler;
    };
    using HandlerList = Vector<HandlerEntry>;

    // A handler being called, and the thread calling it.
    struct RunningHandler
    {
        uint64_t m_id;
        std::thread::id m_thread;
    };

    // True while a thread other than the caller is inside the handler. Under m_lock.
    bool IsRunningElsewhere(uint64_t id) const;

    // Name hash -> record, name hash -> handlers in registration order, the
    // handlers being called. All under m_lock; m_handlerDone is signalled
    // whenever a call ends.
    // The commands and their handlers by the name's hash (hashed maps, kept
    // in the source with their header).
    struct Tables;
    UniquePtr<Tables> m_tables;
    Vector<RunningHandler> m_running;
    uint64_t m_nextHandlerId;
    mutable std::mutex m_lock;
    std::condition_variable m_handlerDone;

    // Printing runs on many threads at once. The history has a short lock of
    // its own; the outputs are called under a recursive lock that nothing
    // else takes, so an output or a handler may print again, and handlers
    // never run under m_lock.
    mutable std::mutex m_historyLock;
    Vector<UtfString> m_history;
    std::recursive_mutex m_outputLock;
    Vector<ConsoleOutput*> m_outputs;

    Binder m_binder;
    UniquePtr<SimpleDict> m_dict;
};

// A command offered by an object for as long as the object lives. Destroying
// (or re-registering) the handle removes its handler.
class ConsoleCommandHandle
{
public:
    ConsoleCommandHandle();
    ConsoleCommandHandle(const char* name, Console::CommandHandler handler, bool strict = false);
    ~ConsoleCommandHandle();

    ConsoleCommandHandle(const ConsoleCommandHandle&) = delete;
    ConsoleCommandHandle& operator=(const ConsoleCommandHandle&) = delete;

    // Installs a new record (name, strict) in place of any record of the name
    // and adds the handler to it.
    void Register(const char* name, Console::CommandHandler handler, bool strict = false);
    void Unregister();

    // The record, for adding argument words; null when not registered.
    Cmd* GetCmd() const { return m_cmd.get(); }
    uint64_t GetId() const { return m_id; }

private:
    IntrusivePtr<Cmd> m_cmd;
    uint64_t m_id;
};
} // namespace Varn
