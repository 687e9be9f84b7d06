#pragma once
// One drawn path: its description, its ribbon and jump arcs, its markers,
// the units on it, the shared points it registered and the state of its
// fades. The path renderable system owns one per path name.
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "tarvik/gameplay/system/path/PathRibbon.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Tarvik
{
class PathRenderableSystem;
class World;
struct SharedPathPoint;

enum class PathRenderKind : int32_t
{
    None = 0,
    Ground = 1,
    Air = 2,
    Boss = 3,
    Ghost = 4,
};

// The unit-size classes of a path.
struct PathClassFlags
{
    static constexpr uint32_t INFANTRY = 0x1;
    static constexpr uint32_t SMALL = 0x2;
    static constexpr uint32_t MEDIUM = 0x4;
    static constexpr uint32_t JUMPERS = 0x8;
    static constexpr uint32_t LARGE = 0x10;
    static constexpr uint32_t GHOST = 0x20;

    // The classes of a description's sizes and movement flags.
    static uint32_t FromMessage(const PathInfoDataMsg& message);
    // How far around a point units are looked for, by class set.
    static float SearchRadius(uint32_t flags);
    // The ground material of a class set; `fallback` when no row matches.
    static Varn::IdString GroundMaterial(uint32_t flags, Varn::IdString fallback);
};

PathRenderKind PathRenderKindOf(int32_t pathType);

class PathRenderable : public Varn::RefCounter
{
public:
    static constexpr int32_t STATE_BUILT = 1;
    static constexpr int32_t STATE_REBUILD = 2;

    PathRenderable(World* world, PathRenderableSystem* system, const Varn::IntrusivePtr<PathInfoDataMsg>& data);
    ~PathRenderable() override;

    // Takes the description; the geometry is rebuilt at the next update.
    void SetData(const Varn::IntrusivePtr<PathInfoDataMsg>& data);
    // Builds the ribbon, the jump arcs and the markers from the description;
    // nothing (the state stays STATE_REBUILD) for a path without points,
    // unless it follows a spline.
    void Rebuild();
    // The description's point, or the zero vector (logged) past its end.
    PathVec3 GetPoint(int64_t index) const;
    int32_t GetPointType(int64_t index) const;
    size_t GetPointCount() const;

    // Shows or hides the jump arcs and position markers.
    void SetMarkersVisible(bool visible);

    int32_t m_passedCount = 0;
    Varn::Vector<SharedPathPoint*> m_sharedPoints;
    Varn::IntrusivePtr<PathInfoDataMsg> m_data;
    int32_t m_state = STATE_REBUILD;
    PathRenderKind m_kind = PathRenderKind::None;
    uint32_t m_classFlags = 0;
    bool m_visible = false;
    bool m_lastUnitSpawned = false;
    float m_alpha = 1.0f;
    float m_size = 0.0f;
    float m_width = 0.0f;
    bool m_fading = false;
    float m_fadeTime = 0.0f;
    float m_fadeDuration = 0.0f;
    Varn::IdString m_material;
    PathData m_geometry;
    Varn::Map<int64_t, Varn::IntrusivePtr<PathJumpRenderable>> m_jumps;
    Varn::Vector<Varn::IntrusivePtr<PathEntity>> m_markers;
    Varn::Vector<uint32_t> m_units;
    Octree<uint32_t> m_unitOctree;
    // What the octree holds, to empty it again.
    Varn::Vector<uint32_t> m_octreeUnits;
    PathBounds m_bounds;
    World* m_world;
    PathRenderableSystem* m_system;
};
} // namespace Tarvik
