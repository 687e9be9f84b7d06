// labels: unit
// The graphics proxies a world keeps per entity: camera layers and matrices,
// mesh flags and materials, light copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WorldTestSupport.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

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
    RenderableProxy* mesh = proxies->CreateMeshProxy(Entity(0), desc);
    EXPECT_FALSE(mesh->IsVisible());
    EXPECT_TRUE(mesh->GetAltFlag());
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
} // namespace
