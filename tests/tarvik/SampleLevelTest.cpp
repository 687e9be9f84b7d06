// labels: display slow
// The sample level of the game's data: read into a game world through the
// level loader (post-processing, then registration), with the outpost's
// turrets made as its owned children; its generated graph joins the low
// ground the ground waves start on to the ground by jump links that only the
// waves' jumping buggy crosses; damaged copies of it (cut short,
// naming an unknown blueprint, holding a bad value) leave no entity behind;
// and the game itself, run on a map that is not there and on a level cut
// short, logs the error and ends in the menu.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameProcess.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/physics/CollisionGroups.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/GraphTypes.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsEventRecords.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using VarnTest::MaskOf;

std::string DataFile(const std::string& path)
{
    return VarnTest::ReadFile(VarnTest::GameDataDir() + "/data/" + path);
}

const char* const LEVEL = "maps/sample/game/sample.entities";

class SampleLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_game.Make();
        ASSERT_TRUE(
            VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile("entities/sample_map.ent")));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile("entities/support.ent")));
        // The practice dummy and range, and the sample's tower building.
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile("entities/units.ent")));
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile("entities/buildings.ent")));
        m_state = m_world->GetEntitiesState();
    }

    bool Read(const std::string& text)
    {
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, text);
        return Tarvik::Mission::ReadLevelEntities(*m_world, stream, LEVEL);
    }
    // The live entities that name the blueprint, ascending.
    std::vector<Varn::Entity> Named(const char* blueprint) const
    {
        return VarnTest::LiveEntitiesOf(*m_world, blueprint);
    }
    size_t LiveCount() const
    {
        Varn::Vector<Varn::Entity> all;
        m_state->GetAllEntities(all);
        size_t live = 0;
        for (const Varn::Entity entity : all)
            live += m_world->IsEntityAlive(entity) ? 1 : 0;
        return live;
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
};

