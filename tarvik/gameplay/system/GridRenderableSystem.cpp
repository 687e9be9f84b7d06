#include "tarvik/gameplay/system/GridRenderableSystem.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <OgreHardwareVertexBuffer.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

// Node flags: never chosen for a cell; classified as nothing; blocked;
// free whatever stands there; borders that are never free.
constexpr uint16_t GridNODE_NOT_CHOSEN = 0x2010;
constexpr uint16_t GridNODE_UNCLASSIFIED = 0x422;
constexpr uint16_t GridNODE_BLOCKED = 0x880;
constexpr uint16_t GridNODE_PASSABLE = 0x40;
constexpr uint16_t GridNODE_BORDER = 0x22;
constexpr uint16_t GridNODE_WATER_EDGE = 0x400;
// The fixed cost mask the laser-fence code writes on a fence's nodes.
constexpr uint32_t GridFENCE_MASK_BIT = 0x20000000u;
constexpr float GridSNAP_EPSILON = 1.1920929e-7f;
constexpr float GridNEAR_HEIGHT = 6.0f;
// Farther out than any level reaches; column arithmetic stays in range.
constexpr float GRID_FAR = 1.0e8f;
// Corner texture coordinates of the eight cell variants, corners in the
// order (x - h, y - h), (x + h, y - h), (x - h, y + h), (x + h, y + h).
constexpr float GridVARIANTS[8][4][2] = {
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}, {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
    {{1, 0}, {0, 0}, {1, 1}, {0, 1}}, {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
};

int32_t GridTrunc(float value)
{
    return static_cast<int32_t>(value);
}

// The column-space coordinate of a world coordinate (nodes of column k
// stand at k * s + 2).
int32_t GridColumnCoordinate(float world)
{
    return GridTrunc(world - 2.0f);
}

int32_t GridChooseInColumn(const Varn::SparseGraph& graph, int32_t x, int32_t y)
{
    int32_t chosen = -1;
    int32_t best = INT_MIN;
    for (const int32_t index : graph.GetCellNodes(x, y))
    {
        if (index == -1 || index >= graph.GetNodeCount())
            continue;
        const Varn::GraphNode& node = graph.GetNode(index);
        if (node.m_index == -1 || (node.m_flags & GridNODE_NOT_CHOSEN) != 0)
            continue;
        if (node.m_position.z > static_cast<float>(best))
        {
            chosen = index;
            best = GridTrunc(node.m_position.z);
        }
    }
    return chosen;
}

void BuildGridDeclaration(Ogre::VertexDeclaration& declaration)
{
    declaration.addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration.addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_TEXTURE_COORDINATES, 0);
}

Varn::Entity MakeGridEntity(World* world)
{
    if (world == nullptr)
        return Varn::Entity(Varn::Entity::INVALID_ID);
    Varn::Math::Transform transform;
    transform.position = Vec3(0.0f, 0.0f, 0.5f);
    const Varn::Entity entity = world->CreateRootNodeEntity(transform);
    if (entity.id != Varn::Entity::INVALID_ID && world->GetBoundsManager() != nullptr)
        world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(entity);
    return entity;
}
} // namespace

// ---- GridRenderable ----

GridRenderable::GridRenderable(World* world, int32_t cellSize) : m_world(world), m_cellSize(cellSize)
{
    m_entity = MakeGridEntity(world).id;
    m_makesProxy = m_entity != Varn::Entity::INVALID_ID;
}

void GridRenderable::EnsureProxy()
{
    if (!m_makesProxy)
        return;
    m_makesProxy = false;
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    Ogre::VertexDeclaration declaration;
    BuildGridDeclaration(declaration);
    Varn::DynamicRenderableProxy* proxy = proxies->CreateDynamicRenderableProxy(
        Varn::Entity(m_entity), declaration, Ogre::HardwareIndexBuffer::IT_16BIT, MAX_VERTICES, MAX_INDICES,
        Varn::DynamicRenderableMode::SINGLE_REWRITE);
    m_proxy = proxy;
    m_target = proxy;
    m_ownsProxy = proxy != nullptr;
}

