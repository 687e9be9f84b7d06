#include "tarvik/gameplay/mission/Mission.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/MathUtils.h"
#include "varn/ogre/sound/FileSystemOgre.h"
#include "varn/user/Leaderboards.h"
#include "varn/user/UserServices.h"
#include <OgreResourceGroupManager.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace Tarvik
{
const char* const Mission::CORE_BLUEPRINT = "units/alien/core";
const char* const Mission::DEBUG_CUBE_MESH = "meshes/misc/cube.mesh";
const char* const Mission::CULLING_HIERARCHY_FILE = "scripts/culling_hierarchy/culling_hierarchy.dat";

namespace
{
// The console commands in their order of registration.
const char* const MISSION_COMMAND_NAMES[7] = {
    "show_grid", "show_nav_mesh", "win", "lose", "restart", "show_active_mission_chunks", "kill_all_units"};
constexpr float CORE_DISSOLVE_RADIUS = 44.0f;
constexpr float CORE_DISSOLVE_DELAY = 0.1f;
constexpr float CORE_SPAWN_LIFT = 0.3f;
constexpr uint16_t NODE_HIDDEN_FROM_GRID_VIEW = 0x10;
constexpr uint16_t NODE_CORE_AREA = 0x80;
constexpr uint32_t REGION_FLAG_WORD_LINK = 16;

Varn::Cms::NodeId MissionTypeReceiver()
{
    return Varn::GetTypeId<Mission>();
}

void LogMissionLine(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

uint64_t MissionTypeBit(const char* name)
{
    const Varn::UtfString text(name);
    if (!TypeIds::IsRegistered(text))
        return 0;
    return uint64_t(1) << TypeIds::GetId(text);
}

bool CostMaskHas(uint32_t mask, const char* costType)
{
    return (mask & (1u << (Varn::NavMeshCostIds::GetTypeId(costType) & 31u))) != 0;
}

// The grid view's colour of a node for the argument; null for none.
const char* GridColour(const Varn::UtfString& argument, const Varn::GraphNode& node, size_t edges)
{
    const uint16_t flags = node.m_flags;
    if (argument == "1")
    {
        // By how many edges leave the node.
        static const char* const BY_EDGES[] = {"color/blue", "color/green", "color/yellow", "color/orange",
                                               "color/white"};
        return edges > 4 ? "color/red" : BY_EDGES[edges];
    }
    if (argument == "2")
        return (flags & 0x4) != 0 ? "color/red" : (flags & 0x8) != 0 ? "color/green" : "color/white";
    if (argument == "3")
        return (flags & 0x2) != 0 ? "color/yellow" : (flags & 0x20) != 0 ? "color/red" : "color/white";
    if (argument == "4")
        return node.m_obstacleEntity == Varn::Entity::INVALID_ID ? "color/white" : "color/red";
    if (argument == "5")
        return (flags & 0x40) != 0 ? "color/blue" : "color/white";
    if (argument == "6")
        return (flags & 0x200) != 0 ? "color/orange" : "color/white";
    if (argument == "7")
        return (flags & 0x400) != 0 ? "color/blue" : "color/white";
    if (argument == "8")
        return (flags & 0x4000) != 0 ? "color/orange" : "color/white";
    return nullptr;
}

const char* CostMaskColour(uint32_t mask)
{
    if (CostMaskHas(mask, "tower"))
        return "color/red";
    if (CostMaskHas(mask, "laser_fence"))
        return "color/white";
    if ((mask & 0x20000000u) != 0)
        return "color/yellow";
    return nullptr;
}

const char* BlockerColour(const Varn::NavMesh& region)
{
    if ((region.m_type & 0x8) != 0)
        return "color/gray";
    // A region of one obstacle node carries that node's occupancy and cost mask.
    if (region.m_containsObstacle != 0 && region.m_nodes.size() == 1)
    {
        const char* colour = CostMaskColour(region.m_costTag);
        return colour != nullptr ? colour : "color/orange";
    }
    if (region.m_containsObstacle == 0)
        return "color/blue";
    if (region.m_type == REGION_FLAG_WORD_LINK)
        return "color/red";
    if (const char* colour = CostMaskColour(region.m_costTag))
        return colour;
    return CostMaskHas(region.m_costTag, "chunk") ? "color/red" : "color/green";
}
} // namespace

Mission::Mission(World* world, EntitySystem* entitySystem)
    : m_world(world), m_entitySystem(entitySystem), m_flow(new MissionFlow())
{
    RegisterCommands();
    RegisterHandlers();
    // The cost types' culling ranks come from the data; a game without the
    // file culls by registration order.
    if (Ogre::ResourceGroupManager::getSingletonPtr() != nullptr)
    {
        Varn::FileSystemOgre files("General");
        Varn::NavMeshCostIds::LoadCullingHierarchy(files, CULLING_HIERARCHY_FILE);
    }
}

Mission::~Mission()
{
    WaitForSaveGatherings();
    m_achievements = nullptr;
    // Each mission starts from empty libraries.
    SplineLibrary::Instance().Clear();
    NavigationGraphLibrary::Instance().Clear();
    HideGridView();
    HideBlockerView();
    for (int32_t i = 6; i >= 0; --i)
        m_commandHandles[i].reset();
    MissionCmd dropped;
    while (m_commands.Pop(dropped) || m_actions.Pop(dropped))
    {
    }
}

void Mission::RegisterCommands()
{
    const int32_t kinds[7] = {
        MissionCmd::GRID_VIEW,          MissionCmd::BLOCKER_VIEW,  MissionCmd::WIN, MissionCmd::LOSE, -1,
        MissionCmd::SHOW_ACTIVE_CHUNKS, MissionCmd::KILL_ALL_UNITS};
    for (int32_t i = 0; i < 7; ++i)
    {
        const int32_t kind = kinds[i];
        Varn::Console::CommandHandler handler;
        if (kind < 0)
            // restart only posts a message for the router's next update.
            handler = [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&) { Restart(); };
        else
            handler = [this, kind](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
            { PushCommand(kind, words.size() > 1 ? words[1] : Varn::UtfString()); };
        m_commandHandles[i].reset(new Varn::ConsoleCommandHandle(MISSION_COMMAND_NAMES[i], handler));
    }
    for (int32_t i : {0, 1, 5, 6})
        if (Varn::Cmd* cmd = m_commandHandles[i]->GetCmd())
            cmd->AddArgument(MISSION_COMMAND_NAMES[i]);
}

void Mission::RegisterHandlers()
{
    RegisterHandler(Varn::GetTypeId<RequestCoreIdMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        Send(message.GetSender(), Varn::IntrusivePtr<Varn::Cms::Message>(
                                                      new CoreIdMsg(Varn::Entity(m_coreEntity))));
                    });
    RegisterHandler(Varn::GetTypeId<InitialDataMsg>(), [this](Varn::Cms::Message& message)
                    { OnInitialData(static_cast<InitialDataMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<LoadCoreMsg>(),
                    [this](Varn::Cms::Message&) { SpawnCore(m_coreSpawnPosition, m_coreSpawnOrientation); });
    RegisterHandler(Varn::GetTypeId<LoadPlayersMsg>(), [this](Varn::Cms::Message&)
                    { SpawnSpaceships(m_playerSpawnPosition, m_playerSpawnOrientation); });
    RegisterHandler(Varn::GetTypeId<RestartMissionMsg>(), [this](Varn::Cms::Message&) { Restart(); });
    RegisterHandler(Varn::GetTypeId<MissionSuccessMsg>(),
                    [this](Varn::Cms::Message& message) { OnMissionSuccess(message.GetSender()); });
    RegisterHandler(Varn::GetTypeId<MissionFailedMsg>(),
                    [this](Varn::Cms::Message& message) { OnMissionFailed(message.GetSender()); });
}

void Mission::PushCommand(int32_t kind, const Varn::UtfString& argument)
{
    MissionCmd command;
    command.kind = kind;
    command.argument = argument;
    const bool view = kind == MissionCmd::GRID_VIEW || kind == MissionCmd::BLOCKER_VIEW;
    if (!(view ? m_commands.Push(command) : m_actions.Push(command)))
        LogMissionLine("Mission: the console command is dropped: too many commands wait for the next update");
}

void Mission::Update(float dt)
{
    m_flow->Update(dt);
    ProcessCommands();
}

void Mission::ProcessCommands()
{
    MissionCmd command;
    while (m_commands.Pop(command))
        ApplyCommand(command);
    while (m_actions.Pop(command))
        ApplyCommand(command);
}

void Mission::ApplyCommand(const MissionCmd& command)
{
    switch (command.kind)
    {
    case MissionCmd::GRID_VIEW:
        if (command.argument == "0")
            HideGridView();
        else
            ShowGridView(command.argument);
        break;
    case MissionCmd::BLOCKER_VIEW:
        if (command.argument == "0")
            HideBlockerView();
        else
            ShowBlockerView(command.argument);
        break;
    case MissionCmd::WIN:
        Send(MissionTypeReceiver(), Varn::IntrusivePtr<Varn::Cms::Message>(new MissionSuccessMsg()));
        break;
    case MissionCmd::LOSE:
        Send(MissionTypeReceiver(), Varn::IntrusivePtr<Varn::Cms::Message>(new MissionFailedMsg()));
        break;
    case MissionCmd::SHOW_ACTIVE_CHUNKS:
        m_flow->PrintActiveChunks();
        break;
    case MissionCmd::KILL_ALL_UNITS:
        KillAllUnits();
        break;
    default:
        break;
    }
}

const char* Mission::DescribeOutcomeSender(Varn::Cms::NodeId sender, bool won) const
{
    if (sender != Varn::Cms::INVALID_NODE_ID && sender == GetId())
        return won ? "the console command win" : "the console command lose";
    const MissionService* service = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    if (service != nullptr && sender == service->GetId())
        return won ? "a script's MissionSucceed" : "a script's MissionFailed";
    return won ? "the mission flow reached its end" : "a message of the game";
}

const HealthInstance* Mission::FindCoreHealth() const
{
    return m_world != nullptr && m_coreEntity != Varn::Entity::INVALID_ID
               ? m_world->FindHealth(Varn::Entity(m_coreEntity))
               : nullptr;
}

bool Mission::IsCoreDestroyed() const
{
    const HealthInstance* core = FindCoreHealth();
    return core != nullptr && (core->HasFlag(HealthInstance::FLAG_DEAD) || !(core->m_health > 0.0f));
}

void Mission::OnMissionSuccess(Varn::Cms::NodeId sender)
{
    if (m_failed)
        return;
    if (m_won)
        return;
    m_won = true;
    LogMissionLine("Mission " + std::string(m_mapName.c_str()) +
                   " is won: " + DescribeOutcomeSender(sender, true));
    const float score = ScoreMission();
    // Without the core's health record the mission is still won (its
    // score has no core part): the game must not stay running.
    Post(Varn::Cms::LINK_ALL | Varn::HashString("ListenServerState"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new MissionSuccessMsg()));
    UploadScore(score);
}

Varn::UtfString Mission::GetLeaderboardName() const
{
    const Player* lead = m_world != nullptr ? m_world->FindLeadPlayer() : nullptr;
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    const CampaignFlow* campaign = lead != nullptr && campaigns != nullptr
                                       ? campaigns->GetCampaignFlow(lead->GetInfo().GetCurrentCampaignName())
                                       : nullptr;
    const MissionRule* rule = campaign != nullptr ? campaign->FindMissionRule(m_mapName) : nullptr;
    return rule != nullptr ? rule->GetLeaderboardName() : Varn::UtfString("error");
}

bool Mission::IsScoreUploaded(int32_t score, float playedSeconds, bool userContent, bool survival)
{
    if (userContent)
        return true;
    // Scores out of reach and quick story runs stay off the boards.
    if (survival)
        return score < SCORE_UPLOAD_LIMIT;
    return score < SCORE_UPLOAD_LIMIT && playedSeconds > STORY_UPLOAD_MIN_SECONDS;
}

void Mission::UploadScore(float score)
{
    const Player* lead = m_world != nullptr ? m_world->FindLeadPlayer() : nullptr;
    if (lead == nullptr)
        return;
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    const CampaignFlow* campaign =
        campaigns != nullptr ? campaigns->GetCampaignFlow(lead->GetInfo().GetCurrentCampaignName()) : nullptr;
    const bool userContent = campaign != nullptr && campaign->is_user_content;
    float played = 0.0f;
    if (const Statistics* statistics = lead->GetStatistics())
        played = statistics->GetBuildingsStatistic().time_in_ghost +
                 statistics->GetBuildingsStatistic().time_in_fighter;
    const int32_t points = Varn::Math::TruncateToInt32(score);
    if (!IsScoreUploaded(points, played, userContent, m_flow->IsSurvival()))
    {
        LogMissionLine("Mission score " + std::to_string(points) + " after " +
                       std::to_string(static_cast<int32_t>(played)) + " s stays off the leaderboard " +
                       GetLeaderboardName().c_str());
        return;
    }
    Varn::Leaderboards* boards = Varn::UserServices::GetLeaderboards();
    if (boards == nullptr)
        return;
    Varn::LeaderboardScore entry;
    entry.score = points;
    const Varn::UtfString board = GetLeaderboardName();
    LogMissionLine("Mission score " + std::to_string(points) + " uploaded to the leaderboard " +
                   board.c_str());
    boards->UploadScore(lead->GetInfo().GetUser(), board, 1, &entry);
}

const StatisticsInfo& Mission::FindScoringParameters() const
{
    static const StatisticsInfo defaults;
    const Player* lead = m_world != nullptr ? m_world->FindLeadPlayer() : nullptr;
    const CampaignsDb* campaigns = CampaignsDb::GetInstance();
    const CampaignFlow* campaign = lead != nullptr && campaigns != nullptr
                                       ? campaigns->GetCampaignFlow(lead->GetInfo().GetCurrentCampaignName())
                                       : nullptr;
    // The map's own parameters, else the campaign's.
    return campaign != nullptr ? campaign->GetStatisticsInfo(GetMapBaseName()) : defaults;
}

float Mission::ScoreMission()
{
    float last = 0.0f;
    if (m_world == nullptr)
        return last;
    const HealthInstance* core = FindCoreHealth();
    const StatisticsInfo& parameters = FindScoringParameters();
    const float coreShare =
        core != nullptr && core->m_maxHealth > 0.0f ? core->m_health / core->m_maxHealth : 0.0f;
    float fenceLength = 0.0f;
    if (const TowerManager* towers = m_world->GetTowerManager())
        for (const TowerManager::LaserFenceRecord& record : towers->GetLaserFences())
            fenceLength += (record.fence.m_endTo - record.fence.m_startFrom).Length();
    Varn::Vector<const Statistics*> everybody;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (player && player->GetStatistics() != nullptr)
            everybody.push_back(player->GetStatistics());
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        Statistics* statistics = player ? player->GetStatistics() : nullptr;
        if (statistics == nullptr)
            continue;
        statistics->SetCoreHealth(coreShare);
        statistics->SetLaserFenceLength(fenceLength);
        const float score =
            ComputeMissionScore(*statistics, parameters, m_flow->IsSurvival(), coreShare, everybody);
        statistics->SetScore(score);
        statistics->Freeze();
        last = score;
        LogMissionLine("Mission score of " + std::string(player->GetInfo().GetUserId().c_str()) + ": " +
                       std::to_string(Varn::Math::TruncateToInt32(score)));
    }
    return last;
}

void Mission::OnMissionFailed(Varn::Cms::NodeId sender)
{
    // The log tells a loss once, and none after the win (the mission stays
    // won; the loss is still marked and passed on).
    if (!m_won && !m_failed)
    {
        // Whoever asked, a core without health is what lost the mission.
        const std::string cause = IsCoreDestroyed() ? std::string("the core is destroyed (") +
                                                          DescribeOutcomeSender(sender, false) + ")"
                                                    : std::string(DescribeOutcomeSender(sender, false));
        LogMissionLine("Mission " + std::string(m_mapName.c_str()) + " is lost: " + cause);
    }
    m_failed = true;
    Post(Varn::Cms::LINK_ALL | Varn::HashString("ListenServerState"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new MissionFailedMsg()));
}

void Mission::OnInitialData(const InitialDataMsg& message)
{
    m_playerSpawnPosition = message.m_playerPosition;
    m_playerSpawnOrientation = message.m_playerOrientation;
    if (!m_loadedFromSave && !message.m_playerSpawnFromScript)
        SpawnSpaceships(m_playerSpawnPosition, m_playerSpawnOrientation);
    m_coreSpawnPosition = message.m_corePosition;
    m_coreSpawnOrientation = message.m_coreOrientation;
    if (!message.m_coreSpawnFromScript)
    {
        SpawnCore(m_coreSpawnPosition, m_coreSpawnOrientation);
        Post(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(
                 new DissolveEntitiesInRadiusMsg(Varn::Entity(m_coreEntity), CORE_DISSOLVE_RADIUS)),
             CORE_DISSOLVE_DELAY);
        return;
    }
    if (m_world == nullptr)
        return;
    // The level placed its own core: the first moving entity typed "core".
    const uint64_t coreBit = MissionTypeBit("core");
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> entities;
    state->GetAllEntities(entities);
    for (const Varn::Entity entity : entities)
    {
        const TypeComp* type = state->Get<TypeComp>(entity);
        if (coreBit != 0 && type != nullptr && (type->m_types & coreBit) != 0 &&
            state->Get<MovementComp>(entity) != nullptr)
        {
            m_coreEntity = entity.id;
            // The core's creep ground is the tower tasks' as after a spawn.
            if (InfluenceMap* influence = m_world->GetInfluenceMap())
                influence->CreateInfluence(m_coreEntity);
            // What hung on the saved core at its points is switched off.
            if (Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(entity))
                for (uint32_t i = 0; i < skeleton->GetAttachmentCount(); ++i)
                    skeleton->GetAttachment(i)->Disable();
            break;
        }
    }
    if (DifficultyDb* difficulties = DifficultyDb::GetInstance())
        difficulties->ApplyCoreHealth();
    LogMissionLine("Mission " + std::string(m_mapName.c_str()) + " takes the core it holds, " +
                   DescribeCoreHealth());
    SetPlayersCore();
    Send(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new CoreIdMsg(Varn::Entity(m_coreEntity))));
}

std::string Mission::DescribeCoreHealth() const
{
    const HealthInstance* core = FindCoreHealth();
    if (core == nullptr)
        return "without the core's health";
    return Varn::UtfString::Format("with the core's health at %.0f of %.0f",
                                   static_cast<double>(core->m_health),
                                   static_cast<double>(core->m_maxHealth))
        .c_str();
}

void Mission::SpawnCore(const Varn::Math::Vector3<float>& position,
                        const Varn::Math::Quaternion<float>& orientation)
{
    if (m_world == nullptr)
        return;
    Varn::Math::Transform transform;
    transform.position = Varn::Math::Vector3<float>(position.x, position.y, position.z + CORE_SPAWN_LIFT);
    transform.orientation = orientation;
    const uint32_t blueprintHash = Varn::HashString(CORE_BLUEPRINT);
    const Varn::Entity core = m_world->CreateRootEntityFromBlueprint(blueprintHash, transform, 0);
    if (!core.IsValid())
    {
        Varn::Log((std::string("Error: Mission: the core blueprint ") + CORE_BLUEPRINT + " could not be made")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return;
    }
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    // The core and what it carries (its shield) stand on the players' side.
    NodeCompound(m_world, core.id).SetTeam(2);
    m_coreEntity = core.id;
    if (state->Get<Varn::NodeCullerComp>(core) != nullptr)
        state->RemoveComponent(core, Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>());

    ReserveCoreArea();
    if (DifficultyDb* difficulties = DifficultyDb::GetInstance())
        difficulties->ApplyCoreHealth();
    LogMissionLine("Mission " + std::string(m_mapName.c_str()) + " spawns the core, " + DescribeCoreHealth());
    SetPlayersCore();
    Send(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new CoreIdMsg(Varn::Entity(m_coreEntity))));
}

void Mission::ReserveCoreArea()
{
    if (m_world == nullptr)
        return;
    // The nodes around the core are its own: nothing is built there.
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->Find(CORE_BLUEPRINT) : nullptr;
    const Varn::NodeCullerComp* culler =
        blueprint != nullptr ? blueprint->FindComponent<Varn::NodeCullerComp>() : nullptr;
    Varn::SparseGraph* graph = m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    if (culler == nullptr || graph == nullptr || graph->GetCellSize() == 0)
        return;
    const float cell = static_cast<float>(graph->GetCellSize());
    const int32_t n = static_cast<int32_t>((static_cast<float>(culler->m_size) - 2.0f) / cell);
    const float reach = static_cast<float>(n) * cell;
    for (int32_t i = -n; i <= n; ++i)
        for (int32_t j = -n; j <= n; ++j)
        {
            const float e = static_cast<float>(i) * cell;
            const float f = static_cast<float>(j) * cell;
            if (reach + 1.0f < std::sqrt(e * e + f * f))
                continue;
            Varn::GraphNode& node = graph->FindNodeAt(Varn::Math::Vector3<float>(
                m_coreSpawnPosition.x + e, m_coreSpawnPosition.y + f, m_coreSpawnPosition.z));
            if (node.IsValid())
                node.m_flags = static_cast<uint16_t>(node.m_flags | NODE_CORE_AREA);
        }
}

void Mission::SetPlayersCore()
{
    if (m_world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        if (PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr)
            controller->SetCoreEntity(m_coreEntity);
}

void Mission::SpawnSpaceships(const Varn::Math::Vector3<float>& position,
                              const Varn::Math::Quaternion<float>& orientation)
{
    if (m_world == nullptr)
        return;
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    const Varn::Math::Vector3<float> offset = orientation * Varn::Math::Vector3<float>(10.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < players.size(); ++i)
    {
        PlayerControllerCompound* controller = players[i] ? players[i]->GetGameController() : nullptr;
        if (controller == nullptr)
            continue;
        Varn::Math::Vector3<float> place = position;
        if (players.size() == 2)
            place = i == 0 ? position + offset : position - offset;
        controller->SpawnSpaceship(place, orientation);
        if (PlayerControllerData* data = controller->GetPlayerControllerData())
            data->SetLeadingPlayer(players.size() == 1 || players[i]->GetInfo().is_leading_player);
        controller->SetCoreEntity(m_coreEntity);
    }
    Send(Varn::HashString("HudManager"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ShowHudMsg(SPAWN_HUD_MASK)));
}

void Mission::CreateAchievements()
{
    m_achievements = nullptr;
    m_achievements = new AchievementsCommonContainer(m_world);
    m_achievements->CreateAchievements();
}

void Mission::KillAllUnits()
{
    if (m_world == nullptr)
        return;
    const uint64_t tower = MissionTypeBit("tower");
    const uint64_t units = MissionTypeBit("ground_unit") | MissionTypeBit("air_unit");
    DamageService damage(m_world);
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::Vector<Varn::Entity> entities;
    state->GetAllEntities(entities);
    for (const Varn::Entity entity : entities)
    {
        const TypeComp* type = state->Get<TypeComp>(entity);
        // The players' own ships are air units too; they are not the enemy's.
        if (type == nullptr || entity.id == m_coreEntity || (type->m_types & tower) != 0 ||
            (type->m_types & units) == 0 || m_world->FindPlayerByEntity(entity.id) != nullptr)
            continue;
        damage.AddDamage(entity.id, FLT_MAX, "melee");
    }
}

void Mission::Restart()
{
    Post(Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(MissionUrl(GetMapBaseName()))));
}

Varn::UtfString Mission::GetMapBaseName() const
{
    const std::string path(m_gameDataPath.c_str());
    const size_t slash = path.rfind('/');
    return Varn::UtfString(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
}

// ---- Debug views ----

uint32_t Mission::CreateDebugCube(const Varn::Math::Vector3<float>& position,
                                  const Varn::Math::Vector3<float>& scale, const char* material)
{
    Varn::Math::Transform transform;
    transform.position = position;
    transform.scale = scale;
    const Varn::Entity cube = m_world->CreateRootNodeEntity(transform);
    if (!cube.IsValid())
        return Varn::Entity::INVALID_ID;
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (Varn::RenderableDescComp* desc = state->Add<Varn::RenderableDescComp>(cube))
    {
        desc->m_mesh = Varn::IdString(DEBUG_CUBE_MESH);
        if (material != nullptr)
            desc->m_material = Varn::IdString(material);
        // The renderer culls by the entity's bounds: without them the cube
        // is never in view.
        if (Varn::BoundsManager* bounds = m_world->GetBoundsManager())
            bounds->CreateBoundsForEntity(*state, cube);
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
            proxies->CreateMeshProxy(cube, *desc);
    }
    return cube.id;
}

void Mission::DestroyViewEntities(Varn::Vector<uint32_t>& entities)
{
    if (m_world != nullptr)
        for (const uint32_t id : entities)
            if (m_world->IsEntityAlive(Varn::Entity(id)))
                m_world->DestroyEntity(Varn::Entity(id));
    entities.clear();
}

void Mission::ShowGridView(const Varn::UtfString& argument)
{
    HideGridView();
    Varn::SparseGraph* graph =
        m_world != nullptr && m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    if (graph == nullptr)
        return;
    const Varn::Math::Vector3<float> scale(0.8f, 0.8f, 0.2f);
    for (int32_t i = 0; i < graph->GetNodeCount(); ++i)
    {
        const Varn::GraphNode& node = graph->GetNode(i);
        if (!node.IsValid() || (node.m_flags & NODE_HIDDEN_FROM_GRID_VIEW) != 0)
            continue;
        const uint32_t cube = CreateDebugCube(node.m_position, scale,
                                              GridColour(argument, node, graph->GetNodeEdges(i).size()));
        if (cube != Varn::Entity::INVALID_ID)
            m_gridViewEntities.push_back(cube);
    }
}

void Mission::HideGridView()
{
    DestroyViewEntities(m_gridViewEntities);
}

void Mission::ShowBlockerView(const Varn::UtfString& argument)
{
    HideBlockerView();
    Varn::SparseGraph* graph =
        m_world != nullptr && m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    if (graph == nullptr)
        return;
    int32_t regions = 0;
    int32_t edges = 0;
    for (int32_t id = 0; id < graph->GetRegionSlotCount(); ++id)
    {
        const Varn::NavMesh* region = graph->GetRegion(id);
        if (region == nullptr || (argument != "2" && region->m_type == REGION_FLAG_WORD_LINK))
            continue;
        ++regions;
        const Varn::Math::Vector3<float> scale((static_cast<float>(region->m_sizeX) - 0.75f) * 0.25f,
                                               (static_cast<float>(region->m_sizeY) - 0.75f) * 0.25f,
                                               region->m_containsObstacle == 0 ? 0.2f : 0.5f);
        const uint32_t cube = CreateDebugCube(region->m_centre, scale, BlockerColour(*region));
        if (cube != Varn::Entity::INVALID_ID)
            m_blockerViewEntities.push_back(cube);
        for (const Varn::GraphEdge& edge : graph->GetRegionEdges(id))
        {
            ++edges;
            const Varn::Math::Vector3<float> at(edge.m_point.x, edge.m_point.y, edge.m_point.z + 1.0f);
            const uint32_t mark =
                CreateDebugCube(at, Varn::Math::Vector3<float>(0.2f, 0.2f, 0.2f),
                                (edge.m_flags & 0x60) != 0 ? "color/yellow" : "color/white");
            if (mark != Varn::Entity::INVALID_ID)
                m_blockerViewEntities.push_back(mark);
        }
    }
    LogMissionLine("Regions count " + std::to_string(regions));
    LogMissionLine("Edges count " + std::to_string(edges));
}

void Mission::HideBlockerView()
{
    DestroyViewEntities(m_blockerViewEntities);
}

void Mission::StartConfiguredViews()
{
    Varn::UtfString grid("0");
    Varn::UtfString blockers("0");
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetString("show_grid", grid, "0");
        config->GetString("show_nav_mesh", blockers, "0");
    }
    if (grid != "0")
        ShowGridView(grid);
    if (blockers != "0")
        ShowBlockerView(blockers);
}

void Mission::StartMissionDifficulty(const Varn::UtfString& campaignName)
{
    if (m_world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        if (player)
            player->CreateStatistics(m_mapName);
    }
    DifficultyDb* difficulties = DifficultyDb::GetInstance();
    if (difficulties == nullptr)
        return;
    // The leading player's choice for the campaign, else the one chosen
    // last; selecting it again also undoes a survival mission's advance.
    Varn::UtfString chosen = difficulties->GetDifficultyName();
    if (const Player* lead = m_world->FindLeadPlayer())
    {
        const SingleCampaignProgress* progress = lead->GetInfo().GetCampaignProgress(campaignName);
        if (progress != nullptr && !progress->difficulty.empty())
            chosen = progress->difficulty;
    }
    difficulties->SetDifficulty(chosen);
    difficulties->ApplyToWorld(m_world);
    if (!Varn::enable_logs)
        return;
    const DifficultyDef* current = difficulties->GetCurrent();
    const std::string text = current != nullptr
                                 ? std::string("Difficulty \"") + current->name.c_str() +
                                       "\" applied to the world of mission \"" + m_mapName.c_str() + "\""
                                 : std::string("No difficulty \"") + chosen.c_str() +
                                       "\" is loaded; the world of mission \"" + m_mapName.c_str() +
                                       "\" keeps its values";
    Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

bool Mission::LoadEntities(Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    if (m_world == nullptr)
        return false;
    return ReadLevelEntities(*m_world, stream, source, false, m_entitySystem);
}
} // namespace Tarvik
