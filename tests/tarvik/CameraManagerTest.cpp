// The world's cameras: the players' cameras and their parts of the window,
// the switch between one view and split screen, teleporting, and the camera
// shake that the explosions' shake sources give every camera.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/app/ChangeCompositorMsg.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Random.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Tarvik::CameraInstance;
using Tarvik::CameraManager;
using Vec3 = Varn::Math::Vector3<float>;

// Stands where the local server state stands: it hears the compositor changes.
class CompositorProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ListenServerState")

    CompositorProbe()
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::ChangeCompositorMsg>(), [this](Varn::Cms::Message& message)
            { heard.push_back(static_cast<Tarvik::ChangeCompositorMsg&>(message).m_compositor.c_str()); });
    }
    std::vector<std::string> heard;
};

class CameraManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_world = m_maker.Make();
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(m_probe.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_probe.get());
        m_router->UnregisterNode(m_world.get());
        m_world = nullptr;
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }

    // Players in list order, with their slots.
    void AddPlayers(std::initializer_list<int32_t> slots)
    {
        static const char* const IDS[] = {"anna", "bert"};
        int i = 0;
        for (const int32_t slot : slots)
        {
            Varn::User user;
            user.id = IDS[i];
            user.name = IDS[i];
            Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
            player->GetInfo().SetColorIndex(slot);
            ++i;
        }
    }
    CameraManager& Cameras() { return *m_world->GetCameraManager(); }
    CameraInstance* Camera(const char* name) { return Cameras().GetCamera(Varn::IdString(name)); }
    Tarvik::Player& PlayerAt(size_t index) { return *m_world->GetPlayers()[index]; }
    std::vector<std::string> Heard()
    {
        m_router->Update(0.0f);
        std::vector<std::string> taken;
        taken.swap(m_probe->heard);
        return taken;
    }
    uint32_t Target(const Vec3& position)
    {
        Varn::Math::Transform at;
        at.position = position;
        return m_world->CreateRootNodeEntity(at).id;
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<CompositorProbe> m_probe{new CompositorProbe()};
};

TEST_F(CameraManagerTest, OnePlayerGetsCameraZeroOverTheWholeWindow)
{
    Tarvik::SceneParams& scene = m_world->GetSceneParams();
    scene.m_cameraNearClip = 0.5f;
    scene.m_cameraFarClip = 250.0f;
    AddPlayers({0});
    Cameras().SetWindowSize(1280, 720);
    Cameras().CreateCameras();

    CameraInstance* main = Camera("camera_0");
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(nullptr, Camera("camera_split_screen_0"));
    EXPECT_EQ(nullptr, Camera("camera_split_screen_1"));
    EXPECT_EQ(main->GetCameraEntity(), PlayerAt(0).GetGameController()->GetCameraEntity());
    const Tarvik::Player::ScreenRect& rect = PlayerAt(0).GetScreenRect();
    EXPECT_EQ(0.0f, rect.left);
    EXPECT_EQ(1.0f, rect.width);
    EXPECT_TRUE(main->FollowsPlayers());
    EXPECT_NE(nullptr, main->GetController());
    EXPECT_EQ(CameraManager::VIEW_SINGLE, Cameras().GetViewMode());
    const Varn::CameraProxy* proxy = main->GetCameraProxy();
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ("camera_0", std::string(proxy->GetName().c_str()));
    EXPECT_FLOAT_EQ(1280.0f / 720.0f, proxy->GetAspectRatio());
    EXPECT_FLOAT_EQ(0.5f, proxy->GetNearClip());
    EXPECT_FLOAT_EQ(250.0f, proxy->GetFarClip());
    EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(main->GetCameraEntity().id));
    EXPECT_EQ(std::vector<std::string>{"one_player"}, Heard());
    EXPECT_EQ(&PlayerAt(0), m_world->FindPlayerByCamera(main->GetCameraEntity().id));
}

