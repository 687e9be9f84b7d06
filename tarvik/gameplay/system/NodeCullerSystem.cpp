// The node culler's objects: queueing, the cull pass, releases, forced merges
// and the message handlers.
#include "tarvik/gameplay/system/NodeCullerSystem.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/physics/Physics.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
constexpr const char* CULLER_LOG_SOURCE = "tarvik/gameplay/system/NodeCullerSystem";
constexpr const char* SHOW_CULLING = "show_culling";

uint32_t CostBit(const char* name)
{
    return 1u << (Varn::NavMeshCostIds::GetTypeId(Varn::UtfString(name)) & 31u);
}

// The physics read lock for a scope; nothing without physics.
class ReadLock
{
public:
    explicit ReadLock(Varn::Physics* physics) : m_physics(physics)
    {
        if (m_physics != nullptr)
            m_physics->LockRead();
    }
    ~ReadLock()
    {
        if (m_physics != nullptr)
            m_physics->UnlockRead();
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    Varn::Physics* m_physics;
};

template <class M>
void Handle(NodeCullerSystem& system, void (NodeCullerSystem::*call)(uint32_t), Varn::Cms::Message& message)
{
    (system.*call)(static_cast<M&>(message).m_entityId);
}
} // namespace

NodeCullerSystem::NodeCullerSystem(Varn::EntitiesState* state, World* world)
    : StateSystem(state, world), m_allocator("tarvik_node_culler_system ")
{
    if (world != nullptr)
    {
        m_grid = world->GetGrid();
        m_nodeManager = world->GetNodeManager();
    }
    RegisterHandler(Varn::GetTypeId<ResolveTouchMsg>(),
                    [](Varn::Cms::Message&)
                    {
                        if (Varn::enable_logs)
                            Varn::Log("The touch handler is deprecated, ask the gameplay programmer before "
                                      "sending it: OnResolveTouchMsg",
                                      CULLER_LOG_SOURCE, 1371);
                    });
    RegisterHandler(
        Varn::GetTypeId<ClearChunkBuilderMsg>(), [this](Varn::Cms::Message& message)
        { ClearChunkBuilder(static_cast<ClearChunkBuilderMsg&>(message).m_chunkBuilderId, true, true); });
    RegisterHandler(Varn::GetTypeId<UpdateChunkBuilderMsg>(),
                    [this](Varn::Cms::Message& message) {
                        Handle<UpdateChunkBuilderMsg>(*this, &NodeCullerSystem::UpdateChunkBuilder, message);
                    });
    RegisterHandler(Varn::GetTypeId<ManualNavMeshReleaseMsg>(), [this](Varn::Cms::Message& message)
                    { Handle<ManualNavMeshReleaseMsg>(*this, &NodeCullerSystem::ManualRelease, message); });
    RegisterHandler(
        Varn::GetTypeId<AddChunkToCheckPoolMsg>(), [this](Varn::Cms::Message& message)
        { Handle<AddChunkToCheckPoolMsg>(*this, &NodeCullerSystem::AddChunkToCheckPool, message); });
    RegisterHandler(Varn::GetTypeId<AddToForceMergeMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const uint32_t entity = static_cast<AddToForceMergeMsg&>(message).m_entityId;
                        m_forceMergeSet.emplace(entity, entity);
                    });
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });

    Varn::Console& console = Varn::Console::Instance();
    m_showCullingCommand = console.RegisterCommand(
        SHOW_CULLING,
        [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words) { OnShowCulling(words); });
    if (Varn::IntrusivePtr<Varn::Cmd> command = console.FindCmd(SHOW_CULLING))
    {
        if (command->GetArguments().empty())
            command->AddArgument(Varn::UtfString(SHOW_CULLING));
    }
    if (m_grid != nullptr)
        m_grid->SetRebuildListener(this);
}

NodeCullerSystem::~NodeCullerSystem()
{
    if (m_grid != nullptr && m_grid->GetRebuildListener() == this)
        m_grid->SetRebuildListener(nullptr);
    Varn::Console::Instance().UnregisterCommand(SHOW_CULLING, m_showCullingCommand);
}

Varn::EntitiesState* NodeCullerSystem::State() const
{
    if (Varn::EntitiesState* state = GetEntitiesState())
        return state;
    return GetWorld() != nullptr ? GetWorld()->GetEntitiesState().get() : nullptr;
}

