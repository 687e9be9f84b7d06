// labels: unit
// The sound library over the recording back end: which file a definition
// plays, the group and instance limits, undefined names, the play queue,
// positional plays with and without an emitter, and sound durations.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/SoundLibraryRig.h"
#include "support/TestEnv.h"
#include "varn/math/Random.h"

namespace
{
using Varn::AudioBus;
using Varn::AudioSource;
using Varn::IdString;
using Varn::IntrusivePtr;
using VarnTest::SoundLibraryRig;

uint32_t Key(const char* path)
{
    return IdString(path).GetValue();
}

TEST(SoundLibrary, FilesNeverRepeatInARow)
{
    SoundLibraryRig rig;
    rig.Define("two", {"two_a.wav", "two_b.wav"});
    rig.Define("three", {"three_a.wav", "three_b.wav", "three_c.wav"});
    rig.Define("one", {"one.wav"});
    rig.cache->PrecacheAll();
    Varn::Random::GetEngine().seed(56);
    const struct
    {
        const char* name;
        std::set<uint32_t> files;
    } cases[] = {
        {"two", {Key("two_a.wav"), Key("two_b.wav")}},
        {"three", {Key("three_a.wav"), Key("three_b.wav"), Key("three_c.wav")}},
        {"one", {Key("one.wav")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> keys;
        for (int i = 0; i < 30; ++i)
        {
            IntrusivePtr<AudioSource> source = rig.library->Play(IdString(c.name), AudioBus::SFX);
            ASSERT_TRUE(source);
            EXPECT_EQ(AudioSource::PLAYING, source->GetState());
            keys.push_back(source->GetFileKey());
            rig.End({source});
        }
        // Every file plays, none twice in a row: two files alternate.
        EXPECT_EQ(c.files, std::set<uint32_t>(keys.begin(), keys.end()));
        for (size_t i = 1; i < keys.size() && c.files.size() > 1; ++i)
            EXPECT_NE(keys[i - 1], keys[i]) << "play " << i;
        for (size_t i = 2; i < keys.size() && c.files.size() == 2; ++i)
            EXPECT_EQ(keys[i - 2], keys[i]);
    }
}

TEST(SoundLibrary, GroupAndInstanceLimits)
{
    SoundLibraryRig rig;
    Varn::SoundGroupDef& group = *Varn::SoundDb::Instance()->AddGroupDef(IdString("pair"));
    group.m_maxCount = 2;
    rig.Define("grouped", {"grouped.wav"}, false, "pair");
    rig.Define("limited", {"limited.wav"}).m_instanceLimit = 2;
    rig.cache->PrecacheAll();

    // A full group refuses a third; the first two keep playing.
    IntrusivePtr<AudioSource> first = rig.library->Play(IdString("grouped"), AudioBus::SFX);
    IntrusivePtr<AudioSource> second = rig.library->Play(IdString("grouped"), AudioBus::SFX);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(rig.library->Play(IdString("grouped"), AudioBus::SFX));
    EXPECT_EQ(AudioSource::PLAYING, first->GetState());
    EXPECT_EQ(AudioSource::PLAYING, second->GetState());

    // The instance limit holds until the cache forgets the finished ones,
    // which happens when the queue is drained.
    IntrusivePtr<AudioSource> a = rig.library->Play(IdString("limited"), AudioBus::SFX);
    IntrusivePtr<AudioSource> b = rig.library->Play(IdString("limited"), AudioBus::SFX);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(rig.library->Play(IdString("limited"), AudioBus::SFX));
    rig.End({a, b, first});
    EXPECT_EQ(AudioSource::STOPPED, a->GetState());
    EXPECT_FALSE(rig.library->Play(IdString("limited"), AudioBus::SFX));
    EXPECT_FALSE(rig.library->Play(IdString("grouped"), AudioBus::SFX));
    rig.library->ProcessQueue();
    EXPECT_TRUE(rig.library->Play(IdString("limited"), AudioBus::SFX));
    EXPECT_TRUE(rig.library->Play(IdString("grouped"), AudioBus::SFX));
}

TEST(SoundLibrary, NothingToPlay)
{
    SoundLibraryRig rig(1);
    rig.Define("music", {"music.wav"});
    rig.cache->PrecacheAll();

    // An undefined name: the database's error, then the library's.
    std::string before = VarnTest::LogText();
    EXPECT_FALSE(rig.library->Play(IdString("no/such_sound"), AudioBus::SFX));
    const std::string logged = VarnTest::LogSince(before);
    const size_t lookup = logged.find("ERROR: Unable to find sound definition: \"no/such_sound\"");
    const size_t empty = logged.find("Sound definition not found or empty: no/such_sound");
    ASSERT_NE(std::string::npos, lookup) << logged;
    ASSERT_NE(std::string::npos, empty) << logged;
    EXPECT_LT(lookup, empty);

    // Every voice in use: empty, and nothing logged.
    IntrusivePtr<AudioSource> playing = rig.library->Play(IdString("music"), AudioBus::MUSIC);
    ASSERT_TRUE(playing);
    before = VarnTest::LogText();
    EXPECT_FALSE(rig.library->Play(IdString("music"), AudioBus::MUSIC));
    EXPECT_EQ("", VarnTest::LogSince(before));

    // A library without an audio cache plays nothing.
    Varn::SoundLibrary silent;
    EXPECT_FALSE(silent.Play(IdString("music"), AudioBus::MUSIC));
    silent.QueuePlay(IdString("music"), AudioBus::SFX);
    silent.ProcessQueue();
    EXPECT_EQ(0u, silent.GetQueuedCount());
}

TEST(SoundLibrary, QueuedOnAWorkerPlaysOnceWhenDrained)
{
    SoundLibraryRig rig;
    rig.Define("click", {"click.wav"});
    rig.cache->PrecacheAll();
    std::thread worker([&] { rig.library->QueuePlay(IdString("click"), AudioBus::SFX); });
    worker.join();
    EXPECT_EQ(0u, rig.audio->GetPlayingSourceCount());
    EXPECT_EQ(1u, rig.library->GetQueuedCount());
    rig.library->ProcessQueue();
    EXPECT_EQ(1u, rig.audio->GetPlayingSourceCount());
    EXPECT_EQ(0u, rig.library->GetQueuedCount());
    rig.library->ProcessQueue();
    EXPECT_EQ(1u, rig.audio->GetPlayingSourceCount());
    EXPECT_EQ(1u, rig.cache->GetLiveSourceCount());

    // An empty queue still lets the cache forget what has finished.
    rig.library->StopAllInstances(IdString("click"));
    rig.audio->Update(0.01f);
    EXPECT_EQ(1u, rig.cache->GetLiveSourceCount());
    rig.library->ProcessQueue();
    EXPECT_EQ(0u, rig.cache->GetLiveSourceCount());
}

TEST(SoundLibrary, PositionalPlays)
{
    SoundLibraryRig rig;
    rig.Define("boom", {"boom.wav"});
    rig.cache->PrecacheAll();
    const Varn::Math::Vector3<float> where(1.0f, 2.0f, 3.0f);

    // An empty handle gets a new emitter at the position, let go by the
    // back end once its sound has ended.
    IntrusivePtr<Varn::AudioEmitter> handle;
    IntrusivePtr<AudioSource> fresh = rig.library->PlayAt(IdString("boom"), handle, where);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->IsAutoRelease());
    EXPECT_EQ(where, handle->position);
    EXPECT_EQ(fresh.get(), handle->GetSource(0));
    EXPECT_EQ(IdString("boom").GetValue(), handle->GetSoundNames().at(0));
    EXPECT_TRUE(fresh->GetVoice()->positional);
    EXPECT_EQ(AudioSource::PLAYING, fresh->GetState());

    // An emitter passed in keeps its place and its flag.
    uint32_t id = 0;
    IntrusivePtr<Varn::AudioEmitter> kept = rig.audio->CreateEmitter(id);
    kept->SetPosition(Varn::Math::Vector3<float>(-5.0f, 0.0f, 0.0f));
    IntrusivePtr<AudioSource> attached = rig.library->PlayAt(IdString("boom"), kept, where);
    ASSERT_TRUE(attached);
    EXPECT_EQ(Varn::Math::Vector3<float>(-5.0f, 0.0f, 0.0f), kept->position);
    EXPECT_FALSE(kept->IsAutoRelease());
    EXPECT_EQ(1u, kept->GetSourceCount());

    // The one-call form: the back end keeps the emitter while it plays.
    IntrusivePtr<AudioSource> oneShot = rig.library->PlayAt(IdString("boom"), where);
    ASSERT_TRUE(oneShot);
    EXPECT_EQ(3u, rig.audio->GetEmitterCount());
    rig.End({fresh, attached, oneShot});
    EXPECT_EQ(1u, rig.audio->GetEmitterCount());
    EXPECT_EQ(kept, rig.audio->GetEmitters().begin()->second);

    // Without emitters (the silent back end) the voice goes back.
    rig.audio->makeEmitters = false;
    const uint32_t used = rig.audio->GetUsedVoiceCount();
    IntrusivePtr<Varn::AudioEmitter> none;
    EXPECT_FALSE(rig.library->PlayAt(IdString("boom"), none, where));
    EXPECT_EQ(used, rig.audio->GetUsedVoiceCount());
}

TEST(SoundLibrary, DurationIsTheLongestKnownFile)
{
    SoundLibraryRig rig;
    Varn::SoundDef& def = rig.Define("speech", {"short.wav", "long.wav", "gone.wav"});
    rig.PutWav("long.wav", 0.5);
    rig.files->Remove("gone.wav");
    const std::string before = VarnTest::LogText();
    EXPECT_FLOAT_EQ(0.5f, rig.library->GetSoundDuration(def.m_name));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Missing file: gone.wav"));
    EXPECT_FLOAT_EQ(0.0f, rig.library->GetSoundDuration(IdString("no/such_sound")));
}
} // namespace
