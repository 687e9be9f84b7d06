#include "tarvik/gameplay/GameplaySystems.h"

#include "tarvik/gameplay/ConsoleSwitch.h"
#include "tarvik/gameplay/BossMovement.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr float BOSS_SYSTEM_EPSILON = 1.1920929e-7f;
constexpr float BOSS_SYSTEM_PI = 3.1415927f;
// A boss's path requests repeat every second while it moves.
constexpr float BOSS_REQUEST_INTERVAL = 1.0f;
constexpr const char* BOSS_ROUTE_MATERIAL = "effects/path_boss";
// Debug shapes are queued every simulation step and live a little longer,
// so that frames drawn between two steps show them too (milliseconds).
constexpr int64_t BOSS_DRAW_LIFETIME = 50;

Varn::Node* BossSystemNode(World* world, uint32_t entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetNode(Varn::Entity(entity));
}

Vec3 BossLifted(const Vec3& point, float height)
{
    return Vec3(point.x, point.y, point.z + height);
}

// Counts the steps under way on a movement while it lives.
class SteppingScope
{
public:
    explicit SteppingScope(int32_t& count) : m_count(count) { ++m_count; }
    ~SteppingScope() { --m_count; }
    SteppingScope(const SteppingScope&) = delete;
    SteppingScope& operator=(const SteppingScope&) = delete;

private:
    int32_t& m_count;
};

// The path kind the path displays draw boss routes as.
constexpr int32_t BOSS_ROUTE_PATH_TYPE = 3;
} // namespace

