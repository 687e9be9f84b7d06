// Arbitrary text as campaign files: the part before a line "%%" as a
// "*.campaign", the rest as a "*.campatch". Both go into their databases;
// then every campaign's queries run, and a progress is built from the
// databases, played a little and brought up to date again.
#include "FuzzProgress.h"
#include "FuzzSupport.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>

namespace
{
void Register()
{
    using Varn::TypeRegistry;
    VarnFuzz::RegisterProgressTypes();
    TypeRegistry::RegisterFields<Tarvik::StatisticsInfo>();
    TypeRegistry::RegisterFields<Tarvik::RewardInfo>();
    TypeRegistry::RegisterFields<Tarvik::RequirementInfo>();
    TypeRegistry::RegisterFields<Tarvik::RecommendedInfo>();
    TypeRegistry::RegisterFields<Tarvik::ThreatInfo>();
    TypeRegistry::RegisterFields<Tarvik::MissionRule>();
    TypeRegistry::RegisterFields<Tarvik::CampaignFlow>();
    TypeRegistry::RegisterFields<Varn::MathTypesRegistrar>();
}

void Load(const uint8_t* data, size_t size, bool patch)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return;
    Tarvik::CampaignFlow flow;
    if (!Tarvik::ReadCampaignFile(stream, patch ? "fuzz.campatch" : "fuzz.campaign", flow))
        return;
    if (patch)
        Tarvik::CampaignsDb::PatchInstance()->AddPatch(flow);
    else
        Tarvik::CampaignsDb::Instance()->AddCampaign(flow);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    Tarvik::CampaignPatchDb::CreateInstance();
    Tarvik::CampaignsDb* campaigns = Tarvik::CampaignsDb::CreateInstance();

    size_t split = size;
    for (size_t i = 0; i + 3 <= size; ++i)
    {
        if ((i == 0 || data[i - 1] == '\n') && std::memcmp(data + i, "%%\n", 3) == 0)
        {
            split = i;
            break;
        }
    }
    Load(data, split, false);
    if (split < size)
        Load(data + split + 3, size - split - 3, true);

    Tarvik::CampaignsProgress progress;
    progress.UpdateFromCampaignsDb();
    for (const Tarvik::CampaignFlow* flow : campaigns->GetFlows())
    {
        const Tarvik::CampaignFlow* found = campaigns->GetCampaignFlow(flow->campaign_name);
        VarnFuzz::Require(found != nullptr);
        found->GetFirstMissionName();
        found->IsMultiplayer();
        Tarvik::SingleCampaignProgress* record = progress.GetCampaignProgress(flow->campaign_name);
        VarnFuzz::Require(record != nullptr);
        // Play the missions open, in turn, buying what they unlock.
        for (int round = 0; round < 4; ++round)
        {
            for (const Tarvik::MissionRule* rule : found->GetAvailableMissions(*record))
            {
                record->MarkMissionFinished(rule->name);
                for (const Varn::SharedPtr<Tarvik::RewardInfo>& reward : rule->RewardsInfo)
                {
                    if (!reward)
                        continue;
                    record->rewards.SetRewardUnlocked(reward->name, true);
                    if (Tarvik::BaseReward* bought = record->rewards.FindReward(reward->name))
                        bought->bought = true;
                }
            }
        }
        found->GetFinishedMissions(*record);
        found->GetMissionsInOrder();
        for (const Tarvik::MissionRule* rule : found->MissionInfos)
            found->GetStatisticsInfo(rule->name);
        // A reset record is patched again at the next update.
        record->SetPatchVersion(Tarvik::SingleCampaignProgress::PATCH_VER_DEFAULT);
    }
    progress.UpdateFromCampaignsDb();
    const Tarvik::CampaignsProgress copy(progress);
    VarnFuzz::Require(copy.GetCount() == progress.GetCount());

    Tarvik::CampaignsDb::DestroyInstance();
    Tarvik::CampaignPatchDb::DestroyInstance();
    return 0;
}