Varn::SparseGraph* NodeCullerSystem::Graph() const
{
    return m_grid != nullptr ? m_grid->GetGraph() : nullptr;
}

Varn::NodeCullerComp* NodeCullerSystem::FindCuller(uint32_t entity) const
{
    Varn::EntitiesState* state = State();
    if (state == nullptr || Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>() < 0)
        return nullptr;
    return state->Get<Varn::NodeCullerComp>(Varn::Entity(entity));
}

void NodeCullerSystem::SendUpdateAllPaths()
{
    Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
}

void NodeCullerSystem::OnShowCulling(const Varn::Vector<Varn::UtfString>& words)
{
    m_showCulling = words.size() > 1 && words[1] == Varn::UtfString("1");
}

void NodeCullerSystem::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass == 0)
        UpdateChecks(dt);
    else if (pass == 1)
        UpdateCulling(GetWorld() != nullptr ? GetWorld()->GetPhysics() : nullptr, dt);
}

void NodeCullerSystem::QueueForCulling(uint32_t entity)
{
    m_pendingCull.emplace(entity, entity);
}

void NodeCullerSystem::SetCullerComp(uint32_t entity, const Varn::NodeCullerComp& component)
{
    Varn::EntitiesState* state = State();
    if (state == nullptr)
        return;
    Varn::NodeCullerComp* own = state->GetOrAdd<Varn::NodeCullerComp>(Varn::Entity(entity));
    if (own == nullptr)
        return;
    *own = component;
    QueueForCulling(entity);
}

// ---- The cull pass ----

NodeCullerSystem::NodeSet NodeCullerSystem::NewNodeSet()
{
    return NodeSet{
        Varn::StlAllocatorWrapper<int32_t, Varn::WrappedAllocator>{Varn::WrappedAllocator{m_allocator}}};
}

void NodeCullerSystem::ForgetNode(uint32_t owner, int32_t index)
{
    Varn::NodeCullerComp* other = FindCuller(owner);
    if (other == nullptr || other->m_isBigChunk || other->m_manual)
        return;
    // A big chunk took the node: its owner keeps, and later releases, only
    // its other nodes, still packed from the front.
    auto& nodes = other->m_nodes;
    const auto end = std::find(nodes.begin(), nodes.end(), Varn::NodeCullerComp::NO_NODE);
    const auto kept = std::remove(nodes.begin(), end, index);
    std::fill(kept, end, Varn::NodeCullerComp::NO_NODE);
}

void NodeCullerSystem::CullObject(uint32_t entity, Varn::NodeCullerComp& component,
                                  Varn::Vector<int32_t>& passNodes, uint32_t& total, bool& capped)
{
    Varn::SparseGraph* graph = Graph();
    NodeSet set = NewNodeSet();
    if (graph != nullptr)
        CollectFootprintNodes(set, entity, component);

    const uint32_t ownRank = Varn::NavMeshCostIds::GetCullingRank(component.m_costTypes);
    const bool chunkLike = (component.m_costTypes & (CostBit("chunk") | CostBit("chunk_builder"))) != 0;
    uint32_t count = 0;
    bool logged = false;
    for (const int32_t index : set)
    {
        Varn::GraphNode& node = graph->GetNode(index);
        if ((node.m_flags & NODE_RESERVED) != 0)
            continue;
        if (node.m_obstacleEntity != entity && node.m_obstacleEntity != Varn::Entity::INVALID_ID &&
            !(ownRank > Varn::NavMeshCostIds::GetCullingRank(node.m_costTag)))
            continue;
        if (chunkLike && (node.m_costTag & FENCE_COST_BIT) != 0)
            continue;
        if (total >= MAX_PASS_NODES)
        {
            // The rest waits for a later pass.
            capped = true;
            continue;
        }
        if (count >= Varn::CULLER_MAX_SIZE)
        {
            // A list holds at most CULLER_MAX_SIZE nodes: the object keeps the
            // first ones.
            if (!logged && Varn::enable_logs)
                Varn::Log(("Object " + std::to_string(entity) + " covers more than " +
                           std::to_string(Varn::CULLER_MAX_SIZE) + " nodes; the rest stay free")
                              .c_str(),
                          CULLER_LOG_SOURCE, 753);
            logged = true;
            continue;
        }
        if (node.m_obstacleEntity != entity && node.m_obstacleEntity != Varn::Entity::INVALID_ID &&
            component.m_isBigChunk)
            ForgetNode(node.m_obstacleEntity, index);
        graph->SetNodeObstacle(index, component.m_costTypes, entity);
        if (component.m_canBuild)
            node.m_flags |= NODE_BUILDABLE;
        else
            node.m_flags &= static_cast<uint16_t>(~NODE_BUILDABLE);
        if (count < component.m_nodes.size())
            component.m_nodes[count] = index;
        else
            component.m_nodes.push_back(index);
        ++count;
        passNodes[total++] = index;
    }
    // The list ends after the last node taken.
    if (count < component.m_nodes.size())
        component.m_nodes[count] = Varn::NodeCullerComp::NO_NODE;
}

