// A unit that the path planning can no longer keep on its path gets a wave
// of its own, made while the mission runs: the dynamic wave takes the place
// of the unit's wave in the graph, starts from a spawn-point entity where
// the unit stands and holds the unit on a new path to its end point.
#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"

#include <string>

namespace Tarvik
{
namespace
{
const char* const INJECTION_SPAWN_POINT_BLUEPRINT = "logic/spawnpoint_unit_ground";
const char* const INJECTION_DYNAMIC_PREFIX = "DYNAMIC_PATH";
constexpr uint32_t INJECTION_NEUTRAL_TEAM = 1;

Varn::IntrusivePtr<Varn::Cms::Message> InjectionMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

std::string InjectionFirstPiece(const Varn::UtfString& text, char delimiter)
{
    const std::string whole(text.c_str(), text.size());
    return whole.substr(0, whole.find(delimiter));
}

void LogInjection(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

bool IsInjectedWaveId(const Varn::UtfString& id)
{
    return InjectionFirstPiece(id, '#') == INJECTION_DYNAMIC_PREFIX;
}
} // namespace

void MissionFlow::InjectNewWave(const InjectNewWaveMsg& message)
{
    const Varn::UtfString sourceId(InjectionFirstPiece(message.m_waveName, '&').c_str());
    MissionChunk* source = FindChunk(sourceId);
    if (source == nullptr || m_world == nullptr)
        return;
    World& world = *m_world;
    const Varn::Entity unit(message.m_unitId);
    Varn::Node* unitNode = world.GetNode(unit);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const MovementComp* unitMovement = state ? state->Get<MovementComp>(unit) : nullptr;
    // The unit may have died since the planner gave up on it: there is then
    // nothing to hold, and no wave is made.
    if (unitNode == nullptr || unitMovement == nullptr)
    {
        LogInjection(std::string("No wave injected for unit ") + std::to_string(unit.id) + " of " +
                         sourceId.c_str() + ": it has no node or no movement",
                     __LINE__);
        return;
    }

    Varn::UtfString waveId(INJECTION_DYNAMIC_PREFIX);
    waveId += "#";
    waveId += std::to_string(m_dynamicWaveCounter).c_str();
    ++m_dynamicWaveCounter;

    auto* wave = new WaveGround(waveId);
    InitChunk(*wave);
    for (const Varn::UtfString& childId : source->m_childIds)
    {
        MissionChunk* child = FindChunk(childId);
        if (child == nullptr || IsInjectedWaveId(child->m_selfId))
            continue;
        wave->m_childIds.push_back(child->m_selfId);
        child->m_parentIds.push_back(waveId);
    }
    for (const Varn::UtfString& parentId : source->m_parentIds)
    {
        MissionChunk* parent = FindChunk(parentId);
        if (parent == nullptr || IsInjectedWaveId(parent->m_selfId))
            continue;
        wave->m_parentIds.push_back(parent->m_selfId);
        parent->m_childIds.push_back(waveId);
    }
    AddChunk(wave);
    if (m_activeChunks.find(waveId) == m_activeChunks.end())
        m_activeChunks[waveId] = wave;
    wave->SetState(RUNNING);
    wave->m_visited = true;
    wave->Enter();
    Send(wave->GetId(), InjectionMessage(new RegisterFormationsMsg(m_formations)));
    wave->SetSpawnPoint(waveId);

    const Varn::Math::Transform unitTransform = unitNode->UpdateAndGetDerivedTransform();
    Varn::Math::Transform transform;
    transform.position = unitTransform.position;
    transform.orientation = unitTransform.orientation;
    const Varn::Entity spawnPoint = world.CreateRootEntityFromBlueprint(
        Varn::IdString(INJECTION_SPAWN_POINT_BLUEPRINT).GetValue(), transform, 0);
    if (spawnPoint.IsValid())
    {
        world.SetTeamOfTree(spawnPoint, INJECTION_NEUTRAL_TEAM);
        if (Varn::IdComp* id = state->GetOrAdd<Varn::IdComp>(spawnPoint))
        {
            id->m_name = waveId;
            id->m_group = Varn::UtfString();
        }
    }
    else
        LogInjection(std::string("The blueprint ") + INJECTION_SPAWN_POINT_BLUEPRINT +
                         " does not exist; wave " + waveId.c_str() + " has no spawn point",
                     __LINE__);

    // Read again: making the spawn point may have moved the store's components.
    unitMovement = state->Get<MovementComp>(unit);
    Varn::Vector<Varn::SharedPtr<MovementIgnore>> rules;
    for (const Varn::SharedPtr<MovementIgnore>& rule : unitMovement->m_movementIgnoreTypes)
    {
        if (rule)
            rules.push_back(BaseWave::CopyRule(*rule));
    }
    Varn::Vector<int32_t> sizes;
    sizes.push_back(unitMovement->m_unitSize);
    if (PathPlannerSystem* planner = world.GetPathPlannerSystem())
        planner->GetHelperLogic().CreatePath(waveId, spawnPoint.id, message.m_endEntityId, rules, sizes,
                                             unitMovement->m_types, false, waveId,
                                             PathPlannerSingleData::KIND_UNITS);

    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    Send(systems, InjectionMessage(new AddUnitToPathMsg(waveId, unit)));
    Send(systems, InjectionMessage(new RemoveUnitFromPathMsg(message.m_waveName, unit)));
    Send(systems, InjectionMessage(new UpdateAllPathsMsg()));
    Send(Varn::GetTypeId<WaveGround>(), InjectionMessage(new InjectUnitToWaveMsg(waveId, unit)));
    Send(systems, InjectionMessage(new DisplayPathMsg(waveId, true)));
}
} // namespace Tarvik
