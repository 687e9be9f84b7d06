// labels: unit
// The physics scene as debug lines: the collector's windows over many lines
// and its joint lines, the backend drawing a stepped world, and the
// visualiser's line entity filled through a frame packet.
#include "PhysicsTestSupport.h"
#include "WorldTestSupport.h"

#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/physics/PhysicsVisualizer.h"
#include "varn/physics/bullet/BulletDebugLines.h"

#include "support/HeadlessOgre.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace PhysicsTest;

namespace
{
constexpr size_t CAPACITY = 200000;

// Line i runs from (i, 0, 0) to (i, 1, 0).
void DrawLines(Bullet::DebugLineCollector& lines, size_t count)
{
    lines.BeginFrame();
    for (size_t i = 0; i < count; ++i)
    {
        const float x = static_cast<float>(i);
        lines.drawLine(btVector3(x, 0, 0), btVector3(x, 1, 0), btVector3(1, 1, 1));
    }
}

TEST(PhysicsDebugLines, SuccessiveCallsShowSuccessiveWindowsAndWrap)
{
    Bullet::DebugLineCollector lines;
    lines.SetOn(true);
    DrawLines(lines, 150000);
    lines.PublishFrame();
    std::vector<Vec3> out(CAPACITY);
    const struct
    {
        size_t written;
        float firstLine;
    } windows[] = {{200000, 0.0f}, {100000, 100000.0f}, {200000, 0.0f}};
    for (const auto& window : windows)
    {
        ASSERT_EQ(window.written, lines.Copy(out.data(), CAPACITY));
        EXPECT_EQ(Vec3(window.firstLine, 0, 0), out[0]);
        EXPECT_EQ(Vec3(window.firstLine, 1, 0), out[1]);
        const float last = window.firstLine + static_cast<float>(window.written / 2 - 1);
        EXPECT_EQ(Vec3(last, 1, 0), out[window.written - 1]);
    }
}

TEST(PhysicsDebugLines, JointLinesOnlyWhenAllOfThemFit)
{
    Bullet::DebugLineCollector lines;
    lines.SetOn(true);
    std::vector<Vec3> out(CAPACITY);
    // 99,990 lines (199,980 vertices) leave no room for 10 joints' 40.
    DrawLines(lines, 99990);
    for (int i = 0; i < 10; ++i)
        lines.AddJoint(true, btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(2, 0, 0));
    lines.PublishFrame();
    EXPECT_EQ(199980u, lines.Copy(out.data(), CAPACITY));

    // With room, each drawn joint adds centre, anchor, anchor, centre; one
    // without both bodies counts but draws nothing.
    DrawLines(lines, 3);
    lines.AddJoint(true, btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(2, 0, 0));
    lines.AddJoint(false, btVector3(5, 5, 5), btVector3(5, 5, 5), btVector3(5, 5, 5));
    lines.PublishFrame();
    ASSERT_EQ(10u, lines.Copy(out.data(), CAPACITY));
    EXPECT_EQ(Vec3(0, 0, 0), out[6]);
    EXPECT_EQ(Vec3(1, 0, 0), out[7]);
    EXPECT_EQ(Vec3(1, 0, 0), out[8]);
    EXPECT_EQ(Vec3(2, 0, 0), out[9]);
    EXPECT_EQ(6u, lines.Copy(out.data(), 12)) << "8 joint vertices do not fit beside 6";
}

TEST_F(PhysicsFixture, BackendDrawsTheSceneWhenVisualisationIsOn)
{
    PhysicsObject* first = Create(1, MakeBox(1, 1, 1), PhysicsObject::CREATE_DYNAMIC, Vec3(0, 0, 5));
    PhysicsObject* second = Create(2, MakeBox(1, 1, 1), PhysicsObject::CREATE_DYNAMIC, Vec3(2, 0, 5));
    std::vector<Vec3> out(CAPACITY);
    Backend().GetScene()->Step(0.0166f);
    Backend().CollectDebugLines();
    EXPECT_EQ(0u, Backend().GetDebugLines(out.data(), CAPACITY)) << "off: nothing drawn";

    Backend().SetVisualization(true);
    EXPECT_TRUE(Backend().IsVisualizationOn());
    EXPECT_TRUE(ActorOf(first).HasActorFlag(Bullet::ACTOR_VISUALIZATION));
    EXPECT_NE(0, ActorOf(first).GetShape(0)->flags & Bullet::SHAPE_VISUALIZATION);
    // A fixed joint whose anchor sits 0.5 m along x from the first body.
    btFixedConstraint joint(*ActorOf(first).GetBody(), *ActorOf(second).GetBody(),
                            btTransform(btQuaternion::getIdentity(), btVector3(0.5f, 0, 0)),
                            btTransform(btQuaternion::getIdentity(), btVector3(-1.5f, 0, 0)));
    btDiscreteDynamicsWorld* world = Backend().GetScene()->GetWorld();
    world->addConstraint(&joint, true);
    Backend().GetScene()->Step(0.0166f);
    Backend().CollectDebugLines();
    const size_t written = Backend().GetDebugLines(out.data(), CAPACITY);
    // Two boxes of 12 edges each at least, and the joint's two lines at the end.
    ASSERT_GE(written, 2u * 24u + 4u);
    EXPECT_EQ(0u, written % 2);
    const Vec3 a = first->GetPosition();
    EXPECT_NEAR(a.x, out[written - 4].x, 1e-4f);
    EXPECT_NEAR(a.x + 0.5f, out[written - 3].x, 1e-4f);
    EXPECT_NEAR(second->GetPosition().x, out[written - 1].x, 1e-4f);

    Backend().SetVisualization(false);
    world->removeConstraint(&joint);
    EXPECT_EQ(0u, Backend().GetDebugLines(out.data(), CAPACITY)) << "switched off: the lines are gone";
    EXPECT_FALSE(ActorOf(first).HasActorFlag(Bullet::ACTOR_VISUALIZATION));
}

class VisualizerTest : public ::testing::Test
{
protected:
    VisualizerTest() : m_buffers(new Ogre::DefaultHardwareBufferManager())
    {
        Ogre::MaterialManager::getSingleton().initialise();
        PhysicsPhysx::RegisterMaterial(UtfString("default"));
        m_world = WorldTest::MakeWorld();
        m_world->InitPhysics();
        Physics::CreateMaterials(m_world->GetPhysics());
    }
    ~VisualizerTest() override
    {
        m_world = nullptr;
        PhysicsPhysx::UnloadMaterials();
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers;
    IntrusivePtr<World> m_world;
};

TEST_F(VisualizerTest, EnableDisableAndOneFrameOfLines)
{
    Physics* physics = m_world->GetPhysics();
    physics->CreateObject(1, MakeBox(1, 1, 1), 0, PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(),
                          Vec3(0, 0, 0), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
    IntrusivePtr<PhysicsVisualizer> visualizer = new PhysicsVisualizer(physics, m_world.get());
    EXPECT_EQ(-1, visualizer->Disable()) << "off: nothing to do";
    visualizer->Enable();
    const Entity entity = visualizer->GetEntity();
    ASSERT_TRUE(entity.IsValid());
    visualizer->Enable();
    EXPECT_EQ(entity, visualizer->GetEntity()) << "enabling twice makes one entity";
    ASSERT_NE(nullptr, visualizer->GetRenderable());
    EXPECT_NE(nullptr, m_world->GetNode(entity));

    auto& backend = *static_cast<PhysicsPhysx*>(physics->GetBackend());
    backend.GetScene()->Step(0.0166f);
    backend.CollectDebugLines();
    GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    GraphicsIncomingState& packet = m_world->GetGraphicsScene()->GetWriteState();
    proxies->BeginIncomingState(packet);
    visualizer->Update();
    const Vector<DynamicRenderableRegion>& regions = visualizer->GetRenderable()->GetRegions();
    ASSERT_EQ(1u, regions.size());
    EXPECT_EQ(24u, regions[0].vertexCount) << "a box's 12 edges";
    EXPECT_EQ(0u, regions[0].indexCount);
    EXPECT_EQ(2u, regions[0].operationType);
    EXPECT_EQ(IdString("debug/physx_lines").GetValue(), regions[0].materialId);
    EXPECT_EQ(-100.0f, regions[0].boundsMin[0]);
    EXPECT_EQ(50.0f, regions[0].boundsMax[1]);
    Math::Aabb<float> local;
    m_world->GetBounds(entity).GetLocalAabb(local);
    EXPECT_EQ(Vec3(100, 50, 100), local.halfExtent);
    proxies->FinishIncomingState();

    EXPECT_EQ(-1, visualizer->Disable());
    EXPECT_FALSE(visualizer->GetEntity().IsValid());
    EXPECT_FALSE(backend.IsVisualizationOn());
}
} // namespace
