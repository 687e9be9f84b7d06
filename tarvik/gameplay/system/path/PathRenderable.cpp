#include "tarvik/gameplay/system/path/PathRenderable.h"

#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/system/path/PathRenderableSystem.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
constexpr float RENDERABLE_EPSILON = 1.1920929e-7f;
constexpr float RENDERABLE_GROUND_LIFT = 1.5f;
// Point kinds of a planned path that the drawing reads.
constexpr int32_t RENDERABLE_POINT_JUMP_TAKE_OFF = 2;
constexpr int32_t RENDERABLE_POINT_PATH_END = 128;
constexpr int32_t RENDERABLE_POINT_TRANSPORT_START = 256;

// The curve list every rebuild uses: rebuilds run one at a time on the
// local server's thread.
PathCurves& RenderableSharedCurves()
{
    static PathCurves curves;
    return curves;
}

bool RenderableSameWithin(const PathVec3& a, const PathVec3& b)
{
    return std::fabs(a.x - b.x) <= RENDERABLE_EPSILON && std::fabs(a.y - b.y) <= RENDERABLE_EPSILON && std::fabs(a.z - b.z) <= RENDERABLE_EPSILON;
}

float RenderableConfigFloat(const char* key, float fallback)
{
    float value = fallback;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetFloat(key, value, fallback);
    return value;
}

int32_t RenderableLargestWidth(const PathInfoDataMsg& message)
{
    int32_t largest = 0;
    bool any = false;
    for (int32_t width : message.m_pathWidth)
    {
        largest = any ? std::max(largest, width) : width;
        any = true;
    }
    return largest;
}

const Varn::Math::BezierCurve RenderableMakeSegment(const PathVec3& start, const PathVec3& control1, const PathVec3& control2,
                                          const PathVec3& end)
{
    Varn::Math::BezierCurve curve;
    curve.start = start;
    curve.control1 = control1;
    curve.control2 = control2;
    curve.end = end;
    return curve;
}
} // namespace

uint32_t PathClassFlags::FromMessage(const PathInfoDataMsg& message)
{
    if ((message.m_movementTypes & PathInfoDataMsg::MOVEMENT_JUMPS) != 0)
        return JUMPERS;
    uint32_t flags = 0;
    for (int32_t size : message.m_pathWidth)
    {
        if (size <= 2)
            flags |= INFANTRY;
        else if (size <= 4)
            flags |= SMALL;
        else if (size <= 7)
            flags |= MEDIUM;
        else
            flags |= LARGE;
    }
    return flags;
}

float PathClassFlags::SearchRadius(uint32_t flags)
{
    if ((flags & LARGE) != 0)
        return 70.0f;
    if ((flags & (MEDIUM | JUMPERS)) != 0)
        return 40.0f;
    if ((flags & INFANTRY) != 0)
        return 25.0f;
    if ((flags & SMALL) != 0)
        return 20.0f;
    return 30.0f;
}

Varn::IdString PathClassFlags::GroundMaterial(uint32_t flags, Varn::IdString fallback)
{
    struct Row
    {
        uint32_t mask;
        const char* material;
    };
    static const Row ROWS[] = {
        {0x1F, "effects/path_ground_lmsi"},  {0x1E, "effects/path_ground_lms"},
        {0x1D, "effects/path_ground_lmi"},   {0x13, "effects/path_ground_lsi"},
        {0x0F, "effects/path_ground_msi"},   {0x1C, "effects/path_ground_lm"},
        {0x12, "effects/path_ground_ls"},    {0x11, "effects/path_ground_li"},
        {0x0E, "effects/path_ground_ms"},    {0x0D, "effects/path_ground_mi"},
        {0x03, "effects/path_ground_si"},    {0x20, "effects/path_ground_ghost"},
        {0x10, "effects/path_ground_large"}, {0x04, "effects/path_ground_medium"},
        {0x08, "effects/path_ground_jumpers"}, {0x02, "effects/path_ground_small"},
        {0x01, "effects/path_ground_infantry"},
    };
    for (const Row& row : ROWS)
    {
        if ((flags & row.mask) == row.mask)
            return Varn::IdString(row.material);
    }
    return fallback;
}

PathRenderKind PathRenderKindOf(int32_t pathType)
{
    switch (pathType)
    {
    case 1:
        return PathRenderKind::Air;
    case 2:
        return PathRenderKind::Ground;
    case 3:
        return PathRenderKind::Boss;
    case 4:
        return PathRenderKind::Ghost;
    default:
        return PathRenderKind::None;
    }
}

