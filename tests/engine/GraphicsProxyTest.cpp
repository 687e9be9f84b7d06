// labels: unit
// The graphics proxies a world keeps per entity: camera layers, matrices,
// frustum planes and corners and their copy into a frame packet's camera
// records, mesh flags and materials, light copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "support/LogCapture.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
TEST(CameraProxyTest, LayersAreTakenLowestFirstAndGivenBack)
{
    std::vector<std::unique_ptr<CameraProxy>> cameras;
    for (uint32_t i = 0; i < 33; ++i)
        cameras.push_back(std::make_unique<CameraProxy>(nullptr, Entity(i), UtfString("camera")));
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i, cameras[i]->GetVisibilityLayer());
    EXPECT_EQ(CameraProxy::NO_VISIBILITY_LAYER, cameras[32]->GetVisibilityLayer());
    cameras[3].reset();
    cameras[32].reset();
    EXPECT_EQ(3u, CameraProxy(nullptr, Entity(99), UtfString("again")).GetVisibilityLayer());
}

TEST(CameraProxyTest, MatricesFollowTheNodeAndTheProjection)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    const Entity entity = world->CreateRootNodeEntity(Math::Transform());
    CameraProxy* camera = proxies->CreateCameraProxy(entity, UtfString("main"));
    camera->Update();
    const Ogre::Matrix4& projection = camera->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(-1.0f, projection[3][2]);
    EXPECT_FLOAT_EQ(-100.1f / 99.9f, projection[2][2]);

    // A scaled node moves the camera but does not scale its view.
    Math::Transform placed;
    placed.position = Vec3(0, 5, 0);
    placed.scale = Vec3(3, 3, 3);
    world->GetNode(entity)->SetTransform(placed);
    world->GetNodeManager()->Update();
    camera->SetPositionOffset(Vec3(1, 0, 0));
    camera->Update();
    EXPECT_EQ(Vec3(1, 5, 0), camera->GetDerivedPosition());
    EXPECT_FLOAT_EQ(-5.0f, camera->GetViewMatrix()[1][3]);
    EXPECT_FLOAT_EQ(1.0f, camera->GetViewMatrix()[1][1]);

    camera->SetProjectionType(CameraProxy::PROJECTION_ORTHOGRAPHIC);
    camera->SetOrthoHeight(10.0f);
    camera->SetAspectRatio(2.0f);
    camera->Update();
    EXPECT_FLOAT_EQ(0.1f, camera->GetProjectionMatrix()[0][0]);
    EXPECT_FLOAT_EQ(0.2f, camera->GetProjectionMatrix()[1][1]);
    EXPECT_FLOAT_EQ(1.0f, camera->GetProjectionMatrix()[3][3]);
    camera->SetProjectionType(2);
    camera->Update();
    EXPECT_FLOAT_EQ(0.1f, camera->GetProjectionMatrix()[0][0]) << "an unknown type keeps the last projection";

    // Without a node the offsets are the whole story.
    CameraProxy loose(proxies, world->CreateEntity(), UtfString("loose"));
    loose.SetPositionOffset(Vec3(2, 3, 4));
    EXPECT_EQ(Vec3(2, 3, 4), loose.GetDerivedPosition());
}

void ExpectNear(const Vec3& expected, const Vec3& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-3f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-3f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-3f) << what;
}

// A square view of 90 degrees with clip planes 1 and 100.
void MakeSquare(CameraProxy& camera)
{
    camera.SetFov(1.5707964f);
    camera.SetAspectRatio(1.0f);
    camera.SetNearClip(1.0f);
    camera.SetFarClip(100.0f);
}

TEST(CameraProxyTest, FrustumPlanesKeepInsideOnTheirPositiveSide)
{
    CameraProxy camera(nullptr, Entity(0), UtfString("planes"));
    MakeSquare(camera);
    const Math::Frustum<float>& frustum = camera.GetFrustum();
    for (const Math::Plane<float>& plane : frustum.planes)
        EXPECT_NEAR(1.0f, plane.normal.Length(), 1e-5f);
    EXPECT_NEAR(-1.0f, frustum.planes[0].d, 1e-5f) << "near plane at distance 1";
    EXPECT_NEAR(100.0f, frustum.planes[1].d, 1e-3f) << "far plane at distance 100";

    // Each point lies outside exactly the plane named (near, far, left,
    // right, top, bottom), or inside all of them (-1).
    struct Case
    {
        Vec3 point;
        int outside;
    };
    const Case cases[] = {
        {Vec3(0, 0, -50), -1}, {Vec3(0, 0, -0.5f), 0}, {Vec3(0, 0, -150), 1},  {Vec3(-60, 0, -50), 2},
        {Vec3(60, 0, -50), 3}, {Vec3(0, 60, -50), 4},  {Vec3(0, -60, -50), 5},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < Math::Frustum<float>::PLANE_COUNT; ++i)
        {
            const Math::Plane<float>& plane = frustum.planes[i];
            const float side = plane.normal.Dot(c.point) + plane.d;
            EXPECT_EQ(i == c.outside, side < 0.0f) << "plane " << i << " point z " << c.point.z;
        }
    }
}

