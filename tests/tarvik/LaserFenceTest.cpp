// labels: unit
// Laser fences from the build mode on a 4-unit lattice over flat ground:
// the candidates within the mission's fence length (at exactly the length,
// never at 0), the length with the bought rewards, the choice by aim (world
// +x first, the stick's dead zone against the direction keys), applying the
// choice as requests to the buildings keeper, building with fences at once,
// the previews seen only in their player's camera; and the ship's debris
// collector (the cursor hidden while it runs, the money for the parts it
// takes over, its pulse, its pull, and the wreck requests of parts that are
// no free bodies yet).
#include <gtest/gtest.h>

#include "tarvik/BuildModeSupport.h"
#include "tarvik/DeathSlideSupport.h"
#include "tarvik/GridLattice.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/NoSaveManager.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/compound/SpaceshipCollector.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/graphics/CameraProxy.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace LaserFenceTestLocal
{
using BuildModeSupport::Vec3;
using Tarvik::TowerSelectorCompound;

class LaserFenceTest : public BuildModeSupport::BuildWorld
{
protected:
    void SetUp() override
    {
        BuildModeSupport::BuildWorld::SetUp();
        AddPilots(2, false);
    }
    std::vector<uint32_t> Candidates()
    {
        std::vector<uint32_t> towers;
        for (const TowerSelectorCompound::FenceCandidate& c : Towers().GetFenceCandidates())
            towers.push_back(c.tower);
        return towers;
    }
    uint32_t Chosen()
    {
        const auto& chosen = Towers().GetChosenFenceTowers();
        return chosen.size() == 1 ? chosen[0] : Varn::Entity::INVALID_ID;
    }
    // Connecting mode on the tower, one frame of the selector.
    void Connect(uint32_t tower)
    {
        Selector().SetTowerUnderCursor(tower);
        Selector().UpdateSelectedTower();
        Towers().BeginConnect();
        Frame();
    }
    void Frame() { Towers().Update(Selector().GetCell(), Selector().GetFlags()); }
    std::string KeeperCalls()
    {
        m_router->Update(0.0f);
        std::string calls = TowerTest::TowerFixture::Join(m_towers->GetBuildingsInfoKeeper().GetCalls());
        m_towers->GetBuildingsInfoKeeper().ClearCalls();
        return calls;
    }
};

TEST_F(LaserFenceTest, ATowerAtExactlyTheLengthIsACandidateOneAtTheAnchorNever)
{
    ASSERT_EQ(40.0f, Towers().GetMaxFenceLength());
    const uint32_t atLength = TowerAt(20, 10);
    TowerAt(21, 12); // a little beyond the length
    const uint32_t atAnchor = TowerAt(10, 10);
    PointAt(5, 5); // the anchor tower is not selected
    Towers().ShowGhost(Selector().GetBasicTower(), Vec3(At(10), At(10), 0.0f));
    Towers().UpdateFenceCandidates(Vec3(At(10), At(10), 0.0f), true);
    EXPECT_EQ(std::vector<uint32_t>{atLength}, Candidates());
    (void)atAnchor;
    const TowerSelectorCompound::FenceCandidate& c = Towers().GetFenceCandidates()[0];
    EXPECT_EQ(1u, c.isNew);
    EXPECT_EQ(0u, c.status);
    // The preview beam lies halfway along the segment, one unit per unit of length.
    const Varn::Node* beam = m_world->GetNode(Varn::Entity(c.fence));
    ASSERT_NE(nullptr, beam);
    EXPECT_NEAR(At(15), beam->GetPosition().x, 1e-4f);
    EXPECT_NEAR(40.0f, beam->GetScale().y, 1e-4f);
    Towers().LeaveMode();
    EXPECT_TRUE(Towers().GetFenceCandidates().empty());
}

TEST_F(LaserFenceTest, TheBoughtLongerFenceRewardsAddToTheLength)
{
    Tarvik::PlayerInfo& info = m_world->FindLeadPlayer()->GetInfo();
    info.SetCurrentCampaignName("campaign");
    Tarvik::SingleCampaignProgress& progress = info.GetCampaignsProgress().AddCampaign("campaign");
    for (const int16_t bonus : {10, 10, 20, 100})
    {
        Tarvik::LongerLaserFence* reward = Tarvik::NewReward<Tarvik::LongerLaserFence>();
        reward->add_distance = bonus;
        reward->bought = bonus != 100;
        progress.rewards.player.Add(reward);
    }
    EXPECT_EQ(80.0f, Tarvik::GetMaxLaserFenceLength(*m_world));
    Pilot().SetModeForState(Tarvik::SHIP_STATE_FIGHT1);
    Pilot().SetModeForState(Tarvik::SHIP_STATE_GHOST1);
    EXPECT_EQ(80.0f, Towers().GetMaxFenceLength());
    // The world's fences keep the same limit, to the hundredth.
    EXPECT_NE(Varn::Entity::INVALID_ID, m_world->CreateLaserFence(Vec3(0, 0, 0), Vec3(80.0f, 0, 0), false));
    EXPECT_EQ(Varn::Entity::INVALID_ID, m_world->CreateLaserFence(Vec3(0, 0, 0), Vec3(80.01f, 0, 0), false));
}

TEST_F(LaserFenceTest, TheFirstChoiceIsTowardPlusXThenTheStickOrTheKeysAim)
{
    const uint32_t anchor = TowerAt(10, 10);
    const uint32_t east = TowerAt(15, 10);
    const uint32_t north = TowerAt(10, 15);
    const uint32_t west = TowerAt(5, 10);
    Connect(anchor);
    EXPECT_EQ(TowerSelectorCompound::MODE_CONNECTING, Towers().GetMode());
    EXPECT_EQ(3u, Candidates().size());
    EXPECT_EQ(east, Chosen());

    // A stick inside its dead zone leaves the direction keys in charge.
    Selector().OnInputPressed(Tarvik::INPUT_WEAPON_1);
    Pilot().SetMoveAxis(Varn::Math::Vector2<float>(0.3f, 0.0f));
    Frame();
    EXPECT_EQ(north, Chosen());
    // Beyond it the stick wins and the keys' direction is forgotten.
    Pilot().SetMoveAxis(Varn::Math::Vector2<float>(-0.31f, 0.0f));
    Frame();
    EXPECT_EQ(west, Chosen());
    EXPECT_EQ(0.0f, Towers().FenceAim().y);
    // With neither the choice stays.
    Pilot().SetMoveAxis(Varn::Math::Vector2<float>(0.0f, 0.0f));
    Frame();
    EXPECT_EQ(west, Chosen());

    // Accept on the selected tower applies the choice and leaves the mode.
    KeeperCalls();
    Selector().OnInputPressed(Tarvik::INPUT_BUILD);
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode());
    EXPECT_EQ("ConnectTowers " + std::to_string(anchor) + " " + std::to_string(west), KeeperCalls());
}

