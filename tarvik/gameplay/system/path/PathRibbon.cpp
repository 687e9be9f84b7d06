#include "tarvik/gameplay/system/path/PathRibbon.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/system/path/PathConstants.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/MathUtils.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tarvik
{
namespace
{
constexpr float RIBBON_EPSILON = 1.1920929e-7f;

PathVec3 RibbonSideOf(const PathVec3& d) { return PathVec3(d.y, -d.x, 0.0f); }

// The direction between the first start and the last end of a curve list.
PathVec3 RibbonSpan(const PathCurves& curves)
{
    return curves.back().end - curves.front().start;
}
} // namespace

const char* const PathEntity::POSITION_MARKER = "effects/misc/path_position_marker";
const char* const PathJumpRenderable::MATERIAL = "effects/path_jump";
const char* const PathJumpRenderable::START_MARKER = "effects/misc/path_marker_jump_start";
const char* const PathJumpRenderable::END_MARKER = "effects/misc/path_marker_jump_end";

void PathBounds::Merge(const PathVec3& p)
{
    if (empty)
    {
        min = p;
        max = p;
        empty = false;
        return;
    }
    for (size_t axis = 0; axis < 3; ++axis)
    {
        min[axis] = std::min(min[axis], p[axis]);
        max[axis] = std::max(max[axis], p[axis]);
    }
}

PathVec3 NormaliseIfLong(const PathVec3& v)
{
    const float length = v.Length();
    return length > RIBBON_EPSILON ? v * (1.0f / length) : v;
}

void PathData::Clear()
{
    m_lastPosition = PathVec3(0.0f, 0.0f, 0.0f);
    m_u = 0.0f;
    m_v = 0.0f;
    m_sections.clear();
}

void PathData::Append(const PathVec3& left, const PathVec3& right, float v, float a, int32_t k, bool stripEnd)
{
    PathSection section;
    section.left = left;
    section.right = right;
    section.texture[0] = m_u;
    section.texture[1] = v;
    section.texture[2] = a;
    section.pointIndex = k;
    section.stripEnd = stripEnd;
    m_sections.push_back(section);
}

void PathData::BeginStrip(const PathVec3& p0, const PathVec3& p1, float w, float a, int32_t k)
{
    BeginStripWithSide(p0, w, a, k, RibbonSideOf(NormaliseIfLong(p1 - p0)));
}

void PathData::BeginStripWithSide(const PathVec3& p, float w, float a, int32_t k, const PathVec3& side)
{
    m_lastPosition = p;
    m_u = 0.0f;
    m_v = 0.0f;
    const PathVec3 half = side * (w * 0.5f);
    Append(p - half, p + half, m_v, a, k, false);
}

void PathData::AddJoint(const PathVec3& from, const PathVec3& to, float w, float a, int32_t k)
{
    const PathVec3 in = from - m_lastPosition;
    const float l = in.Length();
    const PathVec3 nIn = NormaliseIfLong(in);
    const PathVec3 nOut = NormaliseIfLong(to - from);
    const PathVec3 bisector = NormaliseIfLong(nIn + nOut);
    const PathVec3 perp = NormaliseIfLong(PathVec3(-bisector.y, bisector.x, 0.0f));
    m_lastPosition = from;
    if (!(l > 0.0f))
        return;
    float m = w / (2.0f * perp.Dot(PathVec3(-nIn.y, nIn.x, 0.0f)));
    if (m > 2.0f * w)
        m = 2.0f * w;
    m_u += PATH_TEXTURE_DIRECTION.x * l / w;
    m_v += PATH_TEXTURE_DIRECTION.y * l / w;
    Append(from + perp * m, from - perp * m, m_v, a, k, false);
}

void PathData::AddPointWithSide(const PathVec3& p, float w, float a, int32_t k, const PathVec3& side)
{
    const float l = (p - m_lastPosition).Length();
    m_lastPosition = p;
    if (!(l > 0.0f))
        return;
    const PathVec3 half = side * (w * 0.5f);
    m_u += PATH_TEXTURE_DIRECTION.x * l / w;
    m_v += PATH_TEXTURE_DIRECTION.y * l / w;
    Append(p - half, p + half, m_v, a, k, false);
}

void PathData::EndStrip(const PathVec3& p, float w, float a, int32_t k)
{
    EndStripWithSide(p, w, a, k, RibbonSideOf(NormaliseIfLong(p - m_lastPosition)));
}

void PathData::EndStripWithSide(const PathVec3& p, float w, float a, int32_t k, const PathVec3& side)
{
    const float l = (p - m_lastPosition).Length();
    m_lastPosition = p;
    const PathVec3 half = side * (w * 0.5f);
    // The cap's coordinate runs on; the running one stays for the next strip.
    Append(p - half, p + half, m_v + PATH_TEXTURE_DIRECTION.y * l / w, a, k, true);
}

void BuildGroundStrip(const PathCurves& curves, PathData& data, PathBounds& bounds, float w, int32_t firstIndex)
{
    const size_t count = curves.size();
    if (count == 0)
        return;
    data.BeginStrip(curves[0].start, curves[0].end, w, 0.0f, firstIndex);
    bounds.Merge(curves[0].start);
    float previousAngle = 180.0f;
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const Varn::Math::BezierCurve& segment = curves[i];
        const Varn::Math::BezierCurve& next = curves[i + 1];
        PathVec3 d1 = segment.start - next.start;
        PathVec3 d2 = next.end - next.start;
        d1.z = 0.0f;
        d2.z = 0.0f;
        d1 = NormaliseIfLong(d1);
        d2 = NormaliseIfLong(d2);
        const float cosine = std::max(-1.0f, std::min(1.0f, d1.Dot(d2)));
        const float angle = std::acos(cosine) * 180.0f / 3.1415927f;
        float f = std::pow(std::min(angle, previousAngle) / 180.0f, 7.0f);
        f = std::max(0.05f, std::min(0.5f, f));
        // A NaN angle (NaN points) takes the finest cut rather than none.
        if (std::isnan(f))
            f = 0.05f;
        const int32_t steps = Varn::Math::RoundAt(1.0f / f, 0.5f);
        const float step = 1.0f / static_cast<float>(steps);
        const int32_t index = firstIndex + static_cast<int32_t>(i);
        for (float t = 0.0f; t <= 1.0f - step; t += step)
            data.AddJoint(segment.Evaluate(t), segment.Evaluate(t + step), w, 1.0f, index);
        bounds.Merge(segment.end);
        previousAngle = angle;
    }
    const Varn::Math::BezierCurve& last = curves[count - 1];
    const int32_t lastIndex = firstIndex + static_cast<int32_t>(count - 1);
    for (float t = 0.0f; t < 1.0f; t += 0.05f)
        data.AddJoint(last.Evaluate(t), last.Evaluate(t + 0.05f), w, 1.0f, lastIndex);
    data.EndStrip(last.end, w, 0.0f, lastIndex);
    bounds.Merge(last.end);
}

