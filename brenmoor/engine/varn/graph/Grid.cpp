#include "varn/graph/Grid.h"

#include "varn/base/Errors.h"
#include "varn/base/LittleEndian.h"
#include "varn/base/Streams.h"
#include "varn/physics/Physics.h"

#include <limits>
#include <new>

namespace Varn
{
namespace
{
// The physics scene's write lock for a scope, when there is a scene.
class WriteLock
{
public:
    explicit WriteLock(Physics* physics) : m_physics(physics)
    {
        if (m_physics != nullptr)
            m_physics->LockWrite();
    }
    ~WriteLock()
    {
        if (m_physics != nullptr)
            m_physics->UnlockWrite();
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    Physics* m_physics;
};
} // namespace

Grid::Grid() : m_allocator("engine_grid_graph") {}

Grid::~Grid()
{
    DestroyGraph();
}

SparseGraph* Grid::CreateGraph(int16_t cellSize)
{
    void* memory = m_allocator.Allocate(sizeof(SparseGraph), alignof(SparseGraph));
    VARN_CHECK(memory != nullptr);
    if (memory == nullptr)
        return nullptr;
    return new (memory) SparseGraph(false, cellSize, m_allocator);
}

void Grid::DestroyGraph()
{
    if (m_graph == nullptr)
        return;
    m_graph->~SparseGraph();
    m_allocator.Deallocate(m_graph);
    m_graph = nullptr;
}

bool Grid::LoadGraph(IOStream& stream, Physics* physics,
                     const uint32_t (&collisionGroups)[COLLISION_GROUP_COUNT], EntityManager* entityManager)
{
    VARN_CHECK(m_graph == nullptr);
    DestroyGraph();
    for (size_t i = 0; i < COLLISION_GROUP_COUNT; ++i)
        m_collisionGroups[i] = collisionGroups[i];
    m_entityManager = entityManager;
    m_physics = physics;

    uint64_t levelHash = 0;
    uint8_t cell[2] = {};
    uint8_t hash[8] = {};
    bool ok =
        stream.Read(hash, sizeof(hash)) == sizeof(hash) && stream.Read(cell, sizeof(cell)) == sizeof(cell);
    for (int i = 7; i >= 0; --i)
        levelHash = (levelHash << 8) | hash[i];
    const uint16_t cellSize = LoadLe16(cell);
    // Keys divide by the cell size, which the graph keeps in 16 signed bits.
    if (ok && (cellSize == 0 || cellSize > uint16_t(std::numeric_limits<int16_t>::max())))
    {
        if (enable_logs)
            Log("Error : Damaged graph file: the cell size is not a positive 16-bit value", VARN_SOURCE,
                __LINE__);
        ok = false;
    }
    else if (!ok && enable_logs)
    {
        Log("Error : Damaged graph file: no header", VARN_SOURCE, __LINE__);
    }

    if (ok)
    {
        m_cellSize = cellSize;
        m_graph = CreateGraph(static_cast<int16_t>(cellSize));
        if (m_graph == nullptr)
            return false;
        m_graph->SetLevelHash(levelHash);
        {
            WriteLock lock(m_physics);
            ok = m_graph->Load(stream);
        }
        if (ok)
            return true;
        m_graph->SetLevelHash(0);
        return false;
    }
    // The caller compares level hashes: an empty graph of hash 0 never
    // matches, so it is replaced by a generated one.
    m_graph = CreateGraph(static_cast<int16_t>(m_cellSize));
    return false;
}

bool Grid::SaveGraph(IOStream& stream) const
{
    if (m_graph == nullptr)
    {
        if (enable_logs)
            Log("Error : No navigation graph to save", VARN_SOURCE, __LINE__);
        return false;
    }
    return m_graph->Save(stream);
}
} // namespace Varn
