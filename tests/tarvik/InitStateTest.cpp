// labels: unit
// The start-up state: the localisation tables of every data version, the
// request for the next state and what it waits for, the shader cache written
// on leaving, and the skeleton names of meshes.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/MapData.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/InitState.h"
#include "tarvik/app/MicrocodeCacheLoader.h"
#include "tarvik/app/TarvikApp.h"
#include "varn/Allocator.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"

#include <OgreGpuProgramManager.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/thread/future.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
bool Translated(const char* id)
{
    Varn::UtfString text;
    return Varn::Dictionary::Instance()->Translate(id, text, false);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(InitStateTest, LocalizationTablesOfEveryDataVersionUpToTheApplications)
{
    VarnTest::HeadlessOgre ogre;
    VarnTest::MapData data(Tarvik::InitState::LOCALIZATION_GROUP);
    data.Write("maps/a/localizations.csv", "ID;ENGLISH\nTOOLTIP/a;A\n");
    data.Write("maps/a/other.csv", "ID;ENGLISH\nother;O\n");
    data.Write("maps_1/b/localizations.csv", "ID;ENGLISH\nTOOLTIP/b;B\n");
    data.Write("maps_2/c/localizations.csv", "ID;ENGLISH\nTOOLTIP/c;C\n");
    data.Write("maps_3/d/localizations.csv", "ID;ENGLISH\nTOOLTIP/d;D\n");
    struct Case
    {
        const char* version;
        int32_t tables;
        std::vector<const char*> known;
        std::vector<const char*> unknown;
    };
    const Case cases[] = {
        {"2", 3, {"TOOLTIP/a", "TOOLTIP/b", "TOOLTIP/c"}, {"TOOLTIP/d", "other"}},
        {"0", 1, {"TOOLTIP/a"}, {"TOOLTIP/b", "TOOLTIP/c", "TOOLTIP/d"}},
        // A version that is not a number has no versioned folders.
        {"beta", 1, {"TOOLTIP/a"}, {"TOOLTIP/b"}},
        {"4", 4, {"TOOLTIP/a", "TOOLTIP/b", "TOOLTIP/c", "TOOLTIP/d"}, {"other"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        Varn::Dictionary::CreateInstance();
        EXPECT_EQ(c.tables, Tarvik::InitState::LoadLocalizationTables(c.version));
        for (const char* id : c.known)
            EXPECT_TRUE(Translated(id)) << id;
        for (const char* id : c.unknown)
            EXPECT_FALSE(Translated(id)) << id;
        Varn::Dictionary::DestroyInstance();
    }
    // Without a dictionary nothing is read.
    EXPECT_EQ(0, Tarvik::InitState::LoadLocalizationTables("2"));
}

// The sample's intro into the GUI database; the name of what was read.
Varn::UtfString LoadSampleIntro()
{
    const std::string text = VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) +
                                                "/../../data/data_startup/gui/startup_intro.gui");
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    return Varn::GuiDatabase::Instance()->LoadFromStream(stream);
}

// The sample intro ends when its show script has run a second on screen:
// its root tells the listener then, not before.
TEST(InitStateTest, TheSampleIntroEndsASecondAfterItIsShown)
{
    Varn::GuiManager::CreateInstance();
    ASSERT_EQ(Varn::UtfString(Tarvik::InitState::INTRO_SCREEN), LoadSampleIntro());
    {
        Tarvik::InitScreenListener listener;
        Varn::GuiScene scene(true);
        scene.CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition(Tarvik::InitState::INTRO_SCREEN),
                             Tarvik::InitState::INTRO_ROOT, &listener);
        Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
        float shown = 0.0f;
        while (shown < 0.95f)
        {
            scene.Update(0.1f, state);
            shown += 0.1f;
            EXPECT_FALSE(listener.IsFinished()) << shown;
        }
        scene.Update(0.1f, state);
        scene.Update(0.1f, state);
        EXPECT_TRUE(listener.IsFinished());
    }
    Varn::GuiManager::DestroyInstance();
}