Varn::RenderableProxy* GridRenderable::GetProxy()
{
    EnsureProxy();
    return m_proxy;
}

GridRenderable::GridRenderable(World* world, int32_t cellSize, Varn::RenderableProxy* proxy,
                               Varn::DynamicGeometryTarget* target)
    : m_world(world), m_proxy(proxy), m_target(target), m_cellSize(cellSize)
{
    m_entity = MakeGridEntity(world).id;
}

GridRenderable::~GridRenderable()
{
    if (m_world == nullptr || m_entity == Varn::Entity::INVALID_ID)
        return;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (m_ownsProxy && proxies != nullptr && m_proxy != nullptr)
        proxies->DestroyRenderableProxy(m_proxy);
    m_world->DestroyEntity(Varn::Entity(m_entity));
}

bool GridRenderable::AddQuad(const Vertex (&corners)[4])
{
    if (m_vertexCount + 4 > MAX_VERTICES || m_indexCount + 6 > MAX_INDICES)
        return false;
    const uint16_t base = static_cast<uint16_t>(m_vertexCount - m_batchStart);
    for (uint32_t i = 0; i < 4; ++i)
        m_vertices[m_vertexCount + i] = corners[i];
    const uint16_t pattern[6] = {base,
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 3)};
    std::copy(pattern, pattern + 6, m_indices + m_indexCount);
    m_vertexCount += 4;
    m_indexCount += 6;
    return true;
}

