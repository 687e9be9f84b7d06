#pragma once
// The owner of a level's navigation graph and of what building and keeping it
// up to date needs: its own allocator ("engine_grid_graph", which also serves
// everything the graph allocates), the cell size, the physics scene, the
// collision groups of the level's surfaces and the rebuild listener. Saves
// and loads the graph as the level's graph file.
#include "varn/GlobalAllocator.h"
#include "varn/graph/SparseGraph.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
class EntityManager;
class IOStream;
class NavMeshRebuildListener;
class Physics;

class Grid
{
public:
    // The cell size until generation or a graph file sets it.
    static constexpr uint16_t DEFAULT_CELL_SIZE = 10;
    // The collision groups of the level's surfaces, in this order.
    enum CollisionGroup
    {
        GROUP_WORLD_BLOCKER,
        GROUP_WORLD,
        GROUP_ROAD,
        GROUP_WATER,
        GROUP_CHUNK_BUILDER,
        COLLISION_GROUP_COUNT
    };

    Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    ~Grid();

    // Destroys the graph, if any.
    void DestroyGraph();

    // Reads a graph file into a new undirected graph, under the physics
    // scene's write lock (when there is a scene), and keeps the physics scene,
    // the collision groups and the entity manager. The grid must have no
    // graph. A damaged file is a logged error: false, and the grid holds an
    // empty graph with level hash 0 (which matches no level).
    bool LoadGraph(IOStream& stream, Physics* physics,
                   const uint32_t (&collisionGroups)[COLLISION_GROUP_COUNT], EntityManager* entityManager);
    // Writes the graph file of the grid's graph. False (logged) without a
    // graph or when the stream does not take it whole.
    bool SaveGraph(IOStream& stream) const;

    // ---- Generation from the physics scene ----
    // Builds the graph from nothing: samples the walkable ground into cells,
    // links them, covers them with rectangular regions, links and merges the
    // regions and adds the height links over ledges. The grid must hold no
    // graph; the parameters stay for the later rebuilds.
    void GenerateGraph(uint16_t cellSize, Physics* physics,
                       const uint32_t (&collisionGroups)[COLLISION_GROUP_COUNT], EntityManager* entityManager,
                       bool ledgeMarking);
    // The node layer: a coarse scan of the playing square, a flood fill from
    // each new ground cell, then LinkNodes, all under the physics read lock.
    void SampleSurface();
    // Whether walkable ground lies between from (above) and to (below), and
    // what kind: flags and costFactor come in as 1 and 1.0 and are replaced
    // by the surface's; hitPosition gets from's x and y at the ground height.
    bool ProbeSurface(const Math::Vector3<float>& from, const Math::Vector3<float>& to, uint16_t& flags,
                      float& costFactor, Math::Vector3<float>& hitPosition);
    // Adds the cell for ground found at the position and floods from it.
    void AddSurfaceNode(Math::Vector3<float> position, uint16_t flags, float costFactor);
    // Whether a world or world-blocker surface crosses the segment (a hit at
    // distance 0 does not count); the hit goes to hitPosition. The caller
    // holds the physics read lock.
    bool IsSegmentBlocked(const Math::Vector3<float>& from, const Math::Vector3<float>& to,
                          Math::Vector3<float>& hitPosition);
    // Whether ground under one corner of the cell lies more than 4 below it.
    static bool IsNearDrop(Physics& physics, const Math::Vector3<float>& position, uint32_t worldGroup,
                           uint32_t worldBlockerGroup, uint32_t chunkBuilderGroup);
    // Joins neighbouring cells with node edges, marks steep steps and, with
    // ledge marking, the cells units drop down a ledge from.
    void LinkNodes();
    // The query box swept from `from` to `to` against the groups of the mask;
    // a hit at distance 0 counts. hitPosition gets from's x and y.
    static bool SweepToGround(Physics& physics, const Math::Vector3<float>& from,
                              const Math::Vector3<float>& to, uint32_t mask,
                              Math::Vector3<float>& hitPosition);

    // ---- Rectangle regions ----
    // One pass over the first count cells: every free seedable cell that
    // grows into a rectangle of at least minSide cells a side becomes a
    // region (a ledge cell a region of its own). New ids are appended to out.
    void GrowRegions(int32_t minSide, const GraphVector<int32_t>& cells, size_t count,
                     GraphVector<int32_t>& out);
    // The one-cell region of a ledge cell; returns its id.
    int32_t CreateCellRegion(GraphNode& cell, uint16_t cellSize, GraphVector<int32_t>& out);
    // The full height of the obstacle standing on the region's first cell; 0
    // without one. The caller holds the physics read lock.
    float GetObstacleHeight(const NavMesh& region) const;

    SparseGraph* GetGraph() const { return m_graph; }
    uint16_t GetCellSize() const { return m_cellSize; }
    Physics* GetPhysics() const { return m_physics; }
    EntityManager* GetEntityManager() const { return m_entityManager; }
    uint32_t GetCollisionGroup(CollisionGroup group) const { return m_collisionGroups[group]; }
    bool IsLedgeMarking() const { return m_ledgeMarking != 0; }
    NavMeshRebuildListener* GetRebuildListener() const { return m_rebuildListener; }
    void SetRebuildListener(NavMeshRebuildListener* listener) { m_rebuildListener = listener; }
    Allocator& GetAllocator() { return m_allocator; }

