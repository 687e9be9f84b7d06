#include "tarvik/core/CampaignsDb.h"

#include "tarvik/core/CampaignsProgress.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
void LogCampaignError(const Varn::UtfString& text, int line)
{
    Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// An empty value cannot replace a field's default (a mission's "error"
// display name stays): such childless nodes are dropped before the read.
// Nodes keyed by a type name are list elements and stay.
void DropEmptyValues(Varn::PTree& tree)
{
    const Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::Vector<const Varn::PTree*> empty;
    for (Varn::PTree::Child& child : tree.GetChildren())
    {
        if (child.second.Empty())
        {
            if (child.second.Value().empty() &&
                registry.Find(Varn::HashString(child.first.c_str())) == nullptr)
                empty.push_back(&child.second);
        }
        else
            DropEmptyValues(child.second);
    }
    for (const Varn::PTree* node : empty)
        tree.EraseChild(node);
}
} // namespace

bool IsPlainCampaignName(const Varn::UtfString& campaign)
{
    constexpr size_t LONGEST_NAME = 200;
    return !campaign.empty() && campaign.size() <= LONGEST_NAME && campaign != "." && campaign != ".." &&
           campaign.find('/') == Varn::UtfString::npos && campaign.find('\\') == Varn::UtfString::npos &&
           campaign.find('\0') == Varn::UtfString::npos;
}

bool ReadCampaignFile(Varn::SeekableStream& stream, const char* source, CampaignFlow& flow)
{
    const Varn::UtfString file(source != nullptr ? source : "?");
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree, 1);
    if (!reader.Read(stream))
    {
        LogCampaignError("Error: campaign file " + file + ": malformed text; the file is not read", __LINE__);
        return false;
    }
    DropEmptyValues(tree);
    // A value that does not convert is logged by the serializer; what was
    // read before it stays.
    Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_READ);
    serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<CampaignFlow>(), &flow);
    return true;
}

// ---- One database ----

void CampaignFlowTable::AddFlow(CampaignFlow& flow, bool registerBoards)
{
    Varn::Leaderboards* boards = registerBoards && m_leaderboards != nullptr ? m_leaderboards() : nullptr;
    flow.UpdateLeaderboardNames(registerBoards, boards);
    std::lock_guard<std::mutex> lock(m_mutex);
    Varn::UniquePtr<CampaignFlow>& slot = m_campaigns[flow.campaign_name];
    if (!slot)
        slot = Varn::MakeUnique<CampaignFlow>();
    if (slot)
        slot->MergeFrom(flow);
}

CampaignFlow* CampaignFlowTable::FindFlow(const Varn::UtfString& campaign) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_campaigns.find(campaign);
    return found != m_campaigns.end() ? found->second.get() : nullptr;
}

Varn::Vector<const CampaignFlow*> CampaignFlowTable::GetFlows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Varn::Vector<const CampaignFlow*> flows;
    flows.reserve(m_campaigns.size());
    for (const auto& entry : m_campaigns)
    {
        if (entry.second)
            flows.push_back(entry.second.get());
    }
    return flows;
}

void CampaignFlowTable::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_campaigns.clear();
}

size_t CampaignFlowTable::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_campaigns.size();
}

void CampaignFlowTable::SetCampaignFlow(const CampaignFlow& flow)
{
    Varn::UniquePtr<CampaignFlow> copy = Varn::MakeUnique<CampaignFlow>(flow);
    std::lock_guard<std::mutex> lock(m_mutex);
    Varn::UniquePtr<CampaignFlow>& slot = m_campaigns[flow.campaign_name];
    if (slot)
        m_replaced.push_back(std::move(slot));
    slot = std::move(copy);
}

void CampaignFlowTable::SetCampaignMissions(const Varn::UtfString& campaign, const MissionList& missions)
{
    CampaignFlow flow;
    flow.campaign_name = campaign;
    for (size_t index = 0; index < missions.size(); ++index)
    {
        Varn::UniquePtr<MissionRule> rule = Varn::MakeUnique<MissionRule>();
        rule->name = missions[index];
        if (index > 0)
            rule->mission_requirement.push_back(missions[index - 1]);
        if (index + 1 < missions.size())
            rule->next_mission.push_back(missions[index + 1]);
        flow.MissionInfos.push_back(rule.release());
    }
    SetCampaignFlow(flow);
}

bool CampaignPatchDb::AddPatch(CampaignFlow& flow)
{
    if (!IsPlainCampaignName(flow.campaign_name))
    {
        LogCampaignError("Error: the campaign patch name \"" + flow.campaign_name +
                             "\" cannot name the campaign's saves; the patch is not loaded",
                         __LINE__);
        return false;
    }
    AddFlow(flow, false);
    return true;
}

// ---- The campaign database ----

const char* const CampaignsDb::BUILT_IN_CAMPAIGNS[10] = {
    "main_story", "main_story_multiplayer", "main_survival", "main_survival_multiplayer",
    "dlc_1",      "dlc_1_multiplayer",      "dlc_2",         "dlc_2_multiplayer",
    "dlc_3",      "dlc_3_multiplayer"};

CampaignsDb::CampaignsDb()
{
    for (const char* name : BUILT_IN_CAMPAIGNS)
        m_builtInNames.push_back(name);
}

bool CampaignsDb::IsListedCampaign(const Varn::UtfString& campaign) const
{
    return std::find(m_builtInNames.begin(), m_builtInNames.end(), campaign) != m_builtInNames.end();
}

bool CampaignsDb::AddCampaign(CampaignFlow& flow)
{
    if (!IsPlainCampaignName(flow.campaign_name))
    {
        LogCampaignError("Error: the campaign name \"" + flow.campaign_name +
                             "\" cannot name the campaign's saves; the campaign is not loaded",
                         __LINE__);
        return false;
    }
    if (flow.is_user_content && IsListedCampaign(flow.campaign_name))
    {
        LogCampaignError("Error: user content names the campaign \"" + flow.campaign_name +
                             "\" that comes with the game; it is not loaded",
                         __LINE__);
        return false;
    }
    AddFlow(flow, true);
    return true;
}

const CampaignFlow* CampaignsDb::GetCampaignFlow(const Varn::UtfString& campaign) const
{
    const CampaignFlow* own = FindFlow(campaign);
    if (own == nullptr)
        return nullptr;
    if (const CampaignPatchDb* patches = CampaignPatchDb::GetInstance())
    {
        if (const CampaignFlow* patched = patches->FindFlow(campaign))
            return patched;
    }
    return own;
}

bool CampaignsDb::GetCampaignMissions(const Varn::UtfString& campaign, MissionList& missions) const
{
    const CampaignFlow* flow = GetCampaignFlow(campaign);
    if (flow == nullptr)
        return false;
    missions.clear();
    for (const MissionRule* rule : flow->GetMissionsInOrder())
        missions.push_back(rule->name);
    return true;
}
} // namespace Tarvik
