// labels: unit
// The mission's sound requests from the sound server through its router to
// the sound client, on a library that notes its calls: what each request
// does and when, the sounds a stop takes off an entity's component, and the
// component that goes with its last sound.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/SoundCallLog.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/sound/SoundClient.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/SoundComp.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using Varn::Entity;
using Varn::IdString;
using Varn::SoundComp;
using Varn::UtfString;

class SoundMessagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Varn::RegisterEntityTypes(); }

    SoundMessagesTest()
    {
        m_config = Varn::Config::Acquire();
        m_sounds.rig.Define("voice", {"voice_a.wav", "voice_b.wav"});
        m_sounds.rig.PutWav("voice_a.wav", 0.5);
        m_sounds.rig.PutWav("voice_b.wav", 1.25);
        m_sounds.rig.Define("beep", {"beep.wav"});
        m_sounds.rig.cache->PrecacheAll();
        m_entitySounds.reset(new Varn::SoundManager(m_sounds.library.get(), &m_nodes, nullptr, nullptr));
        m_server = new Tarvik::SoundServer(m_state.get(), m_sounds.library.get());
        m_client = new Tarvik::SoundClient(m_sounds.library.get(), m_entitySounds.get());
        m_client->RegisterConsoleCommands();
        m_router->RegisterNode(m_server.get());
        m_router->RegisterNode(m_client.get());
        m_state->Add<Varn::PositionComp>(ENTITY);
        m_sounds.Take();
    }
    ~SoundMessagesTest() override
    {
        m_router->UnregisterNode(m_client.get());
        m_router->UnregisterNode(m_server.get());
        m_client = nullptr;
        m_server = nullptr;
        m_entitySounds.reset();
        m_config = nullptr;
        Varn::Config::Release();
    }

    static constexpr Entity ENTITY = Entity::Make(3, 0);

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::RecordingSounds m_sounds;
    Varn::NodeManager m_nodes{nullptr};
    std::unique_ptr<Varn::SoundManager> m_entitySounds;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state{new Varn::EntitiesState()};
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::SoundServer> m_server;
    Varn::IntrusivePtr<Tarvik::SoundClient> m_client;
};

TEST_F(SoundMessagesTest, RequestsReachTheClientAtTheRoutersNextUpdate)
{
    using Server = Tarvik::SoundServer;
    const struct
    {
        const char* what;
        std::function<void(Server&)> call;
        std::vector<std::string> updated;
    } CASES[] = {
        {"play", [](Server& s) { s.Play(UtfString("beep")); }, {"queue beep"}},
        {"stop without an entity", [](Server& s) { s.Stop(Entity::INVALID_ID, UtfString("beep")); },
         {"stop all beep"}},
        // A new playlist also ends a pause.
        {"playlist", [](Server& s) { s.ChangePlaylist(UtfString("music/mission")); },
         {"playlist music/mission 2", "resume"}},
        {"pause", [](Server& s) { s.PauseMusic(); }, {"pause"}},
        {"sv_pause_music", [](Server& s) { s.OnPauseMusicCmd(nullptr, Varn::Vector<UtfString>{UtfString("x")}); },
         {"pause"}},
        {"ears", [](Server& s) { s.SetEarsMode(IdString("ship")); }, {}},
    };
    for (const auto& c : CASES)
    {
        c.call(*m_server);
        EXPECT_TRUE(m_sounds.Take().empty()) << c.what;
        m_router->Update(0.0f);
        EXPECT_EQ(m_sounds.Take(), c.updated) << c.what;
    }
    EXPECT_EQ(Tarvik::SoundClient::EARS_SHIP, m_client->GetEarsModel());
    EXPECT_TRUE(m_server->GetPlaylist() == "music/mission");
}

TEST_F(SoundMessagesTest, TheMusicVolumeIsClampedWithinTheCall)
{
    Varn::AudioBase& audio = *m_sounds.rig.audio;
    const struct
    {
        float asked;
        float bus;
    } CASES[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : CASES)
    {
        m_server->SetMusicVolume(c.asked);
        EXPECT_FLOAT_EQ(audio.GetMusicVolume(), c.bus) << c.asked;
    }
}

