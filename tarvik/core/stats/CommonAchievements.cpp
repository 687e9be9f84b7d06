#include "tarvik/core/stats/CommonAchievements.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/math/MathUtils.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/user/SignIn.h"
#include "varn/user/UserServices.h"

#include <string>

namespace Tarvik
{
namespace
{
const char* const MAIN_STORY = "main_story";
const char* const MAIN_STORY_MULTIPLAYER = "main_story_multiplayer";
const char* const MAIN_SURVIVAL = "main_survival";
const char* const MAIN_SURVIVAL_MULTIPLAYER = "main_survival_multiplayer";

const char* const TOWER_TYPES[] = {"tower_ground_basic",     "tower_ground_artillery",
                                   "tower_ground_flamer",    "tower_ground_laser",
                                   "tower_air_basic",        "tower_air_missile",
                                   "tower_air_laser",        "tower_ground_railgun",
                                   "tower_ground_shockwave", "tower_ground_flamer_artillery"};
const char* const WEAPON_NAMES[] = {"plasma",
                                    "missiles",
                                    "laser",
                                    "bombs",
                                    "charged_plasma",
                                    "charged_missiles",
                                    "charged_laser",
                                    "charged_bombs",
                                    "charged_plasma_upgrade",
                                    "charged_missiles_upgrade",
                                    "charged_laser_upgrade",
                                    "charged_bombs_upgrade"};
const char* const ONE_SIDE_MISSIONS[] = {"story_canada", "story_argentina", "story_australia", "story_china",
                                         "story_nigeria"};
const char* const ALL_SIDE_MISSIONS[] = {"story_canada", "story_argentina", "story_australia",
                                         "story_nigeria", "story_egypt"};
const char* const LAST_STORY_MISSION = "story_japan";
// The reward kind of a weapon unlock.
constexpr uint32_t WEAPON_UNLOCK_KIND = 2;

Player* Lead(World* world)
{
    return world != nullptr ? world->FindLeadPlayer() : nullptr;
}

// The leading player's progress of the campaign that player plays; null
// when the player has none of that name.
const SingleCampaignProgress* CurrentProgress(World* world)
{
    const Player* lead = Lead(world);
    return lead != nullptr ? lead->GetInfo().GetCampaignProgress(lead->GetInfo().GetCurrentCampaignName())
                           : nullptr;
}

bool IsStory(const SingleCampaignProgress& progress)
{
    return progress.campaignName == MAIN_STORY || progress.campaignName == MAIN_STORY_MULTIPLAYER;
}

bool IsSurvival(const SingleCampaignProgress& progress)
{
    return progress.campaignName == MAIN_SURVIVAL || progress.campaignName == MAIN_SURVIVAL_MULTIPLAYER;
}

const Mission* RunningMission(World* world)
{
    const MissionService* service = world != nullptr ? world->GetMissionService() : nullptr;
    return service != nullptr ? service->GetMission() : nullptr;
}

bool IsMissionWon(World* world)
{
    const Mission* mission = RunningMission(world);
    return mission != nullptr && mission->IsWon();
}

const CampaignFlow* CampaignOf(const SingleCampaignProgress& progress)
{
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    return campaigns != nullptr ? campaigns->GetCampaignFlow(progress.campaignName) : nullptr;
}

// The stored score of a finished mission of the campaign; false when the
// campaign's statistics hold none.
bool MissionScore(const SingleCampaignProgress& progress, const Varn::UtfString& mission, int32_t& score)
{
    const Statistics* statistics = progress.statistics.FindStatistics(mission);
    if (statistics == nullptr)
        return false;
    score = Varn::Math::TruncateToInt32(statistics->GetBuildingsStatistic().score);
    return true;
}

// medal: 0 bronze, 1 silver, 2 gold.
int32_t MedalScore(const CampaignFlow& flow, const Varn::UtfString& mission, int32_t medal)
{
    const StatisticsInfo& info = flow.GetStatisticsInfo(mission);
    const float score = medal == 2   ? info.gold_medal_score
                        : medal == 1 ? info.silver_medal_score
                                     : info.bronze_medal_score;
    return Varn::Math::TruncateToInt32(score);
}

// How many missions in play order reached the medal, and whether every one
// of them did (a mission without a stored score counts as not reached).
void CountMedals(const SingleCampaignProgress& progress, const CampaignFlow& flow, int32_t medal,
                 int32_t& reached, bool& all)
{
    reached = 0;
    all = true;
    for (const MissionRule* rule : flow.GetMissionsInOrder())
    {
        int32_t score = 0;
        if (rule != nullptr && MissionScore(progress, rule->name, score) &&
            score >= MedalScore(flow, rule->name, medal))
            ++reached;
        else
            all = false;
    }
}

// The current campaign's medals once a mission of a story (or survival)
// campaign is won; false, nothing counted, otherwise.
bool CountWonMedals(World* world, bool survival, int32_t medal, int32_t& reached, bool& all)
{
    const SingleCampaignProgress* progress = CurrentProgress(world);
    if (progress == nullptr || !IsMissionWon(world) ||
        (survival ? !IsSurvival(*progress) : !IsStory(*progress)))
        return false;
    const CampaignFlow* flow = CampaignOf(*progress);
    if (flow == nullptr)
        return false;
    CountMedals(*progress, *flow, medal, reached, all);
    return true;
}

float CoreHealthShare(World* world, bool& known)
{
    const Mission* mission = RunningMission(world);
    const HealthInstance* core = mission != nullptr ? world->FindHealth(mission->GetCoreId()) : nullptr;
    known = core != nullptr && core->m_maxHealth > 0.0f;
    return known ? core->m_health / core->m_maxHealth : 0.0f;
}

int32_t Kills(const Player* player, const char* victimType)
{
    const Statistics* statistics = player != nullptr ? player->GetStatistics() : nullptr;
    return statistics != nullptr ? statistics->GetKillStatistic().GetKillsByVictimType(victimType) : 0;
}

int32_t Events(const Player* player, const char* event)
{
    const Statistics* statistics = player != nullptr ? player->GetStatistics() : nullptr;
    return statistics != nullptr ? static_cast<int32_t>(statistics->GetEventCount(event)) : 0;
}

template <class Count>
int32_t OverPlayers(World* world, Count count)
{
    int32_t sum = 0;
    if (world != nullptr)
        for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
            sum += count(player.get());
    return sum;
}
} // namespace

Achievement::Achievement(const Varn::UtfString& name, int32_t id, World* world, bool hasStat,
                         uint32_t threshold)
    : Varn::Achievement(name, id, threshold, hasStat), m_world(world)
{
}

// ---- Plain kinds ----

void AchievementAllTowersType::Check()
{
    if (state == STATE_UNLOCKED || m_world == nullptr || m_world->GetTowerManager() == nullptr)
        return;
    const TowerMemMgr& towers = m_world->GetTowerManager()->GetTowerMemMgr();
    for (const char* type : TOWER_TYPES)
    {
        bool standing = false;
        for (size_t i = 0; i < towers.GetSize() && !standing; ++i)
        {
            const TowerInstance* record = towers.GetAt(i);
            standing = record != nullptr && record->GetDef() != nullptr && record->GetDef()->m_name == type;
        }
        if (!standing)
            return;
    }
    state = STATE_REACHED;
}

void AchievementAllWeaponsType::Check()
{
    const SingleCampaignProgress* progress = CurrentProgress(m_world);
    if (state == STATE_UNLOCKED || progress == nullptr)
        return;
    for (const BaseReward* reward : progress->rewards.GetRewards(WEAPON_UNLOCK_KIND))
    {
        if (reward == nullptr || reward->bought)
            continue;
        for (const char* weapon : WEAPON_NAMES)
            if (reward->name == weapon)
                return;
    }
    const Player* lead = Lead(m_world);
    const PlayerControllerCompound* controller = lead != nullptr ? lead->GetGameController() : nullptr;
    const PlayerControllerData* data =
        controller != nullptr ? controller->GetPlayerControllerData() : nullptr;
    const SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
    const WeaponInstance* weapon =
        data != nullptr && ship != nullptr ? ship->GetWeaponInstance(data->GetSpaceshipWeapon()) : nullptr;
    if (weapon != nullptr &&
        (weapon->GetMode() == WeaponInstance::MODE_FIRE || weapon->GetMode() == WeaponInstance::MODE_CHARGE))
        state = STATE_REACHED;
}

void AchievementFinishOneSideMission::Check()
{
    const SingleCampaignProgress* progress = CurrentProgress(m_world);
    if (state == STATE_UNLOCKED || progress == nullptr || !IsMissionWon(m_world) || !IsStory(*progress))
        return;
    for (const char* mission : ONE_SIDE_MISSIONS)
        if (progress->IsMissionFinished(mission))
        {
            state = STATE_REACHED;
            return;
        }
}

void AchievementFinishAllSideMissions::Check()
{
    const SingleCampaignProgress* progress = CurrentProgress(m_world);
    if (state == STATE_UNLOCKED || progress == nullptr || !IsMissionWon(m_world))
        return;
    for (const char* mission : ALL_SIDE_MISSIONS)
        if (!progress->IsMissionFinished(mission))
            return;
    state = STATE_REACHED;
}

void AchievementFinishMissionWithCoreHealthLess::Check()
{
    const Mission* mission = RunningMission(m_world);
    if (state == STATE_UNLOCKED || !IsMissionWon(m_world) || mission->GetMissionFlow().IsSurvival())
        return;
    bool known = false;
    const float share = CoreHealthShare(m_world, known);
    if (known && share <= 0.1f)
        state = STATE_REACHED;
}

void AchievementFinishMissionWithCoreMaxHealth::Check()
{
    if (state == STATE_UNLOCKED || !IsMissionWon(m_world))
        return;
    bool known = false;
    const float share = CoreHealthShare(m_world, known);
    if (known && share >= 1.0f)
        state = STATE_REACHED;
}

void AchievementFinishMissionWithNoDeath::Check()
{
    if (state == STATE_UNLOCKED || !IsMissionWon(m_world))
        return;
    const Player* lead = Lead(m_world);
    if (lead == nullptr)
        return;
    // The achievements are the leading player's: the first player of the
    // world is whom they watch when the leader is this achievement's user.
    const Player* watched = lead;
    if (lead->GetInfo().GetUser().id == owner.id && !m_world->GetPlayers().empty())
        watched = m_world->GetPlayers().front().get();
    const Statistics* statistics = watched != nullptr ? watched->GetStatistics() : nullptr;
    if (statistics != nullptr && statistics->GetBuildingsStatistic().GetPlayerDeathCount() == 0)
        state = STATE_REACHED;
}

void AchievementFinishAllMissionSilver::Check()
{
    int32_t reached = 0;
    bool all = false;
    if (state != STATE_UNLOCKED && CountWonMedals(m_world, false, 1, reached, all) && all)
        state = STATE_REACHED;
}

void AchievementFinishAllMissionGold::Check()
{
    int32_t reached = 0;
    bool all = false;
    if (state != STATE_UNLOCKED && CountWonMedals(m_world, false, 2, reached, all) && all)
        state = STATE_REACHED;
}

void AchievementSurvivalFirstMedal::Check()
{
    int32_t reached = 0;
    bool all = false;
    if (state != STATE_UNLOCKED && CountWonMedals(m_world, true, 0, reached, all) && reached >= 1)
        state = STATE_REACHED;
}

// ---- Event kinds ----

#define TARVIK_EVENT_NOTIFY(Kind)                                                                            \
    void Kind::Notify(int32_t /*value*/)                                                                     \
    {                                                                                                        \
        if (state == STATE_UNLOCKED)                                                                         \
            return;                                                                                          \
        ++current;                                                                                           \
        if (current >= threshold)                                                                            \
            state = STATE_REACHED;                                                                           \
    }
TARVIK_EVENT_NOTIFY(AchievementDestroyBunker)
TARVIK_EVENT_NOTIFY(AchievementDestroyConvoy)
TARVIK_EVENT_NOTIFY(AchievementBuildLongLaserFence)
TARVIK_EVENT_NOTIFY(AchievementBossKillFourLegMech)
TARVIK_EVENT_NOTIFY(AchievementBossKillTank)
TARVIK_EVENT_NOTIFY(AchievementBossKillGunship)
TARVIK_EVENT_NOTIFY(AchievementBossKillMinotaur)
#undef TARVIK_EVENT_NOTIFY

// ---- Campaign kinds ----

AchievementFinishCampaign::AchievementFinishCampaign(const Varn::UtfString& name, int32_t id,
                                                     const Varn::UtfString& campaign, World* world)
    : Achievement(name, id, world, false, 1), m_campaignName(campaign)
{
}

void AchievementFinishCampaign::Check()
{
    const SingleCampaignProgress* progress = CurrentProgress(m_world);
    if (state == STATE_UNLOCKED || progress == nullptr || !IsMissionWon(m_world))
        return;
    if (progress->campaignName == m_campaignName && progress->IsMissionFinished(LAST_STORY_MISSION))
        state = STATE_REACHED;
}

// ---- Kinds with a required count ----

AchievementSurvivalMedals::AchievementSurvivalMedals(const Varn::UtfString& name, int32_t id, World* world,
                                                     int32_t count, int32_t medal)
    : Achievement(name, id, world, false, 1), m_requiredCount(count), m_medal(medal)
{
}

void AchievementSurvivalMedals::Check()
{
    int32_t reached = 0;
    bool all = false;
    if (state != STATE_UNLOCKED && CountWonMedals(m_world, true, m_medal, reached, all) &&
        reached >= m_requiredCount)
        state = STATE_REACHED;
}

AchievementSurvivalWave::AchievementSurvivalWave(const Varn::UtfString& name, int32_t id, World* world,
                                                 int32_t count)
    : Achievement(name, id, world, false, 1), m_requiredCount(count)
{
}

void AchievementSurvivalWave::Notify(int32_t value)
{
    const SingleCampaignProgress* progress = CurrentProgress(m_world);
    if (progress != nullptr && IsSurvival(*progress) && state != STATE_UNLOCKED && value >= m_requiredCount)
        state = STATE_REACHED;
}

// ---- Counting kinds ----

AchievementCounting::AchievementCounting(const Varn::UtfString& name, int32_t id, World* world,
                                         uint32_t threshold, const char* logMessage)
    : Achievement(name, id, world, true, threshold), m_logMessage(logMessage)
{
}

void AchievementCounting::Start()
{
    m_lastCheckTime = GetLogicTime();
    m_nextCheckTime = m_lastCheckTime + CHECK_INTERVAL;
    m_highestGain = 0;
    m_baseline = Count();
}

void AchievementCounting::Check()
{
    const float now = GetLogicTime();
    if (now < m_nextCheckTime)
        return;
    const float interval = m_nextCheckTime - m_lastCheckTime;
    m_lastCheckTime = now;
    m_nextCheckTime = now + interval;
    if (!IsCounted())
        return;
    const int32_t gain = Count() - m_baseline;
    int32_t increment = 0;
    if (gain > m_highestGain)
    {
        increment = gain - m_highestGain;
        m_highestGain = gain;
    }
    if (state == STATE_UNLOCKED)
        return;
    if (increment > 0)
    {
        current += static_cast<uint32_t>(increment);
        if (Varn::enable_logs)
            Varn::Log((std::string(m_logMessage) + std::to_string(increment)).c_str(), VARN_SOURCE, __LINE__);
    }
    if (current >= threshold)
        state = STATE_REACHED;
}

int32_t AchievementKillUnitsGroundSP::Count() const
{
    return Kills(Lead(m_world), "ground_unit");
}

int32_t AchievementKillUnitsGroundCP::Count() const
{
    return OverPlayers(m_world, [](const Player* player) { return Kills(player, "ground_unit"); });
}

int32_t AchievementKillUnitsAirSP::Count() const
{
    return Kills(Lead(m_world), "air_unit");
}

int32_t AchievementKillUnitsAirCP::Count() const
{
    return OverPlayers(m_world, [](const Player* player) { return Kills(player, "air_unit"); });
}

int32_t AchievementDestroyPropsSP::Count() const
{
    return Events(Lead(m_world), "props_destroyed");
}

int32_t AchievementDestroyPropsCP::Count() const
{
    return OverPlayers(m_world, [](const Player* player) { return Events(player, "props_destroyed"); });
}

int32_t AchievementSurvivalKillUnits::Count() const
{
    const Player* lead = Lead(m_world);
    return Kills(lead, "ground_unit") + Kills(lead, "air_unit");
}

bool AchievementSurvivalKillUnits::IsCounted() const
{
    const SingleCampaignProgress* progress = CurrentProgress(m_world);
    return progress != nullptr && IsSurvival(*progress);
}

// ---- The unlock sound ----

const char* const AchievementEvent::UNLOCK_SOUND = "gui/achievement_unlocked";

void AchievementEvent::Notify()
{
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->QueuePlay(Varn::IdString(UNLOCK_SOUND), Varn::AudioBus::SFX);
}

// ---- The containers ----

AchievementsContainer::~AchievementsContainer()
{
    if (Varn::Achievements* achievements = Varn::UserServices::GetAchievements())
    {
        // What was counted or reached since the last store is not lost.
        achievements->Flush();
        achievements->Clear();
    }
}

AchievementsCommonContainer::AchievementsCommonContainer(World* world) : m_world(world) {}

AchievementsCommonContainer::~AchievementsCommonContainer()
{
    if (Varn::Achievements* achievements = Varn::UserServices::GetAchievements())
        achievements->ClearUnlockListener();
}

void AchievementsCommonContainer::RegisterAchievement(Varn::UniquePtr<Varn::Achievement> achievement,
                                                      const Varn::User& user)
{
    Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
    Varn::SignIn* signIn = Varn::SignIn::Instance();
    if (achievements == nullptr || signIn == nullptr)
        return;
    Varn::Vector<Varn::User> users;
    signIn->GetUsers(users);
    for (const Varn::User& signedIn : users)
    {
        if (signedIn.id != user.id)
            continue;
        if (!signedIn.id.empty())
            achievements->AddAchievement(user, achievement);
        break;
    }
    // Not taken (no such user, or a name the user has already): it goes.
}

void AchievementsCommonContainer::CreateAchievements()
{
    Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
    const Player* lead = m_world != nullptr ? m_world->GetLeadPlayer() : nullptr;
    if (achievements == nullptr || lead == nullptr)
        return;
    const int32_t players = static_cast<int32_t>(m_world->GetPlayers().size());
    const Varn::User user = lead->GetInfo().GetUser();
    Varn::AllocatorCore* core = Varn::AllocatorCore::Instance();
    World* world = m_world;
    const auto add = [&](Varn::UniquePtr<Varn::Achievement> record)
    { RegisterAchievement(std::move(record), user); };

    add(Varn::MakeUnique<AchievementFinishCampaignSp>(core, "finish_campaign_sp", 1, MAIN_STORY, world));
    add(Varn::MakeUnique<AchievementFinishCampaignCp>(core, "finish_campaign_cp", 2, MAIN_STORY_MULTIPLAYER,
                                                      world));
    add(Varn::MakeUnique<AchievementDestroyBunker>(core, "destroy_bunker", 3, world));
    add(Varn::MakeUnique<AchievementDestroyConvoy>(core, "destroy_convoy", 4, world));
    add(Varn::MakeUnique<AchievementAllTowersType>(core, "all_towers_types_in_mission", 5, world));
    add(Varn::MakeUnique<AchievementAllWeaponsType>(core, "all_weapons_in_mission", 6, world));
    add(Varn::MakeUnique<AchievementFinishOneSideMission>(core, "finish_one_side_mission", 7, world));
    add(Varn::MakeUnique<AchievementFinishAllSideMissions>(core, "finish_all_side_missions", 8, world));
    add(Varn::MakeUnique<AchievementFinishMissionWithCoreHealthLess>(
        core, "finish_mission_with_10_health_core", 9, world));
    add(Varn::MakeUnique<AchievementFinishMissionWithCoreMaxHealth>(
        core, "finish_mission_with_100_health_core", 10, world));
    add(Varn::MakeUnique<AchievementFinishMissionWithNoDeath>(core, "finish_mission_with_no_death", 11,
                                                              world));
    add(Varn::MakeUnique<AchievementFinishAllMissionSilver>(core, "finish_all_missions_silver", 12, world));
    add(Varn::MakeUnique<AchievementFinishAllMissionGold>(core, "finish_all_missions_gold", 13, world));
    add(Varn::MakeUnique<AchievementBuildLongLaserFence>(core, "build_long_laser_fence_canada",
                                                         BUILD_LONG_LASER_FENCE_ID, world));
    add(Varn::MakeUnique<AchievementBossKillFourLegMech>(core, "kill_four_leg_mech", 15, world));
    add(Varn::MakeUnique<AchievementBossKillTank>(core, "kill_tank", 16, world));
    add(Varn::MakeUnique<AchievementBossKillGunship>(core, "kill_gunship", 17, world));
    add(Varn::MakeUnique<AchievementBossKillMinotaur>(core, "kill_minotaur", 18, world));

    add(Varn::MakeUnique<AchievementSurvivalFirstMedal>(core, "survival_first_medal", 31, world));
    add(Varn::MakeUnique<AchievementSurvivalBronzeMedals>(core, "survival_bronze_medals", 32, world, 7));
    add(Varn::MakeUnique<AchievementSurvivalSilverMedals>(core, "survival_silver_medals", 33, world, 5));
    add(Varn::MakeUnique<AchievementSurvivalGoldMedals>(core, "survival_gold_medals", 34, world, 3));
    add(Varn::MakeUnique<AchievementSurvivalKillUnits>(core, "survival_kill_lvl1", 35, world, 5000));
    add(Varn::MakeUnique<AchievementSurvivalKillUnits>(core, "survival_kill_lvl2", 36, world, 10000));
    add(Varn::MakeUnique<AchievementSurvivalKillUnits>(core, "survival_kill_lvl3", 37, world, 20000));
    const char* const waveNames[3] = {"survival_wave_lvl1", "survival_wave_lvl2", "survival_wave_lvl3"};
    const int32_t waves[3] = {5, 10, 15};
    for (int i = 0; i < 3; ++i)
        add(Varn::MakeUnique<AchievementSurvivalWave>(core, waveNames[i], SURVIVAL_WAVE_IDS[i], world,
                                                      waves[i]));

    if (players <= 1)
    {
        add(Varn::MakeUnique<AchievementKillUnitsGroundSP>(core, "kill_ground_units_lvl1_sp", 19, world,
                                                           5000));
        add(Varn::MakeUnique<AchievementKillUnitsGroundSP>(core, "kill_ground_units_lvl2_sp", 21, world,
                                                           17500));
        add(Varn::MakeUnique<AchievementKillUnitsAirSP>(core, "kill_air_units_lvl1_sp", 23, world, 2500));
        add(Varn::MakeUnique<AchievementKillUnitsAirSP>(core, "kill_air_units_lvl2_sp", 25, world, 10000));
        add(Varn::MakeUnique<AchievementDestroyPropsSP>(core, "destroy_props_lvl1_sp", 27, world, 2000));
        add(Varn::MakeUnique<AchievementDestroyPropsSP>(core, "destroy_props_lvl2_sp", 28, world, 5000));
    }
    else
    {
        add(Varn::MakeUnique<AchievementKillUnitsGroundCP>(core, "kill_ground_units_lvl1_cp", 20, world,
                                                           6000));
        add(Varn::MakeUnique<AchievementKillUnitsGroundCP>(core, "kill_ground_units_lvl2_cp", 22, world,
                                                           20000));
        add(Varn::MakeUnique<AchievementKillUnitsAirCP>(core, "kill_air_units_lvl1_cp", 24, world, 3000));
        add(Varn::MakeUnique<AchievementKillUnitsAirCP>(core, "kill_air_units_lvl2_cp", 26, world, 12000));
        add(Varn::MakeUnique<AchievementDestroyPropsCP>(core, "destroy_props_lvl1_cp", 29, world, 2500));
        add(Varn::MakeUnique<AchievementDestroyPropsCP>(core, "destroy_props_lvl2_cp", 30, world, 6000));
    }
    achievements->RequestUserStats(user);
    achievements->SetUnlockListener(Varn::MakeUnique<AchievementEvent>(core));
}

void AchievementsCommonContainer::UnlockAchievement(int32_t id, int32_t value)
{
    Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
    const Player* lead = m_world != nullptr ? m_world->GetLeadPlayer() : nullptr;
    if (achievements == nullptr || lead == nullptr)
        return;
    if (Varn::Achievement* achievement = achievements->FindAchievement(lead->GetInfo().GetUser(), id))
        achievement->Notify(value);
}
} // namespace Tarvik
