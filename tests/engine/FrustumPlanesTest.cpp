// labels: unit
// View cones built from an apex and three axes, and the on-screen test of a
// sphere against a world's enabled cameras.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldTestSupport.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Frustum.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
float Side(const Math::Plane<float>& plane, const Vec3& point)
{
    return plane.normal.Dot(point) + plane.d;
}

TEST(FrustumPlanesTest, AConeAlongXHasItsSixPlanesFacingInwards)
{
    // Apex at (1, 2, 3) looking along +X, up +Z, side +Y (X x Z = -Y); near
    // 1, far 11, a near rectangle of half sizes 1 (up) and 2 (side).
    const Vec3 apex(1, 2, 3);
    const Math::Frustum<float> frustum =
        Math::BuildFrustumPlanes(apex, Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), 1.0f, 11.0f, 1.0f, 2.0f);

    const float s = 1.0f / std::sqrt(5.0f);
    const float h = 1.0f / std::sqrt(2.0f);
    // Near plane x = 2, far plane x = 12; the side planes through the apex
    // and the near rectangle's left, right, top and bottom edges.
    const Vec3 normals[6] = {Vec3(1, 0, 0),      Vec3(-1, 0, 0),    Vec3(2 * s, s, 0),
                             Vec3(2 * s, -s, 0), Vec3(h, 0, -h),    Vec3(h, 0, h)};
    for (int i = 0; i < 6; ++i)
    {
        const Math::Plane<float>& plane = frustum.planes[i];
        EXPECT_NEAR(normals[i].x, plane.normal.x, 1e-5f) << "plane " << i;
        EXPECT_NEAR(normals[i].y, plane.normal.y, 1e-5f) << "plane " << i;
        EXPECT_NEAR(normals[i].z, plane.normal.z, 1e-5f) << "plane " << i;
        EXPECT_NEAR(1.0f, plane.normal.Length(), 1e-5f) << "plane " << i;
        // Every side plane passes through the apex.
        if (i >= 2)
        {
            EXPECT_NEAR(0.0f, Side(plane, apex), 1e-5f) << "plane " << i;
        }
    }
    EXPECT_NEAR(-2.0f, frustum.planes[0].d, 1e-5f);
    EXPECT_NEAR(12.0f, frustum.planes[1].d, 1e-5f);

    // Each point lies outside exactly the plane named (near, far, left,
    // right, top, bottom), or inside all of them (-1); a point on a plane is inside.
    struct Case
    {
        Vec3 offset;
        int outside;
    };
    const Case cases[] = {
        {Vec3(5, 0, 0), -1},  {Vec3(0.5f, 0, 0), 0}, {Vec3(12.5f, 0, 0), 1}, {Vec3(5, -11, 0), 2},
        {Vec3(5, 11, 0), 3},  {Vec3(5, 0, 6), 4},    {Vec3(5, 0, -6), 5},    {Vec3(1, 0, 0), -1},
        {Vec3(5, 10, 0), -1}, {Vec3(5, 0, 5), -1},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(i == c.outside, Side(frustum.planes[i], apex + c.offset) < -1e-5f)
                << "plane " << i << " offset " << c.offset.x << " " << c.offset.y << " " << c.offset.z;
}

// A square view of 90 degrees, clip planes 1 and 100, at the origin looking
// along -Z: the plane x = -z bounds it on the right.
CameraProxy* MakeCamera(GraphicsProxyManager& proxies, Entity entity)
{
    CameraProxy* camera = proxies.CreateCameraProxy(entity, UtfString("view"));
    camera->SetFov(1.5707964f);
    camera->SetAspectRatio(1.0f);
    camera->SetNearClip(1.0f);
    camera->SetFarClip(100.0f);
    return camera;
}

TEST(FrustumPlanesTest, ASphereIsOnScreenWhenItReachesInsideAnEnabledCamera)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    GraphicsProxyManager& proxies = *world->GetGraphicsProxyManager();
    const Vec3 inside(0, 0, -50);
    // 3 units outside the right plane (distance measured along its normal).
    const Vec3 outside(50.0f + 3.0f * std::sqrt(2.0f), 0, -50);
    EXPECT_FALSE(proxies.IsSphereInAnyCamera(inside, 1.0f)) << "no camera at all";

    CameraProxy* camera = MakeCamera(proxies, world->CreateRootNodeEntity(Math::Transform()));
    const struct
    {
        Vec3 centre;
        float radius;
        bool onScreen;
    } cases[] = {
        {inside, 0.1f, true},       {outside, 3.5f, true}, // touches the plane from outside within its radius
        {outside, 2.5f, false},     {Vec3(0, 0, 10), 0.5f, false}, // behind the camera
        {Vec3(0, 0, 10), 11.5f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.onScreen, proxies.IsSphereInAnyCamera(c.centre, c.radius)) << c.centre.x << " r " << c.radius;

    camera->SetActive(false);
    EXPECT_FALSE(proxies.IsSphereInAnyCamera(inside, 1.0f)) << "no enabled camera";
    // A second, enabled camera answers for both.
    MakeCamera(proxies, world->CreateRootNodeEntity(Math::Transform()));
    EXPECT_TRUE(proxies.IsSphereInAnyCamera(inside, 1.0f));
}
} // namespace