BossMovementSystem::BossMovementSystem(World* world)
    : WorldSystem(world), m_graphCommand(new Varn::ConsoleCommandHandle()),
      m_pathCommand(new Varn::ConsoleCommandHandle())
{
    RegisterHandler(Varn::GetTypeId<InitBossMovementMsg>(), [this](Varn::Cms::Message& message)
                    { OnInit(static_cast<const InitBossMovementMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RemoveBossMovementMsg>(), [this](Varn::Cms::Message& message)
                    { DropMovement(static_cast<const RemoveBossMovementMsg&>(message).m_entity.id); });
    RegisterHandler(Varn::GetTypeId<RequestSplineNameForBossMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& request = static_cast<const RequestSplineNameForBossMsg&>(message);
                        const BossMovement* movement = FindMovement(request.m_entity.id);
                        if (movement != nullptr && message.GetSender() != Varn::Cms::INVALID_NODE_ID)
                            Send(message.GetSender(), Varn::IntrusivePtr<Varn::Cms::Message>(
                                                          new SplineNameForBossMsg(movement->m_name)));
                    });
    RegisterHandler(Varn::GetTypeId<ShowBossPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (BossMovement* movement = FindMovement(static_cast<ShowBossPathMsg&>(message).m_boss))
                            SetPathVisible(*movement, true);
                    });
    RegisterHandler(Varn::GetTypeId<HideBossPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (BossMovement* movement =
                                FindMovement(static_cast<HideBossPathMsg&>(message).m_entity.id))
                            SetPathVisible(*movement, false);
                    });
    RegisterHandler(Varn::GetTypeId<UpdateAllPathsMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        Varn::Vector<uint32_t> bosses;
                        for (const auto& entry : m_movements)
                            if (entry.second->m_replans != 0)
                                bosses.push_back(entry.first);
                        for (const uint32_t boss : bosses)
                            if (BossMovement* movement = FindMovement(boss))
                                Advance(*movement);
                    });
    RegisterHandler(Varn::GetTypeId<RequestBossPathMsg>(), [this](Varn::Cms::Message& message)
                    { OnRequest(static_cast<RequestBossPathMsg&>(message).m_boss); });
    RegisterHandler(Varn::GetTypeId<RejectPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (BossMovement* movement = FindMovement(static_cast<RejectPathMsg&>(message).m_boss))
                            movement->RejectPath();
                    });
    RegisterHandler(Varn::GetTypeId<AcceptPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (BossMovement* movement = FindMovement(static_cast<AcceptPathMsg&>(message).m_boss))
                            movement->AcceptPath();
                    });

    m_graphCommand->Register("show_boss_graph",
                             [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                             { m_showGraph = words.size() >= 2 && IsConsoleSwitchOn(words[1]); });
    m_pathCommand->Register("show_boss_path",
                            [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                            { m_showPath = words.size() >= 2 && IsConsoleSwitchOn(words[1]); });
    m_showGraph = ReadConsoleSwitch("show_boss_graph");
    m_showPath = ReadConsoleSwitch("show_boss_path");
}

BossMovementSystem::~BossMovementSystem()
{
    // The movements refer to the accepted paths: they go first.
    m_movements.clear();
    m_retired.clear();
    m_acceptedPaths.clear();
    m_graphCommand->Unregister();
    m_pathCommand->Unregister();
}

BossMovement* BossMovementSystem::FindMovement(uint32_t entity) const
{
    const auto found = m_movements.find(entity);
    return found != m_movements.end() ? found->second.get() : nullptr;
}

BossGraph* BossMovementSystem::FindAcceptedPath(uint32_t entity) const
{
    const auto found = m_acceptedPaths.find(entity);
    return found != m_acceptedPaths.end() ? found->second.get() : nullptr;
}

void BossMovementSystem::OnInit(const InitBossMovementMsg& message)
{
    const NavigationGraph* graph = NavigationGraphLibrary::Instance().Find(message.m_graphName);
    if (graph == nullptr)
        return;
    const uint32_t boss = message.m_entity.id;
    DropMovement(boss);
    std::unique_ptr<BossGraph>& accepted = m_acceptedPaths[boss];
    if (!accepted)
        accepted.reset(new BossGraph(boss, message.m_target.id, *graph, ParseCollisionGroups(message.m_collisionGroup),
                                    GetWorld()));
    else
        accepted->m_boss = boss;
    std::unique_ptr<BossMovement> movement(new BossMovement(
        boss, message.m_target.id, GetWorld(), message.m_firstNumber, message.m_dangerZoneWidth,
        message.m_pathWidth, message.m_flag ? 1 : 0, *accepted));
    BossMovement& stored = *movement;
    m_movements[boss] = std::move(movement);
    if (!RestoreState(stored))
        Advance(stored);
}

void BossMovementSystem::DropMovement(uint32_t boss)
{
    const auto found = m_movements.find(boss);
    if (found == m_movements.end())
        return;
    // A script told of the boss's next node may remove or set up the boss
    // again while its movement is still being stepped: that one waits for
    // the next update to go.
    if (m_stepping > 0)
        m_retired.push_back(std::move(found->second));
    m_movements.erase(found);
}

void BossMovementSystem::OnRequest(uint32_t boss)
{
    BossMovement* movement = FindMovement(boss);
    if (movement == nullptr)
        return;
    Post(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new RequestBossPathMsg(boss)), BOSS_REQUEST_INTERVAL);
    if (movement->m_arrivalRadius < movement->DistanceToCurrentNode())
        Propose(*movement, movement->IsFarFromAllNodes());
}

void BossMovementSystem::Update(float, float, uint32_t)
{
    if (m_stepping == 0)
        m_retired.clear();
    if (m_showGraph)
        for (const auto& entry : m_movements)
            DrawGraph(*entry.second);
    if (m_showPath)
        for (const auto& entry : m_movements)
            DrawRoute(*entry.second);
    Varn::Vector<uint32_t> bosses;
    for (const auto& entry : m_movements)
        bosses.push_back(entry.first);
    for (const uint32_t boss : bosses)
    {
        // An advance may make a script remove a movement.
        BossMovement* movement = FindMovement(boss);
        if (movement != nullptr && movement->m_arrivalRadius >= movement->DistanceToCurrentNode())
            Advance(*movement);
    }
}

