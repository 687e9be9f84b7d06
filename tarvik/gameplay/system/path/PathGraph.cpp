#include "tarvik/gameplay/system/path/PathGraph.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/math/Bezier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tarvik
{
namespace
{
constexpr float POINT_EPSILON = 1.1920929e-7f;
constexpr float DEFAULT_GRAPH_MARGIN_PIXELS = 25.0f;
constexpr float SCREEN_HEIGHT_PIXELS = 1080.0f;

bool IsFinitePoint(const Varn::Math::Vector3<float>& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// The coordinate cut towards zero to a multiple of 10. Coordinates too large
// for the integer (and non-finite ones, which never become nodes) share the
// sentinel cell: the hash only has to agree for equal points.
int64_t PathHashCell(float coordinate)
{
    constexpr float RANGE = 9.0e18f;
    if (!(coordinate > -RANGE && coordinate < RANGE))
        return coordinate > 0.0f ? INT64_MAX : INT64_MIN;
    // -0.0 and +0.0 (and everything within 10 of 0) land on cell 0.
    return static_cast<int64_t>(coordinate / 10.0f) * 10;
}

bool ContainsPathNode(const Varn::Vector<PathGraphNode*>& nodes, const PathGraphNode* node)
{
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

bool IsInScreenRect(const Varn::Math::Vector2<float>& point, float low, float high)
{
    return point.x >= low && point.x <= high && point.y >= low && point.y <= high;
}
} // namespace

bool IsSameOrSubPath(const char* pathName, const char* finishedName)
{
    const size_t length = std::strlen(finishedName);
    if (std::strncmp(pathName, finishedName, length) != 0)
        return false;
    return pathName[length] == '\0' || pathName[length] == '@';
}

PathGraphNode::PathGraphNode(const Varn::Math::Vector3<float>& position, int32_t kind,
                             Varn::IdString material)
    : m_position(position), m_kind(kind), m_material(material)
{
    m_successors.reserve(3);
    m_predecessors.reserve(3);
    m_pathIds.reserve(9);
}

void PathGraphNode::AddPathId(Varn::IdString pathId)
{
    if (!HasPathId(pathId))
        m_pathIds.push_back(pathId);
    m_onTransportPath = false;
    m_onDynamicPath = false;
    for (Varn::IdString id : m_pathIds)
    {
        const char* text = id.GetString();
        m_onTransportPath = m_onTransportPath || std::strstr(text, "TRANSPORT") != nullptr;
        m_onDynamicPath = m_onDynamicPath || std::strstr(text, "DYNAMIC_PATH") != nullptr;
    }
}

bool PathGraphNode::HasPathId(Varn::IdString pathId) const
{
    return std::find(m_pathIds.begin(), m_pathIds.end(), pathId) != m_pathIds.end();
}

Varn::UtfString PathGraphNode::GetPathNamesText() const
{
    Varn::UtfString text;
    for (Varn::IdString id : m_pathIds)
        text += Varn::UtfString(id.GetString());
    return text;
}

size_t PathGraph::PointHash::operator()(const Varn::Math::Vector3<float>& point) const noexcept
{
    uint64_t hash = static_cast<uint64_t>(PathHashCell(point.x));
    hash = hash * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(PathHashCell(point.y));
    hash = hash * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(PathHashCell(point.z));
    return static_cast<size_t>(hash ^ (hash >> 29));
}

bool PathGraph::PointEqual::operator()(const Varn::Math::Vector3<float>& a,
                                       const Varn::Math::Vector3<float>& b) const noexcept
{
    return std::fabs(a.x - b.x) <= POINT_EPSILON && std::fabs(a.y - b.y) <= POINT_EPSILON &&
           std::fabs(a.z - b.z) <= POINT_EPSILON;
}

PathGraph::PathGraph()
{
    float pixels = DEFAULT_GRAPH_MARGIN_PIXELS;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>("hologram_margin", pixels, DEFAULT_GRAPH_MARGIN_PIXELS);
    m_screenMargin = pixels / SCREEN_HEIGHT_PIXELS;
    m_graph.max_load_factor(1.0f);
    m_nodePool.reserve(PATH_NODE_LIMIT);
}

PathGraph::~PathGraph() = default;

void PathGraph::AddPath(const PathInfoDataMsg& announcement)
{
    const Varn::IdString pathId(announcement.m_pathName);
    if (announcement.m_splineName == INVALID_SPLINE_NAME || !announcement.m_pathPoints.empty())
        AddPoints(announcement.m_pathPoints, pathId, announcement);
    else if (const SplineRecord* spline = SplineLibrary::Instance().Find(announcement.m_splineName))
    {
        Varn::Math::Bezier curves;
        spline->BuildCurves(curves);
        Varn::Vector<Varn::Math::Vector3<float>> samples;
        PathPoints::SampleSpline(samples, curves, 1.1f, 1.5f, 4.0f);
        Varn::Vector<PointInfo> points;
        points.reserve(samples.size());
        for (const Varn::Math::Vector3<float>& sample : samples)
        {
            PointInfo point{};
            point.m_point = sample;
            points.push_back(point);
        }
        AddPoints(points, pathId, announcement);
    }
    m_built = true;
}

void PathGraph::Link(PathGraphNode* from, PathGraphNode* to)
{
    if (!ContainsPathNode(to->m_predecessors, from))
        to->m_predecessors.push_back(from);
    if (!ContainsPathNode(from->m_successors, to))
        from->m_successors.push_back(to);
}

void PathGraph::AddPoints(const Varn::Vector<PointInfo>& points, Varn::IdString pathId,
                          const PathInfoDataMsg& announcement)
{
    PathGraphNode* previous = nullptr;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Varn::Math::Vector3<float>& point = points[i].m_point;
        if (!IsFinitePoint(point))
        {
            if (Varn::enable_logs)
                Varn::Log("PathGraph: a point that is not finite is left out", VARN_SOURCE, __LINE__);
            continue;
        }
        PathGraphNode* node = FindNode(point);
        if (node != nullptr)
        {
            if (!node->HasPathId(pathId) && node != previous)
            {
                if (previous != nullptr)
                    Link(previous, node);
                node->AddPathId(pathId);
            }
            previous = node;
            continue;
        }
        if (m_graph.size() >= PATH_NODE_LIMIT)
        {
            // The graph holds at most the pool: the rest of this path stays out.
            Varn::Log("PathGraph: node limit reached, the rest of the path is not added", VARN_SOURCE,
                      __LINE__);
            return;
        }
        m_nodePool.emplace_back(point, announcement.m_pathType, announcement.m_materialName);
        node = &m_nodePool.back();
        if (previous != nullptr)
            Link(previous, node);
        node->AddPathId(pathId);
        if (previous == nullptr)
            m_startNodes.push_back(node);
        if (i + 1 == points.size())
            m_endNodes.push_back(node);
        m_graph.emplace(point, node);
        previous = node;
    }
}

PathGraphNode* PathGraph::FindNode(const Varn::Math::Vector3<float>& point) const
{
    auto found = m_graph.find(point);
    return found != m_graph.end() ? found->second : nullptr;
}

void PathGraph::Clear()
{
    m_graph.clear();
    m_startNodes.clear();
    m_endNodes.clear();
    m_visitedBranches.clear();
    m_nodePool.clear();
    m_built = false;
}

bool PathGraph::IsVisible(const PathGraphNode& node, const Varn::Math::Frustum<float>& planes,
                          const PathScreenProjector& camera) const
{
    const Varn::Math::Vector3<float>& p = node.m_position;
    for (const Varn::Math::Plane<float>& plane : planes.planes)
    {
        if (plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.d < 0.0f)
            return false;
    }
    Varn::Math::Vector2<float> screen(0.0f, 0.0f);
    if (!camera.WorldToScreen(screen, p))
        screen = Varn::Math::Vector2<float>(0.0f, 0.0f);
    return IsInScreenRect(screen, m_screenMargin, 1.0f - m_screenMargin);
}

void PathGraph::CollectVisibleNodes(const Varn::Math::Frustum<float>& planes,
                                    const PathScreenProjector& camera, uint64_t playerId,
                                    Varn::Vector<PathVisibleNode>& out)
{
    for (PathGraphNode* start : m_startNodes)
    {
        if (GetFirstShownPathId(start).GetValue() != 0)
            WalkToVisible(planes, camera, playerId, out, start);
    }
    m_visitedBranches.clear();
}

void PathGraph::WalkToVisible(const Varn::Math::Frustum<float>& planes, const PathScreenProjector& camera,
                              uint64_t playerId, Varn::Vector<PathVisibleNode>& out, PathGraphNode* node)
{
    ++m_walkDepth;
    for (PathGraphNode* successor : node->m_successors)
    {
        PathGraphNode* current = successor;
        // A chain of single successors that closes on itself (two paths over
        // the same points in opposite directions) ends after every node once.
        for (size_t steps = 0; steps <= m_graph.size(); ++steps)
        {
            if (IsVisible(*current, planes, camera))
            {
                const bool known = std::any_of(out.begin(), out.end(),
                                               [&](const PathVisibleNode& seen)
                                               { return seen.node == current && seen.playerId == playerId; });
                if (!known)
                    out.push_back(PathVisibleNode{current, playerId});
                break;
            }
            if (current->m_successors.empty())
                break;
            if (current->m_successors.size() == 1)
            {
                current = current->m_successors.front();
                continue;
            }
            for (PathGraphNode* branch : current->m_successors)
            {
                Varn::Vector<const PathGraphNode*>& walked = m_visitedBranches[current];
                if (std::find(walked.begin(), walked.end(), branch) != walked.end())
                    continue;
                walked.push_back(branch);
                m_visitedBranches[branch].push_back(current);
                if (m_walkDepth > PATH_GRAPH_WALK_DEPTH_LIMIT)
                {
                    if (Varn::enable_logs)
                        Varn::Log("PathGraph too deep paths!! Not checking all!!", VARN_SOURCE, __LINE__);
                    break;
                }
                WalkToVisible(planes, camera, playerId, out, branch);
            }
            break;
        }
    }
    --m_walkDepth;
}

bool PathGraph::IsUpstream(const PathGraphNode* node, const PathGraphNode* other)
{
    if (node == other)
        return true;
    Varn::Vector<const PathGraphNode*> visited;
    Varn::Vector<const PathGraphNode*> frontier(node->m_predecessors.begin(), node->m_predecessors.end());
    Varn::Vector<const PathGraphNode*> next;
    while (!frontier.empty())
    {
        next.clear();
        for (const PathGraphNode* candidate : frontier)
        {
            if (std::find(visited.begin(), visited.end(), candidate) != visited.end())
                continue;
            if (candidate == other)
                return true;
            visited.push_back(candidate);
            next.insert(next.end(), candidate->m_predecessors.begin(), candidate->m_predecessors.end());
        }
        frontier.swap(next);
    }
    return false;
}

void PathGraph::RemoveDuplicateCandidates(Varn::Vector<UnitWindowCandidate>& candidates)
{
    Varn::Vector<std::pair<const PathGraphNode*, uint64_t>> marked;
    size_t i = 0;
    while (i < candidates.size())
    {
        const UnitWindowCandidate& candidate = candidates[i];
        const std::pair<const PathGraphNode*, uint64_t> self(candidate.node, candidate.playerId);
        if (std::find(marked.begin(), marked.end(), self) != marked.end())
        {
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const Varn::UtfString text = candidate.node->GetPathNamesText();
        bool drop = false;
        for (size_t j = 0; j < candidates.size(); ++j)
        {
            const UnitWindowCandidate& other = candidates[j];
            if (j == i || other.playerId != candidate.playerId || other.node->GetPathNamesText() != text)
                continue;
            if (IsUpstream(candidate.node, other.node))
                drop = true;
            else
                marked.emplace_back(other.node, other.playerId);
            break;
        }
        if (drop)
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

bool PathGraph::IsFinishedPath(Varn::IdString pathId) const
{
    const char* text = pathId.GetString();
    for (Varn::IdString finished : m_finishedPaths)
    {
        if (finished == pathId || IsSameOrSubPath(text, finished.GetString()))
            return true;
    }
    return false;
}

bool PathGraph::HasUnfinishedPath(const PathGraphNode* startNode) const
{
    return std::any_of(startNode->m_pathIds.begin(), startNode->m_pathIds.end(),
                       [this](Varn::IdString id) { return !IsFinishedPath(id); });
}

bool PathGraph::IsExcludedPath(Varn::IdString pathId) const
{
    return std::find(m_excludedPaths.begin(), m_excludedPaths.end(), pathId) != m_excludedPaths.end();
}

Varn::IdString PathGraph::GetFirstShownPathId(const PathGraphNode* node) const
{
    for (Varn::IdString id : node->m_pathIds)
    {
        if (!IsExcludedPath(id))
            return id;
    }
    return Varn::IdString();
}

void PathGraph::MarkPathFinished(const Varn::UtfString& pathName)
{
    const Varn::IdString id(pathName);
    if (std::find(m_finishedPaths.begin(), m_finishedPaths.end(), id) == m_finishedPaths.end())
        m_finishedPaths.push_back(id);
}

void PathGraph::ExcludePath(Varn::IdString pathId)
{
    if (!IsExcludedPath(pathId))
        m_excludedPaths.push_back(pathId);
}

void PathGraph::IncludePath(Varn::IdString pathId)
{
    auto found = std::find(m_excludedPaths.begin(), m_excludedPaths.end(), pathId);
    if (found != m_excludedPaths.end())
        m_excludedPaths.erase(found);
}
} // namespace Tarvik
