#include "tarvik/menu/MissionListManager.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/menu/MenuEarth.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <set>

namespace Tarvik
{
namespace
{
constexpr float GLOBE_RADIUS = 5.01f;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979323846f / 180.0f;

void LogIf(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

MissionListEntry MakePlaceholder()
{
    MissionListEntry entry;
    entry.m_mapPath = "error";
    return entry;
}

// How many units one enemy record stands for: its count, times the size of
// its formation. A formation the database does not know (it logs the name)
// counts as single units.
int32_t RecordUnits(const Enemy& enemy)
{
    if (enemy.GetFormation() == NO_FORMATION)
        return enemy.m_count;
    const FormationDb* formations = FormationDb::GetInstance();
    const Varn::SharedPtr<FormationDef> formation =
        formations != nullptr ? formations->GetFormationDesc(enemy.GetFormation()) : Varn::SharedPtr<FormationDef>();
    if (!formation)
        return enemy.m_count;
    const int64_t units = static_cast<int64_t>(enemy.m_count) * formation->GetOffsetCount();
    return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(units, INT32_MAX), INT32_MIN));
}

int32_t AddCounts(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(sum, INT32_MAX), INT32_MIN));
}
} // namespace

// ---- entry ----------------------------------------------------------------------------------------

Varn::Math::Vector3<float> MissionListEntry::GlobePosition(float latitude, float longitude)
{
    const float lat = latitude * DEGREES_TO_RADIANS;
    const float lon = longitude * DEGREES_TO_RADIANS;
    return Varn::Math::Vector3<float>(GLOBE_RADIUS * std::cos(lat) * std::cos(lon),
                                      GLOBE_RADIUS * std::cos(lat) * std::sin(lon), GLOBE_RADIUS * std::sin(lat));
}

Varn::UtfString MissionListEntry::GetMissionName() const
{
    const size_t slash = m_mapPath.rfind('/');
    return slash == Varn::UtfString::npos ? m_mapPath : m_mapPath.substr(slash + 1);
}

void MissionListEntry::ReadLogic(const Varn::EntityBlueprints* blueprints)
{
    if (m_mapPath.empty())
        return;
    const Varn::UtfString name = m_mapPath + ".logic";
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(name);
    if (!stream)
    {
        LogIf("No logic file in map! Path: " + name, __LINE__);
        return;
    }
    ReadLogic(*stream, blueprints);
}

bool MissionListEntry::ReadLogic(Varn::SeekableStream& stream, const Varn::EntityBlueprints* blueprints)
{
    Varn::IntrusivePtr<MissionFlow> flow(new MissionFlow());
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        if (!serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), flow.get()))
        {
            LogIf("The mission flow of " + m_mapPath + " could not be read", __LINE__);
            return false;
        }
    }

    MissionChunk* start = flow->FindChunk("default");
    if (start == nullptr)
    {
        LogIf("No startpoint default in map: " + m_mapPath, __LINE__);
        for (MissionChunk* chunk : flow->GetChunks())
            if (chunk != nullptr && chunk->GetType() == MISSION_START)
            {
                start = chunk;
                break;
            }
        if (start == nullptr)
            return true;
    }

    // Depth first along the child links, each block once (a visited block
    // is marked finished); links that lead round end at a visited block.
    Varn::Vector<BaseWave*> waves;
    Varn::Vector<MissionChunk*> pending{start};
    while (!pending.empty())
    {
        MissionChunk* chunk = pending.back();
        pending.pop_back();
        if (chunk->GetState() == FINISHED)
            continue;
        chunk->SetState(FINISHED);
        const ChunkType type = chunk->GetType();
        if (type == WAVE_GROUND || type == WAVE_AIR || type == WAVE_AIR_TRANSPORT)
        {
            if (BaseWave* wave = dynamic_cast<BaseWave*>(chunk))
                waves.push_back(wave);
        }
        else if (type == INTERMISSION_SURVIVAL)
        {
            m_survival = 1;
        }
        for (auto child = chunk->m_childIds.rbegin(); child != chunk->m_childIds.rend(); ++child)
            if (MissionChunk* next = flow->FindChunk(*child))
                if (next->GetState() != FINISHED)
                    pending.push_back(next);
    }
    // Survival maps list no enemies.
    if (m_survival != 0)
        return true;

    for (BaseWave* wave : waves)
    {
        const bool air = wave->GetType() == WAVE_AIR;
        int32_t carried = 0;
        for (const Enemy& enemy : wave->m_enemies)
        {
            const int32_t count = RecordUnits(enemy);
            AddUnit(enemy.GetBlueprint(), count, air, blueprints);
            carried = AddCounts(carried, enemy.m_count);
        }
        if (wave->GetType() == WAVE_AIR_TRANSPORT)
            if (const WaveAirTransport* transport = dynamic_cast<const WaveAirTransport*>(wave))
                AddUnit(Varn::IdString(transport->m_blueprint), carried, true, blueprints);
    }
    const auto byHealth = [](const MissionUnitInfo& a, const MissionUnitInfo& b) { return a.health < b.health; };
    std::sort(m_groundUnits.begin(), m_groundUnits.end(), byHealth);
    std::sort(m_airUnits.begin(), m_airUnits.end(), byHealth);
    return true;
}

