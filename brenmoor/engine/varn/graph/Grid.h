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

    SparseGraph* GetGraph() const { return m_graph; }
    uint16_t GetCellSize() const { return m_cellSize; }
    Physics* GetPhysics() const { return m_physics; }
    EntityManager* GetEntityManager() const { return m_entityManager; }
    uint32_t GetCollisionGroup(CollisionGroup group) const { return m_collisionGroups[group]; }
    bool IsLedgeMarking() const { return m_ledgeMarking != 0; }
    NavMeshRebuildListener* GetRebuildListener() const { return m_rebuildListener; }
    void SetRebuildListener(NavMeshRebuildListener* listener) { m_rebuildListener = listener; }
    Allocator& GetAllocator() { return m_allocator; }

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
};
} // namespace Varn