TEST_F(SampleLevelTest, LoadsIntoAWorldWithChildrenHealthAndScript)
{
    LogCapture logs;
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos,
              text.find("The level maps/sample/game/sample.entities registered 61 entities"))
        << text;
    EXPECT_NE(std::string::npos, text.find("registered (blueprint \"sample_outpost\")"));

    // Thirty-seven read (the players' cameras are the world's own), four of
    // them the spawn points that name no blueprint, the outpost made its two
    // turrets and the ghost area its marks: 22 on the ring of 7 (a step of
    // 16.4 degrees) and 15 inside on a grid of 3.
    Varn::Vector<Varn::Entity> named;
    m_state->GetEntities(named, MaskOf<Varn::BlueprintComp>());
    // Nine more: five pines, the wind, the pond, its water and its buoy;
    // five of the warcar, which owns its four wheels; the practice dummy and
    // range, and the tower building; the physics trigger; the relay the HUD
    // marks; the two gates on the way to the north-east pine; and the scripts
    // that drop a stone into the pond and set the lone pine alight; the four
    // walls round the ground.
    EXPECT_EQ(36u + 37u + 9u + 5u + 3u + 1u + 1u + 2u + 2u + 4u, named.size());
    EXPECT_EQ(2u, Named("sample_pine_gate").size());
    ASSERT_EQ(1u, Named("units/bosses/warcar").size());
    Varn::Vector<Varn::Entity> wheels;
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Named("units/bosses/warcar")[0],
                                                                          wheels, true);
    EXPECT_EQ(4u, wheels.size());
    EXPECT_EQ(1u, Named("sample_ghost_area").size());
    EXPECT_EQ(22u, Named("sample_ghost_ring").size());
    EXPECT_EQ(15u, Named("sample_ghost_tile").size());
    EXPECT_EQ(1u, Named("sample_skinned_walker").size());
    EXPECT_EQ(1u, Named("sample_exhaust").size());
    ASSERT_EQ(1u, Named("sample_outpost").size());
    const Varn::Entity outpost = Named("sample_outpost")[0];
    Varn::Vector<Varn::Entity> turrets;
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(outpost, turrets, true);
    ASSERT_EQ(2u, turrets.size());
    for (const Varn::Entity turret : turrets)
    {
        EXPECT_EQ("sample_turret",
                  std::string(m_state->Get<Varn::BlueprintComp>(turret)->m_blueprint.c_str()));
        ASSERT_NE(nullptr, m_state->Get<Tarvik::TeamComp>(turret));
        EXPECT_EQ(2u, m_state->Get<Tarvik::TeamComp>(turret)->m_team);
        ASSERT_NE(nullptr, m_world->FindHealth(turret));
        EXPECT_FLOAT_EQ(150.0f, m_world->FindHealth(turret)->m_maxHealth);
    }
    EXPECT_EQ(0u, m_state->GetComponentMask(outpost) & MaskOf<Tarvik::ChildDescComp>());

    // The drone: health moved to the health store, a unit for the turrets
    // (which count it beside themselves, the two towers and the practice
    // target).
    ASSERT_EQ(1u, Named("sample_drone").size());
    const Varn::Entity drone = Named("sample_drone")[0];
    EXPECT_EQ(0u, m_state->GetComponentMask(drone) & MaskOf<Tarvik::HealthComp>());
    ASSERT_NE(nullptr, m_world->FindHealth(drone));
    EXPECT_FLOAT_EQ(60.0f, m_world->FindHealth(drone)->m_health);
    EXPECT_EQ(6u, m_world->GetTurretManager()->GetHealthTypeEntities().size());

    // The beacon, the sentry, the trigger box, the practice target and the
    // tower: their scripts
    // went to the Lua manager, the beacon's marker stays; the tower has its
    // record; the sentry's script starts in its blueprint's initial state.
    ASSERT_EQ(1u, Named("sample_beacon").size());
    ASSERT_EQ(1u, Named("sample_sentry").size());
    ASSERT_EQ(1u, Named("sample_trigger").size());
    ASSERT_EQ(1u, Named("towers/ground_basic").size());
    const Varn::Entity tower = Named("towers/ground_basic")[0];
    ASSERT_NE(nullptr, m_world->FindTower(tower.id));
    EXPECT_EQ(Tarvik::TOWER_STATE_BUILDING, m_world->FindTower(tower.id)->GetState());
    const Varn::Entity beacon = Named("sample_beacon")[0];
    const Varn::Vector<uint32_t>& scripted = m_world->GetLuaManager()->GetScriptedEntities();
    // The warcar's, the practice dummy's and range's, the tower
    // building's, the physics trigger's, the outpost's turrets', the
    // pine's two gates', the pond's stone drop and the lone pine's fire too.
    ASSERT_EQ(17u, scripted.size());
    const Tarvik::LuaInstance* sentry = m_world->GetLuaManager()->FindInstance(Named("sample_sentry")[0].id);
    ASSERT_NE(nullptr, sentry);
    EXPECT_EQ(Varn::IdString("watch").GetValue(), sentry->GetInitialState().GetValue());
    EXPECT_NE(scripted.end(), std::find(scripted.begin(), scripted.end(), tower.id));
    EXPECT_NE(scripted.end(), std::find(scripted.begin(), scripted.end(), beacon.id));
    EXPECT_NE(scripted.end(), std::find(scripted.begin(), scripted.end(), Named("sample_trigger")[0].id));
    // The physics trigger: a trigger body of the group "trigger_all" with the
    // cube's unit type as its filter.
    ASSERT_EQ(1u, Named("sample_physics_trigger").size());
    const Varn::Entity physicsTrigger = Named("sample_physics_trigger")[0];
    EXPECT_NE(scripted.end(), std::find(scripted.begin(), scripted.end(), physicsTrigger.id));
    ASSERT_NE(nullptr, m_state->Get<Tarvik::TriggerComp>(physicsTrigger));
    EXPECT_NE(0u, m_state->Get<Tarvik::TriggerComp>(physicsTrigger)->m_type);
    Varn::PhysicsObject* triggerBody = m_world->GetPhysics()->GetObject(physicsTrigger.id);
    ASSERT_NE(nullptr, triggerBody);
    EXPECT_EQ(Varn::Physics::GroupIdFromName(Varn::UtfString("trigger_all")), triggerBody->GetGroupId());
    ASSERT_EQ(1u, triggerBody->GetShapeCount());
    EXPECT_NE(0u, triggerBody->GetShape(0)->m_flags & Varn::PhysicsShape::FLAG_TRIGGER);
    EXPECT_NE(0u, m_state->GetComponentMask(beacon) & MaskOf<Tarvik::MarkerComp>());
    EXPECT_EQ(0u, m_state->GetComponentMask(beacon) & MaskOf<Tarvik::LuaDescComp>());

    // The laser tower: a tower with its script, and its beam weapon.
    ASSERT_EQ(1u, Named("towers/ground_laser").size());
    const Varn::Entity laser = Named("towers/ground_laser")[0];
    EXPECT_NE(nullptr, m_world->FindTower(laser.id));
    EXPECT_NE(scripted.end(), std::find(scripted.begin(), scripted.end(), laser.id));
    const Tarvik::WeaponInstance* beam =
        m_world->GetWeaponManager()->FindWeaponInstance(laser.id, Varn::IdString("laser_beam"));
    ASSERT_NE(nullptr, beam);
    EXPECT_EQ(3u, beam->GetWeaponKind());

    // The support props carry their behaviours.
    ASSERT_EQ(1u, Named("props/field_medic").size());
    EXPECT_NE(nullptr, m_world->GetBehaviourManager()->FindBehaviour(Named("props/field_medic")[0].id,
                                                                      Varn::HashString("HealthGiverDef")));
    ASSERT_EQ(1u, Named("props/spiked_barrier").size());
    EXPECT_NE(nullptr, m_world->GetBehaviourManager()->FindBehaviour(Named("props/spiked_barrier")[0].id,
                                                                      Varn::HashString("ContactDamageDealerDef")));

    // Placed where the level put them.
    ASSERT_NE(nullptr, m_world->GetNode(drone));
    EXPECT_FLOAT_EQ(2.5f, m_world->GetNode(drone)->GetDerivedPosition().z);
}

