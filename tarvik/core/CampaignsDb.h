#pragma once
// The campaigns ("*.campaign") and the campaign patches ("*.campatch") with
// their script loaders. Both databases are made when the resources start and
// destroyed when they shut down; until campaign files are read they stay
// empty and the loaders only report the files their groups hand them.
// Patches load at a lower order than campaigns, so within one group every
// patch is parsed before any campaign; a patch replaces its campaign whole.
#include "tarvik/core/CampaignFlow.h"
#include "varn/GlobalInstance.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/resource/ScriptLoader.h"

#include <mutex>

namespace Tarvik
{
// The campaigns of one database by name. A flow found stays where it is
// until the database goes; putting a campaign again replaces its content.
class CampaignFlowTable
{
public:
    using MissionList = Varn::Vector<Varn::UtfString>;

    // Adds a copy of the campaign, or replaces it. A replaced flow is kept
    // until the table goes: callers may still hold it.
    void SetCampaignFlow(const CampaignFlow& flow)
    {
        Varn::UniquePtr<CampaignFlow> copy = Varn::MakeUnique<CampaignFlow>(flow);
        std::lock_guard<std::mutex> lock(m_mutex);
        Varn::UniquePtr<CampaignFlow>& slot = m_campaigns[flow.campaign_name];
        if (slot)
            m_replaced.push_back(std::move(slot));
        slot = std::move(copy);
    }
    // Adds the campaign, or replaces it, as missions played one after the
    // other in the order given.
    void SetCampaignMissions(const Varn::UtfString& campaign, const MissionList& missions)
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
    // Null when there is no campaign of that name.
    const CampaignFlow* FindCampaignFlow(const Varn::UtfString& campaign) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_campaigns.find(campaign);
        return found != m_campaigns.end() ? found->second.get() : nullptr;
    }

private:
    mutable std::mutex m_mutex;
    Varn::Map<Varn::UtfString, Varn::UniquePtr<CampaignFlow>> m_campaigns;
    Varn::Vector<Varn::UniquePtr<CampaignFlow>> m_replaced;
};

class CampaignPatchDb : public Varn::GlobalInstance<CampaignPatchDb>, public CampaignFlowTable
{
};

class CampaignsDb : public Varn::GlobalInstance<CampaignsDb>, public CampaignFlowTable
{
public:
    // The sample's campaign until campaign files are read: "main_story"
    // playing the level "sample".
    void AddSampleCampaign() { SetCampaignMissions("main_story", MissionList{Varn::UtfString("sample")}); }
    // The campaign's missions in play order; false (and nothing copied)
    // when there is no campaign of that name. Any thread.
    bool GetCampaignMissions(const Varn::UtfString& campaign, MissionList& missions) const
    {
        const CampaignFlow* flow = FindCampaignFlow(campaign);
        if (flow == nullptr)
            return false;
        missions.clear();
        for (const MissionRule* rule : flow->GetMissionsInOrder())
            missions.push_back(rule->name);
        return true;
    }
    // The campaign of that name, its patch when one is loaded; null when
    // there is neither.
    const CampaignFlow* GetCampaignFlow(const Varn::UtfString& campaign) const
    {
        if (const CampaignPatchDb* patches = CampaignPatchDb::GetInstance())
        {
            if (const CampaignFlow* patched = patches->FindCampaignFlow(campaign))
                return patched;
        }
        return FindCampaignFlow(campaign);
    }
};

class CampaignLoader : public Varn::ScriptLoader
{
public:
    explicit CampaignLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.campaign") {}
};

class CampaignPatchLoader : public Varn::ScriptLoader
{
public:
    explicit CampaignPatchLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.campatch") {}
};
} // namespace Tarvik