void GridRenderable::Build(const Vec3& origin, const GridCells& cells)
{
    EnsureProxy();
    if (m_target == nullptr || m_cellSize <= 0)
        return;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!m_target->GetWriteBuffers(vertices, indices) || vertices == nullptr || indices == nullptr)
        return;
    m_vertices = static_cast<Vertex*>(vertices);
    m_indices = static_cast<uint16_t*>(indices);
    m_vertexCount = 0;
    m_indexCount = 0;
    m_batchStart = 0;

    const int32_t s = m_cellSize;
    const float h = static_cast<float>(s / 2);
    const int32_t base = GridTrunc(static_cast<float>(GridTrunc(origin.x / static_cast<float>(s))) - h) +
                         3 * GridTrunc(static_cast<float>(GridTrunc(origin.y / static_cast<float>(s))) - h);
    const auto cellQuad = [&](const GridCell& cell, int32_t e, int32_t g, uint32_t type)
    {
        const float(&uv)[4][2] = GridVARIANTS[(base + e + 3 * g) & 7];
        const Vec3& p = cell.position;
        const float t = static_cast<float>(type);
        const Vertex corners[4] = {{p.x - h, p.y - h, p.z, uv[0][0], uv[0][1], t},
                                   {p.x + h, p.y - h, p.z, uv[1][0], uv[1][1], t},
                                   {p.x - h, p.y + h, p.z, uv[2][0], uv[2][1], t},
                                   {p.x + h, p.y + h, p.z, uv[3][0], uv[3][1], t}};
        return AddQuad(corners);
    };

    // First batch: the cells that tell the player where a tower may stand.
    Varn::Math::Aabb<float> bounds(Vec3(0, 0, 0), Vec3(-1, -1, -1));
    bool full = false;
    for (int32_t e = 0; e < GRID_SIDE; ++e)
    {
        for (int32_t g = 0; g < GRID_SIDE; ++g)
        {
            const GridCell& cell = cells[e][g];
            if ((cell.flags & GRID_CELL_HAS_NODE) != 0)
                bounds.Merge(Varn::Math::Aabb<float>(cell.position, Vec3(0, 0, 0)));
            if ((cell.flags & GRID_CELL_EVALUATED) == 0 || full)
                continue;
            const uint32_t f = cell.flags;
            uint32_t type = 0;
            if (((f & GRID_CELL_FREE) != 0 && (f & GRID_CELL_NEAR_TOWER) != 0) ||
                (f & (GRID_CELL_BLOCKED | GRID_CELL_TOWER)) != 0)
                type = QUAD_BLOCKED;
            else if ((f & GRID_CELL_EDGE) != 0)
                type = QUAD_EDGE;
            else if ((f & GRID_CELL_FREE) != 0)
                type = QUAD_FREE;
            if (type != 0)
                full = !cellQuad(cell, e, g, type);
        }
    }
    const uint64_t firstVertices = m_vertexCount;
    const uint64_t firstIndices = m_indexCount;
    m_batchStart = firstVertices;

    // Second batch: the walls over the height steps, then the cells that
    // are neither free nor taken.
    for (int32_t e = 0; e < GRID_SIDE && !full; ++e)
    {
        for (int32_t g = 0; g < GRID_SIDE && !full; ++g)
        {
            const GridCell& cell = cells[e][g];
            const Vec3& p = cell.position;
            // Each side's run (from, to) along the side at its fixed coordinate.
            const float sides[4][4] = {{p.x - h, p.y + h, p.x + h, p.y + h},
                                       {p.x + h, p.y + h, p.x + h, p.y - h},
                                       {p.x + h, p.y - h, p.x - h, p.y - h},
                                       {p.x - h, p.y - h, p.x - h, p.y + h}};
            for (uint32_t side = 0; side < 4 && !full; ++side)
            {
                const float height = cell.wallHeights[side];
                if (!(height > 0.0f))
                    continue;
                const int32_t n = static_cast<int32_t>(std::ceil(height / static_cast<float>(s)));
                const float step = height / static_cast<float>(n);
                const float t = static_cast<float>(QUAD_WALL);
                for (int32_t q = 0; q < n && !full; ++q)
                {
                    const float low = p.z + static_cast<float>(q) * step;
                    const float high = p.z + static_cast<float>(q + 1) * step;
                    const float* r = sides[side];
                    const Vertex corners[4] = {{r[0], r[1], low, 0, 0, t},
                                               {r[2], r[3], low, 1, 0, t},
                                               {r[0], r[1], high, 0, 1, t},
                                               {r[2], r[3], high, 1, 1, t}};
                    full = !AddQuad(corners);
                }
            }
            if (!full && (cell.flags & GRID_CELL_EVALUATED) != 0 &&
                (cell.flags & (GRID_CELL_FREE | GRID_CELL_BLOCKED | GRID_CELL_TOWER)) == 0)
                full = !cellQuad(cell, e, g, QUAD_OTHER);
        }
    }
    m_target->Unlock();
    m_vertices = nullptr;
    m_indices = nullptr;
    if (full)
        Varn::Log("Build grid: the geometry does not fit the renderable; the rest is left out", VARN_SOURCE,
                  __LINE__);

    const Vec3 low = bounds.IsEmpty() ? Vec3(0, 0, 0) : bounds.GetMin();
    const Vec3 high = bounds.IsEmpty() ? Vec3(0, 0, 0) : bounds.GetMax();
    Varn::DynamicRenderableRegion region;
    region.materialId = m_material.GetValue();
    region.operationType = 4;
    region.boundsMin[0] = low.x;
    region.boundsMin[1] = low.y;
    region.boundsMin[2] = low.z;
    region.boundsMax[0] = high.x;
    region.boundsMax[1] = high.y;
    region.boundsMax[2] = high.z;
    m_target->Clear();
    region.vertexCount = firstVertices;
    region.indexCount = firstIndices;
    m_target->AddRegion(region);
    region.vertexStart = firstVertices;
    region.indexStart = firstIndices;
    region.vertexCount = m_vertexCount - firstVertices;
    region.indexCount = m_indexCount - firstIndices;
    m_target->AddRegion(region);

    if (m_world == nullptr || m_entity == Varn::Entity::INVALID_ID || m_world->GetBoundsManager() == nullptr)
        return;
    const Varn::BoundsHandle handle =
        m_world->GetBoundsManager()->GetBoundsMemMgr(0)->GetBounds(Varn::Entity(m_entity));
    if (handle.IsNull())
        return;
    handle.SetLocalAabb(bounds.IsEmpty() ? Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(0, 0, 0)) : bounds);
    if (m_proxy != nullptr)
    {
        const float constant[4] = {origin.x, origin.y, origin.z, cells[9][9].position.z};
        m_proxy->SetShaderConstants(Varn::IdString("cSelectorPosition"), constant, sizeof(constant));
    }
}

