#pragma once
// Help and options: a hub whose entries, read from
// "scripts/menu/help_and_options.dat" (a text id and the screen it opens, or
// "back"), lead to the settings, the controls, the help and the like, and
// back to the screen it belongs to (the main menu, or the pause menu in a
// mission).
#include "varn/UniquePtr.h"
#include "varn/container/Map.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
class HelpAndOptionsScreen;
class PlayerInfoCollection;

class HelpAndOptionsMenuButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit HelpAndOptionsMenuButtonListener(HelpAndOptionsScreen& screen) : m_screen(&screen) {}
    // An entry with a target acts and its button does nothing further.
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    HelpAndOptionsScreen* m_screen;
};

class HelpAndOptionsScreen : public Varn::MenuScreen
{
public:
    static constexpr const char* NAME = "gui/menu/help_and_options";
    static constexpr const char* ENTRY_FILE = "scripts/menu/help_and_options.dat";

    // The entries come from the stream when one is given, else from the
    // data file; a file that is missing or does not read gives none.
    HelpAndOptionsScreen(const Varn::UtfString& returnScreen, PlayerInfoCollection& players, bool inMission,
                         Varn::SeekableStream* entryFile = nullptr);
    ~HelpAndOptionsScreen() override;

    void OnEnter() override;
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;

    // What the entry of that label does; false when no entry has the label.
    bool OnEntry(const Varn::UtfString& label);

    const Varn::Vector<Varn::UtfString>& GetEntryLabels() const { return m_entryLabels; }
    void SetLastDevice(const Varn::GuiInputDevice& device) { m_lastDevice = device; }

private:
    void ReadEntries(Varn::SeekableStream& stream);
    void LayOutList();

    Varn::UtfString m_returnScreen;
    Varn::Map<Varn::UtfString, Varn::UtfString> m_entryTargets;
    Varn::Vector<Varn::UtfString> m_entryLabels;
    Varn::UniquePtr<HelpAndOptionsMenuButtonListener> m_buttonListener;
    PlayerInfoCollection* m_players;
    Varn::GuiInputDevice m_lastDevice;
    int32_t m_inMission;
};
} // namespace Tarvik
