#pragma once
// The towers' influence over the navigation graph: per tower the stamp of
// graph cells it covers, per covered graph node the towers covering it and a
// small scheduler of delayed tile changes.
//
// Owned by the tower manager, which runs Update every frame after the towers'
// schedulers. Local server thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Tarvik
{
class World;
class InfluenceCell;
struct InfluenceStamp;

class InfluenceMap
{
public:
    explicit InfluenceMap(World* world);
    ~InfluenceMap();
    InfluenceMap(const InfluenceMap&) = delete;
    InfluenceMap& operator=(const InfluenceMap&) = delete;

    // Builds the tower's stamp from its CreepCreatorComp and schedules the
    // tiles' creation ring by ring outwards; nothing without the component.
    // Replaces an earlier stamp of the tower.
    void CreateInfluence(uint32_t tower);
    // After an upgrade: grows the stamp to the component's (larger) radius;
    // the new rings grow outwards from the old edge.
    void UpdateInfluence(uint32_t tower);
    // Schedules the tiles' removal ring by ring inwards and drops the stamp;
    // nothing when the tower has no stamp.
    void RemoveInfluence(uint32_t tower);
    // Every influence leaves the given graph nodes at once (entries without
    // influence, and -1, are skipped).
    void ClearInfluenceAtNodes(const int32_t* nodes, size_t count);
    // Runs the schedulers of the cells that still have work and drops the
    // cells that have none left.
    void Update(float dt);

    // Null when the tower has no stamp / the node has no cell.
    const InfluenceStamp* FindStamp(uint32_t tower) const;
    InfluenceCell* FindCell(int32_t node) const;
    size_t GetCellCount() const noexcept { return m_cells.size(); }
    size_t GetStampCount() const noexcept { return m_stamps.size(); }
    World* GetWorld() const noexcept { return m_world; }

private:
    // Sorted by tower id.
    std::vector<std::pair<uint32_t, std::unique_ptr<InfluenceStamp>>> m_stamps;
    // Sorted by graph node index.
    std::vector<std::pair<int32_t, std::unique_ptr<InfluenceCell>>> m_cells;
    World* m_world;

    InfluenceCell& GetOrCreateCell(int32_t node, const float position[3]);
    void ScheduleCreation(uint32_t tower, const InfluenceStamp& stamp, int32_t baseRadius, float extraDelay);
    // The tower's stamp at its position, at least minRadius cells wide; null
    // without a creator component, a graph or a scene node.
    std::unique_ptr<InfluenceStamp> BuildStamp(uint32_t tower, int32_t minRadius) const;
    void StoreStamp(uint32_t tower, std::unique_ptr<InfluenceStamp> stamp);
};

} // namespace Tarvik