TEST(InitStateTest, AMeshFindsItsSkeletonInItsOwnFolder)
{
    struct Case
    {
        const char* mesh;
        const char* skeleton;
        const char* fixed;
    };
    const Case cases[] = {
        {"models/ship/ship.mesh", "ship.skeleton", "models/ship/ship.skeleton"},
        {"ship.mesh", "ship.skeleton", "ship.skeleton"},
        {"models/unit.mesh", "", "models/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fixed, Tarvik::MeshSkeletalPathFixer::FixSkeletonName(c.mesh, c.skeleton)) << c.mesh;
}

// The start-up state over a data folder of its own, with a background task
// the test completes.
class TestInitState : public Tarvik::InitState
{
public:
    TestInitState(const Varn::IntrusivePtr<Tarvik::Vfs>& vfs, boost::shared_future<void> background)
        : Tarvik::InitState(vfs), m_task(background)
    {
    }
    ~TestInitState() override { LeaveAndJoin(); }

protected:
    boost::shared_future<void> StartBackgroundTask() override { return m_task; }

private:
    boost::shared_future<void> m_task;
};

class InitStateFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        m_app = VarnTest::MakeTempDir("init_state");
        VarnTest::RunCommand("mkdir -p '" + m_app + "/bin' '" + m_app + "/data_startup/materials/programs'",
                             nullptr);
        std::ofstream(m_app + "/data_startup/version.txt") << "0\n";
        m_vfs = Varn::IntrusivePtr<Tarvik::Vfs>(new Tarvik::Vfs(nullptr));
        m_vfs->MountArchives(m_app.c_str());
        m_workingDirectory.reset(new VarnTest::ScopedWorkingDirectory(m_app + "/bin"));
        ASSERT_TRUE(m_workingDirectory->IsEntered());
    }
    void TearDown() override
    {
        m_workingDirectory.reset();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<Tarvik::Vfs> m_vfs;
    std::string m_app;
    std::unique_ptr<VarnTest::ScopedWorkingDirectory> m_workingDirectory;
};

TEST_F(InitStateFlowTest, TheRequestForTheNextStateWaitsForTheBackgroundWorkWhenItMust)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, const char*>> keys;
        bool waits;
    };
    const Case cases[] = {
        {"sign-in", {}, false},
        {"sign-in with a rebuilt cache", {{"rebuild_microcode_cache", "1"}}, true},
        {"benchmark", {{"map", "sample"}, {"benchmark_name", "bench"}}, true},
        {"benchmark with an empty name", {{"map", "sample"}, {"benchmark_name", ""}}, true},
        {"autoplay goes to sign-in",
         {{"map", "sample"}, {"benchmark_name", "b"}, {"benchmark_autoplay", "1"}},
         false},
        {"a map alone", {{"map", "sample"}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_config->Clear();
        for (const auto& key : c.keys)
            m_config->Set(key.first, key.second);
        boost::promise<void> background;
        TestInitState state(m_vfs, background.get_future().share());
        state.OnEnter();
        state.ProceedToNextState();
        EXPECT_EQ(!c.waits, state.HasProceeded());
        background.set_value();
        state.ProceedToNextState();
        EXPECT_TRUE(state.HasProceeded());
    }
}

TEST_F(InitStateFlowTest, TheNextStateFollowsTheIntrosEnd)
{
    boost::promise<void> background;
    background.set_value();
    const boost::shared_future<void> done = background.get_future().share();
    // Without an intro in the data the start-up goes on at once.
    {
        TestInitState state(m_vfs, done);
        state.OnEnter();
        state.OnUpdate(0.1f);
        EXPECT_TRUE(state.HasIntroEnded());
        EXPECT_TRUE(state.HasProceeded());
    }
    // The intro's time runs on drawn frames: with nothing drawn yet it has
    // not ended, and nothing is asked for.
    Varn::GuiManager::CreateInstance();
    ASSERT_EQ(Varn::UtfString(Tarvik::InitState::INTRO_SCREEN), LoadSampleIntro());
    {
        TestInitState state(m_vfs, done);
        state.OnEnter();
        for (int i = 0; i < 40; ++i)
            state.OnUpdate(0.1f);
        EXPECT_FALSE(state.HasIntroEnded());
        EXPECT_FALSE(state.HasProceeded());
    }
    Varn::GuiManager::DestroyInstance();
}

TEST_F(InitStateFlowTest, TheCacheIsWrittenOnLeavingWhenItIsOutOfDate)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::GpuProgramManager* programs = nullptr;
    if (Ogre::GpuProgramManager::getSingletonPtr() == nullptr)
        programs = new Ogre::GpuProgramManager();
    const std::string written = m_app + "/data_startup/materials/programs/";
    struct Case
    {
        const char* label;
        bool rebuild;
        bool hashFileRead;
        bool writes;
    };
    const Case cases[] = {
        {"no hash file was read", false, false, true},
        {"the hashes are those read", false, true, false},
        {"a rebuild was asked for", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::remove((written + "programs_hash.txt").c_str());
        std::remove((written + "microcode_cache.bin").c_str());
        m_config->Set("rebuild_microcode_cache", c.rebuild ? "1" : "0");
        boost::promise<void> background;
        background.set_value();
        {
            TestInitState state(m_vfs, background.get_future().share());
            ASSERT_TRUE(state.GetMicrocodeCacheLoader());
            if (c.hashFileRead)
            {
                // A group whose hash file matches its (no) sources.
                VarnTest::MapData startup("startup_hashes");
                startup.Write("materials/programs/programs_hash.txt", "");
                state.GetMicrocodeCacheLoader()->CheckGroup("startup_hashes");
            }
            state.GetMicrocodeCacheLoader()->SetHash("gui.program", 17);
            state.OnEnter();
            LogCapture logs;
            state.OnLeave();
            EXPECT_FALSE(state.GetMicrocodeCacheLoader()) << "the check ends when the state leaves";
            EXPECT_EQ(c.writes, logs.Take().find("Microcode generation is finished") != std::string::npos);
        }
        EXPECT_EQ(c.writes, Exists(written + "microcode_cache.bin"));
        EXPECT_EQ(c.writes, Exists(written + "programs_hash.txt"));
        if (c.writes)
        {
            EXPECT_EQ("gui.program 17\n", VarnTest::ReadFile(written + "programs_hash.txt"));
        }
    }
    delete programs;
}
} // namespace
