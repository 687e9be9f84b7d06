#include "tarvik/menu/screen/MoreStatisticsMenuScreen.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/user/UserServices.h"

#include <cstdint>

namespace Tarvik
{
const char* const MoreStatisticsMenuScreen::NAME = "gui/menu/statistics_more";
const char* const MoreStatisticsMenuScreen::PAGE_REST = "gui/menu/statistics_more_stats_rest";
const char* const MoreStatisticsMenuScreen::PAGE_TOWER_KILLS = "gui/menu/statistics_more_stats_towers_kills";
const char* const MoreStatisticsMenuScreen::PAGE_TOWER_BUILDS = "gui/menu/statistics_more_stats_towers_builds";
const char* const MoreStatisticsMenuScreen::PAGE_WEAPONS = "gui/menu/statistics_more_stats_player";

namespace
{
constexpr uint32_t PAGES_SURVIVAL_MODE = 1;
const char* const PAGES_ROW_TEMPLATE = "stats_list.mask.content_group.button_0";
const char* const PAGES_BUTTON_TEMPLATE = "stats.mask.content_group.button_0";
const char* const PAGES_GREEN_OPEN = "<style=\"statistics_green\">";
const char* const PAGES_GREEN_CLOSE = "</style>";

struct PagesTowerRow
{
    const char* label;
    const char* blueprint;
};
const PagesTowerRow PAGES_TOWERS[] = {
    {"COMMON_tower_name_plasma", "units/alien/tower_ground_basic"},
    {"COMMON_tower_name_flamer", "units/alien/tower_ground_flamer"},
    {"COMMON_tower_name_shockwave", "units/alien/tower_ground_shockwave"},
    {"COMMON_tower_name_laser", "units/alien/tower_ground_laser"},
    {"COMMON_tower_name_railgun", "units/alien/tower_ground_railgun"},
    {"COMMON_tower_name_artillery", "units/alien/tower_ground_artillery"},
    {"COMMON_tower_name_flamer_artillery", "units/alien/tower_ground_flamer_artillery"},
    {"COMMON_tower_name_aa_basic", "units/alien/tower_air_basic"},
    {"COMMON_tower_name_aa_laser", "units/alien/tower_air_laser"},
    {"COMMON_tower_name_aa_missile", "units/alien/tower_air_missile"},
};

// The charged weapons count their projectiles of both colours and all three
// levels.
Varn::Vector<Varn::UtfString> PagesProjectiles(const char* kind)
{
    Varn::Vector<Varn::UtfString> names;
    for (const char* colour : {"blue", "green"})
        for (int level = 1; level <= 3; ++level)
            names.push_back(Varn::UtfString::Format("player/%s/projectiles/%s_lvl%d", colour, kind, level));
    return names;
}

struct PagesWeaponRow
{
    const char* label;
    Varn::Vector<Varn::UtfString> names;
};
const Varn::Vector<PagesWeaponRow>& PagesWeapons()
{
    // The game's own weapon names, interned, and read back as text.
    static const Varn::Vector<PagesWeaponRow> rows{
        {"COMMON_weapon_name_laser", {Varn::IdString("laser").GetString()}},
        {"COMMON_weapon_name_laser_charged", {Varn::IdString("charged_laser").GetString()}},
        {"COMMON_weapon_name_missiles", {Varn::IdString("missiles").GetString()}},
        {"COMMON_weapon_name_missiles_charged", PagesProjectiles("player_emp")},
        {"COMMON_weapon_name_plasma", {Varn::IdString("plasma").GetString()}},
        {"COMMON_weapon_name_plasma_charged", PagesProjectiles("player_plasma_ball")},
        {"COMMON_weapon_name_bombs", {Varn::IdString("bombs").GetString()}},
        {"COMMON_weapon_name_bombs_charged", PagesProjectiles("player_charged_bomb_explosion")},
    };
    return rows;
}

uint32_t PagesWeaponKills(const Statistics& statistics, const PagesWeaponRow& row)
{
    uint32_t kills = 0;
    for (const Varn::UtfString& name : row.names)
        kills += statistics.GetKillStatistic().CountKillsByWeapon(name);
    return kills;
}

Varn::UtfString PagesClock(float seconds)
{
    const int64_t s = seconds > 0.0f ? static_cast<int64_t>(seconds) : 0;
    return Varn::UtfString::Format("%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60),
                                   static_cast<int>(s % 60));
}

Varn::UtfString PagesPair(const Varn::UtfString& lead, const Varn::UtfString& second)
{
    return lead + "/" + PAGES_GREEN_OPEN + second + PAGES_GREEN_CLOSE;
}

Varn::UtfString PagesCount(uint32_t count)
{
    return Varn::UtfString::Format("%u", count);
}

Varn::UtfString PagesMoney(float money)
{
    return Varn::UtfString::Format("%.2f", static_cast<double>(money));
}
} // namespace

void StatsListener::OnSelectionChanged(Varn::GuiNavNode& node, bool selected)
{
    if (!selected || m_screen == nullptr)
        return;
    const Varn::UtfString& page = node.GetItem().GetName();
    if (page == m_screen->GetCurrentPage())
        return;
    m_screen->ShowPage(page);
    m_screen->SetCurrentPage(page);
}

MoreStatisticsMenuScreen::MoreStatisticsMenuScreen(World* world)
    : Varn::MenuScreen(NAME), m_rowTemplate(FindScreenGroupDef(NAME, PAGES_ROW_TEMPLATE)), m_world(world),
      m_pageListener(this), m_currentPage(PAGE_REST)
{
}

bool MoreStatisticsMenuScreen::ReadStatistics(const Statistics*& lead, const Statistics*& second) const
{
    lead = nullptr;
    second = nullptr;
    if (m_world == nullptr)
        return false;
    const Player* leader = m_world->GetLeadPlayer();
    if (leader == nullptr || leader->GetStatistics() == nullptr)
        return false;
    lead = leader->GetStatistics();
    // The last of the other players, as the pages have always taken it.
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (player && !player->GetInfo().IsLeading() && player->GetStatistics() != nullptr)
            second = player->GetStatistics();
    return true;
}

bool MoreStatisticsMenuScreen::HasLeaderboards() const
{
    return TarvikApp::GetPlatform() != 0 || Varn::UserServices::GetLeaderboards() != nullptr;
}

float MoreStatisticsMenuScreen::DebrisMoneyFactor() const
{
    float money = 1.0f;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>("money_from_debris", money, 1.0f);
    bool survival = false;
    if (m_world != nullptr)
    {
        const MissionService* service = m_world->GetMissionService();
        const Mission* mission = service != nullptr ? service->GetMission() : nullptr;
        survival = mission != nullptr && mission->GetGameMode() == PAGES_SURVIVAL_MODE;
    }
    float factor = 1.0f;
    const DifficultyDb* difficulties = DifficultyDb::GetInstance();
    if (const DifficultyDef* current =
            difficulties != nullptr ? difficulties->FindDifficulty(difficulties->GetDifficultyName()) : nullptr)
        factor = survival ? current->money_from_debris_factor_survival : current->money_from_debris_factor;
    return money * factor;
}

void MoreStatisticsMenuScreen::OnEnter()
{
    const Varn::Vector<Varn::UtfString> pages{PAGE_REST, PAGE_TOWER_KILLS, PAGE_TOWER_BUILDS, PAGE_WEAPONS};
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("stats")));
    const Varn::GuiGroupDef* pageTemplate = FindScreenGroupDef(NAME, PAGES_BUTTON_TEMPLATE);
    if (list != nullptr && pageTemplate != nullptr)
    {
        list->SetItems(pages, pages, Varn::GuiScrollList::Template{0, pageTemplate});
        if (Varn::GuiNavMachine* machine = list->GetListMachine())
        {
            // The list's focus on the page shown last: the list selects it
            // when it is selected, and the page stays.
            if (machine->FindNode(m_currentPage) != nullptr)
                list->ScrollTo(m_currentPage);
            for (const Varn::UtfString& page : pages)
                if (Varn::GuiNavNode* node = machine->FindNode(page))
                    node->SetListener(&m_pageListener);
        }
    }
    m_labels.clear();
    m_values.clear();
    ShowPage(m_currentPage);

    if (!HasLeaderboards())
        if (auto* next = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString("button_continue"))))
        {
            next->GetItem().SetVisible(false);
            next->SetEnabled(false);
        }
}

