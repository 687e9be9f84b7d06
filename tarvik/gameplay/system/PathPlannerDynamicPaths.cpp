// Dynamic paths of the path planner: a unit that must be put on a path again
// joins the first suitable existing path that leads to its end, or the
// mission flow makes a new wave ("DYNAMIC_PATH#n") to carry it.
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "varn/container/Map.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"

#include <cfloat>
#include <cstring>

namespace Tarvik
{
namespace
{
// The movement kinds whose masks a unit and a path must agree on.
constexpr int32_t DYNAMIC_PATH_KINDS[] = {MovementIgnore::KIND_PASS_THROUGH, MovementIgnore::KIND_DESTROY,
                                          MovementIgnore::KIND_JUMP_OVER, MovementIgnore::KIND_CRAWL_UNDER};
// A unit without a usable path takes the path it is nearest to within this.
constexpr float DYNAMIC_PATH_FALLBACK_DISTANCE = 40.0f;
// The move types a re-routed unit starts with.
constexpr uint32_t DYNAMIC_PATH_MOVE_TYPES =
    MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_UNIT_SLOW_DOWN | MovementComp::MOVE_LOOK_FOR_SPOT;
const char* const DYNAMIC_PATH_PREFIX = "DYNAMIC_PATH";

Varn::UtfString DynamicPathPlaceholder()
{
    return Varn::UtfString(PathPlannerData::DEFAULT_PATH_NAME);
}

// Whether the name's part before its first "#" is the dynamic-path prefix.
bool IsDynamicPathName(const Varn::UtfString& name)
{
    const char* text = name.c_str();
    const char* hash = std::strchr(text, '#');
    const size_t length = hash != nullptr ? static_cast<size_t>(hash - text) : std::strlen(text);
    return length == std::strlen(DYNAMIC_PATH_PREFIX) && std::strncmp(text, DYNAMIC_PATH_PREFIX, length) == 0;
}

MissionFlow* DynamicPathFlow(World* world)
{
    MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr;
    Mission* mission = missions != nullptr ? missions->GetMission() : nullptr;
    return mission != nullptr ? &mission->GetMissionFlow() : nullptr;
}
} // namespace

void PathPlannerSystem::RegisterDynamicPathHandlers()
{
    RegisterHandler(Varn::GetTypeId<CreateDynamicPathMsg>(), [this](Varn::Cms::Message& message)
                    { OnCreateDynamicPathMsg(static_cast<const CreateDynamicPathMsg&>(message)); });
}

void PathPlannerSystem::OnCreateDynamicPathMsg(const CreateDynamicPathMsg& message)
{
    World* world = GetWorld();
    const uint32_t unit = message.m_unitId;
    Varn::UtfString chosen = DynamicPathPlaceholder();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(unit)) : nullptr)
        movement->m_types = DYNAMIC_PATH_MOVE_TYPES;
    ReleaseUnitSpot(unit);

    Varn::UtfString current = DynamicPathPlaceholder();
    if (const PathPlannerData* data = GetPathPlannerData())
    {
        for (const auto& entry : data->GetPaths())
        {
            if (entry.second->HasUnit(unit))
                current = entry.first;
        }
    }

    MissionFlow* flow = DynamicPathFlow(world);
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    if (ChooseDynamicPath(unit, chosen, message.m_endEntityId, message.m_maxDistance))
    {
        if (chosen != current)
        {
            Send(systems, Varn::IntrusivePtr<Varn::Cms::Message>(
                              new RemoveUnitFromPathMsg(current, Varn::Entity(unit))));
            Send(systems, Varn::IntrusivePtr<Varn::Cms::Message>(new AddUnitToPathMsg(chosen, Varn::Entity(unit))));
            if (flow != nullptr)
                flow->RemoveUnitFromWave(Varn::Entity(unit));
            Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new InjectUnitToWaveMsg(
                                           FindRunningWaveOfPath(chosen), Varn::Entity(unit))));
        }
        else
        {
            Send(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateUnitMsg(chosen, unit)));
        }
        return;
    }

    if (flow != nullptr)
        flow->RemoveUnitFromWave(Varn::Entity(unit));
    // Off the navigation graph nothing can route the unit: it goes (or the
    // rest of its formation does) rather than standing there for ever.
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(unit)) : nullptr;
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    const Varn::Math::Vector3<float> position =
        node != nullptr ? node->GetPosition() : Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    bool onGraph = false;
    if (graph != nullptr)
    {
        const Varn::GraphNode& gridNode = graph->FindNodeAt(position);
        onGraph = gridNode.m_index != -1 && gridNode.m_regionId != -1;
    }
    if (!onGraph)
    {
        const Varn::Cms::NodeId entitySystem = Varn::GetTypeId<EntitySystem>();
        if (m_formations != nullptr && m_formations->CountOtherMembers(unit) > 0)
        {
            const Varn::Vector<FormationSlot> slots = m_formations->FindFormationOfUnit(unit).GetSlots();
            for (size_t i = 1; i < slots.size(); ++i)
            {
                if (slots[i].entity != Varn::Entity::INVALID_ID)
                    Send(entitySystem, Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(slots[i].entity)));
            }
        }
        else
        {
            Send(entitySystem, Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(unit)));
        }
        return;
    }

    const Varn::UtfString fallbackWave = FindRunningWaveOfPath(chosen);
    if (current != PathPlannerData::DEFAULT_PATH_NAME)
        current = FindRunningWaveOfPath(current);
    const Varn::UtfString wave = current != PathPlannerData::DEFAULT_PATH_NAME ? current : fallbackWave;
    Send(Varn::GetTypeId<MissionFlow>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new InjectNewWaveMsg(wave, unit, message.m_endEntityId)));
}

