// labels: unit
// The engine world: construction of its managers, node entities, entities
// from blueprints and their runtime parts, and the one-tick destroy cascade.
#include <gtest/gtest.h>

#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
class WorldTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    IntrusivePtr<World> MakeWorld()
    {
        WorldSetup setup;
        setup.worldBox = Math::Aabb<float>(Vec3(0.0f, 0.0f, 0.0f), Vec3(100.0f, 50.0f, 100.0f));
        return IntrusivePtr<World>(new World(setup));
    }
};

TEST_F(WorldTest, FirstRootNodeEntityIsZeroWithItsTransform)
{
    IntrusivePtr<World> world = MakeWorld();
    Math::Transform transform;
    transform.position = Vec3(1.0f, 2.0f, 3.0f);
    const Entity entity = world->CreateRootNodeEntity(transform);
    EXPECT_EQ(0u, entity.id);
    Varn::Node* node = world->GetNode(entity);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(world->GetNodeManager()->GetRootNode(), node->m_parent);
    EXPECT_FLOAT_EQ(2.0f, node->GetDerivedPosition().y);
}

TEST_F(WorldTest, LightProxyKeepsAndChangesItsColours)
{
    IntrusivePtr<World> world = MakeWorld();
    const Entity entity = world->CreateRootNodeEntity(Math::Transform());
    GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    EXPECT_EQ(nullptr, proxies->GetLightProxy(entity));
    LightComp light;
    light.m_lightRange = 7.0f;
    LightProxy* proxy = proxies->CreateLightProxy(entity, light);
    ASSERT_EQ(proxy, proxies->GetLightProxy(entity));
    proxy->SetActive(false);
    proxy->SetDiffuseColor(Math::Vector4<float>(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_FALSE(proxies->GetLightProxy(entity)->IsActive());
    EXPECT_FLOAT_EQ(0.2f, proxies->GetLightProxy(entity)->GetDiffuseColor().y);
    // A kind-1 light is unbounded.
    EXPECT_FLOAT_EQ(0.0f, proxy->GetLight().m_lightRange);
    EXPECT_EQ(1u, proxy->GetLight().m_flag);
}
} // namespace
