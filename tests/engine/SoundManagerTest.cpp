// labels: unit
// The entity sound manager and its two scenes in a world, over a sound
// library on the recording back end: requests queued from sound components
// and played a tick later on an emitter that follows the entity's node or
// bone, or shared with near instances through a virtual emitter; sounds
// stopped on request or with their entity; finished sounds leaving one tick
// after they were found; looping sounds written back for a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SoundLibraryRig.h"
#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/graphics/Skeleton.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/sound/SoundScene.h"
#include "varn/sound/VirtualEmitterScene.h"

using namespace Varn;
using Quat = Math::Quaternion<float>;
using Vec3 = Math::Vector3<float>;

namespace
{
void ExpectNear(const Vec3& expected, const Vec3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

class CompletingLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

class SoundManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    SoundManagerTest()
    {
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new CompletingLoader());
        for (const char* name : {"engine", "engine_start", "engine_end", "wind"})
            Define(name);
        Define("hum").m_looping = true;
        Define("crowd", "ambience");
        Define("chant", "ambience").m_looping = true;
        Define("buzz", "swarm");
        SoundGroupDef& ambience = *SoundDb::Instance()->AddGroupDef(IdString("ambience"));
        ambience.m_type = SoundGroupType::VIRTUAL;
        ambience.m_patternRange = 5.0f;
        // No range given: the default -1 still merges what is within 1 unit.
        SoundDb::Instance()->AddGroupDef(IdString("swarm"))->m_type = SoundGroupType::VIRTUAL;
        m_rig.cache->PrecacheAll();

        WorldSetup setup;
        setup.soundLibrary = m_rig.library.get();
        m_world = new World(setup);
        m_sounds = m_world->GetSoundManager();
    }
    ~SoundManagerTest() override
    {
        m_world = nullptr;
        SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    SoundDef& Define(const char* name, const char* group = "")
    {
        const std::string path = std::string("sound/") + name + ".wav";
        return m_rig.Define(name, {path.c_str()}, false, group);
    }

    Entity MakeEntity(const Vec3& position)
    {
        Math::Transform transform;
        transform.position = position;
        return m_world->CreateRootNodeEntity(transform);
    }

    // A skeleton with a bone "arm" 2 units along X of the entity's node.
    void GiveSkeleton(Entity entity)
    {
        IntrusivePtr<Skeleton> skeleton =
            SkeletonResourceManager::Instance()->CreateSkeleton("skeletons/arm");
        skeleton->Load();
        skeleton->AddBone(0, "root", Vec3(0, 0, 0), Quat());
        skeleton->AddBone(1, "arm", Vec3(2, 0, 0), Quat(), 0);
        ASSERT_NE(nullptr, m_world->GetSkeletonManager()->CreateSkeleton(entity, skeleton->GetHandle()));
    }

    void Tick()
    {
        m_world->GetEntityManager()->PublishDestroyed(*m_world->GetEventManager());
        m_world->Update(0.033);
    }
    void DestroyAndTick(Entity entity)
    {
        m_world->DestroyEntity(entity);
        Tick();
    }
    void Queue(const char* sound, Entity entity, const char* bone = "")
    {
        m_sounds->QueueSound(IdString(sound), entity, *bone != '\0' ? IdString(bone) : IdString(),
                             IdString());
    }

    // The bone-emitter scene's sounds of a definition, in scene order.
    std::vector<EmitterSound*> Playing(const char* sound)
    {
        std::vector<EmitterSound*> found;
        for (EmitterSound* entry : m_sounds->GetSoundScene().GetSounds())
            if (entry->m_sound == IdString(sound))
                found.push_back(entry);
        return found;
    }
    // Every source of the definition the back end has an emitter for.
    std::vector<std::pair<AudioEmitter*, AudioSource*>> Heard(const char* sound)
    {
        std::vector<std::pair<AudioEmitter*, AudioSource*>> found;
        for (const auto& entry : m_rig.audio->GetEmitters())
            for (const IntrusivePtr<AudioSource>& source : entry.second->GetSources())
                if (source->GetDef() != nullptr && source->GetDef()->m_name == IdString(sound))
                    found.emplace_back(entry.second.get(), source.get());
        return found;
    }
    const Vector<UniquePtr<VirtualEmitter>>& Virtual(const char* sound)
    {
        static const Vector<UniquePtr<VirtualEmitter>> none;
        const Vector<UniquePtr<VirtualEmitter>>* list =
            m_sounds->GetVirtualEmitterScene().GetEmitters(IdString(sound));
        return list != nullptr ? *list : none;
    }
    std::vector<uint32_t> Channel7()
    {
        uint64_t bytes = 0;
        const uint32_t* ids = static_cast<const uint32_t*>(
            m_world->GetEventManager()->BeginRead(SoundScene::EVENT_CHANNEL, bytes));
        std::vector<uint32_t> out(ids, ids + (ids != nullptr ? bytes / 4 : 0));
        m_world->GetEventManager()->EndRead(SoundScene::EVENT_CHANNEL);
        return out;
    }

    VarnTest::SoundLibraryRig m_rig;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<World> m_world;
    SoundManager* m_sounds = nullptr;
};

TEST_F(SoundManagerTest, StartSoundIsQueuedRightAfterItsSoundAndBothPlayNextTick)
{
    const Entity entity = MakeEntity(Vec3(1.0f, 2.0f, 3.0f));
    SoundComp component;
    SoundComp::Sound sound{IdString("engine"), IdString("engine_start"), IdString("engine_end")};
    component.m_sounds.push_back(sound);
    m_sounds->AddSounds(&component, entity);

    const Vector<SoundManager::SoundRequest>& requests = m_sounds->GetRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(requests[0].m_requestId + 1, requests[1].m_requestId);
    EXPECT_EQ(IdString("engine_end"), requests[0].m_endSound);
    EXPECT_TRUE(requests[1].m_endSound.IsEmpty());
    EXPECT_TRUE(Heard("engine").empty());

    Tick();
    EXPECT_TRUE(m_sounds->GetRequests().empty());
    EXPECT_EQ(2u, m_sounds->GetActiveSounds().size());
    ASSERT_EQ(1u, Heard("engine").size());
    EXPECT_EQ(1u, Heard("engine_start").size());
    ExpectNear(Vec3(1.0f, 2.0f, 3.0f), Heard("engine")[0].first->GetPosition());
    EXPECT_EQ(AudioSource::PLAYING, Heard("engine")[0].second->GetState());

    // A null or empty component queues nothing.
    const SoundComp empty;
    m_sounds->AddSounds(nullptr, entity);
    m_sounds->AddSounds(&empty, entity);
    EXPECT_TRUE(m_sounds->GetRequests().empty());
}

TEST_F(SoundManagerTest, SoundsFromTheEntityTakeItsComponentAway)
{
    const Entity entity = MakeEntity(Vec3());
    IntrusivePtr<EntitiesState> state = m_world->GetEntitiesState();
    state->Add<SoundComp>(entity)->m_sounds.push_back(
        SoundComp::Sound{IdString("hum"), IdString(), IdString()});
    m_sounds->AddSoundsFromEntity(*state, entity);
    EXPECT_EQ(1u, m_sounds->GetRequests().size());
    EXPECT_EQ(nullptr, state->Get<SoundComp>(entity));
}

// The sound itself is let go without a stop: the one-shot plays out; the end
// sound plays once where the emitter was.
TEST_F(SoundManagerTest, DestroyedEntityPlaysItsEndSoundOnceWhereTheSoundWas)
{
    const Entity entity = MakeEntity(Vec3(5.0f, 0.0f, -2.0f));
    m_sounds->QueueSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    Queue("hum", entity);
    Tick();
    AudioSource* engine = Heard("engine")[0].second;
    IntrusivePtr<AudioSource> hum = Playing("hum")[0]->m_source;

    DestroyAndTick(entity);
    EXPECT_TRUE(m_sounds->GetActiveSounds().empty());
    EXPECT_EQ(0u, m_sounds->GetSoundScene().GetSoundCount());
    EXPECT_EQ(AudioSource::PLAYING, engine->GetState());
    EXPECT_EQ(AudioSource::STOPPED, hum->GetState());
    const auto endSounds = Heard("engine_end");
    ASSERT_EQ(1u, endSounds.size());
    ExpectNear(Vec3(5.0f, 0.0f, -2.0f), endSounds[0].first->GetPosition());
    EXPECT_TRUE(endSounds[0].first->IsAutoRelease());

    Tick();
    EXPECT_EQ(1u, Heard("engine_end").size());
}

TEST_F(SoundManagerTest, RequestedStopStopsTheSourceAndQueuesTheEndSound)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    Tick();
    IntrusivePtr<AudioSource> engine = Playing("engine")[0]->m_source;
    // Without the end sound the four values do not match: nothing stops.
    m_sounds->StopSound(IdString("engine"), entity, IdString(), IdString());
    EXPECT_EQ(1u, m_sounds->GetActiveSounds().size());

