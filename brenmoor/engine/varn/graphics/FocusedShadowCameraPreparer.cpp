#include "varn/graphics/FocusedShadowCameraPreparer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varn
{
namespace
{
using OgreVec3 = Ogre::Vector3;

// A convex polygon clipped by at most twelve planes never has more corners
// than this, so clipping needs no heap and no per-thread pool.
constexpr int MAX_POLYGON_CORNERS = 20;

struct Polygon
{
    OgreVec3 corners[MAX_POLYGON_CORNERS];
    int count = 0;
};

struct ClipPlane
{
    OgreVec3 normal;
    float d;
    float Distance(const OgreVec3& p) const { return normal.dotProduct(p) + d; }
};

OgreVec3 ToOgre(const Math::Vector3<float>& v)
{
    return OgreVec3(v.x, v.y, v.z);
}

// Keeps the part of polygon on the inside (non-negative side) of plane.
void Clip(Polygon& polygon, const ClipPlane& plane)
{
    Polygon out;
    for (int i = 0; i < polygon.count && out.count < MAX_POLYGON_CORNERS; ++i)
    {
        const OgreVec3& a = polygon.corners[i];
        const OgreVec3& b = polygon.corners[(i + 1) % polygon.count];
        const float da = plane.Distance(a);
        const float db = plane.Distance(b);
        if (da >= 0.0f)
            out.corners[out.count++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && out.count < MAX_POLYGON_CORNERS)
            out.corners[out.count++] = a + (b - a) * (da / (da - db));
    }
    polygon = out;
}

struct Box
{
    OgreVec3 low;
    OgreVec3 high;
    bool empty = true;

    OgreVec3 Corner(int i) const
    {
        return OgreVec3((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z);
    }
};

// Corner indices of the six faces, for the box corner numbering above and
// for the frustum corner order (near rt, lt, lb, rb, then far).
constexpr int BOX_FACES[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                 {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
constexpr int FRUSTUM_FACES[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {1, 5, 6, 2},
                                     {0, 3, 7, 4}, {0, 4, 5, 1}, {3, 2, 6, 7}};

// Light-space bounds of the part of box inside the view frustum. The
// intersection is convex; each of its corners lies on a face of the box or
// of the frustum, so clipping the faces of each by the planes of the other
// yields all of them. False when nothing is left.
bool BoundsOfVisiblePart(const Box& box, const ShadowViewInput& view, const OgreVec3 axes[3], OgreVec3& low,
                         OgreVec3& high)
{
    if (box.empty)
        return false;
    ClipPlane frustumPlanes[6];
    for (int i = 0; i < 6; ++i)
        frustumPlanes[i] = {ToOgre(view.frustum.planes[i].normal), view.frustum.planes[i].d};
    const ClipPlane boxPlanes[6] = {{OgreVec3::UNIT_X, -box.low.x}, {OgreVec3::NEGATIVE_UNIT_X, box.high.x},
                                    {OgreVec3::UNIT_Y, -box.low.y}, {OgreVec3::NEGATIVE_UNIT_Y, box.high.y},
                                    {OgreVec3::UNIT_Z, -box.low.z}, {OgreVec3::NEGATIVE_UNIT_Z, box.high.z}};
    low = OgreVec3(std::numeric_limits<float>::max());
    high = OgreVec3(-std::numeric_limits<float>::max());
    bool any = false;
    auto gather = [&](const OgreVec3* corners, const int(*faces)[4], const ClipPlane* planes)
    {
        for (int f = 0; f < 6; ++f)
        {
            Polygon polygon;
            for (int c = 0; c < 4; ++c)
                polygon.corners[polygon.count++] = corners[faces[f][c]];
            for (int p = 0; p < 6 && polygon.count > 0; ++p)
                Clip(polygon, planes[p]);
            for (int c = 0; c < polygon.count; ++c)
            {
                for (int a = 0; a < 3; ++a)
                {
                    const float value = axes[a].dotProduct(polygon.corners[c]);
                    low[a] = std::min(low[a], value);
                    high[a] = std::max(high[a], value);
                }
                any = true;
            }
        }
    };
    OgreVec3 boxCorners[8];
    for (int i = 0; i < 8; ++i)
        boxCorners[i] = box.Corner(i);
    OgreVec3 frustumCorners[8];
    for (int i = 0; i < 8; ++i)
        frustumCorners[i] = ToOgre(view.corners[i]);
    gather(boxCorners, BOX_FACES, frustumPlanes);
    gather(frustumCorners, FRUSTUM_FACES, boxPlanes);
    return any;
}

// Snaps low and high down to whole texels of size extent / texels. A zero
// (or otherwise unusable) texel size leaves the axis as it is rather than
// dividing by it.
void Snap(float& low, float& high, float texels)
{
    const float texel = (high - low) / texels;
    if (!(texel > 0.0f) || !std::isfinite(texel))
        return;
    low = std::floor(low / texel) * texel;
    high = std::floor(high / texel) * texel;
}
} // namespace

void FocusedShadowCameraPreparer::SetFocusBounds(const Math::Vector3<float>& center,
                                                 const Math::Vector3<float>& halfSize)
{
    m_focus = Math::Aabb<float>(center, halfSize);
    m_hasFocus = true;
}

void FocusedShadowCameraPreparer::SetShadowMapSize(float width, float height)
{
    if (width > 0.0f && height > 0.0f)
    {
        m_mapWidth.store(width, std::memory_order_relaxed);
        m_mapHeight.store(height, std::memory_order_relaxed);
    }
}

bool FocusedShadowCameraPreparer::PrepareShadowCamera(const ShadowViewInput& view,
                                                      const Math::Vector3<float>& lightDirection,
                                                      ShadowCamera& camera) const
{
    camera = ShadowCamera();
    if (view.casterBox.IsEmpty())
        return false;

    Box whole;
    whole.low = ToOgre(view.casterBox.GetMin());
    whole.high = ToOgre(view.casterBox.GetMax());
    whole.empty = false;
    Box used = whole;
    if (m_hasFocus && !m_focus.IsEmpty())
    {
        used.low.makeCeil(ToOgre(m_focus.GetMin()));
        used.high.makeFloor(ToOgre(m_focus.GetMax()));
        used.empty = used.low.x > used.high.x || used.low.y > used.high.y || used.low.z > used.high.z;
    }

    // Light basis: z points back towards the light, x and y span the map.
    OgreVec3 z = -ToOgre(lightDirection);
    if (z.length() > 1e-8f)
        z.normalise();
    OgreVec3 up = z.crossProduct(OgreVec3::UNIT_X);
    if (up.squaredLength() < 1e-12f)
        up = z.crossProduct(OgreVec3::UNIT_Y);
    up.normalise();
    const OgreVec3 x = up.crossProduct(z);
    const OgreVec3 y = z.crossProduct(x);
    const OgreVec3 axes[3] = {x, y, z};

    OgreVec3 low;
    OgreVec3 high;
    if (!BoundsOfVisiblePart(used, view, axes, low, high))
    {
        // The focused part is out of view: the whole caster box may not be.
        if (!m_hasFocus)
            return false;
        used = whole;
        if (!BoundsOfVisiblePart(used, view, axes, low, high))
            return false;
    }
    // Casters between the light and the visible part must stay in front.
    for (int i = 0; i < 8; ++i)
        high.z = std::max(high.z, z.dotProduct(used.Corner(i)));

    Snap(low.x, high.x, m_mapWidth.load(std::memory_order_relaxed));
    Snap(low.y, high.y, m_mapHeight.load(std::memory_order_relaxed));

    camera.orientation = Ogre::Quaternion(x, y, z);
    camera.position = x * ((low.x + high.x) * 0.5f) + y * ((low.y + high.y) * 0.5f) + z * (high.z - 2.0f);
    camera.windowWidth = high.x - low.x;
    camera.windowHeight = high.y - low.y;
    camera.nearClip = 1.0f;
    camera.farClip = (high.z - low.z) + 1.0f;
    return true;
}
} // namespace Varn
