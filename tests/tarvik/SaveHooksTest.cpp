// labels: unit
// What the gameplay managers give a mission save: the entities it leaves
// out (with what they own and what is linked to them), and their records
// written back into the components of the snapshot.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <vector>

namespace
{
using Tarvik::ExcludedEntitySet;

class SaveHooksTest : public ::testing::Test
{
protected:
    void SetUp() override { m_world = m_maker.Make(); }
    void TearDown() override { m_world = nullptr; }

    uint32_t NewEntity() { return m_world->CreateEntity().id; }
    void Own(uint32_t owner, uint32_t owned)
    {
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(Varn::Entity(owner),
                                                                      Varn::Entity(owned));
    }
    void GiveLifeTime(uint32_t entity)
    {
        Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        state->Add<Tarvik::LifeTimeComp>(Varn::Entity(entity))->m_time.timeLimit = 2.0f;
        m_world->GetLifeTimeManager()->RegisterFromStore(Varn::Entity(entity), *state,
                                                         VarnTest::IndexOf<Tarvik::LifeTimeComp>());
    }
    ExcludedEntitySet Collect() const
    {
        ExcludedEntitySet excluded;
        m_world->CollectSaveExcluded(excluded);
        return excluded;
    }
    static std::vector<uint32_t> Ids(const ExcludedEntitySet& set) { return {set.begin(), set.end()}; }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::EntitiesState m_snapshot;
};

TEST_F(SaveHooksTest, ANoSaveEntityTakesItsTurretAndTheTurretsMuzzleEffectAlong)
{
    const uint32_t ship = NewEntity();
    const uint32_t turret = NewEntity();
    const uint32_t muzzle = NewEntity();
    const uint32_t linked = NewEntity();
    // A saved entity and what it owns stay out of the set.
    const uint32_t saved = NewEntity();
    const uint32_t savedPart = NewEntity();
    Own(ship, turret);
    Own(turret, muzzle);
    Own(saved, savedPart);
    m_world->GetEntityLinks().Link(ship, linked);
    m_world->GetNoSaveManager()->Add(ship);

    EXPECT_EQ((std::vector<uint32_t>{ship, turret, muzzle, linked}), Ids(Collect()));
}

TEST_F(SaveHooksTest, AnEntityListedByBothManagersIsInTheSetOnce)
{
    const uint32_t both = NewEntity();
    const uint32_t part = NewEntity();
    const uint32_t timed = NewEntity();
    Own(both, part);
    m_world->GetNoSaveManager()->Add(both);
    GiveLifeTime(both);
    GiveLifeTime(timed);
    ASSERT_EQ(2u, m_world->GetLifeTimeManager()->GetRecords().size());

    const ExcludedEntitySet excluded = Collect();
    EXPECT_EQ((std::vector<uint32_t>{both, part, timed}), Ids(excluded));
}

TEST_F(SaveHooksTest, ManagersWithoutRecordsExcludeAndWriteNothing)
{
    EXPECT_TRUE(Collect().empty());
    m_world->WriteManagerSaveState(m_snapshot);
    EXPECT_EQ(0u, m_snapshot.GetEntityCount());
}

TEST_F(SaveHooksTest, MarkerRecordsOverwriteOrAddTheSnapshotsMarkers)
{
    Tarvik::HudManager& hud = *m_world->GetHudManager();
    Tarvik::MarkerComp hidden;
    hidden.m_visible = false;
    hidden.m_markerMaterial = Varn::IdString("marker_ground");
    hidden.m_iconPath = "icons/tank";
    hidden.m_markerCount = 3;
    hidden.m_addZorder = 1.5f;
    hud.RegisterMarkerInfo(12, hidden);
    hud.RegisterMarkerInfo(4, Tarvik::MarkerComp());
    // The snapshot's copy of entity 12 carries what the entity's component said at load.
    m_snapshot.Add<Tarvik::MarkerComp>(Varn::Entity(12))->m_iconPath = "icons/old";

    hud.SaveMarkers(m_snapshot);
    const Tarvik::MarkerComp* saved = m_snapshot.Get<Tarvik::MarkerComp>(Varn::Entity(12));
    ASSERT_NE(nullptr, saved);
    EXPECT_FALSE(saved->m_visible);
    EXPECT_EQ(Varn::IdString("marker_ground"), saved->m_markerMaterial);
    EXPECT_STREQ("icons/tank", saved->m_iconPath.c_str());
    EXPECT_EQ(3u, saved->m_markerCount);
    EXPECT_EQ(1.5f, saved->m_addZorder);
    const Tarvik::MarkerComp* added = m_snapshot.Get<Tarvik::MarkerComp>(Varn::Entity(4));
    ASSERT_NE(nullptr, added);
    EXPECT_TRUE(added->m_visible);
    EXPECT_EQ(2147483647u, added->m_markerCount);
}

TEST_F(SaveHooksTest, AMarkerRegisteredFromTheStoreStaysThereAndIsSavedAsTheHudLeftIt)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::Entity beacon(NewEntity());
    state->Add<Tarvik::MarkerComp>(beacon)->m_iconPath = "icons/beacon";
    Tarvik::HudManager& hud = *m_world->GetHudManager();
    hud.RegisterFromStore(beacon, *state, VarnTest::IndexOf<Tarvik::MarkerComp>());
    ASSERT_NE(nullptr, state->Get<Tarvik::MarkerComp>(beacon));
    hud.ChangeMarkerVisible(beacon.id, false);