// ---- GridSelector ----

GridSelector::GridSelector(World* world, const Varn::IntrusivePtr<GridRenderable>& renderable)
    : m_renderable(renderable), m_world(world)
{
    const Varn::SparseGraph* graph = GetGraph();
    m_cellSize = graph != nullptr ? graph->GetCellSize() : 0;
    FindOriginNode();
}

const Varn::SparseGraph* GridSelector::GetGraph() const
{
    Varn::Grid* grid = m_world != nullptr ? m_world->GetGrid() : nullptr;
    return grid != nullptr ? grid->GetGraph() : nullptr;
}

void GridSelector::ResetOrigin()
{
    m_snappedOrigin = Vec3(UNSET_ORIGIN, UNSET_ORIGIN, UNSET_ORIGIN);
}

void GridSelector::SnapTo(const Vec3& position)
{
    if (m_cellSize == 0)
    {
        // A graph loaded after the selector was made brings the cell size.
        const Varn::SparseGraph* graph = GetGraph();
        m_cellSize = graph != nullptr ? graph->GetCellSize() : 0;
        if (m_cellSize <= 0)
            return;
    }
    const float s = static_cast<float>(m_cellSize);
    const Vec3 target(position.x, position.y, s * static_cast<float>(GridTrunc(position.z / s)) + 10.0f);
    if (std::fabs(target.x - m_snappedOrigin.x) > GridSNAP_EPSILON ||
        std::fabs(target.y - m_snappedOrigin.y) > GridSNAP_EPSILON ||
        std::fabs(target.z - m_snappedOrigin.z) > GridSNAP_EPSILON)
    {
        m_snappedOrigin = target;
        RebuildCells();
        FindOriginNode();
    }
}

int32_t GridSelector::ChooseNode(const Varn::SparseGraph& graph, float x, float y)
{
    // The unset origin (and anything as far out) lies on no column.
    if (!(std::fabs(x) < GRID_FAR) || !(std::fabs(y) < GRID_FAR))
        return -1;
    return GridChooseInColumn(graph, GridColumnCoordinate(x), GridColumnCoordinate(y));
}

void GridSelector::FindOriginNode()
{
    const Varn::SparseGraph* graph = GetGraph();
    m_originNode = graph != nullptr ? ChooseNode(*graph, m_snappedOrigin.x, m_snappedOrigin.y) : -1;
}

