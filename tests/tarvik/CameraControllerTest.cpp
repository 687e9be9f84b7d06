// The camera controllers: following and flying to an entity, riding a
// spline, and the players' camera with its limits, its smoothing and the
// mouse's viewport.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/MoveUnitRig.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/behaviour/CameraController.h"
#include "tarvik/gameplay/behaviour/PlayerCameraController.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "varn/app/config/Config.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/input/Controller.h"
#include "varn/input/win32/InputContextWin32.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

// Stands where the entity system stands: it hears the messages sent to
// every node and the removals posted to the entity system.
class CameraMessageProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("EntitySystem")

    CameraMessageProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::CameraAnimationEndedMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            heard.push_back("CameraAnimationEnded '" +
                                            std::string(static_cast<Tarvik::CameraAnimationEndedMsg&>(message)
                                                            .GetNodeAnimationName()
                                                            .c_str()) +
                                            "'");
                        });
        RegisterHandler(
            Varn::GetTypeId<Tarvik::CameraSplineEndedMsg>(),
            [this](Varn::Cms::Message& message)
            {
                heard.push_back(
                    "CameraSplineEnded '" +
                    std::string(static_cast<Tarvik::CameraSplineEndedMsg&>(message).GetSplineName().c_str()) +
                    "'");
            });
        RegisterHandler(Varn::GetTypeId<Tarvik::RemoveEntityMsg>(),
                        [this](Varn::Cms::Message& message) {
                            heard.push_back(
                                "Remove " +
                                std::to_string(static_cast<Tarvik::RemoveEntityMsg&>(message).m_entity));
                        });
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(heard);
        return taken;
    }

    std::vector<std::string> heard;
};

// A world with a move system, the probe on the world's router, a camera
// entity "camera_0" with a square picture, and the main camera instance.
class CameraControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_rig.router->RegisterNode(m_rig.world.get());
        m_rig.router->RegisterNode(m_probe.get());
        Varn::Math::Transform at;
        at.position = Vec3(0.0f, 0.0f, 100.0f);
        m_cameraEntity = m_rig.world->CreateRootNodeEntity(at);
        Varn::CameraProxy* proxy = m_rig.world->GetGraphicsProxyManager()->CreateCameraProxy(
            m_cameraEntity, Varn::UtfString("camera_0"));
        proxy->SetAspectRatio(1.0f);
        proxy->SetFarClip(1000.0f);
        m_camera =
            new Tarvik::CameraInstance(m_rig.world->GetCameraManager(), m_rig.world.get(), m_cameraEntity,
                                       Tarvik::CameraInstance::KIND_MAIN, Varn::Entity::INVALID_ID);
    }
    void TearDown() override
    {
        m_camera = nullptr;
        m_rig.router->UnregisterNode(m_probe.get());
        m_rig.router->UnregisterNode(m_rig.world.get());
    }

    Tarvik::SceneParams& Scene() { return const_cast<Tarvik::SceneParams&>(m_rig.world->GetSceneParams()); }
    Vec3 CameraPosition() { return m_rig.world->GetNode(m_cameraEntity)->UpdateAndGetDerivedPosition(); }
    uint32_t Target(const Vec3& position)
    {
        Varn::Math::Transform at;
        at.position = position;
        return m_rig.world->CreateRootNodeEntity(at).id;
    }
    void MoveTo(uint32_t entity, const Vec3& position)
    {
        Varn::Node* node = m_rig.world->GetNode(Varn::Entity(entity));
        node->SetPosition(position);
        node->Update();
    }
    std::vector<std::string> Delivered()
    {
        m_rig.router->Update(0.0f);
        return m_probe->Take();
    }

    MoveRig::Rig m_rig;
    Varn::IntrusivePtr<CameraMessageProbe> m_probe{new CameraMessageProbe()};
    Varn::Entity m_cameraEntity;
    Varn::IntrusivePtr<Tarvik::CameraInstance> m_camera;
};

TEST_F(CameraControllerTest, EntityControllerSitsTheCameraOffsetAboveTheTargetWhenLookingDown)
{
    Scene().m_playerCameraOffset = 40.0f;
    const uint32_t target = Target(Vec3(3.0f, 4.0f, 1.0f));
    m_camera->FollowEntity(target, Vec3(1.0f, 0.0f, 0.0f));
    m_camera->UpdateController(0.1f);
    EXPECT_EQ(Vec3(4.0f, 4.0f, 41.0f), CameraPosition());
    MoveTo(target, Vec3(-2.0f, 0.0f, 1.0f));
    m_camera->UpdateController(0.1f);
    EXPECT_EQ(Vec3(-1.0f, 0.0f, 41.0f), CameraPosition());
    EXPECT_EQ(target, m_camera->GetLookAtTarget());
}

