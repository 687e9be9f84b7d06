#pragma once
// A player's progress over the campaigns: per campaign the missions played,
// the difficulty and the rewards earned.
#include "tarvik/core/rewards/Rewards.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Tarvik
{
// The rewards of one campaign: three lists by kind and the two point totals.
class CampaignRewards : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("CampaignRewards")

    CampaignRewards() = default;
    // Deep copies of the three lists; the references are not copied.
    CampaignRewards(const CampaignRewards&) = default;
    CampaignRewards& operator=(const CampaignRewards&) = default;

    // Sets the flag of the reward of that name (searched in the tower, the
    // player, then the core list); nothing when absent.
    void SetRewardUnlocked(const Varn::UtfString& name, bool value);
    // The first reward of that name in the tower, player, then core list; null when none.
    BaseReward* FindReward(const Varn::UtfString& name) const;
    // The rewards whose kind has a bit of the mask: the tower list's, then
    // the player list's, then the core list's, each in stored order. The
    // lists keep owning them.
    Varn::Vector<BaseReward*> GetRewards(uint32_t kindMask) const;
    // The counts zero-extended.
    uint32_t GetRewardPoints() const noexcept { return static_cast<uint16_t>(reward_points); }
    uint32_t GetSkillRewardPoints() const noexcept { return static_cast<uint16_t>(skill_reward_points); }

    // Saved as "Core", "Player", "Tower".
    Rewards core;
    Rewards player;
    Rewards tower;
    int16_t reward_points = 0;
    int16_t skill_reward_points = 0;
};

class MissionProgress : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("MissionProgress")

    MissionProgress() = default;
    MissionProgress(const Varn::UtfString& mission, bool isFinished) : name(mission), finished(isFinished) {}
    MissionProgress(const MissionProgress&) = default;
    MissionProgress& operator=(const MissionProgress&) = delete;

    Varn::UtfString name;
    bool finished = false;
};

// The statistics of a campaign's finished games. Their records are kept by
// the statistics code; the progress carries them along.
class StatisticsKeeper : public Varn::SelfAwareType
{
public:
    VARN_SELF_AWARE_TYPE("StatisticsKeeper")
};

class SingleCampaignProgress : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("SingleCampaignProgress")

    SingleCampaignProgress() = default;
    // Copies every mission entry and the rewards deeply.
    SingleCampaignProgress(const SingleCampaignProgress& other);
    SingleCampaignProgress& operator=(const SingleCampaignProgress& other);
    ~SingleCampaignProgress() override;

    // The "finished" flag of the first entry of that name; false when none.
    bool HasMissionProgress(const Varn::UtfString& mission) const;
    // Set or clear "finished" on every entry of that name; no entry is made.
    void SetMissionFinished(const Varn::UtfString& mission);
    void ClearMissionFinished(const Varn::UtfString& mission);
    // Appends an entry (from the default allocator core, owned by this record).
    void AddMissionProgress(const Varn::UtfString& mission, bool finished);

    // Owned entries, saved as "MissionsProgress".
    Varn::Vector<MissionProgress*> missionsProgress;
    Varn::UtfString campaignName{"no_name"};
    Varn::UtfString patchVersion{"PATCH_VER_DEFAULT"};
    // The mission the campaign was left in; empty when none.
    Varn::UtfString missionInProgress;
    CampaignRewards rewards;
    StatisticsKeeper statistics;
    Varn::UtfString difficulty;
};

class CampaignsProgress
{
public:
    // The campaign's progress, made empty when absent; the name joins the
    // built-in (or the user-made) campaign names.
    SingleCampaignProgress& AddCampaign(const Varn::UtfString& campaign);
    SingleCampaignProgress& AddUserCampaign(const Varn::UtfString& campaign);
    // Each name once, in the order of addition.
    void AddCampaignName(const Varn::UtfString& campaign);
    void AddOfficialCampaignName(const Varn::UtfString& campaign);
    void AddUserCampaignName(const Varn::UtfString& campaign);
    // Every campaign name known, built-in and user-made.
    const Varn::Vector<Varn::UtfString>& GetCampaignNames() const { return m_campaignNames; }
    const Varn::Vector<Varn::UtfString>& GetOfficialCampaignNames() const { return m_officialCampaignNames; }
    const Varn::Vector<Varn::UtfString>& GetUserCampaignNames() const { return m_userCampaignNames; }
    // Whether the name can name a stream of a save package of its own: a
    // campaign name becomes a file name, so one that holds a path separator,
    // is "." or "..", is empty, is named like the save back end's temporary
    // files, or is the name of one of the package's fixed streams cannot.
    static bool IsCampaignStreamName(const Varn::UtfString& campaign);
    // Reads the stream of each campaign name that the package holds into
    // that campaign's progress; a missing stream leaves the progress as it
    // is. False when a stream holds damaged text.
    bool ReadCampaignStreams(const Varn::StreamRegistry::StreamList& package);
    // Writes one stream per campaign name, named like the campaign; a name
    // without progress gets an empty stream, one that cannot name a stream
    // none. False when a stream cannot be written.
    bool WriteCampaignStreams(Varn::StreamRegistry::StreamList& package) const;
    // Null when the player has none for the campaign.
    SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign);
    const SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign) const;
    // Brings saved progress in line with the campaign patches in force. No
    // patch is read yet, so every campaign stays as loaded.
    void PatchCampaignsProgress() {}
    void Clear();
    size_t GetCount() const { return m_campaigns.size(); }

private:
    Varn::Map<Varn::UtfString, SingleCampaignProgress> m_campaigns;
    Varn::Vector<Varn::UtfString> m_campaignNames;
    Varn::Vector<Varn::UtfString> m_userCampaignNames;
    Varn::Vector<Varn::UtfString> m_officialCampaignNames;
};
} // namespace Tarvik

namespace Varn
{
// "CampaignRewards": "Core", "Player", "Tower", "reward_points", "skill_reward_points".
template <>
void TypeRegistry::RegisterFields<Tarvik::CampaignRewards>();
// "MissionProgress": self-aware; "name", "finished".
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionProgress>();
// "SingleCampaignProgress": self-aware; "MissionsProgress", "CampaignRewards",
// "campaign_name", "mission_in_progress_name", "Difficulty", "patch_version",
// "CampaignStatistics".
template <>
void TypeRegistry::RegisterFields<Tarvik::SingleCampaignProgress>();
} // namespace Varn
