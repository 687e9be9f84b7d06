#include "tarvik/gameplay/hud/HudActionMenu.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/TowerSelectorCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerInstance.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/Camera.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Tarvik
{
namespace
{
using MenuVec2 = Varn::Math::Vector2<float>;

// The HUD design's aspect: menus are laid out for it.
constexpr float DESIGN_ASPECT = 1.7777778f;
constexpr int32_t NODE_STATE_NEUTRAL = 1;
constexpr int32_t NODE_STATE_ACTIVE = 4;
const char* const CENTER_GROUP = "center_group";
const char* const BASIC_TOWER = "tower_ground_basic";
// Below this much money a basic tower offers no upgrade.
constexpr int32_t UPGRADE_MONEY_FLOOR = 300;

const Varn::Vector<const char*> ALL_CIRCLES = {"tower_ground_flamer_circle",
                                               "tower_ground_artillery_circle",
                                               "tower_ground_flamer_artillery_circle",
                                               "tower_ground_laser_circle",
                                               "tower_ground_railgun_circle",
                                               "tower_ground_shockwave_circle",
                                               "tower_air_basic_circle",
                                               "tower_air_laser_circle",
                                               "tower_air_missile_circle",
                                               "tower_ground_flamer_artillery_circle_2",
                                               "tower_ground_railgun_circle_2",
                                               "tower_ground_shockwave_circle_2"};

const Varn::Vector<Varn::Vector<const char*>> CIRCLE_GROUPS = {
    {"tower_ground_flamer_circle", "tower_ground_artillery_circle", "tower_ground_laser_circle",
     "tower_air_basic_circle"},
    {"tower_air_basic_circle", "tower_air_laser_circle", "tower_air_missile_circle"},
    {"tower_ground_railgun_circle", "tower_ground_laser_circle", "tower_ground_railgun_circle_2"},
    {"tower_ground_flamer_circle", "tower_ground_shockwave_circle", "tower_ground_shockwave_circle_2"},
    {"tower_ground_artillery_circle", "tower_ground_flamer_artillery_circle",
     "tower_ground_flamer_artillery_circle_2"},
};

// The tower types of the menus, in menu order, with the decorations that
// go disabled with each one's button on the build screen.
struct MenuTowerType
{
    const char* name;
    const char* decorations[2];
};
const MenuTowerType MENU_TOWER_TYPES[] = {
    {"tower_ground_artillery", {"_arrow", "_circle"}},
    {"tower_ground_flamer_artillery", {"_circle", "_circle_2"}},
    {"tower_ground_flamer", {"_arrow", "_circle"}},
    {"tower_ground_shockwave", {"_circle", "_circle_2"}},
    {"tower_ground_laser", {"_arrow", "_circle"}},
    {"tower_ground_railgun", {"_circle", "_circle_2"}},
    {"tower_air_basic", {"_arrow", "_circle"}},
    {"tower_air_laser", {"_arrow", "_circle"}},
    {"tower_air_missile", {"_arrow", "_circle"}},
    {"tower_ground_basic", {nullptr, nullptr}},
};

// The tower database's definition; a missing name is the database's to report.
const TowerDef* MenuFindDef(const Varn::UtfString& name)
{
    const TowerDb* db = TowerDb::GetInstance();
    return db != nullptr ? db->GetTowerDef(name) : nullptr;
}

// The same without a report: the refresh asks every frame.
const TowerDef* MenuLookUpDef(const Varn::UtfString& name)
{
    const TowerDb* db = TowerDb::GetInstance();
    if (db == nullptr)
        return nullptr;
    const auto found = db->GetTowers().find(name);
    return found != db->GetTowers().end() ? found->second.get() : nullptr;
}

const Mission* MenuMission(const World* world)
{
    const MissionService* service = world != nullptr ? world->GetMissionService() : nullptr;
    return service != nullptr ? service->GetMission() : nullptr;
}

Varn::UtfString MenuPath(const Varn::UtfString& name, const char* suffix = "")
{
    return Varn::UtfString(CENTER_GROUP) + Varn::UtfString(".") + name + Varn::UtfString(suffix);
}

bool MenuDiffers(const MenuVec2& a, const MenuVec2& b)
{
    return std::fabs(a.x - b.x) > HUD_CHANGE_EPSILON || std::fabs(a.y - b.y) > HUD_CHANGE_EPSILON;
}

TowerInstance* MenuSelectedRecord(const HudActionMenu& hud)
{
    World* world = hud.GetWorld();
    return world != nullptr && hud.GetSelectedEntity() != Varn::Entity::INVALID_ID
               ? world->FindTower(hud.GetSelectedEntity())
               : nullptr;
}

TowerSelectorCompound* MenuTowerSelector(const HudActionMenu& hud)
{
    PlayerControllerCompound* player = hud.GetController();
    SelectorCompound* selector = player != nullptr ? player->GetSelector() : nullptr;
    return selector != nullptr ? selector->GetTowerSelector() : nullptr;
}

// What the player gets back for the tower: what it cost, build and upgrades.
int32_t MenuSellValue(const TowerInstance* record)
{
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    return def != nullptr ? def->GetTotalCost() : 0;
}
} // namespace

// ---- Screens ----

const char* const ActionMenuTowerBuild::NAME = "gui/hud/action_menu_tower_build";
const char* const TowerMenuBasicScreen::NAME = "gui/hud/action_menu_tower_basic";
const char* const ActionMenuTowerUpgradeBasic::NAME = "gui/hud/action_menu_tower_upgrade_basic";

TowerMenuScreen::TowerMenuScreen(const char* name, HudActionMenu* hud, World* world,
                                 PlayerControllerCompound* player)
    : Varn::MenuScreen(Varn::UtfString(name)), m_hud(hud), m_world(world), m_player(player)
{
}

const Varn::Vector<const char*>& TowerMenuScreen::GetAllCircles()
{
    return ALL_CIRCLES;
}

bool TowerMenuScreen::CircleInGroup(const char* circle, int32_t group)
{
    if (group < 0 || static_cast<size_t>(group) >= CIRCLE_GROUPS.size())
        return false;
    for (const char* member : CIRCLE_GROUPS[static_cast<size_t>(group)])
        if (std::string(member) == circle)
            return true;
    return false;
}

int32_t TowerMenuScreen::GetRangeGroup(const Varn::UtfString& tower)
{
    const std::string name(tower.c_str());
    if (name == "tower_air_laser" || name == "tower_air_missile")
        return 1;
    if (name == "tower_ground_shockwave")
        return 3;
    if (name == "tower_ground_railgun")
        return 2;
    if (name == "tower_ground_flamer_artillery")
        return 4;
    return 0;
}

bool TowerMenuScreen::IsDecoration(const Varn::UtfString& name)
{
    const std::string text(name.c_str());
    return text.find("arrow") != std::string::npos || text.find("circle") != std::string::npos;
}

bool TowerMenuScreen::IsButtonEnabled(const Varn::UtfString& name) const
{
    const auto* node =
        dynamic_cast<const Varn::GuiNavStateNode*>(GetNavNode(Varn::IdString(MenuPath(name).c_str())));
    return node != nullptr && node->IsEnabled();
}

void TowerMenuScreen::SetButtonEnabled(const Varn::UtfString& name, bool enabled)
{
    if (auto* button = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(MenuPath(name).c_str()))))
        if (button->IsEnabled() != enabled)
            button->SetEnabled(enabled);
}

