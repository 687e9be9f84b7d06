// labels: unit
// The mission save requests: one package name for a save whatever its
// hyphens, the subtitle with the name as given, removals, "disable_save",
// names that may not name a package, and an unreadable package set aside
// in its turn behind a store of the same name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/thread/future.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/save/FileBasedSave.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
using Tarvik::SaveReply;
using Tarvik::SaveRequestProcessor;
namespace SaveUtils = Tarvik::SaveUtils;
using Answer = boost::future<boost::shared_future<Varn::SaveResult>>;

// What reached the nodes: the started and completed messages in order, and
// the subtitle each store request carried.
class Recorder : public Varn::Cms::Node
{
public:
    Recorder()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveStoreStartedMsg>(),
                        [this](Varn::Cms::Message& message) {
                            Note("store started " + Name(static_cast<Tarvik::SaveStoreStartedMsg&>(message)));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveLoadStartedMsg>(), [this](Varn::Cms::Message& message)
                        { Note("load started " + Name(static_cast<Tarvik::SaveLoadStartedMsg&>(message))); });
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveStoreCompletedMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& done = static_cast<Tarvik::SaveStoreCompletedMsg&>(message);
                            Note("store completed " + Name(done) + " " + std::to_string(done.m_status));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveLoadCompletedMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& done = static_cast<Tarvik::SaveLoadCompletedMsg&>(message);
                            Note("load completed " + Name(done) + " " + std::to_string(done.GetStatus()) +
                                 " " + std::to_string(done.GetPackage().size()));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::StartSaveStoreReqMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& request = static_cast<Tarvik::StartSaveStoreReqMsg&>(message);
                            m_subtitles.push_back(request.m_user.attributes["subtitle"].c_str());
                        });
    }
    template <class Msg>
    static std::string Name(const Msg& message)
    {
        return message.m_saveName.c_str();
    }
    void Note(const std::string& line) { m_seen.push_back(line); }

    std::vector<std::string> m_seen;
    std::vector<std::string> m_subtitles;
};

Varn::SavePackage OneStream(const char* name, const char* text)
{
    Varn::SavePackage package;
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
    stream->Write(text, static_cast<int32_t>(std::strlen(text)));
    return package;
}

std::string PackagePath(const std::string& name)
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class MissionSaveBuildersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Clear();
        m_config->Set("disable_save", "0");
        m_router.RegisterNode(&m_processor);
        m_router.RegisterNode(&m_recorder);
        m_router.RegisterNode(&m_sender);
    }
    void TearDown() override
    {
        m_router.UnregisterNode(&m_sender);
        m_router.UnregisterNode(&m_recorder);
        m_router.UnregisterNode(&m_processor);
        for (const char* name : {"a_b_\xC3\xA9", "ck", "ck.unreadable", "never_stored", "playerinfo"})
            Varn::SaveInterface::RemovePackage(name, Varn::UserWithAttributes()).get();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }
    void Tick()
    {
        m_processor.Update();
        m_router.Update(0.0f);
    }
    void TickUntilIdle()
    {
        // The router delivers what the sender sent only at its next update.
        Tick();
        ASSERT_TRUE(VarnTest::Eventually(
            [&]
            {
                Tick();
                return m_processor.GetPendingCount() == 0;
            }));
        Tick();
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::Cms::Router m_router;
    SaveRequestProcessor m_processor;
    Recorder m_recorder;
    Varn::Cms::Node m_sender;
};

TEST_F(MissionSaveBuildersTest, HyphensBecomeUnderscoresWithoutSplittingACharacter)
{
    // "é" is two bytes, "–" (an en dash) three: neither holds a '-' byte.
    EXPECT_EQ("a_b_\xC3\xA9", std::string(SaveUtils::NormalizeSaveName("a-b-\xC3\xA9").c_str()));
    EXPECT_EQ("x\xE2\x80\x93y_", std::string(SaveUtils::NormalizeSaveName("x\xE2\x80\x93y-").c_str()));
    EXPECT_EQ("", std::string(SaveUtils::NormalizeSaveName("").c_str()));
}

TEST_F(MissionSaveBuildersTest, AHyphenatedSaveIsStoredLoadedAndRemovedUnderOneName)
{
    const Varn::UtfString given = "a-b-\xC3\xA9";
    SaveReply stored;
    Answer storedAnswer = stored.get_future();
    ASSERT_TRUE(SaveUtils::StoreMissionSave(m_sender, Varn::UserWithAttributes(), given,
                                            boost::make_ready_future(OneStream("a-b.stats", "kills 3")),
                                            std::move(stored)));
    TickUntilIdle();
    ASSERT_TRUE(storedAnswer.is_ready());
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, storedAnswer.get().get().status);
    EXPECT_TRUE(Exists(PackagePath("a_b_\xC3\xA9") + "/a-b.stats")) << "the streams keep their own names";
    EXPECT_EQ(std::vector<std::string>{"SAVE_DATA_NAME/a-b-\xC3\xA9"}, m_recorder.m_subtitles);

    SaveReply loaded;
    Answer loadedAnswer = loaded.get_future();
    SaveUtils::LoadSave(m_sender, Varn::UserWithAttributes(), given, std::move(loaded));
    TickUntilIdle();
    ASSERT_TRUE(loadedAnswer.is_ready());
    const Varn::SaveResult result = loadedAnswer.get().get();
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, result.status);
    ASSERT_EQ(1u, result.streams.size());

    SaveUtils::RemoveSave(m_sender, Varn::UserWithAttributes(), given);
    TickUntilIdle();
    EXPECT_FALSE(Exists(PackagePath("a_b_\xC3\xA9")));
    // A save never stored is removed all the same.
    SaveUtils::RemoveSave(m_sender, Varn::UserWithAttributes(), "never-stored");
    TickUntilIdle();
    const std::vector<std::string> expected{"store started a_b_\xC3\xA9", "store completed a_b_\xC3\xA9 0",
                                            "load started a_b_\xC3\xA9",  "load completed a_b_\xC3\xA9 0 1",
                                            "store started a_b_\xC3\xA9", "store completed a_b_\xC3\xA9 0",
                                            "store started never_stored", "store completed never_stored 0"};
    EXPECT_EQ(expected, m_recorder.m_seen);
}

