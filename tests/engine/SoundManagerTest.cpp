// labels: unit
// The entity sound manager over a recording sound library: requests queued
// from sound components, played a tick later in the direct or the virtual
// scene, stopped on request or with their entity, and found by game code.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScene.h"
#include "varn/sound/VirtualSoundScene.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
// Hands out sources that are slots of its own (never dereferenced as sources
// by the engine) and records what is done to them.
class RecordingLibrary : public SoundLibrary
{
public:
    struct Slot
    {
        IdString sound;
        Vec3 position;
        bool oneShot = false;
        bool stopped = false;
        bool released = false;
        bool paused = false;
        float factor = 1.0f;
    };

    AudioSource* PlayAt(IdString sound, const Vec3& position) override { return Add(sound, position, true); }
    AudioSource* Play(const SoundDb::SoundDef& def, const Vec3& position) override
    {
        return Add(def.m_name, position, false);
    }
    void Stop(AudioSource* source) override { SlotOf(source).stopped = true; }
    void Release(AudioSource* source) override { SlotOf(source).released = true; }
    void Pause(AudioSource* source) override { SlotOf(source).paused = true; }
    void Resume(AudioSource* source) override { SlotOf(source).paused = false; }
    void SetPosition(AudioSource* source, const Vec3& position) override
    {
        SlotOf(source).position = position;
    }
    void SetFactor(AudioSource* source, float factor) override { SlotOf(source).factor = factor; }

    static Slot& SlotOf(AudioSource* source) { return *reinterpret_cast<Slot*>(source); }
    // The slots of a sound, in the order they were started.
    std::vector<Slot*> Of(const char* sound)
    {
        std::vector<Slot*> found;
        for (Slot& slot : m_slots)
            if (slot.sound == IdString(sound))
                found.push_back(&slot);
        return found;
    }

private:
    AudioSource* Add(IdString sound, const Vec3& position, bool oneShot)
    {
        m_slots.push_back(Slot());
        m_slots.back().sound = sound;
        m_slots.back().position = position;
        m_slots.back().oneShot = oneShot;
        return reinterpret_cast<AudioSource*>(&m_slots.back());
    }

    std::deque<Slot> m_slots;
};

class SoundManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterEntityTypes();
        SoundDb::CreateInstance();
        SoundDb& db = *SoundDb::Instance();
        for (const char* name : {"engine", "engine_start", "engine_end", "hum", "wind"})
            db.AddSoundDef(IdString(name));
        db.AddSoundDef(IdString("crowd"))->m_group = IdString("ambience");
        db.AddGroupDef(IdString("ambience"))->m_type = SoundGroupType::VIRTUAL;
    }
    static void TearDownTestSuite() { SoundDb::DestroyInstance(); }

    SoundManagerTest()
    {
        WorldSetup setup;
        setup.soundLibrary = &m_library;
        m_world = new World(setup);
        m_sounds = m_world->GetSoundManager();
    }

    Entity MakeEntity(const Vec3& position)
    {
        Math::Transform transform;
        transform.position = position;
        return m_world->CreateRootNodeEntity(transform);
    }

    // Destroys the entity and runs the tick that announces it.
    void DestroyAndTick(Entity entity)
    {
        m_world->DestroyEntity(entity);
        Tick();
    }
    void Tick()
    {
        m_world->GetEntityManager()->PublishDestroyed(*m_world->GetEventManager());
        m_world->Update(0.033);
    }

    static SoundComp EngineSounds()
    {
        SoundComp component;
        SoundComp::Sound sound;
        sound.m_name = IdString("engine");
        sound.m_startName = IdString("engine_start");
        sound.m_endName = IdString("engine_end");
        component.m_sounds.push_back(sound);
        return component;
    }

    RecordingLibrary m_library;
    IntrusivePtr<World> m_world;
    SoundManager* m_sounds = nullptr;
};