TEST_F(CameraManagerTest, TheHalfOfTheWindowFollowsTheSlotNotTheListPlace)
{
    AddPlayers({1, 0});
    Cameras().SetWindowSize(1280, 720);
    Cameras().CreateCameras();

    CameraInstance* left = Camera("camera_split_screen_0");
    CameraInstance* right = Camera("camera_split_screen_1");
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    ASSERT_NE(nullptr, Camera("camera_0"));
    EXPECT_EQ(right->GetCameraEntity(), PlayerAt(0).GetGameController()->GetCameraEntity());
    EXPECT_EQ(0.5f, PlayerAt(0).GetScreenRect().left);
    EXPECT_EQ(0.5f, PlayerAt(0).GetScreenRect().width);
    EXPECT_EQ(left->GetCameraEntity(), PlayerAt(1).GetGameController()->GetCameraEntity());
    EXPECT_EQ(0.0f, PlayerAt(1).GetScreenRect().left);
    EXPECT_EQ(0.5f, PlayerAt(1).GetScreenRect().width);
    EXPECT_FLOAT_EQ(640.0f / 720.0f, left->GetCameraProxy()->GetAspectRatio());
    EXPECT_EQ(CameraManager::VIEW_SPLIT, Cameras().GetViewMode());
    EXPECT_TRUE(left->IsActive());
    EXPECT_TRUE(right->IsActive());
    EXPECT_FALSE(Camera("camera_0")->IsActive());
    EXPECT_EQ(std::vector<std::string>{"two_players"}, Heard());
}

TEST_F(CameraManagerTest, FollowingWithTheOtherKindOfCameraSwitchesTheView)
{
    AddPlayers({0, 1});
    Cameras().CreateCameras();
    Heard();
    CameraInstance* main = Camera("camera_0");
    CameraInstance* left = Camera("camera_split_screen_0");
    CameraInstance* right = Camera("camera_split_screen_1");
    const uint32_t target = Target(Vec3(4.0f, 5.0f, 0.0f));

    main->FollowEntity(target);
    EXPECT_EQ(std::vector<std::string>{"one_player"}, Heard());
    EXPECT_TRUE(main->IsActive());
    EXPECT_FALSE(left->IsActive());
    EXPECT_FALSE(right->IsActive());
    EXPECT_EQ(nullptr, left->GetController());
    EXPECT_EQ(nullptr, right->GetController());
    Varn::Vector<Varn::IntrusivePtr<CameraInstance>> active;
    Cameras().GetActiveCameras(active);
    ASSERT_EQ(1u, active.size());
    EXPECT_EQ(main, active[0].get());

    // A second follow on a camera of the same kind sends nothing.
    main->FollowEntity(target, 3.0f, true);
    EXPECT_TRUE(Heard().empty());

    left->FollowPlayers(PlayerAt(0).GetGameController());
    right->FollowPlayers(PlayerAt(1).GetGameController());
    EXPECT_EQ(std::vector<std::string>{"two_players"}, Heard());
    EXPECT_FALSE(main->IsActive());
    EXPECT_EQ(nullptr, main->GetController());
    active.clear();
    Cameras().GetActiveCameras(active);
    ASSERT_EQ(2u, active.size());
    EXPECT_LT(Varn::IdString(active[0]->GetCameraProxy()->GetName()).GetValue(),
              Varn::IdString(active[1]->GetCameraProxy()->GetName()).GetValue());
}

TEST_F(CameraManagerTest, AWindowOfHeightZeroKeepsTheLastAspect)
{
    Cameras().SetWindowSize(1000, 500);
    Cameras().SetWindowSize(800, 0);
    Cameras().SetWindowSize(0, 600);
    EXPECT_FLOAT_EQ(2.0f, Cameras().GetWindowAspect());
    const Varn::IntrusivePtr<CameraInstance> split =
        Cameras().CreateCamera("camera_split_screen_0", CameraInstance::KIND_SPLIT_SCREEN);
    EXPECT_FLOAT_EQ(1.0f, split->GetCameraProxy()->GetAspectRatio());
}

