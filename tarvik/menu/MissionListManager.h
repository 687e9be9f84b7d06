#pragma once
// The missions of one campaign as the menu shows them: each mission's
// marker position on the globe, its order value and reward points, whether
// it is a survival map, and the enemies its map sends, read from the map's
// mission flow (".logic"). The list is built on the task pool, and the flow
// files are read there in parallel groups, so the menu stays responsive.
//
// Everything but the tasks runs on the menu state's thread. Readers call
// WaitUntilLoaded before they look at entries; the list then stays as it is
// until the next LoadCampaign.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace Varn
{
class EntityBlueprints;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
class CampaignFlow;

// One enemy kind of a map, its count summed over the waves.
struct MissionUnitInfo
{
    Varn::IdString unit;
    int32_t count = 0;
    // The blueprint's health; the largest finite float without a health
    // component.
    float health = 0.0f;
};

class MissionListEntry
{
public:
    // The marker position of a point given in degrees, on the globe's
    // radius of 5.01 around its anchor bone.
    static Varn::Math::Vector3<float> GlobePosition(float latitude, float longitude);

    // The part of the map path after its last "/".
    Varn::UtfString GetMissionName() const;

    // Reads the flow file of the map path; logs and keeps the entry as it is
    // when the file is missing.
    void ReadLogic(const Varn::EntityBlueprints* blueprints);
    // The same from a stream; false when the text is no flow.
    bool ReadLogic(Varn::SeekableStream& stream, const Varn::EntityBlueprints* blueprints);
    // Counts the unit in the air or ground list. Civilians and units
    // without a blueprint are left out.
    void AddUnit(Varn::IdString unit, int32_t count, bool air, const Varn::EntityBlueprints* blueprints);

    float m_order = -1.0f;
    Varn::UtfString m_mapPath;
    Varn::Math::Vector3<float> m_globePosition{0.0f, 0.0f, 0.0f};
    float m_skillPoints = 0.0f;
    float m_technologyPoints = 0.0f;
    uint8_t m_locked = 0;
    uint8_t m_survival = 0;
    // Each sorted by health, lowest first.
    Varn::Vector<MissionUnitInfo> m_groundUnits;
    Varn::Vector<MissionUnitInfo> m_airUnits;
};

class CampaignFlow;
class SingleCampaignProgress;

// The globe's state of every mission of the campaign for a player
// (`MissionMarkerFlags`): locked, unlocked or finished, and main or side.
// A mission is main when it is a last mission of the campaign or leads to
// one through the requirements. Requirements come from campaign files, also
// downloaded ones: a name the campaign does not have leads nowhere, a circle
// of requirements and a requirement shared by several missions are each
// walked once.
std::map<Varn::UtfString, uint8_t> CampaignMarkerFlags(const CampaignFlow& flow,
                                                       const SingleCampaignProgress& progress);

class MissionListManager
{
public:
    // blueprints: where the enemies' health is looked up (not owned; null
    // lists no enemies).
    explicit MissionListManager(const Varn::EntityBlueprints* blueprints = nullptr);
    ~MissionListManager();
    MissionListManager(const MissionListManager&) = delete;
    MissionListManager& operator=(const MissionListManager&) = delete;

    // Starts building the campaign's list on the task pool, unless it is the
    // campaign of the list already.
    void LoadCampaign(const Varn::UtfString& campaign);
    // Blocks until the last load and all its reads are done.
    void WaitUntilLoaded();
    // The entry, or a shared placeholder named "error" past the end.
    MissionListEntry& GetEntry(size_t index);
    // The mission's entry, or a second shared placeholder.
    MissionListEntry& FindEntry(const Varn::UtfString& mission);
    size_t GetCount() const { return m_entries.size(); }
    const Varn::UtfString& GetCampaignName() const { return m_campaignName; }

    // Fills the list from the campaign database's campaign of that name
    // (empty when there is none), then starts the reads.
    void BuildEntries(const Varn::UtfString& campaign);
    // Fills the list from the flow's missions in play order; no reads.
    void FillEntries(const CampaignFlow& flow);
    // Starts one read task per group.
    void StartReads();

    // The sizes of the consecutive read groups of `count` entries for a
    // machine of `hardwareThreads` threads: at least one group, two fewer
    // groups than threads from four threads on.
    static Varn::Vector<size_t> ReadGroupSizes(size_t count, uint32_t hardwareThreads);
    void SetBlueprints(const Varn::EntityBlueprints* blueprints) { m_blueprints = blueprints; }
    // Overrides the machine's thread count (0: the machine's own).
    void SetHardwareThreads(uint32_t threads) { m_hardwareThreads = threads; }
    // The group sizes of the last StartReads.
    const Varn::Vector<size_t>& GetLastGroupSizes() const { return m_lastGroups; }

private:
    struct Tasks;

    std::list<MissionListEntry> m_entries;
    std::unique_ptr<Tasks> m_tasks;
    const Varn::EntityBlueprints* m_blueprints;
    Varn::UtfString m_campaignName;
    uint32_t m_hardwareThreads;
    Varn::Vector<size_t> m_lastGroups;
};
} // namespace Tarvik