TEST_F(CameraControllerTest, FollowAtTenReachesAGoalTwentyFiveAwayInTheThirdSecondAndReportsOnce)
{
    Scene().m_playerCameraOffset = 10.0f;
    // The goal is 10 above the target, 25 to the east of the camera.
    const uint32_t target = Target(Vec3(25.0f, 0.0f, 90.0f));
    m_camera->FollowEntity(target, 10.0f, true);
    EXPECT_TRUE(Delivered().empty());

    const float expected[] = {10.0f, 20.0f, 25.0f};
    for (float x : expected)
    {
        m_camera->UpdateController(1.0f);
        EXPECT_NEAR(x, CameraPosition().x, 1e-4f);
    }
    EXPECT_EQ(std::vector<std::string>{"CameraAnimationEnded ''"}, Delivered());

    // Stopped on arrival: the camera no longer moves, nothing more is said.
    MoveTo(target, Vec3(50.0f, 0.0f, 90.0f));
    m_camera->UpdateController(1.0f);
    EXPECT_NEAR(25.0f, CameraPosition().x, 1e-4f);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_NE(nullptr, m_camera->GetController());
}

TEST_F(CameraControllerTest, FollowWithoutStopKeepsTrackingAndOneAtItsGoalReportsAtConstruction)
{
    Scene().m_playerCameraOffset = 10.0f;
    const uint32_t target = Target(Vec3(0.0f, 0.0f, 90.0f));
    m_camera->FollowEntity(target, 10.0f, false);
    EXPECT_EQ(std::vector<std::string>{"CameraAnimationEnded ''"}, Delivered());
    MoveTo(target, Vec3(5.0f, 0.0f, 90.0f));
    m_camera->UpdateController(1.0f);
    EXPECT_NEAR(5.0f, CameraPosition().x, 1e-4f);
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(CameraControllerTest, ThreePointSplineRidesThirtyEightSamplesAndEndsWithOneMessage)
{
    Scene().m_playerCameraOffset = 20.0f;
    Tarvik::SplineRecord spline;
    spline.m_points = {Vec3(0, 0, 5), Vec3(10, 0, 5), Vec3(10, 10, 5)};
    spline.m_firstHandles = {Vec3(3, 0, 5), Vec3(13, 0, 5), Vec3(10, 10, 5)};
    spline.m_secondHandles = {Vec3(0, 0, 5), Vec3(7, 0, 5), Vec3(10, 7, 5)};
    m_camera->FollowSpline(spline, 5.0f);
    const uint32_t mover = m_camera->GetLookAtTarget();
    ASSERT_NE(Varn::Entity::INVALID_ID, mover);
    const Tarvik::MovementComp& movement = m_rig.Movement(mover);
    ASSERT_EQ(38u, movement.m_pathPoints.size());
    EXPECT_EQ(Tarvik::PathPoint::KIND_SAMPLED, movement.m_pathPoints.front().m_kind);
    // No segment's end point is sampled: the last sample of a segment lies before it.
    EXPECT_LT(movement.m_pathPoints[18].m_position.x, 10.0f);
    EXPECT_NE(0u, movement.m_types & Tarvik::MovementComp::MOVE_PATH_FOLLOW);
    EXPECT_FLOAT_EQ(5.0f, movement.m_speed);
    // The camera frames the mover from the start.
    EXPECT_EQ(Vec3(0.0f, 0.0f, 25.0f), CameraPosition());

    // The movement system carries the mover to the path's end.
    for (int step = 0; step < 400 && (movement.m_types & Tarvik::MovementComp::MOVE_PATH_FOLLOW) != 0; ++step)
    {
        m_rig.moves->Update(0.1f, 0.1f, 0);
        m_camera->UpdateController(0.1f);
    }
    EXPECT_EQ(nullptr, m_camera->GetController());
    const Vec3 end = m_rig.world->GetNode(Varn::Entity(mover))->UpdateAndGetDerivedPosition();
    EXPECT_GT(end.y, 5.0f);
    EXPECT_EQ((std::vector<std::string>{"CameraSplineEnded 'OnCameraSplineEnded'",
                                        "Remove " + std::to_string(mover)}),
              Delivered());
}

TEST_F(CameraControllerTest, SplineMoverThatLosesItsMovementLogsAndStopsWithoutTheEndMessage)
{
    Tarvik::SplineRecord spline;
    spline.m_points = {Vec3(0, 0, 5), Vec3(10, 0, 5)};
    spline.m_firstHandles = spline.m_points;
    spline.m_secondHandles = spline.m_points;
    m_camera->FollowSpline(spline, 5.0f);
    const uint32_t mover = m_camera->GetLookAtTarget();
    ASSERT_NE(nullptr, m_rig.world->GetEntitiesState()->Get<Tarvik::MovementComp>(Varn::Entity(mover)));
    m_rig.world->GetEntitiesState()->RemoveComponent(
        Varn::Entity(mover), Varn::EntitiesState::TypeIndexOf<Tarvik::MovementComp>());
    LogCapture capture;
    m_camera->UpdateController(0.1f);
    EXPECT_NE(std::string::npos, capture.Take().find("lost its MovementComp"));
    EXPECT_EQ(nullptr, m_camera->GetController());
    EXPECT_EQ(std::vector<std::string>{"Remove " + std::to_string(mover)}, Delivered());
}

TEST_F(CameraControllerTest, NodeAnimationCarriesTheCameraFromWhereItStandsAndLeavesItThereAtTheEnd)
{
    Varn::IntrusivePtr<Varn::NodeAnimation> flight(
        new Varn::NodeAnimation(Varn::IdString("levels/flight/sweep"), 2.0f));
    Varn::NodeAnimation::KeyFrame key;
    flight->AddKeyFrame(key);
    key.time = 2.0f;
    key.translation = Vec3(10.0f, 0.0f, 0.0f);
    flight->AddKeyFrame(key);

    m_camera->FollowNodeAnimation(flight, Varn::Entity::INVALID_ID);
    const uint32_t carrier = m_camera->GetLookAtTarget();
    ASSERT_NE(Varn::Entity::INVALID_ID, carrier);
    // The carrier starts exactly where the camera stood.
    EXPECT_EQ(Vec3(0.0f, 0.0f, 100.0f), m_rig.world->GetNode(Varn::Entity(carrier))->GetPosition());
    EXPECT_EQ(Vec3(0.0f, 0.0f, 100.0f), CameraPosition());
    // The camera looks along the carrier's +X.
    const Vec3 view = m_rig.world->GetNode(m_cameraEntity)->UpdateAndGetDerivedOrientation() * Vec3(0, 0, -1);
    EXPECT_NEAR(1.0f, view.x, 1e-5f);

    m_rig.world->GetNodeAnimationManager()->Update(1.0f);
    EXPECT_NEAR(5.0f, CameraPosition().x, 1e-4f);
    m_camera->UpdateController(1.0f);
    EXPECT_TRUE(Delivered().empty());
    m_rig.world->GetNodeAnimationManager()->Update(1.5f);
    m_camera->UpdateController(1.0f);
    EXPECT_EQ(nullptr, m_camera->GetController());
    EXPECT_EQ((std::vector<std::string>{"Remove " + std::to_string(carrier),
                                        "CameraAnimationEnded 'levels/flight/sweep'"}),
              Delivered());
    // Back under the root where the flight ended.
    Varn::Node* camera = m_rig.world->GetNode(m_cameraEntity);
    EXPECT_EQ(nullptr, camera->m_parent->m_parent);
    EXPECT_NEAR(10.0f, CameraPosition().x, 1e-4f);
}

TEST_F(CameraControllerTest, ServiceFollowsOnlyWhatExistsOnTheNamedCamera)
{
    m_rig.world->GetCameraManager()->Add(Varn::IdString("camera_0"), m_camera);
    Tarvik::CameraService service(m_rig.world.get());
    service.SetCameraManager(m_rig.world->GetCameraManager());
    const uint32_t target = Target(Vec3(1.0f, 2.0f, 0.0f));
    service.FollowEntity(target);
    EXPECT_EQ(target, service.GetCameraLookAtTarget());
    // A stale entity, a camera or spline or animation the level does not
    // have: the current controller stays.
    service.FollowEntity(Varn::Entity::INVALID_ID);
    service.FollowEntity(target, Varn::UtfString("camera_7"));
    service.FollowSpline(Varn::UtfString("no_such_spline"), 5.0f);
    service.FollowNodeAnimation(Varn::UtfString("no/such/animation"));
    EXPECT_EQ(target, service.GetCameraLookAtTarget());
    EXPECT_EQ(target, m_camera->GetLookAtTarget());
}

// The players' camera over a player whose ship flies at height 0, looking
// straight down from 60 above.
class PlayerCameraTest : public CameraControllerTest
{
protected:
    void SetUp() override
    {
        CameraControllerTest::SetUp();
        Scene().m_playerCameraOffset = 60.0f;
        Varn::User user;
        user.id = "anna";
        user.controllers.push_back(Varn::ControllerId::Mouse());
        m_player = m_rig.world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        const Varn::Entity ship = m_rig.world->CreateRootNodeEntity(Varn::Math::Transform());
        m_ship = new Tarvik::SpaceshipCompound(m_rig.world.get(), ship.id, true);
        m_player->GetGameController()->SetSpaceshipCompound(m_ship);
    }
    void TearDown() override
    {
        m_player->GetGameController()->SetSpaceshipCompound(nullptr);
        m_ship = nullptr;
        CameraControllerTest::TearDown();
    }
    void FlyTo(const Vec3& position)
    {
        m_ship->SetPosition(position);
        MoveTo(m_ship->GetEntityId(), position);
    }
    Vec3 ShipPosition() { return m_rig.world->GetNode(Varn::Entity(m_ship->GetEntityId()))->GetPosition(); }

    Tarvik::Player* m_player = nullptr;
    Varn::IntrusivePtr<Tarvik::SpaceshipCompound> m_ship;
};

TEST_F(PlayerCameraTest, FollowsTheAimPointExactlyInsideTheLimits)
{
    m_camera->FollowPlayers(m_player->GetGameController());
    EXPECT_TRUE(m_camera->FollowsPlayers());
    EXPECT_EQ(m_ship->GetEntityId(), m_camera->GetLookAtTarget());
    const Vec3 path[] = {Vec3(0, 0, 0), Vec3(12, -7, 0), Vec3(30, 40, 0)};
    for (const Vec3& at : path)
    {
        FlyTo(at);
        m_camera->UpdateController(0.1f);
        const Vec3 camera = CameraPosition();
        EXPECT_NEAR(at.x, camera.x, 1e-3f);
        EXPECT_NEAR(at.y, camera.y, 1e-3f);
        EXPECT_NEAR(60.0f, camera.z, 1e-3f);
    }
    const auto* controller = static_cast<const Tarvik::PlayerCameraController*>(m_camera->GetController());
    EXPECT_EQ(Vec3::ZERO, controller->GetLag());
}

TEST_F(PlayerCameraTest, LimitsNarrowerThanThePicturePinXToTheirCentreAndPushYBack)
{
    // 10 wide around x = 3, 200 deep: the picture (about 50 across at this
    // height) is wider, but not deeper.
    Scene().m_currentCameraLimits = Tarvik::SceneParams::Aabb(Vec3(3, 0, 0), Vec3(5, 100, 50));
    m_camera->FollowPlayers(m_player->GetGameController());
    Varn::CameraProxy* proxy = m_camera->GetCameraProxy();
    const float halfView = 60.0f * std::tan(proxy->GetFov() * 0.5f);

    FlyTo(Vec3(-30, 0, 0));
    m_camera->UpdateController(0.1f);
    EXPECT_NEAR(3.0f, CameraPosition().x, 1e-3f);
    EXPECT_NEAR(0.0f, CameraPosition().y, 1e-3f);
    // The ship, left of the picture, is pushed back towards it.
    EXPECT_GT(ShipPosition().x, -30.0f);

    FlyTo(Vec3(10, 90, 0));
    m_camera->UpdateController(0.1f);
    EXPECT_NEAR(3.0f, CameraPosition().x, 1e-3f);
    EXPECT_NEAR(100.0f - halfView, CameraPosition().y, 1e-2f);
}

TEST_F(PlayerCameraTest, AShipAtTheEdgeIsHeldInsideWithItsMargin)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("camera_margin", "5");
    m_camera->FollowPlayers(m_player->GetGameController());
    config->Set("camera_margin", "0");
    const auto* controller = static_cast<const Tarvik::PlayerCameraController*>(m_camera->GetController());
    EXPECT_FLOAT_EQ(5.0f, controller->GetMargin());
    FlyTo(Vec3(0, 0, 0));
    m_camera->UpdateController(0.1f);
    // The camera frames the aim point; the ship itself sits at the left edge.
    MoveTo(m_ship->GetEntityId(), Vec3(-40, 0, 0));
    m_camera->UpdateController(0.1f);
    Varn::CameraProxy* proxy = m_camera->GetCameraProxy();
    const Varn::Math::Plane<float>& left = proxy->GetFrustum().planes[2];
    const float inside = left.normal.Dot(ShipPosition()) + left.d;
    EXPECT_GT(ShipPosition().x, -40.0f);
    EXPECT_GT(inside, 0.0f);
}

