#include "tarvik/core/CampaignFlow.h"

#include "tarvik/core/OwnedRecords.h"
#include "varn/base/Errors.h"
#include "varn/serialization/Serializer.h"
#include "varn/user/Leaderboards.h"

#include <algorithm>
#include <deque>

namespace Tarvik
{
namespace
{
// The longest order a campaign of that many missions gives without a circle
// in its links; beyond it the links lead round.
size_t MaxOrderLength(size_t missions)
{
    // Each mission is reached at most once per path from the first; 4096
    // paths are far more than any campaign has.
    constexpr size_t MAX_PATHS = 4096;
    return missions * MAX_PATHS;
}
} // namespace

CampaignFlow::CampaignFlow(const CampaignFlow& other)
    : Varn::SelfAwareType(other), Varn::RefCounter(), rewards(other.rewards),
      campaign_name(other.campaign_name), statisticsInfo(other.statisticsInfo),
      AdditionalCoords(other.AdditionalCoords), is_user_content(other.is_user_content)
{
    CopyOwned(MissionInfos, other.MissionInfos);
}

CampaignFlow::~CampaignFlow()
{
    DestroyOwned(MissionInfos);
}

MissionRule& MissionRule::CopyFrom(const MissionRule& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    display_name = other.display_name;
    hint_movie_name = other.hint_movie_name;
    mission_requirement = other.mission_requirement;
    next_mission = other.next_mission;
    RewardsInfo = other.RewardsInfo;
    RequirementsInfo = other.RequirementsInfo;
    RecommendationInfo = other.RecommendationInfo;
    ThreatInfos = other.ThreatInfos;
    reward_points = other.reward_points;
    skill_reward_points = other.skill_reward_points;
    leaderboard_name = other.leaderboard_name;
    order = other.order;
    attachment_position = other.attachment_position;
    last_mission = other.last_mission;
    StatisticsInfos = other.StatisticsInfos;
    return *this;
}

void CampaignFlow::MergeFrom(const CampaignFlow& other)
{
    if (this == &other)
    {
        // The missions are appended once more, as from any other flow.
        const CampaignFlow copy(other);
        MergeFrom(copy);
        return;
    }
    campaign_name = other.campaign_name;
    for (const MissionRule* rule : other.MissionInfos)
    {
        if (rule == nullptr)
            continue;
        Varn::UniquePtr<MissionRule> copy = Varn::MakeUnique<MissionRule>(Varn::AllocatorCore::Instance());
        if (!copy)
            continue;
        copy->CopyFrom(*rule);
        MissionInfos.push_back(copy.release());
    }
    rewards.core = other.rewards.core;
    rewards.player = other.rewards.player;
    rewards.tower = other.rewards.tower;
    rewards.reward_points = other.rewards.reward_points;
    rewards.skill_reward_points = other.rewards.skill_reward_points;
    statisticsInfo = other.statisticsInfo;
    is_user_content = other.is_user_content;
    AdditionalCoords = other.AdditionalCoords;
}

bool CampaignFlow::IsMultiplayer() const
{
    size_t start = 0;
    while (start <= campaign_name.size())
    {
        size_t end = campaign_name.find('_', start);
        if (end == Varn::UtfString::npos)
            end = campaign_name.size();
        if (campaign_name.compare(start, end - start, "multiplayer") == 0 && end - start == 11)
            return true;
        start = end + 1;
    }
    return false;
}

void CampaignFlow::UpdateLeaderboardNames(bool registerBoards, Varn::Leaderboards* leaderboards)
{
    for (MissionRule* rule : MissionInfos)
    {
        if (rule == nullptr)
            continue;
        rule->SetLeaderboardName(campaign_name + "_" + rule->name);
        if (!registerBoards || leaderboards == nullptr)
            continue;
        leaderboards->RegisterLeaderboard(rule->GetLeaderboardName(), 1, "Leaderboard.Name.");
        if (Varn::enable_logs)
            Varn::Log(("Leaderboard registered : " + rule->GetLeaderboardName()).c_str(), VARN_SOURCE,
                      __LINE__);
    }
}

MissionRule* CampaignFlow::FindMissionRule(const Varn::UtfString& mission) const
{
    for (MissionRule* rule : MissionInfos)
    {
        if (rule != nullptr && rule->name == mission)
            return rule;
    }
    return nullptr;
}

Varn::UtfString CampaignFlow::GetFirstMissionName() const
{
    for (const MissionRule* rule : MissionInfos)
    {
        if (rule != nullptr && rule->mission_requirement.empty())
            return rule->name;
    }
    return "error";
}

Varn::Vector<const MissionRule*> CampaignFlow::GetMissionsInOrder() const
{
    Varn::Vector<const MissionRule*> order;
    const MissionRule* current = FindMissionRule(GetFirstMissionName());
    if (current == nullptr)
        return order;
    const size_t limit = MaxOrderLength(MissionInfos.size());
    std::deque<const MissionRule*> queue;
    order.push_back(current);
    for (;;)
    {
        for (const Varn::UtfString& next : current->next_mission)
        {
            if (const MissionRule* rule = FindMissionRule(next))
                queue.push_back(rule);
        }
        if (queue.empty())
            break;
        if (order.size() >= limit)
        {
            Varn::Log(("Error: the missions of campaign " + campaign_name +
                       " lead round in a circle; their order stops here")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            break;
        }
        current = queue.front();
        queue.pop_front();
        order.push_back(current);
    }
    return order;
}

const StatisticsInfo& CampaignFlow::GetStatisticsInfo(const Varn::UtfString& mission) const
{
    const MissionRule* rule = FindMissionRule(mission);
    return rule != nullptr && !rule->StatisticsInfos.empty() ? rule->StatisticsInfos.front() : statisticsInfo;
}

Varn::Vector<const MissionRule*>
CampaignFlow::GetFinishedMissions(const SingleCampaignProgress& progress) const
{
    Varn::Vector<const MissionRule*> finished;
    for (const MissionRule* rule : MissionInfos)
    {
        if (rule != nullptr && progress.IsMissionFinished(rule->name) &&
            std::find(finished.begin(), finished.end(), rule) == finished.end())
            finished.push_back(rule);
    }
    return finished;
}

Varn::Vector<const MissionRule*>
CampaignFlow::GetAvailableMissions(const SingleCampaignProgress& progress) const
{
    Varn::Vector<const MissionRule*> available;
    const bool anyLeft =
        std::any_of(progress.missionsProgress.begin(), progress.missionsProgress.end(),
                    [](const MissionProgress* mission) { return mission != nullptr && !mission->finished; });
    if (!anyLeft)
        return available;
    const MissionRule* first = FindMissionRule(GetFirstMissionName());
    for (const MissionRule* rule : MissionInfos)
    {
        if (rule == nullptr)
            continue;
        if (!progress.IsMissionFinished(rule->name))
        {
            if (rule == first)
                available.push_back(rule);
            continue;
        }
        for (const Varn::UtfString& next : rule->next_mission)
        {
            const MissionRule* opened = FindMissionRule(next);
            if (opened == nullptr || progress.IsMissionFinished(opened->name) ||
                std::find(available.begin(), available.end(), opened) != available.end())
                continue;
            const bool ready = std::all_of(
                opened->mission_requirement.begin(), opened->mission_requirement.end(),
                [&](const Varn::UtfString& required) { return progress.IsMissionFinished(required); });
            if (ready)
                available.push_back(opened);
        }
    }
    return available;
}

bool SerializeMissionNameList(Varn::Serializer* serializer, void* member, const char* name)
{
    Varn::Vector<Varn::UtfString>& names = *static_cast<Varn::Vector<Varn::UtfString>*>(member);
    Varn::UtfString joined;
    if (serializer->IsWriting())
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (i != 0)
                joined.push_back('|');
            joined.append(names[i]);
        }
        return serializer->SerializeValue(name, joined);
    }
    // Absent in the data: the list keeps what it holds.
    const Varn::UtfString marker("\x01");
    joined = marker;
    if (!serializer->SerializeValue(name, joined))
        return false;
    if (joined == marker)
        return true;
    names.clear();
    size_t start = 0;
    while (start < joined.size())
    {
        size_t bar = joined.find('|', start);
        if (bar == Varn::UtfString::npos)
            bar = joined.size();
        names.push_back(joined.substr(start, bar - start));
        start = bar + 1;
    }
    return true;
}
} // namespace Tarvik

