#pragma once
// A player's progress over the campaigns: per campaign the missions played,
// the difficulty and the rewards earned.
#include "varn/Containers.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Tarvik
{
// Reward kinds, one bit each.
constexpr uint32_t REWARD_CORE_SHIELD_UPGRADE = 8;

struct Reward
{
    Varn::UtfString name;
    bool unlocked = false;
    // One REWARD_ bit; 0 for a reward of no particular kind.
    uint32_t kind = 0;
    // What the reward adds (the health of a core shield upgrade).
    float value = 0.0f;
};

// The rewards of one campaign: three lists by kind and the two point totals.
struct CampaignRewards
{
    Varn::Vector<Reward> core;
    Varn::Vector<Reward> player;
    Varn::Vector<Reward> tower;
    uint16_t reward_points = 0;
    uint16_t skill_reward_points = 0;

    // Sets the flag of the reward of that name (any list); nothing when absent.
    void SetRewardUnlocked(const Varn::UtfString& name, bool value);
    // The rewards whose kind has a bit of the mask: the tower list's, then
    // the player list's, then the core list's, each in stored order.
    Varn::Vector<const Reward*> GetRewards(uint32_t kindMask) const;
};

struct MissionProgress
{
    Varn::UtfString name;
    bool finished = false;
};

class SingleCampaignProgress
{
public:
    // The "finished" flag of the first entry of that name; false when none.
    bool HasMissionProgress(const Varn::UtfString& mission) const;
    // Set or clear "finished" on every entry of that name; no entry is made.
    void SetMissionFinished(const Varn::UtfString& mission);
    void ClearMissionFinished(const Varn::UtfString& mission);

    Varn::Vector<MissionProgress> missionsProgress;
    Varn::UtfString difficulty;
    // The mission the campaign was left in; empty when none.
    Varn::UtfString missionInProgress;
    CampaignRewards rewards;
};

class CampaignsProgress
{
public:
    // The campaign's progress, made empty when absent.
    SingleCampaignProgress& AddCampaign(const Varn::UtfString& campaign);
    SingleCampaignProgress& AddUserCampaign(const Varn::UtfString& campaign);
    // Null when the player has none for the campaign.
    SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign);
    const SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign) const;
    // Brings saved progress in line with the campaign patches in force. No
    // patch is read yet, so every campaign stays as loaded.
    void PatchCampaignsProgress() {}
    void Clear() { m_campaigns.clear(); }
    size_t GetCount() const { return m_campaigns.size(); }

private:
    Varn::Map<Varn::UtfString, SingleCampaignProgress> m_campaigns;
};
} // namespace Tarvik