uint32_t GridSelector::EdgeTest(const Varn::SparseGraph& graph, int32_t index, int32_t mode)
{
    const Varn::GraphNode& node = graph.GetNode(index);
    if ((node.m_flags & GridNODE_BORDER) != 0)
        return 0;
    // Looking the type up registers it, as every lookup of a cost type does.
    const uint32_t fenceBit = 1u << (Varn::NavMeshCostIds::GetTypeId(Varn::UtfString("laser_fence")) & 31u);
    const auto borders = [&](int32_t neighbour)
    {
        if (neighbour == -1 || neighbour >= graph.GetNodeCount())
            return true;
        const Varn::GraphNode& other = graph.GetNode(neighbour);
        if (other.m_index == -1 || (other.m_flags & (GridNODE_BORDER | GridNODE_WATER_EDGE)) != 0)
            return true;
        if (other.m_obstacleEntity == Varn::Entity::INVALID_ID || (other.m_flags & GridNODE_PASSABLE) != 0)
            return false;
        return other.m_costTag != fenceBit && other.m_costTag != GridFENCE_MASK_BIT;
    };
    const Varn::GraphEdgeList& edges = graph.GetNodeEdges(index);
    if (mode == 1)
    {
        const float s = static_cast<float>(graph.GetCellSize());
        const float x = node.m_position.x - 2.0f;
        const float y = node.m_position.y - 2.0f;
        const float diagonals[4][2] = {{x - s, y + s}, {x + s, y + s}, {x + s, y - s}, {x - s, y - s}};
        for (const auto& d : diagonals)
        {
            if (borders(graph.FindNearestNodeInColumn(GridTrunc(d[0]), GridTrunc(d[1]), GridNEAR_HEIGHT,
                                                      node.m_position)))
                return GRID_CELL_EDGE;
        }
    }
    else
    {
        for (const Varn::GraphEdge& edge : edges)
        {
            if (borders(edge.GetTo()))
                return GRID_CELL_EDGE;
        }
    }
    return edges.size() == 4 ? 0u : static_cast<uint32_t>(GRID_CELL_EDGE);
}

uint32_t GridSelector::ClassifyEntity(uint32_t entity) const
{
    Varn::IntrusivePtr<Varn::EntitiesState> state =
        m_world != nullptr ? m_world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    const TypeComp* type = state ? state->Get<TypeComp>(Varn::Entity(entity)) : nullptr;
    if (type == nullptr)
        return 0;
    const auto has = [type](const char* name)
    { return (type->m_types & (uint64_t(1) << TypeIds::GetId(Varn::UtfString(name)))) != 0; };
    uint32_t flags = 0;
    if (has("tower"))
        flags |= GRID_CELL_TOWER;
    if (has("core"))
        flags |= GRID_CELL_BLOCKED;
    if (has("laser_fence"))
        flags |= GRID_CELL_FREE;
    return flags;
}

void GridSelector::RebuildCells()
{
    ++m_rebuildCount;
    const Varn::SparseGraph* graph = GetGraph();
    const int32_t s = m_cellSize;
    const Vec3& o = m_snappedOrigin;
    const int32_t cornerX = GridTrunc((o.x - 2.0f) / static_cast<float>(s)) * s - 9 * s;
    const int32_t cornerY = GridTrunc((o.y - 2.0f) / static_cast<float>(s)) * s - 9 * s;
    for (int32_t e = 0; e < GRID_SIDE; ++e)
    {
        for (int32_t g = 0; g < GRID_SIDE; ++g)
        {
            GridCell& cell = m_cells[e][g];
            cell = GridCell();
            const int32_t index =
                graph != nullptr ? GridChooseInColumn(*graph, cornerX + e * s, cornerY + g * s) : -1;
            if (index == -1)
                continue;
            const Varn::GraphNode& node = graph->GetNode(index);
            cell.flags = GRID_CELL_HAS_NODE;
            cell.position = node.m_position;
            cell.node = index;
            if (o.z < node.m_position.z)
                continue;
            if ((node.m_flags & GridNODE_UNCLASSIFIED) == 0)
            {
                if ((node.m_flags & GridNODE_BLOCKED) != 0)
                    cell.flags |= GRID_CELL_BLOCKED;
                else if (node.m_obstacleEntity == Varn::Entity::INVALID_ID ||
                         (node.m_flags & GridNODE_PASSABLE) != 0)
                    cell.flags |= GRID_CELL_FREE;
                else
                    cell.flags |= ClassifyEntity(node.m_obstacleEntity);
            }
            if ((cell.flags & GRID_CELL_FREE) != 0)
                cell.flags |= EdgeTest(*graph, index, 0);
            cell.flags |= GRID_CELL_EVALUATED;
        }
    }
    for (int32_t e = 1; e < GRID_SIDE - 1; ++e)
    {
        for (int32_t g = 1; g < GRID_SIDE - 1; ++g)
        {
            GridCell& cell = m_cells[e][g];
            // +y, +x, -y, -x.
            const GridCell* neighbours[4] = {&m_cells[e][g + 1], &m_cells[e + 1][g], &m_cells[e][g - 1],
                                             &m_cells[e - 1][g]};
            int32_t edges = 0;
            for (uint32_t side = 0; side < 4; ++side)
            {
                const GridCell& other = *neighbours[side];
                if (other.flags == 0)
                    continue;
                // A cell without a node draws nothing, walls included.
                if ((cell.flags & GRID_CELL_HAS_NODE) != 0)
                    cell.wallHeights[side] =
                        std::max(0.0f, std::min(other.position.z - cell.position.z, o.z));
                if ((other.flags & GRID_CELL_EDGE) != 0)
                    ++edges;
            }
            if ((cell.flags & GRID_CELL_TOWER) != 0)
            {
                for (int32_t de = -1; de <= 1; ++de)
                {
                    for (int32_t dg = -1; dg <= 1; ++dg)
                    {
                        if (de != 0 || dg != 0)
                            m_cells[e + de][g + dg].flags |= GRID_CELL_NEAR_TOWER;
                    }
                }
            }
            if (edges >= 2 && (cell.flags & GRID_CELL_FREE) != 0 && cell.node != -1 && graph != nullptr)
                cell.flags |= EdgeTest(*graph, cell.node, 1);
        }
    }
}