    m_sounds->StopSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    EXPECT_EQ(AudioSource::STOPPED, engine->GetState());
    EXPECT_TRUE(Playing("engine").empty());
    ASSERT_EQ(1u, m_sounds->GetRequests().size());
    EXPECT_EQ(IdString("engine_end"), m_sounds->GetRequests()[0].m_sound);
    EXPECT_TRUE(Heard("engine_end").empty());
    Tick();
    EXPECT_EQ(1u, Playing("engine_end").size());
}

TEST_F(SoundManagerTest, FindSourceOnlyForPlayingDirectSounds)
{
    const Entity entity = MakeEntity(Vec3());
    Queue("wind", entity);
    Queue("crowd", entity);
    EXPECT_EQ(nullptr, m_sounds->FindSource(IdString("wind"), entity, IdString()));
    Tick();
    AudioSource* wind = m_sounds->FindSource(IdString("wind"), entity, IdString());
    ASSERT_NE(nullptr, wind);
    EXPECT_EQ(Playing("wind")[0]->m_source.get(), wind);
    ASSERT_EQ(1u, Virtual("crowd").size());
    EXPECT_EQ(nullptr, m_sounds->FindSource(IdString("crowd"), entity, IdString()));
}

TEST_F(SoundManagerTest, StopAllDropsQueuedRequestsAndPlaysNoEndSound)
{
    const Entity entity = MakeEntity(Vec3());
    m_sounds->QueueSound(IdString("engine"), entity, IdString(), IdString("engine_end"));
    Queue("chant", entity);
    Tick();
    IntrusivePtr<AudioSource> engine = Playing("engine")[0]->m_source;
    IntrusivePtr<AudioSource> chant = Virtual("chant")[0]->GetSource();
    Queue("wind", entity);
    m_sounds->StopAll();
    EXPECT_TRUE(m_sounds->GetActiveSounds().empty());
    EXPECT_TRUE(m_sounds->GetRequests().empty());
    EXPECT_EQ(AudioSource::STOPPED, engine->GetState());
    Tick();
    EXPECT_TRUE(Heard("wind").empty());
    EXPECT_TRUE(Heard("engine_end").empty());
    // The virtual emitter lost its last member: its looping voice stops.
    EXPECT_TRUE(Virtual("chant").empty());
    EXPECT_EQ(AudioSource::STOPPED, chant->GetState());
}