TEST_F(CameraManagerTest, TeleportSitsOnTheTargetLookingAlongItsXAxis)
{
    AddPlayers({0});
    Cameras().CreateCameras();
    CameraInstance* main = Camera("camera_0");
    const uint32_t target = Target(Vec3(10.0f, 20.0f, 5.0f));
    main->Teleport(target);
    EXPECT_EQ(nullptr, main->GetController());
    EXPECT_TRUE(main->FollowsPlayers()) << "teleporting keeps the flag";
    Varn::Node* node = m_world->GetNode(main->GetCameraEntity());
    const Vec3 at = node->UpdateAndGetDerivedPosition();
    EXPECT_NEAR(10.0f, at.x, 1e-4f);
    EXPECT_NEAR(20.0f, at.y, 1e-4f);
    EXPECT_NEAR(5.0f, at.z, 1e-4f);
    const Varn::Math::Quaternion<float> turn = node->UpdateAndGetDerivedOrientation();
    const Vec3 view = turn * Vec3(0.0f, 0.0f, -1.0f);
    const Vec3 up = turn * Vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(1.0f, view.x, 1e-5f);
    EXPECT_NEAR(1.0f, up.z, 1e-5f);
    // The camera moves with the target.
    Varn::Node* carrier = m_world->GetNode(Varn::Entity(target));
    carrier->SetPosition(Vec3(-3.0f, 0.0f, 0.0f));
    carrier->Update();
    EXPECT_NEAR(-3.0f, node->UpdateAndGetDerivedPosition().x, 1e-4f);
    main->FollowEntity(target);
    EXPECT_FALSE(main->FollowsPlayers());
}

// One camera at the origin of a world without players, and shake sources at
// chosen distances from it.
class ShakeTest : public CameraManagerTest
{
protected:
    void SetUp() override
    {
        CameraManagerTest::SetUp();
        m_camera = Cameras().CreateCamera("camera_0", CameraInstance::KIND_MAIN);
    }
    void TearDown() override
    {
        m_camera = nullptr;
        CameraManagerTest::TearDown();
    }
    static Tarvik::CameraShakeComp Shake(float power, float radius, float falloff, float frequency,
                                         float duration = 2.0f, float time = 0.0f)
    {
        Tarvik::CameraShakeComp shake;
        shake.m_power = power;
        shake.m_radius = radius;
        shake.m_falloffRadius = falloff;
        shake.m_frequency = frequency;
        shake.m_duration = duration;
        shake.m_time = time;
        return shake;
    }
    uint32_t Source(float distance, const Tarvik::CameraShakeComp& shake)
    {
        const uint32_t entity = Target(Vec3(distance, 0.0f, 0.0f));
        Cameras().AddShakeSource(entity, shake);
        return entity;
    }
    float Offset() const { return m_camera->GetCameraProxy()->GetPositionOffset().Length(); }
    // The shake measures from where the shaken camera is: back to rest.
    void Calm()
    {
        m_camera->GetShakeChannels().clear();
        m_camera->GetCameraProxy()->SetPositionOffset(Vec3(0.0f, 0.0f, 0.0f));
    }
    // The entity's destruction as the step reports it on channel 0.
    void Destroyed(uint32_t entity)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        std::memcpy(events.BeginWrite(0, sizeof(entity)), &entity, sizeof(entity));
        events.EndWrite(0);
        Cameras().ProcessEvents(events);
        events.Clear(0);
    }

    Varn::IntrusivePtr<CameraInstance> m_camera;
};