TEST_F(LaserFenceTest, ExistingConnectionsAreChosenOnlyWithoutNewOnes)
{
    const uint32_t anchor = TowerAt(10, 10);
    const uint32_t east = TowerAt(15, 10);
    const uint32_t fence = m_world->CreateLaserFence(Position(anchor), Position(east), true);
    Record(anchor).AddFence(east, fence);
    Record(east).AddFence(anchor, fence);
    Connect(anchor);
    ASSERT_EQ(1u, Towers().GetFenceCandidates().size());
    EXPECT_EQ(1u, Towers().GetFenceCandidates()[0].status);
    EXPECT_EQ(east, Chosen());
    Towers().ApplyFenceChoice();
    const std::string calls = KeeperCalls();
    EXPECT_NE(std::string::npos,
              calls.find("DisconnectTowers " + std::to_string(anchor) + " " + std::to_string(east)))
        << calls;
    EXPECT_FALSE(Proxies().GetRenderableProxy(Varn::Entity(fence))->IsVisible()) << "the beam hides at once";
}

TEST_F(LaserFenceTest, BuildingWithTheConnectorFencesEveryTowerInReachOnce)
{
    const uint32_t a = TowerAt(15, 10);
    const uint32_t b = TowerAt(10, 15);
    TowerAt(25, 25); // out of reach
    PointAt(10, 10);
    KeeperCalls();
    Pilot().BuildTowerAndConnect("tower_ground_basic", Vec3(At(10), At(10), 0.0f));
    const uint32_t built =
        m_towers->GetTowerMemMgr().GetAt(m_towers->GetTowerMemMgr().GetSize() - 1)->GetEntityId();
    const std::string calls = KeeperCalls();
    EXPECT_NE(std::string::npos,
              calls.find("ConnectTowers " + std::to_string(built) + " " + std::to_string(a)))
        << calls;
    EXPECT_NE(std::string::npos,
              calls.find("ConnectTowers " + std::to_string(built) + " " + std::to_string(b)))
        << calls;
    EXPECT_EQ(TowerSelectorCompound::MODE_IDLE, Towers().GetMode());
    EXPECT_TRUE(Towers().GetFenceCandidates().empty());
}

