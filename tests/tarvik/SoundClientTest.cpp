// labels: unit
// The game's sound client and server: the configuration keys and their
// syntax lines, the listener placed by each ears model, the sound and music
// messages, the background-sound overrider, and play messages that give an
// entity a sound to play.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/SoundLibraryRig.h"
#include "support/TestEnv.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/sound/SoundClient.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

using namespace Varn;
using Tarvik::SoundClient;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
void ExpectNear(const Vec3& expected, const Vec3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

class ConsoleLines : public ConsoleOutput
{
public:
    ConsoleLines() { Console::Instance().RegisterOutput(this); }
    ~ConsoleLines() override { Console::Instance().UnregisterOutput(this); }
    void OnLine(const UtfString& line) override { lines.emplace_back(line.c_str()); }
    std::vector<std::string> lines;
};

class RecordingMusic : public PlatformMusicPlayerEmulator
{
public:
    void SelectPlaylist(const UtfString& name, float fadeTime) override
    {
        calls.push_back(std::string("select ") + name.c_str() + " " + std::to_string(fadeTime));
    }
    void Resume() override { calls.emplace_back("resume"); }
    void Pause() override { calls.emplace_back("pause"); }
    void SetVolume(float volume) override { calls.push_back("volume " + std::to_string(volume)); }
    void BeginDialog() override { calls.emplace_back("begin dialog"); }
    void EndDialog() override { calls.emplace_back("end dialog"); }

    std::vector<std::string> calls;
};

class SoundClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    SoundClientTest() : m_music(new RecordingMusic())
    {
        m_config = Config::Acquire();
        m_rig.audio->SetMusicPlayer(m_music);
        m_rig.Define("beep", {"beep.wav"});
        m_rig.cache->PrecacheAll();
        m_sounds = MakeUnique<SoundManager>(m_rig.library.get(), &m_nodes, nullptr, nullptr);
        m_client = new SoundClient(m_rig.library.get(), m_sounds.get());
    }
    ~SoundClientTest() override
    {
        m_client = nullptr;
        m_sounds.reset();
        m_config = nullptr;
        Config::Release();
    }

    VarnTest::SoundLibraryRig m_rig;
    IntrusivePtr<RecordingMusic> m_music;
    IntrusivePtr<Config> m_config;
    NodeManager m_nodes{nullptr};
    UniquePtr<SoundManager> m_sounds;
    IntrusivePtr<SoundClient> m_client;
};