    m_world->WriteManagerSaveState(m_snapshot);
    const Tarvik::MarkerComp* saved = m_snapshot.Get<Tarvik::MarkerComp>(beacon);
    ASSERT_NE(nullptr, saved);
    EXPECT_FALSE(saved->m_visible);
    EXPECT_STREQ("icons/beacon", saved->m_iconPath.c_str());
    EXPECT_TRUE(state->Get<Tarvik::MarkerComp>(beacon)->m_visible) << "the live store is not the save";
}

TEST_F(SaveHooksTest, AScriptInstanceNamesItsScriptEvenWhereTheBlueprintHadNone)
{
    Tarvik::LuaDescComp desc;
    desc.m_script = Varn::IdString("scripts/units/tank.lua");
    desc.m_initialState = Varn::IdString("idle");
    desc.m_database.SetInt("lives", 3);
    desc.m_database.SetString("name", "Bob");
    m_world->GetLuaManager()->AddEntityFromDesc(30, desc);
    // The instance's values change while the mission runs.
    m_world->GetLuaManager()->FindInstance(30)->GetDatabase().SetInt("lives", 2);

    m_world->GetLuaManager()->SaveInstances(m_snapshot);
    const Tarvik::LuaDescComp* saved = m_snapshot.Get<Tarvik::LuaDescComp>(Varn::Entity(30));
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(Varn::IdString("scripts/units/tank.lua"), saved->m_script);
    EXPECT_EQ(2, saved->m_database.GetInt("lives"));
    EXPECT_STREQ("Bob", saved->m_database.GetString("name").c_str());
    EXPECT_EQ(1u, m_snapshot.GetEntityCount());
}

TEST_F(SaveHooksTest, FencesAndTowersAreWrittenIntoTheirEntitiesComponents)
{
    Tarvik::TowerManager& towers = *m_world->GetTowerManager();
    Tarvik::LaserFenceComp fence;
    fence.m_tower1 = 40;
    fence.m_tower2 = 41;
    fence.m_startFrom = Varn::Math::Vector3<float>(1, 2, 3);
    fence.m_endTo = Varn::Math::Vector3<float>(4, 5, 6);
    fence.m_offset = 7;
    fence.m_beacon = true;
    towers.SetLaserFence(50, fence);
    towers.SetLaserFence(51, fence);
    m_snapshot.Add<Tarvik::LaserFenceComp>(Varn::Entity(51))->m_tower1 = 99;

    Tarvik::TowerComp state;
    state.m_laserFences.push_back(Tarvik::LaserFenceData{50, 41, 1});
    state.m_towerState = 3;
    state.m_upgradeLock = true;
    state.m_towerDefName = "tower_aa";
    Tarvik::TowerInstance& tower = towers.RestoreTower(40, state);
    tower.SetState(4);

    towers.SaveTowers(m_snapshot);
    for (uint32_t entity : {50u, 51u})
    {
        const Tarvik::LaserFenceComp* saved = m_snapshot.Get<Tarvik::LaserFenceComp>(Varn::Entity(entity));
        ASSERT_NE(nullptr, saved) << entity;
        EXPECT_EQ(40u, saved->m_tower1) << entity;
        EXPECT_EQ(41u, saved->m_tower2);
        EXPECT_EQ(6.0f, saved->m_endTo.z);
        EXPECT_EQ(7, saved->m_offset);
        EXPECT_TRUE(saved->m_beacon);
    }
    const Tarvik::TowerComp* saved = m_snapshot.Get<Tarvik::TowerComp>(Varn::Entity(40));
    ASSERT_NE(nullptr, saved);
    ASSERT_EQ(1u, saved->m_laserFences.size());
    EXPECT_EQ(50u, saved->m_laserFences[0].m_fenceEnt);
    EXPECT_EQ(1, saved->m_laserFences[0].m_fenceStatus);
    EXPECT_EQ(4u, saved->m_towerState) << "the live tower's state";
    EXPECT_TRUE(saved->m_upgradeLock);
    EXPECT_STREQ("tower_aa", saved->m_towerDefName.c_str());
}