void BuildPolylineStrip(const Varn::Vector<PathVec3>& points, PathData& data, PathBounds& bounds, float w,
                        int32_t firstIndex)
{
    const size_t n = points.size();
    if (n < 2)
        return;
    data.BeginStrip(points[0], points[1], w, 0.0f, firstIndex);
    for (size_t i = 0; i + 1 < n; ++i)
    {
        data.AddJoint(points[i], points[i + 1], w, 1.0f, firstIndex + static_cast<int32_t>(i));
        bounds.Merge(points[i]);
    }
    data.EndStrip(points[n - 1], w, 0.0f, firstIndex + static_cast<int32_t>(n - 1));
}

void BuildSplineStrip(const Varn::Math::Bezier& curves, PathData& data, PathBounds& bounds, float w,
                      int32_t firstIndex)
{
    Varn::Vector<PathVec3> points;
    PathPoints::SampleSpline(points, curves, 1.0f, w * 0.5f, w);
    if (points.size() > 1)
        BuildPolylineStrip(points, data, bounds, w, firstIndex);
}

void BuildJumpStrip(const PathCurves& curves, PathData& data, PathBounds& bounds, float w)
{
    if (curves.size() < 2)
        return;
    const Varn::Math::BezierCurve& rise = curves[0];
    const Varn::Math::BezierCurve& fall = curves[1];
    const PathVec3 side = RibbonSideOf(NormaliseIfLong(RibbonSpan(curves)));
    data.BeginStripWithSide(rise.start, w, 0.0f, 0, side);
    bounds.Merge(rise.start);
    for (float h = 0.1f; h <= 1.0f; h += 0.1f)
        data.AddPointWithSide(rise.Evaluate(h), w, std::min(1.0f, 1.5f * h), 0, side);
    bounds.Merge(rise.end);
    for (float h = 0.1f; h <= 1.0f; h += 0.1f)
        data.AddPointWithSide(fall.Evaluate(h), w, std::min(1.0f, 1.5f * (1.0f - h)), 1, side);
    data.EndStripWithSide(fall.end, w, 0.0f, 1, side);
    bounds.Merge(fall.end);
}

