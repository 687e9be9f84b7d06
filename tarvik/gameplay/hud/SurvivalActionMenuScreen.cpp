#include "tarvik/gameplay/hud/SurvivalActionMenuScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/math/Random.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace Tarvik
{
namespace
{
constexpr int32_t SHOP_SLOTS = 3;
const char* const SHOP_EMPTY_REWARD = "plasma";
const char* const SHOP_EMPTY_IMAGE = "hud/unit_icons/missing_icon";

void ShopLog(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

void RemoveRewardName(Varn::Vector<Varn::UtfString>& list, const Varn::UtfString& name)
{
    const auto found = std::find(list.begin(), list.end(), name);
    if (found != list.end())
        list.erase(found);
}

struct ShopReward
{
    const char* name;
    const char* imagePrefix;
    const char* infoGroup;
    const char* sound;
};

const ShopReward SHOP_REWARDS[] = {
    {"plasma", "menu/shop_ship_tech_plasma_", "upgrade_info_groups.info_weapon_plasma",
     "gui/upgrade_player_plasma"},
    {"charged_plasma", "menu/shop_ship_tech_charged_plasma_",
     "upgrade_info_groups.info_weapon_plasma_charged", "gui/upgrade_player_charged_plasma"},
    {"charged_plasma_upgrade", "menu/shop_ship_tech_charged_plasma_upgrade_",
     "upgrade_info_groups.info_weapon_plasma_charged_upgrade", "gui/upgrade_player_plasma_shield"},
    {"bombs", "menu/shop_ship_tech_bombs_", "upgrade_info_groups.info_weapon_bombs",
     "gui/upgrade_player_bombs"},
    {"charged_bombs", "menu/shop_ship_tech_charged_bombs_", "upgrade_info_groups.info_weapon_bombs_charged",
     "gui/upgrade_player_dark_matter_bomb"},
    {"charged_bombs_upgrade", "menu/shop_ship_tech_charged_bombs_upgrade_",
     "upgrade_info_groups.info_weapon_bombs_charged_upgrade", "gui/upgrade_player_timewarp"},
    {"missiles", "menu/shop_ship_tech_rockets_", "upgrade_info_groups.info_weapon_missiles",
     "gui/upgrade_player_missiles"},
    {"charged_missiles", "menu/shop_ship_tech_charged_rockets_",
     "upgrade_info_groups.info_weapon_missiles_charged", "gui/upgrade_player_emp"},
    {"charged_missiles_upgrade", "menu/shop_ship_tech_charged_rockets_upgrade_",
     "upgrade_info_groups.info_weapon_missiles_charged_upgrade", "gui/upgrade_player_emp_defense_field"},
    {"laser", "menu/shop_ship_tech_laser_", "upgrade_info_groups.info_weapon_laser",
     "gui/upgrade_player_laser"},
    {"charged_laser", "menu/shop_ship_tech_charged_laser_", "upgrade_info_groups.info_weapon_laser_charged",
     "gui/upgrade_player_singularity"},
    {"charged_laser_upgrade", "menu/shop_ship_tech_charged_laser_upgrade_",
     "upgrade_info_groups.info_weapon_laser_charged_upgrade", "gui/upgrade_player_defense_matrix"},
    {"core_shock_wave", "menu/shop_upgrade_core_shockwave_", "upgrade_info_groups.info_core_core_shock_wave",
     "gui/upgrade_tech_core_shockwave"},
    {"core_shield_upgrade", "menu/shop_upgrade_core_shield_", "upgrade_info_groups.info_core_shield",
     "gui/upgrade_tech_stronger_core_shield"},
    {"debris_collector", "menu/shop_upgrade_debris_collector_",
     "upgrade_info_groups.info_core_debris_collector", "gui/upgrade_tech_debris_collector"},
    {"core_weapon", "menu/shop_upgrade_core_weapon_", "upgrade_info_groups.info_core_core_weapon",
     "gui/upgrade_tech_core_weapon"},
    {"longer_laser_fence", "menu/shop_upgrade_longer_fence_",
     "upgrade_info_groups.info_core_longer_laser_fence", "gui/upgrade_tech_longer_laser_fence"},
    {"offensive_drone", "menu/shop_upgrade_offensive_dron_", "upgrade_info_groups.info_core_offensive_drone",
     "gui/upgrade_tech_offensive_drone"},
    {"faster_spaceship_regeneration", "menu/shop_upgrade_faster_regen_",
     "upgrade_info_groups.info_core_faster_regen", "gui/upgrade_tech_faster_repair"},
    {"defense_lightning", "menu/shop_upgrade_defense_lightning_",
     "upgrade_info_groups.info_core_defense_lightining", "gui/upgrade_tech_defense_beams"},
    {"faster_ghost", "menu/shop_upgrade_faster_ghost_", "upgrade_info_groups.info_core_faster_ghost",
     "gui/upgrade_tech_faster_ghost_movement"},
    {"bigger_collector", "menu/shop_upgrade_bigger_debris_collector_",
     "upgrade_info_groups.info_core_bigger_collector", "gui/upgrade_tech_debris_collector_range"},
    {"tower_ground_basic", "menu/shop_towers_tech_basic_", "upgrade_info_groups.info_tower_plasma",
     "gui/upgrade_tower_plasma"},
    {"tower_air_basic", "menu/shop_towers_tech_aa_", "upgrade_info_groups.info_tower_aa",
     "gui/upgrade_tower_aa_flak"},
    {"tower_ground_laser", "menu/shop_towers_tech_laser_", "upgrade_info_groups.info_tower_laser",
     "gui/upgrade_tower_laser"},
    {"tower_ground_railgun", "menu/shop_towers_tech_railgun_", "upgrade_info_groups.info_tower_railgun",
     "gui/upgrade_tower_railgun"},
    {"tower_ground_flamer", "menu/shop_towers_tech_flamer_", "upgrade_info_groups.info_tower_flamer",
     "gui/upgrade_tower_flamethrower"},
    {"tower_ground_shockwave", "menu/shop_towers_tech_shockwave_", "upgrade_info_groups.info_tower_shockwave",
     "gui/upgrade_tower_shockwave"},
    {"tower_ground_artillery", "menu/shop_towers_tech_artillery_", "upgrade_info_groups.info_tower_artillery",
     "gui/upgrade_tower_artillery"},
    {"tower_ground_flamer_artillery", "menu/shop_towers_tech_flamer_artillery_",
     "upgrade_info_groups.info_tower_flamer_artillery", "gui/upgrade_tower_flamer_artillery"},
    {"tower_air_laser", "menu/shop_towers_tech_air_laser_", "upgrade_info_groups.info_tower_aa_laser",
     "gui/upgrade_tower_aa_laser"},
    {"tower_air_missile", "menu/shop_towers_air_missile_", "upgrade_info_groups.info_tower_aa_missile",
     "gui/upgrade_tower_aa_missile"},
};
} // namespace

const char* const SurvivalActionMenuScreen::NAME = "gui/hud/action_menu_survival";

SurvivalActionMenuScreen::SurvivalActionMenuScreen(World* world)
    : Varn::MenuScreen(Varn::UtfString(NAME)), m_world(world)
{
    for (const ShopReward& reward : SHOP_REWARDS)
        m_rewardTable[Varn::UtfString(reward.name)] =
            SurvivalShopEntry{Varn::UtfString(reward.imagePrefix), Varn::UtfString(reward.infoGroup),
                       Varn::UtfString(reward.sound)};
}

Mission* SurvivalActionMenuScreen::GetMission() const
{
    MissionService* service = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    return service != nullptr ? service->GetMission() : nullptr;
}

const CampaignRewards* SurvivalActionMenuScreen::GetCampaignRewards() const
{
    // The offer comes from the campaign as its file defines it: the
    // player's progress copy only names the campaign (its flags follow the
    // mission, and an older copy may lack rewards the campaign has now).
    const Player* lead = m_world != nullptr ? m_world->FindLeadPlayer() : nullptr;
    if (lead == nullptr)
        return nullptr;
    const PlayerInfo& info = lead->GetInfo();
    const SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName());
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    if (progress == nullptr || campaigns == nullptr)
        return nullptr;
    const CampaignFlow* flow = campaigns->GetCampaignFlow(info.GetCurrentCampaignName());
    if (flow == nullptr)
    {
        ShopLog("The survival shop finds no campaign " + std::string(info.GetCurrentCampaignName().c_str()));
        return nullptr;
    }
    return &flow->rewards;
}

void SurvivalActionMenuScreen::AddToProgress(const Varn::UtfString& name) const
{
    // The mission activates rewards in the player's progress copy: a
    // reward the campaign gained after the copy was made would be taken
    // without effect and offered again. The copy gets the campaign's record
    // (neither unlocked nor bought) in the list of the same kind.
    Player* lead = m_world != nullptr ? m_world->FindLeadPlayer() : nullptr;
    const CampaignRewards* campaign = GetCampaignRewards();
    if (lead == nullptr || campaign == nullptr)
        return;
    PlayerInfo& info = lead->GetInfo();
    SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName());
    if (progress == nullptr || progress->rewards.FindReward(name) != nullptr)
        return;
    const std::pair<const Rewards*, Rewards*> lists[] = {{&campaign->tower, &progress->rewards.tower},
                                                         {&campaign->player, &progress->rewards.player},
                                                         {&campaign->core, &progress->rewards.core}};
    for (const auto& list : lists)
    {
        const BaseReward* source = list.first->FindReward(name);
        if (source == nullptr)
            continue;
        if (BaseReward* copy = CloneOwned(*source))
        {
            copy->unlocked = false;
            copy->bought = false;
            list.second->Add(copy);
            ShopLog("The progress takes the campaign's reward " + std::string(name.c_str()));
        }
        return;
    }
}