PathRenderable::PathRenderable(World* world, PathRenderableSystem* system,
                               const Varn::IntrusivePtr<PathInfoDataMsg>& data)
    : m_unitOctree(Octree<uint32_t>::Box(PathVec3(0.0f, 0.0f, 0.0f), PathVec3(4096.0f, 4096.0f, 4096.0f)), 2),
      m_world(world), m_system(system)
{
    SetData(data);
}

PathRenderable::~PathRenderable() = default;

void PathRenderable::SetData(const Varn::IntrusivePtr<PathInfoDataMsg>& data)
{
    m_data = data != nullptr ? data : Varn::IntrusivePtr<PathInfoDataMsg>(new PathInfoDataMsg());
    const PathInfoDataMsg& message = *m_data;
    m_sharedPoints.assign(message.m_pathPoints.size(), nullptr);
    m_kind = PathRenderKindOf(message.m_pathType);
    const int32_t largest = RenderableLargestWidth(message);
    m_size = static_cast<float>(largest);
    m_width = static_cast<float>(largest);
    if (m_kind == PathRenderKind::Ground)
    {
        m_size = largest <= 2 ? 2.0f : (largest <= 4 ? 4.0f : (largest <= 7 ? 6.0f : 8.0f));
        m_width = largest <= 2   ? RenderableConfigFloat("path_size_infantry", 2.0f)
                  : largest <= 4 ? RenderableConfigFloat("path_size_small", 4.0f)
                  : largest <= 7 ? RenderableConfigFloat("path_size_medium", 4.0f)
                                 : RenderableConfigFloat("path_size_large", 4.0f);
    }
    switch (m_kind)
    {
    case PathRenderKind::Ground:
        m_classFlags = PathClassFlags::FromMessage(message);
        m_material = PathClassFlags::GroundMaterial(m_classFlags, m_material);
        break;
    case PathRenderKind::Air:
    {
        const int32_t size = static_cast<int32_t>(m_size);
        m_material = Varn::IdString(size <= 3   ? "effects/path_air_small"
                                    : size > 5 ? "effects/path_air_large"
                                               : "effects/path_air_medium");
        break;
    }
    case PathRenderKind::Boss:
        m_material = message.m_materialName;
        break;
    case PathRenderKind::Ghost:
        m_classFlags |= PathClassFlags::GHOST;
        m_width = 2.0f;
        m_size = 1.0f;
        m_material = PathClassFlags::GroundMaterial(m_classFlags, m_material);
        break;
    case PathRenderKind::None:
        break;
    }
    m_state = STATE_REBUILD;
}

size_t PathRenderable::GetPointCount() const { return m_data != nullptr ? m_data->m_pathPoints.size() : 0; }

PathVec3 PathRenderable::GetPoint(int64_t index) const
{
    if (index >= 0 && static_cast<size_t>(index) < GetPointCount())
        return m_data->m_pathPoints[static_cast<size_t>(index)].m_point;
    if (Varn::enable_logs)
        Varn::Log(("Path has no index " + std::to_string(index)).c_str(), VARN_SOURCE, __LINE__);
    return PathVec3(0.0f, 0.0f, 0.0f);
}

int32_t PathRenderable::GetPointType(int64_t index) const
{
    if (index >= 0 && static_cast<size_t>(index) < GetPointCount())
        return m_data->m_pathPoints[static_cast<size_t>(index)].m_type;
    return 0;
}

void PathRenderable::SetMarkersVisible(bool visible)
{
    for (auto& jump : m_jumps)
        jump.second->SetShown(visible);
    for (const Varn::IntrusivePtr<PathEntity>& marker : m_markers)
        marker->SetVisible(visible);
}

namespace
{
// Rounds the joints of a ground curve list with the planner's corner tangents.
void RenderableSmoothGroundCurves(PathCurves& curves, const PathRenderable& renderable)
{
    for (size_t i = 0; i + 1 < curves.size(); ++i)
    {
        Varn::Math::BezierCurve& segment = curves[i];
        Varn::Math::BezierCurve& next = curves[i + 1];
        PathVec3 handleIn(0.0f, 0.0f, 0.0f);
        PathVec3 handleOut(0.0f, 0.0f, 0.0f);
        const size_t points = renderable.GetPointCount();
        const float edge =
            i < points ? static_cast<float>(renderable.m_data->m_pathPoints[i].m_edgeSize) : 0.0f;
        PathPlannerSystem::ComputeCornerTangents(segment.start, next.start, next.end, handleIn, handleOut, edge);
        if (RenderableSameWithin(segment.control2, segment.end))
            segment.control2 = next.start + handleIn;
        if (RenderableSameWithin(next.control1, next.start))
            next.control1 = next.start + handleOut;
    }
}
} // namespace