namespace Varn
{
namespace
{
template <class Info>
TypeDesc* RegisterInfo()
{
    TypeDesc* type = TypeRegistry::Get().GetOrRegister<Info>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("name", &Info::name);
    return type;
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Tarvik::CampaignFlow>()
{
    using Flow = Tarvik::CampaignFlow;
    TypeDesc* type = Get().GetOrRegister<Flow>();
    type->AddField("MissionInfos", &Flow::MissionInfos).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::MissionRule>;
    type->AddField("CampaignRewards", &Flow::rewards);
    type->AddField("campaign_name", &Flow::campaign_name);
    type->AddField("StatisticsInfo", &Flow::statisticsInfo);
    type->AddField("AdditionalCoords", &Flow::AdditionalCoords);
    type->AddField("is_user_content", &Flow::is_user_content);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MissionRule>()
{
    using Rule = Tarvik::MissionRule;
    TypeDesc* type = Get().GetOrRegister<Rule>();
    type->AddField("name", &Rule::name);
    type->AddField("display_name", &Rule::display_name);
    type->AddField("hint_movie_name", &Rule::hint_movie_name);
    type->AddField("mission_requirement", &Rule::mission_requirement).m_function =
        &Tarvik::SerializeMissionNameList;
    type->AddField("next_mission", &Rule::next_mission).m_function = &Tarvik::SerializeMissionNameList;
    type->AddField("RewardsInfo", &Rule::RewardsInfo);
    type->AddField("RequirementsInfo", &Rule::RequirementsInfo);
    type->AddField("RecommendationInfo", &Rule::RecommendationInfo);
    type->AddField("ThreatInfos", &Rule::ThreatInfos);
    type->AddField("reward_points", &Rule::reward_points);
    type->AddField("skill_reward_points", &Rule::skill_reward_points);
    type->AddField("leaderboard_name", &Rule::leaderboard_name);
    type->AddField("order", &Rule::order);
    type->AddField("attachment_position", &Rule::attachment_position);
    type->AddField("last_mission", &Rule::last_mission);
    type->AddField("StatisticsInfos", &Rule::StatisticsInfos);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::RewardInfo>()
{
    RegisterInfo<Tarvik::RewardInfo>()->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::RequirementInfo>()
{
    RegisterInfo<Tarvik::RequirementInfo>()->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::RecommendedInfo>()
{
    RegisterInfo<Tarvik::RecommendedInfo>()->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ThreatInfo>()
{
    TypeDesc* type = RegisterInfo<Tarvik::ThreatInfo>();
    type->AddField("threat", &Tarvik::ThreatInfo::threat);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::StatisticsInfo>()
{
    using Info = Tarvik::StatisticsInfo;
    TypeDesc* type = Get().GetOrRegister<Info>();
    type->AddField("core_health_score", &Info::core_health_score);
    type->AddField("core_health_score_gradation", &Info::core_health_score_gradation);
    type->AddField("time_good_value", &Info::time_good_value);
    type->AddField("time_bad_value", &Info::time_bad_value);
    type->AddField("time_score", &Info::time_score);
    type->AddField("additional_time_score", &Info::additional_time_score);
    type->AddField("time_score_gradation", &Info::time_score_gradation);
    type->AddField("skipped_countdown_score", &Info::skipped_countdown_score);
    type->AddField("waves_survived_score", &Info::waves_survived_score);
    type->AddField("gold_medal_score", &Info::gold_medal_score);
    type->AddField("silver_medal_score", &Info::silver_medal_score);
    type->AddField("bronze_medal_score", &Info::bronze_medal_score);
    type->AddField("death_score", &Info::death_score);
    type->AddField("death_max_count", &Info::death_max_count);
    type->AddField("regenerations_survival", &Info::regenerations_survival);
    type->AddField("death_score_gradation", &Info::death_score_gradation);
    type->AddField("debris_score_gradation", &Info::debris_score_gradation);
    type->UpdateCompoundFlag();
}
} // namespace Varn
