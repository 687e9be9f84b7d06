// The sound definition scripts: how blocks, keys and values become sound
// definitions, groups and playlists, the database's fallbacks, and the
// metadata precache file, and the game's own script read whole.
#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "support/RecordingAudio.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/MemoryStream.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/AudioNull.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"

using namespace Varn;

namespace
{
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SoundDefinitionsTest : public testing::Test
{
protected:
    SoundDefinitionsTest()
        : m_files(new VarnTest::MemoryFileSystem()), m_audio(new AudioNull(m_files)), m_manager(nullptr)
    {
        SoundDb::CreateInstance();
        m_audio->Init(SoundSettings());
        m_manager.reset(new AudioManager(m_audio.get()));
        m_library.reset(new SoundLibrary(m_manager.get()));
    }
    ~SoundDefinitionsTest() override
    {
        m_library.reset();
        m_manager.reset();
        SoundDb::DestroyInstance();
    }

    bool Parse(const std::string& text)
    {
        MemoryStream stream;
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
        stream.Seek(0, 0);
        return SoundLibrary::ParseDefinitionScript(*m_library, stream);
    }
    const SoundDef& Sound(const char* name) { return *SoundDb::Instance()->GetSoundDef(IdString(name)); }
    const SoundGroupDef& Group(const char* name) { return *SoundDb::Instance()->GetGroupDef(IdString(name)); }
    PlatformMusicPlayerBase& Player() { return *m_audio->GetMusicPlayer(); }

    IntrusivePtr<VarnTest::MemoryFileSystem> m_files;
    IntrusivePtr<AudioBase> m_audio;
    std::unique_ptr<AudioManager> m_manager;
    std::unique_ptr<SoundLibrary> m_library;
};

TEST_F(SoundDefinitionsTest, TheFirstBlockOfANameWinsAndADuplicateFileIsWarnedOnce)
{
    LogCapture logs;
    EXPECT_TRUE(Parse(R"(// two blocks of one name
sound "a" {
    audio_file one.wav
    gain 0.5
    audio_file one.wav
    random_file {
        x two.wav
        y three.wav
    }
}
sound "a" {
    audio_file four.wav
    gain 0.25
}
sounds "b" {
    audio_file five.wav
}
)"));
    const std::string text = logs.Take();
    const SoundDef& a = Sound("a");
    ASSERT_EQ(3u, a.m_files.size());
    EXPECT_EQ("one.wav", a.m_files[0]);
    EXPECT_EQ("two.wav", a.m_files[1]);
    EXPECT_EQ("three.wav", a.m_files[2]);
    EXPECT_EQ(0.5f, a.m_gain);
    EXPECT_EQ(1u, CountOf(text, "Warning: duplicated entry: \"one.wav\" in sound: a"));
    EXPECT_EQ(nullptr, SoundDb::Instance()->FindSoundDef(IdString("b")));
    // A second script cannot redefine the name either.
    Parse("sound \"a\" {\naudio_file six.wav\n}\n");
    EXPECT_EQ(3u, Sound("a").m_files.size());
}

TEST_F(SoundDefinitionsTest, ValuesFollowTheBooleanAndCNumberRules)
{
    struct Case
    {
        const char* line;
        bool (*check)(const SoundDef&);
    };
    const Case cases[] = {
        {"looping TRUE", [](const SoundDef& d) { return !d.m_looping; }},
        {"looping on", [](const SoundDef& d) { return d.m_looping; }},
        {"looping yes", [](const SoundDef& d) { return d.m_looping; }},
        {"looping 1", [](const SoundDef& d) { return d.m_looping; }},
        {"streaming false", [](const SoundDef& d) { return !d.m_streaming; }},
        {"streaming 0", [](const SoundDef& d) { return !d.m_streaming; }},
        {"instance_limit 70000", [](const SoundDef& d) { return d.m_instanceLimit == 4464; }},
        {"instance_limit 99999999999999999999", [](const SoundDef& d) { return d.m_instanceLimit == 65535; }},
        {"bufferSizeMultiplier 3", [](const SoundDef& d) { return d.m_bufferSizeMultiplier == 3; }},
        {"gain \"  0.75dB\"", [](const SoundDef& d) { return d.m_gain == 0.75f; }},
        {"gain loud", [](const SoundDef& d) { return d.m_gain == 0.0f; }},
        {"rolloffFactor 0.25", [](const SoundDef& d) { return d.m_rolloffFactor == 0.25f; }},
        {"referenceDistance 130", [](const SoundDef& d) { return d.m_referenceDistance == 130.0f; }},
        {"freq_ratio 1.5", [](const SoundDef& d) { return d.m_freqRatio == 1.5f; }},
        {"freq_ratio_runtime_control no", [](const SoundDef& d) { return !d.m_freqRatioRuntimeControl; }},
        {"status beta", [](const SoundDef& d) { return d.m_status == 2; }},
        {"status rc", [](const SoundDef& d) { return d.m_status == 3; }},
        {"status BETA", [](const SoundDef& d) { return d.m_status == 0; }},
        {"group gui", [](const SoundDef& d) { return d.m_group == IdString("gui"); }},
        {"description \"a door\"", [](const SoundDef& d) { return d.m_description == "a door"; }},
        {"Looping on", [](const SoundDef& d) { return !d.m_looping; }},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string name = "s" + std::to_string(index++);
        Parse("sound \"" + name + "\" {\n" + c.line + "\n}\n");
        EXPECT_TRUE(c.check(Sound(name.c_str()))) << c.line;
    }
    // Defaults of a block that sets nothing.
    Parse("sound \"plain\" {\n}\n");
    const SoundDef& plain = Sound("plain");
    EXPECT_TRUE(plain.m_streaming);
    EXPECT_FALSE(plain.m_looping);
    EXPECT_EQ(1.0f, plain.m_gain);
    EXPECT_EQ(1.0f, plain.m_referenceDistance);
    EXPECT_TRUE(plain.m_files.empty());
    EXPECT_TRUE(plain.m_group.IsEmpty());
}

TEST_F(SoundDefinitionsTest, GroupsTakeTheirVirtualSettingsFromTheTypeBlock)
{
    Parse(R"(group "crowd" {
    type "virtual" {
        voices 3
        pattern "x" {
            range 5
        }
    }
    max_count 4
}
group "quiet" {
    type "virtual" {
        voices 0
        pattern "" {
            range 5
        }
    }
}
group "flat" {
    voices 9
    pattern "y" {
        range 2
    }
    type direct
    max_count -1
}
group "other" {
    type sideways
    max_count 2
}
group "crowd" {
    type direct
    max_count 1
}
)");
    const SoundGroupDef& crowd = Group("crowd");
    EXPECT_EQ(SoundGroupType::VIRTUAL, crowd.m_type);
    EXPECT_EQ(3, crowd.m_voices);
    EXPECT_EQ(5.0f, crowd.m_patternRange);
    EXPECT_EQ(4u, crowd.m_maxCount);
    const SoundGroupDef& quiet = Group("quiet");
    EXPECT_EQ(SoundGroupType::VIRTUAL, quiet.m_type);
    EXPECT_EQ(0, quiet.m_voices);
    EXPECT_EQ(-1.0f, quiet.m_patternRange);
    const SoundGroupDef& flat = Group("flat");
    EXPECT_EQ(SoundGroupType::DIRECT, flat.m_type);
    EXPECT_EQ(0, flat.m_voices);
    EXPECT_EQ(-1.0f, flat.m_patternRange);
    EXPECT_EQ(4294967295u, flat.m_maxCount);
    EXPECT_EQ(SoundGroupType::DIRECT, Group("other").m_type);
    EXPECT_EQ(2u, Group("other").m_maxCount);
}

TEST_F(SoundDefinitionsTest, UnknownNamesGiveTheErrorDefinitionAndTheDefaultGroup)
{
    LogCapture logs;
    const SoundDef* missing = SoundDb::Instance()->GetSoundDef(IdString("no/such"));
    const SoundGroupDef* none = SoundDb::Instance()->GetGroupDef(IdString());
    const SoundGroupDef* unknown = SoundDb::Instance()->GetGroupDef(IdString("no_group"));
    const std::string text = logs.Take();
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(IdString("error"), missing->m_name);
    EXPECT_TRUE(missing->m_files.empty());
    EXPECT_NE(std::string::npos, text.find("ERROR: Unable to find sound definition: \"no/such\""));
    for (const SoundGroupDef* group : {none, unknown})
    {
        EXPECT_EQ(IdString("default"), group->m_name);
        EXPECT_EQ(SoundGroupType::DIRECT, group->m_type);
        EXPECT_EQ(0u, group->m_maxCount);
        EXPECT_EQ(-1.0f, group->m_patternRange);
    }
    EXPECT_EQ(std::string::npos, text.find("no_group"));
    EXPECT_EQ(none, unknown);
}

TEST_F(SoundDefinitionsTest, APlaylistRepeatedInASecondScriptKeepsItsFilesAndResetsItsGain)
{
    Parse("playlist \"music/mission\" {\nadd_file m/b.ogg\nadd_file m/a.ogg\ngain 0.5\n}\n");
    float gain = 0.0f;
    ASSERT_TRUE(Player().GetPlaylistGain("music/mission", gain));
    EXPECT_EQ(0.5f, gain);
    Parse("playlist \"music/mission\" {\nadd_file m/c.ogg\nadd_file m/a.ogg\n}\n");
    ASSERT_TRUE(Player().GetPlaylistGain("music/mission", gain));
    EXPECT_EQ(1.0f, gain);
    Parse("playlist \"music/mission\" {\ngain 0.7\n}\nplaylist \"music/menu\" {\nadd_file m/menu.ogg\ngain "
          "0.3\n}\n");
    ASSERT_TRUE(Player().GetPlaylistGain("music/mission", gain));
    EXPECT_EQ(0.7f, gain);
    const Vector<UtfString> files = Player().GetPlaylistFiles("music/mission");
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ("m/a.ogg", files[0]);
    EXPECT_EQ("m/b.ogg", files[1]);
    EXPECT_EQ("m/c.ogg", files[2]);

    // The precache makes every playlist file a streamed definition of its
    // playlist's gain; a name already defined keeps its definition.
    Parse("sound \"m/c.ogg\" {\naudio_file other.wav\nstreaming false\n}\n");
    LogCapture logs;
    m_library->Precache();
    const std::string text = logs.Take();
    EXPECT_TRUE(Sound("m/a.ogg").m_streaming);
    EXPECT_EQ(0.7f, Sound("m/a.ogg").m_gain);
    ASSERT_EQ(1u, Sound("m/a.ogg").m_files.size());
    EXPECT_EQ("m/a.ogg", Sound("m/a.ogg").m_files[0]);
    EXPECT_EQ(0.3f, Sound("m/menu.ogg").m_gain);
    EXPECT_FALSE(Sound("m/c.ogg").m_streaming);
    EXPECT_EQ(1u, CountOf(text, "Audio precache..."));
    EXPECT_EQ(1u, CountOf(text, "Audio cache size: "));
    // Precaching twice changes nothing and does not fail.
    m_library->Precache();
    EXPECT_EQ(0.7f, Sound("m/a.ogg").m_gain);
}

TEST_F(SoundDefinitionsTest, TheMetadataPrecacheFileIsOptional)
{
    {
        LogCapture logs;
        m_library->LoadMetadataPrecache("sound/scripts/sound_metadata.kvp");
        const std::string text = logs.Take();
        EXPECT_NE(std::string::npos, text.find("Audio metadata precache..."));
        EXPECT_NE(std::string::npos,
                  text.find("Missing audio metadata precache file: sound/scripts/sound_metadata.kvp"));
    }
    m_files->Put(
        "sound/scripts/sound_metadata.kvp",
        "1\n{\nfilepath sound/a.wav\nsize 800\nfileformat 1\nbitdepth 16\nchannels 1\nfrequency 8000\n"
        "datatype 1\naudioOffset 44\naudioEnd 844\nblockAlign 2\n}\n");
    LogCapture logs;
    m_library->LoadMetadataPrecache("sound/scripts/sound_metadata.kvp");
    EXPECT_NE(std::string::npos, logs.Take().find("Audio metadata precache end."));
    // The record is known without the file.
    AudioFormat format;
    uint32_t size = 0;
    EXPECT_TRUE(m_audio->GetLoader()->GetMetadata("sound/a.wav", format, size));
    EXPECT_EQ(800u, size);
    EXPECT_EQ(8000u, format.sampleRate);
}
} // namespace

TEST_F(SoundDefinitionsTest, TheGamesSoundScriptParsesWholeToItsLastSound)
{
    // One unclosed block fails the whole file, and every sound the game
    // plays from it is then missing.
    const std::string script = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/sound/scripts/sample.ess");
    ASSERT_FALSE(script.empty());
    ASSERT_TRUE(Parse(script));
    for (const char* name :
         {"menu_select", "video/outro_dlc_1", "gui/action_menu_accept", "gui/achievement_unlocked",
          "voice_over/generic/dialog_alien_mission_failed_info_long",
          "voice_over/generic/dialog_alien_mission_failed_info_short"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(IdString(name), Sound(name).m_name);
        EXPECT_FALSE(Sound(name).m_files.empty());
    }
}
