// The node culler's footprints: which graph nodes an object covers, as a
// square of cells, the box of its physics bodies, or a disc (big chunks).
#include "tarvik/gameplay/system/NodeCullerSystem.h"

#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/GridProbes.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Aabb.h"
#include "varn/math/MathUtils.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr const char* FOOTPRINT_LOG_SOURCE = "tarvik/gameplay/system/NodeCullerSystem";
constexpr float EPSILON = 1.1920929e-7f;
// Hits room of a footprint sweep (the physics layer reports up to its own limit).
constexpr int32_t SWEEP_HITS = 100;

enum class Shape
{
    SQUARE,
    BOX,
    DISC,
};

float Distance(const Vec3& a, const Vec3& b)
{
    const Vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

bool IsIdentity(const Varn::Math::Quaternion<float>& q)
{
    return std::fabs(q.w - 1.0f) <= EPSILON && std::fabs(q.x) <= EPSILON && std::fabs(q.y) <= EPSILON &&
           std::fabs(q.z) <= EPSILON;
}

Vec3 Snap(const Vec3& q, int32_t cell)
{
    const float cf = static_cast<float>(cell);
    return Vec3(static_cast<float>(cell * static_cast<int32_t>(q.x / cf) - 2),
                static_cast<float>(cell * static_cast<int32_t>(q.y / cf) - 2), q.z);
}

void MergeObjects(Varn::Physics& physics, uint32_t entity, Varn::Math::Aabb<float>& box)
{
    for (Varn::PhysicsObject* object = physics.GetObject(entity); object != nullptr; object = object->next)
        box.Merge(object->GetWorldBounds());
}

uint32_t FootprintGroupBit(const char* name)
{
    return 1u << (Varn::Physics::GroupIdFromName(Varn::UtfString(name)) % 32u);
}

uint8_t GroupOf(const char* name)
{
    return Varn::Physics::GroupIdFromName(Varn::UtfString(name));
}
} // namespace