TEST_F(LaserFenceTest, PreviewsAreSeenOnlyInTheirPlayersCamera)
{
    std::vector<uint8_t> layers;
    for (size_t p = 0; p < 2; ++p)
    {
        const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        layers.push_back(Proxies().CreateCameraProxy(camera, "camera_0")->GetVisibilityLayer());
        Pilot(p).SetCameraEntity(camera);
    }
    ASSERT_NE(layers[0], layers[1]);
    TowerAt(15, 10);
    PointAt(10, 10);
    Towers(1).ShowGhost(Selector(1).GetBasicTower(), Vec3(At(10), At(10), 0.0f));
    Towers(1).UpdateFenceCandidates(Vec3(At(10), At(10), 0.0f), true);
    ASSERT_EQ(1u, Towers(1).GetFenceCandidates().size());
    const uint32_t mask = 1u << layers[1];
    EXPECT_EQ(mask, Proxies()
                        .GetRenderableProxy(Varn::Entity(Towers(1).GetFenceCandidates()[0].fence))
                        ->GetVisibilityMask());
    EXPECT_EQ(mask, Proxies().GetRenderableProxy(Varn::Entity(Towers(1).GetGhost()))->GetVisibilityMask());
    // The first player's own entities follow its camera.
    Towers(0).ShowGhost(Selector(0).GetBasicTower(), Vec3(At(20), At(20), 0.0f));
    EXPECT_EQ(1u << layers[0],
              Proxies().GetRenderableProxy(Varn::Entity(Towers(0).GetGhost()))->GetVisibilityMask());
}

