#pragma once
// The console commands the game offers for the whole application, whatever
// world runs: "exit", "help", the two overlay switches "profiler" and
// "sound_gui", the low-pass tuning of 3D sound "snd_lpf_params",
// "config_toggle" and the popup tester "test_dialog". The game application
// makes the set once it is initialised and keeps it while it runs; the
// commands go with the set. (The material commands exist from program start:
// MaterialConsoleCommands.h.)
//
// Handlers run on the thread that executes the console line.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/app/console/Console.h"
#include "varn/container/Vector.h"

namespace Varn
{
class AudioBase;
class Cmd;
} // namespace Varn

namespace Tarvik
{
class GlobalConsoleCommands
{
public:
    // The audio back end "snd_lpf_params" tunes; null: the command only
    // checks its words.
    explicit GlobalConsoleCommands(const Varn::IntrusivePtr<Varn::AudioBase>& audio);
    ~GlobalConsoleCommands();
    GlobalConsoleCommands(const GlobalConsoleCommands&) = delete;
    GlobalConsoleCommands& operator=(const GlobalConsoleCommands&) = delete;

    // Registers the seven commands with the console and their completion
    // words; registering again replaces the earlier registration.
    void Register();

    void Exit(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void Help(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void Profiler(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void SoundGui(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void SndLpfParams(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void ConfigToggle(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    void TestDialog(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);

    // "config_toggle"'s choice: the value after `current` among the words
    // (word 1 the key, words 2 on the values), cycling; the first value when
    // `current` is the key's own text; `current` itself when no word equals it.
    static Varn::UtfString NextToggleValue(const Varn::UtfString& current,
                                           const Varn::Vector<Varn::UtfString>& words);

private:
    Varn::IntrusivePtr<Varn::AudioBase> m_audio;
    // In the order of the commands above.
    Varn::ConsoleCommandHandle m_exit;
    Varn::ConsoleCommandHandle m_help;
    Varn::ConsoleCommandHandle m_profiler;
    Varn::ConsoleCommandHandle m_soundGui;
    Varn::ConsoleCommandHandle m_sndLpfParams;
    Varn::ConsoleCommandHandle m_configToggle;
    Varn::ConsoleCommandHandle m_testDialog;
};
} // namespace Tarvik