TEST_F(PlayerCameraTest, LagLeftFromACorrectionOvershootsAndSettles)
{
    Tarvik::PlayerCameraController controller(m_camera.get(), m_rig.world.get(),
                                              m_player->GetGameController());
    EXPECT_EQ(Vec3(0.5f, 0.5f, 0.5f), controller.GetDistanceController().p);
    EXPECT_EQ(Vec3::ZERO, controller.GetDistanceController().d);
    for (int frame = 0; frame < 20; ++frame)
        controller.Smooth(Vec3(10.0f, 0.0f, 0.0f), 0.1f);
    const float start = controller.GetLag().x;
    ASSERT_GT(start, 1.0f);
    // dt 0 changes nothing.
    controller.Smooth(Vec3::ZERO, 0.0f);
    float lowest = start;
    for (int frame = 0; frame < 2000; ++frame)
    {
        controller.Smooth(Vec3::ZERO, 0.1f);
        lowest = std::min(lowest, controller.GetLag().x);
    }
    EXPECT_LT(lowest, -0.01f) << "the lag changes sign on its way back";
    EXPECT_NEAR(0.0f, controller.GetLag().x, 1e-3f);
}

TEST_F(PlayerCameraTest, TheMouseGetsItsPlayersPartOfTheWindowAndTheWholeWindowBack)
{
    ASSERT_NE(nullptr, Varn::InputContextWin32::Create());
    Varn::Mouse* mouse = Varn::InputContextWin32::Instance()->GetMouse();
    ASSERT_NE(nullptr, mouse);
    Varn::User other;
    other.id = "ben";
    Tarvik::Player* second = m_rig.world->CreatePlayer(Tarvik::PlayerInfo(other, false));
    Tarvik::Player::ScreenRect right;
    right.left = 0.5f;
    right.width = 0.5f;
    m_player->SetScreenRect(right);
    {
        // The other player's camera leaves the mouse alone.
        Tarvik::PlayerCameraController theirs(m_camera.get(), m_rig.world.get(), second->GetGameController());
        theirs.Update(0.1f);
        EXPECT_FLOAT_EQ(1.0f, mouse->GetViewport().width);
        Tarvik::PlayerCameraController mine(m_camera.get(), m_rig.world.get(), m_player->GetGameController());
        mine.Update(0.1f);
        EXPECT_FLOAT_EQ(0.5f, mouse->GetViewport().x);
        EXPECT_FLOAT_EQ(0.5f, mouse->GetViewport().width);
        float x = 0.75f;
        float y = 0.5f;
        mouse->MapToViewport(x, y);
        EXPECT_FLOAT_EQ(0.5f, x);
        EXPECT_FLOAT_EQ(0.5f, y);
        // A menu over the whole window gives the mouse all of it.
        m_rig.world->SetFullWindowMenu(true);
        mine.Update(0.1f);
        EXPECT_FLOAT_EQ(0.0f, mouse->GetViewport().x);
        m_rig.world->SetFullWindowMenu(false);
        mine.Update(0.1f);
        EXPECT_FLOAT_EQ(0.5f, mouse->GetViewport().x);
    }
    EXPECT_FLOAT_EQ(0.0f, mouse->GetViewport().x);
    EXPECT_FLOAT_EQ(1.0f, mouse->GetViewport().width);
    Varn::InputContextWin32::Destroy();
}