void MissionListEntry::AddUnit(Varn::IdString unit, int32_t count, bool air, const Varn::EntityBlueprints* blueprints)
{
    const char* name = unit.GetString();
    if (name != nullptr && std::strstr(name, "civilian") != nullptr)
        return;
    Varn::Vector<MissionUnitInfo>& list = air ? m_airUnits : m_groundUnits;
    for (MissionUnitInfo& info : list)
        if (info.unit == unit)
        {
            info.count = AddCounts(info.count, count);
            return;
        }
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->FindByHash(unit.GetValue()) : nullptr;
    if (blueprint == nullptr)
        return;
    float health = std::numeric_limits<float>::max();
    if (const HealthComp* comp = blueprint->FindComponent<HealthComp>())
        health = comp->m_health;
    else
        LogIf(Varn::UtfString("No health comp in entity: ") + (name != nullptr ? name : ""), __LINE__);
    list.push_back(MissionUnitInfo{unit, count, health});
}

// ---- manager --------------------------------------------------------------------------------------

void MissionListManager::BuildEntries(const Varn::UtfString& campaign)
{
    const CampaignsDb* database = CampaignsDb::Instance();
    const CampaignFlow* flow = database != nullptr ? database->GetCampaignFlow(campaign) : nullptr;
    if (flow == nullptr)
    {
        m_entries.clear();
        return;
    }
    FillEntries(*flow);
    StartReads();
}

void MissionListManager::FillEntries(const CampaignFlow& flow)
{
    m_entries.clear();
    for (const MissionRule* rule : flow.GetMissionsInOrder())
    {
        MissionListEntry entry;
        entry.m_order = rule->order;
        entry.m_mapPath = Mission::GetGameDataPath(Mission::FindMapDirectory(rule->name, Varn::UtfString()), rule->name);
        entry.m_globePosition = MissionListEntry::GlobePosition(rule->attachment_position.x, rule->attachment_position.y);
        entry.m_skillPoints = rule->skill_reward_points;
        entry.m_technologyPoints = rule->reward_points;
        m_entries.push_back(std::move(entry));
    }
}

Varn::Vector<size_t> MissionListManager::ReadGroupSizes(size_t count, uint32_t hardwareThreads)
{
    Varn::Vector<size_t> sizes;
    if (count == 0)
        return sizes;
    const size_t threads = std::max<size_t>(hardwareThreads, 1);
    const size_t workers = std::max<size_t>(threads, 3) - 2;
    const size_t size = count / workers + 1;
    const size_t groups = (count + size - 1) / size;
    const size_t quotient = count / groups;
    size_t remainder = count % groups;
    for (size_t group = 0; group < groups; ++group)
    {
        sizes.push_back(quotient + (remainder > 0 ? 1 : 0));
        if (remainder > 0)
            --remainder;
    }
    return sizes;
}

MissionListEntry& MissionListManager::GetEntry(size_t index)
{
    static MissionListEntry placeholder = MakePlaceholder();
    if (index >= m_entries.size())
        return placeholder;
    return *std::next(m_entries.begin(), static_cast<std::ptrdiff_t>(index));
}

MissionListEntry& MissionListManager::FindEntry(const Varn::UtfString& mission)
{
    static MissionListEntry placeholder = MakePlaceholder();
    for (MissionListEntry& entry : m_entries)
        if (entry.GetMissionName() == mission)
            return entry;
    return placeholder;
}
std::map<Varn::UtfString, uint8_t> CampaignMarkerFlags(const CampaignFlow& flow,
                                                       const SingleCampaignProgress& progress)
{
    constexpr uint8_t LOCKED = MissionMarkerFlags::LOCKED;
    constexpr uint8_t UNLOCKED = MissionMarkerFlags::UNLOCKED;
    constexpr uint8_t FINISHED = MissionMarkerFlags::FINISHED;
    constexpr uint8_t MAIN = MissionMarkerFlags::MAIN;
    constexpr uint8_t SIDE = MissionMarkerFlags::SIDE;
    std::map<Varn::UtfString, uint8_t> flags;
    std::deque<Varn::UtfString> queue;
    for (const MissionRule* rule : flow.GetMissionsInOrder())
    {
        flags[rule->name] = LOCKED | SIDE;
        if (rule->last_mission)
            queue.push_back(rule->name);
    }
    for (const MissionRule* rule : flow.GetAvailableMissions(progress))
        flags[rule->name] = UNLOCKED | SIDE;
    for (const MissionRule* rule : flow.GetFinishedMissions(progress))
        flags[rule->name] = FINISHED | SIDE;

    // Back from the last missions along the requirements.
    std::set<Varn::UtfString> walked;
    while (!queue.empty())
    {
        const Varn::UtfString name = queue.front();
        queue.pop_front();
        if (!walked.insert(name).second)
            continue;
        const auto found = flags.find(name);
        if (found != flags.end())
            found->second = static_cast<uint8_t>((found->second & ~SIDE) | MAIN);
        const MissionRule* rule = flow.FindMissionRule(name);
        if (rule == nullptr)
            continue;
        for (const Varn::UtfString& required : rule->mission_requirement)
            if (flow.FindMissionRule(required) != nullptr)
                queue.push_back(required);
    }
    return flags;
}
} // namespace Tarvik
