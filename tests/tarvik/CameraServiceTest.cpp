// The scripts' camera, sound and log services: what each call changes or
// sends, and what a bad argument leaves alone.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/sound/SoundClient.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SoundManager.h"
#include "varn/graphics/CameraProxy.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::CameraInstance;
using Vec3 = Varn::Math::Vector3<float>;

class ServiceWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_world = m_maker.Make();
        m_router->RegisterNode(m_world.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_world.get());
        m_world = nullptr;
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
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
};

class CameraServiceTest : public ServiceWorldTest
{
protected:
    void SetUp() override
    {
        ServiceWorldTest::SetUp();
        m_service = new Tarvik::CameraService(m_world.get());
        m_service->SetCameraManager(m_world->GetCameraManager());
    }
    void TearDown() override
    {
        for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
            player->GetGameController()->SetSpaceshipCompound(nullptr);
        m_ships.clear();
        m_service = nullptr;
        ServiceWorldTest::TearDown();
    }
    // Players in list order with their slots, each with a ship of its own.
    void AddPlayers(std::initializer_list<int32_t> slots)
    {
        static const char* const IDS[] = {"anna", "bert"};
        int i = 0;
        for (const int32_t slot : slots)
        {
            Varn::User user;
            user.id = IDS[i];
            Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
            player->GetInfo().SetColorIndex(slot);
            const uint32_t ship = Target(Vec3(10.0f * static_cast<float>(i), 0.0f, 0.0f));
            m_ships.emplace_back(new Tarvik::SpaceshipCompound(m_world.get(), ship, true));
            player->GetGameController()->SetSpaceshipCompound(m_ships.back());
            ++i;
        }
        m_world->GetCameraManager()->CreateCameras();
    }
    CameraInstance* Camera(const char* name)
    {
        return m_world->GetCameraManager()->GetCamera(Varn::IdString(name));
    }
    const Tarvik::SceneParams::Aabb& Limits() { return m_world->GetSceneParams().m_currentCameraLimits; }

    Varn::IntrusivePtr<Tarvik::CameraService> m_service;
    std::vector<Varn::IntrusivePtr<Tarvik::SpaceshipCompound>> m_ships;
};

