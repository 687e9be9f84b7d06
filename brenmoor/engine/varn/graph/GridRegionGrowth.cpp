#include "varn/graph/Grid.h"
#include "varn/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;

// Node flags compare without bits 6 to 8.
constexpr uint16_t MATCH_MASK = 0xFE3F;
// World blocker, water and 0x2000 ground is never covered.
constexpr uint16_t NO_SEED = NODE_WORLD_BLOCKER | NODE_WATER | 0x2000;
// The longest side of a rectangle, in cell steps; roads take shorter ones.
constexpr int32_t MAX_STEPS = 10;
constexpr int32_t MAX_ROAD_STEPS = 5;
// Cells of one region differ at most this much from the seed's height.
constexpr float MAX_HEIGHT_DIFFERENCE = 1.5f;

int32_t Steps(float from, float to, float cell)
{
    return static_cast<int32_t>(std::fabs(from - to) / cell);
}

bool IsSeedable(const GraphNode& cell)
{
    const uint16_t flags = static_cast<uint16_t>(cell.m_flags & MATCH_MASK);
    if ((flags & NODE_NEAR_DROP) != 0 && (flags & NODE_CHUNK_BUILDER) == 0)
        return false;
    return (flags & NO_SEED) == 0 && cell.m_assigned == 0;
}
} // namespace

void Grid::GrowthRectangle::Place(float cellSize)
{
    b = anchor;
    d = anchor + Vec3(static_cast<float>(xBack + x) * cellSize, 0, 0);
    c = anchor + Vec3(0, static_cast<float>(yBack + y) * cellSize, 0);
    f = anchor + Vec3(static_cast<float>(xBack + x) * cellSize, static_cast<float>(yBack + y) * cellSize, 0);
}

void Grid::GrowRegions(int32_t minSide, const GraphVector<int32_t>& cells, size_t count,
                       GraphVector<int32_t>& out)
{
    if (m_graph == nullptr)
        return;
    count = std::min(count, cells.size());
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t index = cells[i];
        if (index < 0 || index >= m_graph->GetNodeCount())
            continue;
        GraphNode& seed = m_graph->GetNode(index);
        if (!seed.IsValid() || !IsSeedable(seed))
            continue;
        if ((seed.m_flags & NODE_LEDGE) != 0)
        {
            CreateCellRegion(seed, static_cast<uint16_t>(m_graph->GetCellSize()), out);
            continue;
        }
        GrowRegion(GraphNode(seed), minSide, out);
    }
}