TEST_F(SoundClientTest, KeysPrintTheirSyntaxLineForValuesTheyCannotRead)
{
    ConsoleLines console;
    m_client->RegisterConsoleCommands();
    // Unset keys are read as "error": each syntax line once.
    EXPECT_EQ((std::vector<std::string>{"Syntax: snd_ears_model <optimal|camera|ship>",
                                        "Syntax: snd_ears_optimal_offset X Y Z"}),
              console.lines);

    const struct
    {
        const char* key;
        const char* value;
        bool syntax;
    } cases[] = {
        {"snd_ears_model", "camera", false},
        {"snd_ears_model", "Camera", true},
        {"snd_ears_model", "ship", false},
        {"snd_ears_model", "optimal ", true},
        {"snd_ears_optimal_offset", "1 2", true},
        {"snd_ears_optimal_offset", "1 2 3 4", true},
        {"snd_ears_optimal_offset", "1  2 3", true},
        {"snd_ears_optimal_offset", "1 x 3", true},
        {"snd_ears_optimal_offset", "1 -2.5 30", false},
        {"snd_ears_optimal_offset", "1 0x10 3", true},
        {"snd_ears_optimal_offset", "nan 2 3", true},
        {"snd_lfe_gain", "loud", true},
        {"snd_lfe_gain", "0.25", false},
        {"snd_lfe_gain", "0x1p-2", true},
        {"snd_lfe_gain", "inf", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=\"" + c.value + "\"");
        console.lines.clear();
        m_config->Set(c.key, c.value);
        EXPECT_EQ(c.syntax ? 1u : 0u, console.lines.size());
        if (c.syntax && !console.lines.empty())
        {
            EXPECT_EQ(0u, console.lines[0].find(std::string("Syntax: ") + c.key));
        }
    }
    // What could not be read kept what was there.
    EXPECT_EQ(static_cast<uint32_t>(SoundClient::EARS_SHIP), m_client->GetEarsModel());
    ExpectNear(Vec3(1.0f, -2.5f, 30.0f), m_client->GetOptimalOffset());
    EXPECT_FLOAT_EQ(0.25f, m_rig.audio->GetLowFrequencyGain());

    // Gone with the client: a change reaches nobody.
    m_client = nullptr;
    console.lines.clear();
    m_config->Set("snd_ears_model", "bogus");
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(SoundClientTest, OptimalEarsFaceTheCamerasHorizontalViewingDirection)
{
    const Vec3 offset(0.0f, 0.0f, -50.0f);
    const Vec3 camera(10.0f, 20.0f, 300.0f);
    // Unturned, the camera looks straight down the vertical axis.
    Varn::AudioObject3d down = SoundClient::PlaceListener(SoundClient::EARS_OPTIMAL, offset, camera, Quat());
    ExpectNear(Vec3(1.0f, 0.0f, 0.0f), down.orientation * Vec3(0.0f, 0.0f, 1.0f));
    ExpectNear(Vec3(0.0f, 0.0f, 1.0f), down.orientation * Vec3(0.0f, 1.0f, 0.0f));
    ExpectNear(Vec3(10.0f, 20.0f, 250.0f), down.position);

    // Pitched up by 90 degrees about X, the camera looks along +Y: the
    // listener's forward (-Z) is +Y, upright on Z, 50 units ahead of it.
    const float half = static_cast<float>(M_PI) / 4.0f;
    const Quat level(std::cos(half), std::sin(half), 0.0f, 0.0f);
    Varn::AudioObject3d ahead = SoundClient::PlaceListener(SoundClient::EARS_OPTIMAL, offset, camera, level);
    ExpectNear(Vec3(0.0f, 1.0f, 0.0f), ahead.orientation * Vec3(0.0f, 0.0f, -1.0f));
    ExpectNear(Vec3(0.0f, 0.0f, 1.0f), ahead.orientation * Vec3(0.0f, 1.0f, 0.0f));
    ExpectNear(Vec3(10.0f, 70.0f, 300.0f), ahead.position);

    Varn::AudioObject3d asCamera =
        SoundClient::PlaceListener(SoundClient::EARS_CAMERA, offset, camera, level);
    ExpectNear(camera, asCamera.position);
    EXPECT_FLOAT_EQ(level.x, asCamera.orientation.x);
    Varn::AudioObject3d ship = SoundClient::PlaceListener(SoundClient::EARS_SHIP, offset, camera, level);
    ExpectNear(Vec3(0.0f, 0.0f, 0.0f), ship.position);
    EXPECT_FLOAT_EQ(1.0f, ship.orientation.w);
}

// One listener per active camera, rebuilt every time; ship ears sit at the origin.
TEST_F(SoundClientTest, ListenersFollowTheActiveCameras)
{
    WorldSetup setup;
    setup.soundLibrary = m_rig.library.get();
    IntrusivePtr<World> world(new World(setup));
    Vector<const CameraProxy*> cameras;
    const float xs[] = {5.0f, 7.0f, 9.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        Math::Transform at;
        at.position = Vec3(xs[i], 0.0f, 100.0f);
        const Entity entity = world->CreateRootNodeEntity(at);
        CameraProxy* camera = world->GetGraphicsProxyManager()->CreateCameraProxy(
            entity, UtfString(("camera" + std::to_string(i)).c_str()));
        ASSERT_NE(nullptr, camera);
        camera->SetActive(i != 1);
        cameras.push_back(camera);
    }
    world->GetNodeManager()->Update();

    m_config->Set("snd_ears_model", "camera");
    m_client->RegisterConsoleCommands();
    m_rig.audio->AddListener(AudioObject3d());
    m_client->UpdateListeners(0.033f, cameras);
    ASSERT_EQ(2u, m_rig.audio->GetListenerCount());
    ExpectNear(Vec3(5.0f, 0.0f, 100.0f), m_rig.audio->GetListener(0).position);
    ExpectNear(Vec3(9.0f, 0.0f, 100.0f), m_rig.audio->GetListener(1).position);

    m_config->Set("snd_ears_model", "ship");
    m_client->UpdateListeners(0.033f, cameras);
    ASSERT_EQ(2u, m_rig.audio->GetListenerCount());
    ExpectNear(Vec3(0.0f, 0.0f, 0.0f), m_rig.audio->GetListener(1).position);

    // The client's end takes its listeners with it.
    m_client = nullptr;
    EXPECT_EQ(0u, m_rig.audio->GetListenerCount());
}

TEST_F(SoundClientTest, SoundAndMusicMessages)
{
    m_client->RegisterConsoleCommands();
    const UtfString beep("beep");
    const uint32_t none = Entity::INVALID_ID;
    const struct
    {
        uint8_t action;
        uint32_t entity;
        size_t queued;
        size_t requests;
    } cases[] = {{0, none, 1, 0}, {0, 7, 0, 1}, {1, none, 0, 0}, {1, 7, 0, 0}, {2, none, 0, 0}, {2, 7, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.action) + " " + std::to_string(c.entity));
        Tarvik::SoundMsg message(c.action, c.entity, beep, UtfString());
        m_client->HandleMessage(message);
        EXPECT_EQ(c.queued, m_rig.library->GetQueuedCount());
        EXPECT_EQ(c.requests, m_sounds->GetRequests().size());
        m_rig.library->ProcessQueue();
        m_sounds->ProcessRequests();
    }

    // A stop without an entity stops every instance.
    IntrusivePtr<AudioSource> playing = m_rig.library->Play(IdString("beep"), AudioBus::SFX);
    ASSERT_TRUE(playing);
    Tarvik::SoundMsg stop(Tarvik::SoundMsg::STOP, none, beep, UtfString());
    m_client->HandleMessage(stop);
    EXPECT_NE(AudioSource::PLAYING, playing->GetState());

    Tarvik::MusicPlaylistChangeMsg playlist(UtfString("battle"));
    Tarvik::MusicVolumeMsg volume(0.5f);
    Tarvik::MusicPauseMsg pause;
    Tarvik::MusicResumeMsg resume;
    for (Cms::Message* message : std::vector<Cms::Message*>{&playlist, &volume, &pause, &resume})
        m_client->HandleMessage(*message);
    EXPECT_EQ((std::vector<std::string>{"select battle " + std::to_string(2.0f), "resume",
                                        "volume " + std::to_string(0.5f), "pause", "resume"}),
              m_music->calls);
}