// The outpost's turrets, aiming as their script starts them, follow the
// practice target (the one enemy ground unit in their reach) until an enemy
// air unit comes into it, farther off: the first type of their list wins.
// The flame tower's turret is searched as a flame turret.
TEST_F(SampleLevelTest, TheOutpostsTurretsFollowTheFirstTypeOfTheirListAndTheFlamerSweeps)
{
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    ASSERT_EQ(1u, Named("sample_outpost").size());
    ASSERT_EQ(1u, Named("units/ground/sample_target").size());
    const uint32_t ground = Named("units/ground/sample_target")[0].id;
    Varn::Vector<Varn::Entity> owned;
    m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Named("sample_outpost")[0], owned,
                                                                          true);
    ASSERT_EQ(2u, owned.size());
    Tarvik::TurretManager& turrets = *m_world->GetTurretManager();
    std::vector<Tarvik::TurretState*> heads;
    for (const Varn::Entity turret : owned)
    {
        Tarvik::TurretState* head =
            turrets.GetTurretMemMgr().FindTurret(turret.id, Varn::IdString("sample_turret_head"));
        ASSERT_NE(nullptr, head);
        ASSERT_EQ(2u, head->m_turret->m_target.m_ids.size());
        head->m_mode = Tarvik::TurretState::MODE_AIMING;
        heads.push_back(head);
    }
    const auto frames = [&turrets](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            turrets.RebuildTargetOctrees();
            turrets.UpdateTurrets(1.0f / 30.0f);
        }
    };
    frames(3);
    for (const Tarvik::TurretState* head : heads)
        EXPECT_EQ(static_cast<int32_t>(ground), head->m_target);

    Varn::Math::Transform above;
    above.position = Varn::Math::Vector3<float>(-4.0f, 15.0f, 3.0f);
    const Varn::Entity drone =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("units/air/small_drone"), above, 0);
    ASSERT_TRUE(drone.IsValid());
    frames(3);
    for (const Tarvik::TurretState* head : heads)
        EXPECT_EQ(static_cast<int32_t>(drone.id), head->m_target);

    Varn::Math::Transform at;
    at.position = Varn::Math::Vector3<float>(10.0f, 20.0f, 0.0f);
    const Varn::Entity flamer =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("towers/ground_flamer"), at, 0);
    ASSERT_TRUE(flamer.IsValid());
    const Tarvik::TurretState* flame =
        turrets.GetTurretMemMgr().FindTurret(flamer.id, Varn::IdString("flame_head"));
    ASSERT_NE(nullptr, flame);
    EXPECT_EQ(Tarvik::TurretState::WEAPON_FLAME, flame->m_weaponKind);
    const Tarvik::TurretMemMgr::Requests& sweeping = turrets.GetTurretMemMgr().GetFlameRequests();
    EXPECT_NE(sweeping.end(), std::find_if(sweeping.begin(), sweeping.end(),
                                           [flame](const Tarvik::TurretFindRequest& request)
                                           { return request.m_state == flame; }));
}

// The level's own towers fight on the player's side, as the towers a player
// builds do: each turret, aiming as the tower's script starts it, turns to a
// buggy standing in its reach (by the core for the basic tower, where the
// buggies land for the laser tower). The practice target ahead of the ship's
// start is left to the ship: out of the basic tower's firing reach.
TEST_F(SampleLevelTest, TheLevelsTowersTurnToABuggyInTheirReachAndLeaveThePracticeTarget)
{
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    Tarvik::TurretManager& turrets = *m_world->GetTurretManager();
    struct Case
    {
        const char* tower;
        const char* head;
        Varn::Math::Vector3<float> buggy;
    };
    const Case cases[] = {
        {"towers/ground_basic", "basic_head", {5.0f, 11.0f, 0.0f}},
        {"towers/ground_laser", "laser_head", {-18.0f, 23.0f, 0.0f}},
    };
    const auto frames = [&turrets]()
    {
        for (int i = 0; i < 3; ++i)
        {
            turrets.RebuildTargetOctrees();
            turrets.UpdateTurrets(1.0f / 30.0f);
        }
    };
    std::vector<Tarvik::TurretState*> heads;
    for (const Case& row : cases)
    {
        ASSERT_EQ(1u, Named(row.tower).size()) << row.tower;
        Tarvik::TurretState* head =
            turrets.GetTurretMemMgr().FindTurret(Named(row.tower)[0].id, Varn::IdString(row.head));
        ASSERT_NE(nullptr, head) << row.tower;
        head->m_mode = Tarvik::TurretState::MODE_AIMING;
        heads.push_back(head);
    }
    frames();
    for (size_t i = 0; i < heads.size(); ++i)
        EXPECT_NE(Tarvik::TurretState::STATUS_IN_RANGE, heads[i]->m_lastStatus) << cases[i].tower;

    std::vector<std::pair<Tarvik::TurretState*, uint32_t>> aims;
    for (size_t i = 0; i < heads.size(); ++i)
    {
        Varn::Math::Transform at;
        at.position = cases[i].buggy;
        const Varn::Entity buggy =
            m_world->CreateRootEntityFromBlueprint(Varn::HashString("units/ground/small_buggy"), at, 0);
        ASSERT_TRUE(buggy.IsValid()) << cases[i].tower;
        aims.emplace_back(heads[i], buggy.id);
    }
    frames();
    for (size_t i = 0; i < aims.size(); ++i)
        EXPECT_EQ(static_cast<int32_t>(aims[i].second), aims[i].first->m_target) << cases[i].tower;
}

// The game's explosions shake the view as their data has it: a small unit's
// explosion, the bombs' burst and the level's blast each become a shake
// source that moves a camera near them off its place, and leave none once
// they are gone.
TEST_F(SampleLevelTest, TheExplosionsShakeACameraNearThem)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile("entities/spaceship.ent")));
    Tarvik::CameraManager& cameras = *m_world->GetCameraManager();
    const Varn::IntrusivePtr<Tarvik::CameraInstance> camera =
        cameras.CreateCamera("camera_0", Tarvik::CameraInstance::KIND_MAIN);
    ASSERT_NE(nullptr, camera);
    for (const char* blueprint :
         {"effects/destructibles/unit_explosion_small", "effects/hits/bomb_burst", "sample_explosion"})
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(3.0f, 0.0f, 0.0f);
        const Varn::Entity blast = m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), at, 0);
        ASSERT_TRUE(blast.IsValid()) << blueprint;
        ASSERT_EQ(1u, cameras.GetShakeSources().size()) << blueprint;
        // A new channel starts at rest and turns to its first direction after one period.
        float farthest = 0.0f;
        for (int frame = 0; frame < 10; ++frame)
        {
            cameras.Update(0.02f, 0.02f, 0);
            farthest = std::max(farthest, camera->GetCameraProxy()->GetPositionOffset().Length());
        }
        EXPECT_GT(farthest, 0.1f) << blueprint;

        const uint32_t id = blast.id;
        Varn::EventManager& events = *m_world->GetEventManager();
        std::memcpy(events.BeginWrite(0, sizeof(id)), &id, sizeof(id));
        events.EndWrite(0);
        cameras.ProcessEvents(events);
        events.Clear(0);
        EXPECT_TRUE(cameras.GetShakeSources().empty()) << blueprint;
        camera->GetShakeChannels().clear();
        camera->GetCameraProxy()->SetPositionOffset(Varn::Math::Vector3<float>());
    }
}