void SurvivalActionMenuScreen::OnEnter()
{
    m_inputLock = INPUT_LOCK_SECONDS;
    // Coming back without a choice (after the pause menu) keeps the offer.
    if (!m_needsNewRewards)
        return;
    ResetSlots();
    m_listA.clear();
    m_listB.clear();
    m_listC.clear();
    const CampaignRewards* rewards = GetCampaignRewards();
    Mission* mission = GetMission();
    if (rewards != nullptr)
    {
        // The campaign's lists in their order: towers, the ship, the core.
        // The core's rewards take the first slot, the towers' the last.
        CollectAvailableRewards(rewards->tower, m_listA);
        CollectAvailableRewards(rewards->player, m_listB);
        CollectAvailableRewards(rewards->core, m_listC);
    }
    const Varn::Vector<RewardUpgradeData>* forced =
        mission != nullptr ? &mission->GetMissionFlow().m_rewardUpgrades : nullptr;
    if (forced != nullptr)
        for (const RewardUpgradeData& entry : *forced)
            for (Varn::Vector<Varn::UtfString>* list : {&m_listA, &m_listB, &m_listC})
                list->erase(std::remove(list->begin(), list->end(), entry.m_rewardUpgrade), list->end());
    FillSlot(0, m_listC);
    FillSlot(1, m_listB);
    FillSlot(2, m_listA);
    if (forced != nullptr && rewards != nullptr)
    {
        for (size_t i = 0; i < forced->size(); ++i)
        {
            const RewardUpgradeData& entry = (*forced)[i];
            const BaseReward* reward = rewards->FindReward(entry.m_rewardUpgrade);
            if (reward == nullptr)
            {
                ShopLog("There is no such reward : " + std::string(entry.m_rewardUpgrade.c_str()));
                continue;
            }
            const int32_t roll = static_cast<int32_t>(Varn::Random::UniformInt64(1, 100));
            if ((!reward->required_upgrade.empty() && !mission->IsRewardActive(reward->required_upgrade)) ||
                mission->IsRewardActive(reward->name) || entry.m_percentageStrength < roll ||
                i >= static_cast<size_t>(SHOP_SLOTS))
                continue;
            Varn::Vector<Varn::UtfString> only;
            only.push_back(reward->name);
            FillSlot(static_cast<int32_t>(i), only);
        }
    }
    m_needsNewRewards = false;
}

