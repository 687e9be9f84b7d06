#include "tarvik/menu/screen/SurvivalStartupScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ListenServerState.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <algorithm>
#include <functional>

namespace Tarvik
{
namespace
{
constexpr int32_t COLUMNS_SURVIVAL = 3;

const SurvivalStartupScreen::Upgrade UPGRADE_TABLE_SURVIVAL[] = {
    {"plasma", "menu/shop_ship_tech_plasma_neutral", "COMMON_weapon_name_plasma"},
    {"charged_plasma", "menu/shop_ship_tech_charged_plasma_neutral", "COMMON_weapon_name_plasma_charged"},
    {"charged_plasma_upgrade", "menu/shop_ship_tech_charged_plasma_upgrade_neutral",
     "COMMON_weapon_name_plasma_charged_upgrade"},
    {"bombs", "menu/shop_ship_tech_bombs_neutral", "COMMON_weapon_name_bombs"},
    {"charged_bombs", "menu/shop_ship_tech_charged_bombs_neutral", "COMMON_weapon_name_bombs_charged"},
    {"charged_bombs_upgrade", "menu/shop_ship_tech_charged_bombs_upgrade_neutral",
     "COMMON_weapon_name_bombs_charged_upgrade"},
    {"missiles", "menu/shop_ship_tech_rockets_neutral", "COMMON_weapon_name_missiles"},
    {"charged_missiles", "menu/shop_ship_tech_charged_rockets_neutral", "COMMON_weapon_name_missiles_charged"},
    {"charged_missiles_upgrade", "menu/shop_ship_tech_charged_rockets_upgrade_neutral",
     "COMMON_weapon_name_missiles_charged_upgrade"},
    {"laser", "menu/shop_ship_tech_laser_neutral", "COMMON_weapon_name_laser"},
    {"charged_laser", "menu/shop_ship_tech_charged_laser_neutral", "COMMON_weapon_name_laser_charged"},
    {"charged_laser_upgrade", "menu/shop_ship_tech_charged_laser_upgrade_neutral",
     "COMMON_weapon_name_laser_charged_upgrade"},
    {"core_shock_wave", "menu/shop_upgrade_core_shockwave_neutral",
     "gui/menu/shop/description_header_core_core_shock_wave"},
    {"core_shield_upgrade", "menu/shop_upgrade_core_shield_neutral", "gui/menu/shop/description_header_core_shield"},
    {"debris_collector", "menu/shop_upgrade_debris_collector_neutral",
     "gui/menu/shop/description_header_core_debris_collector"},
    {"core_weapon", "menu/shop_upgrade_core_weapon_neutral", "gui/menu/shop/description_header_core_core_weapon"},
    {"longer_laser_fence", "menu/shop_upgrade_longer_fence_neutral",
     "gui/menu/shop/description_header_core_laser_fence"},
    {"offensive_drone", "menu/shop_upgrade_offensive_dron_neutral",
     "gui/menu/shop/description_header_core_offensive_drone"},
    {"faster_spaceship_regeneration", "menu/shop_upgrade_faster_regen_neutral",
     "gui/menu/shop/description_header_core_faster_spaceship_regen"},
    {"defense_lightning", "menu/shop_upgrade_defense_lightning_neutral",
     "gui/menu/shop/description_header_core_defense_lightning"},
    {"faster_ghost", "menu/shop_upgrade_faster_ghost_neutral", "gui/menu/shop/description_header_faster_ghost"},
    {"bigger_collector", "menu/shop_upgrade_bigger_debris_collector_neutral",
     "gui/menu/shop/description_header_bigger_collector"},
    {"tower_ground_basic", "menu/shop_towers_tech_basic_neutral", "COMMON_tower_name_plasma"},
    {"tower_air_basic", "menu/shop_towers_tech_aa_neutral", "COMMON_tower_name_aa_basic"},
    {"tower_ground_laser", "menu/shop_towers_tech_laser_neutral", "COMMON_tower_name_laser"},
    {"tower_ground_flamer", "menu/shop_towers_tech_flamer_neutral", "COMMON_tower_name_flamer"},
    {"tower_ground_artillery", "menu/shop_towers_tech_artillery_neutral", "COMMON_tower_name_artillery"},
    {"tower_air_laser", "menu/shop_towers_tech_air_laser_neutral", "COMMON_tower_name_aa_laser"},
    {"tower_air_missile", "menu/shop_towers_air_missile_neutral", "COMMON_tower_name_aa_missile"},
};
} // namespace

const char* const SurvivalStartupScreen::NAME = "gui/hud/hud_survival_upgrade_info";

SurvivalStartupScreen::SurvivalStartupScreen(World* world) : Varn::MenuScreen(NAME), m_world(world)
{
    for (const Upgrade& upgrade : UPGRADE_TABLE_SURVIVAL)
        m_upgrades.push_back(upgrade);
    std::sort(m_upgrades.begin(), m_upgrades.end(),
              [](const Upgrade& a, const Upgrade& b) { return a.name < b.name; });
}

const SurvivalStartupScreen::Upgrade* SurvivalStartupScreen::FindUpgrade(const Varn::UtfString& name) const
{
    const auto found = std::lower_bound(m_upgrades.begin(), m_upgrades.end(), name,
                                        [](const Upgrade& upgrade, const Varn::UtfString& key)
                                        { return upgrade.name < key; });
    return found != m_upgrades.end() && found->name == name ? &*found : nullptr;
}

Varn::Vector<Varn::UtfString>
SurvivalStartupScreen::ActiveRewards(const CampaignRewards& rewards,
                                     const std::function<bool(const Varn::UtfString&)>& active)
{
    Varn::Vector<Varn::UtfString> names;
    for (const Rewards* list : {&rewards.core, &rewards.tower, &rewards.player})
        for (const BaseReward* reward : list->Upgrades)
            if (reward != nullptr && active(reward->name))
                names.push_back(reward->name);
    return names;
}

Varn::Vector<Varn::UtfString> SurvivalStartupScreen::CollectActiveRewards() const
{
    const Player* lead = m_world != nullptr ? m_world->GetLeadPlayer() : nullptr;
    const MissionService* service = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    const Mission* mission = service != nullptr ? service->GetMission() : nullptr;
    if (lead == nullptr || mission == nullptr)
        return {};
    const PlayerInfo& info = lead->GetInfo();
    const SingleCampaignProgress* progress =
        info.GetCampaignsProgress().FindCampaignProgress(info.GetCurrentCampaignName());
    if (progress == nullptr)
    {
        Varn::Log("The survival start-up has no campaign progress of the leading player", VARN_SOURCE, __LINE__);
        return {};
    }
    return ActiveRewards(progress->rewards,
                         [mission](const Varn::UtfString& name) { return mission->IsRewardActive(name); });
}

void SurvivalStartupScreen::OnEnter()
{
    const Varn::Vector<Varn::UtfString> names = CollectActiveRewards();
    Varn::GuiGroup* root = GetRoot();
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    auto* screen = database != nullptr ? dynamic_cast<Varn::GuiGroupDef*>(database->GetDefinition(NAME)) : nullptr;
    const auto* cell = screen != nullptr ? dynamic_cast<const Varn::GuiGroupDef*>(screen->GetChildDef("upgrade")) : nullptr;
    if (root == nullptr || cell == nullptr)
    {
        Varn::Log("The survival start-up screen has no \"upgrade\" cell", VARN_SOURCE, __LINE__);
        return;
    }
    if (Varn::GuiItem* templateCell = root->GetItem("upgrade"))
        templateCell->Destroy();
    Varn::Math::Vector2<float> at(cell->m_offset[0], cell->m_offset[1]);
    int32_t column = 0;
    for (const Varn::UtfString& name : names)
    {
        if (const Upgrade* upgrade = FindUpgrade(name))
            if (auto* item = dynamic_cast<Varn::GuiGroup*>(root->CreateItem(*cell, name, nullptr)))
            {
                item->SetPosition2D(at);
                if (auto* label = dynamic_cast<Varn::GuiTextLine*>(item->GetItem("label")))
                    label->SetText(upgrade->label);
                if (auto* image = dynamic_cast<Varn::GuiImage*>(item->GetItem("image")))
                    image->SetMaterial(Varn::IdString(upgrade->image));
                item->SetVisible(true);
            }
        if (++column >= COLUMNS_SURVIVAL)
        {
            at.y += cell->m_size[1];
            at.x = cell->m_offset[0];
            column = 0;
        }
        else
            at.x += cell->m_size[0];
    }
}

void SurvivalStartupScreen::Resume()
{
    if (m_world != nullptr)
        m_world->Send(Varn::GetTypeId<ListenServerState>(), Varn::IntrusivePtr<Varn::Cms::Message>(new ResumeGameMsg()));
}

void SurvivalStartupScreen::OnNavEvent(Varn::GuiItem* /*item*/, Varn::GuiNavEvent event)
{
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        Resume();
}
} // namespace Tarvik
