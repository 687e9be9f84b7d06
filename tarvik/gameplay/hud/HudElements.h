#pragma once
// The base of the mission HUD's elements and the action menu (element 2)
// that the pause key closes. Each element is a routed node of the server's
// router; the HUD manager keeps them and finds them by element id. The other
// elements have headers of their own.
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
class HudManager;
class PlayerControllerCompound;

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
