// A player's progress over every campaign: the campaign names known, one
// record per campaign, their streams in the "playerinfo" package, and how
// the records follow the campaigns and patches installed.
#include "tarvik/core/CampaignsProgress.h"

#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/base/Errors.h"
#include "varn/save/FileBasedSave.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
void AddUniqueName(Varn::Vector<Varn::UtfString>& names, const Varn::UtfString& name)
{
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

bool IsSurvivalCampaign(const Varn::UtfString& campaign)
{
    return campaign == "main_survival" || campaign == "main_survival_multiplayer";
}

void LogWhenEnabled(const Varn::UtfString& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}
} // namespace

// ---- Rewards ----

void CampaignRewards::SetRewardUnlocked(const Varn::UtfString& name, bool value)
{
    if (BaseReward* reward = FindReward(name))
        reward->unlocked = value;
}

BaseReward* CampaignRewards::FindReward(const Varn::UtfString& name) const
{
    for (const Rewards* list : {&tower, &player, &core})
    {
        if (BaseReward* reward = list->FindReward(name))
            return reward;
    }
    return nullptr;
}

Varn::Vector<BaseReward*> CampaignRewards::GetRewards(uint32_t kindMask) const
{
    Varn::Vector<BaseReward*> found;
    for (const Rewards* list : {&tower, &player, &core})
    {
        for (BaseReward* reward : list->Upgrades)
        {
            if (reward != nullptr && (reward->GetKind() & kindMask) != 0)
                found.push_back(reward);
        }
    }
    return found;
}

// ---- Every campaign ----

CampaignsProgress::CampaignsProgress(const CampaignsProgress& other)
{
    *this = other;
}

CampaignsProgress& CampaignsProgress::operator=(const CampaignsProgress& other)
{
    if (this == &other)
        return *this;
    DestroyOwned(m_progresses);
    for (const SingleCampaignProgress* progress : other.m_progresses)
    {
        if (progress == nullptr)
            continue;
        Varn::UniquePtr<SingleCampaignProgress> copy =
            Varn::MakeUnique<SingleCampaignProgress>(Varn::AllocatorCore::Instance());
        if (!copy)
            continue;
        *copy = *progress;
        m_progresses.push_back(copy.release());
    }
    m_campaignNames = other.m_campaignNames;
    m_officialCampaignNames = other.m_officialCampaignNames;
    m_userCampaignNames = other.m_userCampaignNames;
    return *this;
}

CampaignsProgress::~CampaignsProgress()
{
    DestroyOwned(m_progresses);
}

SingleCampaignProgress& CampaignsProgress::TakeProgress(const Varn::UtfString& campaign)
{
    if (SingleCampaignProgress* found = GetCampaignProgress(campaign))
        return *found;
    Varn::UniquePtr<SingleCampaignProgress> made =
        Varn::MakeUnique<SingleCampaignProgress>(Varn::AllocatorCore::Instance());
    VARN_CHECK(made);
    made->campaignName = campaign;
    m_progresses.push_back(made.release());
    return *m_progresses.back();
}

SingleCampaignProgress& CampaignsProgress::AddCampaign(const Varn::UtfString& campaign)
{
    AddOfficialCampaignName(campaign);
    return TakeProgress(campaign);
}

SingleCampaignProgress& CampaignsProgress::AddUserCampaign(const Varn::UtfString& campaign)
{
    AddUserCampaignName(campaign);
    return TakeProgress(campaign);
}

void CampaignsProgress::AddCampaignName(const Varn::UtfString& campaign)
{
    AddUniqueName(m_campaignNames, campaign);
}

void CampaignsProgress::AddOfficialCampaignName(const Varn::UtfString& campaign)
{
    AddUniqueName(m_officialCampaignNames, campaign);
    AddCampaignName(campaign);
}

void CampaignsProgress::AddUserCampaignName(const Varn::UtfString& campaign)
{
    AddUniqueName(m_userCampaignNames, campaign);
    AddCampaignName(campaign);
}

void CampaignsProgress::Clear()
{
    DestroyOwned(m_progresses);
    m_campaignNames.clear();
    m_userCampaignNames.clear();
    m_officialCampaignNames.clear();
}

SingleCampaignProgress* CampaignsProgress::GetCampaignProgress(const Varn::UtfString& campaign)
{
    for (SingleCampaignProgress* progress : m_progresses)
    {
        if (progress != nullptr && progress->campaignName == campaign)
            return progress;
    }
    return nullptr;
}

const SingleCampaignProgress* CampaignsProgress::FindCampaignProgress(const Varn::UtfString& campaign) const
{
    for (const SingleCampaignProgress* progress : m_progresses)
    {
        if (progress != nullptr && progress->campaignName == campaign)
            return progress;
    }
    return nullptr;
}

// ---- The campaign streams ----

