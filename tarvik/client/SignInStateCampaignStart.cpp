// A developer's start at a chosen mission of a campaign: the leading
// player's progress is rewritten as if every mission before it was played.
#include "tarvik/client/SignInState.h"
#include "tarvik/core/CampaignsDb.h"
#include "varn/app/config/Config.h"

namespace Tarvik
{
void SignInState::ApplyDeveloperCampaignStart()
{
    const Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    Varn::UtfString campaign;
    Varn::UtfString chosen;
    if (!config->GetString("campaign_name", campaign, Varn::UtfString()) ||
        !config->GetString("campaign_mission_name", chosen, Varn::UtfString()))
        return;
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(campaign) : nullptr;
    if (flow == nullptr || flow->FindMissionRule(chosen) == nullptr)
        return;

    m_players->Lock();
    const PlayerInfo* found = m_players->GetLeadingPlayer();
    if (found == nullptr)
    {
        m_players->Unlock();
        return;
    }
    PlayerInfo leading = *found;
    // The rules are those of the campaign named, so it is that campaign's
    // record that they rewrite; a player who never had one keeps none.
    SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
    if (progress == nullptr)
    {
        m_players->Unlock();
        return;
    }
    CampaignRewards& rewards = progress->rewards;
    bool reached = false;
    for (const MissionRule* rule : flow->GetMissionsInOrder())
    {
        for (const Varn::SharedPtr<RewardInfo>& reward : rule->RewardsInfo)
        {
            if (reward)
                rewards.SetRewardUnlocked(reward->name, !reached);
        }
        if (reached)
        {
            if (progress->IsMissionFinished(rule->name))
            {
                progress->MarkMissionUnfinished(rule->name);
                rewards.reward_points = static_cast<int16_t>(rewards.reward_points - rule->reward_points);
                rewards.skill_reward_points =
                    static_cast<int16_t>(rewards.skill_reward_points - rule->skill_reward_points);
            }
            continue;
        }
        if (!progress->IsMissionFinished(rule->name))
        {
            progress->MarkMissionFinished(rule->name);
            // Points follow the flag: a mission without a progress entry
            // stays unfinished and earns nothing, so a second start never
            // grants them twice.
            if (progress->IsMissionFinished(rule->name))
            {
                rewards.reward_points = static_cast<int16_t>(rewards.reward_points + rule->reward_points);
                rewards.skill_reward_points =
                    static_cast<int16_t>(rewards.skill_reward_points + rule->skill_reward_points);
            }
        }
        for (const Varn::UtfString& next : rule->next_mission)
        {
            if (next == chosen)
                reached = true;
        }
    }
    m_players->UpdatePlayer(leading);
    m_players->Unlock();
}
} // namespace Tarvik