int32_t Grid::GrowRegion(const GraphNode& cell, int32_t minSide, GraphVector<int32_t>& out)
{
    const float size = static_cast<float>(m_graph->GetCellSize());
    RegionSeed seed;
    seed.z = cell.m_position.z;
    seed.flags = static_cast<uint16_t>(cell.m_flags & MATCH_MASK);
    seed.costTag = cell.m_costTag;
    seed.obstacleEntity = cell.m_obstacleEntity;
    seed.costFactor = cell.m_costFactor;
    const int32_t limit = (seed.flags & NODE_ROAD) != 0 ? MAX_ROAD_STEPS : MAX_STEPS;

    GrowthRectangle rectangle;
    rectangle.anchor = cell.m_position;
    rectangle.Place(size);
    for (;;)
    {
        const int32_t nx = Steps(rectangle.b.x, rectangle.d.x, size);
        const int32_t ny = Steps(rectangle.f.y, rectangle.d.y, size);
        const bool fits = CheckRectangleBorder(rectangle, seed);
        if (nx < limit && ny < limit && fits)
        {
            ++rectangle.x;
            ++rectangle.y;
            rectangle.Place(size);
            continue;
        }
        if (rectangle.x < minSide || rectangle.y < minSide)
            return -1;
        --rectangle.x;
        --rectangle.y;
        rectangle.Place(size);
        if (nx >= limit - 1 || ny >= limit - 1)
            break;
        ++rectangle.y;
        rectangle.Place(size);
        if (CheckRectangleBorder(rectangle, seed))
            continue;
        --rectangle.y;
        ++rectangle.x;
        rectangle.Place(size);
        if (CheckRectangleBorder(rectangle, seed))
            continue;
        --rectangle.x;
        rectangle.Place(size);
        if (ExtendRectangleBackY(rectangle, seed))
            continue;
        if (ExtendRectangleBackX(rectangle, seed))
            continue;
        break;
    }

    // Accept the rectangle only when every cell of it matches and each is
    // joined to its side neighbours.
    const int32_t nx = Steps(rectangle.b.x, rectangle.d.x, size);
    const int32_t ny = Steps(rectangle.f.y, rectangle.d.y, size);
    if (nx >= BLOCK_SIDE || ny >= BLOCK_SIDE)
        return -1;
    int32_t block[BLOCK_SIDE * BLOCK_SIDE];
    std::fill(block, block + BLOCK_SIDE * BLOCK_SIDE, -1);
    float lowest = 99999.0f;
    float highest = -99999.0f;
    for (int32_t c = 0; c <= nx; ++c)
    {
        for (int32_t r = 0; r <= ny; ++r)
        {
            const GraphNode& member = m_graph->FindNodeAt(
                rectangle.b + Vec3(static_cast<float>(c) * size, static_cast<float>(r) * size, 0));
            if (std::fabs(seed.z - member.m_position.z) > MAX_HEIGHT_DIFFERENCE || !member.IsValid())
                return -1;
            lowest = std::min(lowest, member.m_position.z);
            highest = std::max(highest, member.m_position.z);
            block[c * BLOCK_SIDE + r] = member.m_index;
            if (member.m_assigned != 0 || (member.m_flags & MATCH_MASK) != seed.flags ||
                member.m_obstacleEntity != seed.obstacleEntity || !(member.m_costFactor == seed.costFactor) ||
                member.m_costTag != seed.costTag)
                return -1;
        }
    }
    if (!AreBlockCellsLinked(nx, ny, block))
        return -1;

    const int32_t id = m_graph->GetNextFreeRegionId();
    const Vec3 centre((rectangle.b.x + rectangle.c.x + rectangle.d.x + rectangle.f.x) * 0.25f,
                      (rectangle.b.y + rectangle.c.y + rectangle.d.y + rectangle.f.y) * 0.25f,
                      lowest + (highest - lowest) * 0.5f);
    const Vec3 extent(static_cast<float>(nx + 1) * size, static_cast<float>(ny + 1) * size, size);
    const GraphNode& corner = m_graph->FindNodeAt(rectangle.b);
    const uint16_t type = corner.m_flags;
    const float costFactor = corner.m_costFactor;
    const uint8_t containsObstacle = cell.m_obstacleEntity != Entity::INVALID_ID ? 1 : 0;
    NavMesh* region = m_graph->CreateRegion(centre, extent, static_cast<int16_t>(id), containsObstacle, type,
                                            cell.m_costTag, 0, costFactor);
    if (region == nullptr)
        return -1;
    out.push_back(id);
    m_graph->AddRegion(region);
    for (int32_t c = 0; c <= nx; ++c)
    {
        for (int32_t r = 0; r <= ny; ++r)
        {
            GraphNode& member = m_graph->GetNode(block[c * BLOCK_SIDE + r]);
            member.m_assigned = 1;
            member.m_regionId = static_cast<int16_t>(id);
            region->m_nodes.push_back(member.m_index);
        }
    }
    if (containsObstacle != 0)
        SetObstacleHeight(*region);
    return id;
}

bool Grid::CheckRectangleBorder(const GrowthRectangle& rectangle, const RegionSeed& seed)
{
    const float size = static_cast<float>(m_graph->GetCellSize());
    const int32_t count = Steps(rectangle.b.x, rectangle.d.x, size);
    const int32_t rows = Steps(rectangle.f.y, rectangle.d.y, size);
    for (int32_t i = 0; i <= count; ++i)
    {
        if (!CellMatchesSeed(rectangle.b + Vec3(static_cast<float>(i) * size, 0, 0), seed))
            return false;
    }
    for (int32_t j = 1; j <= rows - 1; ++j)
    {
        if (!CellMatchesSeed(rectangle.b + Vec3(0, static_cast<float>(j) * size, 0), seed))
            return false;
    }
    for (int32_t k = 0; k <= count; ++k)
    {
        if (!CellMatchesSeed(rectangle.f - Vec3(static_cast<float>(k) * size, 0, 0), seed))
            return false;
    }
    for (int32_t l = 1; l <= rows - 1; ++l)
    {
        if (!CellMatchesSeed(rectangle.f - Vec3(0, static_cast<float>(l) * size, 0), seed))
            return false;
    }
    return true;
}