void NodeCullerSystem::CollectFootprintNodes(NodeSet& set, uint32_t entity, Varn::NodeCullerComp& component)
{
    Varn::SparseGraph* graph = Graph();
    World* world = GetWorld();
    if (graph == nullptr || world == nullptr || m_nodeManager == nullptr)
        return;
    Varn::Node* sceneNode = m_nodeManager->GetNode(Varn::Entity(entity));
    if (sceneNode == nullptr)
        return;
    const Varn::Math::Transform transform = sceneNode->GetDerivedTransform();
    const Vec3 p = transform.position;

    Varn::Math::Aabb<float> box;
    bool hasPhysics = false;
    if (Varn::Physics* physics = world->GetPhysics();
        physics != nullptr && physics->GetObject(entity) != nullptr)
    {
        hasPhysics = true;
        MergeObjects(*physics, entity, box);
        if (Varn::OwnershipManager* ownership = world->GetOwnershipManager())
        {
            Varn::Vector<Varn::Entity>& owned = Varn::TempEntityList::Acquire();
            ownership->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(entity), owned, true);
            for (const Varn::Entity child : owned)
                MergeObjects(*physics, child.id, box);
            Varn::TempEntityList::Release();
        }
    }

    const int32_t cell = graph->GetCellSize();
    const float cf = static_cast<float>(cell);
    Shape shape = Shape::SQUARE;
    if (component.m_isBigChunk)
        shape = Shape::DISC;
    else if (component.m_size == 0 && hasPhysics)
        shape = Shape::BOX;

    float sx = 0.0f;
    float sy = 0.0f;
    float height = 0.0f;
    Vec3 q0;
    Vec3 q2;
    Vec3 q3;
    const Vec3 low = box.GetMin();
    const Vec3 high = box.GetMax();
    // An object without a size or a body covers the cell it stands on.
    const uint16_t side = std::max<uint16_t>(component.m_size, 1);
    if (shape == Shape::SQUARE)
    {
        const float n = static_cast<float>(side);
        const float h = n * 0.5f * cf;
        sx = sy = n;
        q0 = p + Vec3(1 - h, h - 1, 0);
        q2 = p + Vec3(1 - h, 1 - h, 0);
        q3 = p + Vec3(h - 1, 1 - h, 0);
    }
    else if (shape == Shape::BOX)
    {
        sx = (high.x - low.x) / cf;
        sy = (high.y - low.y) / cf;
        height = high.z - low.z;
        q0 = Vec3(low.x - 4, high.y + 4, p.z);
        q2 = Vec3(high.x + 4, high.y + 4, p.z);
        q3 = Vec3(high.x + 4, low.y - 4, p.z);
    }
    const Vec3 q1 = shape == Shape::SQUARE ? p + Vec3(static_cast<float>(side) * 0.5f * cf - 1,
                                                      static_cast<float>(side) * 0.5f * cf - 1, 0)
                                           : Vec3(low.x - 4, low.y - 4, p.z);
    if (shape != Shape::DISC && sx * sy >= static_cast<float>(Varn::CULLER_MAX_SIZE))
    {
        if (Varn::enable_logs)
        {
            const Vec3 size = box.halfExtent * 2.0f;
            Varn::Log(std::to_string(std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z)).c_str(),
                      FOOTPRINT_LOG_SOURCE, 1872);
            std::string name;
            if (Varn::EntitiesState* state = State())
            {
                if (Varn::EntitiesState::TypeIndexOf<Varn::BlueprintComp>() >= 0)
                    if (const auto* blueprint = state->Get<Varn::BlueprintComp>(Varn::Entity(entity)))
                        name = blueprint->m_blueprint.c_str();
            }
            Varn::Log(("This object " + name + " is to big!!! Clamping down!!!").c_str(), FOOTPRINT_LOG_SOURCE, 1874);
        }
        sx = sy = 20.0f;
    }
    sx = std::max(sx, 1.0f);
    sy = std::max(sy, 1.0f);
    const float w = Distance(q0, q2);
    const float hgt = Distance(q3, q2);

    PointList points;
    auto addGrid = [&](int32_t iEnd, int32_t jEnd, float step, bool snap)
    {
        auto add = [&](const Vec3& q) { points.push_back(snap ? Snap(q, cell) : q); };
        const int32_t tx = static_cast<int32_t>(sx);
        const int32_t ty = static_cast<int32_t>(sy);
        for (int32_t i = 0; i <= iEnd; ++i)
        {
            for (int32_t j = 0; j <= jEnd; ++j)
            {
                const float ox = std::clamp(static_cast<float>(i) * step, 0.0f, w);
                const float oy = std::clamp(static_cast<float>(j) * step, 0.0f, hgt);
                if (i == tx)
                    add(q3 + Vec3(-w, oy, 0));
                if (j == ty)
                    add(q3 + Vec3(-ox, hgt, 0));
                if (i == tx && j == ty)
                    add(q3 + Vec3(-w, hgt, 0));
                add(q3 + Vec3(-ox, oy, 0));
            }
        }
    };
    if (shape == Shape::BOX)
        addGrid(static_cast<int32_t>(sx + 2), static_cast<int32_t>(sy + 2), cf, true);
    else if (shape == Shape::SQUARE)
    {
        points.push_back(q0);
        points.push_back(q1);
        points.push_back(q2);
        points.push_back(q3);
        const int32_t l = IsIdentity(transform.orientation) ? 1 : 2;
        const int32_t step = cell / l;
        addGrid(static_cast<int32_t>(static_cast<float>(l) * sx),
                static_cast<int32_t>(static_cast<float>(l) * sy), static_cast<float>(step), false);
    }

    if (shape == Shape::DISC)
    {
        const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
        if (bounds.IsNull())
            return;
        Varn::Math::Aabb<float> worldBox;
        bounds.GetWorldAabb(worldBox);
        if (worldBox.IsEmpty())
            return;
        const Vec3 c(static_cast<float>(Varn::Math::RoundAt(worldBox.center.x / cf, 0.5f)) * cf + 2,
                     static_cast<float>(Varn::Math::RoundAt(worldBox.center.y / cf, 0.5f)) * cf + 2,
                     worldBox.center.z);
        for (float dx = -12.0f; dx <= 12.0f; dx += cf)
            for (float dy = -12.0f; dy <= 12.0f; dy += cf)
                if (std::sqrt(dx * dx + dy * dy) <= 13.0f)
                    points.push_back(c + Vec3(dx, dy, 0));
        for (const Vec3& point : points)
        {
            const int32_t n = graph->FindNodeBelow(static_cast<int32_t>(point.x - 2),
                                                   static_cast<int32_t>(point.y - 2), 22.0f, point);
            if (n == -1 || Distance(graph->GetNode(n).m_position, worldBox.center) > 8.0f)
                continue;
            set.insert(n);
        }
        return;
    }

    if (m_showCulling)
    {
        Varn::DebugPrimitiveRenderer& debug = Varn::DebugPrimitiveRenderer::GetInstance();
        const Varn::Math::Vector4<float> red(1, 0, 0, 1);
        for (const Vec3& point : points)
            debug.AddBox(point, Varn::Math::Quaternion<float>(), Vec3(0.4f, 0.4f, 0.4f), red, red, 0);
    }
    if (shape == Shape::BOX)
    {
        const bool navBlocker =
            (component.m_costTypes &
             (1u << (Varn::NavMeshCostIds::GetTypeId(Varn::UtfString("nav_blocker")) & 31u))) != 0;
        for (Vec3& point : points)
            CollectRestingNodeAtPoint(set, point, *graph, height, entity, navBlocker);
    }
    else
    {
        for (const Vec3& point : points)
            CollectNodesAtPoint(set, point, *graph);
    }
}

