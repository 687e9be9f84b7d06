#include "tarvik/gameplay/BossMovement.h"

#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "varn/HashString.h"
#include "varn/base/Tokenize.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/DijkstraSearch.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr float BOSS_EPSILON = 1.1920929e-7f;
// The edge length of the box swept along a graph edge.
constexpr float BOSS_SWEEP_BOX = 3.0f;
// The physics layer reports at most this many hits of one sweep.
constexpr int32_t BOSS_SWEEP_HITS = BossGraph::SWEEP_HITS;

bool BossSamePoint(const Vec3& a, const Vec3& b)
{
    return std::fabs(a.x - b.x) <= BOSS_EPSILON && std::fabs(a.y - b.y) <= BOSS_EPSILON &&
           std::fabs(a.z - b.z) <= BOSS_EPSILON;
}

Varn::Node* BossPathNode(World* world, uint32_t entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetNode(Varn::Entity(entity));
}

const CollisionGroupName BOSS_CHUNK_GROUP("chunk");
} // namespace

uint32_t ParseCollisionGroups(const Varn::UtfString& names)
{
    uint32_t mask = 0;
    for (const Varn::UtfString& name : Varn::Tokenize(names, Varn::UtfString("|"), true))
    {
        uint8_t group = 0;
        if (!name.empty() && Varn::Physics::FindGroupId(name, group))
            mask |= 1u << (group & 31u);
    }
    return mask;
}

bool ProjectOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3* out)
{
    if (BossSamePoint(p, a) || BossSamePoint(p, b))
    {
        if (out != nullptr)
            *out = p;
        return true;
    }
    const Vec3 d = b - a;
    const float length = d.Length();
    if (length < (b - p).Length())
        return false;
    // length >= |b - p| > 0 here: p differs from b.
    const float t = (p - a).Dot(d) / (length * length);
    if (out != nullptr)
        *out = a + d * t;
    return t >= 0.0f && t <= 1.0f;
}

// BossGraph
BossGraph::BossGraph(uint32_t boss, uint32_t target, const NavigationGraph& data, uint32_t blockingMask,
                   World* world)
    : m_boss(boss), m_target(target), m_blockingMask(blockingMask), m_world(world),
      m_graph(new Varn::SparseGraph(false, CELL_SIZE)), m_data(data)
{
    Build();
}

BossGraph::~BossGraph() = default;

void BossGraph::Build()
{
    m_graph->Clear();
    // The file's node indices name the way points in its edges; the graph
    // numbers the nodes it keeps from 0.
    std::map<int32_t, int32_t> slots;
    for (const NavigationGraphNode& point : m_data.m_nodes)
    {
        const int32_t slot = m_graph->GetNextFreeNodeIndex();
        if (m_graph->AddNode(Varn::GraphNode(slot, point.position, 1, 1.0f)) >= 0)
            slots.emplace(point.index, slot);
    }
    for (const NavigationGraphEdge& edge : m_data.m_edges)
    {
        const auto from = slots.find(edge.from);
        const auto to = slots.find(edge.to);
        if (from == slots.end() || to == slots.end() || from->second == to->second)
            continue;
        Varn::GraphEdge added(from->second, to->second,
                              (m_graph->GetNode(to->second).m_position - m_graph->GetNode(from->second).m_position)
                                  .Length());
        added.m_flags = Varn::EDGE_ALONG_Y;
        m_graph->AddEdge(added);
    }
}

int32_t BossGraph::GetNodeCount() const
{
    return m_graph->GetNodeCount();
}

const Vec3* BossGraph::NodePosition(int32_t index) const
{
    if (index < 0 || index >= m_graph->GetNodeCount() || !m_graph->GetNode(index).IsValid())
        return nullptr;
    return &m_graph->GetNode(index).m_position;
}

bool BossGraph::HasEdge(int32_t from, int32_t to) const
{
    if (NodePosition(from) == nullptr || NodePosition(to) == nullptr)
        return false;
    for (const Varn::GraphEdge& edge : m_graph->GetNodeEdges(from))
        if (edge.m_to == to)
            return true;
    return false;
}

void BossGraph::RemoveEdge(int32_t from, int32_t to)
{
    // Burned pairs come back from saves: a pair that names no node of this
    // graph is passed over.
    if (NodePosition(from) != nullptr && NodePosition(to) != nullptr)
        m_graph->RemoveEdge(from, to);
}

void BossGraph::Rebuild(const BossEdges& burned, bool burnAll)
{
    Build();
    Varn::Vector<BossEdge> blocked;
    for (int32_t node = 0; node < m_graph->GetNodeCount(); ++node)
    {
        if (!m_graph->GetNode(node).IsValid())
            continue;
        for (const Varn::GraphEdge& edge : m_graph->GetNodeEdges(node))
        {
            if (IsBlocked(m_graph->GetNode(node).m_position, m_graph->GetNode(edge.m_to).m_position))
                blocked.push_back(BossEdge{node, edge.m_to});
        }
    }
    for (const BossEdge& edge : blocked)
        RemoveEdge(edge.a, edge.b);
    const size_t count = burnAll ? burned.size() : (burned.size() < 2 ? 0 : burned.size() - 1);
    for (size_t i = 0; i < count; ++i)
        RemoveEdge(burned[i].a, burned[i].b);
}