TEST_F(SoundManagerTest, PauseAndResumeReachTheSourcesOnly)
{
    const Entity entity = MakeEntity(Vec3());
    Queue("hum", entity);
    Queue("chant", entity);
    Tick();
    Tick();
    Queue("wind", entity);
    IntrusivePtr<AudioSource> hum = Playing("hum")[0]->m_source;
    IntrusivePtr<AudioSource> chant = Virtual("chant")[0]->GetSource();
    m_sounds->PauseScenes();
    EXPECT_EQ(AudioSource::PAUSED, hum->GetState());
    EXPECT_EQ(AudioSource::PAUSED, chant->GetState());
    m_sounds->ResumeScenes();
    EXPECT_EQ(AudioSource::PLAYING, hum->GetState());
    EXPECT_EQ(AudioSource::PLAYING, chant->GetState());
    EXPECT_EQ(2u, m_sounds->GetActiveSounds().size());
    EXPECT_EQ(1u, m_sounds->GetRequests().size());
}

TEST_F(SoundManagerTest, SoundsFollowTheirNodeOrBoneAndTakeTheFactor)
{
    const Entity entity = MakeEntity(Vec3(0.0f, 0.0f, 1.0f));
    GiveSkeleton(entity);
    Queue("hum", entity);
    Queue("wind", entity, "arm");
    Tick();
    EmitterSound* hum = Playing("hum")[0];
    EmitterSound* wind = Playing("wind")[0];
    EXPECT_EQ(IdString("arm"), wind->m_bone);
    ExpectNear(Vec3(2.0f, 0.0f, 1.0f), wind->m_emitter->GetPosition());

    m_world->GetNode(entity)->SetPosition(Vec3(0.0f, 9.0f, 0.0f));
    m_sounds->SetFactor(0.25f);
    Tick();
    ExpectNear(Vec3(0.0f, 9.0f, 0.0f), hum->m_emitter->GetPosition());
    ExpectNear(Vec3(2.0f, 9.0f, 0.0f), wind->m_emitter->GetPosition());
    EXPECT_FLOAT_EQ(0.25f, hum->m_source->GetVolume());
}

