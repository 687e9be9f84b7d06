// The node culler's chunks: the check pool that culls chunks once they come
// to rest and crushes the units under them, big chunks and the chunk
// builders towers stand on, and the chunks that block a path.
#include "tarvik/gameplay/EntityFlags.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/GridProbes.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Aabb.h"
#include "varn/math/Random.h"
#include "varn/math/Sphere.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr float KILL_DAMAGE = 3.4028235e38f;
constexpr uint32_t ENEMY_TEAM = 4;
constexpr int32_t BUILDER_SWEEP_HITS = 5;

float Length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float RandomUnit()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

int32_t LogicSeconds()
{
    return static_cast<int32_t>(GetLogicTime());
}

uint64_t TypeBit(const char* name)
{
    const Varn::UtfString text(name);
    if (!TypeIds::IsRegistered(text))
        return 0;
    return uint64_t(1) << (TypeIds::GetId(text) & 63u);
}

template <class T>
T* Find(Varn::EntitiesState* state, uint32_t entity)
{
    if (state == nullptr || Varn::EntitiesState::TypeIndexOf<T>() < 0)
        return nullptr;
    return state->Get<T>(Varn::Entity(entity));
}

bool HasType(Varn::EntitiesState* state, uint32_t entity, uint64_t bit)
{
    const TypeComp* type = Find<TypeComp>(state, entity);
    return bit != 0 && type != nullptr && (type->m_types & bit) != 0;
}

bool WorldBox(World& world, uint32_t entity, Varn::Math::Aabb<float>& box,
              Varn::Math::Aabb<float>* local = nullptr)
{
    const Varn::BoundsHandle bounds = world.GetBounds(Varn::Entity(entity));
    if (bounds.IsNull())
        return false;
    bounds.GetWorldAabb(box);
    if (local != nullptr)
        bounds.GetLocalAabb(*local);
    return true;
}
} // namespace

// ---- The check pool ----

void NodeCullerSystem::AddChunkToCheckPool(uint32_t entity)
{
    ChunkCheck check;
    check.life = 20.0f;
    m_checkPool.emplace(entity, check);
    if (m_checkPool.size() == 1)
    {
        m_checkPoolCursor = m_checkPool.begin()->first;
        m_hasCursor = true;
    }
}

void NodeCullerSystem::AddChunkToCheckPoolDelayed(uint32_t entity)
{
    ChunkCheck check;
    check.life = 0.5f + 1.5f * RandomUnit();
    m_delayedChecks.emplace(entity, check);
}

void NodeCullerSystem::UpdateCheckPool(float dt)
{
    for (auto it = m_delayedChecks.begin(); it != m_delayedChecks.end();)
    {
        it->second.life -= dt;
        if (it->second.life < 0.0f)
        {
            const uint32_t entity = it->first;
            it = m_delayedChecks.erase(it);
            AddChunkToCheckPool(entity);
        }
        else
            ++it;
    }
    if (!m_hasCursor && !m_checkPool.empty())
    {
        m_checkPoolCursor = m_checkPool.begin()->first;
        m_hasCursor = true;
    }
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::Physics* physics = world->GetPhysics();
    if (physics != nullptr)
        physics->LockRead();
    DamageService damage(world);

    for (auto it = m_recentBigChunks.begin(); it != m_recentBigChunks.end();)
    {
        if (it->second.life <= 0.0f)
            it = m_recentBigChunks.erase(it);
        else
        {
            it->second.life -= dt;
            ++it;
        }
    }

    while (!m_checkPool.empty() && m_hasCursor)
    {
        auto it = m_checkPool.find(m_checkPoolCursor);
        if (it == m_checkPool.end())
        {
            // The entry went away meanwhile: go on with the one after it.
            it = m_checkPool.upper_bound(m_checkPoolCursor);
            if (it == m_checkPool.end())
            {
                m_hasCursor = false;
                break;
            }
            m_checkPoolCursor = it->first;
        }
        const uint32_t entity = it->first;
        ChunkCheck& check = it->second;
        const bool gone = check.life <= 0.0f || physics == nullptr || physics->GetObject(entity) == nullptr ||
                          !world->IsEntityAlive(Varn::Entity(entity));
        if (!gone && VisitPoolEntry(entity, check, dt, damage) == Visit::AGAIN)
            continue;
        // Move on to the following entry (the current one may be removed).
        auto next = m_checkPool.upper_bound(entity);
        if (gone)
            m_checkPool.erase(entity);
        if (next == m_checkPool.end())
            m_hasCursor = false;
        else
            m_checkPoolCursor = next->first;
        if (!gone && ++m_checkBudget >= 75)
        {
            m_checkBudget = 0;
            break;
        }
    }
    if (physics != nullptr)
    {
        physics->UnlockRead();
        const uint32_t chunkMaterial = Varn::Physics::MaterialIdFromName(Varn::UtfString("chunk"));
        for (const uint32_t entity : m_chunkMaterials)
            if (Varn::PhysicsObject* object = physics->GetObject(entity))
                object->SetMaterial(chunkMaterial);
    }
    m_chunkMaterials.clear();
}

