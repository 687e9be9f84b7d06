// labels: unit
// A camera's frame as the proxy manager culls it: proxies in view by layer,
// particle systems through their own list, lingering ones always, lights
// and the casters of a shadow light, a declined shadow light.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "WorldTestSupport.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/FocusedShadowCameraPreparer.h"
#include "varn/graphics/GraphicsProxyManager.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
class CameraCullInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world = WorldTest::MakeWorld();
        m_proxies = m_world->GetGraphicsProxyManager();
        // The camera at z = 10 looks down -z.
        Math::Transform placed;
        placed.position = Vec3(0, 0, 10);
        m_camera = m_proxies->CreateCameraProxy(m_world->CreateRootNodeEntity(placed), UtfString("main"));
    }

    Entity Place(const Vec3& position) { return WorldTest::PlaceUnitBox(*m_world, position); }

    void Frame()
    {
        m_world->GetNodeManager()->Update();
        m_proxies->GetBoundsManager()->Update();
        m_proxies->GetEntityOctree()->Update();
        used.Clear();
        m_proxies->UpdateCameraSceneInfos(infos, used);
    }

    bool Sees(const void* proxy) const
    {
        const auto& list = infos[0]->view.renderables;
        return std::count(list.begin(), list.end(), proxy) == 1;
    }

    IntrusivePtr<World> m_world;
    GraphicsProxyManager* m_proxies = nullptr;
    CameraProxy* m_camera = nullptr;
    Vector<UniquePtr<CameraCullInfo>> infos;
    UsedRenderables used;
};

TEST_F(CameraCullInfoTest, ProxiesInViewByLayer)
{
    const Entity near = Place(Vec3(0, 0, 0)), behind = Place(Vec3(0, 0, 30)), masked = Place(Vec3(2, 0, 0));
    MeshRenderableProxy* seen = m_proxies->CreateMeshProxy(near, IdString("a"));
    ParticleRenderableProxy* fire = m_proxies->CreateParticleProxy(near, IdString("fire"));
    MeshRenderableProxy* hidden = m_proxies->CreateMeshProxy(behind, IdString("b"));
    MeshRenderableProxy* other = m_proxies->CreateMeshProxy(masked, IdString("c"));
    other->SetVisibilityMask(~(1u << m_camera->GetVisibilityLayer()));
    ParticleRenderableProxy* far = m_proxies->CreateParticleProxy(Entity::Make(900, 0), IdString("smoke"));
    ParticleRenderableProxy* gone = m_proxies->CreateParticleProxy(Entity::Make(901, 0), IdString("ash"));
    gone->SetVisible(false);
    gone->SetLingering(true);
    m_proxies->DestroyRenderableProxy(gone);

    Frame();
    ASSERT_EQ(1u, infos.size());
    const CameraCullInfo& info = *infos[0];
    EXPECT_EQ(UtfString("main"), info.name);
    EXPECT_EQ(Vec3(0, 0, 10), info.position);
    EXPECT_TRUE(Sees(seen));
    EXPECT_TRUE(Sees(fire)) << "once, though the octree found its entity too";
    EXPECT_TRUE(Sees(far)) << "particles come through their own list";
    EXPECT_TRUE(Sees(gone)) << "a lingering particle is always shown";
    EXPECT_FALSE(Sees(hidden));
    EXPECT_FALSE(Sees(other));
    EXPECT_EQ(4u, info.view.renderables.size());
    EXPECT_TRUE(used.Contains(seen));
    EXPECT_FALSE(used.Contains(fire));
    EXPECT_FALSE(info.view.casterBox.halfExtent.x < 0) << "the mesh casts shadows";

    // An inactive camera gets nothing.
    m_camera->SetActive(false);
    Frame();
    EXPECT_TRUE(infos.empty());
}

TEST_F(CameraCullInfoTest, ShadowLightsCollectCastersOrAreDeclined)
{
    // The shadow camera's near plane lies 3 units below the casters' top:
    // a tower keeps the crate below it.
    const WorldTest::ShadowScene shadowScene =
        WorldTest::PlaceShadowScene(*m_world, *m_proxies, IdString("a"), IdString("t"), IdString("b"));
    MeshRenderableProxy* caster = shadowScene.caster;
    MeshRenderableProxy* tower = shadowScene.tower;

    Frame();
    ASSERT_EQ(1u, infos[0]->shadowCastingLights.size());
    ASSERT_EQ(1u, infos[0]->shadowLights.size());
    EXPECT_FALSE(infos[0]->shadowLights[0].prepared) << "no preparer declines the light";
    EXPECT_TRUE(infos[0]->shadowLights[0].casters.empty());

    FocusedShadowCameraPreparer preparer;
    m_proxies->SetFocusedShadowCameraPreparer(&preparer);
    Frame();
    const CameraCullInfo::ShadowLight& light = infos[0]->shadowLights[0];
    ASSERT_TRUE(light.prepared);
    std::vector<const void*> casters = light.casters;
    std::sort(casters.begin(), casters.end());
    std::vector<const void*> expected{caster, tower};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, casters) << "the flat mesh casts no shadow";
    EXPECT_TRUE(used.Contains(tower));
    EXPECT_NEAR(-1.0f, light.direction.y, 1e-5f);

    // The proxy manager asks whatever preparer it is given.
    struct Declining : ShadowCameraPreparer
    {
        mutable std::atomic<int> asked{0};
        bool PrepareShadowCamera(const ShadowViewInput&, const Math::Vector3<float>&, ShadowCamera&) const override
        {
            ++asked;
            return false;
        }
    };
    Declining declining;
    m_proxies->SetFocusedShadowCameraPreparer(&declining);
    Frame();
    EXPECT_EQ(1, declining.asked.load());
    EXPECT_FALSE(infos[0]->shadowLights[0].prepared);
    EXPECT_TRUE(infos[0]->shadowLights[0].casters.empty());
    m_proxies->SetFocusedShadowCameraPreparer(nullptr);
}
} // namespace