void SurvivalActionMenuScreen::OnUpdate(float dt, const Varn::GuiTransformList& /*view*/)
{
    if (m_inputLock > 0.0f)
        m_inputLock -= dt;
    // An offer with every slot empty (what the campaign still lists is not
    // in the shop's table, or waits for a prerequisite) leaves the player
    // nothing to take, and the game would stand still for ever: the shop
    // gives it back. Here, not on entering: the screen is still being put
    // up then.
    if (m_needsNewRewards)
        return;
    for (const auto& slot : m_slots)
    {
        if (slot.second.filled)
            return;
    }
    ShopLog("The survival shop has nothing to offer: the game goes on");
    m_needsNewRewards = true;
    Send(Varn::HashString("ListenServerState"), Varn::IntrusivePtr<Varn::Cms::Message>(new ResumeGameMsg()));
}

void SurvivalActionMenuScreen::ResetSlots()
{
    for (int32_t slot = 0; slot < SHOP_SLOTS; ++slot)
    {
        SurvivalOfferedReward empty;
        empty.reward = Varn::UtfString(SHOP_EMPTY_REWARD);
        empty.imagePrefix = Varn::UtfString(SHOP_EMPTY_IMAGE);
        m_slots[slot] = empty;
        SetRewardButton(Varn::UtfString::FromInt(slot), empty.imagePrefix, false);
    }
}

