#pragma once
// The geometry of a drawn path: a ribbon of constant width made of
// cross-sections (square caps at both ends, mitred joints, a texture
// coordinate running along it), the arcs over jumps with their markers, the
// position markers, and the copy of a ribbon into the path renderables'
// shared vertex and index buffers.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/math/Bezier.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class World;

using PathVec3 = Varn::Math::Vector3<float>;
using PathCurves = Varn::Vector<Varn::Math::BezierCurve>;

// An axis-aligned box that starts empty and grows by merged points.
struct PathBounds
{
    PathVec3 min{0.0f, 0.0f, 0.0f};
    PathVec3 max{0.0f, 0.0f, 0.0f};
    bool empty = true;

    void Reset() { *this = PathBounds(); }
    void Merge(const PathVec3& p);
};

// One cross-section of a ribbon.
struct PathSection
{
    PathVec3 left{0.0f, 0.0f, 0.0f};
    PathVec3 right{0.0f, 0.0f, 0.0f};
    // u, v, alpha, 0.
    float texture[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Blend weights by the number of unit-size classes meeting at the point.
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // The path point the section belongs to (jump arcs: 0 rising, 1 falling).
    int32_t pointIndex = 0;
    // The last section of a strip.
    bool stripEnd = false;
};

// A ribbon being built and drawn.
class PathData : public Varn::RefCounter
{
public:
    void Clear();

    // w: ribbon width, a: the section's alpha, k: its point index.
    void BeginStrip(const PathVec3& p0, const PathVec3& p1, float w, float a, int32_t k);
    void BeginStripWithSide(const PathVec3& p, float w, float a, int32_t k, const PathVec3& side);
    // A mitred section at `from` between the incoming and outgoing directions.
    void AddJoint(const PathVec3& from, const PathVec3& to, float w, float a, int32_t k);
    void AddPointWithSide(const PathVec3& p, float w, float a, int32_t k, const PathVec3& side);
    void EndStrip(const PathVec3& p, float w, float a, int32_t k);
    void EndStripWithSide(const PathVec3& p, float w, float a, int32_t k, const PathVec3& side);

    const PathVec3& GetLastPosition() const noexcept { return m_lastPosition; }
    float GetV() const noexcept { return m_v; }
    Varn::Vector<PathSection>& GetSections() noexcept { return m_sections; }
    const Varn::Vector<PathSection>& GetSections() const noexcept { return m_sections; }

private:
    void Append(const PathVec3& left, const PathVec3& right, float v, float a, int32_t k, bool stripEnd);

    PathVec3 m_lastPosition{0.0f, 0.0f, 0.0f};
    float m_u = 0.0f;
    float m_v = 0.0f;
    Varn::Vector<PathSection> m_sections;
};

// Normalises only when the length exceeds the single-precision epsilon.
PathVec3 NormaliseIfLong(const PathVec3& v);

// Tessellators: each appends one strip to data and merges its points into bounds.
void BuildGroundStrip(const PathCurves& curves, PathData& data, PathBounds& bounds, float w, int32_t firstIndex);
void BuildPolylineStrip(const Varn::Vector<PathVec3>& points, PathData& data, PathBounds& bounds, float w,
                        int32_t firstIndex);
void BuildSplineStrip(const Varn::Math::Bezier& curves, PathData& data, PathBounds& bounds, float w,
                      int32_t firstIndex);
// Two segments: the rise and the fall.
void BuildJumpStrip(const PathCurves& curves, PathData& data, PathBounds& bounds, float w);

// Where one ribbon lands in the shared buffers. Vertices are 11 floats:
// position, texture set 0 (side, v, alpha, 0), texture set 1 (weights).
struct PathBatch
{
    uint32_t firstVertex = 0;
    uint32_t firstIndex = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    PathBounds bounds;
    Varn::IdString material;
    // Triangle list.
    uint32_t operationType = 4;
};

constexpr uint32_t PATH_VERTEX_FLOATS = 11;

// Writes the ribbon's vertices from batch.firstVertex and its indices from
// batch.firstIndex (absolute vertex numbers, so a batch may start past
// 65,535). False, with the counts left 0, when it does not fit in the
// capacities (counted from the start of the buffers).
bool FillBatch(const PathData& data, float* vertices, uint32_t* indices, PathBatch& batch,
               const PathBounds& bounds, Varn::IdString material, uint64_t vertexCapacity,
               uint64_t indexCapacity);

// A position marker: one effect entity at a point of the path.
class PathEntity : public Varn::RefCounter
{
public:
    static const char* const POSITION_MARKER;

    PathEntity(World* world, Varn::IdString blueprint, const PathVec3& point);
    ~PathEntity() override;
    void SetVisible(bool visible);
    uint32_t GetEntity() const noexcept { return m_entity; }

private:
    World* m_world;
    uint32_t m_entity = 0xFFFFFFFFu;
};

// The arc over one jump of a ground or ghost path, with a marker at the
// take-off and one at the landing.
class PathJumpRenderable : public Varn::RefCounter
{
public:
    static const char* const MATERIAL;
    static const char* const START_MARKER;
    static const char* const END_MARKER;

    // curves: the rise and the fall.
    PathJumpRenderable(World* world, const PathCurves& curves, float w, int64_t startIndex, int64_t endIndex);
    ~PathJumpRenderable() override;

    // Shows or hides both markers; the ribbon is drawn only while shown.
    void SetShown(bool shown);
    void HideStartMarker();

    int64_t GetStartIndex() const noexcept { return m_startIndex; }
    int64_t GetEndIndex() const noexcept { return m_endIndex; }
    bool IsShown() const noexcept { return m_shown != 0; }
    Varn::IdString GetMaterial() const noexcept { return m_material; }
    const PathData& GetRibbon() const noexcept { return m_ribbon; }
    const PathBounds& GetBounds() const noexcept { return m_bounds; }
    uint32_t GetStartMarker() const noexcept { return m_startMarker; }
    uint32_t GetEndMarker() const noexcept { return m_endMarker; }

private:
    int64_t m_startIndex;
    int64_t m_endIndex;
    World* m_world;
    Varn::IdString m_material;
    PathData m_ribbon;
    PathBounds m_bounds;
    int32_t m_shown = 0;
    uint32_t m_startMarker = 0xFFFFFFFFu;
    uint32_t m_endMarker = 0xFFFFFFFFu;
};

// Every renderable proxy of the entity shown or hidden; nothing without a world.
void SetEntityProxiesVisible(World* world, uint32_t entity, bool visible);
} // namespace Tarvik
