#pragma once
// The records behind the influence map: a tower's stamp of graph cells, the
// per-node cell with the towers covering it and its tile, and the small
// scheduler of delayed tile changes that each cell runs.
#include "varn/RefCounter.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <vector>

namespace Varn
{
class SparseGraph;
}

namespace Tarvik
{
class World;
class InfluenceCell;

// A stamp cell is this many world units wide.
constexpr float INFLUENCE_CELL_SIZE = 4.0f;
// Graph node flag: the node's cell shows a tile created by influence.
constexpr uint16_t NODE_INFLUENCED = 0x0100;

struct StampCell
{
    bool usable = false;
    bool visited = false;
    bool connected = false;
    int32_t node = -1;
    Varn::Math::Vector3<float> position{0.0f, 0.0f, 0.0f};
    int32_t ring = -1;
    int32_t radius = -1;
};

// The cells one tower covers: (2r + 1) rows, one per x offset from -r to r,
// each of (2r + 1) cells, one per y offset.
struct InfluenceStamp
{
    int32_t m_radius = 0;
    float m_creationStep = 0.0f;
    float m_removeStep = 0.0f;
    std::vector<std::vector<StampCell>> m_grid;

    // Looks the cells up around the centre position and flood-fills from the
    // centre cell over usable ground: only cells reachable from the tower's
    // own cell become connected.
    void Build(const Varn::SparseGraph& graph, const Varn::Math::Vector3<float>& centre, int32_t radius);
    // The cell at offsets (i, j), each in -r..r.
    StampCell& At(int32_t i, int32_t j) { return m_grid[size_t(i + m_radius)][size_t(j + m_radius)]; }
    const StampCell& At(int32_t i, int32_t j) const
    {
        return m_grid[size_t(i + m_radius)][size_t(j + m_radius)];
    }
    // The distance of offsets (i, j) from the centre, in cells.
    static float Distance(int32_t i, int32_t j);
    // Calls visit(i, j, cell) for each connected cell, rows (x offsets) then
    // columns (y offsets) from -radius to +radius.
    template <class Visit>
    void ForEachConnected(Visit&& visit) const
    {
        for (int32_t i = -m_radius; i <= m_radius; ++i)
        {
            for (int32_t j = -m_radius; j <= m_radius; ++j)
            {
                if (At(i, j).connected)
                    visit(i, j, At(i, j));
            }
        }
    }
};

// A tower covering a cell.
struct Influencer
{
    uint32_t tower;
    int32_t ring;
    int32_t radius;
    int32_t emissiveRadius;
    int32_t energyRadius;
};

class InfluenceTask : public Varn::RefCounter
{
public:
    InfluenceTask(float delay, uint32_t tower, InfluenceCell* cell, World* world)
        : m_delay(delay), m_tower(tower), m_towerId(tower), m_cell(cell), m_world(world)
    {
    }
    // True when finished.
    virtual bool Execute(float dt) = 0;

    // Seconds left before the task may run; counted down by the scheduler.
    float m_delay;
    // The tower whose arrival or departure the task carries out.
    uint32_t m_tower;
    bool m_started = false;
    bool m_tileChanged = false;
    float m_timer = 0.0f;
    uint32_t m_towerId;
    InfluenceCell* m_cell;
    World* m_world;
};

// A tower's influence reaches the cell: the tile comes up or becomes a full
// brick, then settles.
class CreateInfluenceTask : public InfluenceTask
{
public:
    using InfluenceTask::InfluenceTask;
    bool Execute(float dt) override;
};

// A tower's influence leaves the cell: the tile goes, or becomes an edge.
class RemoveInfluenceTask : public InfluenceTask
{
public:
    using InfluenceTask::InfluenceTask;
    bool Execute(float dt) override;
};

// Runs a cell's tasks one at a time in the order their delays expire (ties:
// queue order); a task whose delay expires while another runs waits.
class InfluenceScheduler : public Varn::RefCounter
{
public:
    explicit InfluenceScheduler(World* world) : m_world(world) {}

    void Add(const Varn::IntrusivePtr<InfluenceTask>& task) { m_tasks.push_back(task); }
    void Update(float dt);
    bool HasTasks() const noexcept { return !m_tasks.empty(); }
    InfluenceTask* GetCurrent() const noexcept { return m_current; }
    const std::vector<Varn::IntrusivePtr<InfluenceTask>>& GetTasks() const noexcept { return m_tasks; }
    World* GetWorld() const noexcept { return m_world; }

private:
    std::vector<Varn::IntrusivePtr<InfluenceTask>> m_tasks;
    InfluenceTask* m_current = nullptr;
    int32_t m_owner = -1;
    World* m_world;
};

// One graph node that influence has reached, with its tile.
class InfluenceCell
{
public:
    InfluenceCell(int32_t node, const Varn::Math::Vector3<float>& position, World* world);
    InfluenceCell(const InfluenceCell&) = delete;
    InfluenceCell& operator=(const InfluenceCell&) = delete;

    // The cell index of a world coordinate: truncated towards zero, lowered
    // by 4 below zero, divided by the cell width.
    static int32_t CellIndex(float coordinate);

    // ---- Tile changes (the influence tasks call them) ----
    // The tile comes up; the result is its show duration.
    float CreateTile();
    // An edge tile becomes a full brick; the show duration, or 0 when nothing changes.
    float UpgradeTile();
    void FreezeTileAfterCreate();
    // A full brick becomes an edge when the remaining towers all end here; 0.
    float ShrinkTile();
    // The last tower left: the tile goes; 0.
    float RemoveTile();
    void FreezeTileAfterRemove();
    // Things standing on the cell are told that it gained / lost influence.
    void OnCellInfluenced() { TellOccupants(true); }
    void OnCellUninfluenced() { TellOccupants(false); }
    // "cTextureOffsets" of the tile: cell indices, glow and energy.
    void WriteTextureOffsets();
    // The glow and energy levels that the influencers give.
    void ComputeGlowAndEnergy(float& glow, float& energy) const;

    std::vector<Influencer> m_influencers;
    Varn::IntrusivePtr<InfluenceScheduler> m_scheduler;
    // The tile entity, -1 for none.
    int32_t m_tile = -1;
    // 1 (family A) or 2 (family B): the checkerboard parity of the cell.
    int32_t m_kind = 1;
    // The cell's y index and x index.
    float m_cellCoords[2] = {0.0f, 0.0f};
    // Interned name of the tile's blueprint, 0 for none.
    uint32_t m_tileBlueprint = 0;
    int32_t m_node;
    Varn::Math::Vector3<float> m_position;
    World* m_world;

private:
    void TellOccupants(bool gained);
    // True when every influencer's ring is its radius.
    bool OnOuterRingOfAll() const;
};

// The tile blueprints: family A (0) and B (1), kind 0 the full brick and 1..3
// the edge variants; animated or static.
uint32_t InfluenceTileBlueprint(int32_t family, int32_t kind, bool isStatic);
} // namespace Tarvik