bool CampaignsProgress::IsCampaignStreamName(const Varn::UtfString& campaign)
{
    if (!IsPlainCampaignName(campaign))
        return false;
    // The file back end passes over (and sweeps) files named like its own.
    if (Varn::FileBasedSave::IsBackEndFileName(campaign))
        return false;
    for (const char* fixed : {SaveUtils::PLAYER_INFO_STREAM, SaveUtils::CAMPAIGN_LIST_STREAM,
                              SaveUtils::USER_CAMPAIGN_LIST_STREAM})
    {
        if (campaign == fixed)
            return false;
    }
    return true;
}

bool CampaignsProgress::ReadCampaignStreams(const Varn::StreamRegistry::StreamList& package)
{
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<SingleCampaignProgress>();
    for (const Varn::UtfString& campaign : m_campaignNames)
    {
        if (!IsCampaignStreamName(campaign))
            continue;
        if (Varn::StreamRegistry::Find(package, campaign) == nullptr)
        {
            LogWhenEnabled("There is no such stream : " + campaign, __LINE__);
            continue;
        }
        Varn::UniquePtr<SingleCampaignProgress> read =
            Varn::MakeUnique<SingleCampaignProgress>(Varn::AllocatorCore::Instance());
        if (!read)
            return false;
        if (!SaveUtils::ReadRecordStream(package, campaign, type, read.get()))
        {
            Varn::Log(("Error: the progress stream \"" + campaign + "\" is damaged").c_str(), VARN_SOURCE,
                      __LINE__);
            return false;
        }
        // The stream's name is the campaign's, whatever the text says.
        read->campaignName = campaign;
        if (SingleCampaignProgress* held = GetCampaignProgress(campaign))
        {
            const auto at = std::find(m_progresses.begin(), m_progresses.end(), held);
            Varn::detail::DestroyAndDeallocate(held, Varn::AllocatorCore::Instance());
            *at = read.release();
        }
        else
            m_progresses.push_back(read.release());
    }
    return true;
}

bool CampaignsProgress::WriteCampaignStreams(Varn::StreamRegistry::StreamList& package) const
{
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<SingleCampaignProgress>();
    for (const Varn::UtfString& campaign : m_campaignNames)
    {
        if (!IsCampaignStreamName(campaign))
        {
            Varn::Log(("Error: the campaign name \"" + campaign +
                       "\" cannot name a save stream; its progress is not saved")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            continue;
        }
        const SingleCampaignProgress* progress = FindCampaignProgress(campaign);
        if (progress == nullptr)
        {
            LogWhenEnabled("No such progress!!! " + campaign, __LINE__);
            if (Varn::StreamRegistry::GetOrCreate(package, campaign) == nullptr)
                return false;
            continue;
        }
        if (!SaveUtils::WriteRecordStream(package, campaign, type, progress))
            return false;
    }
    return true;
}

// ---- Following the installed campaigns ----

void CampaignsProgress::UpdateFromCampaignsDb()
{
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    if (campaigns == nullptr)
        return;
    const CampaignPatchDb* patches = CampaignsDb::PatchInstance();
    for (const CampaignFlow* flow : campaigns->GetFlows())
    {
        const Varn::UtfString& name = flow->campaign_name;
        if (SingleCampaignProgress* progress = GetCampaignProgress(name))
        {
            if (IsSurvivalCampaign(name))
                progress->AddNewMissions(*flow);
        }
        else
        {
            SingleCampaignProgress& made = TakeProgress(name);
            made.InitFromCampaign(*flow);
            if (flow->is_user_content)
                AddUserCampaignName(name);
            else
                AddOfficialCampaignName(name);
        }
        const CampaignFlow* patch = patches != nullptr ? patches->FindFlow(name) : nullptr;
        if (patch == nullptr)
            continue;
        LogWhenEnabled("Checking patch status for the campaign : " + name, __LINE__);
        SingleCampaignProgress* progress = GetCampaignProgress(name);
        if (progress == nullptr)
            continue;
        if (progress->patchVersion == SingleCampaignProgress::PATCH_VER_DEFAULT)
        {
            LogWhenEnabled("Patching campaign : " + name, __LINE__);
            progress->ApplyPatch(*patch);
        }
        else
            LogWhenEnabled("Campaign is already patched : " + name, __LINE__);
    }
}
} // namespace Tarvik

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
    type->AddField("campaign_name", &Progress::campaignName);
    type->AddField("patch_version", &Progress::patchVersion);
    type->AddField("mission_in_progress_name", &Progress::missionInProgress);
    type->AddField("CampaignRewards", &Progress::rewards);
    type->AddField("CampaignStatistics", &Progress::statistics);
    type->AddField("Difficulty", &Progress::difficulty);
    type->UpdateCompoundFlag();
}
} // namespace Varn
