#pragma once
// The build mode's radial menu beside a tower or a free build spot (element
// 2, one per player): a menu without background with three screens (the
// towers to build, the actions on a tower, the upgrades of a tower), kept
// next to the selected entity on screen; its choices become build, upgrade,
// downgrade, sell, move and connect requests of the player, and the focus
// previews their money and the towers' ranges.
#include "tarvik/gameplay/hud/HudElements.h"

#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace Varn
{
class GuiGroup;
class GuiScene;
} // namespace Varn

namespace Tarvik
{
class HudActionMenu;
class HudManager;
class PlayerControllerCompound;
class TowerDef;
class World;

// The menu of one player's action menu: the definition of the tower it was
// opened for.
class TowerActionMenu : public Varn::Menu
{
public:
    explicit TowerActionMenu(Varn::GuiScene& scene) : Varn::Menu(scene, false) {}
    const TowerDef* m_towerDef = nullptr;
};

class TowerMenuScreen : public Varn::MenuScreen
{
public:
    // What ShowRangeCircles does to one circle.
    enum CircleChange : int32_t
    {
        CIRCLE_UNCHANGED = -1,
        CIRCLE_DISABLE = 0,
        CIRCLE_ENABLE = 1,
    };

    TowerMenuScreen(const char* name, HudActionMenu* hud, World* world, PlayerControllerCompound* player);
    // Each frame the menu is placed: the buttons the player may press now.
    virtual void Refresh() = 0;

    // The circle group a tower's focus shows (0 for most towers).
    static int32_t GetRangeGroup(const Varn::UtfString& tower);
    // For every range circle of the menus, in order, what showing the group
    // does to it, given which tower buttons are enabled.
    template <class IsEnabled>
    static Varn::Vector<std::pair<Varn::UtfString, int32_t>> GetRangeCircleChanges(int32_t group,
                                                                                   IsEnabled isEnabled);
    void ShowRangeCircles(int32_t group);

protected:
    // The decoration node "center_group." + name + suffix into the state.
    void SetDecorationState(const Varn::UtfString& name, const char* suffix, int32_t state);
    // Whether the button "center_group." + name is enabled.
    bool IsButtonEnabled(const Varn::UtfString& name) const;
    void SetButtonEnabled(const Varn::UtfString& name, bool enabled);
    // The button and its decorations (name + each suffix) disabled.
    void DisableWithDecorations(const Varn::UtfString& name, std::initializer_list<const char*> suffixes);
    // The line under the tower button's name, in every state it has: what
    // the tower costs, or why it is not offered.
    void SetTowerNote(const Varn::UtfString& name, const Varn::UtfString& note);
    // "locked" for a tower the mission does not let the player build, else
    // the price.
    static Varn::UtfString TowerNote(bool locked, int32_t price);
    // The tower's focus: the money its build or upgrade costs, its range.
    static bool IsDecoration(const Varn::UtfString& name);
    static const Varn::Vector<const char*>& GetAllCircles();
    static bool CircleInGroup(const char* circle, int32_t group);

    HudActionMenu* m_hud;
    World* m_world;
    PlayerControllerCompound* m_player;
};

template <class IsEnabled>
Varn::Vector<std::pair<Varn::UtfString, int32_t>> TowerMenuScreen::GetRangeCircleChanges(int32_t group,
                                                                                         IsEnabled isEnabled)
{
    Varn::Vector<std::pair<Varn::UtfString, int32_t>> changes;
    for (const char* circle : GetAllCircles())
    {
        const std::string name(circle);
        int32_t change = CIRCLE_DISABLE;
        if (CircleInGroup(circle, group))
        {
            const Varn::UtfString button(name.substr(0, name.find("_circle")).c_str());
            change = isEnabled(button) ? CIRCLE_ENABLE : CIRCLE_UNCHANGED;
        }
        changes.emplace_back(Varn::UtfString(circle), change);
    }
    return changes;
}

// The towers to build on a free spot.
class ActionMenuTowerBuild : public TowerMenuScreen
{
public:
    static const char* const NAME;
    ActionMenuTowerBuild(HudActionMenu* hud, World* world, PlayerControllerCompound* player)
        : TowerMenuScreen(NAME, hud, world, player)
    {
    }
    void Refresh() override;
    void OnLeave() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
};

// UPGRADE, SELL, MOVE, CONNECT and DOWNGRADE of a tower.
class TowerMenuBasicScreen : public TowerMenuScreen
{
public:
    static const char* const NAME;
    TowerMenuBasicScreen(HudActionMenu* hud, World* world, PlayerControllerCompound* player)
        : TowerMenuScreen(NAME, hud, world, player)
    {
    }
    void Refresh() override;
    void OnEnter() override;
    void OnLeave() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    int32_t GetUpgradeCount() const noexcept { return m_upgradeCount; }

private:
    // An allowed action's button enabled; a refused one disabled with its
    // decorations.
    void SetActionAllowed(const char* action, bool allowed);

