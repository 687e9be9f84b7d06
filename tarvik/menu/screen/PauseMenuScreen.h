#pragma once
// The pause menu of a running mission: the entries of
// "scripts/menu/pause_menu.dat" (label -> action) in a frame sized to their
// number. An action resumes, restarts or reloads the mission, returns to
// the main menu, quits, opens the platform's achievements or the
// leaderboards, or names another screen of the in-mission menu. The screen
// is a node of the local server's router, from which it sends.
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/screen/PauseMenuEntries.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <memory>

namespace Tarvik
{
class PauseMenuScreen;
class World;

class PauseMenuButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit PauseMenuButtonListener(PauseMenuScreen& screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    PauseMenuScreen& m_screen;
};

class PauseMenuScreen : public Varn::MenuScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    static const char* const ENTRY_FILE;
    static const char* const SURVIVAL_SHOP;

    using EntryFilter = PauseMenuEntryFilter;

    PauseMenuScreen(PlayerInfoCollection& players, World* world);
    ~PauseMenuScreen() override;

    void OnEnter() override;
    // True when the label is an entry and its action ran.
    bool ExecuteEntry(const Varn::UtfString& label);

    const Varn::Vector<Varn::UtfString>& GetEntryLabels() const { return m_entryLabels; }
    const Varn::Map<Varn::UtfString, Varn::UtfString>& GetEntryActions() const { return m_entryActions; }
    bool IsSurvival() const { return m_survival; }
    bool IsReturnToShop() const { return m_returnToShop; }

protected:
    // The entry file's text; null when there is none.
    virtual Varn::IntrusivePtr<Varn::SeekableStream> OpenEntryFile() const;
    virtual EntryFilter MakeEntryFilter() const;
    // Whether the running mission is a survival mission.
    virtual bool IsSurvivalMission() const;

private:
    void ReadEntries();
    bool Restart();
    bool LastCheckpoint();

    Varn::Map<Varn::UtfString, Varn::UtfString> m_entryActions;
    Varn::Vector<Varn::UtfString> m_entryLabels;
    std::unique_ptr<PauseMenuButtonListener> m_listener;
    PlayerInfoCollection& m_players;
    Varn::UtfString m_campaignName;
    World* m_world;
    bool m_survival;
    bool m_returnToShop;
};
} // namespace Tarvik