TEST_F(SoundClientTest, OverriderLowersEffectsOnlyBelowTheirVolumeAndRestoresThem)
{
    const struct
    {
        const char* sfx;
        const char* dialog;
        float during;
        float after;
    } cases[] = {{"0.5", "0.8", 0.3f, 0.5f}, {"1.0", "0.8", 0.8f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sfx);
        m_config->Set("volume_sfx", c.sfx);
        m_config->Set("dialog_max_volume_sfx", c.dialog);
        m_rig.audio->SetSfxVolume(0.3f);
        m_music->calls.clear();
        Tarvik::BackgroundSoundOverrider::Enable(m_rig.library.get());
        EXPECT_FLOAT_EQ(c.during, m_rig.audio->GetSfxVolume());
        Tarvik::BackgroundSoundOverrider::Disable(m_rig.library.get());
        EXPECT_FLOAT_EQ(c.after, m_rig.audio->GetSfxVolume());
        EXPECT_EQ((std::vector<std::string>{"begin dialog", "end dialog"}), m_music->calls);
    }
}

TEST_F(SoundClientTest, PlayMessageGivesTheEntityTheSound)
{
    IntrusivePtr<EntitiesState> state(new EntitiesState());
    const Entity entity = Entity::Make(3, 0);
    ASSERT_NE(nullptr, state->Add<PositionComp>(entity));
    IntrusivePtr<Tarvik::SoundServer> server(new Tarvik::SoundServer(state.get(), m_rig.library.get()));
    EXPECT_STREQ("SoundServer", server->GetTypeName());
    // Ids from a peer that name no live entity (never made, or an older
    // generation of a live one) are refused: no entity comes into being.
    for (const Entity stranger : {Entity::Make(4, 0), Entity::Make(3, 1)})
    {
        Tarvik::PlayMsg play(stranger.id, UtfString("beep"));
        server->HandleMessage(play);
        EXPECT_FALSE(state->HasEntity(stranger));
    }
    EXPECT_EQ(1u, state->GetEntityCount());
    Tarvik::PlayMsg first(entity.id, UtfString("beep"));
    Tarvik::PlayMsg second(entity.id, UtfString("hum"));
    server->HandleMessage(first);
    server->HandleMessage(second);
    const SoundComp* component = state->Get<SoundComp>(entity);
    ASSERT_NE(nullptr, component);
    ASSERT_EQ(2u, component->m_sounds.size());
    EXPECT_EQ(IdString("beep"), component->m_sounds[0].m_name);
    EXPECT_EQ(IdString("hum"), component->m_sounds[1].m_name);
    EXPECT_TRUE(component->m_sounds[0].m_startName.IsEmpty());
    EXPECT_TRUE(component->m_sounds[0].m_endName.IsEmpty());
}
} // namespace