void MoreStatisticsMenuScreen::ShowPage(const Varn::UtfString& page)
{
    const Statistics* lead = nullptr;
    const Statistics* second = nullptr;
    m_labels.clear();
    m_values.clear();
    if (ReadStatistics(lead, second) && lead != nullptr)
    {
        if (page == PAGE_TOWER_KILLS)
            AddTowerKillsPage(*lead);
        else if (page == PAGE_TOWER_BUILDS)
            AddTowerBuildsPage(*lead);
        else if (page == PAGE_WEAPONS)
            AddWeaponsPage(*lead, second);
        else if (page == PAGE_REST)
            AddRestPage(*lead, second);
    }
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString("stats_list")));
    if (list == nullptr || m_rowTemplate == nullptr)
        return;
    list->SetItems(m_labels, m_labels, Varn::GuiScrollList::Template{0, m_rowTemplate});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    if (machine == nullptr)
        return;
    for (size_t i = 0; i < m_labels.size(); ++i)
    {
        Varn::GuiNavNode* node = machine->FindNode(m_labels[i]);
        if (node == nullptr)
            continue;
        Varn::GuiGroup& button = node->GetItem();
        if (auto* label = dynamic_cast<Varn::GuiTextLine*>(button.GetItem("button_label.label")))
            label->SetText(m_labels[i]);
        for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
            if (auto* value = dynamic_cast<Varn::GuiTextLine*>(button.GetItem(state + ".button_name")))
                value->SetText(m_values[i]);
    }
}

