// labels: unit
// The camera wrapper: what it gives a camera entity, moving it, and the
// conversions between screen points and the world.
#include <gtest/gtest.h>

#include "WorldTestSupport.h"

#include <cmath>
#include <limits>

#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"

namespace
{
using Varn::_Camera;
using Varn::CameraProxy;
using Varn::Entity;
using Vector2 = Varn::Math::Vector2<float>;
using Vector3 = Varn::Math::Vector3<float>;
using Quaternion = Varn::Math::Quaternion<float>;

constexpr float HALF_PI = 1.5707964f;

void ExpectNear(const Vector3& expected, const Vector3& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = WorldTest::MakeWorld();
        entity = world->CreateEntity();
    }

    _Camera Wrap(Entity e)
    {
        return _Camera(world->GetEntitiesState(), world->GetNodeManager(), world->GetGraphicsProxyManager(),
                       e);
    }

    CameraProxy* ProxyOf(Entity e) const { return world->GetGraphicsProxyManager()->GetCameraProxy(e); }

    // The wrapped entity at (0, 0, 10) looking down -z: a square view of
    // 90 degrees, clip planes 1 and 100, synchronised as a frame would.
    CameraProxy* PlaceCamera(_Camera& camera)
    {
        camera.SetPosition(Vector3(0, 0, 10));
        world->GetNodeManager()->Update();
        CameraProxy* proxy = ProxyOf(camera.GetEntity());
        proxy->SetFov(HALF_PI);
        proxy->SetAspectRatio(1);
        proxy->SetNearClip(1);
        proxy->SetFarClip(100);
        proxy->Update();
        return proxy;
    }

    Varn::IntrusivePtr<Varn::World> world;
    Entity entity;
};

TEST_F(CameraTest, WrapperGivesABareEntityANodeAndACameraOnce)
{
    ASSERT_EQ(nullptr, world->GetNode(entity));
    ASSERT_EQ(nullptr, ProxyOf(entity));
    const int32_t references = world->GetEntitiesState()->GetRefCount();
    Varn::Node* node = nullptr;
    CameraProxy* proxy = nullptr;
    {
        _Camera camera(world->GetEntitiesState(), world->GetNodeManager(), world->GetGraphicsProxyManager(),
                       entity);
        node = world->GetNode(entity);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(node, camera.GetNode());
        EXPECT_EQ(world->GetNodeManager()->GetRootNode(), node->m_parent);
        EXPECT_EQ(Vector3(0, 0, 0), node->GetPosition());
        proxy = ProxyOf(entity);
        ASSERT_NE(nullptr, proxy);
        EXPECT_STREQ("camera_0", proxy->GetName().c_str());
    }
    // Both outlive the wrapper, and a second wrapper makes nothing new.
    _Camera again = Wrap(entity);
    EXPECT_EQ(node, world->GetNode(entity));
    EXPECT_EQ(proxy, ProxyOf(entity));
    EXPECT_EQ(references, world->GetEntitiesState()->GetRefCount());
}

TEST_F(CameraTest, MovingKeepsTheOtherPartsOfTheTransform)
{
    _Camera camera = Wrap(entity);
    const Quaternion turn(0.70710677f, 0, 0.70710677f, 0);
    camera.GetNode()->SetScale(Vector3(2, 3, 4));
    camera.SetOrientation(turn);
    camera.SetPosition(Vector3(5, 6, 7));
    EXPECT_EQ(Vector3(5, 6, 7), camera.GetPosition());
    EXPECT_EQ(Vector3(2, 3, 4), camera.GetNode()->GetScale());
    const Quaternion kept = camera.GetNode()->GetOrientation();
    EXPECT_FLOAT_EQ(turn.w, kept.w);
    EXPECT_FLOAT_EQ(turn.y, kept.y);
}