void TowerMenuScreen::DisableWithDecorations(const Varn::UtfString& name,
                                             std::initializer_list<const char*> suffixes)
{
    SetButtonEnabled(name, false);
    for (const char* suffix : suffixes)
    {
        auto* node = suffix != nullptr ? dynamic_cast<Varn::GuiButtonNode*>(
                                             GetNavNode(Varn::IdString(MenuPath(name, suffix).c_str())))
                                       : nullptr;
        if (node != nullptr && node->IsEnabled())
            node->SetEnabled(false);
    }
}

void TowerMenuScreen::SetTowerNote(const Varn::UtfString& name, const Varn::UtfString& note)
{
    Varn::GuiGroup* root = GetRoot();
    if (root == nullptr)
        return;
    for (uint32_t state = 0; state < Varn::GUI_BUTTON_STATE_COUNT; ++state)
    {
        auto* line = dynamic_cast<Varn::GuiTextLine*>(root->GetItem(
            MenuPath(name, ".") + Varn::GuiButtonStateNameAt(state) + Varn::UtfString(".note")));
        if (line != nullptr && line->GetContent() != note)
            line->SetText(note);
    }
}

Varn::UtfString TowerMenuScreen::TowerNote(bool locked, int32_t price)
{
    return Varn::UtfString(locked ? "locked" : std::to_string(std::max(price, 0)).c_str());
}

void TowerMenuScreen::SetDecorationState(const Varn::UtfString& name, const char* suffix, int32_t state)
{
    if (auto* node =
            dynamic_cast<Varn::GuiNavStateNode*>(GetNavNode(Varn::IdString(MenuPath(name, suffix).c_str()))))
        node->ChangeState(state);
}

