#pragma once
// The records of a campaign definition: the campaign, its missions with their
// named info entries, and the scoring parameters of a campaign or a mission.
// They are reflected, so the text serializer reads and writes them by name.
#include "tarvik/core/CampaignsProgress.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Varn
{
class Leaderboards;
}

namespace Tarvik
{
// The scoring parameters of a campaign or of one mission.
class StatisticsInfo
{
public:
    VARN_TYPE_NAME("StatisticsInfo")
    virtual ~StatisticsInfo() = default;

    float core_health_score = 1000.0f;
    Varn::Math::Vector3<float> core_health_score_gradation{0.5f, 0.75f, 1.0f};
    float time_good_value = 1500.0f;
    float time_bad_value = 3000.0f;
    float time_score = 50000.0f;
    float additional_time_score = 25.0f;
    Varn::Math::Vector3<float> time_score_gradation{2500.0f, 2000.0f, 1500.0f};
    float skipped_countdown_score = 500.0f;
    float waves_survived_score = 10000.0f;
    float gold_medal_score = 150000.0f;
    float silver_medal_score = 100000.0f;
    float bronze_medal_score = 50000.0f;
    float death_score = 10000.0f;
    uint32_t death_max_count = 5;
    float regenerations_survival = 1000.0f;
    Varn::Math::Vector3<float> death_score_gradation{3.0f, 1.0f, 0.0f};
    Varn::Math::Vector3<float> debris_score_gradation{3000.0f, 5000.0f, 10000.0f};
};

// The base of the named info entries of a mission; the entries are shared
// between copies of a mission.
class MissionInfoEntry : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    MissionInfoEntry() = default;
    MissionInfoEntry(const MissionInfoEntry&) = default;
    MissionInfoEntry& operator=(const MissionInfoEntry&) = delete;

    Varn::UtfString name{"error"};
};

// A reward that finishing the mission unlocks.
class RewardInfo : public MissionInfoEntry
{
public:
    VARN_SELF_AWARE_TYPE("RewardInfo")
};

class RequirementInfo : public MissionInfoEntry
{
public:
    VARN_SELF_AWARE_TYPE("RequirementInfo")
};

class RecommendedInfo : public MissionInfoEntry
{
public:
    VARN_SELF_AWARE_TYPE("RecommendedInfo")
};

// An enemy kind of the mission with its threat level.
class ThreatInfo : public MissionInfoEntry
{
public:
    VARN_SELF_AWARE_TYPE("ThreatInfo")

    float threat = 0.0f;
};

// One mission of a campaign.
class MissionRule : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("MissionRule")

    MissionRule() = default;
    MissionRule(const MissionRule&) = default;
    MissionRule& operator=(const MissionRule&) = delete;

    // Copies every field; the info entries are shared with the other rule.
    MissionRule& CopyFrom(const MissionRule& other);
    Varn::UtfString GetLeaderboardName() const { return leaderboard_name; }
    void SetLeaderboardName(const Varn::UtfString& name) { leaderboard_name = name; }
    // The entry at the index, which the caller keeps below the list's length.
    Varn::UtfString GetMissionRequirement(size_t index) const { return mission_requirement[index]; }

    Varn::UtfString name{"error"};
    Varn::UtfString display_name{"error"};
    Varn::UtfString hint_movie_name;
    // Saved as one string, the names joined with "|".
    Varn::Vector<Varn::UtfString> mission_requirement;
    Varn::Vector<Varn::UtfString> next_mission;
    Varn::Vector<Varn::SharedPtr<RewardInfo>> RewardsInfo;
    Varn::Vector<Varn::SharedPtr<RequirementInfo>> RequirementsInfo;
    Varn::Vector<Varn::SharedPtr<RecommendedInfo>> RecommendationInfo;
    Varn::Vector<Varn::SharedPtr<ThreatInfo>> ThreatInfos;
    int16_t reward_points = 0;
    int16_t skill_reward_points = 0;
    Varn::UtfString leaderboard_name{"error"};
    float order = 0.0f;
    Varn::Math::Vector2<float> attachment_position{0.0f, 0.0f};
    bool last_mission = false;
    Varn::Vector<StatisticsInfo> StatisticsInfos;
};

// One campaign: its missions (owned), rewards and scoring parameters.
class CampaignFlow : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("CampaignFlow")

    CampaignFlow() = default;
    // Copies every mission.
    CampaignFlow(const CampaignFlow& other);
    CampaignFlow& operator=(const CampaignFlow&) = delete;
    ~CampaignFlow() override;

    Varn::UtfString GetCampaignName() const { return campaign_name; }
    // Takes the other's name, rewards (copied kind by kind), points,
    // scoring parameters, user-content mark and globe points, and appends
    // copies of its missions to those held.
    void MergeFrom(const CampaignFlow& other);
    // A two-player campaign: a part of its name between "_" is "multiplayer".
    bool IsMultiplayer() const;
    // Names every mission's leaderboard campaign + "_" + mission and, when
    // asked and there are leaderboards, registers each (sorted, higher
    // scores first).
    void UpdateLeaderboardNames(bool registerBoards, Varn::Leaderboards* leaderboards);

    // The first mission of that name, or null.
    MissionRule* FindMissionRule(const Varn::UtfString& mission) const;
    // The first mission, in file order, that requires nothing; "error" when
    // every mission requires another.
    Varn::UtfString GetFirstMissionName() const;
    // Breadth first from the first mission along the "next_mission" links. A
    // mission named as next by two listed missions is listed twice. Links
    // that lead round in a circle would never end: the walk stops, with a
    // logged error, once it has listed more entries than any campaign
    // without such a circle could give.
    Varn::Vector<const MissionRule*> GetMissionsInOrder() const;
    // The scoring parameters of the mission: its own first entry when it has
    // one, else the campaign's.
    const StatisticsInfo& GetStatisticsInfo(const Varn::UtfString& mission) const;
    // The missions the progress marks finished, in list order, each once.
    Varn::Vector<const MissionRule*> GetFinishedMissions(const SingleCampaignProgress& progress) const;
    // The unfinished missions open to the player: the first mission until it
    // is finished, and every mission a finished one names as next whose
    // requirements are all finished. Empty when nothing is left to play.
    Varn::Vector<const MissionRule*> GetAvailableMissions(const SingleCampaignProgress& progress) const;

    Varn::Vector<MissionRule*> MissionInfos;
    CampaignRewards rewards;
    Varn::UtfString campaign_name{"no_name"};
    StatisticsInfo statisticsInfo;
    Varn::Vector<Varn::Math::Vector2<float>> AdditionalCoords;
    bool is_user_content = false;
};

// The field functions of "mission_requirement" and "next_mission": the list
// as one "String" value, the names joined with "|"; reading splits it again
// (an empty value gives an empty list, a "|" at the very end adds nothing).
bool SerializeMissionNameList(Varn::Serializer* serializer, void* member, const char* name);
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::CampaignFlow>();
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionRule>();
// The four info entries: self-aware; "name" (and "threat").
template <>
void TypeRegistry::RegisterFields<Tarvik::RewardInfo>();
template <>
void TypeRegistry::RegisterFields<Tarvik::RequirementInfo>();
template <>
void TypeRegistry::RegisterFields<Tarvik::RecommendedInfo>();
template <>
void TypeRegistry::RegisterFields<Tarvik::ThreatInfo>();
// The seventeen scoring parameters.
template <>
void TypeRegistry::RegisterFields<Tarvik::StatisticsInfo>();
} // namespace Varn