TEST_F(SoundManagerTest, StartSoundIsQueuedRightAfterItsSoundAndBothPlayNextTick)
{
    const Entity entity = MakeEntity(Vec3(1.0f, 2.0f, 3.0f));
    const SoundComp component = EngineSounds();
    m_sounds->AddSounds(&component, entity);

    const Vector<SoundManager::SoundRequest>& requests = m_sounds->GetRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(requests[0].m_requestId + 1, requests[1].m_requestId);
    EXPECT_EQ(IdString("engine_end"), requests[0].m_endSound);
    EXPECT_TRUE(requests[1].m_endSound.IsEmpty());
    EXPECT_TRUE(m_library.Of("engine").empty());

    Tick();
    EXPECT_TRUE(m_sounds->GetRequests().empty());
    EXPECT_EQ(2u, m_sounds->GetActiveSounds().size());
    ASSERT_EQ(1u, m_library.Of("engine").size());
    EXPECT_EQ(1u, m_library.Of("engine_start").size());
    EXPECT_FLOAT_EQ(2.0f, m_library.Of("engine")[0]->position.y);
}

TEST_F(SoundManagerTest, NullOrEmptyComponentQueuesNothing)
{
    const Entity entity = MakeEntity(Vec3());
    const SoundComp empty;
    m_sounds->AddSounds(nullptr, entity);
    m_sounds->AddSounds(&empty, entity);
    EXPECT_TRUE(m_sounds->GetRequests().empty());
}

TEST_F(SoundManagerTest, SoundsFromTheEntityTakeItsComponentAway)
{
    const Entity entity = MakeEntity(Vec3());
    IntrusivePtr<EntitiesState> state = m_world->GetEntitiesState();
    *state->Add<SoundComp>(entity) = EngineSounds();
    m_sounds->AddSoundsFromEntity(*state, entity);
    EXPECT_EQ(2u, m_sounds->GetRequests().size());
    EXPECT_EQ(nullptr, state->Get<SoundComp>(entity));
}

// The sound itself is released without a stop: a one-shot started just before
// plays out; the end sound plays once where the emitter was.
TEST_F(SoundManagerTest, DestroyedEntityPlaysItsEndSoundOnceWhereTheSoundWas)
{
    const Entity entity = MakeEntity(Vec3(5.0f, 0.0f, -2.0f));
    const SoundComp component = EngineSounds();
    m_sounds->AddSounds(&component, entity);
    Tick();
    RecordingLibrary::Slot* engine = m_library.Of("engine")[0];

    DestroyAndTick(entity);
    EXPECT_TRUE(m_sounds->GetActiveSounds().empty());
    EXPECT_TRUE(engine->released);
    EXPECT_FALSE(engine->stopped);
    EXPECT_FALSE(m_library.Of("engine_start")[0]->stopped);
    const std::vector<RecordingLibrary::Slot*> endSounds = m_library.Of("engine_end");
    ASSERT_EQ(1u, endSounds.size());
    EXPECT_TRUE(endSounds[0]->oneShot);
    EXPECT_TRUE(endSounds[0]->released);
    EXPECT_FLOAT_EQ(5.0f, endSounds[0]->position.x);
    EXPECT_FLOAT_EQ(-2.0f, endSounds[0]->position.z);

    Tick();
    EXPECT_EQ(1u, m_library.Of("engine_end").size());
}

TEST_F(SoundManagerTest, RequestedStopStopsTheSourceAndQueuesTheEndSound)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    Tick();
    // Without the end sound the four values do not match: nothing stops.
    m_sounds->StopSound(IdString("engine"), entity, IdString(), IdString());
    EXPECT_EQ(1u, m_sounds->GetActiveSounds().size());

    m_sounds->StopSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    EXPECT_TRUE(m_library.Of("engine")[0]->stopped);
    ASSERT_EQ(1u, m_sounds->GetRequests().size());
    EXPECT_EQ(IdString("engine_end"), m_sounds->GetRequests()[0].m_sound);
    EXPECT_EQ(entity, m_sounds->GetRequests()[0].m_entity);
    EXPECT_TRUE(m_library.Of("engine_end").empty());
    Tick();
    EXPECT_EQ(1u, m_library.Of("engine_end").size());
}