TEST_F(MissionSaveBuildersTest, WithSavesDisabledStoresAndRemovalsSendNothing)
{
    m_config->Set("disable_save", "1");
    ASSERT_TRUE(SaveUtils::IsSaveDisabled());
    SaveReply config;
    Answer configAnswer = config.get_future();
    ASSERT_TRUE(SaveUtils::StoreConfig(m_sender, Varn::UserWithAttributes(), std::move(config)));
    ASSERT_TRUE(configAnswer.is_ready()) << "answered at once";
    const Varn::SaveResult configResult = configAnswer.get().get();
    EXPECT_EQ(Varn::SaveResult::STATUS_SUCCESS, configResult.status);
    EXPECT_TRUE(configResult.streams.empty());
    EXPECT_TRUE(SaveUtils::StoreMissionSave(m_sender, Varn::UserWithAttributes(), "ck",
                                            boost::make_ready_future(OneStream("s", "x"))));
    SaveUtils::RemoveSave(m_sender, Varn::UserWithAttributes(), "ck");
    SaveUtils::RemovePackage(m_sender, Varn::UserWithAttributes(), "playerinfo");
    SaveUtils::SetAsidePackage(m_sender, Varn::UserWithAttributes(), "ck");
    // Loads are never disabled.
    SaveUtils::LoadSave(m_sender, Varn::UserWithAttributes(), "ck");
    TickUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"load started ck", "load completed ck 0 0"}), m_recorder.m_seen);
}

TEST_F(MissionSaveBuildersTest, ANameThatCannotNameAPackageIsRefused)
{
    // A temporary name of the file back end, paths, and (for mission saves)
    // the fixed packages a checkpoint would replace.
    const std::string temporary = std::string(Varn::FileBasedSave::TEMPORARY_FILE_PREFIX) + "1";
    const std::vector<std::string> names{"",
                                         ".",
                                         "..",
                                         "a/b",
                                         "a\\b",
                                         "../ck",
                                         std::string("a\0b", 3),
                                         temporary,
                                         Varn::FileBasedSave::MANIFEST_FILE_NAME,
                                         "playerinfo",
                                         "config"};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const Varn::UtfString given(name.data(), name.size());
        SaveReply load;
        Answer loadAnswer = load.get_future();
        SaveUtils::LoadSave(m_sender, Varn::UserWithAttributes(), given, std::move(load));
        ASSERT_TRUE(loadAnswer.is_ready());
        EXPECT_EQ(Varn::SaveResult::STATUS_FAILURE, loadAnswer.get().get().status);
        SaveReply store;
        Answer storeAnswer = store.get_future();
        EXPECT_FALSE(SaveUtils::StoreMissionSave(m_sender, Varn::UserWithAttributes(), given,
                                                 boost::make_ready_future(OneStream("s", "x")),
                                                 std::move(store)));
        ASSERT_TRUE(storeAnswer.is_ready());
        EXPECT_EQ(Varn::SaveResult::STATUS_FAILURE, storeAnswer.get().get().status);
        SaveUtils::RemoveSave(m_sender, Varn::UserWithAttributes(), given);
        if (name != "playerinfo" && name != "config")
        {
            SaveUtils::RemovePackage(m_sender, Varn::UserWithAttributes(), given);
            SaveUtils::SetAsidePackage(m_sender, Varn::UserWithAttributes(), given);
        }
    }
    TickUntilIdle();
    EXPECT_TRUE(m_recorder.m_seen.empty()) << m_recorder.m_seen.front();
    // The fixed packages themselves are removed by their own name.
    SaveUtils::RemovePackage(m_sender, Varn::UserWithAttributes(), "playerinfo");
    TickUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"store started playerinfo", "store completed playerinfo 0"}),
              m_recorder.m_seen);
}

TEST_F(MissionSaveBuildersTest, AnUnreadableSaveGoesAsideOnlyAfterTheStoreQueuedBeforeIt)
{
    // The checkpoint's data are still being gathered when the set-aside of
    // the same package is asked for: the set-aside waits, then moves the
    // stored checkpoint aside whole.
    boost::promise<Varn::SavePackage> gathering;
    ASSERT_TRUE(
        SaveUtils::StoreMissionSave(m_sender, Varn::UserWithAttributes(), "ck", gathering.get_future()));
    SaveUtils::SetAsidePackage(m_sender, Varn::UserWithAttributes(), "ck");
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(2u, m_processor.GetPendingCount());
    EXPECT_FALSE(Exists(PackagePath("ck.unreadable")));
    gathering.set_value(OneStream("ck.logic", "flow"));
    TickUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"store started ck", "store started ck", "store completed ck 0",
                                        "store completed ck 0"}),
              m_recorder.m_seen);
    EXPECT_FALSE(Exists(PackagePath("ck")));
    EXPECT_EQ("flow", VarnTest::ReadFile(PackagePath("ck.unreadable") + "/ck.logic"));
}
} // namespace
