#pragma once
// A player's progress over the campaigns: per campaign the missions played,
// the difficulty and the rewards earned.
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Tarvik
{
class CampaignFlow;
class World;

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

    Varn::UtfString GetName() const { return name; }

    Varn::UtfString name{"error"};
    bool finished = false;
};

// The progress of one campaign: an entry per mission of the campaign, the
// player's copy of its rewards and points, the mission being played, the
// difficulty chosen, the statistics of its finished games and the patch
// level of the record.
class SingleCampaignProgress : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("SingleCampaignProgress")

    static const char* const NO_MISSION_IN_PROGRESS;
    // Never patched; patched once.
    static const char* const PATCH_VER_DEFAULT;
    static const char* const PATCH_VER_1_1;

    SingleCampaignProgress() = default;
    SingleCampaignProgress(const SingleCampaignProgress& other);
    // Copies the mission entries, the rewards (deeply) and the other fields;
    // the statistics are appended to those held.
    SingleCampaignProgress& operator=(const SingleCampaignProgress& other);
    ~SingleCampaignProgress() override;

    // Appends an entry per mission of the campaign, takes its name and a
    // copy of its rewards and points; the rest stays.
    void InitFromCampaign(const CampaignFlow& flow);

    Varn::UtfString GetCampaignName() const { return campaignName; }
    Varn::UtfString GetPatchVersion() const { return patchVersion; }
    void SetPatchVersion(const Varn::UtfString& version) { patchVersion = version; }
    void SetMissionInProgress(const Varn::UtfString& mission) { missionInProgress = mission; }
    void ResetMissionInProgress() { missionInProgress = NO_MISSION_IN_PROGRESS; }

    // Whether the record has an entry of that mission, finished or not.
    bool HasMissionProgress(const Varn::UtfString& mission) const { return HasMissionEntry(mission); }
    // The "finished" flag of the first entry of that name; false when none.
    bool IsMissionFinished(const Varn::UtfString& mission) const;
    // Set or clear "finished" on every entry of that name; no entry is made.
    void MarkMissionFinished(const Varn::UtfString& mission);
    void MarkMissionUnfinished(const Varn::UtfString& mission);
    // Appends an entry (from the default allocator core, owned by this record).
    void AddMissionProgress(const Varn::UtfString& mission, bool finished);

    // Files the finished game's statistics: the lead player's record and
    // the kills of every player of the world.
    void UpdateStatistics(const World& world, const Statistics& lead)
    {
        statistics.UpdateStatistics(world, lead);
    }

    // Appends an unfinished entry for each mission of the campaign that has
    // none.
    void AddNewMissions(const CampaignFlow& flow);
    // Rebuilds the record against the patched campaign, keeping the missions
    // finished and the rewards bought that the patch still has, and marks
    // the record patched.
    void ApplyPatch(const CampaignFlow& patch);
    // Appends the names of the finished missions to the list, then makes the
    // entries those of the campaign, unfinished.
    void RebuildMissions(const CampaignFlow& flow, Varn::Vector<Varn::UtfString>& finished);

    // Owned entries, saved as "MissionsProgress".
    Varn::Vector<MissionProgress*> missionsProgress;
    Varn::UtfString campaignName{"no_name"};
    Varn::UtfString patchVersion{PATCH_VER_DEFAULT};
    // The mission that was started and not yet won.
    Varn::UtfString missionInProgress{NO_MISSION_IN_PROGRESS};
    CampaignRewards rewards;
    StatisticsKeeper statistics;
    Varn::UtfString difficulty;

private:
    bool HasMissionEntry(const Varn::UtfString& mission) const;
};

class CampaignsProgress
{
public:
    CampaignsProgress() = default;
    // Deep copies of every campaign's record.
    CampaignsProgress(const CampaignsProgress& other);
    CampaignsProgress& operator=(const CampaignsProgress& other);
    virtual ~CampaignsProgress();

    // The campaign's progress, made empty when absent; the name joins the
    // built-in (or the user-made) campaign names.
    SingleCampaignProgress& AddCampaign(const Varn::UtfString& campaign);
    SingleCampaignProgress& AddUserCampaign(const Varn::UtfString& campaign);
    // Each name once, in the order of addition; a name of either kind is
    // also a campaign name.
    void AddCampaignName(const Varn::UtfString& campaign);
    void AddOfficialCampaignName(const Varn::UtfString& campaign);
    void AddUserCampaignName(const Varn::UtfString& campaign);
    // Every campaign name known, built-in and user-made.
    const Varn::Vector<Varn::UtfString>& GetCampaignNames() const { return m_campaignNames; }
    const Varn::Vector<Varn::UtfString>& GetOfficialCampaignNames() const { return m_officialCampaignNames; }
    const Varn::Vector<Varn::UtfString>& GetUserCampaignNames() const { return m_userCampaignNames; }
    // Whether the name can name a stream of a save package of its own: a
    // campaign name becomes a file name, so one that is no plain file name,
    // is named like the save back end's temporary files, or is the name of
    // one of the package's fixed streams cannot.
    static bool IsCampaignStreamName(const Varn::UtfString& campaign);
    // Reads the stream of each campaign name that the package holds into a
    // new record of that campaign (a missing stream is logged with logs on).
    // False (logged) when a stream holds damaged text.
    bool ReadCampaignStreams(const Varn::StreamRegistry::StreamList& package);
    // Writes one stream per campaign name, named like the campaign; a name
    // without progress gets an empty stream, one that cannot name a stream
    // none. False when a stream cannot be written.
    bool WriteCampaignStreams(Varn::StreamRegistry::StreamList& package) const;
    // The first record of the campaign (byte for byte); null when none.
    SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign);
    const SingleCampaignProgress* GetCampaignProgress(const Varn::UtfString& campaign) const
    {
        return FindCampaignProgress(campaign);
    }
    const SingleCampaignProgress* FindCampaignProgress(const Varn::UtfString& campaign) const;
    bool HasCampaignProgress(const Varn::UtfString& campaign) const
    {
        return FindCampaignProgress(campaign) != nullptr;
    }
    // Brings the records in line with the campaign database: a record for
    // every campaign, new missions for the survival campaigns, and a patch
    // applied once to records saved before it.
    void UpdateFromCampaignsDb();
    void Clear();
    size_t GetCount() const { return m_progresses.size(); }
    const Varn::Vector<SingleCampaignProgress*>& GetProgresses() const { return m_progresses; }

private:
    // The campaign's record, made (named after it) when missing.
    SingleCampaignProgress& TakeProgress(const Varn::UtfString& campaign);

    Varn::Vector<SingleCampaignProgress*> m_progresses;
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
// "SingleCampaignProgress": self-aware; "MissionsProgress", "campaign_name",
// "patch_version", "mission_in_progress_name", "CampaignRewards",
// "CampaignStatistics", "Difficulty".
template <>
void TypeRegistry::RegisterFields<Tarvik::SingleCampaignProgress>();
} // namespace Varn