void PathRenderable::Rebuild()
{
    const size_t n = GetPointCount();
    if (m_kind != PathRenderKind::Boss && n == 0)
        return;
    m_bounds.Reset();
    PathCurves& curves = RenderableSharedCurves();
    curves.clear();
    m_geometry.Clear();
    m_jumps.clear();
    m_markers.clear();
    m_passedCount = 0;
    const PathVec3 lift(0.0f, 0.0f, RENDERABLE_GROUND_LIFT);

    switch (m_kind)
    {
    case PathRenderKind::Boss:
    {
        const SplineRecord* spline = SplineLibrary::Instance().Find(m_data->m_splineName);
        if (spline == nullptr)
        {
            // A boss whose spline is gone is drawn as nothing.
            Varn::Log(("Boss path " + std::string(m_data->m_pathName.c_str()) + " has no spline " +
                       std::string(m_data->m_splineName.c_str()))
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            break;
        }
        Varn::Math::Bezier bezier;
        const size_t count = spline->m_points.size();
        for (size_t j = 0; j + 1 < count; ++j)
        {
            const PathVec3& out = j < spline->m_firstHandles.size() ? spline->m_firstHandles[j] : spline->m_points[j];
            const PathVec3& in =
                j + 1 < spline->m_secondHandles.size() ? spline->m_secondHandles[j + 1] : spline->m_points[j + 1];
            bezier.AddCurve(spline->m_points[j] + lift, out, spline->m_points[j + 1] + lift, in);
        }
        BuildSplineStrip(bezier, m_geometry, m_bounds, m_width, 0);
        break;
    }
    case PathRenderKind::Air:
    {
        Varn::Vector<PathVec3> points;
        points.reserve(n);
        for (const PointInfo& point : m_data->m_pathPoints)
            points.push_back(point.m_point);
        BuildPolylineStrip(points, m_geometry, m_bounds, m_width, 0);
        break;
    }
    default:
    {
        int32_t stripStart = 0;
        size_t e = 0;
        while (e + 1 < n)
        {
            const int64_t at = static_cast<int64_t>(e);
            const PathVec3 t = GetPoint(at);
            const PathVec3 u = GetPoint(at + 1);
            const int32_t tType = GetPointType(at);
            const int32_t uType = GetPointType(at + 1);
            size_t next = e + 1;
            if (tType == RENDERABLE_POINT_JUMP_TAKE_OFF)
            {
                if (!curves.empty())
                {
                    RenderableSmoothGroundCurves(curves, *this);
                    BuildGroundStrip(curves, m_geometry, m_bounds, m_width, stripStart);
                    curves.clear();
                }
                const PathVec3 b = t + lift;
                const PathVec3 c = u + lift;
                const PathVec3 d = GetPoint(at + 2) + lift;
                PathCurves jump;
                jump.push_back(RenderableMakeSegment(b, b + PathVec3(0.0f, 0.0f, (c.z - b.z) / 2.0f), PathVec3(b.x, b.y, c.z),
                                           c));
                jump.push_back(RenderableMakeSegment(c, PathVec3(d.x, d.y, c.z), d + PathVec3(0.0f, 0.0f, (c.z - d.z) / 2.0f),
                                           d));
                Varn::IntrusivePtr<PathJumpRenderable> arc(new PathJumpRenderable(m_world, jump, m_width, at, at + 2));
                arc->SetShown(m_visible);
                m_jumps[at + 1] = arc;
                stripStart = static_cast<int32_t>(e + 2);
                next = e + 2;
            }
            else
            {
                const PathVec3 a = t + lift;
                const PathVec3 z = u + lift;
                curves.push_back(RenderableMakeSegment(a, a, z, z));
            }
            if (uType == RENDERABLE_POINT_PATH_END)
                m_markers.push_back(new PathEntity(m_world, Varn::IdString(PathEntity::POSITION_MARKER), u));
            if (tType == RENDERABLE_POINT_TRANSPORT_START)
                m_markers.push_back(new PathEntity(m_world, Varn::IdString(PathEntity::POSITION_MARKER), t));
            e = next;
        }
        if (!curves.empty())
        {
            RenderableSmoothGroundCurves(curves, *this);
            BuildGroundStrip(curves, m_geometry, m_bounds, m_width, stripStart);
            curves.clear();
        }
        for (const Varn::IntrusivePtr<PathEntity>& marker : m_markers)
            marker->SetVisible(m_visible);
        break;
    }
    }
    m_state = STATE_BUILT;
}
} // namespace Tarvik