TEST_F(CameraTest, WorldPointsProjectOnlyInFrontOfTheCamera)
{
    _Camera camera = Wrap(entity);
    Vector2 screen(-1, -1);
    camera.SetPosition(Vector3(0, 0, 10));
    world->GetNodeManager()->Update();
    // Matrices never synchronised: nothing to project with.
    EXPECT_FALSE(camera.WorldToScreen(screen, Vector3(0, 0, 0)));
    PlaceCamera(camera);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3 point;
        bool inFront;
        Vector2 screen;
    };
    const Case cases[] = {
        {Vector3(0, 0, 0), true, Vector2(0.5f, 0.5f)}, {Vector3(5, 0, 5), true, Vector2(1, 0.5f)},
        {Vector3(0, 5, 5), true, Vector2(0.5f, 0)},    {Vector3(-10, -5, 5), true, Vector2(-0.5f, 1)},
        {Vector3(3, 0, 10), false, Vector2()},         {Vector3(0, 0, 20), false, Vector2()},
        {Vector3(nan, 0, 0), false, Vector2()},
    };
    for (const Case& c : cases)
    {
        Vector2 out(-7, -7);
        ASSERT_EQ(c.inFront, camera.WorldToScreen(out, c.point)) << c.point.x << " " << c.point.z;
        if (!c.inFront)
            continue;
        EXPECT_NEAR(c.screen.x, out.x, 1e-5f) << c.point.x << " " << c.point.y;
        EXPECT_NEAR(c.screen.y, out.y, 1e-5f) << c.point.x << " " << c.point.y;
    }
}

TEST_F(CameraTest, PickingRaysFollowTheCamerasFieldOfView)
{
    _Camera camera = Wrap(entity);
    PlaceCamera(camera);
    Vector3 origin;
    Vector3 direction;
    camera.ScreenToWorld(origin, direction, Vector2(0.5f, 0.5f));
    ExpectNear(Vector3(0, 0, 9), origin, "centre origin on the near plane");
    ExpectNear(Vector3(0, 0, -1), direction, "centre direction");

    // The right edge of a 90 degree view lies at 45 degrees.
    camera.ScreenToWorld(origin, direction, Vector2(1, 0.5f));
    ExpectNear(Vector3(1, 0, 9), origin, "edge origin");
    ExpectNear(Vector3(0.70710677f, 0, -0.70710677f), direction, "edge direction");

    // A point on the ray projects back onto the screen point.
    Vector2 back;
    ASSERT_TRUE(camera.WorldToScreen(back, origin + direction * 20.0f));
    EXPECT_NEAR(1.0f, back.x, 1e-4f);
    EXPECT_NEAR(0.5f, back.y, 1e-4f);
}

TEST_F(CameraTest, OrthographicRaysAreParallel)
{
    _Camera camera = Wrap(entity);
    CameraProxy* proxy = PlaceCamera(camera);
    proxy->SetProjectionType(CameraProxy::PROJECTION_ORTHOGRAPHIC);
    proxy->SetOrthoHeight(20);
    proxy->SetAspectRatio(2);
    Vector3 origin;
    Vector3 direction;
    camera.ScreenToWorld(origin, direction, Vector2(1, 0));
    ExpectNear(Vector3(20, 10, 9), origin, "top right");
    ExpectNear(Vector3(0, 0, -1), direction, "top right");
    camera.ScreenToWorld(origin, direction, Vector2(0.25f, 0.5f));
    ExpectNear(Vector3(-10, 0, 9), origin, "left of centre");
}

TEST_F(CameraTest, TheInvalidIdGetsNothingAndTheDefaultView)
{
    const Entity none;
    _Camera camera = Wrap(none);
    EXPECT_EQ(nullptr, camera.GetNode());
    EXPECT_EQ(nullptr, ProxyOf(none));
    Vector2 screen;
    EXPECT_FALSE(camera.WorldToScreen(screen, Vector3(0, 0, -10)));
    camera.SetPosition(Vector3(1, 2, 3));
    EXPECT_EQ(Vector3(0, 0, 0), camera.GetPosition());
    // A fresh camera at the origin looking down -z, near plane at 100.
    Vector3 origin;
    Vector3 direction;
    camera.ScreenToWorld(origin, direction, Vector2(0.5f, 0.5f));
    EXPECT_NEAR(-100.0f, origin.z, 1e-2f);
    ExpectNear(Vector3(0, 0, -1), direction, "default direction");
}
} // namespace