// The pond's water takes in what touches it: the buoy, a kinematic body of
// the type "floating_object" among the loose bodies, meets the water's box
// (a trigger for all: the matrix lets the two groups touch without colliding) and floats at the
// pond's surface from the first physics step.
TEST_F(SampleLevelTest, TheBuoyFloatsOnThePond)
{
    Varn::Physics& physics = *m_world->GetPhysics();
    Tarvik::RegisterCollisionGroups();
    ASSERT_TRUE(Tarvik::ReadCollisionMatrix(physics, DataFile(Tarvik::COLLISION_MATRIX_FILE), "sample"));
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    ASSERT_EQ(1u, Named("sample_buoy").size());
    const uint32_t buoy = Named("sample_buoy")[0].id;
    Tarvik::WorldFxManager& water = *m_world->GetWorldFxManager();
    EXPECT_FALSE(water.IsFloating(buoy));
    for (int step = 0; step < 3 && !water.IsFloating(buoy); ++step)
    {
        physics.Simulate(1.0f / 30.0f);
        physics.FetchResults();
        m_world->GetBehaviourManager()->Events(0);
        m_world->GetEventManager()->Clear(Varn::CHANNEL_CONTACT_POINTS);
    }
    const Tarvik::WorldFxManager::FloatingObject* floating = water.FindFloatingObject(buoy);
    ASSERT_NE(nullptr, floating);
    EXPECT_TRUE(floating->floating) << "it rides the waves";
    EXPECT_NEAR(0.05f, floating->waterHeight, 0.01f) << "the pond's surface";
}

// The level's pines take their hits through their health: a plain hit on
// the lone pine the level's script sets alight leaves it as it stands, a
// burning one sets it alight.
TEST_F(SampleLevelTest, ABurningHitSetsAPineAlightThroughItsHealth)
{
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    const std::vector<Varn::Entity> pines = Named("trees/pine");
    ASSERT_EQ(5u, pines.size());
    const Varn::Entity pine = pines.back();
    ASSERT_NE(nullptr, m_state->Get<Varn::IdComp>(pine));
    EXPECT_EQ(Varn::UtfString("sample_lit_pine"), m_state->Get<Varn::IdComp>(pine)->m_name);
    const auto* tree = dynamic_cast<Tarvik::Tree*>(
        m_world->GetBehaviourManager()->FindBehaviour(pine.id, Varn::HashString("TreeDef")));
    ASSERT_NE(nullptr, tree);
    ASSERT_NE(nullptr, m_world->FindHealth(pine)) << "hits reach a pine through its health";
    Tarvik::HealthManager& health = *m_world->GetHealthManager();
    // The health manager sends the hit to the tree's behaviours as an
    // event, delivered in the behaviours' next step.
    Tarvik::BehaviourManager& behaviours = *m_world->GetBehaviourManager();
    health.ApplyDamage(pine, 5.0f, Varn::IdString("default"), 0);
    behaviours.Update(0.02f);
    EXPECT_EQ(0, tree->m_treeFlags & Tarvik::Tree::FLAG_BURNING);
    health.ApplyDamage(pine, 5.0f, Varn::IdString("fire"), 0);
    behaviours.Update(0.02f);
    EXPECT_NE(0, tree->m_treeFlags & Tarvik::Tree::FLAG_BURNING);
    EXPECT_TRUE(m_world->IsEntityAlive(pine)) << "10 of its 200 hit points gone";
}

// The lone pine that burns in play stands where the ground waves' way does
// not see it: the navigation graph made with its body is the one made
// without it (a pine a few units east, on the cells' sample points, moved
// the buggies' jump out of the laser tower's reach), and its fire cannot
// spread to the north-east pine the tree show fells.
TEST_F(SampleLevelTest, TheBurningPineLeavesTheWavesGraphAsItIs)
{
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    const std::vector<Varn::Entity> pines = Named("trees/pine");
    ASSERT_FALSE(pines.empty());
    const Varn::Entity lone = pines.back();
    ASSERT_NE(nullptr, m_state->Get<Varn::IdComp>(lone));
    ASSERT_EQ(Varn::UtfString("sample_lit_pine"), m_state->Get<Varn::IdComp>(lone)->m_name);
    // The pines' definition keeps the default reach of a spreading fire.
    const float reach = Tarvik::TreeDef().m_spreadFireRadius;
    const Varn::Math::Vector3<float> at = m_world->GetNode(lone)->GetDerivedPosition();
    for (const Varn::Entity other : pines)
    {
        if (other.id == lone.id)
            continue;
        EXPECT_GE((m_world->GetNode(other)->GetDerivedPosition() - at).Length(), reach) << "pine " << other.id;
    }

    const char* const names[5] = {"world_blocker", "world", "road", "water", "chunk_builder"};
    uint32_t groups[5];
    for (int i = 0; i < 5; ++i)
        groups[i] = Varn::Physics::GetGroupId(names[i]);
    // Every node's place, region and flags, and the regions' centres.
    const auto graphNow = [&]()
    {
        Varn::Grid* grid = m_world->GetGrid();
        grid->GenerateGraph(4, m_world->GetPhysics(), groups, m_world->GetEntityManager(), true);
        const Varn::SparseGraph& graph = *grid->GetGraph();
        std::vector<float> seen;
        for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
        {
            const Varn::GraphNode& node = graph.GetNode(i);
            seen.insert(seen.end(), {float(node.m_index), node.m_position.x, node.m_position.y, node.m_position.z,
                                     float(node.m_regionId), float(node.m_flags)});
        }
        for (int32_t id = 0; id < graph.GetRegionSlotCount(); ++id)
            if (const Varn::NavMesh* region = graph.GetRegion(id))
                seen.insert(seen.end(), {float(id), region->m_centre.x, region->m_centre.y, region->m_centre.z});
        return seen;
    };
    ASSERT_NE(nullptr, m_world->GetPhysics()->GetObject(lone.id)) << "the pine stands in the physics scene";
    const std::vector<float> withPine = graphNow();
    m_world->GetPhysics()->LockWrite();
    m_world->GetPhysics()->DestroyObjects(lone.id);
    m_world->GetPhysics()->UnlockWrite();
    ASSERT_EQ(nullptr, m_world->GetPhysics()->GetObject(lone.id));
    EXPECT_TRUE(withPine == graphNow());
}

