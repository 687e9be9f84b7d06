#pragma once
// The mission HUD's elements as the input side meets them: the action menu
// (element 2) that the pause key closes, the intermission panel (64), the
// markers, the minimap and the path units' windows. Each is a routed node of
// the server's router; the HUD manager keeps them and finds them by element
// id. The status elements, the money bar and the crosshair have headers of
// their own.
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/menu/Menu.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiGroup;
}

namespace Tarvik
{
class CreateUnitWindowMsg;
class HudManager;
class CurrentIntermissionInfoMsg;
class PathGraph;
class PlayerControllerCompound;
struct PathGraphNode;

// The base of every mission HUD element: its owner, its bit of the HUD item
// mask, the GUI group it draws into and whether it is shown. Show and hide
// requests go through ShowElement and HideElement, so that repeated requests
// reach the element's own Show and Hide at most once.
class Hud : public Varn::Cms::Node
{
public:
    Hud(HudManager* owner, uint32_t itemBit, Varn::GuiGroup* group)
        : m_group(group), m_owner(owner), m_itemBit(itemBit)
    {
    }
    explicit Hud(uint32_t itemBit) : Hud(nullptr, itemBit, nullptr) {}

    uint32_t GetItemBit() const noexcept { return m_itemBit; }
    HudManager* GetOwner() const noexcept { return m_owner; }
    Varn::GuiGroup* GetGuiGroup() const noexcept { return m_group; }
    bool IsShown() const noexcept { return m_shown; }
    bool IsUpdatedWhileHidden() const noexcept { return m_updatedWhileHidden; }
    void ShowElement()
    {
        if (m_shown)
            return;
        Show();
        m_shown = true;
    }
    void HideElement()
    {
        if (!m_shown)
            return;
        Hide();
        m_shown = false;
    }
    // Each frame while shown (or updated while hidden), with the frame's
    // simulated and real seconds.
    virtual void Update(float /*dt*/, float /*realDt*/) {}

protected:
    // The element's own showing and hiding of its GUI; the elements without
    // a GUI of their own only keep the flag.
    virtual void Show() {}
    virtual void Hide() {}
    void SetUpdatedWhileHidden(bool updated) noexcept { m_updatedWhileHidden = updated; }

private:
    Varn::GuiGroup* m_group;
    bool m_updatedWhileHidden = false;
    HudManager* m_owner;
    bool m_shown = false;
    uint32_t m_itemBit;
};

// The tower and build menu a player opens over the mission; a HideMsg closes it.
class HudActionMenu : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudActionMenu")
    static constexpr uint32_t ELEMENT_ID = 2;

    // The menu of the controller's player (none: the menu only opens and
    // closes).
    explicit HudActionMenu(PlayerControllerCompound* controller = nullptr);

    // Opens the tower menu over the tower; an open menu only logs.
    void ShowForTower(uint32_t tower);
    // Opens the build menu over the hologram; connectAfterBuild fences the
    // tower built from it to every tower in reach.
    void ShowForBuild(uint32_t hologram, bool connectAfterBuild);
    // Closes an open menu: the view is released and the player's build grid
    // and cursor marker come back.
    void HideMenu();
    // From an item: the menu closes a tenth of a second later.
    void Close();
    // Each frame while open: a tower menu whose tower has gone closes.
    void Update(float dt, float realDt) override;

    uint32_t GetTower() const noexcept { return m_tower; }
    bool IsBuildMenu() const noexcept { return m_buildMenu; }
    bool GetConnectAfterBuild() const noexcept { return m_connectAfterBuild; }

private:
    bool Open(uint32_t entity);

    PlayerControllerCompound* m_controller;
    uint32_t m_tower = 0xFFFFFFFFu;
    bool m_connectAfterBuild = false;
    bool m_buildMenu = false;
};

// The intermission panel: which intermission runs, of how many, and the
// units the coming waves send along each path; in survival missions also
// the panel with the time left. It keeps what the panel is to show; the
// panel's drawing reads it from here.
class HudIntermission : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudIntermission")
    static constexpr uint32_t ELEMENT_ID = 64;

    // Registers the handlers of the intermission messages.
    HudIntermission();

    // Between IntermissionStartMsg and IntermissionEndMsg.
    bool IsIntermissionRunning() const noexcept { return m_intermissionRunning; }
    // From CurrentIntermissionInfoMsg; -1 before the first.
    int32_t GetCurrentIntermission() const noexcept { return m_currentIntermission; }
    int32_t GetIntermissionCount() const noexcept { return m_intermissionCount; }
    // The last announcement of the coming waves; an intermission's end
    // clears it.
    const Varn::Vector<WaveInfo>& GetWavesInfo() const noexcept { return m_wavesInfo; }

    // ---- The survival panel ----
    void ShowSurvivalPanel() { m_survivalPanelShown = true; }
    void HideSurvivalPanel() { m_survivalPanelShown = false; }
    bool IsSurvivalPanelShown() const noexcept { return m_survivalPanelShown; }
    // "--." and "--".
    void ClearSurvivalTime();
    // The whole seconds as "%02i." and the hundredths as "%02i"; a time
    // below 0 shows as 0.
    void ShowSurvivalTime(float seconds);
    // "header_group.time" and "header_group.time2".
    const Varn::UtfString& GetSurvivalTimeText() const noexcept { return m_timeText; }
    const Varn::UtfString& GetSurvivalHundredthsText() const noexcept { return m_hundredthsText; }

private:
    void OnCurrentIntermissionInfo(const CurrentIntermissionInfoMsg& message);

    bool m_intermissionRunning = false;
    int32_t m_currentIntermission = -1;
    int32_t m_intermissionCount = -1;
    Varn::Vector<WaveInfo> m_wavesInfo;
    bool m_survivalPanelShown = false;
    Varn::UtfString m_timeText{"--."};
    Varn::UtfString m_hundredthsText{"--"};
};

// The unit windows of an intermission (element 128): for each anchor entity
// the path graph manager keeps, the player it shows to and the units that
// will come along its paths.
class HudPathUnits : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudPathUnits")
    static constexpr uint32_t ELEMENT_ID = 128;

    struct Window
    {
        uint32_t anchor;
        uint64_t playerId;
        // The window's paths that are not hidden, in the node's order.
        Varn::Vector<Varn::IdString> pathIds;
        // Units by blueprint summed over those paths.
        Varn::Map<Varn::IdString, uint32_t> units;
    };

    // Registers the handlers of the three window messages.
    HudPathUnits();
    const Varn::Vector<Window>& GetWindows() const noexcept { return m_windows; }

private:
    void OnCreateUnitWindow(const CreateUnitWindowMsg& message);

    Varn::Vector<Window> m_windows;
};

// A screen of the HUD's own menu (the controls help screens): a menu screen
// under its id with a routing node of its own.
class HudScreen : public Varn::MenuScreen
{
public:
    // The id is the id string of the screen's name.
    explicit HudScreen(const Varn::UtfString& name);
    uint32_t GetScreenId() const noexcept { return m_screenId; }
    Varn::Cms::Node& GetNode() noexcept { return m_node; }

private:
    uint32_t m_screenId;
    Varn::Cms::Node m_node;
};
} // namespace Tarvik