void BossMovementSystem::Advance(BossMovement& movement)
{
    const SteppingScope stepping(m_stepping);
    if (movement.m_path.size() >= 2 && movement.m_replans == 0)
        movement.BurnEdge(movement.m_path[0], movement.m_path[1]);
    BossRoute route;
    Varn::Vector<Vec3> blockers;
    const int32_t status = movement.m_accepted.FindPath(-1, movement.m_burnedEdges, false, route, blockers);
    ClearBlockers(movement.m_accepted, blockers);
    if (route.size() < 2)
        return;
    if (status == BossGraph::FOUND)
    {
        if (movement.m_replans == 0)
        {
            movement.BurnEdge(route[0], route[1]);
            for (const BossEdge& edge : movement.m_burnedEdges)
                movement.m_accepted.RemoveEdge(edge.a, edge.b);
        }
        movement.m_path = route;
        movement.m_currentPathPoint = 1;
    }
    else
        movement.ResumeOnPath(route);
    NotifyNextNode(movement, BOSS_SYSTEM_UPDATE);
    Publish(movement);
    ApplyToMovement(movement);
}

void BossMovementSystem::Propose(BossMovement& movement, bool far)
{
    const SteppingScope stepping(m_stepping);
    const BossRoute current = movement.m_accepted.m_path;
    if (current.empty())
        return;
    World* world = GetWorld();
    Varn::Node* bossNode = BossSystemNode(world, movement.m_boss);
    size_t ahead = 0;
    if (bossNode != nullptr)
    {
        const Vec3 position = bossNode->UpdateAndGetDerivedPosition();
        for (size_t k = 0; k + 1 < current.size(); ++k)
        {
            const Vec3* a = movement.m_accepted.NodePosition(current[k]);
            const Vec3* b = movement.m_accepted.NodePosition(current[k + 1]);
            if (a != nullptr && b != nullptr && ProjectOnSegment(*a, *b, position))
            {
                ahead = k + 1;
                break;
            }
        }
    }
    BossRoute route;
    Varn::Vector<Vec3> blockers;
    const int32_t status = movement.m_proposed->FindPath(current[ahead], movement.m_burnedEdges, far, route, blockers);
    ClearBlockers(*movement.m_proposed, blockers);
    if (current.size() > 1 && bossNode != nullptr && movement.m_currentPathPoint >= 0 &&
        static_cast<size_t>(movement.m_currentPathPoint) < current.size())
    {
        const Vec3 position = bossNode->UpdateAndGetDerivedPosition();
        const Vec3* next = movement.m_accepted.NodePosition(current[static_cast<size_t>(movement.m_currentPathPoint)]);
        if (next != nullptr && movement.m_accepted.IsBlocked(position, *next))
            ClearBlockers(movement.m_accepted, Varn::Vector<Vec3>{position, *next});
    }
    if (route.size() > 1 && status == BossGraph::FOUND)
    {
        Varn::Vector<int32_t> shown;
        if (ahead >= 1)
            shown.push_back(current[ahead - 1]);
        shown.insert(shown.end(), route.begin(), route.end());
        Display(movement, shown, true);
    }
    SaveState(movement);
}

int32_t BossMovementSystem::ClassifyDirection(float x, float y)
{
    if (x < 0.25f && y < -0.85f)
        return FORWARD;
    if (x < 0.25f && y > 0.85f)
        return BACKWARD;
    if (x < -0.85f && y < 0.25f)
        return RIGHT;
    if (x > 0.85f && y < 0.25f)
        return LEFT;
    return UNDEFINED;
}