void TowerMenuScreen::ShowRangeCircles(int32_t group)
{
    Varn::GuiGroup* root = GetRoot();
    if (root == nullptr)
        return;
    const auto changes = GetRangeCircleChanges(group, [this](const Varn::UtfString& button)
                                               { return IsButtonEnabled(button); });
    for (const auto& [circle, change] : changes)
    {
        if (change == CIRCLE_UNCHANGED)
            continue;
        if (Varn::GuiItem* item = root->GetItem(MenuPath(circle)))
            item->SetVisible(change == CIRCLE_ENABLE);
    }
}

void ActionMenuTowerBuild::Refresh()
{
    // A tower the mission has not unlocked, or one the player cannot pay,
    // cannot be built; the screen opens with every button enabled, and
    // nothing is enabled again until it opens anew.
    if (GetRoot() == nullptr)
        return;
    const Mission* mission = MenuMission(m_world);
    const float money = m_player != nullptr ? m_player->GetMoney() : 0.0f;
    for (const MenuTowerType& type : MENU_TOWER_TYPES)
    {
        const Varn::UtfString name(type.name);
        const TowerDef* def = MenuLookUpDef(name);
        const bool locked = mission != nullptr && mission->IsTowerLocked(name);
        if (def == nullptr || locked || static_cast<float>(def->m_buildCost) > money)
            DisableWithDecorations(name, {type.decorations[0], type.decorations[1]});
        SetTowerNote(name, def != nullptr ? TowerNote(locked, std::abs(def->m_buildCost)) : Varn::UtfString());
    }
}

void ActionMenuTowerBuild::OnLeave()
{
    m_hud->ResetSelectorPreview();
    m_hud->ClearMoneyPreview();
}

void ActionMenuTowerBuild::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || IsDecoration(item->GetName()))
        return;
    const Varn::UtfString& name = item->GetName();
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE)
    {
        const Varn::Node* spot =
            m_world != nullptr && m_world->IsEntityAlive(Varn::Entity(m_hud->GetSelectedEntity()))
                ? m_world->GetNode(Varn::Entity(m_hud->GetSelectedEntity()))
                : nullptr;
        if (spot != nullptr && m_player != nullptr)
        {
            const Varn::Math::Vector3<float> position = spot->GetDerivedPosition();
            if (m_hud->GetConnectAfterBuild())
                m_player->BuildTowerAndConnect(name, position);
            else
                m_player->BuildTower(name, position);
        }
        m_hud->ClearMoneyPreview();
        m_hud->ResetSelectorPreview();
        m_hud->Close();
        m_hud->PlaySound("gui/action_menu_accept");
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_SELECT)
    {
        const TowerDef* def = MenuFindDef(name);
        if (def != nullptr)
        {
            m_hud->PreviewMoneyCost(std::abs(def->m_buildCost));
            Varn::IntrusivePtr<ShowTowerRangeMsg> range(new ShowTowerRangeMsg());
            range->m_entity = Varn::Entity(m_hud->GetSelectedEntity());
            range->m_towerDef = Varn::IntrusivePtr<TowerDef>(const_cast<TowerDef*>(def));
            range->m_argument = m_player != nullptr ? m_player->GetPlayerId() : 0;
            m_hud->Post(Varn::GetTypeId<HudMinimap>(), range);
            if (TowerSelectorCompound* selector = MenuTowerSelector(*m_hud))
                selector->SetGhostDefinition(def);
        }
        SetDecorationState(name, "_arrow", NODE_STATE_ACTIVE);
        ShowRangeCircles(GetRangeGroup(name));
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_DESELECT)
    {
        SetDecorationState(name, "_arrow", NODE_STATE_NEUTRAL);
    }
}

