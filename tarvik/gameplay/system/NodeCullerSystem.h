#pragma once
// Keeps the navigation graph in step with the objects standing in the level.
// Every entity with a NodeCullerComp (towers, fences, blockers, chunks of
// broken buildings, props) is culled into the graph: the nodes under it take
// the entity as their owner and its cost types as their mask. When the object
// goes away its nodes are released and the regions around them rebuilt, and
// the path planner is asked to plan every path again.
//
// The logic step calls UpdateChecks (update pass 0) and later UpdateCulling
// (update pass 1). The footprint of an object (square, physics box or disc)
// is NodeCullerFootprint.cpp's; the chunk check pool, chunk builders and
// blocking chunks are NodeCullerChunks.cpp's.
#include "tarvik/gameplay/GameplaySystems.h"
#include "varn/GlobalAllocator.h"
#include "varn/StlAllocator.h"
#include "varn/WrappedAllocator.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graph/NavMeshRebuildListener.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class Grid;
class NodeManager;
class Physics;
class SparseGraph;
struct NodeCullerComp;
} // namespace Varn

namespace Tarvik
{
class DamageService;
class FormationData;

class NodeCullerSystem : public StateSystem, public Varn::NavMeshRebuildListener
{
public:
    VARN_SELF_AWARE_TYPE("NodeCullerSystem")

    // The most nodes one cull pass collects over all its objects.
    static constexpr uint32_t MAX_PASS_NODES = 20000;
    // Node flags.
    static constexpr uint16_t NODE_BUILDABLE = 0x0040;
    static constexpr uint16_t NODE_RESERVED = 0x0080;
    static constexpr uint16_t NODE_CHUNK_FALLEN = 0x2000;
    // The cost-type bit laser fences write on the nodes of a fence's body.
    static constexpr uint32_t FENCE_COST_BIT = 0x20000000u;
    // Culling states of NodeCullerComp::m_cullType.
    enum CullState : int32_t
    {
        CULL_IDLE = 0,
        CULL_PENDING = 1,
        CULL_DONE = 2,
        CULL_FORCE_MERGE = 3,
    };

    // The per-chunk record of the check pool and its neighbours.
    struct ChunkCheck
    {
        float life = 0.0f;
        int32_t restTime = 0;
        bool pulsing = false;
        float pulseTimer = 0.0f;
        int32_t pulsesLeft = 0;
    };
    using NodeSet =
        Varn::Set<int32_t, std::less<int32_t>, Varn::StlAllocatorWrapper<int32_t, Varn::WrappedAllocator>>;
    using PointList = Varn::Vector<Varn::Math::Vector3<float>>;
    using ChunkMap = Varn::Map<uint32_t, ChunkCheck>;
    using EntityMap = Varn::Map<uint32_t, uint32_t>;

    // state may be null: the world's entities state is used then.
    NodeCullerSystem(Varn::EntitiesState* state, World* world);
    ~NodeCullerSystem() override;

    // Pass 0: UpdateChecks; pass 1: UpdateCulling with the world's physics.
    void Update(float dt, float realDt, uint32_t pass) override;
    void OnNavMeshRebuilt() override {}

    // ---- Objects ----
    void QueueForCulling(uint32_t entity);
    // Gives the entity a copy of the component (replacing its own) and
    // queues it.
    void SetCullerComp(uint32_t entity, const Varn::NodeCullerComp& component);
    // The world unregisters an entity with a NodeCullerComp.
    void OnEntityRemoved(uint32_t entity);
    // Chunk checks, the rebuild and re-plan timers and the forced merges.
    void UpdateChecks(float dt);
    // Culls the pending objects whose wait is over.
    void UpdateCulling(Varn::Physics* physics, float dt);
    // Gives the object's nodes back (those it still owns) and empties its list.
    void ReleaseNodes(Varn::NodeCullerComp& component, uint32_t entity);
    // Unblocks the regions of the object's nodes at once, without a rebuild.
    void ManualRelease(uint32_t entity);

    // ---- Footprint ----
    // An empty node set on the system's allocator.
    NodeSet NewNodeSet();
    void CollectFootprintNodes(NodeSet& set, uint32_t entity, Varn::NodeCullerComp& component);
    static void CollectNodesAtPoint(NodeSet& set, const Varn::Math::Vector3<float>& point,
                                    Varn::SparseGraph& graph);
    void CollectRestingNodeAtPoint(NodeSet& set, Varn::Math::Vector3<float>& point, Varn::SparseGraph& graph,
                                   float height, uint32_t entity, bool navBlocker);