void BossMovementSystem::NotifyNextNode(BossMovement& movement, int32_t updateType)
{
    if (movement.m_currentPathPoint < 0 || static_cast<size_t>(movement.m_currentPathPoint) >= movement.m_path.size())
        return;
    const size_t at = static_cast<size_t>(movement.m_currentPathPoint);
    const Vec3* next = movement.m_accepted.NodePosition(movement.m_path[at]);
    if (next == nullptr)
        return;
    Varn::Node* bossNode = BossSystemNode(GetWorld(), movement.m_boss);
    const Vec3 bossPosition = bossNode != nullptr ? bossNode->UpdateAndGetDerivedPosition() : *next;
    movement.m_prevDirection = movement.m_currentDirection;
    Vec3 v = bossPosition - *next;
    if (updateType == BOSS_SYSTEM_UPDATE && at >= 1)
        if (const Vec3* previous = movement.m_accepted.NodePosition(movement.m_path[at - 1]))
            v = *previous - *next;
    const float distance = v.Length();
    // Into the boss's own frame: turned about +Z by its yaw.
    const float radians = movement.m_rotation * BOSS_SYSTEM_PI / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Vec3 direction(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
    const float length = direction.Length();
    if (length > BOSS_SYSTEM_EPSILON)
        direction = direction * (1.0f / length);
    movement.m_currentDirection = direction;
    const Vec3& previous = movement.m_prevDirection;
    const float cross = direction.x * previous.y - direction.y * previous.x;
    const float dot = direction.x * previous.x + direction.y * previous.y;
    const float angle = std::atan2(cross, dot) * 180.0f / BOSS_SYSTEM_PI;
    const float bossDistance = (bossPosition - *next).Length();
    Send(Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new PathBossDataMsg(movement.m_boss, distance, angle,
                                                                    ClassifyDirection(direction.x, direction.y),
                                                                    bossDistance, updateType)));
}

void BossMovementSystem::Publish(BossMovement& movement)
{
    Display(movement, movement.m_path, false);
}

void BossMovementSystem::Display(BossMovement& movement, const Varn::Vector<int32_t>& nodes, bool proposal)
{
    SplineLibrary& splines = SplineLibrary::Instance();
    const Varn::Cms::NodeId planner = Varn::GetTypeId<Varn::Cms::Node>();
    if (splines.Find(movement.m_name) != nullptr)
    {
        splines.Remove(movement.m_name);
        Send(planner, Varn::IntrusivePtr<Varn::Cms::Message>(new HideTowersInDangerMsg(movement.m_name)));
    }
    Varn::Vector<Vec3> points;
    for (const int32_t node : nodes)
        if (const Vec3* position = movement.m_accepted.NodePosition(node))
            points.push_back(*position);
    SplineRecord spline;
    spline.m_danger = true;
    spline.m_dangerRadius = movement.m_dangerRadius;
    if (points.size() == 2)
        points.insert(points.begin() + 1, (points[0] + points[1]) * 0.5f);
    spline.m_points = points;
    spline.m_firstHandles = points;
    spline.m_secondHandles = points;
    splines.Add(movement.m_name, spline);

    Varn::Vector<int32_t> widths;
    widths.push_back(movement.m_pathUnits);
    Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(
                                   new PathInfoDataMsg(movement.m_name, BOSS_ROUTE_PATH_TYPE, 0, widths, movement.m_name,
                                                       Varn::IdString(BOSS_ROUTE_MATERIAL))));
    const uint32_t hash = ::HashString(movement.m_name.c_str());
    const uint32_t shown[2] = {hash, movement.m_pathVisible ? PATH_SHOWN : PATH_HIDDEN};
    WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, shown, 2);
    if (!movement.m_published)
    {
        Varn::Vector<Varn::Entity> units;
        units.push_back(Varn::Entity(movement.m_boss));
        World* world = GetWorld();
        if (world != nullptr && world->GetOwnershipManager() != nullptr)
            world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(movement.m_boss), units,
                                                                               true);
        for (const Varn::Entity unit : units)
        {
            const uint32_t joined[3] = {hash, PATH_UNIT_JOINED, unit.id};
            WritePathEventRecord(world, PATH_UNIT_CHANNEL, joined, 3);
        }
        Send(Varn::Cms::ALL_NODES,
             Varn::IntrusivePtr<Varn::Cms::Message>(new LastUnitSpawnedMsg(movement.m_name)));
        movement.m_published = true;
    }
    if (!proposal || movement.m_pathVisible)
        Post(planner, Varn::IntrusivePtr<Varn::Cms::Message>(new ShowTowersInDangerMsg(movement.m_name)));
}