TEST_F(SampleLevelTest, TheGridCoversTheGroundItsLevelPlacedFirst)
{
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    // The ground is the level's first entity, id 0: the probes must not pass it by.
    ASSERT_EQ(1u, Named("sample_ground").size());
    ASSERT_EQ(0u, Named("sample_ground")[0].id);
    const char* const names[5] = {"world_blocker", "world", "road", "water", "chunk_builder"};
    uint32_t groups[5];
    for (int i = 0; i < 5; ++i)
        groups[i] = Varn::Physics::GetGroupId(names[i]);
    Varn::Grid* grid = m_world->GetGrid();
    grid->GenerateGraph(4, m_world->GetPhysics(), groups, m_world->GetEntityManager(), false);
    ASSERT_NE(nullptr, grid->GetGraph());
    const Varn::SparseGraph& graph = *grid->GetGraph();
    // The ground's top holds the lattice points 4 apart across it.
    int32_t onGround = 0;
    for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
        onGround += std::fabs(graph.GetNode(i).m_position.z) < 0.5f ? 1 : 0;
    EXPECT_GE(onGround, 9);
}

// Each sample level walls its ground in: the ship's flight, swept outwards
// from a few units inside each edge at its flight height, meets a wall
// before it leaves the ground.
TEST(SampleLevelWallsTest, EveryLevelWallsItsGroundInAgainstTheShip)
{
    struct Level
    {
        const char* file;
        float south, north; // the ground's span north to south; it spans x from -30 to 30
    };
    const Level levels[] = {{LEVEL, -30.0f, 124.0f}, // with the low ground north of the ground
                            {"maps/sample_assault/game/sample_assault.entities", -32.0f, 32.0f},
                            {"maps/sample_survival/game/sample_survival.entities", -32.0f, 32.0f},
                            {"maps/sample_side/game/sample_side.entities", -32.0f, 32.0f},
                            {"maps/sample_range/game/sample_range.entities", -32.0f, 32.0f},
                            {"maps/sample_story/game/sample_story.entities", -32.0f, 32.0f}};
    for (const Level& level : levels)
    {
        SCOPED_TRACE(level.file);
        VarnTest::GameWorld game;
        Varn::IntrusivePtr<Tarvik::World> world = game.Make();
        // Every blueprint file of the game: the levels name blueprints of many.
        for (const std::filesystem::directory_entry& file :
             std::filesystem::directory_iterator(VarnTest::GameDataDir() + "/data/entities"))
        {
            if (file.path().extension() == ".ent")
            {
                ASSERT_TRUE(VarnTest::LoadBlueprintText(*game.GetBlueprints(),
                                                        VarnTest::ReadFile(file.path().string())))
                    << file.path();
            }
        }
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, DataFile(level.file));
        ASSERT_TRUE(Tarvik::Mission::ReadLevelEntities(*world, stream, level.file));

        Varn::PhysicsSphereShape ship;
        ship.m_r = 0.5f;
        Varn::PhysicsFilterData filter;
        filter.word0 = 1u << Varn::Physics::GetGroupId("world_blocker");
        filter.word2 = 0xFFFFFFFFu;
        const float middle = (level.south + level.north) * 0.5f;
        const struct
        {
            Varn::Math::Vector3<float> from, out;
        } edges[] = {{{27.0f, middle, 2.0f}, {1, 0, 0}},
                     {{-27.0f, middle, 2.0f}, {-1, 0, 0}},
                     {{0.0f, level.north - 3.0f, 2.0f}, {0, 1, 0}},
                     {{0.0f, level.south + 3.0f, 2.0f}, {0, -1, 0}},
                     {{25.0f, level.north - 5.0f, 2.0f}, {0.7071f, 0.7071f, 0}}};
        for (const auto& edge : edges)
        {
            Varn::PhysicsRayHit hits[16];
            Varn::PhysicsQueryResult result;
            result.m_hits = hits;
            result.m_maxHitsNum = 16;
            world->GetPhysics()->LockRead();
            world->GetPhysics()->Sweep(ship, edge.from, Varn::Math::Quaternion<float>(), edge.out, 40.0f, filter,
                                       result);
            world->GetPhysics()->UnlockRead();
            ASSERT_GT(result.m_hitsNum, 0) << "the ship leaves the ground from " << edge.from.x << ", "
                                           << edge.from.y;
            const Varn::Math::Vector3<float> stop = hits[result.m_hitsNum - 1].m_position;
            // Stopped past the edge, at the walls three units out from it.
            EXPECT_GE(hits[result.m_hitsNum - 1].m_distance, 3.0f);
            EXPECT_LE(std::fabs(stop.x), 33.5f);
            EXPECT_LE(stop.y, level.north + 3.5f);
            EXPECT_GE(stop.y, level.south - 3.5f);
        }
    }
}