int32_t BossGraph::SweepSegment(const Vec3& from, const Vec3& to, Varn::PhysicsRayHit* hits, int32_t capacity) const
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    const Vec3 run = to - from;
    const float distance = run.Length();
    if (physics == nullptr || distance <= BOSS_EPSILON)
        return 0;
    const Vec3 direction = run * (1.0f / distance);
    Varn::PhysicsBoxShape box;
    box.m_x = BOSS_SWEEP_BOX;
    box.m_y = BOSS_SWEEP_BOX;
    box.m_z = BOSS_SWEEP_BOX;
    const bool flat = std::fabs(direction.x) > BOSS_EPSILON || std::fabs(direction.y) > BOSS_EPSILON;
    const Varn::Math::Quaternion<float> orientation =
        flat ? Varn::Math::LookRotation(direction) : Varn::Math::Quaternion<float>();
    Varn::PhysicsFilterData filter;
    filter.word0 = m_blockingMask;
    // The boss's own bodies stand where its sweeps start.
    filter.word1 = m_boss;
    filter.word2 = 0xFFFFFFFFu;
    Varn::PhysicsQueryResult result{hits, 0, capacity, nullptr};
    physics->Sweep(box, from, orientation, direction, distance, filter, result, nullptr);
    return result.m_hitsNum;
}

bool BossGraph::IsBlocked(const Vec3& from, const Vec3& to) const
{
    Varn::PhysicsRayHit hits[BOSS_SWEEP_HITS];
    const int32_t count = SweepSegment(from, to, hits, BOSS_SWEEP_HITS);
    uint8_t chunk = 0;
    const bool hasChunks = BOSS_CHUNK_GROUP.Find(chunk);
    if (count == 0)
        return false;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    for (int32_t i = 0; i < count; ++i)
    {
        Varn::PhysicsObject* object = hits[i].m_object;
        if (object == nullptr)
            continue;
        if (!hasChunks || object->GetGroupId() != chunk)
            return true;
        const Varn::Entity entity(object->GetEntity());
        if (state && Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>() >= 0 && state->HasEntity(entity) &&
            state->Get<Varn::NodeCullerComp>(entity) != nullptr)
            return true;
    }
    return false;
}

int32_t BossGraph::FindNearestNode(uint32_t entity) const
{
    Varn::Node* node = BossPathNode(m_world, entity);
    if (node == nullptr)
        return -1;
    const Vec3 position = node->UpdateAndGetDerivedPosition();
    int32_t nearest = -1;
    float best = 0.0f;
    for (int32_t index = 0; index < m_graph->GetNodeCount(); ++index)
    {
        const Vec3* point = NodePosition(index);
        if (point == nullptr)
            continue;
        const float distance = (*point - position).Length();
        if (nearest == -1 || distance < best)
        {
            nearest = index;
            best = distance;
        }
    }
    return nearest;
}

int32_t BossGraph::FindPath(int32_t start, const BossEdges& burned, bool burnAll, BossRoute& route,
                           Varn::Vector<Vec3>& blockers)
{
    route.clear();
    blockers.clear();
    Varn::Node* bossNode = BossPathNode(m_world, m_boss);
    if (bossNode == nullptr || BossPathNode(m_world, m_target) == nullptr)
        return NOT_FOUND;
    m_startNode = start != -1 ? start : FindNearestNode(m_boss);
    m_goalNode = FindNearestNode(m_target);
    Rebuild(burned, burnAll);
    bool found = false;
    if (NodePosition(m_startNode) != nullptr && NodePosition(m_goalNode) != nullptr)
    {
        // Searched from the goal: the path reads from the start towards it.
        Varn::DijkstraSearch search(*m_graph, m_goalNode, m_startNode);
        found = search.Search() == Varn::DijkstraSearch::TARGET_FOUND;
        if (found)
            for (const int32_t node : search.GetPath())
                route.push_back(node);
    }
    if (found)
    {
        m_path = route;
        const Vec3 position = bossNode->UpdateAndGetDerivedPosition();
        const Vec3* first = route.size() > 1 ? NodePosition(route[0]) : nullptr;
        if (first != nullptr && IsBlocked(position, *first))
        {
            blockers.push_back(position);
            blockers.push_back(*first);
        }
        return FOUND;
    }
    // Stuck: what stands on the rest of the path has to go.
    size_t from = 0;
    for (size_t i = 0; i + 1 < m_path.size(); ++i)
    {
        bool walked = false;
        for (const BossEdge& edge : burned)
            walked = walked || edge.Joins(m_path[i], m_path[i + 1]);
        if (!walked)
        {
            from = i;
            break;
        }
    }
    for (size_t i = from; i < m_path.size(); ++i)
        if (const Vec3* point = NodePosition(m_path[i]))
            blockers.push_back(Vec3(point->x, point->y, 0.0f));
    route = m_path;
    return NOT_FOUND;
}