void MoreStatisticsMenuScreen::AddTowerKillsPage(const Statistics& lead)
{
    for (const PagesTowerRow& row : PAGES_TOWERS)
    {
        m_labels.push_back(row.label);
        m_values.push_back(PagesCount(lead.GetKillStatistic().CountKillsBySource(row.blueprint)));
    }
}

void MoreStatisticsMenuScreen::AddTowerBuildsPage(const Statistics& lead)
{
    for (const PagesTowerRow& row : PAGES_TOWERS)
    {
        m_labels.push_back(row.label);
        m_values.push_back(PagesCount(lead.GetBuildingsStatistic().GetEventCount(row.blueprint)));
    }
}

void MoreStatisticsMenuScreen::AddWeaponsPage(const Statistics& lead, const Statistics* second)
{
    for (const PagesWeaponRow& row : PagesWeapons())
        m_labels.push_back(row.label);
    for (const PagesWeaponRow& row : PagesWeapons())
    {
        const Varn::UtfString own = PagesCount(PagesWeaponKills(lead, row));
        m_values.push_back(second != nullptr ? PagesPair(own, PagesCount(PagesWeaponKills(*second, row))) : own);
    }
}

void MoreStatisticsMenuScreen::AddRestPage(const Statistics& lead, const Statistics* second)
{
    const BuildingsStatistic& own = lead.GetBuildingsStatistic();
    const BuildingsStatistic* other = second != nullptr ? &second->GetBuildingsStatistic() : nullptr;
    const auto add = [this](const char* label, const Varn::UtfString& value)
    {
        m_labels.push_back(label);
        m_values.push_back(value);
    };
    const auto both = [other](const Varn::UtfString& lead, const Varn::UtfString& second)
    { return other != nullptr ? PagesPair(lead, second) : lead; };
    const float factor = DebrisMoneyFactor() / 300.0f;
    const auto money = [factor](const BuildingsStatistic& s)
    { return PagesMoney(static_cast<float>(s.GetDebrisCollectCount()) * factor); };

    add("COMMON_stat_time", PagesClock(own.time_in_fighter + own.time_in_ghost));
    add("gui/menu/statistics_more_ghost_mode_time",
        both(PagesClock(own.time_in_ghost), other != nullptr ? PagesClock(other->time_in_ghost) : Varn::UtfString()));
    add("gui/menu/statistics_more_fighter_mode_time",
        both(PagesClock(own.time_in_fighter), other != nullptr ? PagesClock(other->time_in_fighter) : Varn::UtfString()));
    add("COMMON_stat_debris_collected", both(PagesCount(own.GetDebrisCollectCount()),
                                             other != nullptr ? PagesCount(other->GetDebrisCollectCount()) : ""));
    add("gui/menu/statistics_more_debris_collected_money",
        both(money(own), other != nullptr ? money(*other) : Varn::UtfString()));
    add("gui/menu/statistics_more_laser_fence_length", PagesMoney(own.m_laserFenceLength));
    add("gui/menu/statistics_more_towers_moved", PagesCount(own.GetTowerMovedCount()));
    add("gui/menu/statistics_more_towers_sold", PagesCount(own.GetTowerSoldCount()));
    add("gui/menu/statistics_more_towers_connected", PagesCount(own.GetLaserFenceConnectedCount()));
    add("gui/menu/statistics_more_towers_disconnected", PagesCount(own.GetLaserFenceDisconnectedCount()));
}

void MoreStatisticsMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || GetMenu() == nullptr)
        return;
    if (item->GetName() == "button_continue")
        GetMenu()->ShowScreen("gui/menu/leaderboards");
    else if (item->GetName() == "button_less")
        GetMenu()->ShowScreen("gui/menu/statistics");
}
} // namespace Tarvik