TEST_F(SoundManagerTest, MissingEntitySkeletonOrBone)
{
    const Entity bare = m_world->CreateEntity();
    const Entity plain = MakeEntity(Vec3(3.0f, 0.0f, 0.0f));
    const Entity boned = MakeEntity(Vec3(0.0f, 4.0f, 0.0f));
    GiveSkeleton(boned);
    const std::string before = VarnTest::LogText();
    Queue("wind", bare);
    Queue("hum", plain, "hand");
    Queue("engine", boned, "hand");
    Tick();
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("lack of entity"));
    EXPECT_NE(std::string::npos, log.find("lack of skeleton"));
    EXPECT_NE(std::string::npos, log.find("lack of bone: hand"));
    // Without the entity nothing is recorded; without the bone the sound
    // plays at the node.
    EXPECT_EQ(2u, m_sounds->GetActiveSounds().size());
    EXPECT_TRUE(Heard("wind").empty());
    ASSERT_EQ(1u, Playing("hum").size());
    EXPECT_TRUE(Playing("hum")[0]->m_bone.IsEmpty());
    ExpectNear(Vec3(3.0f, 0.0f, 0.0f), Playing("hum")[0]->m_emitter->GetPosition());
    ExpectNear(Vec3(0.0f, 4.0f, 0.0f), Playing("engine")[0]->m_emitter->GetPosition());
}

TEST_F(SoundManagerTest, WithEveryVoiceInUseNothingAttachesAndNothingIsLogged)
{
    const Entity entity = MakeEntity(Vec3());
    std::vector<IntrusivePtr<AudioSource>> held;
    for (int i = 0; i < 80 && m_rig.audio->GetAvailableVoiceCount() > 0; ++i)
        held.push_back(m_rig.library->Play(IdString("wind"), AudioBus::MUSIC));
    ASSERT_EQ(0u, m_rig.audio->GetAvailableVoiceCount());
    const std::string before = VarnTest::LogText();
    Queue("hum", entity, "arm");
    Queue("crowd", entity);
    Tick();
    EXPECT_EQ("", VarnTest::LogSince(before));
    ASSERT_EQ(1u, m_sounds->GetActiveSounds().size());
    EXPECT_EQ(SoundManager::SCENE_VIRTUAL, m_sounds->GetActiveSounds()[0].m_scene);
    // The virtual emitter waits unstarted until a voice is free.
    ASSERT_EQ(1u, Virtual("crowd").size());
    EXPECT_FALSE(Virtual("crowd")[0]->GetSource());
    m_rig.library->StopAll();
    m_rig.audio->Update(0.01f);
    Tick();
    EXPECT_TRUE(Virtual("crowd")[0]->GetSource());
}