TEST(CameraProxyTest, CornersFollowTheNodeAndTheProjection)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    Math::Transform placed;
    placed.position = Vec3(0, 5, 0);
    // A quarter turn about +y: the camera looks along -x.
    placed.orientation = Math::Quaternion<float>(0.70710677f, 0, 0.70710677f, 0);
    placed.scale = Vec3(2, 2, 2);
    const Entity entity = world->CreateRootNodeEntity(placed);
    world->GetNodeManager()->Update();
    CameraProxy* camera = proxies->CreateCameraProxy(entity, UtfString("corners"));
    MakeSquare(*camera);
    const Vec3* corners = camera->GetFrustumCorners();
    const Vec3 expected[8] = {
        Vec3(-1, 6, -1),       Vec3(-1, 6, 1),       Vec3(-1, 4, 1),       Vec3(-1, 4, -1),
        Vec3(-100, 105, -100), Vec3(-100, 105, 100), Vec3(-100, -95, 100), Vec3(-100, -95, -100),
    };
    for (int i = 0; i < 8; ++i)
        ExpectNear(expected[i], corners[i], "perspective corner");

    // An orthographic view volume is a box: equal near and far rectangles.
    camera->SetProjectionType(CameraProxy::PROJECTION_ORTHOGRAPHIC);
    camera->SetOrthoHeight(10.0f);
    corners = camera->GetFrustumCorners();
    ExpectNear(Vec3(-1, 10, -5), corners[0], "orthographic near corner");
    for (int i = 0; i < 4; ++i)
        ExpectNear(corners[i] + Vec3(-99, 0, 0), corners[i + 4], "orthographic far corner");
}

TEST(CameraProxyTest, SynchronisingCopiesTheCameraIntoItsPacketRecord)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    Math::Transform placed;
    placed.position = Vec3(1, 2, 3);
    const Entity entity = world->CreateRootNodeEntity(placed);
    world->GetNodeManager()->Update();
    CameraProxy* camera = proxies->CreateCameraProxy(entity, UtfString("main"));
    MakeSquare(*camera);
    camera->SetPositionOffset(Vec3(0, 0, 1));
    CameraProxy* idle = proxies->CreateCameraProxy(world->CreateEntity(), UtfString("idle"));
    idle->SetActive(false);

    // Outside a packet there is no record: the cut stays pending.
    camera->SyncToRenderCamera();
    EXPECT_TRUE(camera->IsSkipInterpolationPending());

    GraphicsScene* scene = world->GetGraphicsScene();
    scene->SetRenderThreadDriven(true);
    GraphicsIncomingState* packet = &scene->GetWriteState();
    proxies->BeginIncomingState(*packet);
    proxies->FinishIncomingState();
    EXPECT_EQ(nullptr, packet->FindCamera("idle")) << "inactive cameras get no record";
    CameraSceneInfo* record = packet->FindCamera("main");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1u << camera->GetVisibilityLayer(), record->m_visibilityMask);
    EXPECT_EQ(Vec3(1, 2, 4), record->GetPosition());
    EXPECT_FLOAT_EQ(1.0f, record->GetNearClipDistance());
    EXPECT_FLOAT_EQ(100.0f, record->GetFarClipDistance());
    EXPECT_FLOAT_EQ(1.5707964f, record->GetFovY());
    EXPECT_FLOAT_EQ(1.0f, record->GetAspectRatio());
    EXPECT_EQ(CameraProxy::PROJECTION_PERSPECTIVE, record->GetProjectionType());
    EXPECT_TRUE(record->GetSkipInterpolation()) << "a new camera is shown unblended once";
    EXPECT_FALSE(camera->IsSkipInterpolationPending());
    EXPECT_FLOAT_EQ(-1.0f, camera->GetProjectionMatrix()[3][2]) << "synchronising recomputes";

    // A near distance the projection cannot take is refused by the record.
    camera->SetNearClip(0.0f);
    camera->SetProjectionType(CameraProxy::PROJECTION_ORTHOGRAPHIC);
    proxies->BeginIncomingState(*packet);
    proxies->FinishIncomingState();
    EXPECT_FLOAT_EQ(1.0f, record->GetNearClipDistance());
    EXPECT_EQ(CameraProxy::PROJECTION_ORTHOGRAPHIC, record->GetProjectionType());

    scene->SwapIncomingState();
    ASSERT_TRUE(scene->ProcessIncomingState());
    scene->ReleaseIncomingState(*packet);
    EXPECT_FALSE(record->GetSkipInterpolation()) << "released packets forget the cut";
}

