#pragma once
// The bookkeeping half of the path planner: the paths waiting to be planned,
// the one search in flight, the paths whose point lists must be rebuilt and
// how many planned paths cross each grid node.
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <list>

namespace Varn
{
class SparseGraph;
namespace Math
{
template <class T>
struct Vector3;
}
} // namespace Varn

namespace Tarvik
{
class MovementIgnore;
class PathPlannerData;
class PathPlannerSingleData;
class PathPlannerSystem;
class PathSearchCostAStar;
class World;

class PathPlannerHelperLogic
{
public:
    // Air paths are made from splines, never planned.
    static constexpr uint32_t AIR_PATH_KIND = 1;
    // Bit of a description's flags word that asks for a search that may jump.
    static constexpr uint32_t JUMP_SEARCH_FLAG = 1u << 21;
    // The prefix (before the first "#") of paths made at run time whose
    // units go when the path cannot be planned.
    static const char* const DYNAMIC_PATH_PREFIX;

    using NameList = std::list<Varn::UtfString>;
    // Grid node key -> number of accepted region paths crossing that node.
    using CellUseMap = Varn::Map<int32_t, int32_t>;

    explicit PathPlannerHelperLogic(World* world);
    ~PathPlannerHelperLogic();
    PathPlannerHelperLogic(const PathPlannerHelperLogic&) = delete;
    PathPlannerHelperLogic& operator=(const PathPlannerHelperLogic&) = delete;

    // Registers the path, or merges the unit sizes and the owner into the
    // path of that name; a ghost path (kind 4) is shown at once. Without a
    // registry (no mission data yet) the request is logged and dropped.
    void CreatePath(const Varn::UtfString& pathName, uint32_t start, uint32_t target,
                    Varn::Vector<Varn::SharedPtr<MovementIgnore>> movementRules, Varn::Vector<int32_t> unitSizes,
                    uint32_t movementTypes, bool endsAtEndPoint, const Varn::UtfString& owner, uint32_t kind);

    void SetPathPlannerData(PathPlannerData* data) noexcept { m_data = data; }
    PathPlannerData* GetPathPlannerData() const noexcept { return m_data; }

    // Queues the name for planning; a name already waiting moves to the back.
    void AddRequest(const Varn::UtfString& name);
    // Forgets every request, pending rebuild and crossing count, requests
    // every path of the registry but the air paths again and drops the
    // pending search.
    void UpdateAllPaths(const PathPlannerData* registry);
    // Turns the first request into a search, when there is one.
    void Update(PathPlannerSystem& system, Varn::SparseGraph& graph);
    // Takes a found region path (source first) into the description and
    // queues the path for its point list, unless it waits there already or
    // the description is the placeholder of a missing name.
    void AcceptPath(PathPlannerSingleData& path, const int32_t* regions, uint32_t count,
                    const Varn::SparseGraph& graph);
    void DropSearch();

    // The planner's own key of the grid node at a position: fixed divisors
    // 2, 2 and 8, not the graph's cell size.
    static int32_t GridNodeKey(const Varn::Math::Vector3<float>& position);
    // Whether the name's part before the first "#" is the dynamic prefix.
    static bool IsDynamicPathName(const Varn::UtfString& name);

    const Varn::UtfString& GetCurrentPath() const noexcept { return m_currentPath; }
    const NameList& GetRequests() const noexcept { return m_requests; }
    NameList& GetRebuildQueue() noexcept { return m_rebuildQueue; }
    const NameList& GetRebuildQueue() const noexcept { return m_rebuildQueue; }
    NameList& GetRebuiltPaths() noexcept { return m_rebuiltPaths; }
    const NameList& GetRebuiltPaths() const noexcept { return m_rebuiltPaths; }
    PathSearchCostAStar* GetSearch() const noexcept { return m_search; }
    const CellUseMap& GetCellUse() const noexcept { return m_cellUse; }
    bool IsIdle() const noexcept { return m_idle; }
    void SetIdle(bool idle) noexcept { m_idle = idle; }
    bool IsQueueDrained() const noexcept { return m_queueDrained; }
    void SetQueueDrained(bool drained) noexcept { m_queueDrained = drained; }

private:
    World* m_world;
    // Not owned: the mission logic keeps it.
    PathPlannerData* m_data = nullptr;
    Varn::UtfString m_currentPath;
    NameList m_requests;
    NameList m_rebuildQueue;
    NameList m_rebuiltPaths;
    PathSearchCostAStar* m_search = nullptr;
    CellUseMap m_cellUse;
    bool m_idle = true;
    bool m_queueDrained = false;
};
} // namespace Tarvik