    int32_t m_upgradeCount = 0;
};

// The upgrades of the selected tower.
class ActionMenuTowerUpgradeBasic : public TowerMenuScreen
{
public:
    static const char* const NAME;
    ActionMenuTowerUpgradeBasic(HudActionMenu* hud, World* world, PlayerControllerCompound* player)
        : TowerMenuScreen(NAME, hud, world, player)
    {
    }
    void Refresh() override;
    void OnLeave() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    // The option of the button in the menu's tower's upgrade list (that of
    // "tower_ground_basic" for its upgrades); the list's size when absent.
    uint32_t GetOptionIndex(const Varn::UtfString& name) const;

private:
    // The definition whose upgrade list the options index.
    const TowerDef* GetOptionList() const;
    uint32_t GetOptionCount() const;
};

class HudActionMenu : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudActionMenu")
    static constexpr uint32_t ELEMENT_ID = 2;
    // Seconds between a choice and the menu's closing.
    static constexpr float CLOSE_DELAY = 0.1f;

    // The menu of the controller's player in the group; without a scene the
    // menu only opens and closes.
    HudActionMenu(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                  Varn::GuiScene* scene);
    explicit HudActionMenu(PlayerControllerCompound* controller = nullptr)
        : HudActionMenu(nullptr, nullptr, controller, nullptr)
    {
    }
    ~HudActionMenu() override;

    // The menu's scale on a screen of the size: the HUD's 16:9 design
    // stretched back to the screen's aspect.
    static Varn::Math::Vector2<float> ComputeMenuScale(float width, float height);
    // The menu's position p (truncated) kept inside the view: "center_group"
    // of half size half at offset offset fits.
    static Varn::Math::Vector2<float> ClampMenuPosition(Varn::Math::Vector2<float> p,
                                                        const Varn::Math::Vector2<float>& half,
                                                        const Varn::Math::Vector2<float>& offset,
                                                        const Varn::Math::Vector2<float>& view);

    // Opens the tower menu over the tower; an open menu only logs.
    void ShowForTower(uint32_t tower);
    // Opens the build menu over the build spot; connectAfterBuild fences the
    // tower built from it to every tower in reach.
    void ShowForBuildSpot(uint32_t spot, bool connectAfterBuild);
    // Closes an open menu.
    void HideMenu();
    // From a choice: the menu closes a tenth of a second later.
    void Close();
    // Each frame while open: follows the selected entity, or hides when it
    // has gone.
    void Update(float dt, float realDt) override;
    // One step of the menu's screens, once per GUI frame.
    void UpdateMenu(float dt, const Varn::GuiTransformList& view);
    void AddInputDevices();
    void PlaceMenu(Varn::GuiGroup& root, const Varn::Math::Vector2<float>& view,
                   Varn::Math::Vector2<float> p);

    // The screens' helpers.
    void ClearMoneyPreview();
    void PreviewMoneyGain(int32_t amount);
    void PreviewMoneyCost(int32_t amount);
    void ResetSelectorPreview();
    void PreviewUpgrade(uint32_t index);
    void PreviewUpgradeOption(uint32_t index);
    void PreviewSell();
    void StartMove();
    void StartConnect();
    void UpgradeBasicTower(uint32_t index);
    // The player's requests on the selected tower, each with the buy sound:
    // upgrade along its own list, change into the sibling of the index in
    // its parent's list, back to its parent.
    void RequestUpgrade(uint32_t index);
    void RequestSwitchUpgrade(uint32_t index);
    void RequestDowngrade();
    // The money bars' preview of the upgrade of the index (the difference
    // of the towers' values), and of the change into the sibling (a gain
    // when the sibling is worth less, nothing when both are worth the same).
    void PreviewUpgradeCost(uint32_t index);
    void PreviewSwitchCost(uint32_t index);
    void PlaySound(const char* name);

    uint32_t GetSelectedEntity() const noexcept { return m_selected; }
    uint32_t GetTower() const noexcept { return m_selected; }
    bool IsBuildMenu() const noexcept { return m_buildMenu; }
    bool GetConnectAfterBuild() const noexcept { return m_buildAndConnect; }
    bool IsMovePreview() const noexcept { return m_movePreview; }
    void SetMovePreview(bool preview) noexcept { m_movePreview = preview; }
    bool HasKeyboardOrMouse() const noexcept { return m_keyboardOrMouse; }
    const Varn::Math::Vector2<float>& GetMenuScale() const noexcept { return m_menuScale; }
    TowerActionMenu* GetMenu() const noexcept { return m_menu.get(); }
    PlayerControllerCompound* GetController() const noexcept { return m_controller; }
    World* GetWorld() const noexcept { return m_world; }

protected:
    void Show() override;
    void Hide() override;

private:
    bool Open(uint32_t entity);
    void RegisterControllerHandler();

    Varn::IntrusivePtr<TowerActionMenu> m_menu;
    PlayerControllerCompound* m_controller;
    World* m_world;
    uint32_t m_selected = 0xFFFFFFFFu;
    bool m_keyboardOrMouse = false;
    bool m_movePreview = false;
    Varn::Math::Vector2<float> m_menuScale{1.0f, 1.0f};
    bool m_buildAndConnect = false;
    bool m_buildMenu = false;
};
} // namespace Tarvik
