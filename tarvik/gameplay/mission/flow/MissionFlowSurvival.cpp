// The survival mode's part of the flow: the pool of wave-group templates,
// the draw and copy of a group into the running flow, the cooldowns, the
// chain of survival intermissions and the ghost paths of the spawn points.
#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveGroup.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/math/Random.h"

#include <cmath>
#include <deque>
#include <string>

namespace Tarvik
{
namespace
{
void LogSurvivalFlow(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// A data error the level's author must hear of whatever the log switch says.
void LogSurvivalFlowError(const std::string& text, int32_t line)
{
    Varn::Log(text.c_str(), VARN_SOURCE, line);
}

bool TakesFormations(ChunkType type)
{
    return type == WAVE_GROUND || type == WAVE_AIR || type == WAVE_AIR_TRANSPORT ||
           type == WAVE_GROUND_SURVIVAL || type == WAVE_AIR_SURVIVAL || type == WAVE_AIR_TRANSPORT_SURVIVAL;
}

const char* const GHOST_GROUND_BLUEPRINT = "units/ground/small_buggy";
const char* const GHOST_SMALL_MECH_BLUEPRINT = "units/ground/small_mech";
const char* const GHOST_LARGE_MECH_BLUEPRINT = "units/ground/large_mech";
constexpr int32_t GHOST_UNIT_SIZE = 32;
} // namespace

void MissionFlow::PrepareSurvival()
{
    if (m_survivalPrepared)
        return;
    m_survivalPrepared = true;
    for (MissionChunk* chunk : m_chunks)
    {
        if (chunk != nullptr && chunk->GetType() == WAVE_GROUP_START)
            m_survivalGroupPool.push_back(static_cast<WaveGroupStart*>(chunk));
    }
    MakeGhostPaths();
}

Varn::Vector<Varn::UtfString> MissionFlow::CollectSurvivalCandidates(int32_t budget,
                                                                     int32_t intermissionNumber, float clock,
                                                                     bool& heldBack) const
{
    Varn::Vector<Varn::UtfString> candidates;
    Varn::Set<Varn::UtfString> listed;
    for (const WaveGroupStart* group : m_survivalGroupPool)
    {
        // A delay of 2.9 asks for 2 whole seconds.
        const float wholeDelay = std::trunc(group->m_drawDelay);
        if (group->m_cost > budget || intermissionNumber < group->m_allowedInMinIntermissionCount ||
            intermissionNumber > group->m_allowedInMaxIntermissionCount || !(clock >= wholeDelay))
            continue;
        if (group->IsCooledDown())
        {
            if (listed.insert(group->m_selfId).second)
                candidates.push_back(group->m_selfId);
            heldBack = false;
        }
        else
            heldBack = true;
    }
    return candidates;
}

bool MissionFlow::AnySurvivalGroupEligible(int32_t budget, int32_t intermissionNumber, float clock,
                                           bool& heldBack) const
{
    return !CollectSurvivalCandidates(budget, intermissionNumber, clock, heldBack).empty();
}

bool MissionFlow::InjectSurvivalGroup(int32_t budget, int32_t intermissionNumber, float clock, int32_t& cost,
                                      WaveGroupStart*& group, bool& heldBack)
{
    cost = 0;
    group = nullptr;
    const Varn::Vector<Varn::UtfString> candidates =
        CollectSurvivalCandidates(budget, intermissionNumber, clock, heldBack);
    if (candidates.empty())
        return false;
    const uint32_t pick =
        Varn::Random::UniformInt(Varn::Random::GetEngine(), static_cast<uint32_t>(candidates.size()));
    auto* chosen = dynamic_cast<WaveGroupStart*>(FindChunk(candidates[pick]));
    WaveGroupStart* copy = chosen != nullptr ? CreateSurvivalChunks(chosen->m_selfId) : nullptr;
    if (copy == nullptr)
    {
        LogSurvivalFlow("FATAL ERROR in InjectSurvivalGroup::CreateSurvivalChunks!!!", __LINE__);
        return false;
    }
    m_activeChunks.emplace(copy->m_selfId, copy);
    cost = copy->m_cost;
    group = copy;
    LogSurvivalFlow(std::string("New survival group : ") + copy->m_selfId.c_str() +
                        " ready. Cost :" + std::to_string(copy->m_cost) + " .Allowed from intermission : " +
                        std::to_string(copy->m_allowedInMinIntermissionCount) +
                        " to : " + std::to_string(copy->m_allowedInMaxIntermissionCount),
                    __LINE__);
    // Only an end lowers the count again: a group that does not close would
    // hold the intermission's draws back for ever.
    bool closes = false;
    for (const MissionChunk* block : m_injectedGroups.back())
        closes = closes || (block != nullptr && block->GetType() == WAVE_GROUP_END);
    if (closes)
        ++m_activeSurvivalGroups;
    chosen->RestartCooldown();
    return true;
}

WaveGroupStart* MissionFlow::CreateSurvivalChunks(const Varn::UtfString& templateId)
{
    MissionChunk* found = FindChunk(templateId);
    if (found == nullptr || found->GetType() != WAVE_GROUP_START)
        return nullptr;
    auto* source = static_cast<WaveGroupStart*>(found);
    const Varn::UtfString suffix(("_GENERATION_" + std::to_string(source->m_generation)).c_str());
    ++source->m_generation;

    Varn::Vector<MissionChunk*> group;
    std::deque<Varn::UtfString> queue{templateId};
    Varn::Set<Varn::UtfString> queued{templateId};
    while (!queue.empty())
    {
        MissionChunk* block = FindChunk(queue.front());
        queue.pop_front();
        if (block == nullptr)
            continue;
        if (MissionChunk* copy = MakeCopy(*block))
        {
            copy->AppendToIds(suffix);
            copy->SetState(WAITING);
            copy->m_visited = false;
            InitChunk(*copy);
            if (TakesFormations(copy->GetType()))
                static_cast<BaseWave*>(copy)->SetFormationRegister(m_formations);
            group.push_back(copy);
        }
        for (const Varn::UtfString& child : block->m_childIds)
        {
            if (queued.insert(child).second)
                queue.push_back(child);
        }
    }
    if (group.empty() || group.front()->GetType() != WAVE_GROUP_START)
    {
        for (MissionChunk* copy : group)
        {
            UnregisterNode(copy);
            Varn::detail::DestroyAndDeallocate(copy, Varn::AllocatorCore::Instance());
        }
        return nullptr;
    }
    m_injectedGroups.push_back(group);
    IndexAppendedGroup();
    return static_cast<WaveGroupStart*>(group.front());
}

void MissionFlow::ResetGroupCooldownClocks()
{
    for (WaveGroupStart* group : m_survivalGroupPool)
        group->ResetCooldownClock();
}

void MissionFlow::RestartGroupCooldowns()
{
    for (WaveGroupStart* group : m_survivalGroupPool)
        group->RestartCooldown();
}

void MissionFlow::AdvanceGroupCooldowns(float dt)
{
    for (WaveGroupStart* group : m_survivalGroupPool)
        group->AdvanceCooldown(dt);
}

// ---- The chain of survival intermissions ----

IntermissionSurvival* MissionFlow::CreateSurvivalIntermission(const Varn::UtfString& sourceId)
{
    const MissionChunk* source = FindChunk(sourceId);
    if (source == nullptr)
    {
        LogSurvivalFlow(std::string("CRITICAL BUG!!! No such survial intermission : ") + sourceId.c_str(),
                        __LINE__);
        return nullptr;
    }
    if (source->GetType() != INTERMISSION_SURVIVAL)
    {
        LogSurvivalFlow(std::string("CRITICAL BUG!!! This is not survival intermission: ") + sourceId.c_str(),
                        __LINE__);
        return nullptr;
    }
    const Varn::UtfString suffix(
        ("_INTERMISSION_DYNAMIC_" + std::to_string(m_dynamicSurvivalIntermissionWaveCounter)).c_str());
    ++m_dynamicSurvivalIntermissionWaveCounter;
    auto* copy = static_cast<IntermissionSurvival*>(MakeCopy(*source));
    if (copy == nullptr)
        return nullptr;
    copy->SetState(WAITING);
    copy->m_visited = false;
    copy->m_childIds.clear();
    copy->m_parentIds.clear();
    copy->AppendToIds(suffix);
    copy->m_dynamicCreation = true;
    AdoptChunk(copy);
    return copy;
}

void MissionFlow::AdoptChunk(MissionChunk* chunk)
{
    if (chunk == nullptr)
        return;
    InitChunk(*chunk);
    m_chunks.push_back(chunk);
    IndexAppendedChunk();
}

Varn::Vector<MissionChunk*> MissionFlow::CollectSurvivalIntermissions(const MissionChunk& from) const
{
    Varn::Vector<MissionChunk*> found;
    std::deque<Varn::UtfString> queue{from.m_selfId};
    Varn::Set<Varn::UtfString> visited{from.m_selfId};
    while (!queue.empty())
    {
        MissionChunk* block = FindChunk(queue.front());
        queue.pop_front();
        if (block == nullptr)
            continue;
        if (block->GetType() == INTERMISSION_SURVIVAL)
            found.push_back(block);
        for (const Varn::UtfString& child : block->m_childIds)
        {
            if (visited.insert(child).second)
                queue.push_back(child);
        }
    }
    return found;
}

void MissionFlow::RestoreSurvivalProgress(const MissionStart& start)
{
    s_survivalIntermissionIndex = 0;
    const MissionStart* first = FindStartChunk("default").first;
    if (first == nullptr)
        first = FindStartChunk(Varn::UtfString()).first;
    if (first == nullptr)
        return;
    const size_t all = CollectSurvivalIntermissions(*first).size();
    const size_t after = CollectSurvivalIntermissions(start).size();
    s_survivalIntermissionIndex = all > after ? static_cast<int32_t>(all - after) : 0;
    if (m_currentSurvivalIntermission == 0)
        return;
    s_survivalIntermissionIndex = m_currentSurvivalIntermission;
    const MissionService* missions = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    if (Mission* mission = missions != nullptr ? missions->GetMission() : nullptr)
    {
        for (const Varn::UtfString& reward : m_unlockedSurvivalRewards)
            mission->SetRewardState(reward, true);
    }
    m_unlockedSurvivalRewards.clear();
}

// ---- Ghost paths ----

void MissionFlow::MakeGhostPaths()
{
    if (m_world == nullptr)
        return;
    Varn::Set<Varn::UtfString> all;
    Varn::Set<Varn::UtfString> smallMechs;
    Varn::Set<Varn::UtfString> largeMechs;
    for (const WaveGroupStart* group : m_survivalGroupPool)
    {
        for (const Varn::UtfString& name : CollectSurvivalGroundPoints(*this, group->m_selfId))
            all.insert(name);
        for (const Varn::UtfString& name :
             CollectSurvivalJumpPoints(*this, group->m_selfId, Varn::IdString(GHOST_SMALL_MECH_BLUEPRINT)))
            smallMechs.insert(name);
        for (const Varn::UtfString& name :
             CollectSurvivalJumpPoints(*this, group->m_selfId, Varn::IdString(GHOST_LARGE_MECH_BLUEPRINT)))
            largeMechs.insert(name);
    }
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!state || all.empty())
        return;
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);