NodeCullerSystem::Visit NodeCullerSystem::VisitPoolEntry(uint32_t entity, ChunkCheck& check, float dt,
                                                         DamageService& damage)
{
    World& world = *GetWorld();
    Varn::Physics& physics = *world.GetPhysics();
    Varn::PhysicsObject* object = physics.GetObject(entity);
    Varn::NodeCullerComp* component = FindCuller(entity);
    const float speed = Length(object->GetLinearVelocity());
    auto clear = [&]()
    {
        // The material changes under the write lock: after the visits.
        m_chunkMaterials.push_back(entity);
        Varn::Cms::Node* from = &world;
        from->Send(Varn::GetTypeId<NodeCullerSystem>(),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new ClearChunkBuilderMsg(entity)));
    };
    // What the chunk was when the visit began; the clears may remove its
    // component meanwhile.
    const bool hasComponent = component != nullptr;
    const bool createOn = hasComponent && component->m_isCreateOn;
    if (speed > 2.0f && createOn)
        clear();
    if (speed > 5.0f && hasComponent)
        clear();
    if (!hasComponent && speed < 1.0f)
    {
        Varn::NodeCullerComp rested;
        rested.m_cullType = CULL_PENDING;
        rested.m_isBigChunk = true;
        rested.m_costTypes = 1u << (Varn::NavMeshCostIds::GetTypeId(Varn::UtfString("chunk")) & 31u);
        rested.m_period = 0.1f;
        rested.m_elapsed = 0.0f;
        if (Varn::EntitiesState* state = State())
        {
            if (Varn::NodeCullerComp* added = state->GetOrAdd<Varn::NodeCullerComp>(Varn::Entity(entity)))
                *added = rested;
        }
        QueueForCulling(entity);
        m_lastChunkRestTime = LogicSeconds();
        check.restTime = m_lastChunkRestTime;
        CrushUnitsUnderChunk(entity, damage);
        check.pulsing = true;
        check.pulseTimer = 0.5f + 0.5f * RandomUnit();
        check.pulsesLeft = 4;
    }
    if (speed == 0.0f)
    {
        // At exact rest: it leaves the pool within this step.
        check.life -= 5.0f;
        return Visit::AGAIN;
    }
    if (check.pulsing)
    {
        check.pulseTimer -= dt;
        if (check.pulseTimer <= 0.0f)
        {
            --check.pulsesLeft;
            CrushUnitsUnderChunk(entity, damage);
            check.pulseTimer = 0.5f + 0.5f * RandomUnit();
            if (check.pulsesLeft <= 0)
                check.pulsing = false;
        }
    }
    check.life -= dt;
    return Visit::DONE;
}

void NodeCullerSystem::CrushUnitsUnderChunk(uint32_t entity, DamageService& damage)
{
    World* world = GetWorld();
    Varn::Math::Aabb<float> box;
    if (world == nullptr || !WorldBox(*world, entity, box) || box.IsEmpty() ||
        world->GetTurretManager() == nullptr)
        return;
    Varn::EntitiesState* state = State();
    // The enemy units around the chunk, from the turret manager's octree of them.
    Varn::Vector<uint32_t> found;
    world->GetTurretManager()->FindTeamUnitsInSphere(ENEMY_TEAM, box.center, 8.0f, found);
    const uint64_t boss = TypeBit("boss");
    for (const uint32_t unit : found)
    {
        const TeamComp* team = Find<TeamComp>(state, unit);
        if (team == nullptr || Find<TypeComp>(state, unit) == nullptr || team->m_team != ENEMY_TEAM ||
            HasType(state, unit, boss))
            continue;
        damage.AddDamage(unit, KILL_DAMAGE, Varn::UtfString("melee"));
    }
}