void SurvivalActionMenuScreen::CollectAvailableRewards(const Rewards& list,
                                                       Varn::Vector<Varn::UtfString>& out) const
{
    const Mission* mission = GetMission();
    const size_t first = out.size();
    for (const BaseReward* reward : list.Upgrades)
    {
        if (reward == nullptr || (mission != nullptr && mission->IsRewardActive(reward->name)))
            continue;
        const BaseReward* prerequisite =
            reward->required_upgrade.empty() ? nullptr : list.FindReward(reward->required_upgrade);
        if (reward->required_upgrade.empty() ||
            (prerequisite != nullptr && mission != nullptr && mission->IsRewardActive(prerequisite->name)))
            out.push_back(reward->name);
    }
    if (!Varn::enable_logs)
        return;
    ShopLog("---------------------- AVAILABLE REWARDS ---------------------");
    for (size_t i = first; i < out.size(); ++i)
        ShopLog(std::to_string(i - first + 1) + " : " + out[i].c_str());
}

bool SurvivalActionMenuScreen::FillSlot(int32_t slot, Varn::Vector<Varn::UtfString>& preferred)
{
    if (!preferred.empty())
        return PickRandomReward(slot, preferred);
    Varn::Vector<Varn::UtfString> joined;
    for (const Varn::Vector<Varn::UtfString>* list : {&m_listA, &m_listB, &m_listC})
        joined.insert(joined.end(), list->begin(), list->end());
    if (joined.empty())
    {
        ShopLog("No more reward left");
        return false;
    }
    // The name drawn leaves the three lists even when the shop cannot show
    // it: the later slots would draw it again and fail again.
    Varn::UtfString name;
    const bool picked = PickRandomReward(slot, joined, &name);
    for (Varn::Vector<Varn::UtfString>* list : {&m_listA, &m_listB, &m_listC})
        RemoveRewardName(*list, name);
    if (!picked)
    {
        ShopLog("No more reward left");
        return false;
    }
    return true;
}