TEST_F(LaserFenceTest, APreviewedFenceShowsTheWallConnectorItWouldBringToItsPlayerOnly)
{
    // Column 17 is missing from the lattice, a wall stands over it (face at
    // x = 68): the tower at column 15 has wall nodes east of it.
    m_world->GetGrid()->DestroyGraph();
    VarnTest::GridLattice(SIDE, 4).Load(*m_world, [](int32_t i, int32_t) { return i == 17 ? NAN : 0.0f; });
    Varn::Physics& physics = *m_world->GetPhysics();
    ASSERT_NE(nullptr, physics.CreateObject(70001, PhysicsTest::MakeBox(4, 200, 6),
                                            Varn::Physics::GroupIdFromName(Varn::UtfString("world")),
                                            Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(),
                                            Vec3(70, 60, 3), Varn::Math::Quaternion<float>(), Vec3(1, 1, 1),
                                            0xFFFFFFFFu));
    const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    const uint8_t layer = Proxies().CreateCameraProxy(camera, "camera_0")->GetVisibilityLayer();
    Pilot().SetCameraEntity(camera);
    const uint32_t tower = TowerAt(15, 10);
    const Vec3 anchor(At(10), At(10), 0.0f);
    Towers().ShowGhost(Selector().GetBasicTower(), anchor);
    Towers().UpdateFenceCandidates(anchor, true);
    ASSERT_EQ(1u, Towers().GetFenceCandidates().size());
    Towers().UpdateFenceConnectors();

    const auto& connectors = Towers().GetFenceConnectors();
    ASSERT_EQ(1u, connectors.size()) << "the hologram stands in the open";
    const TowerSelectorCompound::FenceConnectorPreview& preview = connectors.begin()->second;
    EXPECT_EQ(tower, preview.tower);
    EXPECT_NEAR(At(16), preview.point.x, 1e-4f);
    EXPECT_NEAR(4.0f, preview.distance, 1e-4f);
    const auto* blueprint =
        m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(preview.connector));
    ASSERT_NE(nullptr, blueprint);
    EXPECT_EQ("misc/laser_fence_connector_straight_ghost", std::string(blueprint->m_blueprint.c_str()));
    const Varn::Node* connector = m_world->GetNode(Varn::Entity(preview.connector));
    EXPECT_NEAR(At(16), connector->GetPosition().x, 1e-4f) << "on the wall node";
    // The stub runs on from the connector to the wall's face.
    const Varn::Node* stub = m_world->GetNode(Varn::Entity(preview.stub));
    ASSERT_NE(nullptr, stub);
    EXPECT_NEAR(2.0f, stub->GetScale().y, 1e-3f);
    EXPECT_NEAR(67.0f, stub->GetPosition().x, 1e-3f);
    for (const uint32_t ghost : {preview.connector, preview.stub})
    {
        EXPECT_EQ(1u << layer, Proxies().GetRenderableProxy(Varn::Entity(ghost))->GetVisibilityMask());
        EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(ghost));
    }

    // A frame without change keeps the same entities; leaving the mode takes them down.
    const uint32_t kept = preview.connector;
    Towers().UpdateFenceConnectors();
    EXPECT_EQ(kept, Towers().GetFenceConnectors().begin()->second.connector);
    const uint32_t stubId = preview.stub;
    Towers().LeaveMode();
    EXPECT_TRUE(Towers().GetFenceConnectors().empty());
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(kept)));
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(stubId)));
}

// ---- The debris collector ----

class DebrisCollectorTest : public LaserFenceTest
{
protected:
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> MakeShip()
    {
        const Varn::Entity ship = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Pilot().GetPlayerControllerComp()->m_controlledEnt = ship;
        return Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
            new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false));
    }
    uint32_t MakePart(const Vec3& at, const char* group, uint8_t kind)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity part = m_world->CreateRootNodeEntity(transform);
        Varn::Physics& physics = *m_world->GetPhysics();
        EXPECT_NE(nullptr, physics.CreateObject(part.id, PhysicsTest::MakeBox(1, 1, 1),
                                                Varn::Physics::GroupIdFromName(Varn::UtfString(group)), kind,
                                                physics.GetDefaultMaterial(), at, Varn::Math::Quaternion<float>(),
                                                Vec3(1, 1, 1), 0xFFFFFFFFu));
        // Small bounds, so that the entity octree finds it.
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(part).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(0.05f, 0.05f, 0.05f)));
        return part.id;
    }
};

TEST_F(DebrisCollectorTest, ThePullWeakensWithTheDistanceToHalfAndDropsThePowersFraction)
{
    const struct
    {
        Vec3 u;
        float distance;
        float power;
        Vec3 pull;
    } cases[] = {{{0, 0, 0}, 0.0f, 10.0f, {0, 0, 5}},    // at the point: straight up
                 {{1, 0, 0}, 5.0f, 10.0f, {5, 0, 2.5f}}, // half the radius
                 {{1, 0, 0}, 20.0f, 10.0f, {5, 0, 2.5f}}, // twice the radius: still half
                 {{0, 1, 0}, 0.0f, 7.9f, {0, 7, 3.5f}}};
    for (const auto& c : cases)
    {
        const Vec3 pull = Tarvik::SpaceshipCollector::ComputePull(c.u, c.distance, 10.0f,
                                                                  static_cast<uint32_t>(c.power));
        EXPECT_FLOAT_EQ(c.pull.x, pull.x) << c.distance << " " << c.power;
        EXPECT_FLOAT_EQ(c.pull.y, pull.y) << c.distance << " " << c.power;
        EXPECT_FLOAT_EQ(c.pull.z, pull.z) << c.distance << " " << c.power;
    }
}