// ---- Big chunks and chunk builders ----

void NodeCullerSystem::SellTowerOnCollapsedBuilder(uint32_t tower)
{
    World* world = GetWorld();
    if (world == nullptr || world->GetPlayerCount() == 0)
        return;
    Varn::Math::Transform at;
    if (m_nodeManager != nullptr)
        if (Varn::Node* node = m_nodeManager->GetNode(Varn::Entity(tower)))
            at = node->GetDerivedTransform();
    const bool air = State() != nullptr && EntityFlags::HasFlag(*State(), Varn::Entity(tower));
    const char* effect = air ? "effects/misc/tower_air_destroyed" : "effects/misc/tower_ground_destroyed";
    world->CreateRootEntityFromBlueprint(HashString(effect), at, 0);
    if (MissionService* service = world->GetMissionService())
        service->SellTower(tower);
}

void NodeCullerSystem::ClearInfluenceAtNodes(const NodeSet& nodes)
{
    // The nodes' influence goes, in node order.
    InfluenceMap* influence = GetWorld() != nullptr ? GetWorld()->GetInfluenceMap() : nullptr;
    if (influence == nullptr || nodes.empty())
        return;
    const Varn::Vector<int32_t> list(nodes.begin(), nodes.end());
    influence->ClearInfluenceAtNodes(list.data(), list.size());
}

void NodeCullerSystem::ClearChunkBuilder(uint32_t entity, bool release, bool propagate)
{
    Varn::NodeCullerComp* component = FindCuller(entity);
    if (component == nullptr || !component->m_isBigChunk)
        return;
    Varn::SparseGraph* graph = Graph();
    NodeSet cleared = NewNodeSet();
    bool found = false;
    auto valid = [&](int32_t index)
    {
        return graph != nullptr && index >= 0 && index < graph->GetNodeCount() &&
               graph->GetNode(index).m_index != -1;
    };

    if (component->m_cullType == CULL_DONE)
    {
        DropUnitsOnChunk(entity);
        component = FindCuller(entity);
        if (component == nullptr)
            return;
        Varn::Vector<uint32_t> towers;
        const uint64_t towerBit = TypeBit("tower");
        for (const int32_t index : component->m_nodes)
        {
            if (index == Varn::NodeCullerComp::NO_NODE)
                break;
            if (!valid(index))
                continue;
            Varn::GraphNode& node = graph->GetNode(index);
            if ((node.m_flags & Varn::NODE_CHUNK_BUILDER) == 0)
                continue;
            found = true;
            node.m_flags =
                static_cast<uint16_t>((node.m_flags & ~Varn::NODE_CHUNK_BUILDER) | NODE_CHUNK_FALLEN);
            cleared.insert(index);
            if (node.m_obstacleEntity != Varn::Entity::INVALID_ID &&
                HasType(State(), node.m_obstacleEntity, towerBit) &&
                std::find(towers.begin(), towers.end(), node.m_obstacleEntity) == towers.end())
                towers.push_back(node.m_obstacleEntity);
        }
        // Each tower is sold once, however many of its nodes lay on the builder.
        for (const uint32_t tower : towers)
            SellTowerOnCollapsedBuilder(tower);
        if (!cleared.empty())
            ClearInfluenceAtNodes(cleared);
        component = FindCuller(entity);
        if (component == nullptr)
            return;
    }
    if (propagate && found)
    {
        Varn::Vector<int32_t> collected;
        for (const int32_t index : component->m_nodes)
        {
            if (index == Varn::NodeCullerComp::NO_NODE)
                break;
            if (!valid(index))
                continue;
            for (const Varn::GraphEdge& edge : graph->GetNodeEdges(index))
            {
                if (!valid(edge.GetTo()))
                    continue;
                const uint16_t flags = graph->GetNode(edge.GetTo()).m_flags;
                if ((flags & Varn::NODE_NEAR_DROP) != 0 &&
                    (flags & (NODE_CHUNK_FALLEN | Varn::NODE_CHUNK_BUILDER)) == 0)
                    collected.push_back(edge.GetTo());
            }
        }
        for (const int32_t index : collected)
        {
            bool enclosed = true;
            for (const Varn::GraphEdge& edge : graph->GetNodeEdges(index))
            {
                const uint16_t flags = valid(edge.GetTo()) ? graph->GetNode(edge.GetTo()).m_flags : 0;
                if ((flags & (NODE_CHUNK_FALLEN | Varn::NODE_NEAR_DROP)) == 0)
                {
                    enclosed = false;
                    break;
                }
            }
            if (enclosed)
                graph->GetNode(index).m_flags |= NODE_CHUNK_FALLEN;
        }
    }
    if (release)
    {
        int32_t merged[Varn::CULLER_MAX_SIZE];
        std::fill(merged, merged + Varn::CULLER_MAX_SIZE, Varn::NodeCullerComp::NO_NODE);
        size_t count = 0;
        const size_t limit = std::min<size_t>(component->m_nodes.size(), Varn::CULLER_MAX_SIZE);
        for (size_t i = 0; i < limit; ++i)
        {
            if (component->m_nodes[i] == Varn::NodeCullerComp::NO_NODE)
                continue;
            merged[i] = component->m_nodes[i];
            ++count;
        }
        component->m_cullType = CULL_DONE;
        if (count > 0)
        {
            ReleaseNodes(*component, entity);
            if (m_grid != nullptr && m_grid->GetGraph() != nullptr)
                m_grid->RebuildNodeRegionsAndNeighbours(merged, Varn::CULLER_MAX_SIZE);
        }
        component->ClearNodes();
        SendUpdateAllPaths();
        if (Varn::EntitiesState* state = State())
            state->RemoveComponent(Varn::Entity(entity),
                                   Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>());
    }
}

