#pragma once
// The campaigns ("*.campaign") and the campaign patches ("*.campatch") with
// their script loaders. Both databases are made when the resources start and
// destroyed when they shut down; until campaign files are read they stay
// empty and the loaders only report the files their groups hand them.
// Patches load at a lower order than campaigns, so within one group every
// patch is parsed before any campaign.
#include "varn/Containers.h"
#include "varn/GlobalInstance.h"
#include "varn/UtfString.h"
#include "varn/resource/ScriptLoader.h"

#include <mutex>

namespace Tarvik
{
class CampaignsDb : public Varn::GlobalInstance<CampaignsDb>
{
public:
    using MissionList = Varn::Vector<Varn::UtfString>;

    // Adds the campaign, or replaces its missions (in play order).
    void SetCampaignMissions(const Varn::UtfString& campaign, const MissionList& missions)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_campaigns[campaign] = missions;
    }
    // The sample's campaign until campaign files are read: "main_story"
    // playing the level "sample".
    void AddSampleCampaign() { SetCampaignMissions("main_story", MissionList{Varn::UtfString("sample")}); }
    // The campaign's missions in play order; false (and nothing copied)
    // when there is no campaign of that name. Any thread.
    bool GetCampaignMissions(const Varn::UtfString& campaign, MissionList& missions) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_campaigns.find(campaign);
        if (found == m_campaigns.end())
            return false;
        missions = found->second;
        return true;
    }

private:
    mutable std::mutex m_mutex;
    Varn::Map<Varn::UtfString, MissionList> m_campaigns;
};

class CampaignPatchDb : public Varn::GlobalInstance<CampaignPatchDb>
{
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