TEST_F(DebrisCollectorTest, ThePulseGrowsByTheRadiusEachSecondAndTakesWhatItReaches)
{
    const auto compound = MakeShip();
    Tarvik::SpaceshipCollector* collector = compound->GetCollector();
    collector->SetRadius(10.0f);
    collector->SetPoint(Vec3(0, 0, 0));
    const uint32_t near = MakePart(Vec3(3, 0, 0), "collectable_debris", Varn::PhysicsObject::CREATE_DYNAMIC);
    const uint32_t far = MakePart(Vec3(8, 0, 0), "collectable_debris", Varn::PhysicsObject::CREATE_DYNAMIC);
    for (const auto pass : {Tarvik::World::EnginePass::NODE, Tarvik::World::EnginePass::BOUNDS,
                            Tarvik::World::EnginePass::OCTREE})
        m_world->RunEnginePass(pass, 0.0f);
    collector->Start();
    ASSERT_TRUE(compound->SetState(Tarvik::SHIP_STATE_GHOST1, 0.0f));
    if (!compound->IsInGhostState())
        compound->GetStateMachine()->Update(0.0f, nullptr);
    ASSERT_TRUE(compound->IsInGhostState());
    collector->Update(0.5f);
    EXPECT_FLOAT_EQ(5.0f, collector->GetPulse());
    ASSERT_EQ(1u, collector->GetParts().size());
    EXPECT_EQ(near, collector->GetParts()[0].entity);
    EXPECT_TRUE(collector->GetParts()[0].highlighted) << "a free body is pulled and starts to dissolve";
    collector->Update(0.5f);
    EXPECT_FLOAT_EQ(0.0f, collector->GetPulse()) << "back to 0 after collecting with the full radius";
    ASSERT_EQ(2u, collector->GetParts().size());
    EXPECT_EQ(far, collector->GetParts()[1].entity);
}