void TowerMenuBasicScreen::Refresh()
{
    if (GetRoot() == nullptr)
        return;
    const TowerActionMenu* menu = m_hud->GetMenu();
    const TowerDef* def = menu != nullptr ? menu->m_towerDef : nullptr;
    const Mission* mission = MenuMission(m_world);
    const auto allowed = [mission](const char* action)
    { return mission == nullptr || mission->IsActionAllowed(Varn::UtfString(action)); };
    const auto locked = [mission](const Varn::UtfString& tower)
    { return mission != nullptr && mission->IsTowerLocked(tower); };

    // The upgrades on offer: the siblings of an upgraded tower, the own
    // list of a first-level one; with enough money for any upgrade the
    // locked ones do not count.
    m_upgradeCount = 0;
    const TowerDef* parent = nullptr;
    if (def != nullptr && def->m_upgradedFrom != Varn::UtfString(TowerDef::ERROR_NAME))
        parent = MenuLookUpDef(def->m_upgradedFrom);
    if (parent != nullptr)
        m_upgradeCount = static_cast<int32_t>(parent->m_upgradesTo.size());
    else if (def != nullptr)
        m_upgradeCount = static_cast<int32_t>(def->m_upgradesTo.size());
    const int32_t money = m_player != nullptr ? static_cast<int32_t>(m_player->GetMoney()) : 0;
    if (money >= UPGRADE_MONEY_FLOOR && def != nullptr)
        for (const Varn::UtfString& upgrade : def->m_upgradesTo)
            if (locked(upgrade))
                --m_upgradeCount;

    bool canConnect = false;
    const Varn::Node* node = m_world != nullptr && m_hud->GetSelectedEntity() != Varn::Entity::INVALID_ID
                                 ? m_world->GetNode(Varn::Entity(m_hud->GetSelectedEntity()))
                                 : nullptr;
    if (TowerSelectorCompound* selector = node != nullptr ? MenuTowerSelector(*m_hud) : nullptr)
        canConnect = selector->CanConnectAnyTower(node->GetDerivedPosition(), true);

    const bool basic = def != nullptr && def->m_name == Varn::UtfString(BASIC_TOWER);
    SetActionAllowed("SELL", allowed("SELL"));
    SetActionAllowed("UPGRADE", m_upgradeCount > 0 && allowed("UPGRADE") &&
                                    !(money < UPGRADE_MONEY_FLOOR && basic));
    SetActionAllowed("MOVE", allowed("MOVE"));
    SetActionAllowed("CONNECT", allowed("CONNECT") && canConnect);
    SetButtonEnabled(Varn::UtfString("DOWNGRADE"), parent != nullptr);
}

void TowerMenuBasicScreen::SetActionAllowed(const char* action, bool allowed)
{
    const Varn::UtfString name(action);
    if (allowed)
        SetButtonEnabled(name, true);
    else
        DisableWithDecorations(name, {"_ARROW", "_CIRCLE"});
}

void TowerMenuBasicScreen::OnEnter()
{
    m_hud->SetMovePreview(false);
}

void TowerMenuBasicScreen::OnLeave()
{
    m_hud->ClearMoneyPreview();
}

void TowerMenuBasicScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr)
        return;
    const std::string name(item->GetName().c_str());
    if (event == Varn::GUI_NAV_EVENT_ON_ENTER_NEUTRAL_SELECTED ||
        event == Varn::GUI_NAV_EVENT_ON_EXIT_NEUTRAL_SELECTED)
    {
        SetDecorationState(item->GetName(), "_ARROW",
                           event == Varn::GUI_NAV_EVENT_ON_ENTER_NEUTRAL_SELECTED ? NODE_STATE_ACTIVE
                                                                                  : NODE_STATE_NEUTRAL);
        return;
    }
    TowerInstance* record = MenuSelectedRecord(*m_hud);
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    const uint32_t tower = m_hud->GetSelectedEntity();
    if (event == Varn::GUI_NAV_EVENT_ON_SELECT)
    {
        if (name == "SELL")
            m_hud->PreviewMoneyGain(MenuSellValue(record));
        else if (name == "MOVE")
            m_hud->SetMovePreview(true);
        else if (name == "DOWNGRADE")
        {
            m_hud->PreviewMoneyGain(def != nullptr ? def->m_upgradeCost : 0);
            m_hud->PreviewSell();
        }
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_DESELECT)
    {
        if (name == "SELL")
            m_hud->ClearMoneyPreview();
        else if (name == "MOVE")
            m_hud->SetMovePreview(false);
        else if (name == "DOWNGRADE")
        {
            m_hud->ClearMoneyPreview();
            m_hud->ResetSelectorPreview();
        }
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
    {
        if (name == "UPGRADE")
        {
            if (GetMenu() != nullptr)
                GetMenu()->ShowScreen(Varn::UtfString(ActionMenuTowerUpgradeBasic::NAME));
        }
        else if (name == "SELL")
        {
            if (m_player != nullptr && tower != Varn::Entity::INVALID_ID)
                m_player->SellTower(tower);
            m_hud->Close();
            m_hud->ClearMoneyPreview();
        }
        else if (name == "MOVE")
        {
            m_hud->StartMove();
            m_hud->Close();
        }
        else if (name == "CONNECT")
        {
            m_hud->StartConnect();
            m_hud->Close();
        }
        else if (name == "DOWNGRADE")
        {
            m_hud->RequestDowngrade();
            m_hud->ClearMoneyPreview();
            m_hud->ResetSelectorPreview();
            m_hud->Close();
        }
    }
}