void NodeCullerSystem::DropUnitsOnChunk(uint32_t entity)
{
    World* world = GetWorld();
    Varn::Math::Aabb<float> box;
    Varn::Math::Aabb<float> local;
    if (world == nullptr || !WorldBox(*world, entity, box, &local) || world->GetEntityOctree() == nullptr)
        return;
    const float radius = std::clamp(0.7f * Length(local.halfExtent * 2.0f), 2.0f, 4.0f);
    Varn::Vector<Varn::Entity> found;
    Varn::Math::Sphere<float> sphere;
    sphere.center = box.center;
    sphere.r = radius;
    world->GetEntityOctree()->QuerySphere(found, sphere);
    Varn::EntitiesState* state = State();
    const uint64_t groundUnit = TypeBit("ground_unit");
    const float bottom = box.center.z - box.halfExtent.z;
    Varn::Vector<uint32_t> falling;
    for (const Varn::Entity unit : found)
    {
        const TeamComp* team = Find<TeamComp>(state, unit.id);
        const MovementComp* movement = Find<MovementComp>(state, unit.id);
        if (team == nullptr || movement == nullptr || Find<TypeComp>(state, unit.id) == nullptr)
            continue;
        Varn::Node* node = m_nodeManager != nullptr ? m_nodeManager->GetNode(unit) : nullptr;
        if (node == nullptr)
            continue;
        const Vec3 q = node->GetDerivedPosition();
        if (!(q.z > bottom + 1.0f || Length(q - box.center) <= 8.0f))
            continue;
        if (team->m_team != ENEMY_TEAM || (movement->m_types & MovementComp::MOVE_WRECK) != 0 ||
            world->FindHealth(unit) == nullptr || !HasType(state, unit.id, groundUnit))
            continue;
        if (m_formations != nullptr && m_formations->CountOtherMembers(unit.id) != 0)
        {
            for (const FormationSlot& slot : m_formations->FindFormationOfUnit(unit.id).GetSlots())
                if (slot.entity != Varn::Entity::INVALID_ID &&
                    Find<MovementComp>(state, slot.entity) != nullptr)
                    falling.push_back(slot.entity);
        }
        else
            falling.push_back(unit.id);
    }
    DamageService damage(world);
    const uint32_t material = Varn::IdString(Varn::UtfString("wreck_falling_down")).GetValue();
    for (const uint32_t unit : falling)
    {
        MovementComp* movement = Find<MovementComp>(state, unit);
        if (movement == nullptr || (movement->m_types & MovementComp::MOVE_WRECK) != 0)
            continue;
        WreckRequestRecord request{};
        request.entity = unit;
        request.velocity[0] = movement->m_velocity.x;
        request.velocity[1] = movement->m_velocity.y;
        request.velocity[2] = movement->m_velocity.z;
        request.flags = 0;
        request.mass = 400.0f;
        request.material = material;
        if (Varn::EventManager* events = world->GetEventManager())
        {
            void* out = events->BeginWrite(WreckRequestRecord::CHANNEL, sizeof(request));
            if (out != nullptr)
                std::memcpy(out, &request, sizeof(request));
            events->EndWrite(WreckRequestRecord::CHANNEL);
        }
        movement->m_types = MovementComp::MOVE_WRECK;
        movement->m_velocity = Vec3::ZERO;
        damage.AddDamage(unit, KILL_DAMAGE, Varn::UtfString("falling_down"));
    }
}