TEST_F(DebrisCollectorTest, APartThatIsNoFreeBodyAsksToBeAWreckEveryUpdate)
{
    const auto compound = MakeShip();
    Tarvik::SpaceshipCollector* collector = compound->GetCollector();
    const uint32_t part = MakePart(Vec3(1, 0, 0), "wreck", Varn::PhysicsObject::CREATE_STATIC);
    auto* movement = m_world->GetEntitiesState()->GetOrAdd<Tarvik::MovementComp>(Varn::Entity(part));
    ASSERT_NE(nullptr, movement);
    movement->m_velocity = Vec3(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(1u, collector->TakeOver(Varn::Vector<uint32_t>{part}));
    Varn::EventManager& events = *m_world->GetEventManager();
    events.Clear(Tarvik::WreckRequestRecord::CHANNEL);
    collector->UpdateParts();
    collector->UpdateParts();

    std::vector<Tarvik::WreckRequestRecord> requests;
    Varn::ForEachEventRecord<Tarvik::WreckRequestRecord>(events, Tarvik::WreckRequestRecord::CHANNEL,
                                                         [&](const Tarvik::WreckRequestRecord& r)
                                                         { requests.push_back(r); });
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(part, requests[0].entity);
    EXPECT_EQ(1.0f, requests[0].velocity[0]);
    EXPECT_EQ(3.0f, requests[0].velocity[2]);
    EXPECT_EQ(0u, requests[0].flags & Tarvik::WreckRequestRecord::SPIN);
    EXPECT_EQ(400.0f, requests[0].mass);
    EXPECT_EQ(Varn::IdString("wreck").GetValue(), requests[0].material);
    EXPECT_EQ(0.0f, requests[1].velocity[0]) << "the movement stopped with the first request";
    EXPECT_EQ(Tarvik::MovementComp::MOVE_WRECK, movement->m_types);
    EXPECT_FALSE(collector->GetParts()[0].highlighted) << "not pulled before it is a body";
}

TEST_F(DebrisCollectorTest, ThePointIsTheGroundUnderTheMouseOrAheadOfAPadPlayersShip)
{
    // Cameras 50 over the ground (its top at 0), looking straight down; the
    // second player plays with the keyboard and mouse.
    Tarvik::PlayerInfo& second = m_world->GetPlayers()[1]->GetInfo();
    Varn::User user = second.GetUser();
    user.controllers.clear();
    user.controllers.push_back(Varn::ControllerId::Keyboard());
    second.SetUser(user);
    ASSERT_TRUE(Pilot(1).HasKeyboardMouse());
    const auto camera = [this](Tarvik::PlayerControllerCompound& pilot, float x, float y)
    {
        Varn::Math::Transform at;
        at.position = Vec3(x, y, 50.0f);
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        pilot.SetCameraEntity(entity);
        Varn::CameraProxy* proxy = Proxies().CreateCameraProxy(entity, Varn::UtfString(("camera" + std::to_string(entity.id)).c_str()));
        proxy->SetAspectRatio(16.0f / 9.0f);
        proxy->SetFarClip(1000.0f);
        proxy->Update();
    };
    const auto ship = [this](size_t pilot)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Pilot(pilot).GetPlayerControllerComp()->m_controlledEnt = entity;
        Varn::IntrusivePtr<Tarvik::SpaceshipCompound> compound(
            new Tarvik::SpaceshipCompound(m_world.get(), entity.id, false));
        EXPECT_TRUE(compound->SetState(Tarvik::SHIP_STATE_GHOST1, 0.0f));
        if (!compound->IsInGhostState())
            compound->GetStateMachine()->Update(0.0f, nullptr);
        EXPECT_TRUE(compound->IsInGhostState());
        compound->SetPosition(Vec3(30.0f, 40.0f, 10.0f));
        compound->GetCollector()->Start();
        return compound;
    };
    const auto mouse = ship(1);
    camera(Pilot(1), 30.0f, 40.0f);
    Tarvik::SpaceshipCollector& byMouse = *mouse->GetCollector();
    Pilot(1).SetCursor(Varn::Math::Vector2<float>(0.5f, 0.5f));
    byMouse.Update(0.0f);
    EXPECT_NEAR(30.0f, byMouse.GetPoint().x, 1e-2f);
    EXPECT_NEAR(40.0f, byMouse.GetPoint().y, 1e-2f);
    EXPECT_NEAR(0.0f, byMouse.GetPoint().z, 0.05f) << "on the ground (within its contact margin), not at the ship's height";
    // Right of the centre lies east of the camera, up the screen north.
    Pilot(1).SetCursor(Varn::Math::Vector2<float>(0.7f, 0.3f));
    byMouse.Update(0.0f);
    EXPECT_GT(byMouse.GetPoint().x, 31.0f);
    EXPECT_GT(byMouse.GetPoint().y, 41.0f);
    // Off the ground nothing is hit: the point stays.
    const Vec3 kept = byMouse.GetPoint();
    Varn::Node* eye = m_world->GetNode(Pilot(1).GetCameraEntity());
    eye->SetPosition(Vec3(500.0f, 500.0f, 50.0f));
    eye->Update();
    mouse->SetPosition(Vec3(500.0f, 500.0f, 10.0f));
    byMouse.Update(0.0f);
    EXPECT_EQ(kept.x, byMouse.GetPoint().x);
    EXPECT_EQ(kept.y, byMouse.GetPoint().y);

    // A pad collects a little ahead of the ship, the way it faces.
    const auto pad = ship(0);
    camera(Pilot(0), 30.0f, 40.0f);
    Tarvik::SpaceshipCollector& byPad = *pad->GetCollector();
    byPad.Update(0.0f);
    EXPECT_GT(byPad.GetPoint().x, 31.0f);
    EXPECT_NEAR(40.0f, byPad.GetPoint().y, 1e-2f);
    Varn::Node* body = m_world->GetNode(Varn::Entity(pad->GetEntityId()));
    body->SetOrientation(Varn::Math::Quaternion<float>(0.7071068f, 0.0f, 0.0f, 0.7071068f));
    body->Update();
    byPad.Update(0.0f);
    EXPECT_NEAR(30.0f, byPad.GetPoint().x, 1e-2f);
    EXPECT_GT(byPad.GetPoint().y, 41.0f) << "turned to face north";
}