const TowerDef* ActionMenuTowerUpgradeBasic::GetOptionList() const
{
    const TowerActionMenu* menu = m_hud->GetMenu();
    const TowerDef* def = menu != nullptr ? menu->m_towerDef : nullptr;
    if (def == nullptr)
        return nullptr;
    if (def->m_upgradedFrom == Varn::UtfString(BASIC_TOWER))
        if (const TowerDef* basic = MenuFindDef(Varn::UtfString(BASIC_TOWER)))
            return basic;
    return def;
}

uint32_t ActionMenuTowerUpgradeBasic::GetOptionCount() const
{
    const TowerDef* list = GetOptionList();
    return list != nullptr ? static_cast<uint32_t>(list->m_upgradesTo.size()) : 0;
}

uint32_t ActionMenuTowerUpgradeBasic::GetOptionIndex(const Varn::UtfString& name) const
{
    const TowerDef* list = GetOptionList();
    if (list == nullptr)
        return 0;
    for (size_t i = 0; i < list->m_upgradesTo.size(); ++i)
        if (list->m_upgradesTo[i] == name)
            return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(list->m_upgradesTo.size());
}

void ActionMenuTowerUpgradeBasic::Refresh()
{
    const TowerActionMenu* menu = m_hud->GetMenu();
    const TowerDef* def = menu != nullptr ? menu->m_towerDef : nullptr;
    if (GetRoot() == nullptr || def == nullptr)
        return;
    const Mission* mission = MenuMission(m_world);
    // The value of the standing tower counts towards the new one.
    const float budget = (m_player != nullptr ? m_player->GetMoney() : 0.0f) + static_cast<float>(def->m_upgradeCost);
    const uint32_t options = GetOptionCount();
    for (const MenuTowerType& type : MENU_TOWER_TYPES)
    {
        const Varn::UtfString name(type.name);
        if (name == Varn::UtfString(BASIC_TOWER))
            continue;
        const TowerDef* target = MenuLookUpDef(name);
        const bool locked = mission != nullptr && mission->IsTowerLocked(name);
        if (target == nullptr || locked || static_cast<float>(target->m_upgradeCost) > budget)
            SetButtonEnabled(name, false);
        // What the change costs on top of the standing tower's value.
        const bool offered = name != def->m_name && GetOptionIndex(name) < options;
        SetTowerNote(name, target != nullptr && offered
                               ? TowerNote(locked, target->m_upgradeCost - def->m_upgradeCost)
                               : Varn::UtfString());
    }
    if (auto* button = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(MenuPath(def->m_name).c_str()))))
        button->SetActive(true);
}

void ActionMenuTowerUpgradeBasic::OnLeave()
{
    m_hud->ResetSelectorPreview();
    m_hud->ClearMoneyPreview();
}

void ActionMenuTowerUpgradeBasic::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || IsDecoration(item->GetName()))
        return;
    const Varn::UtfString& name = item->GetName();
    const TowerActionMenu* menu = m_hud->GetMenu();
    const TowerDef* def = menu != nullptr ? menu->m_towerDef : nullptr;
    if (def == nullptr)
        return;
    const uint32_t option = GetOptionIndex(name);
    const bool fromBasic = def->m_name == Varn::UtfString(BASIC_TOWER);
    const bool toBasic = name == Varn::UtfString(BASIC_TOWER);
    // An upgraded basic tower changes into one of its siblings; a tower
    // further up the tree upgrades along its own list.
    const bool sibling = def->m_upgradedFrom == Varn::UtfString(BASIC_TOWER);
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE)
    {
        if (name == def->m_name)
        {
            m_hud->PlaySound("gui/action_menu_accept");
            return;
        }
        if (fromBasic)
            m_hud->RequestUpgrade(option);
        else if (toBasic)
            m_hud->RequestDowngrade();
        else if (sibling)
            m_hud->RequestSwitchUpgrade(option);
        else
            m_hud->RequestUpgrade(option);
        m_hud->ClearMoneyPreview();
        m_hud->ResetSelectorPreview();
        m_hud->Close();
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_SELECT)
    {
        if (toBasic && !fromBasic)
        {
            m_hud->PreviewMoneyGain(def->m_upgradeCost);
            m_hud->PreviewSell();
        }
        else if (sibling)
        {
            m_hud->PreviewSwitchCost(option);
            m_hud->PreviewUpgradeOption(option);
        }
        else
        {
            m_hud->PreviewUpgradeCost(option);
            m_hud->PreviewUpgrade(option);
        }
        SetDecorationState(name, "_arrow", NODE_STATE_ACTIVE);
        ShowRangeCircles(GetRangeGroup(name));
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_DESELECT)
    {
        m_hud->ResetSelectorPreview();
        m_hud->ClearMoneyPreview();
        SetDecorationState(name, "_arrow", NODE_STATE_NEUTRAL);
    }
}

