#pragma once
// Two players at one machine settle who plays with which controller. On the
// desktop each player picks a controller from a list of the keyboard and
// the first five pads; on consoles a second player joins by pressing start
// on a free pad and signing in. Confirming makes the second player's record
// (a copy of the leader's choices under the second user) and goes on to
// what the opening screen leads to; a button per player opens the controls
// screen for that player's controller and comes back with both choices kept.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/input/InputListener.h"
#include "varn/user/User.h"

#include <memory>

namespace Varn
{
class GuiButtonNode;
class SignIn;
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class PlayerSelectScreen;

// A choice in either controller list.
class ControllersEventListener : public Varn::GuiButtonEventListener
{
public:
    explicit ControllersEventListener(PlayerSelectScreen& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;

private:
    PlayerSelectScreen& m_screen;
};

// The start presses of players who want to join (consoles).
class SecondPlayerListener : public Varn::InputListener
{
public:
    SecondPlayerListener(PlayerSelectScreen& screen, PlayerInfoCollection& players);
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;

private:
    PlayerSelectScreen& m_screen;
    PlayerInfoCollection& m_players;
};

class PlayerSelectScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;

    // What confirming leads to.
    enum NextStep : int32_t
    {
        START_CAMPAIGN = 1,
        MISSION_SELECT = 2,
        EXTRA_CAMPAIGN_MISSION_SELECT = 3,
        CUSTOM_SCENARIO = 4,
        INTRO = 5,
    };

    // stateNode: the menu state's node, which sends the mission start.
    PlayerSelectScreen(Varn::Cms::Node& stateNode, PlayerInfoCollection& players);
    ~PlayerSelectScreen() override;

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;

    // The identity text of a device, "ControllerId( kind, index )".
    static Varn::UtfString ControllerText(const Varn::ControllerId& device);

    void ChooseNextStep();
    void RebuildControllers();
    void AddKeyboard(const Varn::ControllerId& device);
    void AddGamepad(const Varn::ControllerId& device, int32_t number);
    void ShowPlayerPanel(bool secondPlayer, bool visible);
    void UpdatePlayerName(const Varn::UtfString& controller, bool firstPlayer);
    // Called with the collection held.
    const PlayerInfo* GetSecondPlayer() const;
    Varn::User FindUserOfController(const Varn::UtfString& controller, const Varn::ControllerId& fallback) const;
    void RequestSignIn(Varn::SignIn& service);
    void HandleJoinRequests();
    void OnButtonPressed(Varn::GuiNavNode* node, Varn::GuiItem& item);
    void Proceed();
    void ApplyControllers();
    void AssignControllersToUser(const Varn::UtfString& userId, const Varn::ControllerId& device);
    bool ValidatePlayers();
    void Confirm();
    // The preset of the controller chosen for the player whose controls are
    // edited; left as it was when the controller is not listed.
    void GetControllerPreset(int32_t& preset) const;

    // ---- what the listeners report
    void OnControllerChosen(Varn::GuiNavNode& row);
    void OnStartPressed(const Varn::ControllerId& device, Varn::KeyCode code);

    const Varn::UtfString& GetFirstController() const { return m_firstController; }
    const Varn::UtfString& GetSecondController() const { return m_secondController; }
    int32_t GetNextStep() const { return m_nextStep; }
    bool IsFinished() const { return m_finished; }
    const Varn::Vector<Varn::ControllerId>& GetDevices() const { return m_devices; }
    const Varn::Vector<Varn::UtfString>& GetLabels() const { return m_labels; }

private:
    bool IsDesktop() const { return m_platform < 2; }
    // The listed device of a controller text; the empty reference when none.
    Varn::ControllerId FindDevice(const Varn::UtfString& controller) const;
    Varn::UtfString FirstControllerOf(const Varn::User& user) const;
    Varn::UtfString PreviousScreen() const;
    void ScrollListTo(bool secondPlayer, const Varn::UtfString& controller);

    ControllersEventListener m_controllersListener;
    int32_t m_platform;
    PlayerInfoCollection& m_players;
    std::unique_ptr<SecondPlayerListener> m_secondPlayerListener;
    Varn::Vector<Varn::ControllerId> m_joinRequests;
    Varn::Vector<Varn::ControllerId> m_devices;
    Varn::Vector<Varn::UtfString> m_labels;
    Varn::Map<Varn::UtfString, Varn::UtfString> m_labelByController;
    bool m_signInRequested;
    bool m_listsBuilt;
    bool m_finished;
    bool m_editingSecondPlayer;
    int32_t m_nextStep;
    Varn::GuiButtonNode* m_confirmNode;
    bool m_leaveRequested;
    Varn::Cms::Node& m_stateNode;
    Varn::UtfString m_campaignName;
    bool m_returningFromControls;
    Varn::UtfString m_firstController;
    Varn::UtfString m_secondController;
    Varn::UtfString m_leadingUserId;
    bool m_listenerAdded;
};
} // namespace Tarvik
