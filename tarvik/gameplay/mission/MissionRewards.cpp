// The mission's side of the campaign rewards: locked towers, the players'
// weapon permissions, the reward states and the upgrades a reward brings.
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/DefenseLightningAmor.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCollector.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/TowerSelectorCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"

#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
// The permission key of the debris collector, whatever the reward's kind.
constexpr uint32_t REWARD_DEBRIS_COLLECTOR_KEY = 0x2000;
constexpr const char* REWARD_DEBRIS_COLLECTOR = "debris_collector";

struct RewardWeaponKey
{
    uint32_t nameHash;
    uint32_t key;
};

// Weapon rewards are matched by the hash of their names.
constexpr RewardWeaponKey REWARD_WEAPON_KEYS[] = {
    {HashString("plasma"), 0x20},
    {HashString("missiles"), 0x40},
    {HashString("laser"), 0x80},
    {HashString("bombs"), 0x100},
    {HashString("charged_plasma"), 0x200},
    {HashString("charged_missiles"), 0x400},
    {HashString("charged_laser"), 0x800},
    {HashString("charged_bombs"), 0x1000},
    {HashString("charged_plasma_upgrade"), 0x10000},
    {HashString("charged_missiles_upgrade"), 0x20000},
    {HashString("charged_laser_upgrade"), 0x40000},
    {HashString("charged_bombs_upgrade"), 0x80000},
};

// The spaceship upgrades a survival save applies again.
constexpr const char* REWARD_SHIP_UPGRADES[] = {"faster_ghost", "bigger_collector", "defense_lightning",
                                                "offensive_drone", "faster_spaceship_regeneration"};

// The leading player's rewards of the current campaign; null when there is
// no leading player or no progress for the campaign.
CampaignRewards* FindMissionRewards(const World* world)
{
    Player* lead = world != nullptr ? world->FindLeadPlayer() : nullptr;
    if (lead == nullptr)
        return nullptr;
    PlayerInfo& info = lead->GetInfo();
    SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName());
    return progress != nullptr ? &progress->rewards : nullptr;
}

Varn::Vector<BaseReward*> MissionRewardList(CampaignRewards* rewards, uint32_t kinds)
{
    return rewards != nullptr ? rewards->GetRewards(kinds) : Varn::Vector<BaseReward*>();
}

bool UnlockAllRewards()
{
    Varn::UtfString value("error");
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("unlock_all", value, Varn::UtfString("error"));
    return value == "1";
}

void BuyEveryReward(CampaignRewards* rewards)
{
    for (BaseReward* reward : MissionRewardList(rewards, ALL_REWARD_KINDS))
    {
        reward->unlocked = true;
        reward->bought = true;
    }
}

// Sets the permission of every weapon reward on every player's controller;
// the debris collector's key too when withDebrisCollector.
void ApplyWeaponPermissions(const World* world, CampaignRewards* rewards, bool withDebrisCollector)
{
    if (world == nullptr)
        return;
    const Varn::Vector<BaseReward*> weapons = MissionRewardList(rewards, WeaponUnlock::KIND);
    const BaseReward* collector =
        rewards != nullptr && withDebrisCollector ? rewards->FindReward(REWARD_DEBRIS_COLLECTOR) : nullptr;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr)
            continue;
        for (const BaseReward* weapon : weapons)
        {
            const uint32_t hash = HashString(weapon->name.c_str());
            for (const RewardWeaponKey& entry : REWARD_WEAPON_KEYS)
            {
                if (entry.nameHash == hash)
                    controller->SetPermission(entry.key, weapon->bought);
            }
        }
        if (collector != nullptr)
            controller->SetPermission(REWARD_DEBRIS_COLLECTOR_KEY, collector->bought);
    }
}

Varn::IntrusivePtr<Varn::Cms::Message> RewardScriptMessage(const char* name)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(new LuaGlobalMsg(name, luabind::object()));
}