void NodeCullerSystem::UpdateChunkBuilder(uint32_t entity)
{
    Varn::NodeCullerComp* component = FindCuller(entity);
    World* world = GetWorld();
    Varn::SparseGraph* graph = Graph();
    if (component == nullptr || !component->m_isCreateOn || world == nullptr ||
        world->GetPhysics() == nullptr || graph == nullptr)
        return;
    Varn::Physics& physics = *world->GetPhysics();
    Varn::PhysicsObject* object = physics.GetObject(entity);
    const uint8_t builderGroup = Varn::Physics::GroupIdFromName(Varn::UtfString("chunk_builder"));
    if (object == nullptr || object->GetGroupId() != builderGroup)
        return;
    physics.LockRead();
    const Varn::Math::Aabb<float> bounds = object->GetWorldBounds();
    const Vec3 c = bounds.center;
    const Vec3 h = bounds.halfExtent;
    const Vec3 low = c - h;
    const Vec3 high = c + h;
    const Varn::PhysicsFilterData filter = Varn::GridProbes::Filter(1u << (builderGroup % 32u));
    // Each node once, in the order first found; at most CULLER_MAX_SIZE.
    Varn::Vector<int32_t> nodes;
    Varn::PhysicsRayHit hits[BUILDER_SWEEP_HITS];
    auto hitsBuilder = [&](const Vec3& from, float distance)
    {
        Varn::PhysicsQueryResult result{hits, 0, BUILDER_SWEEP_HITS, nullptr};
        physics.Sweep(Varn::GridProbes::QueryBox(), from, Varn::Math::Quaternion<float>(), Vec3(0, 0, -1),
                      distance, filter, result);
        bool any = false;
        for (int32_t i = 0; i < result.m_hitsNum; ++i)
            if (hits[i].m_object != nullptr && hits[i].m_object->GetEntity() == entity)
                any = true;
        return any ? result.m_hitsNum : 0;
    };
    bool full = false;
    for (float x = std::trunc(low.x - 4); x <= high.x + 4 && !full; x += 1.0f)
    {
        for (float y = std::trunc(low.y - 4); y <= high.y + 4 && !full; y += 1.0f)
        {
            Varn::PhysicsQueryResult result{hits, 0, BUILDER_SWEEP_HITS, nullptr};
            const Vec3 top(x, y, high.z + 4);
            physics.Sweep(Varn::GridProbes::QueryBox(), top, Varn::Math::Quaternion<float>(), Vec3(0, 0, -1),
                          top.z - (low.z - 8), filter, result);
            Varn::Vector<Vec3> points;
            for (int32_t i = 0; i < result.m_hitsNum; ++i)
                if (hits[i].m_object != nullptr && hits[i].m_object->GetEntity() == entity)
                    points.push_back(hits[i].m_position);
            for (const Vec3& point : points)
            {
                const Varn::GraphNode& node = graph->FindNodeAt(point);
                if (node.m_index == -1 || (node.m_flags & Varn::NODE_CHUNK_BUILDER) == 0 ||
                    std::fabs(node.m_position.x - c.x) > h.x || std::fabs(node.m_position.y - c.y) > h.y)
                    continue;
                const int32_t index = node.m_index;
                if (std::find(nodes.begin(), nodes.end(), index) != nodes.end())
                    continue;
                if (hitsBuilder(node.m_position + Vec3(0, 0, 4), 12.0f) == 0)
                    continue;
                nodes.push_back(index);
                if (nodes.size() >= Varn::CULLER_MAX_SIZE)
                {
                    full = true;
                    break;
                }
            }
        }
    }
    physics.UnlockRead();
    // The list is rewritten from its start and ends after its last entry.
    component = FindCuller(entity);
    if (component == nullptr)
        return;
    if (component->m_nodes.size() < nodes.size())
        component->m_nodes.resize(nodes.size(), Varn::NodeCullerComp::NO_NODE);
    std::copy(nodes.begin(), nodes.end(), component->m_nodes.begin());
    std::fill(component->m_nodes.begin() + static_cast<std::ptrdiff_t>(nodes.size()),
              component->m_nodes.end(), Varn::NodeCullerComp::NO_NODE);
}