void NodeCullerSystem::UpdateCulling(Varn::Physics* physics, float dt)
{
    static Varn::Vector<int32_t> s_passNodes;
    uint32_t total = 0;
    {
        ReadLock lock(physics);
        s_passNodes.assign(MAX_PASS_NODES, Varn::NodeCullerComp::NO_NODE);
        for (auto it = m_pendingCull.begin(); it != m_pendingCull.end();)
        {
            const uint32_t entity = it->first;
            Varn::NodeCullerComp* component = FindCuller(entity);
            if (component == nullptr || component->m_manual)
            {
                ++it;
                continue;
            }
            component->m_elapsed += dt;
            if (component->m_elapsed < component->m_period)
            {
                ++it;
                continue;
            }
            if (component->m_cullType != CULL_PENDING)
            {
                it = m_pendingCull.erase(it);
                continue;
            }
            bool capped = false;
            CullObject(entity, *component, s_passNodes, total, capped);
            if (capped)
            {
                // Not fully served: it stays pending for the next pass.
                ++it;
                continue;
            }
            if (total > 0)
                component->m_cullType = CULL_DONE;
            it = m_pendingCull.erase(it);
        }
    }
    if (total > 0)
    {
        if (m_grid != nullptr)
            m_grid->RebuildNodeRegions(s_passNodes.data(), total);
        SendUpdateAllPaths();
    }
}

// ---- Releases ----

void NodeCullerSystem::ReleaseNodes(Varn::NodeCullerComp& component, uint32_t entity)
{
    if (Varn::SparseGraph* graph = Graph())
    {
        for (const int32_t index : component.m_nodes)
        {
            if (index == Varn::NodeCullerComp::NO_NODE || index >= graph->GetNodeCount())
                continue;
            Varn::GraphNode& node = graph->GetNode(index);
            if (node.m_index == -1)
                continue;
            if (node.m_obstacleEntity == entity)
                graph->SetNodeObstacle(index, 0, Varn::Entity::INVALID_ID);
            if (component.m_canBuild)
                node.m_flags &= static_cast<uint16_t>(~NODE_BUILDABLE);
        }
    }
    component.ClearNodes();
}

void NodeCullerSystem::ManualRelease(uint32_t entity)
{
    Varn::NodeCullerComp* component = FindCuller(entity);
    if (component == nullptr)
        return;
    if (Varn::SparseGraph* graph = Graph())
    {
        for (const int32_t index : component->m_nodes)
        {
            if (index == Varn::NodeCullerComp::NO_NODE)
                break;
            if (index < 0 || index >= graph->GetNodeCount())
                continue;
            Varn::GraphNode& node = graph->GetNode(index);
            if (node.m_regionId == -1 || node.m_obstacleEntity != entity)
                continue;
            Varn::NavMesh* region = graph->GetRegion(node.m_regionId);
            if (region == nullptr)
                continue;
            region->m_containsObstacle = 0;
            region->m_costTag = 0;
            node.m_flags |= NODE_BUILDABLE;
            graph->SetNodeObstacle(index, 0, Varn::Entity::INVALID_ID);
            m_releasedRegions.push_back(node.m_regionId);
        }
    }
    m_replanTimer = 0.0f;
}