// ---- The element ----

HudActionMenu::HudActionMenu(HudManager* manager, Varn::GuiGroup* group, PlayerControllerCompound* controller,
                             Varn::GuiScene* scene)
    : Hud(manager, ELEMENT_ID, group), m_controller(controller),
      m_world(controller != nullptr ? controller->GetGameWorld() : nullptr)
{
    if (scene != nullptr)
    {
        m_menu = Varn::IntrusivePtr<TowerActionMenu>(new TowerActionMenu(*scene));
        m_menu->AddScreen(Varn::MakeShared<TowerMenuBasicScreen>(this, m_world, controller));
        m_menu->AddScreen(Varn::MakeShared<ActionMenuTowerUpgradeBasic>(this, m_world, controller));
        m_menu->AddScreen(Varn::MakeShared<ActionMenuTowerBuild>(this, m_world, controller));
        const MenuVec2& screen = scene->GetScreenSize();
        m_menuScale = ComputeMenuScale(screen.x, screen.y);
    }
    AddInputDevices();
    RegisterHandler(Varn::GetTypeId<HideMsg>(), [this](Varn::Cms::Message&) { HideMenu(); });
}

HudActionMenu::~HudActionMenu()
{
    if (m_menu)
        m_menu->CloseAll();
}

MenuVec2 HudActionMenu::ComputeMenuScale(float width, float height)
{
    if (width <= 0.0f || height <= 0.0f || width == height)
        return MenuVec2(1.0f, 1.0f);
    const float v = DESIGN_ASPECT / (width / height);
    return width > height ? MenuVec2(v, 1.0f) : MenuVec2(1.0f, v);
}

MenuVec2 HudActionMenu::ClampMenuPosition(MenuVec2 p, const MenuVec2& half, const MenuVec2& offset,
                                          const MenuVec2& view)
{
    p = MenuVec2(std::trunc(p.x), std::trunc(p.y));
    if (p.x + half.x + offset.x > view.x)
        p.x -= p.x + half.x + offset.x - view.x;
    else if (p.x - half.x + offset.x < 0.0f)
        p.x = half.x - offset.x;
    if (p.y + half.y + offset.y > view.y)
        p.y -= p.y + half.y + offset.y - view.y;
    else if (p.y - half.y + offset.y < 0.0f)
        p.y = half.y - offset.y;
    return MenuVec2(std::trunc(p.x), std::trunc(p.y));
}

void HudActionMenu::PlaceMenu(Varn::GuiGroup& root, const MenuVec2& view, MenuVec2 p)
{
    auto* center = dynamic_cast<Varn::GuiGroup*>(root.GetItem(Varn::UtfString(CENTER_GROUP)));
    MenuVec2 half(0.0f, 0.0f);
    MenuVec2 offset(0.0f, 0.0f);
    if (center != nullptr)
    {
        half = MenuVec2(center->GetSize().x * 0.5f, center->GetSize().y * 0.5f);
        if (center->GetItem(Varn::UtfString(BASIC_TOWER)) != nullptr)
            offset = center->GetOffset();
    }
    p = ClampMenuPosition(p, half, offset, view);
    bool changed = false;
    if (MenuDiffers(root.m_scale, m_menuScale))
    {
        root.m_scale = m_menuScale;
        changed = true;
    }
    const MenuVec2 placed(p.x / m_menuScale.x, p.y / m_menuScale.y);
    if (MenuDiffers(root.m_offset, placed))
    {
        root.m_offset = placed;
        changed = true;
    }
    if (changed)
        root.UpdateTransform();
}

void HudActionMenu::AddInputDevices()
{
    const Player* player = nullptr;
    if (m_world != nullptr)
        for (const Varn::IntrusivePtr<Player>& candidate : m_world->GetPlayers())
            if (candidate && candidate->GetGameController() == m_controller)
                player = candidate.get();
    if (player == nullptr)
        return;
    for (const Varn::ControllerId& device : player->GetInfo().GetDevices())
    {
        Varn::GuiInputDevice gui;
        gui.m_type = device.type;
        gui.m_id = device.value;
        if (m_menu)
            m_menu->AddInputDevice(gui);
        if (device.type == 0 || device.type == 2)
            m_keyboardOrMouse = true;
    }
}

void HudActionMenu::RegisterControllerHandler()
{
    UnregisterHandlers(Varn::GetTypeId<ChangeControlerMsg>());
    RegisterHandler(Varn::GetTypeId<ChangeControlerMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_controller == nullptr || static_cast<ChangeControlerMsg&>(message).m_playerId !=
                                                           m_controller->GetPlayerId())
                            return;
                        if (m_menu)
                            m_menu->ClearInputDevices();
                        AddInputDevices();
                    });
}