// BossMovement
BossMovement::BossMovement(uint32_t boss, uint32_t target, World* world, int32_t arrivalRadius,
                           int32_t dangerRadius, int32_t pathUnits, uint8_t replans, BossGraph& accepted)
    : m_boss(boss), m_target(target), m_world(world), m_prevDirection(0.0f, 0.0f, 0.0f),
      m_currentDirection(0.0f, 0.0f, 0.0f), m_arrivalRadius(arrivalRadius), m_dangerRadius(dangerRadius),
      m_pathUnits(pathUnits), m_replans(replans), m_accepted(accepted)
{
    m_proposed.reset(new BossGraph(boss, target, accepted.GetData(), accepted.m_blockingMask, world));
    m_proposed->m_path = accepted.m_path;
    char name[32];
    std::snprintf(name, sizeof(name), "%p", static_cast<const void*>(this));
    m_name = name;
    if (Varn::Node* node = BossPathNode(world, boss))
    {
        // The heading of the model's +Y against the world's +Y, about +Z.
        const Vec3 v = node->UpdateAndGetDerivedOrientation() * Vec3(0.0f, 1.0f, 0.0f);
        const Vec3 y(0.0f, 1.0f, 0.0f);
        const Vec3 cross(v.y * y.z - v.z * y.y, v.z * y.x - v.x * y.z, v.x * y.y - v.y * y.x);
        float angle = std::atan2(cross.Length(), v.Dot(y));
        if (cross.z < 0.0f)
            angle = -angle;
        m_rotation = angle * 180.0f / 3.1415927f;
    }
}

BossMovement::~BossMovement()
{
    const uint32_t record[2] = {::HashString(m_name.c_str()), PATH_REMOVED};
    WritePathEventRecord(m_world, PATH_DISPLAY_CHANNEL, record, 2);
}

int32_t BossMovement::DistanceToCurrentNode() const
{
    Varn::Node* node = BossPathNode(m_world, m_boss);
    if (node == nullptr || m_currentPathPoint < 0 || static_cast<size_t>(m_currentPathPoint) >= m_path.size())
        return 0;
    const Vec3* point = m_accepted.NodePosition(m_path[static_cast<size_t>(m_currentPathPoint)]);
    if (point == nullptr)
        return 0;
    return static_cast<int32_t>((*point - node->UpdateAndGetDerivedPosition()).Length());
}

bool BossMovement::IsFarFromAllNodes() const
{
    Varn::Node* node = BossPathNode(m_world, m_boss);
    if (node == nullptr)
        return false;
    const Vec3 position = node->UpdateAndGetDerivedPosition();
    const float near = 1.5f * static_cast<float>(m_arrivalRadius);
    for (int32_t index = 0; index < m_accepted.GetNodeCount(); ++index)
    {
        const Vec3* point = m_accepted.NodePosition(index);
        if (point != nullptr && (*point - position).Length() <= near)
            return false;
    }
    return true;
}

void BossMovement::ResumeOnPath(const BossRoute& route)
{
    Varn::Node* node = BossPathNode(m_world, m_boss);
    size_t first = 0;
    if (node != nullptr)
    {
        const Vec3 position = node->UpdateAndGetDerivedPosition();
        float best = 0.0f;
        bool any = false;
        for (size_t i = 0; i < route.size(); ++i)
        {
            const Vec3* point = m_accepted.NodePosition(route[i]);
            if (point == nullptr)
                continue;
            const float distance = (*point - position).Length();
            if (!any || distance < best)
            {
                first = i;
                best = distance;
                any = true;
            }
        }
    }
    m_path.assign(route.begin() + static_cast<std::ptrdiff_t>(std::min(first, route.size())), route.end());
    m_currentPathPoint = 1;
}

void BossMovement::AcceptPath()
{
    m_accepted.m_path = m_proposed->m_path;
}

void BossMovement::RejectPath()
{
    m_proposed->m_path = m_accepted.m_path;
}

bool BossMovement::IsBurned(int32_t a, int32_t b) const
{
    for (const BossEdge& edge : m_burnedEdges)
        if (edge.Joins(a, b))
            return true;
    return false;
}

void BossMovement::BurnEdge(int32_t a, int32_t b)
{
    for (const BossEdge& edge : m_burnedEdges)
        if (edge.a == a && edge.b == b)
            return;
    m_burnedEdges.push_back(BossEdge{a, b});
}
} // namespace Tarvik