void LogReward(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

// The core's maximum and current health both grow by the shield, times the
// difficulty's factor; both are read before either changes.
void ApplyCoreShield(const World* world, Varn::Entity core, const CoreShieldUpgrade& shield)
{
    HealthInstance* health = world != nullptr && core.IsValid() ? world->FindHealth(core) : nullptr;
    if (health == nullptr)
        return;
    const DifficultyDb* difficulties = DifficultyDb::GetInstance();
    const float factor = difficulties != nullptr ? difficulties->GetCoreHealthFactor() : 1.0f;
    const float current = health->m_health;
    const float maximum = health->m_maxHealth;
    health->m_maxHealth = factor * (maximum + shield.add_health);
    const float grown = factor * (current + shield.add_health);
    health->m_health = std::min(std::max(grown, 0.0f), std::max(health->m_maxHealth, 0.0f));
}

// The spaceship upgrades; a player without a ship is passed over.
void ApplyShipUpgrade(const World* world, const BaseReward& reward)
{
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
        if (ship == nullptr)
            continue;
        if (dynamic_cast<const DefenseLightning*>(&reward) != nullptr)
        {
            // A ship without the armour is passed over.
            const BehaviourManager* behaviours = world->GetBehaviourManager();
            Behaviour* found = behaviours != nullptr
                                   ? behaviours->FindBehaviour(ship->GetEntityId(),
                                                               Varn::GetTypeId<DefenseLightningArmorDef>())
                                   : nullptr;
            if (auto* lightning = dynamic_cast<DefenseLightningArmor*>(found))
                lightning->SwitchOn();
        }
        else if (const auto* ghost = dynamic_cast<const FasterGhost*>(&reward))
            ship->m_ghostSpeedBonus = static_cast<float>(ghost->add_speed);
        else if (const auto* regeneration = dynamic_cast<const FasterSpaceshipRegeneration*>(&reward))
        {
            if (HealthInstance* health = world->FindHealth(Varn::Entity(ship->GetEntityId())))
            {
                health->m_regeneration += regeneration->regeneration_modificator;
                health->m_regenerationCooldown += regeneration->cooldown_modificator;
            }
        }
        else if (const auto* drone = dynamic_cast<const OffensiveDrone*>(&reward))
            ship->SpawnDrone(*drone);
        else if (const auto* bigger = dynamic_cast<const BiggerCollector*>(&reward))
        {
            if (SpaceshipCollector* collector = ship->GetCollector())
            {
                collector->SetBiggerCollector(bigger->effect_name.GetString(),
                                              static_cast<float>(bigger->add_size));
                LogReward("Bigger collector: the ship " + std::to_string(ship->GetEntityId()) +
                          " collects within " + std::to_string(collector->GetRadius()));
            }
        }
    }
}

// Every standing tower and every player's tower selector reach further.
void ApplyLongerFence(const World* world, const LongerLaserFence& longer)
{
    if (world == nullptr)
        return;
    const float distance = static_cast<float>(longer.add_distance);
    if (TowerManager* towers = world->GetTowerManager())
    {
        TowerMemMgr& records = towers->GetTowerMemMgr();
        for (size_t i = 0; i < records.GetSize(); ++i)
            if (TowerInstance* record = records.GetAt(i))
                record->AddConnectRange(distance);
    }
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        const SelectorCompound* selector = controller != nullptr ? controller->GetSelector() : nullptr;
        TowerSelectorCompound* towerSelector = selector != nullptr ? selector->GetTowerSelector() : nullptr;
        if (towerSelector == nullptr)
            continue;
        towerSelector->SetMaxFenceLength(towerSelector->GetMaxFenceLength() + distance);
        LogReward("Longer laser fence: the player's fences reach " +
                  std::to_string(towerSelector->GetMaxFenceLength()));
    }
}
} // namespace

void Mission::ApplyCampaignRewards()
{
    CampaignRewards* rewards = FindMissionRewards(m_world);
    if (UnlockAllRewards())
        BuyEveryReward(rewards);
    const Varn::Vector<BaseReward*> towers = MissionRewardList(rewards, TowerUnlock::KIND);
    for (const BaseReward* tower : towers)
    {
        if (!tower->bought)
            LockTower(tower->name);
    }
    // A tower the campaign does not offer as a reward is never built.
    if (const TowerDb* database = TowerDb::GetInstance())
    {
        for (const auto& entry : database->GetTowers())
        {
            const bool offered =
                std::any_of(towers.begin(), towers.end(),
                            [&](const BaseReward* tower) { return tower->name == entry.first; });
            if (!offered)
                LockTower(entry.first);
        }
    }
    ApplyWeaponPermissions(m_world, rewards, true);
    for (const BaseReward* reward : MissionRewardList(rewards, ALL_REWARD_KINDS))
        SetRewardState(reward->name, reward->bought);
}

void Mission::RestoreSurvivalRewards()
{
    const Varn::Vector<BaseReward*> all = MissionRewardList(FindMissionRewards(m_world), ALL_REWARD_KINDS);
    for (BaseReward* reward : all)
    {
        const bool active = IsRewardActive(reward->name);
        reward->unlocked = active;
        reward->bought = active;
    }
    for (const BaseReward* reward : all)
    {
        const bool upgrade = std::any_of(std::begin(REWARD_SHIP_UPGRADES), std::end(REWARD_SHIP_UPGRADES),
                                         [&](const char* name) { return reward->name == name; });
        if (upgrade && reward->bought)
            TakeReward(reward->name, false);
    }
}