    // ---- Chunks and chunk builders ----
    void AddChunkToCheckPool(uint32_t entity);
    void AddChunkToCheckPoolDelayed(uint32_t entity);
    void UpdateCheckPool(float dt);
    void CrushUnitsUnderChunk(uint32_t entity, DamageService& damage);
    void ClearChunkBuilder(uint32_t entity, bool release, bool propagate);
    void DropUnitsOnChunk(uint32_t entity);
    void UpdateChunkBuilder(uint32_t entity);
    void RecullBigChunksAround(const Varn::Math::Vector3<float>* points, uint32_t count);
    void DestroyBlockingChunks(const PointList& points);
    // The nodes whose influence a collapsing chunk builder clears, handed to
    // the tower manager's influence map.
    void ClearInfluenceAtNodes(const NodeSet& nodes);
    // Sells a tower standing on a collapsing chunk builder, through the
    // first player's controller.
    void SellTowerOnCollapsedBuilder(uint32_t tower);

    // ---- Read access ----
    const EntityMap& GetPendingCull() const noexcept { return m_pendingCull; }
    const EntityMap& GetForceMergeSet() const noexcept { return m_forceMergeSet; }
    const Varn::Vector<int32_t>& GetRebuildAroundNodes() const noexcept { return m_rebuildAroundNodes; }
    const Varn::Vector<int32_t>& GetReleasedRegions() const noexcept { return m_releasedRegions; }
    const ChunkMap& GetCheckPool() const noexcept { return m_checkPool; }
    const ChunkMap& GetDelayedChecks() const noexcept { return m_delayedChecks; }
    const ChunkMap& GetRecentBigChunks() const noexcept { return m_recentBigChunks; }
    int32_t GetLastChunkRestTime() const noexcept { return m_lastChunkRestTime; }
    bool IsShowingCulling() const noexcept { return m_showCulling; }
    FormationData* GetFormations() const noexcept { return m_formations; }
    Varn::Allocator& GetAllocator() noexcept { return m_allocator; }

private:
    Varn::EntitiesState* State() const;
    Varn::SparseGraph* Graph() const;
    Varn::NodeCullerComp* FindCuller(uint32_t entity) const;
    void SendUpdateAllPaths();
    // Drops the node from the list of the object that owned it.
    void ForgetNode(uint32_t owner, int32_t index);
    void OnShowCulling(const Varn::Vector<Varn::UtfString>& words);
    void CullObject(uint32_t entity, Varn::NodeCullerComp& component, Varn::Vector<int32_t>& passNodes,
                    uint32_t& total, bool& capped);
    // AGAIN: the chunk lies exactly still, visit it again at once.
    enum class Visit
    {
        DONE,
        AGAIN,
    };
    Visit VisitPoolEntry(uint32_t entity, ChunkCheck& check, float dt, DamageService& damage);

    uint64_t m_showCullingCommand = 0;
    Varn::ManagerAllocator m_allocator;
    Varn::Grid* m_grid = nullptr;
    Varn::Vector<int32_t> m_rebuildAroundNodes;
    Varn::Vector<int32_t> m_releasedRegions;
    float m_rebuildTimer = 0.0f;
    float m_rebuildInterval = 1.5f;
    float m_replanTimer = 0.0f;
    float m_replanInterval = 0.75f;
    bool m_showCulling = false;
    Varn::NodeManager* m_nodeManager = nullptr;
    EntityMap m_forceMergeSet;
    EntityMap m_pendingCull;
    ChunkMap m_checkPool;
    ChunkMap m_recentBigChunks;
    // The pool entry to visit next; none when m_hasCursor is false.
    uint32_t m_checkPoolCursor = 0;
    bool m_hasCursor = false;
    int32_t m_checkBudget = 0;
    FormationData* m_formations = nullptr;
    ChunkMap m_delayedChecks;
    int32_t m_lastChunkRestTime = 0;
    // Chunks whose bodies take the material "chunk" once the pool visits end.
    Varn::Vector<uint32_t> m_chunkMaterials;
};
} // namespace Tarvik