void NodeCullerSystem::CollectNodesAtPoint(NodeSet& set, const Vec3& point, Varn::SparseGraph& graph)
{
    const float half = static_cast<float>(graph.GetCellSize() / 2);
    for (int32_t i = -1; i <= 1; ++i)
    {
        for (int32_t j = -1; j <= 1; ++j)
        {
            const Varn::GraphNode& node =
                graph.FindNodeAt(point + Vec3(2.0f * static_cast<float>(i), 2.0f * static_cast<float>(j), 0));
            if (node.m_index == -1)
                continue;
            const Vec3 low = node.m_position - Vec3(half, half, half);
            const Vec3 high = node.m_position + Vec3(half, half, half);
            if (point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y &&
                point.z >= low.z && point.z <= high.z)
            {
                set.insert(node.m_index);
                break;
            }
        }
    }
}

void NodeCullerSystem::CollectRestingNodeAtPoint(NodeSet& set, Vec3& point, Varn::SparseGraph& graph,
                                                 float height, uint32_t entity, bool navBlocker)
{
    World* world = GetWorld();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;
    const int32_t cell = graph.GetCellSize();
    const float cf = static_cast<float>(cell);
    point.x = static_cast<float>(cell * static_cast<int32_t>(point.x / cf));
    point.y = static_cast<float>(cell * static_cast<int32_t>(point.y / cf));

    Varn::Vector<int32_t> cellNodes;
    {
        const auto& nodes = graph.GetCellNodes(static_cast<int32_t>(point.x), static_cast<int32_t>(point.y));
        cellNodes.assign(nodes.begin(), nodes.end());
    }
    int32_t chosen = -1;
    float best = std::numeric_limits<float>::max();
    for (const int32_t index : cellNodes)
    {
        if (index < 0 || index >= graph.GetNodeCount())
            continue;
        const Varn::GraphNode& node = graph.GetNode(index);
        if (node.m_index == -1 || (node.m_flags & Varn::NODE_LINK) != 0)
            continue;
        const float difference = std::fabs(node.m_position.z - point.z);
        if (difference < best)
        {
            best = difference;
            chosen = index;
        }
    }
    if (chosen == -1)
        return;

    const Vec3 position = graph.GetNode(chosen).m_position;
    const float d = cf + height;
    const Vec3 starts[2] = {position + Vec3(0, 0, d), position - Vec3(0, 0, d)};
    const Vec3 directions[2] = {Vec3(0, 0, -1), Vec3(0, 0, 1)};
    uint32_t mask = FootprintGroupBit("world") | FootprintGroupBit("destructible") | FootprintGroupBit("destructor") |
                    FootprintGroupBit("laser_fence") | FootprintGroupBit("chunk_builder") | FootprintGroupBit("chunk");
    if (navBlocker)
        mask = (mask & ~FootprintGroupBit("destructor")) | FootprintGroupBit("nav_blocker");
    const uint8_t world_ = GroupOf("world");
    const uint8_t destructible = GroupOf("destructible");
    const uint8_t laserFence = GroupOf("laser_fence");
    const uint8_t destructor = GroupOf("destructor");
    const uint8_t navBlockerGroup = GroupOf("nav_blocker");

    constexpr float NONE = std::numeric_limits<float>::max();
    float objectHeight[2] = {NONE, NONE};
    float groundHeight[2] = {NONE, NONE};
    bool anyObject = false;
    Varn::PhysicsRayHit hits[SWEEP_HITS];
    for (int32_t k = 0; k < 2; ++k)
    {
        Varn::PhysicsQueryResult result{hits, 0, SWEEP_HITS, nullptr};
        physics->Sweep(Varn::GridProbes::QueryBox(), starts[k], Varn::Math::Quaternion<float>(),
                       directions[k], 2.0f * d, Varn::GridProbes::Filter(mask), result);
        bool objectFound = false;
        for (int32_t h = 0; h < result.m_hitsNum; ++h)
        {
            Varn::PhysicsObject* object = hits[h].m_object;
            if (object == nullptr)
                continue;
            const uint32_t hitEntity = object->GetEntity();
            const uint8_t group = object->GetGroupId();
            bool takenAsObject = false;
            if (!objectFound)
            {
                if ((group == destructible && hitEntity == entity) ||
                    (group == laserFence && hitEntity == entity) || group == destructor ||
                    group == navBlockerGroup)
                {
                    objectFound = true;
                    takenAsObject = true;
                    objectHeight[k] = hits[h].m_position.z;
                }
            }
            if (!takenAsObject && group == world_)
                groundHeight[k] = hits[h].m_position.z;
        }
        anyObject = anyObject || objectFound;
    }
    const float g = groundHeight[0];
    const float a = objectHeight[0];
    const float u = objectHeight[1];
    if (anyObject && g <= a && u - g < 2.0f)
        set.insert(chosen);
}
} // namespace Tarvik