void Mission::TakeReward(const Varn::UtfString& name, bool refuseIfBought)
{
    CampaignRewards* rewards = FindMissionRewards(m_world);
    const Varn::Vector<BaseReward*> all = MissionRewardList(rewards, ALL_REWARD_KINDS);
    for (BaseReward* reward : all)
    {
        const bool active = IsRewardActive(reward->name);
        reward->unlocked = active;
        reward->bought = active;
    }
    for (BaseReward* reward : all)
    {
        if (reward->name != name)
            continue;
        if (reward->bought && refuseIfBought)
        {
            LogReward(std::string("Reward : ") + name.c_str() + " already bought!");
            return;
        }
        reward->unlocked = true;
        reward->bought = true;
        SetRewardState(name, true);
    }
    LogReward(std::string("Activate reward : ") + name.c_str());
    UnlockTower(name);
    ApplyWeaponPermissions(m_world, rewards, name == REWARD_DEBRIS_COLLECTOR);

    const BaseReward* reward = rewards != nullptr ? rewards->FindReward(name) : nullptr;
    if (reward != nullptr && reward->bought)
    {
        if (name == "core_shock_wave")
            Send(Varn::Cms::ALL_NODES, RewardScriptMessage("OnCoreShockWaveActivate"));
        else if (name == "core_weapon")
            Send(Varn::Cms::ALL_NODES, RewardScriptMessage("OnCoreWeaponActivate"));
        else if (name == "core_shield_upgrade")
        {
            if (const auto* shield = dynamic_cast<const CoreShieldUpgrade*>(reward))
                ApplyCoreShield(m_world, GetCoreId(), *shield);
        }
        else if (name == "longer_laser_fence")
        {
            if (const auto* longer = dynamic_cast<const LongerLaserFence*>(reward))
                ApplyLongerFence(m_world, *longer);
        }
        else if (name == "faster_ghost" || name == "faster_spaceship_regeneration" ||
                 name == "defense_lightning" || name == "offensive_drone" || name == "bigger_collector")
            ApplyShipUpgrade(m_world, *reward);
    }
    Post(Varn::Cms::ALL_NODES, RewardScriptMessage("OnPermissionUpdate"));
}

void Mission::RestorePermissions()
{
    CampaignRewards* rewards = FindMissionRewards(m_world);
    if (UnlockAllRewards())
        BuyEveryReward(rewards);
    if (rewards != nullptr)
    {
        // Each removal starts the scan again from the first locked tower.
        bool removed = true;
        while (removed)
        {
            removed = false;
            for (const Varn::UtfString& tower : m_lockedTowers)
            {
                const BaseReward* reward = rewards->FindReward(tower);
                if (reward != nullptr && reward->bought)
                {
                    UnlockTower(Varn::UtfString(tower));
                    removed = true;
                    break;
                }
            }
        }
    }
    ApplyWeaponPermissions(m_world, rewards, true);
}

void Mission::SetRewardState(const Varn::UtfString& name, bool active)
{
    m_rewardStates[name] = active;
}

bool Mission::IsRewardActive(const Varn::UtfString& name) const
{
    const auto found = m_rewardStates.find(name);
    return found != m_rewardStates.end() && found->second;
}

void Mission::LockTower(const Varn::UtfString& name)
{
    if (!IsTowerLocked(name))
        m_lockedTowers.push_back(name);
}

void Mission::UnlockTower(const Varn::UtfString& name)
{
    const auto found = std::find(m_lockedTowers.begin(), m_lockedTowers.end(), name);
    if (found != m_lockedTowers.end())
        m_lockedTowers.erase(found);
}

bool Mission::IsTowerLocked(const Varn::UtfString& name) const
{
    return std::find(m_lockedTowers.begin(), m_lockedTowers.end(), name) != m_lockedTowers.end();
}

void Mission::DisallowAction(const Varn::UtfString& name)
{
    if (IsActionAllowed(name))
        m_disallowedActions.push_back(name);
}

void Mission::AllowAction(const Varn::UtfString& name)
{
    const auto found = std::find(m_disallowedActions.begin(), m_disallowedActions.end(), name);
    if (found != m_disallowedActions.end())
        m_disallowedActions.erase(found);
}

bool Mission::IsActionAllowed(const Varn::UtfString& name) const
{
    return std::find(m_disallowedActions.begin(), m_disallowedActions.end(), name) ==
           m_disallowedActions.end();
}
} // namespace Tarvik