TEST_F(ShakeTest, TheAmountFallsWithDistanceAndRemainingTime)
{
    struct Case
    {
        float distance;
        float time;
        float expected;
    };
    // Power 8, full within 2, gone at 10, over 2 seconds.
    const Case cases[] = {{1.0f, 0.0f, 8.0f},  {2.0f, 1.0f, 4.0f},  {6.0f, 0.0f, 4.0f},
                          {10.0f, 0.0f, 0.0f}, {15.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}};
    for (const Case& c : cases)
    {
        const uint32_t entity = Source(c.distance, Shake(8.0f, 10.0f, 2.0f, 5.0f, 2.0f, c.time));
        Cameras().ApplyShake(*m_camera, 0.01f);
        EXPECT_NEAR(c.expected, m_camera->GetShakeChannel(5.0f).total, 1e-4f)
            << "distance " << c.distance << ", time " << c.time;
        Destroyed(entity);
        Calm();
    }
    EXPECT_TRUE(Cameras().GetShakeSources().empty()) << "destroyed entities leave no source";
}

TEST_F(ShakeTest, SourcesShareTheChannelOfTheirWholeFrequency)
{
    Source(0.0f, Shake(1.0f, 10.0f, 0.0f, 12.2f));
    Source(0.0f, Shake(2.0f, 10.0f, 0.0f, 12.9f));
    Source(0.0f, Shake(4.0f, 10.0f, 0.0f, 13.0f));
    Cameras().ApplyShake(*m_camera, 0.01f);
    const CameraInstance::ShakeChannels& channels = m_camera->GetShakeChannels();
    ASSERT_EQ(2u, channels.size());
    EXPECT_FLOAT_EQ(3.0f, channels.at(12.0f).total);
    EXPECT_FLOAT_EQ(4.0f, channels.at(13.0f).total);
}

TEST_F(ShakeTest, SourcesAboveTheMaximumPowerAreScaledDown)
{
    // Channel 10: w = 0.4, period 0.1. The first step picks a direction at
    // its start; the second, half a period on, is half way towards it.
    for (const float power : {15.0f, 30.0f})
    {
        const uint32_t a = Source(0.0f, Shake(power, 10.0f, 1.0f, 10.0f));
        const uint32_t b = Source(0.0f, Shake(power, 10.0f, 1.0f, 10.0f));
        Cameras().ApplyShake(*m_camera, 0.05f);
        Cameras().ApplyShake(*m_camera, 0.05f);
        // Up to 30 (the maximum) the sum swings in full; twice that is halved.
        EXPECT_NEAR(std::min(2.0f * power, 30.0f) * 0.5f, Offset(), 1e-3f) << "power " << power;
        for (const uint32_t entity : {a, b})
            Destroyed(entity);
        Calm();
    }
}

TEST_F(ShakeTest, AChannelDiesAwayInTwoStepsOnceItsSourceHasGone)
{
    const uint32_t entity = Source(0.0f, Shake(10.0f, 10.0f, 1.0f, 4.0f));
    for (int step = 0; step < 3; ++step)
        Cameras().ApplyShake(*m_camera, 0.05f);
    EXPECT_GT(Offset(), 0.0f);
    Destroyed(entity);
    Cameras().ApplyShake(*m_camera, 0.05f);
    EXPECT_GT(Offset(), 0.0f) << "(1 - w) of the last total";
    Cameras().ApplyShake(*m_camera, 0.05f);
    EXPECT_EQ(0.0f, Offset());
}

TEST_F(ShakeTest, NewDirectionsTurnAtLeastARightAngleUnlessFiveDrawsMissed)
{
    Varn::Random::GetEngine().seed(7);
    Vec3 previous(1.0f, 0.0f, 0.0f);
    int missed = 0;
    const int draws = 640;
    for (int draw = 0; draw < draws; ++draw)
    {
        const Vec3 next = CameraInstance::PickShakeDirection(previous);
        EXPECT_NEAR(1.0f, next.Length(), 1e-5f);
        EXPECT_EQ(0.0f, next.z);
        if (next.x * previous.x + next.y * previous.y > 1e-5f)
            ++missed;
        previous = next;
    }
    // Half of all draws miss, so five in a row one time in 32 (20 of 640);
    // one draw only would miss 320 times.
    EXPECT_GT(missed, 0);
    EXPECT_LT(missed, 45);
}

