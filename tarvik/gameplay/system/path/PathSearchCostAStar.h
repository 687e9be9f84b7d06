#pragma once
// The cheapest region path between two regions of the navigation graph for
// one kind of unit. The unit's obstacle-crossing rules decide which regions
// it may enter and what entering them costs; in jump mode the unit also takes
// jump edges within its jump limits (and leaves crawling aside).
//
// One object serves one search: construct, Search once, then read the path.
// The graph must not change while the search and its path are in use (the
// tree points into its edge lists). Searches share their working tables, so
// only one runs at a time (the local server's thread).
#include "varn/SharedPtr.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class SparseGraph;
struct GraphEdge;
} // namespace Varn

namespace Tarvik
{
class MovementIgnore;

class PathSearchCostAStar
{
public:
    static constexpr int32_t TARGET_FOUND = 0;
    static constexpr int32_t TARGET_NOT_FOUND = 1;

    using AbilityList = Varn::Vector<Varn::SharedPtr<MovementIgnore>>;

    // Region ids are the graph's; an id that names no region (out of the
    // table or freed) is never entered, so a search from or to one finds
    // nothing.
    PathSearchCostAStar(const Varn::SparseGraph& graph, int32_t source, int32_t target, AbilityList abilities,
                        bool jump);
    ~PathSearchCostAStar();
    PathSearchCostAStar(const PathSearchCostAStar&) = delete;
    PathSearchCostAStar& operator=(const PathSearchCostAStar&) = delete;

    // Runs to completion: TARGET_FOUND or TARGET_NOT_FOUND.
    int32_t Search();

    // The regions from the source to the target. Both forms stop at the
    // first region on the way back that was not reached, so an unreached
    // target gives just the target; a negative target gives nothing.
    Varn::Vector<int32_t> GetPath() const;
    // The same regions, target first.
    Varn::Vector<int32_t> GetPathFromTarget() const;

    int32_t GetSource() const { return m_source; }
    int32_t GetTarget() const { return m_target; }
    bool IsJumpMode() const { return m_jump != 0; }
    const AbilityList& GetAbilities() const { return m_abilities; }

private:
    // The region before this one on the way from the source; -1 at the
    // source and at a region that was not reached.
    int32_t PreviousRegion(int32_t region) const;

    const Varn::SparseGraph* m_graph;
    // Per region the edge by which it was settled, or null.
    Varn::Vector<const Varn::GraphEdge*> m_path;
    int32_t m_source;
    int32_t m_target;
    // The unit's crossing rules, as its movement component lists them.
    AbilityList m_abilities;
    uint8_t m_jump;
};
} // namespace Tarvik