void BossMovementSystem::ApplyToMovement(BossMovement& movement)
{
    World* world = GetWorld();
    if (BossSystemNode(world, movement.m_boss) == nullptr || Varn::EntitiesState::TypeIndexOf<MovementComp>() < 0)
        return;
    MovementComp* component = world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(movement.m_boss));
    if (component == nullptr)
        return;
    component->m_types |= MovementComp::MOVE_PATH_FOLLOW;
    component->m_pathPoints.clear();
    for (const int32_t node : movement.m_path)
    {
        const Vec3* position = movement.m_accepted.NodePosition(node);
        if (position == nullptr)
            continue;
        PathPoint point;
        point.m_position = *position;
        point.m_kind = PathPoint::KIND_SAMPLED;
        component->m_pathPoints.push_back(point);
    }
    component->m_currentPathPoint = 1;
    component->UpdateTargetOnPath();
}

void BossMovementSystem::SetPathVisible(BossMovement& movement, bool visible)
{
    movement.m_pathVisible = visible;
    const uint32_t record[2] = {::HashString(movement.m_name.c_str()), visible ? PATH_SHOWN : PATH_HIDDEN};
    WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
    const Varn::Cms::NodeId planner = Varn::GetTypeId<Varn::Cms::Node>();
    if (visible)
        Post(planner, Varn::IntrusivePtr<Varn::Cms::Message>(new ShowTowersInDangerMsg(movement.m_name)));
    else
        Send(planner, Varn::IntrusivePtr<Varn::Cms::Message>(new HideTowersInDangerMsg(movement.m_name)));
}

void BossMovementSystem::SaveState(BossMovement& movement)
{
    World* world = GetWorld();
    if (BossSystemNode(world, movement.m_boss) == nullptr ||
        Varn::EntitiesState::TypeIndexOf<BossPathInfoComp>() < 0)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const Varn::Entity boss(movement.m_boss);
    BossPathInfoComp* info = state->Get<BossPathInfoComp>(boss);
    if (info == nullptr)
        info = state->Add<BossPathInfoComp>(boss);
    if (info == nullptr)
        return;
    info->m_prevDirection = movement.m_prevDirection;
    info->m_currentDirection = movement.m_currentDirection;
    info->m_currentPathPoint = movement.m_currentPathPoint;
    info->m_rotation = movement.m_rotation;
    info->m_path.assign(movement.m_accepted.m_path.begin(), movement.m_accepted.m_path.end());
    info->m_burnedEdges.clear();
    for (const BossEdge& edge : movement.m_burnedEdges)
    {
        info->m_burnedEdges.push_back(edge.a);
        info->m_burnedEdges.push_back(edge.b);
    }
}

bool BossMovementSystem::RestoreState(BossMovement& movement)
{
    World* world = GetWorld();
    if (BossSystemNode(world, movement.m_boss) == nullptr ||
        Varn::EntitiesState::TypeIndexOf<BossPathInfoComp>() < 0)
        return false;
    const BossPathInfoComp* info = world->GetEntitiesState()->Get<BossPathInfoComp>(Varn::Entity(movement.m_boss));
    if (info == nullptr)
        return false;
    movement.m_prevDirection = info->m_prevDirection;
    movement.m_currentDirection = info->m_currentDirection;
    movement.m_currentPathPoint = info->m_currentPathPoint;
    movement.m_rotation = info->m_rotation;
    movement.m_path.assign(info->m_path.begin(), info->m_path.end());
    movement.m_accepted.m_path = movement.m_path;
    movement.m_proposed->m_path = movement.m_path;
    // A saved odd value has no partner: it is left out.
    for (size_t i = 0; i + 1 < info->m_burnedEdges.size(); i += 2)
        movement.BurnEdge(info->m_burnedEdges[i], info->m_burnedEdges[i + 1]);
    return true;
}