TEST(CameraProxyTest, AWorldUpdateGivesTheGameScreenProjection)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    Math::Transform placed;
    placed.position = Vec3(0, 0, 10);
    const Entity entity = world->CreateRootNodeEntity(placed);
    _Camera camera(world->GetEntitiesState(), world->GetNodeManager(), world->GetGraphicsProxyManager(),
                   entity);
    Math::Vector2<float> screen(-1, -1);
    EXPECT_FALSE(camera.WorldToScreen(screen, Vec3(0, 0, 0))) << "nothing computed yet";
    world->Update(0.016);
    ASSERT_TRUE(camera.WorldToScreen(screen, Vec3(0, 0, 0)));
    EXPECT_NEAR(0.5f, screen.x, 1e-5f);
    EXPECT_NEAR(0.5f, screen.y, 1e-5f);
    EXPECT_FALSE(camera.WorldToScreen(screen, Vec3(3, 0, 10))) << "a point in the camera plane";
}

TEST(GraphicsProxyManagerTest, MeshProxyTakesFlagsAndMaterials)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    RenderableDescComp desc;
    desc.m_mesh = IdString("meshes/crate.mesh");
    desc.m_flags = RenderableDescComp::FLAG_ALT;
    desc.m_subMeshes.push_back({4, IdString("wood")});
    desc.m_subMeshes.push_back({1, IdString("metal")});
    desc.m_subMeshes.push_back({4, IdString("painted")});
    MeshRenderableProxy* mesh = proxies->CreateMeshProxy(Entity(0), desc);
    EXPECT_FALSE(mesh->IsVisible());
    EXPECT_TRUE(mesh->GetCastShadows());
    EXPECT_TRUE(mesh->GetMaterial().IsEmpty());
    ASSERT_EQ(2u, mesh->GetSubMeshMaterials().size());
    EXPECT_EQ(1u, mesh->GetSubMeshMaterials()[0].first);
    EXPECT_EQ(IdString("painted"), mesh->GetSubMeshMaterial(4));
    EXPECT_TRUE(mesh->GetSubMeshMaterial(2).IsEmpty());

    proxies->DestroyProxies(Entity(0));
    EXPECT_EQ(nullptr, proxies->GetRenderableProxy(Entity(0)));
}

TEST(GraphicsProxyManagerTest, OnlyKindOneLightsLoseRangeAndAttenuation)
{
    LightComp light;
    light.m_lightRange = 30.0f;
    light.m_attenuationLinear = 0.5f;
    light.m_type = 2;
    const LightProxy point(Entity(0), light);
    EXPECT_FLOAT_EQ(30.0f, point.GetLight().m_lightRange);
    EXPECT_EQ(0u, point.GetLight().m_flag);
    light.m_type = LightProxy::KIND_DIRECTIONAL;
    const LightProxy sun(Entity(1), light);
    EXPECT_FLOAT_EQ(0.0f, sun.GetLight().m_lightRange);
    EXPECT_FLOAT_EQ(0.0f, sun.GetLight().m_attenuationLinear);
    EXPECT_FLOAT_EQ(1.0f, sun.GetLight().m_attenuationConst);
    EXPECT_EQ(1u, sun.GetLight().m_flag);
}

// One camera and one light per entity: a second of either is refused and the
// first stays as it was, layer and values included.
TEST(GraphicsProxyManagerTest, ASecondCameraOrLightOfAnEntityIsRefused)
{
    IntrusivePtr<World> world = WorldTest::MakeWorld();
    GraphicsProxyManager& proxies = *world->GetGraphicsProxyManager();
    const Entity entity = world->CreateRootNodeEntity(Math::Transform());
    CameraProxy* camera = proxies.CreateCameraProxy(entity, UtfString("first"));
    ASSERT_NE(nullptr, camera);
    const uint8_t layer = camera->GetVisibilityLayer();
    LightComp lamp;
    lamp.m_diffuse = Math::Vector4<float>(0.5f, 0.5f, 0.5f, 1.0f);
    LightProxy* light = proxies.CreateLightProxy(entity, lamp);
    ASSERT_NE(nullptr, light);

    LogCapture logs;
    EXPECT_EQ(nullptr, proxies.CreateCameraProxy(entity, UtfString("second")));
    EXPECT_EQ(nullptr, proxies.CreateLightProxy(entity, LightComp()));
    const std::string printed = logs.Take();
    const std::string id = std::to_string(entity.id);
    EXPECT_NE(std::string::npos,
              printed.find("Cannot create camera proxy because camera proxy already exists for an entity " + id));
    EXPECT_NE(std::string::npos,
              printed.find("Cannot create light proxy because light proxy already exists for an entity " + id));
    ASSERT_EQ(camera, proxies.GetCameraProxy(entity));
    EXPECT_STREQ("first", camera->GetName().c_str());
    EXPECT_EQ(layer, camera->GetVisibilityLayer());
    EXPECT_EQ(layer + 1, CameraProxy(nullptr, Entity(99), UtfString("next")).GetVisibilityLayer())
        << "the refused camera holds no layer";
    ASSERT_EQ(light, proxies.GetLightProxy(entity));
    EXPECT_FLOAT_EQ(0.5f, light->GetLight().m_diffuse.x);

    // Once gone, the entity can have a new one.
    proxies.DestroyCameraProxy(entity);
    EXPECT_NE(nullptr, proxies.CreateCameraProxy(entity, UtfString("again")));
}
} // namespace