bool HudActionMenu::Open(uint32_t entity)
{
    if (m_menu)
        m_menu->ClearInputDevices();
    AddInputDevices();
    RegisterControllerHandler();
    m_selected = entity;
    if (entity == Varn::Entity::INVALID_ID)
        return false;
    if (m_world != nullptr)
        if (CameraManager* cameras = m_world->GetCameraManager())
            cameras->SuppressShake();
    ShowIfHidden();
    Update(0.0f, 0.0f);
    return true;
}

void HudActionMenu::ShowForTower(uint32_t tower)
{
    if (IsShown())
    {
        if (Varn::enable_logs)
            Varn::Log("TowerActionMenuHud is already visible.", VARN_SOURCE, __LINE__);
        return;
    }
    if (m_menu)
    {
        const TowerInstance* record = m_world != nullptr ? m_world->FindTower(tower) : nullptr;
        m_menu->m_towerDef = record != nullptr ? record->GetDef() : nullptr;
    }
    Open(tower);
}

void HudActionMenu::ShowForBuildSpot(uint32_t spot, bool connectAfterBuild)
{
    m_buildAndConnect = connectAfterBuild;
    m_buildMenu = true;
    if (IsShown())
    {
        m_selected = spot;
        if (m_menu)
            m_menu->ShowScreen(Varn::UtfString(ActionMenuTowerBuild::NAME));
        return;
    }
    Open(spot);
}

void HudActionMenu::Show()
{
    if (!m_menu)
        return;
    m_menu->SetParentGroup(GetGuiGroup());
    m_menu->ShowScreen(
        Varn::UtfString(m_buildMenu ? ActionMenuTowerBuild::NAME : TowerMenuBasicScreen::NAME));
}

void HudActionMenu::Hide()
{
    UnregisterHandlers(Varn::GetTypeId<ChangeControlerMsg>());
    if (m_menu)
        m_menu->CloseAndHideBackground();
}

void HudActionMenu::HideMenu()
{
    if (!IsShown())
        return;
    HideIfShown();
    m_selected = Varn::Entity::INVALID_ID;
    m_buildAndConnect = false;
    m_buildMenu = false;
    if (m_world != nullptr)
    {
        if (CameraManager* cameras = m_world->GetCameraManager())
            cameras->ReleaseShakeSuppression();
    }
    if (SelectorCompound* selector = m_controller != nullptr ? m_controller->GetSelector() : nullptr)
        selector->SetGridShown(true);
}

void HudActionMenu::Close()
{
    m_buildMenu = false;
    Post(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new HideMsg()), CLOSE_DELAY);
}

void HudActionMenu::Update(float /*dt*/, float /*realDt*/)
{
    if (!IsShown())
        return;
    const bool alive = m_world != nullptr && m_selected != Varn::Entity::INVALID_ID &&
                       m_world->IsEntityAlive(Varn::Entity(m_selected));
    if (!alive)
    {
        if (!m_buildMenu)
            HideMenu();
        return;
    }
    Varn::MenuScreen* screen = m_menu ? m_menu->GetCurrentScreen() : nullptr;
    Varn::GuiGroup* group = GetGuiGroup();
    if (screen == nullptr || screen->GetRoot() == nullptr || group == nullptr || m_controller == nullptr)
        return;
    const Varn::Node* node = m_world->GetNode(Varn::Entity(m_selected));
    const Varn::IntrusivePtr<Varn::_Camera> camera =
        Varn::_Camera::MakeForWorld(*m_world, m_controller->GetCameraEntity());
    MenuVec2 screenPoint;
    if (node == nullptr || !camera || !camera->WorldToScreen(screenPoint, node->GetDerivedPosition()))
        return;
    const MenuVec2 size(group->GetSize().x * m_menuScale.x, group->GetSize().y * m_menuScale.y);
    PlaceMenu(*screen->GetRoot(), size, MenuVec2(screenPoint.x * size.x, screenPoint.y * size.y));
    if (auto* towerScreen = dynamic_cast<TowerMenuScreen*>(screen))
        towerScreen->Refresh();
}

void HudActionMenu::UpdateMenu(float dt, const Varn::GuiTransformList& view)
{
    if (m_menu)
        m_menu->Update(dt, view);
}

// ---- Helpers ----

void HudActionMenu::PreviewMoneyGain(int32_t amount)
{
    Send(Varn::GetTypeId<HudMoneyBar>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new MoneyIncrementVisualMsg(
             static_cast<uint32_t>(amount), m_controller != nullptr ? m_controller->GetPlayerId() : 0)));
}