TEST_F(PlayerCameraTest, TheSampleViewStaysOnTheGroundWhileTheShipFiresAwayFromItsNearEdge)
{
    // The sample's own scene: its camera looks north and 30 degrees down on a
    // wide window, and its ground ends at y = -30 on the near (south) side.
    ASSERT_TRUE(VarnTest::ReadText(
        VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/maps/sample/game/sample.game"), Scene()));
    Scene().m_currentCameraLimits = *Scene().FindCameraLimits(Varn::IdString("default"));
    const float groundSouth = -30.0f;
    Varn::CameraProxy* proxy = m_camera->GetCameraProxy();
    proxy->SetFov(0.9f);
    proxy->SetAspectRatio(16.0f / 9.0f);
    m_camera->FollowPlayers(m_player->GetGameController());
    // Near the south edge, firing south: the aim point leads the ship by its
    // look-ahead (8, its top speed), and the camera frames the aim point.
    const Vec3 ship(0, -24, 3);
    FlyTo(ship + Vec3(0, -8, 0));
    MoveTo(m_ship->GetEntityId(), ship);
    for (int frame = 0; frame < 30; ++frame)
        m_camera->UpdateController(1.0f / 30.0f);
    const Vec3 eye = CameraPosition();
    const Vec3* corners = proxy->GetFrustumCorners();
    for (int corner = 0; corner < 4; ++corner)
    {
        SCOPED_TRACE(corner);
        const Vec3 ray = corners[corner] - eye;
        ASSERT_LT(ray.z, 0.0f);
        const Vec3 ground = eye + ray * (-eye.z / ray.z);
        EXPECT_GE(ground.y, groundSouth - 1e-3f) << "the picture shows what lies beyond the ground";
    }
    // The ship stays in the picture.
    const Varn::Math::Frustum<float>& frustum = proxy->GetFrustum();
    for (int plane = 2; plane < Varn::Math::Frustum<float>::PLANE_COUNT; ++plane)
        EXPECT_GE(frustum.planes[plane].normal.Dot(ShipPosition()) + frustum.planes[plane].d, 0.0f) << plane;
}

// A level's own camera entity, named as the main camera is, and a flight
// that climbs and falls as a level's opening flights do: the script's
// flight drives the manager's main camera to the end of its spline and its
// end message, and leaves the level's camera where it stands.
TEST_F(CameraControllerTest, ScriptFlightRidesItsSplineToTheEndBesideALevelCameraOfTheSameName)
{
    Varn::CameraComp levelCamera;
    levelCamera.m_name = Varn::UtfString("camera_0");
    Varn::Math::Transform placed;
    placed.position = Vec3(0.0f, -12.0f, 4.0f);
    const Varn::Entity level = m_rig.world->CreateRootNodeEntity(placed);
    ASSERT_NE(nullptr, m_rig.world->GetGraphicsProxyManager()->CreateCameraProxy(level, levelCamera));

    Tarvik::SplineRecord flight;
    flight.m_points = {Vec3(10, 30, 16), Vec3(-20, 14, 12), Vec3(0, -16, 6)};
    flight.m_firstHandles = {Vec3(0, 28, 16), Vec3(-22, 4, 10), Vec3(0, -16, 6)};
    flight.m_secondHandles = {Vec3(10, 30, 16), Vec3(-14, 22, 14), Vec3(-10, -14, 8)};
    Tarvik::SplineLibrary::Instance().Add(Varn::UtfString("levels/flight/climb"), flight);
    Tarvik::CameraManager& cameras = *m_rig.world->GetCameraManager();
    cameras.Add(Varn::IdString("camera_0"), m_camera);
    Tarvik::CameraService service(m_rig.world.get());
    service.SetCameraManager(&cameras);
    service.FollowSpline(Varn::UtfString("levels/flight/climb"), 10.0f);
    const uint32_t mover = service.GetCameraLookAtTarget();
    ASSERT_NE(Varn::Entity::INVALID_ID, mover);
    bool ended = false;
    for (int step = 0; step < 300 && !ended; ++step)
    {
        m_rig.moves->Update(0.05f, 0.05f, 0);
        cameras.Update(0.05f, 0.05f, 0);
        for (const std::string& heard : Delivered())
            ended = ended || heard == "CameraSplineEnded 'OnCameraSplineEnded'";
    }
    Tarvik::SplineLibrary::Instance().Remove(Varn::UtfString("levels/flight/climb"));
    EXPECT_TRUE(ended);
    EXPECT_EQ(nullptr, m_camera->GetController());
    EXPECT_GT(CameraPosition().y, -20.0f);
    EXPECT_LT(CameraPosition().y, 0.0f) << "the main camera frames the flight's southern end";
    EXPECT_EQ(Vec3(0.0f, -12.0f, 4.0f), m_rig.world->GetNode(level)->UpdateAndGetDerivedPosition());
}
} // namespace
