#pragma once
// A boss's routes over its navigation graph: the graph rebuilt around what
// blocks it, the shortest route towards the target's nearest way point, and
// the per-boss movement record that walks one route while a second one is
// proposed to the boss's script. The boss movement system owns them; they
// run on the local server's thread only.
#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class SparseGraph;
struct PhysicsRayHit;
} // namespace Varn

namespace Tarvik
{
class World;

// An edge a boss has walked: two graph node indices, either way round.
struct BossEdge
{
    int32_t a = -1;
    int32_t b = -1;
    bool Joins(int32_t x, int32_t y) const noexcept { return (a == x && b == y) || (a == y && b == x); }
};
using BossEdges = Varn::Vector<BossEdge>;
using BossRoute = Varn::Vector<int32_t>;

// The mask of the collision groups named in the text, joined by "|": bit
// (group & 31) per registered name; unknown names and the empty text add
// nothing.
uint32_t ParseCollisionGroups(const Varn::UtfString& names);

// Whether p lies on the segment a-b: true at once when p is a or b; false
// when p is farther from b than the segment is long; otherwise true when its
// projection falls between the ends. out takes the projection when true.
bool ProjectOnSegment(const Varn::Math::Vector3<float>& a, const Varn::Math::Vector3<float>& b,
                      const Varn::Math::Vector3<float>& p, Varn::Math::Vector3<float>* out = nullptr);

// One route over a boss graph, with the graph it is searched on.
class BossGraph
{
public:
    static constexpr int32_t FOUND = 0;
    static constexpr int32_t NOT_FOUND = 1;
    // The lattice step of the search graph: way points closer than that in
    // one cell are one node (the first listed).
    static constexpr int16_t CELL_SIZE = 4;

    BossGraph(uint32_t boss, uint32_t target, const NavigationGraph& data, uint32_t blockingMask, World* world);
    ~BossGraph();
    BossGraph(const BossGraph&) = delete;
    BossGraph& operator=(const BossGraph&) = delete;

    // Rebuilds the graph from the way points, leaves out every edge whose
    // straight run is blocked, then the burned edges: all of them when
    // burnAll is set, otherwise all but the last.
    void Rebuild(const BossEdges& burned, bool burnAll);
    // A 3 x 3 x 3 box swept from one point to the other against the blocking
    // mask: anything but a chunk blocks, and so does a chunk that the node
    // culler keeps (one with a NodeCullerComp).
    bool IsBlocked(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to) const;
    // The sweep of IsBlocked: up to capacity hits (touching ones
    // too) into hits, their count returned; none without physics.
    int32_t SweepSegment(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                         Varn::PhysicsRayHit* hits, int32_t capacity) const;
    static constexpr int32_t SWEEP_HITS = 16;
    // The graph node nearest to the entity's scene node (the first of equally
    // near ones); -1 when it has none or the graph is empty.
    int32_t FindNearestNode(uint32_t entity) const;
    // Searches from start (the node nearest to the boss for -1) to the node
    // nearest to the target; FOUND with the route (start first) kept as the
    // path, or NOT_FOUND with a copy of the path as it was. An empty route
    // when the boss or the target has no scene node. blockers takes the
    // points between which something stands in the boss's way: its step to
    // the route's first node when that is blocked, or, without a route, the
    // rest of its path from the first edge it has not burned.
    int32_t FindPath(int32_t start, const BossEdges& burned, bool burnAll, BossRoute& route,
                     Varn::Vector<Varn::Math::Vector3<float>>& blockers);

    // Null for an index that is no node of the graph.
    const Varn::Math::Vector3<float>* NodePosition(int32_t index) const;
    int32_t GetNodeCount() const;
    bool HasEdge(int32_t from, int32_t to) const;
    void RemoveEdge(int32_t from, int32_t to);
    const Varn::SparseGraph& GetGraph() const { return *m_graph; }
    const NavigationGraph& GetData() const noexcept { return m_data; }

    uint32_t m_boss;
    uint32_t m_target;
    uint32_t m_blockingMask;
    World* m_world;
    BossRoute m_path;
    int32_t m_startNode = -1;
    int32_t m_goalNode = -1;

private:
    void Build();

    std::unique_ptr<Varn::SparseGraph> m_graph;
    // A copy: the level's library may be emptied while the boss lives.
    NavigationGraph m_data;
};

// One boss walking its accepted route.
class BossMovement
{
public:
    BossMovement(uint32_t boss, uint32_t target, World* world, int32_t arrivalRadius, int32_t dangerRadius,
                 int32_t pathUnits, uint8_t replans, BossGraph& accepted);
    // Removes the route's display (path display record "removed").
    ~BossMovement();
    BossMovement(const BossMovement&) = delete;
    BossMovement& operator=(const BossMovement&) = delete;

    // The distance from the boss to the node it heads for, truncated; 0 when
    // it has no scene node or is past the end of its path.
    int32_t DistanceToCurrentNode() const;
    // Whether every way point is farther than 1.5 x the arrival radius;
    // false without a scene node.
    bool IsFarFromAllNodes() const;
    // The route from its node nearest to the boss on; heads for the one after.
    void ResumeOnPath(const BossRoute& route);
    // The proposal becomes the accepted route, or the other way round.
    void AcceptPath();
    void RejectPath();
    // Adds the pair unless it is burned already.
    void BurnEdge(int32_t a, int32_t b);
    bool IsBurned(int32_t a, int32_t b) const;

    uint32_t m_boss;
    uint32_t m_target;
    World* m_world;
    BossRoute m_path;
    int32_t m_currentPathPoint = 0;
    Varn::Math::Vector3<float> m_prevDirection;
    Varn::Math::Vector3<float> m_currentDirection;
    int32_t m_arrivalRadius;
    int32_t m_dangerRadius;
    int32_t m_pathUnits;
    // Unique per record and stable for its life.
    Varn::UtfString m_name;
    // The boss model's yaw against the world, degrees, taken at creation.
    float m_rotation = 0.0f;
    // 1: a wave's boss, re-planned with the other paths and burning nothing.
    uint8_t m_replans;
    BossGraph& m_accepted;
    std::unique_ptr<BossGraph> m_proposed;
    BossEdges m_burnedEdges;
    bool m_published = false;
    bool m_pathVisible = true;
};
} // namespace Tarvik
