// The sound script loader in Ogre's resource groups: every "*.ess" file of a
// group is read once, in the loader's turn among the script loaders, and the
// precache runs once after the group's scripts.
#include <gtest/gtest.h>

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/RecordingAudio.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/AudioNull.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScriptLoader.h"

using namespace Varn;

namespace
{
std::vector<std::string> g_events;

std::string Tail(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A loader of the same files at another order, to place the sound loader's turn.
class NeighbourLoader : public ScriptLoader
{
public:
    explicit NeighbourLoader(float order) : ScriptLoader(order, "*.ess") {}
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&) override
    {
        g_events.push_back(std::to_string(static_cast<int>(m_loadingOrder)) + ":" + Tail(stream->getName()));
    }
};

class ObservedSoundLoader : public SoundScriptLoader
{
public:
    using SoundScriptLoader::SoundScriptLoader;
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& group) override
    {
        g_events.push_back(std::to_string(static_cast<int>(getLoadingOrder())) + ":" +
                           Tail(stream->getName()));
        SoundScriptLoader::parseScript(stream, group);
    }
    void scriptsParsed() override
    {
        g_events.push_back("precache");
        SoundScriptLoader::scriptsParsed();
    }
};

class SoundScriptLoaderTest : public testing::Test
{
protected:
    SoundScriptLoaderTest()
        : m_files(new VarnTest::MemoryFileSystem()), m_audio(new AudioNull(m_files)), m_manager(nullptr)
    {
        g_events.clear();
        SoundDb::CreateInstance();
        m_audio->Init(SoundSettings());
        m_manager.reset(new AudioManager(m_audio.get()));
        m_library.reset(new SoundLibrary(m_manager.get()));
        char pattern[] = "/tmp/sound_scripts_XXXXXX";
        m_directory = mkdtemp(pattern);
    }
    ~SoundScriptLoaderTest() override
    {
        m_library.reset();
        m_manager.reset();
        SoundDb::DestroyInstance();
        std::filesystem::remove_all(m_directory);
    }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_directory + "/" + name) << text;
    }

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<VarnTest::MemoryFileSystem> m_files;
    IntrusivePtr<AudioBase> m_audio;
    std::unique_ptr<AudioManager> m_manager;
    std::unique_ptr<SoundLibrary> m_library;
    std::string m_directory;
};

TEST_F(SoundScriptLoaderTest, EachScriptIsParsedOnceInItsTurnAndThePrecacheRunsOnceAfterThem)
{
    Write("a.ess", "sound \"gui/a\" {\naudio_file a.wav\nstreaming false\n}\n");
    Write("b.ess", "sound \"gui/b\" {\naudio_file b.wav\n}\n");
    Write("c.ess", "playlist \"music/main_menu\" {\nadd_file m/one.ogg\ngain 0.5\n}\n");
    Write("notes.txt", "sound \"gui/never\" {\n}\n");
    ObservedSoundLoader sounds(90.0f, m_library.get());
    NeighbourLoader before(80.0f);
    NeighbourLoader after(100.0f);
    EXPECT_EQ(90.0f, sounds.getLoadingOrder());
    ASSERT_EQ(1u, sounds.getScriptPatterns().size());
    EXPECT_EQ("*.ess", sounds.getScriptPatterns()[0]);

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    sounds.Register(groups);
    before.Register(groups);
    after.Register(groups);
    groups.createResourceGroup("sound_scripts");
    groups.addResourceLocation(m_directory, "FileSystem", "sound_scripts");
    LogCapture logs;
    groups.initialiseResourceGroup("sound_scripts");
    const std::string text = logs.Take();
    sounds.Unregister(groups);
    before.Unregister(groups);
    after.Unregister(groups);

    ASSERT_EQ(10u, g_events.size());
    for (size_t i = 0; i < 9; ++i)
    {
        const char* order = i < 3 ? "80:" : (i < 6 ? "90:" : "100:");
        EXPECT_EQ(0u, g_events[i].find(order)) << i << " " << g_events[i];
    }
    for (const char* file : {"a.ess", "b.ess", "c.ess"})
        EXPECT_EQ(1, std::count(g_events.begin(), g_events.end(), std::string("90:") + file)) << file;
    EXPECT_EQ("precache", g_events[9]);

    SoundDb& db = *SoundDb::Instance();
    EXPECT_NE(nullptr, db.FindSoundDef(IdString("gui/a")));
    EXPECT_NE(nullptr, db.FindSoundDef(IdString("gui/b")));
    EXPECT_EQ(nullptr, db.FindSoundDef(IdString("gui/never")));
    // The precache registered the playlist's file.
    ASSERT_NE(nullptr, db.FindSoundDef(IdString("m/one.ogg")));
    EXPECT_EQ(0.5f, db.FindSoundDef(IdString("m/one.ogg"))->m_gain);
    size_t precaches = 0;
    for (size_t at = text.find("Audio precache..."); at != std::string::npos;
         at = text.find("Audio precache...", at + 1))
        ++precaches;
    EXPECT_EQ(1u, precaches);
    EXPECT_NE(std::string::npos, text.find("Error: Unable to open audio file: a.wav"));

    // A group without sound scripts runs no precache.
    g_events.clear();
    char pattern[] = "/tmp/no_sound_scripts_XXXXXX";
    const std::string empty = mkdtemp(pattern);
    std::ofstream(empty + "/x.txt") << "x";
    sounds.Register(groups);
    groups.createResourceGroup("other");
    groups.addResourceLocation(empty, "FileSystem", "other");
    groups.initialiseResourceGroup("other");
    sounds.Unregister(groups);
    std::filesystem::remove_all(empty);
    EXPECT_TRUE(g_events.empty());
}
} // namespace