TEST_F(CameraServiceTest, CameraLimitsTakeTheCornersAsGivenAndOnlyFiniteOnes)
{
    m_service->SetCameraLimits(10.0f, 0.0f, -4.0f, 0.0f, 20.0f, 4.0f);
    EXPECT_FLOAT_EQ(5.0f, Limits().center.x);
    EXPECT_FLOAT_EQ(-5.0f, Limits().halfExtent.x) << "no reordering";
    EXPECT_FLOAT_EQ(10.0f, Limits().halfExtent.y);
    EXPECT_FLOAT_EQ(4.0f, Limits().halfExtent.z);
    m_service->SetCameraLimits(0.0f, 0.0f, 0.0f, std::nanf(""), 1.0f, 1.0f);
    m_service->SetCameraLimits(0.0f, 0.0f, 0.0f, INFINITY, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(5.0f, Limits().center.x);
}

TEST_F(CameraServiceTest, NamedCameraLimitsAreCopiedAndAnUnknownNameChangesNothing)
{
    Tarvik::SceneParams::Aabb arena;
    arena.center = Vec3(1.0f, 2.0f, 3.0f);
    arena.halfExtent = Vec3(30.0f, 40.0f, 5.0f);
    m_world->GetSceneParams().m_cameraLimits.emplace(Varn::IdString("arena"), arena);
    m_service->SetCameraLimits(Varn::UtfString("arena"));
    EXPECT_FLOAT_EQ(40.0f, Limits().halfExtent.y);
    EXPECT_FLOAT_EQ(2.0f, Limits().center.y);

    LogCapture log;
    m_service->SetCameraLimits(Varn::UtfString("nowhere"));
    EXPECT_NE(std::string::npos, log.Take().find("Tried to use non-existing camera limits: nowhere"));
    EXPECT_FLOAT_EQ(40.0f, Limits().halfExtent.y);
}

TEST_F(CameraServiceTest, CameraOffsetsLiveInTheScene)
{
    m_service->SetPlayerCameraOffset(33.0f);
    m_service->SetSplitScreenPlayerCameraOffset(44.0f);
    m_service->SetPlayerCameraOffset(std::nanf(""));
    EXPECT_EQ(33.0f, m_service->GetPlayerCameraOffset());
    EXPECT_EQ(44.0f, m_service->GetSplitScreenPlayerCameraOffset());
    EXPECT_EQ(33.0f, m_world->GetSceneParams().m_playerCameraOffset);
}

TEST_F(CameraServiceTest, TheLeftCameraFollowsThePlayerOfSlotZero)
{
    AddPlayers({1, 0});
    const uint32_t firstShip = m_ships[0]->GetEntityId();
    const uint32_t secondShip = m_ships[1]->GetEntityId();
    Camera("camera_0")->FollowEntity(firstShip);
    m_service->FollowPlayers();
    EXPECT_EQ(secondShip, Camera("camera_split_screen_0")->GetLookAtTarget());
    EXPECT_EQ(firstShip, Camera("camera_split_screen_1")->GetLookAtTarget());
    EXPECT_TRUE(Camera("camera_split_screen_0")->IsActive());
    EXPECT_FALSE(Camera("camera_0")->IsActive());
}

TEST_F(CameraServiceTest, FromSplitScreenTheMainCameraStartsWhereTheLeftViewWas)
{
    AddPlayers({0, 1});
    Varn::Node* left = m_world->GetNode(Camera("camera_split_screen_0")->GetCameraEntity());
    left->SetPosition(Vec3(-7.0f, 3.0f, 50.0f));
    left->Update();
    const uint32_t target = Target(Vec3(0.0f, 0.0f, 0.0f));
    m_service->FollowEntity(target, 5.0f, true, 0.0f, 0.0f, 10.0f);
    const Vec3 at = m_world->GetNode(Camera("camera_0")->GetCameraEntity())->UpdateAndGetDerivedPosition();
    EXPECT_NEAR(-7.0f, at.x, 1e-4f);
    EXPECT_NEAR(50.0f, at.z, 1e-4f);
    EXPECT_EQ(target, m_service->GetCameraLookAtTarget());
    EXPECT_FALSE(Camera("camera_split_screen_0")->IsActive());
}

TEST_F(CameraServiceTest, TeleportAndFollowIgnoreWhatIsNotThere)
{
    AddPlayers({0});
    const uint32_t ship = m_ships[0]->GetEntityId();
    const uint32_t target = Target(Vec3(5.0f, 6.0f, 7.0f));
    m_service->Teleport(target, Varn::UtfString("camera_9"));
    m_service->Teleport(Varn::Entity::INVALID_ID);
    m_service->FollowEntity(target, std::nanf(""), 0.0f, 0.0f);
    m_service->FollowNodeAnimation(Varn::UtfString("no/such/animation"));
    EXPECT_EQ(ship, m_service->GetCameraLookAtTarget()) << "the players' camera keeps running";
    m_service->Teleport(target);
    EXPECT_EQ(Varn::Entity::INVALID_ID, m_service->GetCameraLookAtTarget());
    const Vec3 at = m_world->GetNode(Camera("camera_0")->GetCameraEntity())->UpdateAndGetDerivedPosition();
    EXPECT_NEAR(6.0f, at.y, 1e-4f);
}

TEST_F(CameraServiceTest, AnEntityIsInTheFrustumOfAnActiveCameraOnly)
{
    // The camera at the origin looks down its -Z axis.
    const Varn::IntrusivePtr<CameraInstance> camera =
        m_world->GetCameraManager()->CreateCamera("camera_0", CameraInstance::KIND_MAIN);
    Varn::CameraProxy* proxy = camera->GetCameraProxy();
    proxy->SetNearClip(0.1f);
    proxy->SetFarClip(100.0f);
    const uint32_t ahead = Target(Vec3(0.0f, 0.0f, -10.0f));
    const uint32_t behind = Target(Vec3(0.0f, 0.0f, 10.0f));
    proxy->SetActive(true);
    EXPECT_TRUE(m_service->HasEntityInFrustum(ahead));
    EXPECT_TRUE(m_service->HasEntityInFrustum(ahead, Varn::UtfString("camera_0")));
    EXPECT_FALSE(m_service->HasEntityInFrustum(behind));
    EXPECT_FALSE(m_service->HasEntityInFrustum(ahead, Varn::UtfString("camera_3")));
    proxy->SetActive(false);
    EXPECT_FALSE(m_service->HasEntityInFrustum(ahead)) << "no active camera";
}

// Hears what the sound server sends every node.
class SoundProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("SoundClient")

    SoundProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::SoundMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& sound = static_cast<Tarvik::SoundMsg&>(message);
                            heard.push_back(
                                std::string(sound.m_action == Tarvik::SoundMsg::PLAY ? "play " : "stop ") +
                                sound.m_sound.c_str() + " " + std::to_string(sound.m_entity));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::MusicVolumeMsg>(),
                        [this](Varn::Cms::Message& message) {
                            heard.push_back(
                                "volume " +
                                std::to_string(static_cast<Tarvik::MusicVolumeMsg&>(message).m_volume));
                        });
    }
    std::vector<std::string> heard;
};