// The sample's grey wall stood south-east of the start, where the build
// show's second tower goes up: the cells west of it lie against it, and a
// tower two cells west of it stands unjoined until it is fenced to a tower
// farther west; then it is joined to the wall on its far side, the other
// tower not.
TEST_F(SampleLevelTest, TheWallsCellsJoinATowerBesideThemToTheWall)
{
    ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(), DataFile("entities/build_mode.ent")));
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    Varn::Math::Transform wallAt;
    wallAt.position = Varn::Math::Vector3<float>(10.0f, -13.0f, 1.25f);
    ASSERT_TRUE(m_world->CreateRootEntityFromBlueprint(Varn::HashString("sample_wall"), wallAt, 0).IsValid());
    const char* const names[5] = {"world_blocker", "world", "road", "water", "chunk_builder"};
    uint32_t groups[5];
    for (int i = 0; i < 5; ++i)
        groups[i] = Varn::Physics::GetGroupId(names[i]);
    m_world->GetGrid()->GenerateGraph(4, m_world->GetPhysics(), groups, m_world->GetEntityManager(), true);
    Varn::SparseGraph& graph = *m_world->GetGrid()->GetGraph();
    Tarvik::BuildingsInfoKeeper& keeper = m_world->GetTowerManager()->GetBuildingsInfoKeeper();
    const Varn::GraphNode& against = graph.FindNodeAt(Varn::Math::Vector3<float>(6.0f, -14.0f, 0.0f));
    ASSERT_NE(-1, against.m_index);
    EXPECT_TRUE(keeper.IsWallNode(against.m_index));
    const Varn::Math::Vector3<float> from(2.0f, -14.0f, 0.0f);
    const Varn::Math::Vector3<float> east(1.0f, 0.0f, 0.0f);
    bool touches = false;
    const int32_t wall = keeper.FindWallNode(from, east, touches);
    EXPECT_FALSE(touches) << "the tower's own cell is free of the wall";
    ASSERT_NE(-1, wall);
    EXPECT_EQ(Varn::Math::Vector3<float>(6.0f, -14.0f, 0.0f), graph.GetNode(wall).m_position);
    Varn::Math::Vector3<float> face;
    ASSERT_TRUE(keeper.FindWallAnchor(from, east, face));
    EXPECT_NEAR(9.0f, face.x, 0.05f) << "the wall's west face";

    // Built, it stands unjoined; fenced to a tower west of it, it has its
    // wall fence.
    const auto build = [this](float x, float y)
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(x, y, 0.0f);
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString("towers/ground_basic"), at, 0).id;
    };
    const uint32_t beside = build(2.0f, -14.0f);
    const uint32_t west = build(-6.0f, -14.0f);
    for (int i = 0; i < 5; ++i)
        m_world->Update(1.0f / 30.0f);
    EXPECT_FALSE(keeper.HasWallFence(beside));
    Tarvik::ConnectTowersMsg connect;
    connect.m_firstBuilding = west;
    connect.m_secondBuilding = beside;
    EXPECT_TRUE(keeper.ConnectTowers(connect));
    EXPECT_TRUE(keeper.HasWallFence(beside));
    EXPECT_FALSE(keeper.HasWallFence(west));
}