TEST_F(SaveHooksTest, TowersAndFencesRegisteredFromTheStoreStayThereAndAreKept)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::Entity tower(NewEntity());
    state->Add<Tarvik::TowerComp>(tower)->m_towerDefName = "tower_laser";
    state->Add<Tarvik::LaserFenceComp>(tower)->m_offset = 2;
    Tarvik::TowerManager& towers = *m_world->GetTowerManager();
    towers.RegisterFromStore(tower, *state, VarnTest::IndexOf<Tarvik::TowerComp>());
    towers.RegisterFromStore(tower, *state, VarnTest::IndexOf<Tarvik::LaserFenceComp>());
    // A second registration keeps the one tower.
    towers.RegisterFromStore(tower, *state, VarnTest::IndexOf<Tarvik::TowerComp>());

    ASSERT_EQ(1u, towers.GetTowerMemMgr().GetSize());
    EXPECT_STREQ("tower_laser", towers.GetTowerMemMgr().GetAt(0)->GetDefName().c_str());
    ASSERT_NE(nullptr, towers.GetLaserFence(tower.id));
    EXPECT_EQ(2, towers.GetLaserFence(tower.id)->m_offset);
    EXPECT_NE(nullptr, state->Get<Tarvik::TowerComp>(tower));
    EXPECT_NE(nullptr, state->Get<Tarvik::LaserFenceComp>(tower));
}

TEST_F(SaveHooksTest, CamerasAndLightsAreSavedAndLoadedAsTheirProxiesLeftThem)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::Entity eye(NewEntity());
    Varn::CameraComp* level = state->Add<Varn::CameraComp>(eye);
    level->m_name = "eye";
    level->m_fov = 0.8f;
    Varn::LightComp* lamp = state->Add<Varn::LightComp>(eye);
    lamp->m_type = 0;
    lamp->m_lightRange = 12.0f;
    m_world->RegisterEntity(eye, nullptr);
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    Varn::CameraProxy* camera = proxies.GetCameraProxy(eye);
    Varn::LightProxy* light = proxies.GetLightProxy(eye);
    ASSERT_NE(nullptr, camera);
    ASSERT_NE(nullptr, light);
    // Game code changes both after the level made them.
    camera->SetFov(1.2f);
    camera->SetNearClip(0.5f);
    camera->SetProjectionType(Varn::CameraProxy::PROJECTION_ORTHOGRAPHIC);
    camera->SetOrthoHeight(40.0f);
    light->SetDiffuseColor(Varn::Math::Vector4<float>(0.5f, 0.25f, 0.0f, 1.0f));
    light->SetActive(false);
    // A camera and a light of an entity the save does not hold.
    const Varn::Entity unsaved(4000);
    ASSERT_NE(nullptr, proxies.CreateCameraProxy(unsaved, Varn::UtfString("unsaved")));
    ASSERT_NE(nullptr, proxies.CreateLightProxy(unsaved, Varn::LightComp()));

    state->CopyAllTo(m_snapshot, ~uint64_t(0));
    m_world->WriteManagerSaveState(m_snapshot);
    const Varn::CameraComp* savedCamera = m_snapshot.Get<Varn::CameraComp>(eye);
    const Varn::LightComp* savedLight = m_snapshot.Get<Varn::LightComp>(eye);
    ASSERT_NE(nullptr, savedCamera);
    ASSERT_NE(nullptr, savedLight);
    EXPECT_STREQ("eye", savedCamera->m_name.c_str());
    EXPECT_EQ(1.2f, savedCamera->m_fov);
    EXPECT_EQ(0.5f, savedCamera->m_nearClip);
    EXPECT_EQ(1, savedCamera->m_orthographic);
    EXPECT_EQ(40.0f, savedCamera->m_orthoHeight);
    EXPECT_EQ(0.5f, savedLight->m_diffuse.x);
    EXPECT_EQ(1.0f, savedLight->m_diffuse.w);
    EXPECT_FALSE(savedLight->m_isActive);
    EXPECT_EQ(0u, savedLight->m_type);
    EXPECT_EQ(12.0f, savedLight->m_lightRange);
    EXPECT_FALSE(m_snapshot.HasEntity(unsaved)) << "no bare camera or light comes back";
    EXPECT_EQ(0.8f, state->Get<Varn::CameraComp>(eye)->m_fov) << "the live store is not the save";

    // Loading the saved components gives proxies with the changed values.
    const Varn::Entity loaded(NewEntity());
    *state->Add<Varn::CameraComp>(loaded) = *savedCamera;
    *state->Add<Varn::LightComp>(loaded) = *savedLight;
    m_world->RegisterEntity(loaded, nullptr);
    const Varn::CameraProxy* loadedCamera = proxies.GetCameraProxy(loaded);
    const Varn::LightProxy* loadedLight = proxies.GetLightProxy(loaded);
    ASSERT_NE(nullptr, loadedCamera);
    ASSERT_NE(nullptr, loadedLight);
    EXPECT_EQ(1.2f, loadedCamera->GetFov());
    EXPECT_EQ(Varn::CameraProxy::PROJECTION_ORTHOGRAPHIC, loadedCamera->GetProjectionType());
    EXPECT_EQ(40.0f, loadedCamera->GetOrthoHeight());
    EXPECT_EQ(0.25f, loadedLight->GetDiffuseColor().y);
    EXPECT_FALSE(loadedLight->GetLight().m_isActive);

    // Destroying the camera leaves the entity's light; a second time does nothing.
    proxies.DestroyCameraProxy(eye);
    proxies.DestroyCameraProxy(eye);
    EXPECT_EQ(nullptr, proxies.GetCameraProxy(eye));
    EXPECT_EQ(light, proxies.GetLightProxy(eye));
    EXPECT_NE(nullptr, proxies.GetCameraProxy(loaded));
}

