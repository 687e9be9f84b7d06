#pragma once
// The build grid: in build mode each player sees 19 x 19 cells of the
// placement grid around the tower selector, one quad a cell typed by what
// the cell allows (free, blocked or taken, beside a tower, on an edge) and
// walls over the height steps between cells. The system keeps one selector
// per possible player, binds them to the players' ships as it first meets
// them, snaps each selector's origin to the grid and recomputes its cells
// when the origin moves; each selector draws through its own dynamic
// renderable, refilled from the cells once per tick and shown only in its
// player's camera. Runs on the local server's thread.
#include "tarvik/gameplay/GameplaySystems.h"
#include "varn/IdString.h"
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace Varn
{
class DynamicGeometryTarget;
class EventManager;
class RenderableProxy;
class SparseGraph;
} // namespace Varn

namespace Tarvik
{
class ResetGridSelectorSnappedOriginMsg;

enum GridCellFlags : uint32_t
{
    GRID_CELL_HAS_NODE = 0x1,
    GRID_CELL_EVALUATED = 0x2,
    GRID_CELL_FREE = 0x4,
    GRID_CELL_BLOCKED = 0x8,
    GRID_CELL_TOWER = 0x10,
    GRID_CELL_NEAR_TOWER = 0x20,
    GRID_CELL_EDGE = 0x400,
};

struct GridCell
{
    // Walls on the +y, +x, -y and -x side (0: none).
    float wallHeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Varn::Math::Vector3<float> position{0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    int32_t node = -1;
};

// The window of cells around a selector's origin.
constexpr int32_t GRID_SIDE = 19;
using GridCells = GridCell[GRID_SIDE][GRID_SIDE];

// One selector's geometry: a dynamic renderable of a root entity, refilled
// from the cells every tick.
class GridRenderable : public Varn::RefCounter
{
public:
    static constexpr uint64_t MAX_VERTICES = 20000;
    static constexpr uint64_t MAX_INDICES = 6 * 9999;
    static constexpr const char* MATERIAL = "selector/grid";
    // Quad types, the third texture coordinate of each vertex.
    enum QuadType : uint32_t
    {
        QUAD_FREE = 1,
        QUAD_OTHER = 2,
        QUAD_BLOCKED = 3,
        QUAD_WALL = 4,
        QUAD_EDGE = 5,
    };
    // Position (3 floats), then u, v and the quad type.
    struct Vertex
    {
        float x, y, z, u, v, type;
    };

    // Makes the entity at (0, 0, 0.5) under the world's root; its dynamic
    // renderable proxy is made when first asked for.
    GridRenderable(World* world, int32_t cellSize);
    // Draws through a proxy made elsewhere (which also takes the geometry),
    // without an entity of its own.
    GridRenderable(World* world, int32_t cellSize, Varn::RenderableProxy* proxy,
                   Varn::DynamicGeometryTarget* target);
    ~GridRenderable() override;
    GridRenderable(const GridRenderable&) = delete;
    GridRenderable& operator=(const GridRenderable&) = delete;

    // Rewrites both batches: the cell quads, then the walls and the
    // quads of the other evaluated cells.
    void Build(const Varn::Math::Vector3<float>& origin, const GridCells& cells);

    // Null when the world has no graphics proxies.
    Varn::RenderableProxy* GetProxy();
    uint32_t GetEntity() const noexcept { return m_entity; }

private:
    // False once the buffers are full.
    bool AddQuad(const Vertex (&corners)[4]);
    void EnsureProxy();

    World* m_world;
    uint32_t m_entity = 0xFFFFFFFFu;
    Varn::RenderableProxy* m_proxy = nullptr;
    Varn::DynamicGeometryTarget* m_target = nullptr;
    bool m_ownsProxy = false;
    bool m_makesProxy = false;
    int32_t m_cellSize;
    uint64_t m_vertexCount = 0;
    uint64_t m_indexCount = 0;
    // The first vertex of the batch being written: its indices count from
    // there, as each batch is drawn from its own first vertex.
    uint64_t m_batchStart = 0;
    Vertex* m_vertices = nullptr;
    uint16_t* m_indices = nullptr;
    Varn::IdString m_material{MATERIAL};
};

class GridSelector : public Varn::RefCounter
{
public:
    static constexpr float UNSET_ORIGIN = -2147483648.0f;