void BossMovementSystem::ClearBlockers(const BossGraph& path, const Varn::Vector<Vec3>& points)
{
    World* world = GetWorld();
    HealthManager* health = world != nullptr ? world->GetHealthManager() : nullptr;
    if (health == nullptr)
        return;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        Varn::PhysicsRayHit hits[BossGraph::SWEEP_HITS];
        const int32_t count = path.SweepSegment(points[i], points[i + 1], hits, BossGraph::SWEEP_HITS);
        for (int32_t h = 0; h < count; ++h)
        {
            Varn::PhysicsObject* object = hits[h].m_object;
            if (object == nullptr)
                continue;
            // Only what can be destroyed: the level's ground and rocks stay.
            const Varn::Entity blocker(object->GetEntity());
            if (world->IsEntityAlive(blocker) && health->GetHealth(blocker.id) != nullptr)
                health->RequestDestroy(blocker, Varn::IdString("default"), true, true, 1.0f);
        }
    }
}

void BossMovementSystem::DrawGraph(const BossMovement& movement) const
{
    Varn::DebugPrimitiveRenderer& drawer = Varn::DebugPrimitiveRenderer::GetInstance();
    const BossGraph& path = movement.m_accepted;
    const Varn::Math::Vector4<float> green(0.0f, 1.0f, 0.0f, 1.0f);
    const Varn::Math::Vector4<float> blue(0.0f, 0.0f, 1.0f, 1.0f);
    for (int32_t node = 0; node < path.GetNodeCount(); ++node)
    {
        const Vec3* position = path.NodePosition(node);
        if (position == nullptr)
            continue;
        drawer.AddBox(*position, Varn::Math::Quaternion<float>(), Vec3(4.0f, 4.0f, 4.0f), green, green,
                      BOSS_DRAW_LIFETIME);
    }
    const NavigationGraph& data = path.GetData();
    for (const NavigationGraphEdge& edge : data.m_edges)
    {
        const NavigationGraphNode* from = nullptr;
        const NavigationGraphNode* to = nullptr;
        for (const NavigationGraphNode& node : data.m_nodes)
        {
            if (node.index == edge.from && from == nullptr)
                from = &node;
            if (node.index == edge.to && to == nullptr)
                to = &node;
        }
        if (from != nullptr && to != nullptr)
            drawer.AddLine(BossLifted(from->position, 2.0f), BossLifted(to->position, 2.0f), blue, BOSS_DRAW_LIFETIME);
    }
}

void BossMovementSystem::DrawRoute(const BossMovement& movement) const
{
    const SplineRecord* spline = SplineLibrary::Instance().Find(movement.m_name);
    if (spline == nullptr || spline->m_points.size() < 2)
        return;
    Varn::DebugPrimitiveRenderer& drawer = Varn::DebugPrimitiveRenderer::GetInstance();
    const Varn::Math::Vector4<float> red(1.0f, 0.0f, 0.0f, 1.0f);
    const Varn::Math::Vector4<float> white(1.0f, 1.0f, 1.0f, 1.0f);
    for (size_t i = 0; i + 1 < spline->m_points.size(); ++i)
    {
        drawer.AddBox(spline->m_points[i], Varn::Math::Quaternion<float>(), Vec3(4.0f, 4.0f, 4.0f), red, red,
                      BOSS_DRAW_LIFETIME);
        drawer.AddLine(BossLifted(spline->m_points[i], 2.0f), BossLifted(spline->m_points[i + 1], 2.0f), white,
                       BOSS_DRAW_LIFETIME);
    }
}
} // namespace Tarvik