TEST_F(SampleLevelTest, TheGroundWavesBuggyJumpsUpTheLedgeToTheCore)
{
    // The game's culler, as the logic stage gives the world one: the level's
    // towers take their cells as they stand, and the way stays open past
    // them (a tower on the cells the core holds made the way a dead
    // end, and the path planner sold it).
    const Varn::IntrusivePtr<Tarvik::NodeCullerSystem> culler(new Tarvik::NodeCullerSystem(nullptr, m_world.get()));
    m_world->SetNodeCullerSystem(culler.get());
    const std::shared_ptr<void> detach(nullptr, [this](void*) { m_world->SetNodeCullerSystem(nullptr); });
    ASSERT_TRUE(Read(DataFile(LEVEL)));
    const char* const names[5] = {"world_blocker", "world", "road", "water", "chunk_builder"};
    uint32_t groups[5];
    for (int i = 0; i < 5; ++i)
        groups[i] = Varn::Physics::GetGroupId(names[i]);
    Varn::Grid* grid = m_world->GetGrid();
    grid->GenerateGraph(4, m_world->GetPhysics(), groups, m_world->GetEntityManager(), true);
    ASSERT_NE(nullptr, grid->GetGraph());
    culler->UpdateCulling(m_world->GetPhysics(), 0.1f);
    Varn::SparseGraph& graph = *grid->GetGraph();
    for (const char* const blueprint : {"towers/ground_basic", "towers/ground_laser"})
    {
        ASSERT_EQ(1u, Named(blueprint).size()) << blueprint;
        const Varn::Entity tower = Named(blueprint)[0];
        SCOPED_TRACE(blueprint);
        const Varn::NodeCullerComp* culled = m_state->Get<Varn::NodeCullerComp>(tower);
        ASSERT_NE(nullptr, culled);
        ASSERT_FALSE(culled->m_nodes.empty());
        ASSERT_NE(Varn::NodeCullerComp::NO_NODE, culled->m_nodes[0]) << "it took no cell";
        const Varn::GraphNode& cell = graph.GetNode(culled->m_nodes[0]);
        EXPECT_EQ(tower.id, cell.m_obstacleEntity);
        EXPECT_EQ(Tarvik::NavigationCostTypeBit("tower"), cell.m_costTag);
    }
    // The region under a level point: the lattice node of its column nearest
    // in height.
    const auto regionAt = [&graph](float x, float y, float z)
    {
        const float cellX = std::floor(x / 4.0f) * 4.0f;
        const float cellY = std::floor(y / 4.0f) * 4.0f;
        const int32_t index = graph.FindNearestNodeInColumn(int32_t(cellX), int32_t(cellY), 1.0f,
                                                            Varn::Math::Vector3<float>(cellX + 2, cellY + 2, z));
        return index >= 0 ? int32_t(graph.GetNode(index).m_regionId) : -1;
    };
    // "ground_spawn" on the low ground, "core_spawn" on the ground.
    const float lowTop = -3.0f;
    const Varn::Math::Vector3<float> corePoint(-4.0f, -3.0f, 0.0f);
    const int32_t spawn = regionAt(26.0f, 110.0f, lowTop);
    const int32_t core = regionAt(corePoint.x, corePoint.y, corePoint.z);
    ASSERT_GE(spawn, 0);
    ASSERT_GE(core, 0);

    // A ground unit asks for a spot at the core once it is nearer than 38 to
    // its path's end; the spots lie on rings from 20 out around the core.
    // The ground holds the first rings all round.
    for (const float ring : {20.0f, 21.0f, 23.0f, 26.0f})
        for (int32_t k = 0; k < 12; ++k)
        {
            const float angle = float(k) * 3.14159265f / 6.0f;
            const float x = corePoint.x + ring * std::cos(angle);
            const float y = corePoint.y + ring * std::sin(angle);
            SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y));
            const int32_t region = regionAt(x, y, 0.0f);
            ASSERT_GE(region, 0);
            EXPECT_NEAR(0.0f, graph.GetRegion(region)->m_centre.z, 0.5f);
        }

    // Some link region joins the low ground to the ground's edge by jump edges.
    bool linked = false;
    for (int32_t id = 0; id < graph.GetRegionSlotCount(); ++id)
    {
        const Varn::NavMesh* link = graph.GetRegion(id);
        if (link == nullptr || link->m_type != Varn::REGION_TYPE_LINK)
            continue;
        bool low = false;
        bool ground = false;
        for (const Varn::GraphEdge& edge : graph.GetRegionEdges(id))
        {
            const Varn::NavMesh* other = graph.GetRegion(edge.m_to);
            ASSERT_NE(nullptr, other);
            EXPECT_NE(0u, edge.m_flags & (Varn::EDGE_LINK_TO | Varn::EDGE_LINK_FROM));
            low = low || std::fabs(other->m_centre.z - lowTop) <= 0.5f;
            ground = ground || std::fabs(other->m_centre.z) <= 0.5f;
        }
        linked = linked || (low && ground);
    }
    EXPECT_TRUE(linked);

    // The buggy's own movement: it jumps, and only a jumping search gets
    // up; its path crosses a link region.
    const Varn::EntityBlueprint* buggy = m_game.GetBlueprints()->Find("units/ground/small_buggy");
    ASSERT_NE(nullptr, buggy);
    const Tarvik::MovementComp* movement = buggy->FindComponent<Tarvik::MovementComp>();
    ASSERT_NE(nullptr, movement);
    EXPECT_NE(0u, movement->m_types & Tarvik::MovementComp::MOVE_JUMP);
    for (const bool jump : {false, true})
    {
        SCOPED_TRACE(jump);
        Tarvik::PathSearchCostAStar search(graph, spawn, core, movement->m_movementIgnoreTypes, jump);
        ASSERT_EQ(jump ? Tarvik::PathSearchCostAStar::TARGET_FOUND : Tarvik::PathSearchCostAStar::TARGET_NOT_FOUND,
                  search.Search());
        if (!jump)
            continue;
        const Varn::Vector<int32_t> path = search.GetPath();
        EXPECT_TRUE(std::any_of(path.begin(), path.end(), [&graph](int32_t id)
                                { return graph.GetRegion(id)->m_type == Varn::REGION_TYPE_LINK; }));
        // The buggy takes off farther than 38 from the core (it would ask for
        // a spot at the foot of the ledge and never get up) and lands nearer.
        for (const int32_t id : path)
        {
            if (graph.GetRegion(id)->m_type != Varn::REGION_TYPE_LINK)
                continue;
            for (const Varn::GraphEdge& edge : graph.GetRegionEdges(id))
            {
                const float z = graph.GetRegion(edge.m_to)->m_centre.z;
                const float reach = (edge.m_point - corePoint).Length();
                if (std::fabs(z - lowTop) <= 0.5f)
                {
                    EXPECT_GT(reach, 38.0f);
                }
                else if (std::fabs(z) <= 0.5f)
                {
                    EXPECT_LT(reach, 38.0f);
                }
            }
        }
        EXPECT_GT((Varn::Math::Vector3<float>(26.0f, 110.0f, lowTop) - corePoint).Length(), 38.0f);
    }
}