// ---- GridRenderableSystem ----

GridRenderableSystem::GridRenderableSystem(Varn::EntitiesState* state, World* world)
    : GridRenderableSystem(state, world,
                           [](World* w, int32_t cellSize)
                           { return Varn::IntrusivePtr<GridRenderable>(new GridRenderable(w, cellSize)); })
{
}

GridRenderableSystem::GridRenderableSystem(Varn::EntitiesState* state, World* world,
                                           const RenderableFactory& factory)
    : StateSystem(state, world)
{
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    const Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    const int32_t cellSize = graph != nullptr ? graph->GetCellSize() : 0;
    for (uint32_t i = 0; i < SELECTOR_COUNT; ++i)
        m_selectorPool.push_back(
            Varn::IntrusivePtr<GridSelector>(new GridSelector(world, factory(world, cellSize))));
    RegisterHandler(Varn::GetTypeId<ResetGridSelectorSnappedOriginMsg>(),
                    [this](Varn::Cms::Message&) { OnResetSnappedOrigin(); });
}

GridRenderableSystem::~GridRenderableSystem() = default;

void GridRenderableSystem::OnResetSnappedOrigin()
{
    for (auto& binding : m_gridRenderableCache)
        binding.second->ResetOrigin();
}

GridSelector* GridRenderableSystem::GetGridSelector(uint32_t entity)
{
    const auto at = std::lower_bound(m_gridRenderableCache.begin(), m_gridRenderableCache.end(), entity,
                                     [](const std::pair<uint32_t, GridSelector*>& binding, uint32_t id)
                                     { return binding.first < id; });
    if (at != m_gridRenderableCache.end() && at->first == entity)
        return at->second;
    // A new id takes a selector no other id holds: after a ship was
    // destroyed and made again the pool position of the binding count can
    // belong to the other player's selector.
    for (const Varn::IntrusivePtr<GridSelector>& selector : m_selectorPool)
    {
        const bool held = std::any_of(m_gridRenderableCache.begin(), m_gridRenderableCache.end(),
                                      [&](const std::pair<uint32_t, GridSelector*>& binding)
                                      { return binding.second == selector.get(); });
        if (held)
            continue;
        // Cells of the previous holder are not this id's.
        selector->ResetOrigin();
        m_gridRenderableCache.insert(at, std::make_pair(entity, selector.get()));
        return nullptr;
    }
    // More players than selectors.
    VARN_CHECK_TEXT(false, "m_gridRenderableCache.size() > cacheIdx", __LINE__);
    return nullptr;
}

