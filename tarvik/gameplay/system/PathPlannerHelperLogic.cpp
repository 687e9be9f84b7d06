// The planner logic: requests, the search in flight, the rebuild queue and
// the crossing counts of accepted paths.
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"
#include "tarvik/gameplay/system/EntitySystem.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graph/SparseGraph.h"

#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
void LogPlannerLogicInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

std::string PlannerLogicText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

// The region of the grid node at the position; -1 when there is no node
// there, the node is in no region, or its region id is not a live region of
// the graph (a stale id is not passable).
int32_t PlannerRegionAt(Varn::SparseGraph& graph, const Varn::Math::Vector3<float>& position)
{
    const Varn::GraphNode& node = graph.FindNodeAt(position);
    if (!node.IsValid() || node.m_regionId < 0)
        return -1;
    const int32_t region = node.m_regionId;
    if (region >= graph.GetRegionSlotCount() || graph.GetRegion(region) == nullptr)
        return -1;
    return region;
}

// The entity's world position; false when it has no scene node.
bool PlannerEntityPosition(World* world, uint32_t entity, Varn::Math::Vector3<float>& position)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID)
        return false;
    Varn::Node* node = world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return false;
    position = node->UpdateAndGetDerivedPosition();
    return true;
}

int32_t PlannerRound(float value)
{
    return static_cast<int32_t>(std::lround(value));
}
} // namespace

const char* const PathPlannerHelperLogic::DYNAMIC_PATH_PREFIX = "DYNAMIC_PATH";

PathPlannerHelperLogic::PathPlannerHelperLogic(World* world) : m_world(world), m_currentPath("no_path") {}

PathPlannerHelperLogic::~PathPlannerHelperLogic()
{
    DropSearch();
}

int32_t PathPlannerHelperLogic::GridNodeKey(const Varn::Math::Vector3<float>& position)
{
    // Wide arithmetic: a far coordinate wraps the key instead of overflowing.
    const int64_t key = int64_t(PlannerRound(position.x - 2.0f) / 2) * 1000000 +
                        int64_t(PlannerRound(position.y - 2.0f) / 2) * 1000 + int64_t(PlannerRound(position.z) / 8);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key)));
}

bool PathPlannerHelperLogic::IsDynamicPathName(const Varn::UtfString& name)
{
    const std::string text = PlannerLogicText(name);
    return text.substr(0, text.find('#')) == DYNAMIC_PATH_PREFIX;
}

void PathPlannerHelperLogic::AddRequest(const Varn::UtfString& name)
{
    m_requests.remove(name);
    m_requests.push_back(name);
}

void PathPlannerHelperLogic::UpdateAllPaths(const PathPlannerData* registry)
{
    m_requests.clear();
    m_rebuildQueue.clear();
    m_cellUse.clear();
    m_rebuiltPaths.clear();
    LogPlannerLogicInfo("=================================== PathPlannerHelperLogic::UpdateAllPaths "
                        "======================================",
                        __LINE__);
    if (registry != nullptr)
    {
        for (const auto& entry : registry->GetPaths())
        {
            const PathPlannerSingleData& path = *entry.second;
            if (path.m_kind == AIR_PATH_KIND)
                continue;
            AddRequest(path.m_name);
            if (Varn::enable_logs)
            {
                std::string line = PlannerLogicText(path.m_name) + " : ";
                for (const auto& owner : path.m_owners)
                    line += PlannerLogicText(owner.first) + "|";
                LogPlannerLogicInfo(line, __LINE__);
            }
        }
    }
    DropSearch();
    m_idle = true;
}