bool PathPlannerSystem::ChooseDynamicPath(uint32_t unit, Varn::UtfString& name, uint32_t endEntity,
                                          float maxDistance)
{
    const PathPlannerData* data = GetPathPlannerData();
    if (data == nullptr)
        return false;
    World* world = GetWorld();
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(unit)) : nullptr;
    const Varn::Math::Vector3<float> position =
        node != nullptr ? node->GetPosition() : Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    const MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(unit)) : nullptr;
    static const MovementIgnoreList noRules;
    const MovementIgnoreList& unitRules = movement != nullptr ? movement->m_movementIgnoreTypes : noRules;

    // By name: the first usable one wins, however near the others pass.
    Varn::Map<Varn::UtfString, uint8_t> usable;
    for (const auto& entry : data->GetPaths())
    {
        const PathPlannerSingleData& path = *entry.second;
        if (!path.m_shown || path.m_kind == PathPlannerSingleData::KIND_GHOST)
            continue;
        bool incompatible = false;
        for (const int32_t kind : DYNAMIC_PATH_KINDS)
        {
            const uint32_t unitMask = MovementIgnoreMask(unitRules, kind);
            const uint32_t pathMask = MovementIgnoreMask(path.m_movementRules, kind);
            if ((unitMask != 0 || pathMask != 0) && (unitMask & pathMask) == 0)
                incompatible = true;
        }
        usable[path.m_name] = incompatible ? 0 : 1;
        float best = FLT_MAX;
        if (path.m_target == endEntity)
        {
            for (const PathPlannerPathPointData& point : path.m_points)
            {
                const float distance = (point.m_position - position).Length();
                if (distance < best && distance < maxDistance)
                {
                    name = path.m_name;
                    best = distance;
                }
            }
        }
        else if (!path.m_points.empty())
        {
            usable[path.m_name] = 0;
        }
        if (name == PathPlannerData::DEFAULT_PATH_NAME || maxDistance < best)
            usable[path.m_name] = 0;
    }
    for (const auto& candidate : usable)
    {
        if (candidate.second != 0)
        {
            name = candidate.first;
            return true;
        }
    }

    if (name == PathPlannerData::DEFAULT_PATH_NAME)
    {
        for (const auto& entry : data->GetPaths())
        {
            const PathPlannerSingleData& path = *entry.second;
            if (IsDynamicPathName(path.m_name) || path.m_kind == PathPlannerSingleData::KIND_GHOST)
                continue;
            float best = FLT_MAX;
            for (const PathPlannerPathPointData& point : path.m_points)
            {
                const float distance = (point.m_position - position).Length();
                if (distance < best && distance < DYNAMIC_PATH_FALLBACK_DISTANCE)
                {
                    name = path.m_name;
                    best = distance;
                }
            }
        }
    }
    return false;
}

Varn::UtfString PathPlannerSystem::FindRunningWaveOfPath(const Varn::UtfString& pathName) const
{
    Varn::UtfString result = DynamicPathPlaceholder();
    if (pathName == PathPlannerData::DEFAULT_PATH_NAME)
        return result;
    const PathPlannerData* data = GetPathPlannerData();
    const PathPlannerSingleData* path = data != nullptr ? data->FindPath(pathName) : nullptr;
    const MissionFlow* flow = DynamicPathFlow(GetWorld());
    if (path == nullptr || flow == nullptr)
        return result;
    for (const auto& owner : path->m_owners)
    {
        if (flow->IsChunkRunning(owner.first))
            return owner.first;
    }
    return result;
}
} // namespace Tarvik