void GridRenderableSystem::Events(uint32_t pass)
{
    World* world = GetWorld();
    if (pass == 0 && world != nullptr && world->GetEventManager() != nullptr)
        ProcessEvents(*world->GetEventManager());
}

void GridRenderableSystem::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<uint32_t>(events, 0,
                                       [this](uint32_t destroyed)
                                       {
                                           const auto at = std::find_if(
                                               m_gridRenderableCache.begin(), m_gridRenderableCache.end(),
                                               [destroyed](const std::pair<uint32_t, GridSelector*>& binding)
                                               { return binding.first == destroyed; });
                                           if (at != m_gridRenderableCache.end())
                                               m_gridRenderableCache.erase(at);
                                       });
}

void GridRenderableSystem::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass == 0)
        UpdateSelectors(dt);
    else if (pass == 1)
        RefreshGeometry();
}

void GridRenderableSystem::UpdateSelectors(float /*dt*/)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr)
            continue;
        const uint32_t entity = controller->GetControlledEntity().id;
        SelectorCompound* selectorCompound = controller->GetSelector();
        TowerSelectorCompound* towers =
            selectorCompound != nullptr ? selectorCompound->GetTowerSelector() : nullptr;
        if (towers == nullptr)
        {
            if (entity == Varn::Entity::INVALID_ID)
                continue;
            GridSelector* selector = GetGridSelector(entity);
            GridRenderable* renderable = selector != nullptr ? selector->GetRenderable() : nullptr;
            if (renderable != nullptr && renderable->GetProxy() != nullptr)
                renderable->GetProxy()->SetVisible(false);
            continue;
        }
        GridSelector* selector = GetGridSelector(entity);
        if (selector == nullptr)
            continue;
        // The cursor step first, then the grid at the cursor cell (at the
        // height of the ship's aim), then the tower selector's frame.
        const Varn::IntrusivePtr<SelectorCompound> held(selectorCompound);
        selectorCompound->Update();
        towers = selectorCompound->GetTowerSelector();
        if (towers == nullptr)
            continue;
        towers->SetOriginNode(selector->GetOriginNode());
        SpaceshipCompound* ship = controller->GetSpaceshipCompound();
        const Vec3 aim = ship != nullptr ? ship->GetAimPosition() : Vec3(0, 0, 0);
        const Vec3 position(selectorCompound->GetCell().x, selectorCompound->GetCell().y, aim.z);
        Varn::RenderableProxy* proxy =
            selector->GetRenderable() != nullptr ? selector->GetRenderable()->GetProxy() : nullptr;
        bool visible = false;
        if ((selectorCompound->GetFlags() & SelectorCompound::FLAG_GRID_VISIBLE) != 0)
        {
            selector->SnapTo(position);
            const Varn::CameraProxy* camera =
                proxies != nullptr ? proxies->GetCameraProxy(controller->GetCameraEntity()) : nullptr;
            const uint8_t layer =
                camera != nullptr ? camera->GetVisibilityLayer() : Varn::CameraProxy::NO_VISIBILITY_LAYER;
            if (proxy != nullptr)
                proxy->SetVisibilityMask(layer < Varn::CameraProxy::NO_VISIBILITY_LAYER ? (1u << layer) : 0u);
            visible = true;
        }
        if (proxy != nullptr)
            proxy->SetVisible(visible);
        towers->Update(selectorCompound->GetCell(), selectorCompound->GetFlags());
    }
}

void GridRenderableSystem::RefreshGeometry()
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr)
            continue;
        const uint32_t entity = controller->GetControlledEntity().id;
        if (entity == Varn::Entity::INVALID_ID)
            continue;
        GridSelector* selector = GetGridSelector(entity);
        if (selector != nullptr && selector->GetRenderable() != nullptr)
            selector->GetRenderable()->Build(selector->GetSnappedOrigin(), selector->GetCells());
    }
}
} // namespace Tarvik
