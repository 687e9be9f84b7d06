#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/GameLogicKeeper.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "tarvik/gameplay/mission/flow/WaveGroup.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <string>

namespace Tarvik
{
namespace
{
// The level whose flow loops: blocks on a cycle may run again.
const char* const AUTOBALANCING_TEST_LEVEL = "test_autobalancing_ground";
// A finished block whose first "#"-piece of id is this was made for injected
// units; it is taken out of the graph instead of starting its children.
const char* const DYNAMIC_PATH_PREFIX = "DYNAMIC_PATH";

void LogFlowError(const std::string& text, int32_t line)
{
    Varn::Log(text.c_str(), VARN_SOURCE, line);
}

void LogFlowInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

bool IsDynamicPathId(const Varn::UtfString& selfId)
{
    const std::string id(selfId.c_str(), selfId.size());
    return id.substr(0, id.find('#')) == DYNAMIC_PATH_PREFIX;
}

void EraseFlowIds(Varn::Vector<Varn::UtfString>& ids, const Varn::UtfString& id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

bool FlowIdsContain(const Varn::Vector<Varn::UtfString>& ids, const Varn::UtfString& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

int32_t MissionFlow::s_survivalIntermissionIndex = 0;

struct MissionFlow::ChunkIndex
{
    // The block an id finds and its place in the search: its index in the
    // main list, or INJECTED and a count over the blocks made at run time.
    struct Entry
    {
        MissionChunk* chunk;
        uint64_t order;
    };
    static constexpr uint64_t INJECTED = uint64_t(1) << 40;

    // The block takes the id unless a block before it in the search holds it.
    void Offer(MissionChunk* chunk, uint64_t order)
    {
        const auto placed = m_byId.emplace(chunk->m_selfId, Entry{chunk, order});
        if (!placed.second && order < placed.first->second.order)
            placed.first->second = Entry{chunk, order};
    }

    Varn::UnorderedMap<Varn::UtfString, Entry> m_byId;
    bool m_stale = true;
    uint64_t m_injectedCount = 0;
    // The lists as the index last saw them: the file reader fills the main
    // list without the flow's knowledge.
    MissionChunk* const* m_chunksData = nullptr;
    size_t m_chunkCount = 0;
    size_t m_groupCount = 0;
};

MissionFlow::MissionFlow() : m_baseName("no_base_name") {}

// The rules keeper, the formations, skip mode, the stop, the survival
// groups, the reserved spawn points and the skippable groups belong to the
// running mission and stay at their defaults in a snapshot.
MissionFlow::MissionFlow(const MissionFlow& other)
    : Varn::Cms::Node(), m_dynamicWaveCounter(other.m_dynamicWaveCounter), m_saveCounter(other.m_saveCounter),
      m_dynamicSurvivalIntermissionWaveCounter(other.m_dynamicSurvivalIntermissionWaveCounter),
      m_moneyFromUnitsMod(other.m_moneyFromUnitsMod), m_currentDamageHandicap(other.m_currentDamageHandicap),
      m_damageHandicapStep(other.m_damageHandicapStep),
      m_currentUnitMoveHandicap(other.m_currentUnitMoveHandicap),
      m_unitMoveHandicapStep(other.m_unitMoveHandicapStep),
      m_currentSurvivalIntermission(other.m_currentSurvivalIntermission),
      m_shouldStopTimer(other.m_shouldStopTimer), m_world(other.m_world), m_baseName(other.m_baseName),
      m_survival(other.m_survival)
{
    // A block that cannot be copied leaves an empty place, which every walk
    // of the list passes over.
    m_chunks.reserve(other.m_chunks.size());
    for (const MissionChunk* chunk : other.m_chunks)
        m_chunks.push_back(chunk != nullptr ? MakeCopy(*chunk) : nullptr);
    m_injectedGroups.reserve(other.m_injectedGroups.size());
    for (const Varn::Vector<MissionChunk*>& group : other.m_injectedGroups)
    {
        Varn::Vector<MissionChunk*> copies;
        copies.reserve(group.size());
        for (const MissionChunk* chunk : group)
            copies.push_back(chunk != nullptr ? MakeCopy(*chunk) : nullptr);
        m_injectedGroups.push_back(std::move(copies));
    }
    // A block left uncopied has no place in the copy's active set: the set
    // holds blocks only.
    for (const auto& entry : other.m_activeChunks)
    {
        if (MissionChunk* copy = FindChunk(entry.second->m_selfId))
            m_activeChunks.emplace(entry.first, copy);
    }
}

MissionFlow::~MissionFlow()
{
    m_activeChunks.clear();
    m_rulesKeeper = nullptr;
    DestroyOwned(m_chunks);
    for (Varn::Vector<MissionChunk*>& group : m_injectedGroups)
        DestroyOwned(group);
    m_injectedGroups.clear();
}

MissionChunk* MissionFlow::MakeCopy(const MissionChunk& block)
{
    MissionChunk* copy = block.CopyForSave();
    // Blocks come from files: a kind without a copy is a data error.
    if (copy == nullptr)
        LogFlowError("CRITICAL ERROR : MissionFlow::MakeCopy", __LINE__);
    return copy;
}

void MissionFlow::PrepareForSave(const RewardStates* rewardStates)
{
    const auto* base = dynamic_cast<const MissionStart*>(FindChunk(m_baseName));
    if (base == nullptr || base->GetType() != MISSION_START)
    {
        LogFlowError("PrepareForSave error. Can't find base info about MissionStart.", __LINE__);
        base = nullptr;
    }
    const std::string name = "MissionStart_SavePoint" + std::to_string(m_saveCounter);
    m_baseName = Varn::UtfString(name.c_str());
    ++m_saveCounter;
    auto* start = new MissionStart(m_baseName);
    if (base != nullptr)
        start->TakeSavePointValuesFrom(*base);
    // The core comes back with the saved entities, not from the mission.
    start->m_coreSpawnFromScript = true;

    // Every old start leaves the graph and the copy.
    for (size_t i = 0; i < m_chunks.size();)
    {
        MissionChunk* chunk = m_chunks[i];
        if (chunk == nullptr || chunk->GetType() != MISSION_START)
        {
            ++i;
            continue;
        }
        for (const Varn::Vector<Varn::UtfString>::value_type& childId : chunk->m_childIds)
        {
            if (MissionChunk* child = FindChunk(childId))
                EraseFlowIds(child->m_parentIds, chunk->m_selfId);
        }
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(i));
        MarkChunksChanged();
        for (auto it = m_activeChunks.begin(); it != m_activeChunks.end();)
            it = it->second == chunk ? m_activeChunks.erase(it) : std::next(it);
        Varn::detail::DestroyAndDeallocate(chunk, Varn::AllocatorCore::Instance());
    }

    Varn::Vector<MissionChunk*> importantObservers;
    for (MissionChunk* chunk : m_chunks)
    {
        if (chunk == nullptr || chunk->GetType() != OBSERVER || chunk->GetState() != RUNNING)
            continue;
        const auto* observer = dynamic_cast<const Observer*>(chunk);
        if (observer == nullptr || !observer->m_important)
            continue;
        chunk->m_parentIds.clear();
        importantObservers.push_back(chunk);
    }

    MissionChunk* resumeAt = nullptr;
    for (const auto& entry : m_activeChunks)
    {
        const ChunkType type = entry.second->GetType();
        if (type == SAVE_BLOCK || type == INTERMISSION)
        {
            resumeAt = entry.second;
            break;
        }
    }
    if (resumeAt == nullptr)
    {
        // Nothing to resume at: the written flow has no start, and loading
        // it says so.
        Varn::detail::DestroyAndDeallocate(start, Varn::AllocatorCore::Instance());
    }
    else
    {
        resumeAt->m_parentIds.clear();
        start->m_childIds.push_back(resumeAt->m_selfId);
        resumeAt->m_parentIds.push_back(start->m_selfId);
        m_chunks.push_back(start);
        MarkChunksChanged();
        for (MissionChunk* observer : importantObservers)
        {
            start->m_childIds.push_back(observer->m_selfId);
            observer->m_parentIds.push_back(start->m_selfId);
        }
    }

    if (m_survival == 1)
    {
        m_currentSurvivalIntermission = s_survivalIntermissionIndex;
        if (rewardStates != nullptr)
        {
            for (const auto& reward : *rewardStates)
            {
                if (reward.second)
                    m_unlockedSurvivalRewards.push_back(reward.first);
            }
        }
    }
}

void MissionFlow::AddChunk(MissionChunk* chunk)
{
    if (chunk == nullptr)
        return;
    m_chunks.push_back(chunk);
    IndexAppendedChunk();
}

void MissionFlow::Start(World* world)
{
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });
    RegisterHandler(Varn::GetTypeId<StopMissionFlowMsg>(),
                    [this](Varn::Cms::Message& /*message*/) { m_stopped = true; });
    RegisterHandler(Varn::GetTypeId<ChangeDisplayWavePathMsg>(), [this](Varn::Cms::Message& message)
                    { OnChangeDisplayWavePath(static_cast<ChangeDisplayWavePathMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<InjectNewWaveMsg>(), [this](Varn::Cms::Message& message)
                    { InjectNewWave(static_cast<InjectNewWaveMsg&>(message)); });
    m_world = world;
    MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr;
    m_cyclesRevisit = missions != nullptr && missions->GetLevelName() == AUTOBALANCING_TEST_LEVEL;

    Varn::UtfString configured;
    bool hasConfigured = false;
    if (const Varn::Config* config = Varn::Config::Instance())
        hasConfigured = config->GetString("start_point", configured, "error") && !configured.empty();

    MissionStart* const defaultStart = FindStartChunk("default").first;
    if (defaultStart == nullptr)
        LogFlowInfo("Error no startpoint default!", __LINE__);
    MissionStart* start = nullptr;
    if (hasConfigured)
    {
        start = FindStartChunk(configured).first;
        if (start == nullptr)
        {
            LogFlowInfo(std::string("No startpoint: ") + configured.c_str() + ", starting default", __LINE__);
            start = defaultStart;
            if (start == nullptr)
            {
                LogFlowInfo("No default startpoint, find first in file", __LINE__);
                start = FindStartChunk(Varn::UtfString()).first;
            }
        }
    }
    else
        start = defaultStart != nullptr ? defaultStart : FindStartChunk(Varn::UtfString()).first;

    if (start != nullptr)
    {
        NumberIntermissions();
        if (GetRouter() != nullptr && start->GetRouter() == nullptr)
            RegisterNode(start);
        start->SetFlow(this);
        start->StartSetup(world);
        m_activeChunks[start->m_selfId] = start;
        m_baseName = start->m_selfId;
    }
    for (MissionChunk* chunk : m_chunks)
    {
        if (chunk != nullptr)
            InitChunk(*chunk);
    }
    // An id that names no block is passed over wherever the flow meets it;
    // the file's author hears of it once.
    for (const MissionChunk* chunk : m_chunks)
    {
        if (chunk == nullptr)
            continue;
        for (const Varn::Vector<Varn::UtfString>* ids : {&chunk->m_parentIds, &chunk->m_childIds})
        {
            for (const Varn::UtfString& id : *ids)
            {
                if (FindChunk(id) == nullptr)
                    LogFlowError(std::string("Error: mission flow block ") + chunk->m_selfId.c_str() +
                                     " names the block " + id.c_str() +
                                     ", which does not exist; it is ignored",
                                 __LINE__);
            }
        }
    }
    CheckStartPoint(start);
    if (m_survival == 1 && start != nullptr)
        RestoreSurvivalProgress(*start);
}

void MissionFlow::InitChunk(MissionChunk& chunk)
{
    switch (chunk.GetType())
    {
    case MISSION_END:
        if (auto* end = dynamic_cast<MissionEnd*>(&chunk))
            end->Setup(m_world);
        break;
    case OBSERVER:
        if (auto* observer = dynamic_cast<Observer*>(&chunk))
            observer->Setup(m_world);
        break;
    case INTERMISSION:
        if (auto* intermission = dynamic_cast<Intermission*>(&chunk))
            intermission->Setup(m_world);
        break;
    case WAVE_GROUND:
    case WAVE_AIR:
    case WAVE_AIR_TRANSPORT:
    case WAVE_BOSS:
    case WAVE_GROUND_SURVIVAL:
    case WAVE_AIR_SURVIVAL:
    case WAVE_AIR_TRANSPORT_SURVIVAL:
        if (auto* wave = dynamic_cast<BaseWave*>(&chunk))
            wave->InitWave(m_world);
        break;
    case WAVE_GROUP_START:
        if (auto* group = dynamic_cast<WaveGroupStart*>(&chunk))
            group->Setup(m_world);
        break;
    case INTERMISSION_SURVIVAL:
        if (auto* survival = dynamic_cast<IntermissionSurvival*>(&chunk))
        {
            survival->SetFlow(this);
            survival->Setup(m_world);
        }
        m_survival = 1;
        break;
    case SKIP_FLOW_START:
        if (GetRouter() != nullptr && chunk.GetRouter() == nullptr)
            RegisterNode(&chunk);
        if (auto* skip = dynamic_cast<SkipMissionFlowStart*>(&chunk))
            skip->Setup(m_world);
        break;
    case GAME_LOGIC_KEEPER:
        if (auto* keeper = dynamic_cast<GameLogicKeeper*>(&chunk))
        {
            if (GetRouter() != nullptr && chunk.GetRouter() == nullptr)
                RegisterNode(&chunk);
            chunk.SetFlow(this);
            keeper->Setup(m_world);
            m_rulesKeeper = keeper;
        }
        break;
    default:
        break;
    }
    const ChunkType type = chunk.GetType();
    if (type != MISSION_START && type != GAME_LOGIC_KEEPER && type != SKIP_FLOW_START &&
        GetRouter() != nullptr && chunk.GetRouter() == nullptr)
        RegisterNode(&chunk);
    chunk.SetFlow(this);
}

void MissionFlow::CheckStartPoint(MissionStart* start)
{
    if (m_activeChunks.empty() || start == nullptr)
    {
        // A file without a start block is a data error, not a broken program.
        LogFlowError("No start point!!!", __LINE__);
        return;
    }
    for (const Varn::UtfString& childId : start->m_childIds)
    {
        if (MissionChunk* child = FindChunk(childId))
        {
            Varn::Vector<Varn::UtfString>& parents = child->m_parentIds;
            parents.erase(std::remove_if(parents.begin(), parents.end(),
                                         [start](const Varn::UtfString& id)
                                         { return id != start->m_selfId; }),
                          parents.end());
        }
    }
    // The starts not chosen no longer hold back their children. One that
    // shares the chosen start's id leaves them alone.
    for (MissionChunk* other : m_chunks)
    {
        if (other == nullptr || other == start || other->GetType() != MISSION_START ||
            other->m_selfId == start->m_selfId)
            continue;
        for (const Varn::UtfString& childId : other->m_childIds)
        {
            if (MissionChunk* child = FindChunk(childId))
                EraseFlowIds(child->m_parentIds, other->m_selfId);
        }
    }
}

void MissionFlow::Update(float dt)
{
    if (!m_stopped)
    {
        ExitAndActivate();
        EnterReady();
    }
    ExecuteRunning(dt);
}

// Every walk over the active set goes on with the first entry whose key
// follows the current one: blocks may add entries (and blocks) while they
// run, and those after the current key are met in the same walk. Only the
// walk below takes entries out of the set (the snapshot's PrepareForSave
// works on a copy), so an entry that stays outlives the calls into its
// block and its successor is the entry after it: a tick copies no ids,
// which grow with a survival game's length.
void MissionFlow::ExitAndActivate()
{
    auto it = m_activeChunks.begin();
    while (it != m_activeChunks.end())
    {
        MissionChunk* chunk = it->second;
        const bool done = chunk->IsDone();
        if (chunk->GetState() == FINISHED)
        {
            // The entry leaves the set: its key, copied once in the block's
            // life, finds the next one.
            const Varn::UtfString key = it->first;
            chunk->Exit();
            if (it->second == chunk)
                m_activeChunks.erase(it);
            if (IsDynamicPathId(chunk->m_selfId))
            {
                CutOut(*chunk);
                it = m_activeChunks.begin();
                continue;
            }
            ActivateChildren(*chunk);
            it = m_activeChunks.upper_bound(key);
            continue;
        }
        if (done)
            ActivateChildren(*chunk);
        it = std::next(it);
    }
}

void MissionFlow::ActivateChildren(const MissionChunk& chunk)
{
    const Varn::Vector<Varn::UtfString> children = chunk.m_childIds;
    for (const Varn::UtfString& childId : children)
    {
        MissionChunk* child = FindChunk(childId);
        if (child == nullptr || m_activeChunks.count(child->m_selfId) != 0)
            continue;
        if (!child->m_visited || child->m_canBeVisitedAgain)
            m_activeChunks.emplace(child->m_selfId, child);
    }
}

void MissionFlow::CutOut(const MissionChunk& chunk)
{
    for (const Varn::UtfString& childId : chunk.m_childIds)
    {
        if (MissionChunk* child = FindChunk(childId))
            EraseFlowIds(child->m_parentIds, chunk.m_selfId);
    }
    for (const Varn::UtfString& parentId : chunk.m_parentIds)
    {
        if (MissionChunk* parent = FindChunk(parentId))
            EraseFlowIds(parent->m_childIds, chunk.m_selfId);
    }
}

bool MissionFlow::IsReady(const MissionChunk& chunk) const
{
    if (chunk.GetType() == OR_BLOCK)
    {
        for (const Varn::UtfString& parentId : chunk.m_parentIds)
        {
            const MissionChunk* parent = FindChunk(parentId);
            if (parent != nullptr && parent->GetState() == FINISHED)
                return true;
        }
        return false;
    }
    for (const Varn::UtfString& parentId : chunk.m_parentIds)
    {
        MissionChunk* parent = FindChunk(parentId);
        if (parent == nullptr)
            continue;
        bool passes;
        if (parent->GetEndPercentage() == 100)
            passes = parent->GetState() == FINISHED ||
                     (parent->GetState() == WAITING && chunk.m_canBeVisitedAgain);
        else
            // A wave that let its children go early also lets them go once
            // it has finished: a wave without units, or a boss wave, never
            // reports its share of units as gone.
            passes = parent->IsDone() || parent->GetState() == FINISHED;
        if (passes && chunk.m_canBeVisitedAgain && m_activeChunks.count(parent->m_selfId) != 0)
            passes = false;
        if (!passes)
            return false;
    }
    return true;
}

bool MissionFlow::IsOnCycle(const MissionChunk& chunk) const
{
    if (!m_cyclesRevisit)
        return false;
    Varn::Set<Varn::UtfString> visited;
    std::deque<const MissionChunk*> queue{&chunk};
    while (!queue.empty())
    {
        const MissionChunk* current = queue.front();
        queue.pop_front();
        for (const Varn::UtfString& childId : current->m_childIds)
        {
            if (childId == chunk.m_selfId)
                return true;
            if (!visited.insert(childId).second)
                continue;
            if (const MissionChunk* child = FindChunk(childId))
                queue.push_back(child);
        }
    }
    return false;
}

void MissionFlow::EnterReady()
{
    auto it = m_activeChunks.begin();
    while (it != m_activeChunks.end())
    {
        MissionChunk* chunk = it->second;
        if (chunk->GetState() != RUNNING && IsReady(*chunk))
        {
            if (m_cyclesRevisit)
            {
                for (const Varn::UtfString& parentId : chunk->m_parentIds)
                {
                    MissionChunk* parent = FindChunk(parentId);
                    if (parent != nullptr && IsOnCycle(*parent))
                    {
                        parent->SetState(WAITING);
                        parent->m_canBeVisitedAgain = true;
                    }
                }
                for (const Varn::UtfString& childId : chunk->m_childIds)
                {
                    MissionChunk* child = FindChunk(childId);
                    if (child != nullptr && IsOnCycle(*child))
                        child->m_canBeVisitedAgain = true;
                }
            }
            chunk->SetState(RUNNING);
            chunk->m_visited = true;
            chunk->Enter();
        }
        it = std::next(it);
    }
}

void MissionFlow::ExecuteRunning(float dt)
{
    for (auto it = m_activeChunks.begin(); it != m_activeChunks.end(); ++it)
    {
        MissionChunk* chunk = it->second;
        if (chunk->GetState() == RUNNING)
            chunk->Execute(dt);
    }
    if (m_rulesKeeper != nullptr)
        m_rulesKeeper->Execute(dt);
}

void MissionFlow::MarkChunksChanged() const noexcept
{
    if (m_chunkIndex != nullptr)
        m_chunkIndex->m_stale = true;
}

bool MissionFlow::ChunkIndexCurrent() const noexcept
{
    const ChunkIndex* index = m_chunkIndex.get();
    return index != nullptr && !index->m_stale && index->m_chunksData == m_chunks.data() &&
           index->m_chunkCount == m_chunks.size() && index->m_groupCount == m_injectedGroups.size();
}

const MissionFlow::ChunkIndex& MissionFlow::UpToDateChunkIndex() const
{
    if (ChunkIndexCurrent())
        return *m_chunkIndex;
    if (m_chunkIndex == nullptr)
        m_chunkIndex.reset(new ChunkIndex());
    ChunkIndex& index = *m_chunkIndex;
    index.m_byId.clear();
    index.m_injectedCount = 0;
    for (size_t i = 0; i < m_chunks.size(); ++i)
    {
        if (m_chunks[i] != nullptr)
            index.Offer(m_chunks[i], i);
    }
    for (const Varn::Vector<MissionChunk*>& group : m_injectedGroups)
    {
        for (MissionChunk* chunk : group)
        {
            if (chunk != nullptr)
                index.Offer(chunk, ChunkIndex::INJECTED + index.m_injectedCount);
            ++index.m_injectedCount;
        }
    }
    index.m_stale = false;
    index.m_chunksData = m_chunks.data();
    index.m_chunkCount = m_chunks.size();
    index.m_groupCount = m_injectedGroups.size();
    return index;
}

void MissionFlow::IndexAppendedChunk() const
{
    // Only an index that saw the list up to the new last block takes it on;
    // any other is made again at the next lookup.
    ChunkIndex* index = m_chunkIndex.get();
    if (index == nullptr || index->m_stale || index->m_chunkCount + 1 != m_chunks.size() ||
        index->m_groupCount != m_injectedGroups.size())
    {
        MarkChunksChanged();
        return;
    }
    index->Offer(m_chunks.back(), m_chunks.size() - 1);
    index->m_chunksData = m_chunks.data();
    index->m_chunkCount = m_chunks.size();
}

void MissionFlow::IndexAppendedGroup() const
{
    ChunkIndex* index = m_chunkIndex.get();
    if (index == nullptr || index->m_stale || index->m_chunksData != m_chunks.data() ||
        index->m_chunkCount != m_chunks.size() || index->m_groupCount + 1 != m_injectedGroups.size())
    {
        MarkChunksChanged();
        return;
    }
    for (MissionChunk* chunk : m_injectedGroups.back())
    {
        if (chunk != nullptr)
            index->Offer(chunk, ChunkIndex::INJECTED + index->m_injectedCount);
        ++index->m_injectedCount;
    }
    index->m_groupCount = m_injectedGroups.size();
}

void MissionFlow::ChunkRenamed(const Varn::UtfString& oldId, MissionChunk& chunk) const
{
    if (!ChunkIndexCurrent())
        return;
    ChunkIndex& index = *m_chunkIndex;
    const auto held = index.m_byId.find(oldId);
    const bool heldOld = held != index.m_byId.end() && held->second.chunk == &chunk;
    if (heldOld)
        index.m_byId.erase(held);
    // One walk in search order: the block under its new id at its place,
    // and the old id to the next block that has it.
    const auto visit = [&](MissionChunk* other, uint64_t order)
    {
        if (other == &chunk)
            index.Offer(&chunk, order);
        else if (heldOld && other != nullptr && other->m_selfId == oldId)
            index.Offer(other, order);
    };
    for (size_t i = 0; i < m_chunks.size(); ++i)
        visit(m_chunks[i], i);
    uint64_t injected = 0;
    for (const Varn::Vector<MissionChunk*>& group : m_injectedGroups)
    {
        for (MissionChunk* other : group)
            visit(other, ChunkIndex::INJECTED + injected++);
    }
}

MissionChunk* MissionFlow::FindChunk(const Varn::UtfString& selfId) const
{
    const ChunkIndex& index = UpToDateChunkIndex();
    const auto it = index.m_byId.find(selfId);
    return it != index.m_byId.end() ? it->second.chunk : nullptr;
}

MissionChunk* MissionFlow::GetChunk(size_t index) const
{
    return index < m_chunks.size() ? m_chunks[index] : nullptr;
}

bool MissionFlow::IsChunkRunning(const Varn::UtfString& selfId) const
{
    auto it = m_activeChunks.find(selfId);
    return it != m_activeChunks.end() && it->second->GetState() == RUNNING;
}

std::pair<MissionStart*, size_t> MissionFlow::FindStartChunk(const Varn::UtfString& name) const
{
    for (size_t i = 0; i < m_chunks.size(); ++i)
    {
        MissionChunk* chunk = m_chunks[i];
        if (chunk == nullptr || chunk->GetType() != MISSION_START ||
            (!name.empty() && chunk->m_selfId != name))
            continue;
        if (auto* start = dynamic_cast<MissionStart*>(chunk))
            return {start, i};
    }
    return {nullptr, 0};
}

void MissionFlow::PrintActiveChunks() const
{
    if (!Varn::enable_logs)
        return;
    Varn::Log("Active mission chunks:", VARN_SOURCE, __LINE__);
    for (const auto& entry : m_activeChunks)
    {
        if (entry.second->GetState() == RUNNING)
            Varn::Log(entry.first.c_str(), VARN_SOURCE, __LINE__);
    }
}

uint32_t MissionFlow::CountLiveEnemyUnits() const
{
    uint64_t total = 0;
    for (const auto& entry : m_activeChunks)
    {
        const MissionChunk* chunk = entry.second;
        const ChunkType type = chunk->GetType();
        if (chunk->GetState() != RUNNING || (type != WAVE_GROUND && type != WAVE_AIR &&
                                             type != WAVE_GROUND_SURVIVAL && type != WAVE_AIR_SURVIVAL))
            continue;
        if (const auto* wave = dynamic_cast<const BaseWave*>(chunk))
            total += static_cast<uint64_t>(std::max(wave->GetAliveUnits(), 0));
    }
    return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(total);
}

void MissionFlow::RemoveUnitFromWave(Varn::Entity unit)
{
    if (m_world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const MovementComp* movement = state ? state->Get<MovementComp>(unit) : nullptr;
    if (movement == nullptr)
        return;
    // The name is copied: removing the unit may change its component store.
    const Varn::UtfString waveName = movement->m_waveName;
    auto it = m_activeChunks.begin();
    while (it != m_activeChunks.end())
    {
        const Varn::UtfString key = it->first;
        MissionChunk* chunk = it->second;
        const ChunkType type = chunk->GetType();
        if (chunk->GetState() == RUNNING && chunk->m_selfId == waveName &&
            (type == WAVE_GROUND || type == WAVE_AIR || type == WAVE_AIR_TRANSPORT ||
             type == WAVE_GROUND_SURVIVAL || type == WAVE_AIR_SURVIVAL))
        {
            if (auto* wave = dynamic_cast<BaseWave*>(chunk))
                wave->RemoveUnit(unit);
        }
        it = m_activeChunks.upper_bound(key);
    }
}

void MissionFlow::NumberIntermissions()
{
    const MissionStart* first = FindStartChunk(Varn::UtfString()).first;
    if (first == nullptr)
        return;
    Varn::Vector<Varn::UtfString> found;
    int32_t realCount = 0;
    CollectIntermissions(*first, found, realCount);
    int32_t number = 0;
    for (const Varn::UtfString& id : found)
    {
        auto* intermission = dynamic_cast<Intermission*>(FindChunk(id));
        if (intermission == nullptr)
            continue;
        if (intermission->m_currentIntermissionNumber == -1)
        {
            if (!intermission->m_fakeIntermission)
                ++number;
            intermission->m_currentIntermissionNumber = number;
        }
        if (intermission->m_maxIntermissionsCount == -1)
            intermission->m_maxIntermissionsCount = realCount;
    }
}

// A breadth-first walk in stages: each stage runs from one block until it
// meets an intermission, from which the next stage starts; the end block or
// an intermission met before closes the walk after its stage.
void MissionFlow::CollectIntermissions(const MissionChunk& from, Varn::Vector<Varn::UtfString>& found,
                                       int32_t& realCount) const
{
    const MissionChunk* stageStart = &from;
    while (stageStart != nullptr)
    {
        std::deque<const MissionChunk*> queue{stageStart};
        Varn::Set<Varn::UtfString> visited;
        const MissionChunk* noted = nullptr;
        bool ending = false;
        while (!queue.empty())
        {
            const MissionChunk* current = queue.front();
            queue.pop_front();
            for (const Varn::UtfString& childId : current->m_childIds)
            {
                const MissionChunk* child = FindChunk(childId);
                if (child == nullptr)
                    continue;
                if (child->GetType() == INTERMISSION && noted == nullptr)
                {
                    noted = child;
                    if (FlowIdsContain(found, child->m_selfId))
                        ending = true;
                    else
                    {
                        found.push_back(child->m_selfId);
                        const auto* intermission = dynamic_cast<const Intermission*>(child);
                        if (intermission == nullptr || !intermission->m_fakeIntermission)
                            ++realCount;
                    }
                }
                else if (child->GetType() == MISSION_END)
                    ending = true;
                if (noted == nullptr && !ending && visited.insert(child->m_selfId).second)
                    queue.push_back(child);
            }
        }
        stageStart = noted != nullptr && !ending ? noted : nullptr;
    }
}

void MissionFlow::OnChangeDisplayWavePath(const ChangeDisplayWavePathMsg& message)
{
    for (MissionChunk* chunk : m_chunks)
    {
        if (chunk == nullptr || chunk->m_selfId != message.m_waveName)
            continue;
        const ChunkType type = chunk->GetType();
        if (type != WAVE_AIR && type != WAVE_GROUND && type != WAVE_AIR_TRANSPORT)
            continue;
        if (auto* wave = dynamic_cast<BaseWave*>(chunk))
            wave->m_displayPath = message.m_display;
    }
    // A running intermission announces the waves again. Refreshing may send
    // messages whose handlers change the active set: the walk goes by key.
    auto it = m_activeChunks.begin();
    while (it != m_activeChunks.end())
    {
        const Varn::UtfString key = it->first;
        if (it->second->GetType() == INTERMISSION && it->second->GetState() == RUNNING)
        {
            if (auto* intermission = dynamic_cast<Intermission*>(it->second))
                intermission->RefreshUpcomingWaves();
        }
        it = m_activeChunks.upper_bound(key);
    }
}

void MissionFlow::AddSkippableWaveGroup(const Varn::UtfString& groupId, bool skippable)
{
    if (!m_skippableWaveGroups.emplace(groupId, skippable).second)
        LogFlowError(std::string("Critical error in AddSkippableWaveGroup : double insert ") +
                         groupId.c_str(),
                     __LINE__);
}

void MissionFlow::RemoveSkippableWaveGroup(const Varn::UtfString& groupId)
{
    if (m_skippableWaveGroups.erase(groupId) == 0)
        LogFlowError(std::string("Critical error in RemoveSkippableWaveGroup : no ") + groupId.c_str(),
                     __LINE__);
}

bool MissionFlow::AllActiveWaveGroupsSkippable() const
{
    for (const auto& group : m_skippableWaveGroups)
    {
        if (!group.second)
            return false;
    }
    return true;
}

void MissionFlow::ReserveSpawnPointName(const Varn::UtfString& name)
{
    if (FlowIdsContain(m_reservedSpawnPoints, name))
    {
        LogFlowError("Critical error : double spawnpoint reservation", __LINE__);
        return;
    }
    m_reservedSpawnPoints.push_back(name);
}

void MissionFlow::ReleaseSpawnPointName(const Varn::UtfString& name)
{
    auto it = std::find(m_reservedSpawnPoints.begin(), m_reservedSpawnPoints.end(), name);
    if (it == m_reservedSpawnPoints.end())
    {
        LogFlowError("Critical error : now spawn point in the reserved pool", __LINE__);
        return;
    }
    m_reservedSpawnPoints.erase(it);
}
} // namespace Tarvik
