// labels: unit
// The game world: the order in which Init creates its managers and services
// and the destruction takes them down, the accessors before Init, the
// shadow focus from the scene's shadow limits, the time factor reaching the
// sound manager, the octree over the scene's box, and the packet submission
// that gives destroyed renderables back once the render side let go.
#include <gtest/gtest.h>

#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "varn/entity/SoundManager.h"
#include "varn/graphics/FocusedShadowCameraPreparer.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"

#include <string>
#include <vector>

namespace
{
using P = Varn::Math::Vector3<float>;

Varn::WorldSetup MakeSetup(Varn::SoundLibrary* sounds)
{
    Varn::WorldSetup setup;
    setup.soundLibrary = sounds;
    setup.worldBox = Varn::Math::Aabb<float>(P(0, 0, 0), P(100, 100, 100));
    return setup;
}

TEST(GameWorldTest, InitAndDestructionOrdersAsTheManagersAndServicesRecordThem)
{
    VarnTest::CallTrace trace;
    {
        VarnTest::GameWorld game;
        Varn::IntrusivePtr<Tarvik::World> world = game.Make();
        EXPECT_EQ((std::vector<std::string>{
                      "NoSaveManager",   "CameraManager",  "AimService",    "EffectManager",
                      "EffectService",   "MissionService", "WeaponManager", "BehaviourManager",
                      "LifeTimeManager", "TurretManager",  "TowerManager",  "DecalManager",
                      "DamageService",   "AmmoManager",    "DebrisManager", "HealthManager",
                      "HudManager",      "WorldFxManager", "LuaManager",    "VibrationManager",
                      // The contact callback's own, made as it attaches to the world.
                      "DamageService"}),
                  trace.Take());
        ASSERT_NE(nullptr, world->GetTreeOctree());
        EXPECT_EQ(2u, world->GetTreeOctree()->GetDepth());
        EXPECT_EQ(world->GetHealthManager()->GetDebrisManager(), world->GetDebrisManager());
        EXPECT_EQ(&world->GetHealthManager()->GetHealthMemMgr(), world->GetHealthMemMgr());
        EXPECT_EQ(world->GetWorldFxManager(), world->GetShockwaveManager());
    }
    EXPECT_EQ(
        (std::vector<std::string>{
            "~WeaponManager", "~LifeTimeManager",  "~LuaManager",    "~CameraManager",  "~TurretManager",
            "~TowerManager",  "~AimService",       "~EffectService", "~MissionService", "~BehaviourManager",
            "~HealthManager", "~DebrisManager",    "~DecalManager",  "~DamageService",  "~AmmoManager",
            "~HudManager",    "~VibrationManager", "~NoSaveManager", "~EffectManager",  "~WorldFxManager",
            // The contact callback's, which outlives the world.
            "~DamageService"}),
        trace.Take());
}

TEST(GameWorldTest, AccessorsAreNullBeforeInit)
{
    Varn::SoundLibrary sounds;
    Varn::IntrusivePtr<Tarvik::World> world(new Tarvik::World(MakeSetup(&sounds), Tarvik::SceneParams()));
    EXPECT_EQ(nullptr, world->GetTreeOctree());
    EXPECT_EQ(nullptr, world->GetCameraManager());
    EXPECT_EQ(nullptr, world->GetLuaManager());
    EXPECT_EQ(nullptr, world->GetHudManager());
    EXPECT_EQ(nullptr, world->GetNoSaveManager());
    EXPECT_EQ(nullptr, world->GetHealthMemMgr());
    EXPECT_EQ(nullptr, world->GetAimService());
    EXPECT_EQ(nullptr, world->GetDamageService());
    EXPECT_EQ(nullptr, world->GetMissionService());
    EXPECT_EQ(nullptr, world->GetAISystem());
    EXPECT_EQ(nullptr, world->FindHealth(Varn::Entity()));
    EXPECT_FLOAT_EQ(1.0f, world->GetTimeFactor());
    // Nothing to do yet, and nothing breaks.
    world->UpdateControllers(0.1f);
    world->AddNoSaveEntity(Varn::Entity());
}

TEST(GameWorldTest, ShadowLimitsFocusTheShadowsUnlessAHalfExtentIsNegative)
{
    struct Case
    {
        P halfExtent;
        bool focused;
    };
    const Case cases[] = {{P(10, 20, 30), true}, {P(0, 0, 0), true}, {P(10, -1, 30), false}};
    Varn::SoundLibrary sounds;
    for (const Case& c : cases)
    {
        Tarvik::SceneParams params;
        params.m_shadowLimits = Varn::Math::Aabb<float>(P(1, 2, 3), c.halfExtent);
        Varn::IntrusivePtr<Tarvik::World> world(new Tarvik::World(MakeSetup(&sounds), params));
        const Varn::FocusedShadowCameraPreparer* preparer = world->GetShadowCameraPreparer();
        ASSERT_NE(nullptr, preparer);
        EXPECT_EQ(c.focused, preparer->HasFocus()) << c.halfExtent.y;
        if (c.focused)
        {
            EXPECT_EQ(P(1, 2, 3), preparer->GetFocus().center);
            EXPECT_EQ(c.halfExtent, preparer->GetFocus().halfExtent);
        }
    }
}

TEST(GameWorldTest, TimeFactorReachesTheSoundManager)
{
    VarnTest::GameWorld game;
    Varn::IntrusivePtr<Tarvik::World> world = game.Make();
    world->SetTimeFactor(0.5f);
    EXPECT_FLOAT_EQ(0.5f, world->GetTimeFactor());
    EXPECT_FLOAT_EQ(0.5f, world->GetSoundManager()->GetFactor());
}

TEST(GameWorldTest, OctreeSpansTheScenesBoundingBox)
{
    Varn::SoundLibrary sounds;
    Tarvik::SceneParams params;
    params.m_boundingBox = Varn::Math::Aabb<float>(P(0, 0, 0), P(8, 8, 8));
    Varn::IntrusivePtr<Tarvik::World> world(new Tarvik::World(MakeSetup(&sounds), params));
    world->Init();
    Tarvik::GameplayOctree& octree = *world->GetTreeOctree();
    // Inside the scene box a value goes two levels down; outside it stays at the root.
    EXPECT_NE(octree.GetRoot(), octree.Insert(nullptr, P(1, 1, 1)));
    EXPECT_EQ(octree.GetRoot(), octree.Insert(nullptr, P(9, 0, 0)));
}
TEST(GameWorldTest, SubmittedPacketsEmptyTheGraveyard)
{
    VarnTest::GameWorld game;
    Varn::IntrusivePtr<Tarvik::World> world = game.Make();
    Varn::GraphicsProxyManager& proxies = *world->GetGraphicsProxyManager();
    ASSERT_EQ(world->GetGraphicsScene(), proxies.GetGraphicsScene());
    Varn::MeshRenderableProxy* mesh = proxies.CreateMeshProxy(Varn::Entity::Make(1, 0), Varn::IdString("a"));
    world->SubmitGraphicsPacket(0.033f, 0.033f);
    proxies.DestroyRenderableProxy(mesh);
    ASSERT_EQ(1u, proxies.GetGraveyard().size());
    // The first packet carries the remove to the render side, which lets go
    // of the renderable; the next submission returns it to its pool.
    world->SubmitGraphicsPacket(0.033f, 0.033f);
    world->SubmitGraphicsPacket(0.033f, 0.033f);
    EXPECT_TRUE(proxies.GetGraveyard().empty());
}
} // namespace