void NodeCullerSystem::RecullBigChunksAround(const Vec3* points, uint32_t count)
{
    World* world = GetWorld();
    if (world == nullptr || count == 0 || points == nullptr)
        return;
    Vec3 p = Vec3::ZERO;
    for (uint32_t i = 0; i < count; ++i)
        p = p + points[i];
    p = p * (1.0f / static_cast<float>(count));

    static Varn::Vector<Varn::Entity> s_found;
    static Varn::Vector<Varn::Entity> s_kept;
    s_found.clear();
    s_kept.clear();
    if (Varn::EntityOctree* octree = world->GetEntityOctree())
    {
        Varn::Math::Sphere<float> sphere;
        sphere.center = p;
        sphere.r = 20.0f;
        octree->QuerySphere(s_found, sphere);
    }
    for (const Varn::Entity entity : s_found)
        if (FindCuller(entity.id) != nullptr)
            s_kept.push_back(entity);

    Varn::SparseGraph* graph = Graph();
    Varn::Vector<int32_t> rebuild;
    for (const Varn::Entity entity : s_kept)
    {
        Varn::NodeCullerComp* component = FindCuller(entity.id);
        if (component == nullptr || !world->IsEntityAlive(entity) || !component->m_isBigChunk ||
            component->m_isCreateOn || component->m_size == 1 || component->m_nodes.empty() ||
            component->m_nodes[0] == Varn::NodeCullerComp::NO_NODE)
            continue;
        for (const int32_t index : component->m_nodes)
        {
            if (index == Varn::NodeCullerComp::NO_NODE)
                break;
            if (graph != nullptr && index >= 0 && index < graph->GetNodeCount() &&
                (graph->GetNode(index).m_flags & (NODE_CHUNK_FALLEN | Varn::NODE_NEAR_DROP)) == 0)
                rebuild.push_back(index);
        }
        ReleaseNodes(*component, entity.id);
        component->m_cullType = CULL_PENDING;
        component->m_period = 0.25f;
        component->m_elapsed = 0.0f;
        QueueForCulling(entity.id);
        if (m_recentBigChunks.find(entity.id) == m_recentBigChunks.end())
        {
            ChunkCheck check;
            check.life = 20.0f;
            check.restTime = LogicSeconds();
            m_recentBigChunks.emplace(entity.id, check);
        }
    }
    if (m_grid != nullptr && graph != nullptr && !rebuild.empty())
        m_grid->RebuildNodeRegionsAndNeighbours(rebuild.data(), rebuild.size());
}

void NodeCullerSystem::DestroyBlockingChunks(const PointList& points)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    const int32_t now = LogicSeconds();
    DamageService damage(world);
    auto visit = [&](uint32_t entity, ChunkCheck& check)
    {
        if (check.restTime == 0 || std::abs(now - check.restTime) > 6)
            return;
        Varn::Math::Aabb<float> box;
        if (!WorldBox(*world, entity, box))
            return;
        bool destroy = points.size() < 2 || box.IsEmpty();
        const Vec3 q(box.center.x, box.center.y, 0.0f);
        for (size_t i = 0; !destroy && i + 1 < points.size(); ++i)
        {
            const Vec3& a = points[i];
            const Vec3& b = points[i + 1];
            const Vec3 ab = b - a;
            const float lengthSquared = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
            Vec3 projection = q;
            bool onSegment = true;
            if (!(q == a) && !(q == b) && lengthSquared > 0.0f)
            {
                const Vec3 aq = q - a;
                const float t = (aq.x * ab.x + aq.y * ab.y + aq.z * ab.z) / lengthSquared;
                onSegment = t >= 0.0f && t <= 1.0f;
                projection = a + ab * t;
            }
            if (onSegment && Length(projection - q) < 20.0f)
                destroy = true;
        }
        for (size_t i = 0; !destroy && i < points.size(); ++i)
            if (Length(points[i] - q) < 20.0f)
                destroy = true;
        if (!destroy)
            return;
        check.restTime = 0;
        damage.AddDamage(entity, KILL_DAMAGE, Varn::UtfString("path_blocked"));
    };
    for (auto& [entity, check] : m_checkPool)
        visit(entity, check);
    for (auto& [entity, check] : m_recentBigChunks)
        visit(entity, check);
}
} // namespace Tarvik