// The sample's waves can take their ways: a ground entry whose buggies jump
// up the ground's edge sends them one by one (a formation walks behind a
// leader with no script of its own, which never takes the scripted jump),
// and an air entry's units turn to what they home on (at no turn rate they
// fly straight on, off the map).
TEST_F(SampleLevelTest, TheSampleWavesUnitsCanTakeTheirWays)
{
    const std::string text = DataFile("maps/sample/game/sample.logic");
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, text);
    Varn::IntrusivePtr<Tarvik::MissionFlow> flow(new Tarvik::MissionFlow());
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
    ASSERT_TRUE(
        serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::MissionFlow>(), flow.get()));
    size_t jumping = 0;
    size_t flying = 0;
    for (Tarvik::MissionChunk* chunk : flow->GetChunks())
    {
        const auto* wave = dynamic_cast<const Tarvik::BaseWave*>(chunk);
        if (wave == nullptr)
            continue;
        const bool air = dynamic_cast<const Tarvik::WaveAir*>(chunk) != nullptr;
        for (const Tarvik::Enemy& enemy : wave->m_enemies)
        {
            const Varn::EntityBlueprint* blueprint =
                m_world->GetEntityBlueprints()->FindByHash(enemy.m_blueprint.GetValue());
            ASSERT_NE(nullptr, blueprint) << enemy.m_blueprint.GetString();
            const Tarvik::MovementComp* movement = blueprint->FindComponent<Tarvik::MovementComp>();
            ASSERT_NE(nullptr, movement) << enemy.m_blueprint.GetString();
            if (air)
            {
                ++flying;
                EXPECT_GT(movement->m_angleSpeed, 0.0f) << wave->GetSelfId().c_str();
            }
            else if ((movement->m_types & Tarvik::MovementComp::MOVE_JUMP) != 0)
            {
                ++jumping;
                EXPECT_FALSE(enemy.HasFormation()) << wave->GetSelfId().c_str();
            }
        }
    }
    EXPECT_EQ(2u, jumping);
    EXPECT_EQ(1u, flying);
}

TEST_F(SampleLevelTest, ADamagedLevelLeavesNoEntityBehind)
{
    const std::string level = DataFile(LEVEL);
    ASSERT_FALSE(level.empty());
    std::string unknown = level;
    unknown.replace(unknown.find("\"sample_drone\""), 14, "\"sample_dragon\"");
    std::string badValue = level;
    const size_t drone = badValue.find("\"sample_drone\"");
    badValue.replace(badValue.find("x \"4\"", drone), 5, "x \"four\"");
    struct Case
    {
        const char* name;
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        {"cut short", level.substr(0, level.rfind("sample_crate") + 5), "could not be read"},
        {"unknown blueprint", unknown, "names the unknown blueprint \"sample_dragon\""},
        {"bad value", badValue, "could not be read"},
    };
    for (const Case& c : cases)
    {
        LogCapture logs;
        EXPECT_FALSE(Read(c.text)) << c.name;
        const std::string text = logs.Take();
        EXPECT_NE(std::string::npos, text.find(c.logged)) << c.name << "\n" << text;
        EXPECT_NE(std::string::npos, text.find("the entities read so far are destroyed")) << c.name;
        EXPECT_EQ(0u, LiveCount()) << c.name;
    }
    // The world takes the whole level afterwards.
    EXPECT_TRUE(Read(level));
}

// ---- the game on damaged data -----------------------------------------------------------------------------

// A game folder over the sample data, its level file replaced when given.
std::string MakeGame(const std::string& levelText)
{
    const std::string game = VarnTest::MakeTempDir("sample_game");
    const std::string app = VarnTest::GameDataDir();
    const std::string data = app + "/data";
    const std::string gameData = game + "/data";
    std::string command = "mkdir -p '" + game + "/bin' '" + gameData + "/maps/sample/game'";
    for (const char* entry : {"conf", "data_engine", "data_startup", "packs"})
        command += " && ln -s '" + app + "/" + entry + "' '" + game + "/" + entry + "'";
    for (const char* entry :
         {"compositor", "entities", "gui", "maps_1", "materials", "models", "scripts", "sound", "video"})
        command += " && ln -s '" + data + "/" + entry + "' '" + gameData + "/" + entry + "'";
    command += " && ln -s '" + data + "/maps/menu_main' '" + gameData + "/maps/menu_main'";
    command += " && ln -s '" + data + "/maps/sample/localizations.csv' '" + gameData + "/maps/sample/'";
    command += " && cp '" + data + "/maps/sample/game/sample.game' '" + data +
               "/maps/sample/game/sample.precache' '" + gameData + "/maps/sample/game/'";
    if (VarnTest::RunCommand(command, nullptr) != 0)
        return std::string();
    std::FILE* file = std::fopen((game + "/data/maps/sample/game/sample.entities").c_str(), "wb");
    if (file == nullptr)
        return std::string();
    std::fwrite(levelText.data(), 1, levelText.size(), file);
    std::fclose(file);
    return game;
}

// A whole game's start-up on a software rasteriser, on a loaded machine,
// takes longer than the ten seconds of VarnTest::Eventually.
template <class Condition>
bool EventuallyWithinAMinute(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(SampleLevelRunTest, MissingOrCutShortLevelsEndInTheMenu)
{
    const std::string level = DataFile(LEVEL);
    struct Case
    {
        const char* map;
        std::string levelText;
        const char* logged;
    };
    const Case cases[] = {
        {"map=nosuchmap", level, "ListenServerState: the level nosuchmap is not in the game's data"},
        // Cut inside an entity's block (a cut that happens to fall between
        // two entities reads as a shorter level).
        {"map=sample", level.substr(0, level.find("\t{", level.size() / 2) + 2),
         "ListenServerState: the level sample could not be loaded; back to the main menu"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map);
        const std::string game = MakeGame(c.levelText);
        ASSERT_FALSE(game.empty());
        const std::string home = VarnTest::MakeTempDir("sample_home");
        const std::string logPath = home + "/Documents/Zentaph/varn_logs.txt";
        const pid_t pid = VarnTest::StartGameIn(game, home, {c.map});
        ASSERT_GT(pid, 0);
        const bool inMenu = EventuallyWithinAMinute(
            [&] { return VarnTest::ReadFile(logPath).find(" - MenuState entered") != std::string::npos; });
        kill(pid, SIGTERM);
        const int status = VarnTest::WaitForGameExit(pid, std::chrono::seconds(60));
        const std::string log = VarnTest::ReadFile(logPath);
        EXPECT_TRUE(inMenu) << log;
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}
} // namespace