bool SurvivalActionMenuScreen::PickRandomReward(int32_t slot, Varn::Vector<Varn::UtfString>& list,
                                                Varn::UtfString* drawn)
{
    const uint32_t index =
        Varn::Random::UniformInt(Varn::Random::GetEngine(), static_cast<uint32_t>(list.size()));
    const Varn::UtfString name = list[index];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    if (drawn != nullptr)
        *drawn = name;
    const auto look = m_rewardTable.find(name);
    if (look == m_rewardTable.end())
    {
        // Campaign files come from outside the game's data: an unknown
        // reward is reported and left out, never a stop.
        Varn::Log(("Error: Now such reward : " + std::string(name.c_str())).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    ShopLog("Reward : " + std::string(name.c_str()) + " in slot : " + std::to_string(slot));
    m_slots[slot] = SurvivalOfferedReward{name, look->second.imagePrefix, look->second.infoGroup, look->second.sound, true};
    SetRewardButton(Varn::UtfString::FromInt(slot), look->second.imagePrefix, true);
    return true;
}

void SurvivalActionMenuScreen::SetRewardButton(const Varn::UtfString& name, const Varn::UtfString& prefix,
                                               bool enabled)
{
    auto* button = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(name.c_str())));
    if (button == nullptr)
        return;
    button->SetEnabled(enabled);
    // Each state's image shows the prefix followed by the state's last word
    // ("neutral", "active", "disabled"; "selected" for the three selected
    // states); the empty look is one picture in every state.
    const bool empty = prefix == Varn::UtfString(SHOP_EMPTY_IMAGE);
    Varn::GuiGroup& group = button->GetItem();
    for (uint32_t index = 0; index < Varn::GUI_BUTTON_STATE_COUNT; ++index)
    {
        const Varn::UtfString state = Varn::GuiButtonStateNameAt(index);
        if (!group.HasItem(state))
            continue;
        auto* image = dynamic_cast<Varn::GuiImage*>(group.GetItem(state + Varn::UtfString(".image")));
        if (image == nullptr)
            continue;
        const char* text = state.c_str();
        const char* word = std::strchr(text, '_');
        const Varn::UtfString material = empty ? prefix : prefix + Varn::UtfString(word != nullptr ? word + 1 : text);
        image->SetMaterial(Varn::IdString(material.c_str()));
    }
}

SurvivalActionMenuScreen::SurvivalOfferedReward* SurvivalActionMenuScreen::FindSlot(const Varn::UtfString& name)
{
    int32_t slot = -1;
    for (int32_t i = 0; i < SHOP_SLOTS; ++i)
        if (name == Varn::UtfString::FromInt(i))
            slot = i;
    if (slot == -1)
        return nullptr;
    const auto found = m_slots.find(slot);
    if (found == m_slots.end())
    {
        ShopLog("No such slot in SurvivalActionMenuScreen::OnNavEvent.");
        return nullptr;
    }
    return &found->second;
}

void SurvivalActionMenuScreen::ShowInfo(const SurvivalOfferedReward& slot, bool shown)
{
    Varn::GuiGroup* root = GetRoot();
    Varn::GuiItem* info =
        root != nullptr && !slot.infoGroup.empty() ? root->GetItem(slot.infoGroup) : nullptr;
    if (info == nullptr)
        return;
    info->SetVisible(shown);
    if (auto* group = dynamic_cast<Varn::GuiGroup*>(info))
        if (Varn::GuiItem* movie = group->GetItem(Varn::UtfString("movie_group.movie")))
            movie->SetVisible(shown);
}

void SurvivalActionMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr)
        return;
    const Varn::UtfString& name = item->GetName();
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
    {
        if (m_inputLock > 0.0f)
            return;
        SurvivalOfferedReward* slot = FindSlot(name);
        Mission* mission = GetMission();
        if (slot == nullptr || !slot->filled || mission == nullptr)
            return;
        AddToProgress(slot->reward);
        mission->TakeReward(slot->reward, true);
        if (Varn::SoundLibrary* sounds = m_world->GetSetup().soundLibrary)
            sounds->QueuePlay(Varn::IdString(slot->sound.c_str()), Varn::AudioBus::SFX);
        m_needsNewRewards = true;
        Send(Varn::HashString("ListenServerState"),
             Varn::IntrusivePtr<Varn::Cms::Message>(new ResumeGameMsg()));
    }
    else if (event == Varn::GUI_NAV_EVENT_ON_SELECT || event == Varn::GUI_NAV_EVENT_ON_DESELECT)
    {
        if (const SurvivalOfferedReward* slot = FindSlot(name))
            ShowInfo(*slot, event == Varn::GUI_NAV_EVENT_ON_SELECT);
    }
}
} // namespace Tarvik
