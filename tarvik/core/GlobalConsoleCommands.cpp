#include "tarvik/core/GlobalConsoleCommands.h"

#include "tarvik/app/Overlays.h"
#include "tarvik/app/cmd/CmdArgs.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiManager.h"
#include "varn/sound/AudioBase.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Tarvik
{
namespace
{
const char* const CONFIG_TOGGLE_USAGE =
    "Usage: \n config_toggle {config_key} {value1} {value2} ... {value_n}";

// The popups "test_dialog 0 <content>" opened and "test_dialog" alone
// closes: one list for every call, on whichever thread the line runs.
struct TestPopups
{
    std::mutex m_lock;
    std::vector<int32_t> m_ids;
};

TestPopups& GetTestPopups()
{
    static TestPopups popups;
    return popups;
}

// The id ShowPopup hands back; without a GUI the request that was never shown.
int32_t ShowPopup(const char* templateGui, const char* contentGui)
{
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    return gui != nullptr ? gui->ShowPopup(templateGui, contentGui, true).m_id : Varn::PopupParams().m_id;
}
} // namespace

GlobalConsoleCommands::GlobalConsoleCommands(const Varn::IntrusivePtr<Varn::AudioBase>& audio)
    : m_audio(audio)
{
}

GlobalConsoleCommands::~GlobalConsoleCommands() {}

void GlobalConsoleCommands::Register()
{
    using Words = Varn::Vector<Varn::UtfString>;
    const auto bind = [this](void (GlobalConsoleCommands::*handler)(const Varn::Cmd*, const Words&))
    {
        return [this, handler](const Varn::Cmd* command, const Words& words)
        { (this->*handler)(command, words); };
    };

    m_exit.Register("exit", bind(&GlobalConsoleCommands::Exit));
    m_help.Register("help", bind(&GlobalConsoleCommands::Help));
    m_testDialog.Register("test_dialog", bind(&GlobalConsoleCommands::TestDialog));
    m_configToggle.Register("config_toggle", bind(&GlobalConsoleCommands::ConfigToggle));
    m_soundGui.Register("sound_gui", bind(&GlobalConsoleCommands::SoundGui));
    m_profiler.Register("profiler", bind(&GlobalConsoleCommands::Profiler));
    m_sndLpfParams.Register("snd_lpf_params", bind(&GlobalConsoleCommands::SndLpfParams));
    m_soundGui.GetCmd()->AddArgument("isVisible");
    m_profiler.GetCmd()->AddArgument("isVisible");
    m_sndLpfParams.GetCmd()->AddArgument("refDistance");
    m_sndLpfParams.GetCmd()->AddArgument("rolloffFactor");
}

void GlobalConsoleCommands::Exit(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&)
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RequestQuit();
}

void GlobalConsoleCommands::Help(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&)
{
    Varn::Console& console = Varn::Console::Instance();
    console.Print("See log file for details");
    if (!Varn::enable_logs)
        return;
    Varn::Log("Available console commands and variables:", VARN_SOURCE, __LINE__);
    Varn::Vector<Varn::UtfString> names;
    console.GetDict().GetWords(names);
    for (const Varn::UtfString& name : names)
        Varn::Log(name.c_str(), VARN_SOURCE, __LINE__);
}

void GlobalConsoleCommands::Profiler(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    if (Overlays* overlays = Overlays::Get())
        overlays->RequestProfilerVisible(Overlays::ReadVisible(words));
}

void GlobalConsoleCommands::SoundGui(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    if (Overlays* overlays = Overlays::Get())
        overlays->RequestSoundVisible(Overlays::ReadVisible(words));
}

void GlobalConsoleCommands::SndLpfParams(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    float referenceDistance = 0.0f;
    float rolloffFactor = 0.0f;
    if (words.size() != 3 || !ParseFloatWord(words[1], referenceDistance) ||
        !ParseFloatWord(words[2], rolloffFactor))
    {
        Varn::Console::Instance().Print("Syntax error");
        return;
    }
    if (m_audio && !m_audio->SetLowPassParams(referenceDistance, rolloffFactor) && Varn::enable_logs)
        Varn::Log(Varn::UtfString::Format("Error: no low-pass curve for reference distance %g, rolloff %g",
                                          static_cast<double>(referenceDistance),
                                          static_cast<double>(rolloffFactor))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}

Varn::UtfString GlobalConsoleCommands::NextToggleValue(const Varn::UtfString& current,
                                                       const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() < 3)
        return current;
    const size_t valueCount = words.size() - 2;
    for (size_t position = 0; position < words.size(); ++position)
    {
        if (words[position] != current)
            continue;
        // Position 0 (the command's own name) wraps round to the last value.
        const size_t step = position == 0 ? valueCount - 1 : (position - 1) % valueCount;
        return words[step + 2];
    }
    return current;
}

void GlobalConsoleCommands::ConfigToggle(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() < 4)
    {
        Varn::Console::Instance().Print(CONFIG_TOGGLE_USAGE);
        return;
    }
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    const Varn::UtfString& key = words[1];
    Varn::UtfString current;
    config->GetString(key, current, key);
    config->Set(key, NextToggleValue(current, words));
}

void GlobalConsoleCommands::TestDialog(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    TestPopups& popups = GetTestPopups();
    if (words.size() == 1)
    {
        std::lock_guard<std::mutex> lock(popups.m_lock);
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        {
            for (int32_t id : popups.m_ids)
                gui->ClosePopup(id);
        }
        popups.m_ids.clear();
        return;
    }
    if (words.size() == 2)
    {
        if (Varn::enable_logs)
            Varn::Log(("OpenPopup: " + words[1]).c_str(), VARN_SOURCE, __LINE__);
        const int32_t id = ShowPopup(words[1].c_str(), nullptr);
        Varn::Console::Instance().Print(Varn::UtfString::Format("Popup handle: %d", id));
        return;
    }
    if (words.size() == 3)
    {
        const Varn::UtfString& kind = words[1];
        const char* content = words[2].c_str();
        if (kind == "0")
        {
            const int32_t id = ShowPopup("gui/popup/popup_template_no_button", content);
            // A request that was never shown has nothing to close.
            if (id >= 0)
            {
                std::lock_guard<std::mutex> lock(popups.m_lock);
                popups.m_ids.push_back(id);
            }
        }
        else if (kind == "1")
        {
            ShowPopup("gui/popup/popup_template_1button", content);
        }
        else if (kind == "2")
        {
            ShowPopup("gui/popup/popup_template_2buttons", content);
        }
        return;
    }
    Varn::Console& console = Varn::Console::Instance();
    console.Print("SYNTAX ERROR. Usage: ");
    console.Print(words[0] + " gui/popup/id");
}
} // namespace Tarvik