bool FillBatch(const PathData& data, float* vertices, uint32_t* indices, PathBatch& batch,
               const PathBounds& bounds, Varn::IdString material, uint64_t vertexCapacity,
               uint64_t indexCapacity)
{
    batch.vertexCount = 0;
    batch.indexCount = 0;
    const Varn::Vector<PathSection>& sections = data.GetSections();
    // What the ribbon needs: two vertices a section, one quad between the
    // neighbouring sections of each closed strip.
    uint64_t needIndices = 0;
    uint64_t stripSections = 0;
    for (const PathSection& section : sections)
    {
        ++stripSections;
        if (section.stripEnd)
        {
            needIndices += 6 * (stripSections - 1);
            stripSections = 0;
        }
    }
    const uint64_t needVertices = 2 * static_cast<uint64_t>(sections.size());
    if (vertices == nullptr || indices == nullptr || batch.firstVertex + needVertices > vertexCapacity ||
        batch.firstIndex + needIndices > indexCapacity)
        return false;

    float* out = vertices + static_cast<size_t>(batch.firstVertex) * PATH_VERTEX_FLOATS;
    uint32_t* outIndices = indices + batch.firstIndex;
    uint32_t stripStart = 0;
    for (const PathSection& section : sections)
    {
        for (int32_t edge = 0; edge < 2; ++edge)
        {
            const PathVec3& p = edge == 0 ? section.left : section.right;
            const float texture[4] = {static_cast<float>(edge), section.texture[1], section.texture[2], 0.0f};
            out[0] = p.x;
            out[1] = p.y;
            out[2] = p.z;
            std::memcpy(out + 3, texture, sizeof(texture));
            std::memcpy(out + 7, section.weights, sizeof(section.weights));
            out += PATH_VERTEX_FLOATS;
        }
        batch.vertexCount += 2;
        if (!section.stripEnd)
            continue;
        // The strip closes: its quads, in absolute vertex numbers.
        const uint32_t end = batch.vertexCount;
        for (uint32_t q = stripStart; q + 3 < end; q += 2)
        {
            const uint32_t s = batch.firstVertex + q;
            const uint32_t quad[6] = {s, s + 1, s + 2, s + 2, s + 1, s + 3};
            std::memcpy(outIndices, quad, sizeof(quad));
            outIndices += 6;
            batch.indexCount += 6;
        }
        stripStart = end;
    }
    batch.bounds = bounds;
    batch.material = material;
    batch.operationType = 4;
    return true;
}

void SetEntityProxiesVisible(World* world, uint32_t entity, bool visible)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID)
        return;
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetVisible(visible);
}

namespace
{
uint32_t RibbonMakeMarker(World* world, Varn::IdString blueprint, const PathVec3& at)
{
    if (world == nullptr)
        return Varn::Entity::INVALID_ID;
    Varn::Math::Transform transform;
    transform.position = at;
    const Varn::Entity made = world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (made.id == Varn::Entity::INVALID_ID)
        return Varn::Entity::INVALID_ID;
    world->AddNoSaveEntity(made);
    return made.id;
}

void RibbonDestroyMarker(World* world, uint32_t entity)
{
    if (world != nullptr && entity != Varn::Entity::INVALID_ID)
        world->DestroyEntity(Varn::Entity(entity));
}
} // namespace

PathEntity::PathEntity(World* world, Varn::IdString blueprint, const PathVec3& point)
    : m_world(world), m_entity(RibbonMakeMarker(world, blueprint, point))
{
}

PathEntity::~PathEntity() { RibbonDestroyMarker(m_world, m_entity); }

void PathEntity::SetVisible(bool visible) { SetEntityProxiesVisible(m_world, m_entity, visible); }

PathJumpRenderable::PathJumpRenderable(World* world, const PathCurves& curves, float w, int64_t startIndex,
                                       int64_t endIndex)
    : m_startIndex(startIndex), m_endIndex(endIndex), m_world(world), m_material(MATERIAL)
{
    BuildJumpStrip(curves, m_ribbon, m_bounds, w);
    if (curves.size() < 2)
        return;
    m_startMarker = RibbonMakeMarker(world, Varn::IdString(START_MARKER), curves[0].start);
    m_endMarker = RibbonMakeMarker(world, Varn::IdString(END_MARKER), curves[1].end);
}

PathJumpRenderable::~PathJumpRenderable()
{
    RibbonDestroyMarker(m_world, m_startMarker);
    RibbonDestroyMarker(m_world, m_endMarker);
}

void PathJumpRenderable::SetShown(bool shown)
{
    SetEntityProxiesVisible(m_world, m_startMarker, shown);
    SetEntityProxiesVisible(m_world, m_endMarker, shown);
    m_shown = shown ? 1 : 0;
}

void PathJumpRenderable::HideStartMarker() { SetEntityProxiesVisible(m_world, m_startMarker, false); }
} // namespace Tarvik
