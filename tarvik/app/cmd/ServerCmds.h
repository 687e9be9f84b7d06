#pragma once
// The commands a running local server takes as text lines: "name arg...",
// words split at single blanks. A command runs only with exactly as many
// argument words as it has parameters.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <boost/function.hpp>

namespace Tarvik
{
class ListenServerState;

// A server command's name and its parameter words.
class Cmd : public Varn::RefCounter
{
public:
    explicit Cmd(const Varn::UtfString& name) : m_name(name) {}

    const Varn::UtfString& GetName() const { return m_name; }
    const Varn::Vector<Varn::UtfString>& GetParameters() const { return m_parameters; }
    void AddParameter(const Varn::UtfString& word) { m_parameters.push_back(word); }

private:
    Varn::UtfString m_name;
    Varn::Vector<Varn::UtfString> m_parameters;
};

class ServerCmds : public Varn::RefCounter
{
public:
    // Called with the command and the line's words (word 0 is the name).
    using Handler = boost::function<void(const Cmd*, const Varn::Vector<Varn::UtfString>&)>;

    // Offers the built-in commands, which act on the owner: `srv_game_pause`,
    // `srv_time_factor` (factorValue) and `srv_close`. The owner outlives
    // the registry.
    explicit ServerCmds(ListenServerState* owner);
    ~ServerCmds() override;

    // Adds the command, replacing one of the same name; logs the name while
    // logs are on.
    void Register(const Varn::IntrusivePtr<Cmd>& cmd, Handler handler);
    // Runs one line; an unknown name is logged, a wrong word count ignored.
    // On the server's thread: the commands reach its router.
    void Execute(const char* line);
    bool HasCommand(const Varn::UtfString& name) const;

private:
    struct Entry
    {
        Varn::IntrusivePtr<Cmd> m_cmd;
        Handler m_handler;
    };

    void Insert(const Varn::IntrusivePtr<Cmd>& cmd, Handler handler);

    ListenServerState* m_owner;
    Varn::Map<Varn::UtfString, Entry> m_commands;
};
} // namespace Tarvik