TEST_F(ShakeTest, ShakeThatCannotBeComputedIsRefusedWithALogLine)
{
    struct Case
    {
        const char* what;
        Tarvik::CameraShakeComp shake;
    };
    const Case cases[] = {{"zero duration", Shake(5.0f, 10.0f, 2.0f, 5.0f, 0.0f)},
                          {"equal radii", Shake(5.0f, 4.0f, 4.0f, 5.0f)},
                          {"frequency below 1", Shake(5.0f, 10.0f, 2.0f, 0.5f)},
                          {"power not a number", Shake(std::nanf(""), 10.0f, 2.0f, 5.0f)}};
    for (const Case& c : cases)
    {
        LogCapture log;
        Source(1.0f, c.shake);
        EXPECT_TRUE(Cameras().GetShakeSources().empty()) << c.what;
        EXPECT_NE(std::string::npos, log.Take().find("Camera shake of entity")) << c.what;
    }
    Cameras().ApplyShake(*m_camera, 0.05f);
    EXPECT_TRUE(m_camera->GetShakeChannels().empty());
}

TEST_F(ShakeTest, SuppressionStoresNothingNewAndAReRegistrationReplaces)
{
    Cameras().SuppressShake();
    const uint32_t early = Source(1.0f, Shake(5.0f, 10.0f, 2.0f, 5.0f));
    EXPECT_TRUE(Cameras().GetShakeSources().empty());
    // From the store the component goes even while suppressed.
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    *state.GetOrAdd<Tarvik::CameraShakeComp>(Varn::Entity(early)) = Shake(5.0f, 10.0f, 2.0f, 5.0f);
    Cameras().RegisterFromStore(Varn::Entity(early), state,
                                Varn::EntitiesState::TypeIndexOf<Tarvik::CameraShakeComp>());
    EXPECT_EQ(nullptr, state.Get<Tarvik::CameraShakeComp>(Varn::Entity(early)));
    EXPECT_TRUE(Cameras().GetShakeSources().empty());
    EXPECT_EQ(0u, Cameras().ReleaseShakeSuppression());
    EXPECT_EQ(0u, Cameras().ReleaseShakeSuppression()) << "0 stays 0";

    Cameras().AddShakeSource(early, Shake(5.0f, 10.0f, 2.0f, 5.0f, 2.0f, 1.5f));
    Cameras().AddShakeSource(early, Shake(7.0f, 10.0f, 2.0f, 5.0f, 2.0f, 0.0f));
    ASSERT_EQ(1u, Cameras().GetShakeSources().size());
    EXPECT_EQ(7.0f, Cameras().GetShakeSources()[0].shake.m_power);
    EXPECT_EQ(0.0f, Cameras().GetShakeSources()[0].shake.m_time);
}

TEST_F(ShakeTest, TheClockStopsAtTheDurationAndTheLeadersSettingDropsEverySource)
{
    AddPlayers({0});
    Source(1.0f, Shake(5.0f, 10.0f, 2.0f, 5.0f, 0.25f));
    Cameras().Update(0.2f, 0.2f, 0);
    EXPECT_FLOAT_EQ(0.2f, Cameras().GetShakeSources()[0].shake.m_time);
    Cameras().Update(0.2f, 0.2f, 0);
    EXPECT_FLOAT_EQ(0.25f, Cameras().GetShakeSources()[0].shake.m_time);

    PlayerAt(0).GetInfo().camera_shake = false;
    Cameras().Update(0.2f, 0.2f, 0);
    EXPECT_TRUE(Cameras().GetShakeSources().empty());
    PlayerAt(0).GetInfo().camera_shake = true;
    Cameras().Update(0.2f, 0.2f, 0);
    EXPECT_TRUE(Cameras().GetShakeSources().empty()) << "dropped shakes do not come back";
}
} // namespace