TEST_F(SoundManagerTest, NearVirtualRequestsShareOneEmitterAtTheirCentre)
{
    const struct
    {
        const char* sound;
        float apart;
        size_t emitters;
    } cases[] = {{"crowd", 3.0f, 1}, {"crowd", 6.0f, 2}, {"buzz", 0.5f, 1}, {"buzz", 1.5f, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.sound) + " " + std::to_string(c.apart));
        const Entity left = MakeEntity(Vec3(10.0f, 0.0f, 0.0f));
        const Entity right = MakeEntity(Vec3(10.0f + c.apart, 0.0f, 0.0f));
        // A bone is not looked at for grouped sounds.
        Queue(c.sound, left, "arm");
        Queue(c.sound, right);
        Tick();
        const auto& emitters = Virtual(c.sound);
        ASSERT_EQ(c.emitters, emitters.size());
        EXPECT_TRUE(m_sounds->GetSoundScene().GetSounds().empty());
        EXPECT_EQ(c.emitters, Heard(c.sound).size());
        if (c.emitters == 1)
        {
            EXPECT_EQ(2u, emitters[0]->GetMemberCount());
            ExpectNear(Vec3(10.0f + c.apart / 2, 0.0f, 0.0f), emitters[0]->GetEmitter()->GetPosition());
        }
        m_sounds->StopAll();
        m_rig.library->StopAll();
        m_rig.audio->Update(0.01f);
        m_world->DestroyEntity(left);
        m_world->DestroyEntity(right);
        Tick();
        ASSERT_TRUE(Virtual(c.sound).empty());
    }
}

TEST_F(SoundManagerTest, MemberThatDriftsOutOfRangeMovesToANewVirtualEmitter)
{
    const Entity near = MakeEntity(Vec3(0.0f, 0.0f, 0.0f));
    const Entity far = MakeEntity(Vec3(3.0f, 0.0f, 0.0f));
    Queue("chant", near);
    Queue("chant", far);
    Tick();
    ASSERT_EQ(1u, Virtual("chant").size());
    IntrusivePtr<AudioSource> shared = Virtual("chant")[0]->GetSource();

    m_world->GetNode(far)->SetPosition(Vec3(12.0f, 0.0f, 0.0f));
    Tick();
    const auto& emitters = Virtual("chant");
    ASSERT_EQ(2u, emitters.size());
    EXPECT_EQ(near, emitters[0]->GetEntities()[0]);
    EXPECT_EQ(shared, emitters[0]->GetSource());
    ExpectNear(Vec3(0.0f, 0.0f, 0.0f), emitters[0]->GetEmitter()->GetPosition());
    EXPECT_EQ(far, emitters[1]->GetEntities()[0]);
    ExpectNear(Vec3(12.0f, 0.0f, 0.0f), emitters[1]->GetEmitter()->GetPosition());
    EXPECT_EQ(AudioSource::PLAYING, emitters[1]->GetSource()->GetState());

    // Back in range of the first, it joins it again: a lone member does not
    // move, but a newcomer joins the nearest.
    const Entity third = MakeEntity(Vec3(1.0f, 0.0f, 0.0f));
    Queue("chant", third);
    Tick();
    EXPECT_EQ(2u, Virtual("chant")[0]->GetMemberCount());
    ExpectNear(Vec3(0.5f, 0.0f, 0.0f), Virtual("chant")[0]->GetCentre());
}

