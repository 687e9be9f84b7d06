#include "tarvik/core/CampaignsProgress.h"

#include "tarvik/core/OwnedRecords.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::CampaignRewards>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::CampaignRewards>();
    type->AddField("Core", &Tarvik::CampaignRewards::core);
    type->AddField("Player", &Tarvik::CampaignRewards::player);
    type->AddField("Tower", &Tarvik::CampaignRewards::tower);
    type->AddField("reward_points", &Tarvik::CampaignRewards::reward_points);
    type->AddField("skill_reward_points", &Tarvik::CampaignRewards::skill_reward_points);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MissionProgress>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::MissionProgress>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("name", &Tarvik::MissionProgress::name);
    type->AddField("finished", &Tarvik::MissionProgress::finished);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SingleCampaignProgress>()
{
    using Progress = Tarvik::SingleCampaignProgress;
    TypeDesc* type = Get().GetOrRegister<Progress>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("MissionsProgress", &Progress::missionsProgress).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::MissionProgress>;
    type->AddField("CampaignRewards", &Progress::rewards);
    type->AddField("campaign_name", &Progress::campaignName);
    type->AddField("mission_in_progress_name", &Progress::missionInProgress);
    type->AddField("Difficulty", &Progress::difficulty);
    type->AddField("patch_version", &Progress::patchVersion);
    type->AddField("CampaignStatistics", &Progress::statistics);
    type->UpdateCompoundFlag();
}
} // namespace Varn
