// One campaign's progress: its mission entries, rewards, statistics and
// patch level, and how a saved record follows a campaign that gained
// missions or was patched.
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/OwnedRecords.h"
#include "varn/base/Errors.h"

#include <algorithm>

namespace Tarvik
{
const char* const SingleCampaignProgress::NO_MISSION_IN_PROGRESS = "NO_MISSION_IN_PROGRESS";
const char* const SingleCampaignProgress::PATCH_VER_DEFAULT = "PATCH_VER_DEFAULT";
const char* const SingleCampaignProgress::PATCH_VER_1_1 = "PATCH_VER_1.1";

namespace
{
bool IsPaidFromRewardPoints(const BaseReward& reward)
{
    return reward.GetKind() == WeaponUnlock::KIND || reward.GetKind() == TowerUnlock::KIND;
}

Varn::Vector<Varn::UtfString> BoughtRewardNames(const CampaignRewards& rewards)
{
    Varn::Vector<Varn::UtfString> names;
    for (const BaseReward* reward : rewards.GetRewards(ALL_REWARD_KINDS))
    {
        if (reward->bought)
            names.push_back(reward->name);
    }
    return names;
}

void LogPatchError()
{
    if (Varn::enable_logs)
        Varn::Log("Critical error when patching old save!!!", VARN_SOURCE, __LINE__);
}
} // namespace

SingleCampaignProgress::SingleCampaignProgress(const SingleCampaignProgress& other)
    : Varn::SelfAwareType(other), Varn::RefCounter()
{
    *this = other;
}

SingleCampaignProgress& SingleCampaignProgress::operator=(const SingleCampaignProgress& other)
{
    if (this == &other)
        return *this;
    DestroyOwned(missionsProgress);
    for (const MissionProgress* mission : other.missionsProgress)
    {
        if (mission != nullptr)
            AddMissionProgress(mission->name, mission->finished);
    }
    campaignName = other.campaignName;
    missionInProgress = other.missionInProgress;
    rewards = other.rewards;
    // The statistics of the record assigned over stay: a campaign reset
    // keeps what was played.
    statistics = other.statistics;
    difficulty = other.difficulty;
    patchVersion = other.patchVersion;
    return *this;
}

SingleCampaignProgress::~SingleCampaignProgress()
{
    DestroyOwned(missionsProgress);
}

void SingleCampaignProgress::InitFromCampaign(const CampaignFlow& flow)
{
    for (const MissionRule* rule : flow.MissionInfos)
    {
        if (rule != nullptr)
            AddMissionProgress(rule->name, false);
    }
    campaignName = flow.campaign_name;
    rewards.core = flow.rewards.core;
    rewards.player = flow.rewards.player;
    rewards.tower = flow.rewards.tower;
    rewards.reward_points = flow.rewards.reward_points;
    rewards.skill_reward_points = flow.rewards.skill_reward_points;
}

bool SingleCampaignProgress::IsMissionFinished(const Varn::UtfString& mission) const
{
    for (const MissionProgress* progress : missionsProgress)
    {
        if (progress != nullptr && progress->name == mission)
            return progress->finished;
    }
    return false;
}

void SingleCampaignProgress::MarkMissionFinished(const Varn::UtfString& mission)
{
    for (MissionProgress* progress : missionsProgress)
    {
        if (progress != nullptr && progress->name == mission)
            progress->finished = true;
    }
}

void SingleCampaignProgress::MarkMissionUnfinished(const Varn::UtfString& mission)
{
    for (MissionProgress* progress : missionsProgress)
    {
        if (progress != nullptr && progress->name == mission)
            progress->finished = false;
    }
}

void SingleCampaignProgress::AddMissionProgress(const Varn::UtfString& mission, bool finished)
{
    Varn::UniquePtr<MissionProgress> made =
        Varn::MakeUnique<MissionProgress>(Varn::AllocatorCore::Instance(), mission, finished);
    if (made)
        missionsProgress.push_back(made.release());
}

bool SingleCampaignProgress::HasMissionEntry(const Varn::UtfString& mission) const
{
    return std::any_of(missionsProgress.begin(), missionsProgress.end(),
                       [&](const MissionProgress* progress)
                       { return progress != nullptr && progress->name == mission; });
}

void SingleCampaignProgress::AddNewMissions(const CampaignFlow& flow)
{
    for (const MissionRule* rule : flow.MissionInfos)
    {
        if (rule == nullptr || HasMissionEntry(rule->name))
            continue;
        AddMissionProgress(rule->name, false);
        if (Varn::enable_logs)
            Varn::Log(("New mission in campaign : " + campaignName + ". Adding new mission : " + rule->name)
                          .c_str(),
                      VARN_SOURCE, __LINE__);
    }
}

void SingleCampaignProgress::RebuildMissions(const CampaignFlow& flow,
                                             Varn::Vector<Varn::UtfString>& finished)
{
    for (const MissionProgress* progress : missionsProgress)
    {
        if (progress != nullptr && progress->finished)
            finished.push_back(progress->name);
    }
    DestroyOwned(missionsProgress);
    for (const MissionRule* rule : flow.MissionInfos)
    {
        if (rule != nullptr)
            AddMissionProgress(rule->name, false);
    }
}

void SingleCampaignProgress::ApplyPatch(const CampaignFlow& patch)
{
    Varn::Vector<Varn::UtfString> finished;
    RebuildMissions(patch, finished);
    const Varn::Vector<Varn::UtfString> ownBought = BoughtRewardNames(rewards);
    const Varn::Vector<Varn::UtfString> boughtByDefault = BoughtRewardNames(patch.rewards);

    rewards.core = patch.rewards.core;
    rewards.player = patch.rewards.player;
    rewards.tower = patch.rewards.tower;
    rewards.reward_points = patch.rewards.reward_points;
    rewards.skill_reward_points = patch.rewards.skill_reward_points;

    // The points are 16-bit counts that wrap.
    auto add = [](int16_t& points, int32_t amount) { points = static_cast<int16_t>(points + amount); };
    for (const Varn::UtfString& name : finished)
    {
        const MissionRule* rule = patch.FindMissionRule(name);
        if (rule == nullptr)
        {
            LogPatchError();
            continue;
        }
        for (const Varn::SharedPtr<RewardInfo>& reward : rule->RewardsInfo)
        {
            if (reward)
                rewards.SetRewardUnlocked(reward->name, true);
        }
        MarkMissionFinished(name);
        add(rewards.reward_points, rule->reward_points);
        add(rewards.skill_reward_points, rule->skill_reward_points);
    }
    for (const Varn::UtfString& name : ownBought)
    {
        BaseReward* reward = rewards.FindReward(name);
        if (reward == nullptr)
        {
            LogPatchError();
            continue;
        }
        reward->bought = true;
        if (std::find(boughtByDefault.begin(), boughtByDefault.end(), name) != boughtByDefault.end())
            continue;
        add(IsPaidFromRewardPoints(*reward) ? rewards.reward_points : rewards.skill_reward_points,
            -reward->price);
    }
    patchVersion = PATCH_VER_1_1;
}
} // namespace Tarvik