TEST_F(SoundMessagesTest, MessagesOfOtherKindsAndEntitySoundsLeaveTheLibraryAlone)
{
    const size_t requests = m_entitySounds->GetRequests().size();
    Tarvik::SoundMsg odd(2, Entity::INVALID_ID, UtfString("beep"), UtfString());
    m_client->HandleMessage(odd);
    Tarvik::SoundMsg oddOnEntity(2, ENTITY.id, UtfString("beep"), UtfString());
    m_client->HandleMessage(oddOnEntity);
    EXPECT_TRUE(m_sounds.Take().empty());
    EXPECT_EQ(m_entitySounds->GetRequests().size(), requests);
    Tarvik::SoundMsg onEntity(Tarvik::SoundMsg::PLAY, ENTITY.id, UtfString("beep"), UtfString());
    m_client->HandleMessage(onEntity);
    EXPECT_TRUE(m_sounds.Take().empty());
    EXPECT_EQ(m_entitySounds->GetRequests().size(), requests + 1);
}

TEST_F(SoundMessagesTest, TheDurationIsTheLongestFile)
{
    EXPECT_NEAR(m_server->GetSoundDuration(IdString("voice")), 1.25f, 1e-3f);
    EXPECT_NEAR(m_server->GetSoundDuration(IdString("beep")), 0.1f, 1e-3f);
    EXPECT_EQ(m_server->GetSoundDuration(IdString("nothing")), 0.0f);
    m_router->Update(0.0f);
    EXPECT_TRUE(m_sounds.Take().empty()) << "nothing is delivered";
}

TEST_F(SoundMessagesTest, StopTakesTheSoundOffTheEntity)
{
    struct Names
    {
        const char* name;
        const char* start;
        const char* end;
    };
    const struct
    {
        const char* what;
        std::vector<Names> sounds;
        size_t boneSounds;
        const char* key;
        std::vector<std::string> left;
        bool kept;
        bool logged;
    } CASES[] = {
        {"the last sound", {{"hum", "", ""}}, 0, "hum", {}, false, false},
        {"by the second word", {{"a", "hum", ""}, {"b", "", ""}}, 0, "hum", {"b"}, true, false},
        {"by the third word, later ones move up", {{"a", "", ""}, {"b", "", "hum"}, {"c", "", ""}}, 0, "hum",
         {"a", "c"}, true, false},
        {"only the first match", {{"hum", "", ""}, {"x", "hum", ""}}, 0, "hum", {"x"}, true, false},
        {"bone sounds keep the component", {{"hum", "", ""}}, 1, "hum", {}, true, false},
        {"a key it lacks", {{"a", "", ""}}, 0, "hum", {"a"}, true, true},
        {"already empty", {}, 0, "hum", {}, false, true},
    };
    for (const auto& c : CASES)
    {
        SoundComp* component = m_state->GetOrAdd<SoundComp>(ENTITY);
        ASSERT_NE(component, nullptr);
        component->m_sounds.clear();
        component->m_boneSounds.clear();
        for (const Names& names : c.sounds)
        {
            SoundComp::Sound sound;
            sound.m_name = IdString(names.name);
            sound.m_startName = *names.start != '\0' ? IdString(names.start) : IdString();
            sound.m_endName = *names.end != '\0' ? IdString(names.end) : IdString();
            component->m_sounds.push_back(sound);
        }
        component->m_boneSounds.resize(c.boneSounds);
        LogCapture log;
        m_server->Stop(ENTITY.id, UtfString(c.key));
        const std::string logged = log.Take();
        EXPECT_EQ(logged.find("SoundComp: Could not find: hum. Unable to remove.") != std::string::npos, c.logged)
            << c.what << ": " << logged;
        const SoundComp* after = m_state->Get<SoundComp>(ENTITY);
        EXPECT_EQ(after != nullptr, c.kept) << c.what;
        if (after != nullptr)
        {
            std::vector<std::string> left;
            for (const SoundComp::Sound& sound : after->m_sounds)
                left.emplace_back(sound.m_name.GetString());
            EXPECT_EQ(left, c.left) << c.what;
        }
        // The stop goes to the entity sound system, not the library.
        m_router->Update(0.0f);
        EXPECT_TRUE(m_sounds.Take().empty()) << c.what;
    }
    // An entity without a component: nothing logged, the stop still goes out.
    LogCapture log;
    m_server->Stop(Entity::INVALID_ID, UtfString("hum"));
    m_server->Stop(Entity::Make(9, 0).id, UtfString("hum"));
    EXPECT_EQ(log.Take(), "");
    m_router->Update(0.0f);
    EXPECT_EQ(m_sounds.Take(), std::vector<std::string>{"stop all hum"});
}
} // namespace
