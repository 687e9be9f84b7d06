// Console lines on arbitrary text, one per input line, as the console
// overlay, key bindings and code run them: commands (a plain one, a strict
// one with argument words, one whose handler registers and removes another
// command's handler while it runs), bind commands and configuration
// variables to set and show. A strict command's handler only ever sees its
// own word count, every handler sees its own name first, and every printed
// line reaches the registered output.
//
// The console, its binder and the main configuration belong to the process:
// the bindings and the configuration are emptied before each input. The
// history keeps every printed line for the whole run, as it does in the game.
#include "FuzzSupport.h"
#include "varn/Containers.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"

#include <string>

namespace
{
class CountingOutput : public Varn::ConsoleOutput
{
public:
    void OnLine(const Varn::UtfString&) override { ++m_lines; }
    size_t m_lines = 0;
};

struct Commands
{
    CountingOutput output;
    Varn::ConsoleCommandHandle plain;
    Varn::ConsoleCommandHandle strict;
    Varn::ConsoleCommandHandle juggler;
    Varn::ConsoleCommandHandle juggled;
    size_t calls = 0;

    Commands()
    {
        plain.Register("fuzz_plain",
                       [this](const Varn::Cmd* cmd, const Varn::Vector<Varn::UtfString>& words)
                       {
                           VarnFuzz::Require(!words.empty() && words[0] == cmd->GetName());
                           ++calls;
                       });
        strict.Register(
            "fuzz_strict",
            [this](const Varn::Cmd* cmd, const Varn::Vector<Varn::UtfString>& words)
            {
                VarnFuzz::Require(words.size() == cmd->GetArguments().size() + 1 && words[0] == cmd->GetName());
                ++calls;
            },
            true);
        strict.GetCmd()->AddArgument("on");
        strict.GetCmd()->AddArgument("off");
        // Takes another command's handler away and gives it back, or prints.
        juggler.Register("fuzz_juggle",
                         [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                         {
                             ++calls;
                             if (words.size() > 1 && words[1] == "print")
                                 Varn::Console::Instance().Print(words.back());
                             else if (juggled.GetCmd() != nullptr)
                                 juggled.Unregister();
                             else
                                 juggled.Register("fuzz_juggled", [this](const Varn::Cmd*,
                                                                         const Varn::Vector<Varn::UtfString>&)
                                                  { ++calls; });
                         });
        Varn::Console::Instance().RegisterOutput(&output);
    }
};

Commands& TheCommands()
{
    // Kept to the end of the process: the console outlives every input.
    static Commands* const commands = new Commands();
    return *commands;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Varn::Config::Acquire();
    TheCommands();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::Console& console = Varn::Console::Instance();
    Varn::Config& config = *Varn::Config::Instance();
    console.ClearBindings();
    config.Clear();
    Commands& commands = TheCommands();

    const std::string lines(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at < lines.size())
    {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const Varn::UtfString line(lines.substr(at, end - at).c_str());
        // Each piece prints at most one line, and only through Print.
        const size_t before = commands.output.m_lines;
        console.Execute(line);
        VarnFuzz::Require(commands.output.m_lines - before <= line.size() + 1);
        at = end + 1;
    }
    console.ClearBindings();
    config.Clear();
    return 0;
}
