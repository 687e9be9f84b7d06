// The path planner system: its message handlers, console commands and
// per-frame update.
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/system/EntitySystem.h"

#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/PointListRebuild.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/entity/EventManager.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Quaternion.h"

#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
void LogPlannerInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

std::string PlannerText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

bool IsPlaceholderPath(const PathPlannerSingleData& path)
{
    return path.m_name == PathPlannerData::DEFAULT_PATH_NAME;
}

uint32_t CountPathUnits(const PathPlannerSingleData& path)
{
    uint32_t count = 0;
    for (const uint32_t unit : path.m_units)
        count += unit != PathPlannerSingleData::CLEARED_UNIT ? 1 : 0;
    return count;
}

// The debug box colour of a point kind.
Varn::Math::Vector4<float> PlannerPointColour(uint16_t kind)
{
    switch (kind)
    {
    case 2:
        return Varn::Math::Vector4<float>(1.0f, 0.0f, 0.0f, 1.0f);
    case 4:
        return Varn::Math::Vector4<float>(1.0f, 1.0f, 0.0f, 1.0f);
    case 8:
        return Varn::Math::Vector4<float>(1.0f, 0.0f, 1.0f, 1.0f);
    case 16:
        return Varn::Math::Vector4<float>(0.0f, 0.0f, 1.0f, 1.0f);
    case 32:
        return Varn::Math::Vector4<float>(0.0f, 1.0f, 1.0f, 1.0f);
    case 256:
        return Varn::Math::Vector4<float>(1.0f, 0.5f, 0.5f, 1.0f);
    case 128:
        return Varn::Math::Vector4<float>(0.5f, 0.1f, 0.8f, 1.0f);
    default:
        return Varn::Math::Vector4<float>(0.0f, 1.0f, 0.0f, 1.0f);
    }
}
} // namespace

const char* const PathPlannerSystem::COMMAND_NAMES[COMMAND_COUNT] = {
    "smooth_path", "merge_path", "show_debug_path", "show_spots", "check_path_merge_fix", "show_active_paths"};
const char* const PathPlannerSystem::LONG_PATH_MAP = "story_canada";

void WritePathEventRecord(World* world, uint32_t channel, const uint32_t* words, uint32_t count)
{
    Varn::EventManager* events = world != nullptr ? world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    const uint64_t bytes = sizeof(uint32_t) * count;
    std::memcpy(events->BeginWrite(channel, bytes), words, bytes);
    events->EndWrite(channel);
}

PathPlannerSystem::PathPlannerSystem(World* world) : WorldSystem(world), m_logic(world)
{
    RegisterHandlers();
    RegisterCommands();
    ReadConfig();
}

PathPlannerSystem::~PathPlannerSystem()
{
    // The console must not call into a half-destroyed planner.
    for (std::unique_ptr<Varn::ConsoleCommandHandle>& handle : m_commandHandles)
        handle.reset();
    m_logic.DropSearch();
}