    GridSelector(World* world, const Varn::IntrusivePtr<GridRenderable>& renderable);

    // Follows the position: a new snapped origin recomputes the cells and
    // the origin's node.
    void SnapTo(const Varn::Math::Vector3<float>& position);
    void RebuildCells();
    void FindOriginNode();
    // The next snap recomputes whatever the position.
    void ResetOrigin();

    const GridCells& GetCells() const noexcept { return m_cells; }
    const Varn::Math::Vector3<float>& GetSnappedOrigin() const noexcept { return m_snappedOrigin; }
    int32_t GetOriginNode() const noexcept { return m_originNode; }
    int32_t GetCellSize() const noexcept { return m_cellSize; }
    GridRenderable* GetRenderable() const noexcept { return m_renderable.get(); }
    // How often the cells were recomputed.
    uint32_t GetRebuildCount() const noexcept { return m_rebuildCount; }

    // The node chosen at (x, y): the highest node of the point's column,
    // the last listed among those of one whole height; -1 when none.
    static int32_t ChooseNode(const Varn::SparseGraph& graph, float x, float y);
    // GRID_CELL_EDGE when the node borders something that is not free;
    // mode 0 looks along the node's edges, mode 1 at its diagonals.
    static uint32_t EdgeTest(const Varn::SparseGraph& graph, int32_t node, int32_t mode);

private:
    const Varn::SparseGraph* GetGraph() const;
    uint32_t ClassifyEntity(uint32_t entity) const;

    GridCells m_cells;
    Varn::IntrusivePtr<GridRenderable> m_renderable;
    World* m_world;
    int32_t m_cellSize = 0;
    Varn::Math::Vector3<float> m_snappedOrigin{UNSET_ORIGIN, UNSET_ORIGIN, UNSET_ORIGIN};
    int32_t m_originNode = -1;
    uint32_t m_rebuildCount = 0;
};

class GridRenderableSystem : public StateSystem
{
public:
    VARN_SELF_AWARE_TYPE("GridRenderableSystem")
    static constexpr uint32_t SELECTOR_COUNT = 2;
    // Makes a selector's renderable (tests draw into fakes).
    using RenderableFactory = std::function<Varn::IntrusivePtr<GridRenderable>(World*, int32_t cellSize)>;

    GridRenderableSystem(Varn::EntitiesState* state, World* world);
    GridRenderableSystem(Varn::EntitiesState* state, World* world, const RenderableFactory& factory);
    ~GridRenderableSystem() override;

    // Pass 0: ProcessEvents with the world's event manager.
    void Events(uint32_t pass) override;
    // Pass 0: the tick's Update; pass 1: RefreshGeometry.
    void Update(float dt, float realDt, uint32_t pass) override;

    // The selector bound to the entity. An id without one is bound to a
    // free selector of the pool and none is returned for this call.
    GridSelector* GetGridSelector(uint32_t entity);
    // Bindings of destroyed entities (event channel 0) go.
    void ProcessEvents(Varn::EventManager& events);
    void UpdateSelectors(float dt);
    void RefreshGeometry();

    const Varn::Vector<Varn::IntrusivePtr<GridSelector>>& GetSelectorPool() const noexcept
    {
        return m_selectorPool;
    }
    const Varn::Vector<std::pair<uint32_t, GridSelector*>>& GetBindings() const noexcept
    {
        return m_gridRenderableCache;
    }

private:
    void OnResetSnappedOrigin();

    Varn::Vector<Varn::IntrusivePtr<GridSelector>> m_selectorPool;
    // Sorted by entity id.
    Varn::Vector<std::pair<uint32_t, GridSelector*>> m_gridRenderableCache;
};
} // namespace Tarvik