    // ---- Region links, merge and incremental rebuild ----
    // Joins each listed region (the first count ids) to the regions touching
    // its +x and +y sides wherever the facing cells are joined by a node edge.
    void LinkRegions(const GraphVector<int32_t>& ids, size_t count);
    // Merges adjacent equal regions into larger rectangles until nothing
    // merges. With wholeGraph every region slot is visited and ids may be
    // null; otherwise the first count ids (and the ids merges append to the
    // list). Link regions that lost an edge are appended to linkRegions.
    void MergeRegions(GraphVector<int32_t>* ids, size_t count, bool wholeGraph,
                      GraphVector<int32_t>& linkRegions);
    // Appends the targets of the region's edges, in edge order: link regions
    // to linkRegions, the others to neighbours.
    void CollectNeighbourRegions(int32_t id, GraphVector<int32_t>& neighbours,
                                 GraphVector<int32_t>& linkRegions);
    // Attaches each listed link region again to the ground under it.
    void RelinkLinkRegions(const GraphVector<int32_t>& ids);
    // Whether a / b lies within the ratio bounds of merged road regions.
    static bool IsMergeRatioAcceptable(int32_t a, int32_t b);
    // Regrows the regions holding the given nodes (-1 entries skipped), then
    // tells the rebuild listener.
    void RebuildNodeRegions(const int32_t* nodes, size_t count);
    // As RebuildNodeRegions, together with the open (not link, no obstacle)
    // neighbours of those regions.
    void RebuildNodeRegionsAndNeighbours(const GraphVector<int32_t>& nodes);
    void RebuildNodeRegionsAndNeighbours(const int32_t* nodes, size_t count);
    // Dissolves the first count listed regions (ledge regions are only
    // refreshed), regrows, relinks and merges their nodes and re-attaches
    // the link regions that lost an edge.
    void RebuildRegions(const GraphVector<int32_t>& ids, size_t count);

    // ---- Ledge height links (the caller of the probes holds the read lock) ----
    // Links every listed ledge region to the ground it drops to. The list is
    // replaced by its distinct first count values in ascending order.
    void LinkLedgeRegions(GraphVector<int32_t>& ids, size_t count);
    void LinkLedgeRegion(const NavMesh& region);
    // From start (whose z is raised by 2) along offset in steps: the region
    // of the walkable cell landed on, or -1. landing is written when ground
    // was found; cell is the landed cell's index or -1.
    int32_t ProbeLanding(Math::Vector3<float>& start, const Math::Vector3<float>& offset,
                         Math::Vector3<float>& landing, int32_t steps, int32_t& cell);
    // Sweeps the query box from `from` to `to` against the group: false
    // without a hit; else the hit's distance and point (from's x and y), and
    // whether the ground is flatter than maxSlope degrees.
    static bool SweepToWalkableGround(Physics& physics, const Math::Vector3<float>& from,
                                      const Math::Vector3<float>& to, int32_t& distance, uint32_t group,
                                      Math::Vector3<float>& hitPoint, float maxSlope);
    // Whether the ground under the line from start to target ever lies 2.5
    // or more from the start's height.
    bool HasHeightBreak(const Math::Vector3<float>& start, const Math::Vector3<float>& target);

private:
    // A new graph in the grid's allocator.
    SparseGraph* CreateGraph(int16_t cellSize);

    ManagerAllocator m_allocator;
    uint16_t m_cellSize = DEFAULT_CELL_SIZE;
    SparseGraph* m_graph = nullptr;
    uint32_t m_collisionGroups[COLLISION_GROUP_COUNT] = {};
    EntityManager* m_entityManager = nullptr;
    Physics* m_physics = nullptr;
    uint8_t m_ledgeMarking = 0;
    NavMeshRebuildListener* m_rebuildListener = nullptr;

    // What a growing rectangle must match: the seed cell's attributes.
    struct RegionSeed
    {
        float z = 0.0f;
        uint16_t flags = 0;
        uint32_t costTag = 0;
        uint32_t obstacleEntity = 0;
        float costFactor = 1.0f;
    };
    // A rectangle in growth: the anchor and the extents in cells, forward
    // (X, Y) and back (XB, YB); the corners follow from them.
    struct GrowthRectangle
    {
        // Corners from the anchor and the extents.
        void Place(float cellSize);

        Math::Vector3<float> anchor;
        Math::Vector3<float> b, c, d, f;
        int32_t x = 1;
        int32_t y = 1;
        int32_t xBack = 0;
        int32_t yBack = 0;
    };
    // Side of the connectivity block of an accepted rectangle, in cells.
    static constexpr int32_t BLOCK_SIDE = 15;

    // A region of the seed cell when its rectangle reaches minSide; -1 else.
    int32_t GrowRegion(const GraphNode& seed, int32_t minSide, GraphVector<int32_t>& out);
    bool CheckRectangleBorder(const GrowthRectangle& rectangle, const RegionSeed& seed);
    bool CellMatchesSeed(const Math::Vector3<float>& position, const RegionSeed& seed);
    bool ExtendRectangleBackY(GrowthRectangle& rectangle, const RegionSeed& seed);
    bool ExtendRectangleBackX(GrowthRectangle& rectangle, const RegionSeed& seed);
    // One more back extent along the axis of the anchor coordinate; undone
    // when the border does not match.
    bool ExtendRectangleBack(GrowthRectangle& rectangle, float& anchor, int32_t& back,
                             const RegionSeed& seed);
    bool AreBlockCellsLinked(int32_t nx, int32_t ny, const int32_t* block) const;
    // The region's obstacle height under the physics read lock.
    void SetObstacleHeight(NavMesh& region);
};
} // namespace Varn