bool Grid::CellMatchesSeed(const Vec3& position, const RegionSeed& seed)
{
    const GraphNode& cell = m_graph->FindNodeAt(position);
    return cell.IsValid() && std::fabs(seed.z - cell.m_position.z) <= MAX_HEIGHT_DIFFERENCE &&
           (cell.m_flags & MATCH_MASK) == seed.flags && cell.m_costTag == seed.costTag &&
           cell.m_obstacleEntity == seed.obstacleEntity && cell.m_costFactor == seed.costFactor &&
           cell.m_assigned == 0;
}

bool Grid::ExtendRectangleBackY(GrowthRectangle& rectangle, const RegionSeed& seed)
{
    return ExtendRectangleBack(rectangle, rectangle.anchor.y, rectangle.yBack, seed);
}

bool Grid::ExtendRectangleBackX(GrowthRectangle& rectangle, const RegionSeed& seed)
{
    return ExtendRectangleBack(rectangle, rectangle.anchor.x, rectangle.xBack, seed);
}

bool Grid::ExtendRectangleBack(GrowthRectangle& rectangle, float& anchor, int32_t& back,
                               const RegionSeed& seed)
{
    // The anchor moves back by the new back extent in cells, so successive
    // extensions move it 1, 2, 3 ... cells.
    const float size = static_cast<float>(m_graph->GetCellSize());
    ++back;
    anchor -= static_cast<float>(back) * size;
    rectangle.Place(size);
    if (CheckRectangleBorder(rectangle, seed))
        return true;
    anchor += static_cast<float>(back) * size;
    --back;
    rectangle.Place(size);
    return false;
}

bool Grid::AreBlockCellsLinked(int32_t nx, int32_t ny, const int32_t* block) const
{
    const int32_t steps[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    for (int32_t c = 0; c <= nx; ++c)
    {
        for (int32_t r = 0; r <= ny; ++r)
        {
            const GraphEdgeList& edges = m_graph->GetNodeEdges(block[c * BLOCK_SIDE + r]);
            for (const auto& step : steps)
            {
                const int32_t column = c + step[0];
                const int32_t row = r + step[1];
                if (column < 0 || column > nx || row < 0 || row > ny)
                    continue;
                const int32_t target = block[column * BLOCK_SIDE + row];
                const bool linked =
                    std::any_of(edges.begin(), edges.end(),
                                [target](const GraphEdge& edge) { return edge.GetTo() == target; });
                if (!linked)
                    return false;
            }
        }
    }
    return true;
}

int32_t Grid::CreateCellRegion(GraphNode& cell, uint16_t cellSize, GraphVector<int32_t>& out)
{
    const int32_t id = m_graph->GetNextFreeRegionId();
    const float size = static_cast<float>(cellSize);
    const uint8_t containsObstacle = cell.m_obstacleEntity != Entity::INVALID_ID ? 1 : 0;
    NavMesh* region =
        m_graph->CreateRegion(cell.m_position, Vec3(size, size, size), static_cast<int16_t>(id),
                              containsObstacle, cell.m_flags, cell.m_costTag, 1, cell.m_costFactor);
    if (region == nullptr)
        return -1;
    out.push_back(id);
    m_graph->AddRegion(region);
    cell.m_assigned = 1;
    cell.m_regionId = static_cast<int16_t>(id);
    region->m_nodes.push_back(cell.m_index);
    if (containsObstacle != 0)
        SetObstacleHeight(*region);
    return id;
}

void Grid::SetObstacleHeight(NavMesh& region)
{
    if (m_physics == nullptr)
        return;
    m_physics->LockRead();
    region.m_obstacleHeight = GetObstacleHeight(region);
    m_physics->UnlockRead();
}

float Grid::GetObstacleHeight(const NavMesh& region) const
{
    if (region.m_nodes.empty() || m_physics == nullptr)
        return 0.0f;
    const int32_t first = region.m_nodes.front();
    if (first < 0 || first >= m_graph->GetNodeCount())
        return 0.0f;
    const GraphNode& cell = m_graph->GetNode(first);
    if (!cell.IsValid() || cell.m_obstacleEntity == Entity::INVALID_ID)
        return 0.0f;
    PhysicsObject* object = m_physics->GetObjectAt(cell.m_obstacleEntity, 0);
    if (object == nullptr)
        return 0.0f;
    const Math::Aabb<float> bounds = object->GetWorldBounds();
    return bounds.GetMax().z - bounds.GetMin().z;
}
} // namespace Varn