void PathPlannerHelperLogic::Update(PathPlannerSystem& system, Varn::SparseGraph& graph)
{
    PathPlannerData* data = system.GetPathPlannerData();
    if (m_requests.empty() || data == nullptr)
        return;
    const Varn::UtfString name = m_requests.front();
    m_requests.pop_front();
    PathPlannerSingleData& path = *data->GetPath(name);
    World* world = system.GetWorld();

    Varn::Math::Vector3<float> destination(0.0f, 0.0f, 0.0f);
    if (!PlannerEntityPosition(world, path.m_target, destination))
    {
        LogPlannerLogicInfo("Destination entity does not exist. Skip path creation. ", __LINE__);
        return;
    }
    m_currentPath = path.m_name;

    Varn::Math::Vector3<float> start(0.0f, 0.0f, 0.0f);
    if (!PlannerEntityPosition(world, path.m_start, start))
    {
        // The spawn point may be gone while units still walk the path: they
        // are where it continues from.
        for (const uint32_t unit : path.m_units)
        {
            if (unit == PathPlannerSingleData::CLEARED_UNIT)
                continue;
            if (!PlannerEntityPosition(world, unit, start))
            {
                const Varn::UtfString id(std::to_string(unit).c_str());
                system.Send(Varn::GetTypeId<Varn::Cms::Node>(),
                            Varn::IntrusivePtr<Varn::Cms::Message>(new RemovePathMsg(id, id)));
                return;
            }
            break;
        }
    }

    const int32_t source = PlannerRegionAt(graph, start);
    if (source < 0)
    {
        if (IsDynamicPathName(m_currentPath) && path.m_name != PathPlannerData::DEFAULT_PATH_NAME)
        {
            for (const uint32_t unit : path.m_units)
                system.Post(Varn::GetTypeId<EntitySystem>(),
                            Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(unit)));
        }
        return;
    }
    const int32_t target = PlannerRegionAt(graph, destination);
    DropSearch();
    if (target < 0)
    {
        LogPlannerLogicInfo("Destination does not exist on grid!!! Path " + PlannerLogicText(path.m_name) +
                                " will not be created!!!",
                            __LINE__);
        return;
    }
    m_search = new PathSearchCostAStar(graph, source, target, path.m_movementRules,
                                       (path.m_movementTypes & JUMP_SEARCH_FLAG) != 0);
    m_idle = false;
}

void PathPlannerHelperLogic::AcceptPath(PathPlannerSingleData& path, const int32_t* regions, uint32_t count,
                                        const Varn::SparseGraph& graph)
{
    // A path removed while its search ran answers the shared placeholder,
    // which must stay empty for every other lookup of a missing name.
    if (path.m_name == PathPlannerData::DEFAULT_PATH_NAME)
        return;
    for (const Varn::UtfString& queued : m_rebuildQueue)
        if (queued == path.m_name)
            return;
    m_rebuildQueue.push_back(path.m_name);
    path.SetNodes(regions, count);

    Varn::Set<int32_t> keys;
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        const int32_t from = regions[i];
        if (from < 0 || from >= graph.GetRegionSlotCount() || graph.GetRegion(from) == nullptr)
            continue;
        for (const Varn::GraphEdge& edge : graph.GetRegionEdges(from))
            if (edge.GetTo() == regions[i + 1])
                keys.insert(GridNodeKey(edge.m_point));
    }
    for (const int32_t key : keys)
        ++m_cellUse[key];
}

void PathPlannerHelperLogic::DropSearch()
{
    delete m_search;
    m_search = nullptr;
}

void PathPlannerHelperLogic::CreatePath(const Varn::UtfString& pathName, uint32_t start, uint32_t target,
                                        Varn::Vector<Varn::SharedPtr<MovementIgnore>> movementRules,
                                        Varn::Vector<int32_t> unitSizes, uint32_t movementTypes,
                                        bool endsAtEndPoint, const Varn::UtfString& owner, uint32_t kind)
{
    if (m_data == nullptr)
    {
        LogPlannerLogicInfo("Path " + PlannerLogicText(pathName) + " of " + PlannerLogicText(owner) +
                           " not created: the mission has no path registry",
                       __LINE__);
        return;
    }
    PathPlannerSingleData* path =
        m_data->AddPath(pathName, start, target, std::move(movementRules), std::move(unitSizes),
                        movementTypes, endsAtEndPoint, kind, owner);
    if (kind == PathPlannerSingleData::KIND_GHOST)
    {
        path->m_shown = true;
        const uint32_t record[2] = {::HashString(pathName.c_str()), PATH_SHOWN};
        WritePathEventRecord(m_world, PATH_DISPLAY_CHANNEL, record, 2);
    }
}
} // namespace Tarvik