TEST_F(SoundManagerTest, EverySoundOfADestroyedEntityStops)
{
    const Entity kept = MakeEntity(Vec3());
    const Entity doomed = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("hum"), doomed, IdString(), IdString());
    m_sounds->QueueSound(IdString("wind"), kept, IdString(), IdString());
    m_sounds->QueueSound(IdString("crowd"), doomed, IdString(), IdString());
    Tick();
    ASSERT_EQ(3u, m_sounds->GetActiveSounds().size());
    DestroyAndTick(doomed);
    ASSERT_EQ(1u, m_sounds->GetActiveSounds().size());
    EXPECT_EQ(kept, m_sounds->GetActiveSounds()[0].m_entity);
    EXPECT_EQ(0u, m_sounds->GetVirtualSoundScene().GetSoundCount());
    EXPECT_EQ(1u, m_sounds->GetSoundScene().GetSoundCount());
}

TEST_F(SoundManagerTest, FindSourceOnlyForPlayingDirectSounds)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("hum"), entity, IdString(), IdString());
    m_sounds->QueueSound(IdString("crowd"), entity, IdString(), IdString());
    EXPECT_EQ(nullptr, m_sounds->FindSource(IdString("hum"), entity, IdString()));
    Tick();
    AudioSource* hum = m_sounds->FindSource(IdString("hum"), entity, IdString());
    ASSERT_NE(nullptr, hum);
    EXPECT_EQ(m_library.Of("hum")[0], &RecordingLibrary::SlotOf(hum));
    EXPECT_FALSE(m_library.Of("crowd").empty());
    EXPECT_EQ(nullptr, m_sounds->FindSource(IdString("crowd"), entity, IdString()));
    EXPECT_EQ(SoundManager::SCENE_VIRTUAL, m_sounds->GetActiveSounds()[1].m_scene);
}

TEST_F(SoundManagerTest, StopAllDropsQueuedRequestsAndPlaysNoEndSound)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    Tick();
    m_sounds->QueueSound(IdString("hum"), entity, IdString(), IdString());
    m_sounds->StopAll();
    EXPECT_TRUE(m_sounds->GetActiveSounds().empty());
    EXPECT_TRUE(m_sounds->GetRequests().empty());
    EXPECT_TRUE(m_library.Of("engine")[0]->stopped);
    Tick();
    EXPECT_TRUE(m_library.Of("hum").empty());
    EXPECT_TRUE(m_library.Of("engine_end").empty());
}

TEST_F(SoundManagerTest, PauseAndResumeReachTheSourcesOnly)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("hum"), entity, IdString(), IdString());
    m_sounds->QueueSound(IdString("crowd"), entity, IdString(), IdString());
    Tick();
    m_sounds->QueueSound(IdString("wind"), entity, IdString(), IdString());
    m_sounds->PauseScenes();
    EXPECT_TRUE(m_library.Of("hum")[0]->paused);
    EXPECT_TRUE(m_library.Of("crowd")[0]->paused);
    m_sounds->ResumeScenes();
    EXPECT_FALSE(m_library.Of("hum")[0]->paused);
    EXPECT_EQ(2u, m_sounds->GetActiveSounds().size());
    EXPECT_EQ(1u, m_sounds->GetRequests().size());
}

TEST_F(SoundManagerTest, SoundsFollowTheirNodeAndTakeTheFactor)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("hum"), entity, IdString(), IdString());
    Tick();
    m_world->GetNode(entity)->SetPosition(Vec3(0.0f, 9.0f, 0.0f));
    m_sounds->SetFactor(0.25f);
    Tick();
    EXPECT_FLOAT_EQ(9.0f, m_library.Of("hum")[0]->position.y);
    EXPECT_FLOAT_EQ(0.25f, m_library.Of("hum")[0]->factor);
}

TEST_F(SoundManagerTest, RequestsTheDirectSceneCannotPlaceAreDropped)
{
    const Entity entity = MakeEntity(Vec3());
    const Entity bare = m_world->CreateEntity();
    const std::string before = VarnTest::LogText();
    m_sounds->QueueSound(IdString("hum"), bare, IdString(), IdString());
    m_sounds->QueueSound(IdString("hum"), entity, IdString("hand"), IdString());
    Tick();
    EXPECT_TRUE(m_sounds->GetActiveSounds().empty());
    EXPECT_TRUE(m_library.Of("hum").empty());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("lack of entity"));
    EXPECT_NE(std::string::npos, log.find("lack of skeleton"));
}
} // namespace