class SoundServiceTest : public ServiceWorldTest
{
protected:
    void SetUp() override
    {
        ServiceWorldTest::SetUp();
        m_server = new Tarvik::SoundServer(m_world->GetEntitiesState().get(), nullptr);
        m_router->RegisterNode(m_server.get());
        m_router->RegisterNode(m_probe.get());
        m_service = new Tarvik::SoundService(m_world->GetEntitiesState().get(), m_server.get(),
                                             m_world->GetSoundManager());
    }
    void TearDown() override
    {
        m_service = nullptr;
        m_router->UnregisterNode(m_probe.get());
        m_router->UnregisterNode(m_server.get());
        m_server = nullptr;
        ServiceWorldTest::TearDown();
    }
    std::vector<std::string> Heard()
    {
        m_router->Update(0.0f);
        std::vector<std::string> taken;
        taken.swap(m_probe->heard);
        return taken;
    }

    Varn::IntrusivePtr<Tarvik::SoundServer> m_server;
    Varn::IntrusivePtr<SoundProbe> m_probe{new SoundProbe()};
    Varn::IntrusivePtr<Tarvik::SoundService> m_service;
};

TEST_F(SoundServiceTest, SoundsWithoutAnEntityAndTheMusicGoThroughTheServer)
{
    m_service->Play("ui/alarm");
    m_service->Stop("ui/alarm");
    m_service->Play(nullptr);
    m_service->SetMusicVolume(0.5f);
    m_service->SetMusicVolume(std::nanf(""));
    const std::string none = std::to_string(Varn::Entity::INVALID_ID);
    EXPECT_EQ((std::vector<std::string>{"volume " + std::to_string(0.5f), "play ui/alarm " + none,
                                        "stop ui/alarm " + none}),
              Heard());
}

TEST_F(SoundServiceTest, SoundsOnAnEntityQueueRequestsWithConsecutiveIds)
{
    Varn::SoundManager& sounds = *m_world->GetSoundManager();
    const size_t before = sounds.GetRequests().size();
    m_service->Play("units/engine", 12);
    m_service->Play("units/engine", 12, "exhaust");
    ASSERT_EQ(before + 2, sounds.GetRequests().size());
    const Varn::SoundManager::SoundRequest& first = sounds.GetRequests()[before];
    const Varn::SoundManager::SoundRequest& second = sounds.GetRequests()[before + 1];
    EXPECT_EQ(first.m_requestId + 1, second.m_requestId);
    EXPECT_EQ(Varn::IdString("units/engine"), first.m_sound);
    EXPECT_EQ(12u, first.m_entity.id);
    EXPECT_TRUE(first.m_bone.IsEmpty());
    EXPECT_EQ(Varn::IdString("exhaust"), second.m_bone);
    EXPECT_TRUE(Heard().empty()) << "nothing goes through the server";
}

TEST_F(SoundServiceTest, TheEarsModeReachesTheSoundClients)
{
    Varn::IntrusivePtr<Tarvik::SoundClient> client(new Tarvik::SoundClient(nullptr, nullptr));
    client->RegisterConsoleCommands();
    m_router->RegisterNode(client.get());
    m_service->SetEarsMode(Varn::UtfString("camera"));
    EXPECT_EQ(Tarvik::SoundClient::EARS_OPTIMAL, client->GetEarsModel()) << "posted for the next update";
    Heard();
    EXPECT_EQ(Tarvik::SoundClient::EARS_CAMERA, client->GetEarsModel());
    LogCapture log;
    m_service->SetEarsMode(Varn::UtfString("loud"));
    Heard();
    EXPECT_NE(std::string::npos, log.Take().find("unknown listener mode \"loud\""));
    EXPECT_EQ(Tarvik::SoundClient::EARS_CAMERA, client->GetEarsModel());
    m_router->UnregisterNode(client.get());
}

TEST(LogServiceTest, ScriptLinesCarryTheEntityBetweenParentheses)
{
    Tarvik::LogService service(nullptr);
    {
        LogCapture log;
        service.Log(7, Varn::UtfString("x"));
        service.Log(Varn::UtfString("wave"));
        const std::string text = log.Take();
        EXPECT_NE(std::string::npos, text.find("LuaMsg ( 7 ) : x")) << text;
        EXPECT_NE(std::string::npos, text.find("LuaMsg : wave")) << text;
    }
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = false;
    testing::internal::CaptureStdout();
    service.Log(7, Varn::UtfString("quiet"));
    const std::string quiet = testing::internal::GetCapturedStdout();
    Varn::enable_logs = logs;
    EXPECT_EQ(std::string::npos, quiet.find("quiet"));
}
} // namespace