TEST_F(SoundManagerTest, FinishedSoundsLeaveOneTickAfterTheyArePosted)
{
    const Entity a = MakeEntity(Vec3());
    const Entity b = MakeEntity(Vec3(1.0f, 0.0f, 0.0f));
    Queue("wind", a);
    Queue("crowd", a);
    Queue("crowd", b);
    Tick();
    const uint32_t windId = Playing("wind")[0]->m_playId;
    ASSERT_EQ(1u, Virtual("crowd").size());
    const Vector<uint32_t> crowdIds = Virtual("crowd")[0]->GetPlayIds();
    EXPECT_TRUE(Channel7().empty());

    m_rig.End({Playing("wind")[0]->m_source, Virtual("crowd")[0]->GetSource()});
    Tick();
    // Tick n: posted, still held.
    EXPECT_EQ((std::vector<uint32_t>{windId, crowdIds[0], crowdIds[1]}), Channel7());
    EXPECT_EQ(1u, Playing("wind").size());
    EXPECT_EQ(2u, Virtual("crowd")[0]->GetMemberCount());
    // A finished voice takes no newcomer: this one gets a voice of its own.
    Queue("crowd", b);
    Tick();
    // Tick n + 1: gone; the emitter without members is disposed of.
    EXPECT_TRUE(Channel7().empty());
    EXPECT_TRUE(Playing("wind").empty());
    ASSERT_EQ(1u, Virtual("crowd").size());
    EXPECT_EQ(1u, Virtual("crowd")[0]->GetMemberCount());
    EXPECT_EQ(AudioSource::PLAYING, Virtual("crowd")[0]->GetSource()->GetState());
    // Records of the manager stay until a stop or the entity's destruction.
    EXPECT_EQ(4u, m_sounds->GetActiveSounds().size());
}

TEST_F(SoundManagerTest, StoredLoopingSoundsKeepEveryOneOfTheEntity)
{
    const Entity ship = MakeEntity(Vec3());
    const Entity other = MakeEntity(Vec3(1.0f, 0.0f, 0.0f));
    const Entity quiet = MakeEntity(Vec3(2.0f, 0.0f, 0.0f));
    GiveSkeleton(ship);
    Queue("hum", ship);
    Queue("hum", ship, "arm");
    Queue("wind", ship);
    Queue("chant", ship);
    Queue("chant", other);
    Queue("crowd", quiet);
    Queue("wind", quiet);
    Tick();

    IntrusivePtr<EntitiesState> state = m_world->GetEntitiesState();
    m_sounds->StoreLoopingSounds(*state);
    const SoundComp* stored = state->Get<SoundComp>(ship);
    ASSERT_NE(nullptr, stored);
    ASSERT_EQ(2u, stored->m_sounds.size());
    EXPECT_EQ(IdString("hum"), stored->m_sounds[0].m_name);
    EXPECT_EQ(IdString("chant"), stored->m_sounds[1].m_name);
    EXPECT_TRUE(stored->m_sounds[0].m_startName.IsEmpty());
    EXPECT_TRUE(stored->m_sounds[0].m_endName.IsEmpty());
    ASSERT_EQ(1u, stored->m_boneSounds.size());
    EXPECT_EQ(IdString("arm"), stored->m_boneSounds[0].m_bone);
    EXPECT_EQ(IdString("hum"), stored->m_boneSounds[0].m_soundName);
    const SoundComp* otherStored = state->Get<SoundComp>(other);
    ASSERT_NE(nullptr, otherStored);
    ASSERT_EQ(1u, otherStored->m_sounds.size());
    EXPECT_EQ(IdString("chant"), otherStored->m_sounds[0].m_name);
    EXPECT_EQ(nullptr, state->Get<SoundComp>(quiet));
}
} // namespace
