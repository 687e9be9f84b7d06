#pragma once
// The paths of the coming waves merged into one directed graph of points:
// paths that pass through the same point share its node, so forks and joins
// show. The minimap draws the paths that still have units to come from it,
// and the unit windows are placed where its paths enter a player's view.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/math/Frustum.h"
#include "varn/math/Vector.h"

#include <cstddef>
#include <cstdint>

namespace Tarvik
{
class PathInfoDataMsg;
struct PointInfo;

// The most nodes one graph holds; the pool is allocated once at this size.
constexpr uint32_t PATH_NODE_LIMIT = 4500;
// Nested walks past this depth are not followed.
constexpr int32_t PATH_GRAPH_WALK_DEPTH_LIMIT = 19;

struct PathGraphNode
{
    PathGraphNode(const Varn::Math::Vector3<float>& position, int32_t kind, Varn::IdString material);

    // Adds the id unless the node lists it and refreshes the transport and
    // dynamic flags.
    void AddPathId(Varn::IdString pathId);
    bool HasPathId(Varn::IdString pathId) const;
    // The texts of the path ids in list order, without separator.
    Varn::UtfString GetPathNamesText() const;

    Varn::Vector<PathGraphNode*> m_successors;
    Varn::Vector<PathGraphNode*> m_predecessors;
    // Each path through this node once, in order of arrival.
    Varn::Vector<Varn::IdString> m_pathIds;
    Varn::Math::Vector3<float> m_position;
    // The path kind and material of the path that made the node.
    int32_t m_kind;
    Varn::IdString m_material;
    bool m_onTransportPath = false;
    bool m_onDynamicPath = false;
};

// Where a world point lands on a player's screen: (0, 0) top left, (1, 1)
// bottom right; false when it cannot be projected.
class PathScreenProjector
{
public:
    virtual ~PathScreenProjector() = default;
    virtual bool WorldToScreen(Varn::Math::Vector2<float>& screen,
                               const Varn::Math::Vector3<float>& world) const = 0;
};

// A node a player sees.
struct PathVisibleNode
{
    PathGraphNode* node;
    uint64_t playerId;
};

// A place for a unit window, found in one tick.
struct UnitWindowCandidate
{
    Varn::Math::Vector3<float> position;
    PathGraphNode* node;
    uint64_t playerId;
};

// A path named "p#1" and its "p#1@..." variants (a transport's drop path
// among them) finish together; "p#12" is another path.
bool IsSameOrSubPath(const char* pathName, const char* finishedName);

class PathGraph
{
public:
    // The screen margin from "hologram_margin" (25 pixels of 1080 by default).
    PathGraph();
    ~PathGraph();
    PathGraph(const PathGraph&) = delete;
    PathGraph& operator=(const PathGraph&) = delete;

    // Adds the announced path under its name (its points, or the samples of
    // its spline when it has none) and marks the graph built.
    void AddPath(const PathInfoDataMsg& announcement);
    // Links the points in order, sharing the nodes of points already in the
    // graph. Points that are not finite are left out; at the node limit the
    // rest of the path is left out, with a log line.
    void AddPoints(const Varn::Vector<PointInfo>& points, Varn::IdString pathId,
                   const PathInfoDataMsg& announcement);
    // Null when no node stands at the point.
    PathGraphNode* FindNode(const Varn::Math::Vector3<float>& point) const;
    // Forgets every node; the excluded and finished lists stay.
    void Clear();

    // Appends (node, player) for the first visible node on each way from the
    // start nodes of the paths that are not all excluded.
    void CollectVisibleNodes(const Varn::Math::Frustum<float>& planes, const PathScreenProjector& camera,
                             uint64_t playerId, Varn::Vector<PathVisibleNode>& out);
    // True when other is node or lies before it on some path.
    static bool IsUpstream(const PathGraphNode* node, const PathGraphNode* other);
    // One candidate per group of paths and player: the one nearest the start
    // where the nodes are related, else the first.
    static void RemoveDuplicateCandidates(Varn::Vector<UnitWindowCandidate>& candidates);

    // True when one of the node's paths still has units to come.
    bool HasUnfinishedPath(const PathGraphNode* startNode) const;
    bool IsFinishedPath(Varn::IdString pathId) const;
    bool IsExcludedPath(Varn::IdString pathId) const;
    // The first of the node's paths that is not excluded; 0 when none.
    Varn::IdString GetFirstShownPathId(const PathGraphNode* node) const;
    void MarkPathFinished(const Varn::UtfString& pathName);
    void ClearFinishedPaths() { m_finishedPaths.clear(); }
    // Hidden paths (appended once) and shown ones (first occurrence removed).
    void ExcludePath(Varn::IdString pathId);
    void IncludePath(Varn::IdString pathId);

    const Varn::Vector<PathGraphNode*>& GetStartNodes() const noexcept { return m_startNodes; }
    const Varn::Vector<PathGraphNode*>& GetEndNodes() const noexcept { return m_endNodes; }
    const Varn::Vector<Varn::IdString>& GetExcludedPaths() const noexcept { return m_excludedPaths; }
    const Varn::Vector<Varn::IdString>& GetFinishedPaths() const noexcept { return m_finishedPaths; }
    size_t GetNodeCount() const noexcept { return m_graph.size(); }
    bool IsBuilt() const noexcept { return m_built; }
    float GetScreenMargin() const noexcept { return m_screenMargin; }
    void SetScreenMargin(float margin) noexcept { m_screenMargin = margin; }

private:
    struct PointHash
    {
        size_t operator()(const Varn::Math::Vector3<float>& point) const noexcept;
    };
    struct PointEqual
    {
        bool operator()(const Varn::Math::Vector3<float>& a,
                        const Varn::Math::Vector3<float>& b) const noexcept;
    };

    bool IsVisible(const PathGraphNode& node, const Varn::Math::Frustum<float>& planes,
                   const PathScreenProjector& camera) const;
    void WalkToVisible(const Varn::Math::Frustum<float>& planes, const PathScreenProjector& camera,
                       uint64_t playerId, Varn::Vector<PathVisibleNode>& out, PathGraphNode* node);
    static void Link(PathGraphNode* from, PathGraphNode* to);

    Varn::UnorderedMap<Varn::Math::Vector3<float>, PathGraphNode*, PointHash, PointEqual> m_graph;
    Varn::Vector<PathGraphNode*> m_startNodes;
    Varn::Vector<PathGraphNode*> m_endNodes;
    float m_screenMargin;
    Varn::Vector<Varn::IdString> m_excludedPaths;
    Varn::Vector<Varn::IdString> m_finishedPaths;
    bool m_built = false;
    Varn::UnorderedMap<const PathGraphNode*, Varn::Vector<const PathGraphNode*>> m_visitedBranches;
    // Reserved for the node limit once: node addresses never move.
    Varn::Vector<PathGraphNode> m_nodePool;
    int32_t m_walkDepth = 0;
};
} // namespace Tarvik