TEST_F(SaveHooksTest, AMeshIsSavedAndLoadedAsGameCodeLeftIt)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::Entity crate(NewEntity());
    // Named, as a level's entities are: the entity stays in the store once
    // its mesh component has gone to the proxy.
    state->Add<Varn::IdComp>(crate)->m_name = "crate";
    state->Add<Varn::RenderableDescComp>(crate)->m_mesh = Varn::IdString("meshes/crate.mesh");
    m_world->RegisterEntity(crate, nullptr);
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    Varn::MeshRenderableProxy* mesh = proxies.GetMeshProxy(crate);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(nullptr, state->Get<Varn::RenderableDescComp>(crate)) << "the proxy holds the mesh now";
    mesh->SetVisible(false);
    mesh->SetMaterial(Varn::IdString("burnt"));
    mesh->SetSubMeshMaterial(1, Varn::IdString("soot"));

    state->CopyAllTo(m_snapshot, ~uint64_t(0));
    m_world->WriteManagerSaveState(m_snapshot);
    const Varn::RenderableDescComp* saved = m_snapshot.Get<Varn::RenderableDescComp>(crate);
    ASSERT_NE(nullptr, saved) << "a loaded game would not show the crate";
    EXPECT_EQ(Varn::IdString("meshes/crate.mesh"), saved->m_mesh);
    EXPECT_EQ(Varn::RenderableDescComp::FLAG_CHANGED | Varn::RenderableDescComp::FLAG_ALT, saved->m_flags);
    EXPECT_EQ(Varn::IdString("burnt"), saved->m_material);

    const Varn::Entity loaded(NewEntity());
    *state->Add<Varn::RenderableDescComp>(loaded) = *saved;
    m_world->RegisterEntity(loaded, nullptr);
    const Varn::MeshRenderableProxy* back = proxies.GetMeshProxy(loaded);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(Varn::IdString("meshes/crate.mesh"), back->GetMesh());
    EXPECT_FALSE(back->IsVisible());
    EXPECT_TRUE(back->GetCastShadows());
    EXPECT_EQ(Varn::IdString("burnt"), back->GetMaterial());
    ASSERT_EQ(1u, back->GetSubMeshMaterials().size());
    EXPECT_EQ(Varn::IdString("soot"), back->GetSubMeshMaterials().begin()->second);
}
} // namespace
