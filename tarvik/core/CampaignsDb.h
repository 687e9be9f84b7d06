#pragma once
// The campaigns ("*.campaign") and the campaign patches ("*.campatch"). Both
// databases are made when the resources start and destroyed when they shut
// down; the script loaders (tarvik/core/campaign/CampaignLoader) fill them
// while the resource groups are initialised, and from then on they are read.
// A second file of a campaign's name adds its missions to the campaign; a
// patch replaces its campaign whole wherever the campaign is looked up.
#include "tarvik/core/CampaignFlow.h"
#include "varn/GlobalInstance.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/resource/ScriptLoader.h"

#include <mutex>

namespace Varn
{
class Leaderboards;
}

namespace Tarvik
{
// The campaigns of one database by name, in byte order of the names. A flow
// found stays where it is until the database goes.
class CampaignFlowTable
{
public:
    using MissionList = Varn::Vector<Varn::UtfString>;

    // Sets the flow's leaderboard names (registering each board when asked),
    // then merges the flow into the entry of its name, made when missing.
    void AddFlow(CampaignFlow& flow, bool registerBoards);
    // This database's entry of that name, or null.
    CampaignFlow* FindFlow(const Varn::UtfString& campaign) const;
    const CampaignFlow* FindCampaignFlow(const Varn::UtfString& campaign) const { return FindFlow(campaign); }
    // Every entry, in ascending order of the names.
    Varn::Vector<const CampaignFlow*> GetFlows() const;
    // Destroys every flow.
    void Clear();
    size_t GetCount() const;

    // Replaces the entry of the flow's name by a copy of it, leaderboard
    // names untouched (a campaign set up whole, as a benchmark's).
    void SetCampaignFlow(const CampaignFlow& flow);
    // The same for missions played one after the other in the order given.
    void SetCampaignMissions(const Varn::UtfString& campaign, const MissionList& missions);

    // Where the campaign boards register: the source answers the
    // leaderboards service of the moment (null for none). Without a source
    // nothing is registered.
    using LeaderboardsSource = Varn::Leaderboards* (*)();
    void SetLeaderboards(LeaderboardsSource source) { m_leaderboards = source; }

private:
    mutable std::mutex m_mutex;
    Varn::Map<Varn::UtfString, Varn::UniquePtr<CampaignFlow>> m_campaigns;
    // Entries replaced by SetCampaignFlow, kept until the table goes:
    // callers may still hold them.
    Varn::Vector<Varn::UniquePtr<CampaignFlow>> m_replaced;
    LeaderboardsSource m_leaderboards = nullptr;
};

class CampaignPatchDb : public Varn::GlobalInstance<CampaignPatchDb>, public CampaignFlowTable
{
public:
    // Adds the patch; its boards are the campaign's and are not registered.
    bool AddPatch(CampaignFlow& flow);
};

class CampaignsDb : public Varn::GlobalInstance<CampaignsDb>, public CampaignFlowTable
{
public:
    // The campaigns that come with the game, in this order.
    static const char* const BUILT_IN_CAMPAIGNS[10];

    CampaignsDb();

    static CampaignsDb* Instance() { return GetInstance(); }
    static CampaignPatchDb* PatchInstance() { return CampaignPatchDb::GetInstance(); }

    // Adds the campaign, registering its boards. Refused (logged, false) when
    // the name cannot name the campaign's saves, or when user content names
    // a campaign that comes with the game.
    bool AddCampaign(CampaignFlow& flow);
    // The campaign of that name: its patch when one is loaded; null when the
    // campaign database has no such campaign (even when a patch has).
    const CampaignFlow* GetCampaignFlow(const Varn::UtfString& campaign) const;
    // The campaign's missions in play order; false (and nothing copied)
    // when there is no campaign of that name. Any thread.
    bool GetCampaignMissions(const Varn::UtfString& campaign, MissionList& missions) const;

    const Varn::Vector<Varn::UtfString>& GetBuiltInNames() const { return m_builtInNames; }
    bool IsListedCampaign(const Varn::UtfString& campaign) const;

private:
    Varn::Vector<Varn::UtfString> m_builtInNames;
};

// Reads one campaign or patch file (KVP text holding a "CampaignFlow" block)
// into the flow. Values that do not convert are logged and stop the reading
// of their record, the rest keeping its defaults; false (logged, nothing
// read) when the text itself is malformed. `source` names the file in logs.
bool ReadCampaignFile(Varn::SeekableStream& stream, const char* source, CampaignFlow& flow);

// Whether a campaign name can name files of the campaign's saves: not
// empty, ".", "..", no '/', '\' or NUL, at most 200 bytes.
bool IsPlainCampaignName(const Varn::UtfString& campaign);
} // namespace Tarvik