void HudActionMenu::ClearMoneyPreview()
{
    PreviewMoneyGain(0);
}

void HudActionMenu::PreviewMoneyCost(int32_t amount)
{
    Send(Varn::GetTypeId<HudMoneyBar>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new MoneyDecrementVisualMsg(
             static_cast<uint32_t>(amount), m_controller != nullptr ? m_controller->GetPlayerId() : 0)));
}

void HudActionMenu::ResetSelectorPreview()
{
    if (TowerSelectorCompound* selector = MenuTowerSelector(*this))
        selector->ShowSelectedRange();
}

void HudActionMenu::PreviewUpgrade(uint32_t index)
{
    if (TowerSelectorCompound* selector = MenuTowerSelector(*this))
        if (m_selected != Varn::Entity::INVALID_ID)
            selector->PreviewUpgradeRange(m_selected, index);
}

void HudActionMenu::PreviewUpgradeOption(uint32_t index)
{
    if (TowerSelectorCompound* selector = MenuTowerSelector(*this))
        if (m_selected != Varn::Entity::INVALID_ID)
            selector->PreviewSiblingRange(m_selected, index);
}

void HudActionMenu::PreviewSell()
{
    if (TowerSelectorCompound* selector = MenuTowerSelector(*this))
        if (m_selected != Varn::Entity::INVALID_ID)
            selector->PreviewParentRange(m_selected);
}

// The build cursor carries the tower: its next Accept on a free cell sends
// the tower there (the selector alone would drop the move at its next
// update, holding no tower to move).
void HudActionMenu::StartMove()
{
    PlayerControllerCompound* player = GetController();
    if (SelectorCompound* selector = player != nullptr ? player->GetSelector() : nullptr)
        if (m_selected != Varn::Entity::INVALID_ID)
            selector->StartMovingTower(m_selected);
}

void HudActionMenu::StartConnect()
{
    if (TowerSelectorCompound* selector = MenuTowerSelector(*this))
        if (m_selected != Varn::Entity::INVALID_ID)
            selector->BeginConnect();
}

void HudActionMenu::UpgradeBasicTower(uint32_t index)
{
    RequestUpgrade(index);
}

void HudActionMenu::RequestUpgrade(uint32_t index)
{
    if (m_selected == Varn::Entity::INVALID_ID || m_controller == nullptr)
        return;
    PlaySound("gui/action_menu_buy");
    m_controller->UpgradeTower(m_selected, static_cast<int32_t>(index));
}

void HudActionMenu::RequestSwitchUpgrade(uint32_t index)
{
    if (m_selected == Varn::Entity::INVALID_ID || m_controller == nullptr)
        return;
    PlaySound("gui/action_menu_buy");
    m_controller->SwitchUpgrade(m_selected, static_cast<int32_t>(index));
}

void HudActionMenu::RequestDowngrade()
{
    if (m_selected == Varn::Entity::INVALID_ID || m_controller == nullptr)
        return;
    PlaySound("gui/action_menu_buy");
    m_controller->Downgrade(m_selected);
}

void HudActionMenu::PreviewUpgradeCost(uint32_t index)
{
    const TowerInstance* record = MenuSelectedRecord(*this);
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    if (def == nullptr || index >= def->m_upgradesTo.size())
        return;
    if (const TowerDef* target = MenuFindDef(def->m_upgradesTo[index]))
        PreviewMoneyCost(target->m_upgradeCost - def->m_upgradeCost);
}

void HudActionMenu::PreviewSwitchCost(uint32_t index)
{
    const TowerInstance* record = MenuSelectedRecord(*this);
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    if (def == nullptr || def->m_upgradedFrom == Varn::UtfString(TowerDef::ERROR_NAME))
        return;
    const TowerDef* parent = MenuFindDef(def->m_upgradedFrom);
    if (parent == nullptr || index >= parent->m_upgradesTo.size())
        return;
    const TowerDef* target = MenuFindDef(parent->m_upgradesTo[index]);
    if (target == nullptr)
        return;
    const int32_t difference = def->m_upgradeCost - target->m_upgradeCost;
    if (difference > 0)
        PreviewMoneyGain(difference);
    else if (difference < 0)
        PreviewMoneyCost(-difference);
}

void HudActionMenu::PlaySound(const char* name)
{
    if (Varn::SoundLibrary* sounds = m_world != nullptr ? m_world->GetSetup().soundLibrary : nullptr)
        sounds->QueuePlay(Varn::IdString(name), Varn::AudioBus::SFX);
}
} // namespace Tarvik