void NodeCullerSystem::OnEntityRemoved(uint32_t entity)
{
    Varn::NodeCullerComp* component = FindCuller(entity);
    if (component == nullptr)
        return;
    bool recull = false;
    Varn::Math::Vector3<float> point;
    if (component->m_cullType == CULL_DONE)
    {
        m_forceMergeSet.emplace(entity, entity);
        Varn::SparseGraph* graph = Graph();
        const int32_t first =
            component->m_nodes.empty() ? Varn::NodeCullerComp::NO_NODE : component->m_nodes[0];
        const bool firstIsRoad = graph != nullptr && first >= 0 && first < graph->GetNodeCount() &&
                                 (graph->GetNode(first).m_flags & Varn::NODE_ROAD) != 0;
        const bool chunkLike = (component->m_costTypes & CostBit("chunk")) != 0 ||
                               (component->m_costTypes & CostBit("chunk_builder")) != 0 || firstIsRoad ||
                               (component->m_costTypes & CostBit("tower")) != 0;
        if (!chunkLike)
            ManualRelease(entity);
        else
        {
            for (const int32_t index : component->m_nodes)
            {
                if (index == Varn::NodeCullerComp::NO_NODE)
                    break;
                m_rebuildAroundNodes.push_back(index);
            }
            ClearChunkBuilder(entity, false, true);
            // ClearChunkBuilder may have changed the store: fetch again.
            component = FindCuller(entity);
            if (component == nullptr)
                return;
            if (component->m_isBigChunk && graph != nullptr && !component->m_nodes.empty())
            {
                const int32_t node = component->m_nodes[0];
                if (node >= 0 && node < graph->GetNodeCount() && graph->GetNode(node).m_regionId != -1)
                {
                    if (const Varn::NavMesh* region = graph->GetRegion(graph->GetNode(node).m_regionId))
                    {
                        point = region->m_centre;
                        recull = true;
                    }
                }
            }
        }
    }
    ReleaseNodes(*component, entity);
    if (recull)
        RecullBigChunksAround(&point, 1);
}

// ---- Step bookkeeping ----

void NodeCullerSystem::UpdateChecks(float dt)
{
    UpdateCheckPool(dt);
    m_rebuildTimer += dt;
    m_replanTimer += dt;
    if (m_rebuildTimer >= m_rebuildInterval && !m_rebuildAroundNodes.empty())
    {
        if (m_grid != nullptr && m_grid->GetGraph() != nullptr)
            m_grid->RebuildNodeRegionsAndNeighbours(m_rebuildAroundNodes.data(), m_rebuildAroundNodes.size());
        SendUpdateAllPaths();
        m_rebuildTimer = 0.0f;
        m_rebuildAroundNodes.clear();
        return;
    }
    if (m_replanTimer >= m_replanInterval && !m_releasedRegions.empty())
    {
        SendUpdateAllPaths();
        m_replanTimer = 0.0f;
        m_releasedRegions.clear();
        return;
    }
    ReadLock lock(GetWorld() != nullptr ? GetWorld()->GetPhysics() : nullptr);
    for (auto it = m_forceMergeSet.begin(); it != m_forceMergeSet.end();)
    {
        const uint32_t entity = it->first;
        Varn::NodeCullerComp* component = FindCuller(entity);
        if (component == nullptr)
        {
            it = m_forceMergeSet.erase(it);
            continue;
        }
        component->m_elapsed += dt;
        if (component->m_manual || component->m_elapsed < component->m_period)
        {
            ++it;
            continue;
        }
        if (component->m_cullType == CULL_FORCE_MERGE)
        {
            int32_t merged[Varn::CULLER_MAX_SIZE];
            std::fill(merged, merged + Varn::CULLER_MAX_SIZE, Varn::NodeCullerComp::NO_NODE);
            const size_t copied = std::min<size_t>(component->m_nodes.size(), Varn::CULLER_MAX_SIZE);
            std::copy(component->m_nodes.begin(),
                      component->m_nodes.begin() + static_cast<std::ptrdiff_t>(copied), merged);
            component->m_cullType = CULL_DONE;
            ReleaseNodes(*component, entity);
            if (m_grid != nullptr && m_grid->GetGraph() != nullptr)
                m_grid->RebuildNodeRegionsAndNeighbours(merged, Varn::CULLER_MAX_SIZE);
            SendUpdateAllPaths();
        }
        it = m_forceMergeSet.erase(it);
    }
}
} // namespace Tarvik