void PathPlannerSystem::RegisterHandlers()
{
    RegisterHandler(Varn::GetTypeId<RegisterPathPlannerMsg>(), [this](Varn::Cms::Message& message)
                    { m_logic.SetPathPlannerData(static_cast<RegisterPathPlannerMsg&>(message).m_pathPlanner); });
    RegisterHandler(Varn::GetTypeId<RemovePathMsg>(), [this](Varn::Cms::Message& message)
                    { OnRemovePathMsg(static_cast<const RemovePathMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<AddUnitToPathMsg>(), [this](Varn::Cms::Message& message)
                    { OnAddUnitToPathMsg(static_cast<const AddUnitToPathMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RemoveUnitFromPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& remove = static_cast<const RemoveUnitFromPathMsg&>(message);
                        // The unit keeps its route; only the path forgets it.
                        if (PathPlannerData* data = GetPathPlannerData())
                            data->ClearUnitFromPath(remove.m_pathName, remove.m_unit.id);
                        const uint32_t record[3] = {::HashString(remove.m_pathName.c_str()), PATH_UNIT_LEFT,
                                                    remove.m_unit.id};
                        WritePathEventRecord(GetWorld(), PATH_UNIT_CHANNEL, record, 3);
                    });
    RegisterHandler(Varn::GetTypeId<UpdateAllPathsMsg>(),
                    [this](Varn::Cms::Message&) { OnUpdateAllPathsMsg(); });
    RegisterHandler(Varn::GetTypeId<UpdatePathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const Varn::UtfString& name = static_cast<const UpdatePathMsg&>(message).m_pathName;
                        PathPlannerData* data = GetPathPlannerData();
                        // Requests wait for the registry; an unknown name is
                        // dropped when its turn comes.
                        if (data != nullptr && data->GetPath(name)->m_kind == PathPlannerHelperLogic::AIR_PATH_KIND)
                            return;
                        m_logic.AddRequest(name);
                    });
    RegisterHandler(Varn::GetTypeId<UpdateUnitMsg>(), [this](Varn::Cms::Message& message)
                    { OnUpdateUnitMsg(static_cast<const UpdateUnitMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<DisplayPathChangeMsg>(), [this](Varn::Cms::Message& message)
                    { m_showAllPaths = static_cast<const DisplayPathChangeMsg&>(message).m_display; });
    RegisterAirPathHandler();
    RegisterSpotHandlers();
    RegisterDynamicPathHandlers();
    RegisterOverrideHandlers();
    RegisterHandler(Varn::GetTypeId<DisplayPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& display = static_cast<const DisplayPathMsg&>(message);
                        if (PathPlannerData* data = GetPathPlannerData())
                            data->SetDisplay(display.m_pathName, display.m_display);
                    });
    RegisterHandler(Varn::GetTypeId<LastBuildTowerMsg>(), [this](Varn::Cms::Message& message)
                    { OnLastBuildTowerMsg(static_cast<const LastBuildTowerMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<TowerConnectedMsg>(), [this](Varn::Cms::Message& message)
                    { OnTowerConnectedMsg(static_cast<const TowerConnectedMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<CheckLastUnitSpawnedMsg>(), [this](Varn::Cms::Message& message)
                    { OnCheckLastUnitSpawnedMsg(static_cast<const CheckLastUnitSpawnedMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RemoveSpotOnMapMsg>(), [this](Varn::Cms::Message& message)
                    { ReleaseUnitSpot(static_cast<const RemoveSpotOnMapMsg&>(message).m_unitId); });
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });
    RegisterDangerZoneHandlers();
    RegisterHandler(Varn::GetTypeId<ResetOnIntermissonMsg>(),
                    [this](Varn::Cms::Message&) { OnResetOnIntermissonMsg(); });
    RegisterHandler(Varn::GetTypeId<InformAboutPathDistanceMsg>(), [this](Varn::Cms::Message& message)
                    { m_sendPathLength = static_cast<const InformAboutPathDistanceMsg&>(message).m_inform; });
}

void PathPlannerSystem::OnAddUnitToPathMsg(const AddUnitToPathMsg& message)
{
    const Varn::UtfString name = message.m_pathName;
    const uint32_t unit = message.m_unit.id;
    if (PathPlannerData* data = GetPathPlannerData())
        data->AddUnitToPath(name, unit);
    // The unit is routed even when no path has the name: the route handler
    // decides what becomes of it.
    Send(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateUnitMsg(name, unit)));
    const uint32_t record[3] = {::HashString(name.c_str()), PATH_UNIT_JOINED, unit};
    WritePathEventRecord(GetWorld(), PATH_UNIT_CHANNEL, record, 3);
}

void PathPlannerSystem::OnRemovePathMsg(const RemovePathMsg& message)
{
    if (PathPlannerData* data = GetPathPlannerData())
    {
        // Read before the path goes.
        const PathPlannerSingleData* path = data->FindPath(message.m_pathName);
        const bool displayed = path != nullptr && path->m_display;
        if (data->RemovePath(message.m_pathName, message.m_owner) && displayed)
        {
            const uint32_t record[2] = {::HashString(message.m_pathName.c_str()), PATH_REMOVED};
            WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
        }
    }
    OnUpdateAllPathsMsg();
}

void PathPlannerSystem::OnCheckLastUnitSpawnedMsg(const CheckLastUnitSpawnedMsg& message)
{
    PathPlannerData* data = GetPathPlannerData();
    const PathPlannerSingleData* path = data != nullptr ? data->FindPath(message.m_pathName) : nullptr;
    if (path == nullptr || IsPlaceholderPath(*path))
    {
        // The name comes from mission data: a wrong one is an error of the
        // data, never a reason to stop the game.
        Varn::Log("Critical error in OnCheckLastUnitSpawnedMsg", VARN_SOURCE, __LINE__);
        return;
    }
    World* world = GetWorld();
    MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr;
    Mission* mission = missions != nullptr ? missions->GetMission() : nullptr;
    for (const auto& owner : path->m_owners)
    {
        if (mission == nullptr || !mission->GetMissionFlow().IsChunkRunning(owner.first))
            return;
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new LastUnitSpawnedMsg(path->m_name)));
}

void PathPlannerSystem::ReleaseUnitSpot(uint32_t unit)
{
    for (auto it = m_artillerySpotUnits.begin(); it != m_artillerySpotUnits.end(); ++it)
    {
        if (it->unit != unit)
            continue;
        World* world = GetWorld();
        if (it->marker != -1 && world != nullptr)
            world->DestroyEntity(Varn::Entity(static_cast<uint32_t>(it->marker)));
        m_artillerySpotUnits.erase(it);
        return;
    }
}

void PathPlannerSystem::OnResetOnIntermissonMsg()
{
    ResetBlockerBookkeeping();
}

void PathPlannerSystem::OnLastBuildTowerMsg(const LastBuildTowerMsg& message)
{
    // The last player action a blocked path may be blamed on; the next ghost
    // check runs wherever the ghost stands.
    m_lastBuiltTower = static_cast<int32_t>(message.m_tower);
    m_lastBuildTime = static_cast<int32_t>(GetLogicTime());
    CheckTowerAgainstZones(message.m_tower);
    m_dangerCheckPosition = Varn::Math::Vector3<float>(NO_DANGER_CHECK, NO_DANGER_CHECK, NO_DANGER_CHECK);
}

void PathPlannerSystem::OnTowerConnectedMsg(const TowerConnectedMsg& message)
{
    m_connectedTowerA = static_cast<int32_t>(message.m_firstTowerId);
    m_connectedTowerB = static_cast<int32_t>(message.m_secondTowerId);
    m_connectionFence = static_cast<int32_t>(message.m_laserFenceId);
    m_timeSinceConnection = 0.0f;
    m_connectionTime = static_cast<int32_t>(GetLogicTime());
    m_dangerCheckPosition = Varn::Math::Vector3<float>(NO_DANGER_CHECK, NO_DANGER_CHECK, NO_DANGER_CHECK);
}

void PathPlannerSystem::RegisterCommands()
{
    for (int32_t i = 0; i < COMMAND_COUNT; ++i)
    {
        const Command command = static_cast<Command>(i);
        m_commandHandles[i].reset(new Varn::ConsoleCommandHandle(
            COMMAND_NAMES[i], [this, command](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
            { QueueCommand(command, words.size() > 1 && words[1] == "1"); }));
        if (Varn::Cmd* cmd = m_commandHandles[i]->GetCmd())
            cmd->AddArgument(COMMAND_NAMES[i]);
    }
}

void PathPlannerSystem::ReadConfig()
{
    const Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    const auto read = [config](const char* key, const char* fallback)
    {
        Varn::UtfString value;
        config->GetString(key, value, Varn::UtfString(fallback));
        return value == "1";
    };
    m_smoothPath = read("smooth_path", "1");
    m_mergePath = read("merge_path", "1");
    m_showDebugPath = read("show_debug_path", "0");
    m_showSpots = read("show_spots", "0");
}

void PathPlannerSystem::QueueCommand(Command command, bool on)
{
    if (!m_pendingCommands.Push(PendingCommand{command, on}))
        LogPlannerInfo(std::string("Path planner: the console command is dropped, too many wait: ") +
                           COMMAND_NAMES[command],
                       __LINE__);
}

void PathPlannerSystem::ApplyCommands()
{
    PendingCommand pending{};
    while (m_pendingCommands.Pop(pending))
    {
        bool replan = true;
        switch (pending.command)
        {
        case CMD_SMOOTH_PATH:
            m_smoothPath = pending.on;
            break;
        case CMD_MERGE_PATH:
            m_mergePath = pending.on;
            break;
        case CMD_CHECK_PATH_MERGE_FIX:
            m_checkPathMergeFix = pending.on;
            break;
        case CMD_SHOW_SPOTS:
            OnShowSpotsCommand(pending.on);
            break;
        case CMD_SHOW_DEBUG_PATH:
            // Only the drawing changes: nothing to plan again.
            m_showDebugPath = pending.on;
            replan = false;
            break;
        case CMD_SHOW_ACTIVE_PATHS:
        case COMMAND_COUNT:
            ShowActivePaths();
            replan = false;
            break;
        }
        if (replan)
            Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
    }
}

void PathPlannerSystem::ShowActivePaths() const
{
    const PathPlannerData* data = GetPathPlannerData();
    if (data == nullptr || !Varn::enable_logs)
        return;
    for (const auto& entry : data->GetPaths())
    {
        std::string line = PlannerText(entry.second->m_name) + " : ";
        for (const auto& owner : entry.second->m_owners)
            line += PlannerText(owner.first) + "|";
        LogPlannerInfo(line, __LINE__);
    }
}

void PathPlannerSystem::OnUpdateAllPathsMsg()
{
    m_logic.UpdateAllPaths(GetPathPlannerData());
    m_logic.SetQueueDrained(false);
    // The grid selectors snap to cells of the graph that just changed.
    Send(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ResetGridSelectorSnappedOriginMsg()));
    Post(Varn::GetTypeId<BossMovementSystem>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
}

void PathPlannerSystem::Update(float dt, float realDt, uint32_t pass)
{
    WorldSystem::Update(dt, realDt, pass);
    ApplyCommands();
    m_timeSinceConnection += dt;
    m_replannedThisFrame = false;
    RemoveOrphanSpots();

    PathPlannerData* data = GetPathPlannerData();
    World* world = GetWorld();
    // Nothing is planned or shown before the mission registers its paths.
    if (data == nullptr || world == nullptr)
        return;
    for (const auto& entry : data->GetPaths())
        UpdatePathDisplay(*entry.second);

    Varn::Grid* grid = world->GetGrid();
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    if (graph == nullptr)
        return;
    if (m_logic.GetSearch() != nullptr)
    {
        RunPendingSearch(*graph);
        m_replannedThisFrame = true;
    }
    if (m_logic.IsIdle())
    {
        if (m_logic.GetRequests().empty() && !m_logic.GetRebuildQueue().empty() && !m_replannedThisFrame)
            RebuildNewestQueuedPath(*graph);
        m_logic.Update(*this, *graph);
    }
}

void PathPlannerSystem::UpdatePathDisplay(PathPlannerSingleData& path)
{
    if (path.m_display && path.m_kind != PathPlannerSingleData::KIND_GHOST && !path.m_points.empty())
    {
        const uint32_t units = CountPathUnits(path);
        uint32_t event = 0;
        if ((units > 0 || m_showAllPaths) && !path.m_shown)
        {
            event = PATH_SHOWN;
            path.m_shown = true;
        }
        else if (units == 0 && !m_showAllPaths && path.m_shown)
        {
            event = PATH_HIDDEN;
            path.m_shown = false;
        }
        if (event != 0)
        {
            const uint32_t record[2] = {::HashString(path.m_name.c_str()), event};
            WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
        }
    }
    if (m_showDebugPath)
        DrawDebugPath(path);
    path.RemoveDeadUnits(*GetWorld());
}

void PathPlannerSystem::DrawDebugPath(const PathPlannerSingleData& path) const
{
    Varn::DebugPrimitiveRenderer& primitives = Varn::DebugPrimitiveRenderer::GetInstance();
    const Varn::Math::Vector3<float> lift(0.0f, 0.0f, 2.0f);
    const Varn::Math::Vector4<float> lineColour(1.0f, 1.0f, 2.0f, 1.0f);
    const Varn::Math::Quaternion<float> upright(1.0f, 0.0f, 0.0f, 0.0f);
    const Varn::Math::Vector3<float> extents(1.0f, 1.0f, 1.0f);
    const float labelColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < path.m_points.size(); ++i)
    {
        const PathPlannerPathPointData& point = path.m_points[i];
        if (i + 1 < path.m_points.size())
            primitives.AddLine(point.m_position + lift, path.m_points[i + 1].m_position + lift, lineColour, 0);
        const Varn::Math::Vector4<float> colour = PlannerPointColour(point.m_flags);
        primitives.AddBox(point.m_position, upright, extents, colour, colour, 0);
        DebugOverlayInjector::GetInstance().AddLabel(point.m_position, Varn::UtfString(std::to_string(i).c_str()),
                                                     labelColour);
    }
}

void PathPlannerSystem::RunPendingSearch(Varn::SparseGraph& graph)
{
    PathSearchCostAStar* search = m_logic.GetSearch();
    PathPlannerData* data = GetPathPlannerData();
    if (search != nullptr && data != nullptr)
    {
        const bool found = search->Search() == PathSearchCostAStar::TARGET_FOUND;
        const Varn::Vector<int32_t> regions = search->GetPath();
        PathPlannerSingleData& path = *data->GetPath(m_logic.GetCurrentPath());
        if (found)
            m_logic.AcceptPath(path, regions.data(), static_cast<uint32_t>(regions.size()), graph);
        else
            HandleBlockedPath(path, *search, graph);
    }
    m_logic.SetIdle(true);
    m_logic.DropSearch();
}

void PathPlannerSystem::RebuildNewestQueuedPath(Varn::SparseGraph& graph)
{
    PathPlannerData* data = GetPathPlannerData();
    PathPlannerHelperLogic::NameList& queue = m_logic.GetRebuildQueue();
    const Varn::UtfString name = queue.back();
    queue.pop_back();
    PathPlannerSingleData& path = *data->GetPath(name);
    RebuildPoints(*this, path, m_logic, graph);
    ReportPathLength(path);
    if (!IsPlaceholderPath(path))
    {
        // Staggered, so that a whole wave does not turn in one frame.
        for (size_t i = 0; i < path.m_units.size(); ++i)
            Post(Varn::GetTypeId<Varn::Cms::Node>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateUnitMsg(name, path.m_units[i])),
                 static_cast<float>(i) / 10.0f);
    }
    m_logic.GetRebuiltPaths().push_back(name);
    if (queue.empty())
    {
        m_logic.SetQueueDrained(true);
        for (const Varn::UtfString& rebuilt : m_logic.GetRebuiltPaths())
            SendPathInfo(*this, *data->GetPath(rebuilt));
        m_logic.GetRebuiltPaths().clear();
    }
}

void PathPlannerSystem::ReportPathLength(const PathPlannerSingleData& path)
{
    World* world = GetWorld();
    MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr;
    Mission* mission = missions != nullptr ? missions->GetMission() : nullptr;
    ReportPathLength(path, mission != nullptr ? mission->GetMapBaseName() : Varn::UtfString(),
                     mission != nullptr ? mission->GetAchievements() : nullptr);
}

void PathPlannerSystem::ReportPathLength(const PathPlannerSingleData& path, const Varn::UtfString& mapBaseName,
                                         AchievementsContainer* achievements)
{
    if (path.m_points.empty())
        return;
    float length = 0.0f;
    for (size_t i = 1; i < path.m_points.size(); ++i)
        length += (path.m_points[i].m_position - path.m_points[i - 1].m_position).Length();
    if (length > LONG_PATH_LENGTH && mapBaseName == LONG_PATH_MAP && achievements != nullptr)
        achievements->UnlockAchievement(LONG_PATH_ACHIEVEMENT, 1);
    if (m_sendPathLength)
    {
        for (const auto& owner : path.m_owners)
            Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PathLengthMsg(owner.first, length)));
    }
}

PathPlannerHelperLogic* World::GetPathPlannerHelperLogic() const noexcept
{
    return m_pathPlannerSystem != nullptr ? &m_pathPlannerSystem->GetHelperLogic() : nullptr;
}
} // namespace Tarvik