    Varn::Vector<uint32_t> plain;
    Varn::Vector<uint32_t> small;
    Varn::Vector<uint32_t> large;
    for (const Varn::UtfString& name : all)
    {
        for (const Varn::Entity entity : named)
        {
            const Varn::Node* node = m_world->GetNode(entity);
            if (node == nullptr || node == Varn::NodeMemMgr::GetNullNodeIfBuilt())
            {
                LogSurvivalFlow("Spawn point with no node!!!", __LINE__);
                continue;
            }
            const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
            if (id == nullptr || id->m_name != name)
                continue;
            const bool isSmall = smallMechs.count(name) != 0;
            const bool isLarge = largeMechs.count(name) != 0;
            if (isSmall)
                small.push_back(entity.id);
            if (isLarge)
                large.push_back(entity.id);
            if (!isSmall && !isLarge)
                plain.push_back(entity.id);
        }
    }

    const MissionService* missions = m_world->GetMissionService();
    const Mission* mission = missions != nullptr ? missions->GetMission() : nullptr;
    const uint32_t core = mission != nullptr ? mission->GetCoreId().id : Varn::Entity::INVALID_ID;
    const std::string coreText = std::to_string(core);
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    PathPlannerSystem* planner = m_world->GetPathPlannerSystem();

    struct GhostList
    {
        const Varn::Vector<uint32_t>* spawnPoints;
        const char* prefix;
        const char* blueprint;
        bool display;
    };
    const GhostList lists[] = {{&plain, "GHOST_PATH_", GHOST_GROUND_BLUEPRINT, true},
                               {&small, "GHOST_PATH_JUMP_SMALL", GHOST_SMALL_MECH_BLUEPRINT, false},
                               {&large, "GHOST_PATH_JUMP_LARGE", GHOST_LARGE_MECH_BLUEPRINT, false}};
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    for (const GhostList& list : lists)
    {
        if (list.spawnPoints->empty())
            continue;
        const Varn::EntityBlueprint* blueprint =
            blueprints != nullptr ? blueprints->FindByHash(Varn::IdString(list.blueprint).GetValue())
                                  : nullptr;
        const MovementComp* movement =
            blueprint != nullptr ? blueprint->FindComponent<MovementComp>() : nullptr;
        if (movement == nullptr)
        {
            // The level's data lacks the unit the paths are planned for.
            LogSurvivalFlowError(std::string("Ghost paths skipped: the blueprint ") + list.blueprint +
                                     " or its movement is missing",
                                 __LINE__);
            continue;
        }
        for (const uint32_t spawnPoint : *list.spawnPoints)
        {
            const std::string owner = std::to_string(spawnPoint);
            const Varn::UtfString name((list.prefix + owner + "_" + coreText + "&").c_str());
            Varn::Vector<Varn::SharedPtr<MovementIgnore>> rules;
            for (const Varn::SharedPtr<MovementIgnore>& rule : movement->m_movementIgnoreTypes)
            {
                if (rule)
                    rules.push_back(BaseWave::CopyRule(*rule));
            }
            Varn::Vector<int32_t> sizes;
            sizes.push_back(GHOST_UNIT_SIZE);
            // Plain ghost paths are planned with no movement types.
            const uint32_t types = list.display ? 0u : movement->m_types;
            if (planner != nullptr)
                planner->GetHelperLogic().CreatePath(name, spawnPoint, core, rules, sizes, types, false,
                                                     Varn::UtfString(owner.c_str()),
                                                     PathPlannerSingleData::KIND_GHOST);
            Send(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new DisplayPathMsg(name, list.display)));
            Send(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new UpdatePathMsg(name)));
        }
    }
}
} // namespace Tarvik