TEST_F(DebrisCollectorTest, PartsOfTheDebrisGroupsArePaidOnceAndFlyWhileTheCursorAndMarkersShow)
{
    const Varn::Entity ship = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Pilot().GetPlayerControllerComp()->m_controlledEnt = ship;
    const char* fly = "misc/laser_fence_connector_straight_ghost";
    m_world->GetEntitiesState()->GetOrAdd<Tarvik::SpaceshipDescComp>(ship)->m_defaultParams.m_flyEffect =
        Varn::IdString(fly);
    const Varn::Entity camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    const uint8_t layer = Proxies().CreateCameraProxy(camera, "camera_0")->GetVisibilityLayer();
    Pilot().SetCameraEntity(camera);
    const Varn::IntrusivePtr<Tarvik::SpaceshipCompound> compound(
        new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false));
    Tarvik::SpaceshipCollector* collector = compound->GetCollector();
    ASSERT_NE(nullptr, collector);
    collector->SetRadius(10.0f);
    collector->SetMoneyFactor(0.5f);
    for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
        player->CreateStatistics("test");

    // Starting hides the build cursor and shows the collectable parts'
    // markers in this player's camera; stopping undoes both.
    const uint32_t shown =
        Tarvik::SelectorCompound::FLAG_VISIBLE | Tarvik::SelectorCompound::FLAG_GRID_VISIBLE;
    Tarvik::DebrisManager& debris = *m_world->GetDebrisManager();
    collector->Start();
    EXPECT_TRUE(compound->IsCollectorActive());
    EXPECT_EQ(0u, Selector().GetFlags() & shown);
    EXPECT_EQ(1u << layer, debris.GetLightsMask());
    EXPECT_TRUE(debris.GetLightsOn());

    // Three parts of the debris groups, one of another group and one of the
    // debris group hung on a death slide.
    Varn::Physics& physics = *m_world->GetPhysics();
    Varn::Vector<uint32_t> found;
    static VarnTest::SlideBone slide;
    for (const char* group : {"collectable_debris", "wreck", "wreck_unit_ground", "world", "collectable_debris"})
    {
        const Varn::Entity part = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::PhysicsObject* object = physics.CreateObject(
            part.id, PhysicsTest::MakeBox(1, 1, 1), Varn::Physics::GroupIdFromName(Varn::UtfString(group)),
            Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(), Vec3(0, 0, 0),
            Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        ASSERT_NE(nullptr, object);
        found.push_back(part.id);
        if (found.size() == 5)
            object->bone = &slide;
    }
    Pilot().SetMoney(10.0f);
    EXPECT_EQ(3u, collector->TakeOver(found));
    EXPECT_FLOAT_EQ(11.5f, Pilot().GetMoney());
    EXPECT_EQ(3u, m_world->FindLeadPlayer()->GetStatistics()->GetEventCount("debris_collect"));
    ASSERT_EQ(3u, collector->GetParts().size());
    EXPECT_EQ(found[2], collector->GetParts()[2].entity) << "the slide's piece and the world's are left";
    EXPECT_EQ(0u, collector->TakeOver(found)) << "a part is taken over once";
    EXPECT_FLOAT_EQ(11.5f, Pilot().GetMoney());

    // Each part taken over carries one fly effect on its own node, owned by it.
    for (size_t i = 0; i < found.size(); ++i)
    {
        Varn::Vector<Varn::Entity> owned;
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(found[i]), owned,
                                                                             false);
        ASSERT_EQ(i < 3 ? 1u : 0u, owned.size()) << "part " << i;
        if (owned.empty())
            continue;
        const auto* blueprint = m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(owned[0]);
        ASSERT_NE(nullptr, blueprint);
        EXPECT_EQ(fly, std::string(blueprint->m_blueprint.c_str()));
        EXPECT_EQ(m_world->GetNode(Varn::Entity(found[i])), m_world->GetNode(owned[0])->m_parent);
    }

    collector->Stop();
    EXPECT_FALSE(compound->IsCollectorActive());
    EXPECT_EQ(shown, Selector().GetFlags() & shown);
    EXPECT_EQ(0u, debris.GetLightsMask());
    EXPECT_FALSE(debris.GetLightsOn());
}
} // namespace LaserFenceTestLocal
