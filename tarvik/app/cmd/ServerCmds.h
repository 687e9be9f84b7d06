#pragma once
// The commands a running local server takes as text lines: "name arg...",
// words split at single blanks. A command runs only with exactly as many
// argument words as it has parameters.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <boost/function/function2.hpp>

namespace Varn
{
class World;
}

namespace Tarvik
{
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

// What the built-in commands act on: the local server that owns the registry.
class ServerCmdsTarget
{
public:
    // The game speed the server's simulation step is scaled by; a finite number.
    virtual void SetTimeFactor(float factor) = 0;
    // The server's close handling (as for a ServerCloseMsg): the players go
    // to the main menu.
    virtual void CloseToMainMenu() = 0;
    // The world whose entities `srv_dump_ents` writes, with the blueprints
    // they were made from; null while the server has none.
    virtual Varn::World* GetCommandWorld() const = 0;

protected:
    ~ServerCmdsTarget() = default;
};

class ServerCmds : public Varn::RefCounter
{
public:
    // Called with the command and the line's words (word 0 is the name).
    using Handler = boost::function<void(const Cmd*, const Varn::Vector<Varn::UtfString>&)>;

    // The file `srv_dump_ents` writes, in the process's working directory.
    static constexpr const char* DUMP_FILE = "ent_dump.elv";

    // Offers the built-in commands, which act on the owner: `srv_dump_ents`,
    // `srv_game_pause`, `srv_time_factor` (factorValue) and `srv_close`. The
    // owner outlives the registry.
    explicit ServerCmds(ServerCmdsTarget* owner);
    ~ServerCmds() override;

    // Adds the command, replacing one of the same name; logs the name while
    // logs are on.
    void Register(const Varn::IntrusivePtr<Cmd>& cmd, Handler handler);
    // Runs one line; an unknown name is logged, a wrong word count ignored.
    // On the server's thread: the commands reach its world and router.
    void Execute(const char* line);
    bool HasCommand(const Varn::UtfString& name) const;

private:
    struct Entry
    {
        Varn::IntrusivePtr<Cmd> m_cmd;
        Handler m_handler;
    };

    void Insert(const Varn::IntrusivePtr<Cmd>& cmd, Handler handler);
    // `srv_dump_ents`: the owner's world as an entity stream in DUMP_FILE.
    void DumpEntities() const;

    ServerCmdsTarget* m_owner;
    Varn::Map<Varn::UtfString, Entry> m_commands;
};
} // namespace Tarvik
