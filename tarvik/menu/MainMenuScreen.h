#pragma once
// The front end's first screen, the main menu. It logs the events its
// nodes play.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <array>
#include <memory>

namespace Varn
{
class GuiButtonNode;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
class DeveloperGuiListener;
class MenuEarth;
class MenuState;
class MissionListManager;

// What the front-end screens do alike: the log of their node events.
class FrontEndScreen : public Varn::MenuScreen
{
public:
    FrontEndScreen(const Varn::UtfString& name, MenuState& state);

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

protected:
    MenuState& m_state;
};

class MainMenuScreen;

// Whether the player drives the menu with a pad: the first device the menu
// listens to, else the device the menu state saw last.
bool IsMenuPadPlayer(const Varn::Menu* menu, const MenuState& state);
// Makes the campaign the leading player's, when there is one: its campaigns'
// progress brought up to date first when asked, and on the platforms with
// key presets (0 to 2) the first pad or keyboard preset when asked.
void SetLeadingPlayerCampaign(PlayerInfoCollection& players, const Varn::UtfString& campaign,
                              bool resetProgress, bool setPreset, bool pad);

// The press of a main menu entry: the screen decides what it opens.
class MainMenuButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit MainMenuButtonListener(MainMenuScreen& screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    MainMenuScreen& m_screen;
};

// The quit entry, once its popup confirmed: the game ends.
class MainMenuQuitButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit MainMenuQuitButtonListener(MainMenuScreen& screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    MainMenuScreen& m_screen;
};

// The main menu: the list of entries of "scripts/menu/main_menu.dat" in a
// frame sized to their number, five campaign buttons whose frames hold a
// one-player and a two-player choice, the campaign's missions on the earth
// behind, the version and, with "developer_gui", the developer list. The
// screen is a node of the menu state's router, from which it sends.
class MainMenuScreen : public FrontEndScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    static const char* const ENTRY_FILE;

    // What decides which entries of the data file are listed.
    struct EntryFilter
    {
        int32_t platform = 0;
        bool achievements = false;
        bool leaderboards = false;
        bool workshop = false;
        bool china = false;
        // The platform's region; empty where the platform has none.
        Varn::UtfString region;
    };
    // A campaign button, its frame and its two choices.
    struct CampaignButton
    {
        const char* button;
        const char* frame;
        const char* single;
        const char* singleCampaign;
        const char* coop;
        const char* coopCampaign;
    };
    static const std::array<CampaignButton, 5> CAMPAIGN_BUTTONS;

    MainMenuScreen(MenuState& state, PlayerInfoCollection& players, MenuEarth* earth,
                   MissionListManager& missions);
    ~MainMenuScreen() override;

    void OnPending() override;
    void OnEnter() override;
    void OnLeave() override;
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;

    // An entry was pressed; false when the label is not an entry.
    bool OnMenuButton(const Varn::UtfString& label, const Varn::GuiInputDevice& device);
    // Whether the leading player has begun the campaign.
    bool HasCampaignProgress(const Varn::UtfString& campaign);
    void UpdateContinueLabels();
    void BuildMainList();
    void SetDeselectNodes(bool on, const Varn::UtfString& button);
    // Cancel on a choice of an open frame closes the frame; false for any
    // other node.
    bool BackToFrameButton(const Varn::UtfString& nodePath);
    void SetupDeveloperList();
    // The campaign's missions on the globe, as the leading player knows them.
    void RefreshGlobe();

    static bool KeepEntry(const Varn::UtfString& label, const EntryFilter& filter);

    const Varn::Vector<Varn::UtfString>& GetEntryLabels() const { return m_entryLabels; }
    const Varn::Map<Varn::UtfString, Varn::UtfString>& GetEntryTargets() const { return m_entryTargets; }
    const Varn::UtfString& GetLastPressed() const { return m_lastPressed; }
    DeveloperGuiListener* GetDeveloperListener() const { return m_developerListener.get(); }
    PlayerInfoCollection& GetPlayers() const { return m_players; }
    MenuEarth* GetEarth() const { return m_earth; }
    MissionListManager& GetMissionListManager() const { return m_missions; }
    MenuState& GetState() const { return m_state; }

protected:
    // The entry file's text; null when there is none.
    virtual Varn::IntrusivePtr<Varn::SeekableStream> OpenEntryFile() const;
    // The platform and the user services of the running game.
    virtual EntryFilter MakeEntryFilter() const;
    // Whether the player uses a pad (IsMenuPadPlayer).
    virtual bool IsPadPlayer() const;

private:
    void ReadEntries();
    void RemoveOtherPlayers();
    void SetStoryPopup();
    Varn::GuiButtonNode* FindButton(const char* path) const;

    std::unique_ptr<DeveloperGuiListener> m_developerListener;
    Varn::UtfString m_lastPressed;
    Varn::Map<Varn::UtfString, Varn::UtfString> m_entryTargets;
    Varn::Vector<Varn::UtfString> m_entryLabels;
    std::unique_ptr<MainMenuButtonListener> m_buttonListener;
    std::unique_ptr<MainMenuQuitButtonListener> m_quitListener;
    PlayerInfoCollection& m_players;
    MissionListManager& m_missions;
    MenuEarth* m_earth;
    Varn::GuiNavNode* m_focusRequest;
    bool m_storyPopupSet;
};

} // namespace Tarvik
