// The highlight clip recorder over a scripted highlights service: name
// cleaning, creation failures that leave it inert, permissions, the retry
// limits of configuring and opening groups, and the life of sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/user/win32/ClipRecorderWin32.h"

namespace
{
using namespace Varn;

// Answers each request with the next scripted code (0 when none is left);
// completions wait until Complete, as a real service answers later.
class FakeHighlights : public HighlightsSdk
{
public:
    explicit FakeHighlights(std::vector<std::string>* journal) : m_journal(journal) {}

    CreateResult created;
    std::deque<int32_t> codes;
    std::deque<Completion> pending;
    std::vector<HighlightDefinition> definitions;
    std::vector<int32_t> asked;

    CreateResult Create(const UtfString& appName, const Vector<int32_t>& scopes) override
    {
        m_journal->push_back(std::string("Create ") + appName.c_str() + " " + std::to_string(scopes.size()));
        return created;
    }
    void Release() override { m_journal->push_back("Release"); }
    void RequestPermissions(const Vector<int32_t>& scopes, Completion completion) override
    {
        asked.assign(scopes.begin(), scopes.end());
        Queue("RequestPermissions", std::move(completion));
    }
    void Configure(const UtfString&, const Vector<HighlightDefinition>& list, Completion completion) override
    {
        definitions.assign(list.begin(), list.end());
        Queue("Configure", std::move(completion));
    }
    void OpenGroup(const UtfString& group, const Map<UtfString, UtfString>&, Completion completion) override
    {
        Queue(std::string("OpenGroup ") + group.c_str(), std::move(completion));
    }
    void CloseGroup(const UtfString& group, bool, Completion completion) override
    {
        Queue(std::string("CloseGroup ") + group.c_str(), std::move(completion));
    }
    void SetVideoHighlight(const UtfString& id, const UtfString& group, int32_t start, int32_t end,
                           Completion completion) override
    {
        Queue(std::string("Highlight ") + id.c_str() + " " + group.c_str() + " " + std::to_string(start) +
                  " " + std::to_string(end),
              std::move(completion));
    }
    void OpenSummary(const UtfString& group, uint32_t, uint32_t, Completion completion) override
    {
        Queue(std::string("OpenSummary ") + group.c_str(), std::move(completion));
    }
    // Answers the oldest request.
    void Complete()
    {
        ASSERT_FALSE(pending.empty());
        Completion completion = std::move(pending.front());
        pending.pop_front();
        int32_t code = 0;
        if (!codes.empty())
        {
            code = codes.front();
            codes.pop_front();
        }
        completion(code);
    }

private:
    void Queue(std::string what, Completion completion)
    {
        m_journal->push_back(std::move(what));
        pending.push_back(std::move(completion));
    }

    std::vector<std::string>* m_journal;
};

struct Fixture
{
    std::vector<std::string> journal;
    FakeHighlights* sdk = nullptr;
    UniquePtr<ClipRecorderWin32> recorder;

    explicit Fixture(int32_t createCode = 0, const char* name = "Zen: Game!")
    {
        UniquePtr<FakeHighlights> fake = MakeUnique<FakeHighlights>(&journal);
        sdk = fake.get();
        sdk->created.code = createCode;
        sdk->created.installedVersion = "3.1";
        sdk->created.permissions[0] = HIGHLIGHTS_PERMISSION_GRANTED;
        sdk->created.permissions[1] = HIGHLIGHTS_PERMISSION_GRANTED;
        sdk->created.permissions[2] = HIGHLIGHTS_PERMISSION_GRANTED;
        recorder = MakeUnique<ClipRecorderWin32>(ApplicationDesc(name, "1", 1, 0, 0), std::move(fake));
    }

    void Init()
    {
        Vector<GameHighlight> highlights;
        highlights.push_back(GameHighlight{1, "KILL"});
        highlights.push_back(GameHighlight{5, "ODD"});
        recorder->Init(highlights);
    }
};

TEST(ClipRecorderTest, NamesLoseExclamationMarksAndTurnColonsAndBlanksIntoUnderscores)
{
    EXPECT_EQ("A__B", ClipRecorderWin32::CleanName("A: B!"));
    EXPECT_EQ("Zen__Game", Fixture().recorder->GetAppName());
    EXPECT_EQ("", ClipRecorderWin32::CleanName("!!!"));
    const int32_t types[] = {1, 2, 3, 4, 5, 0};
    const uint32_t bits[] = {1, 2, 4, 0, 0, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(bits[i], ClipRecorderWin32::TagBits(types[i])) << types[i];
}

TEST(ClipRecorderTest, WithoutTheServiceTheRecorderIsInert)
{
    const std::string before = VarnTest::LogText();
    ClipRecorderWin32 recorder(ApplicationDesc("Game", "1", 1, 0, 0));
    recorder.Init(Vector<GameHighlight>());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Failure: not available"));
    EXPECT_FALSE(recorder.HasCore());
    EXPECT_EQ(nullptr, recorder.CreateSession("mission"));
    recorder.ReleaseSession("mission");
    recorder.Update();
    EXPECT_EQ(0u, recorder.GetSessionCount());
}

TEST(ClipRecorderTest, OutdatedServicesAreLoggedAndTooOldOnesLeaveNoCore)
{
    const struct
    {
        int32_t code;
        const char* line;
        bool core;
    } cases[] = {
        {HIGHLIGHTS_SDK_TOO_OLD, "This version of the SDK is too old", false},
        {HIGHLIGHTS_INSTALLATION_TOO_OLD, "The installed version of GFE is too old", false},
        {HIGHLIGHTS_SDK_OUTDATED, "this application should update to a more recent GfeSDK", true},
        {HIGHLIGHTS_INSTALLATION_OUTDATED, "the user should update to the latest version of GFE.", true}};
    for (const auto& c : cases)
    {
        const std::string before = VarnTest::LogText();
        Fixture f(c.code);
        f.Init();
        const std::string log = VarnTest::LogSince(before);
        EXPECT_NE(std::string::npos, log.find(c.line)) << c.code;
        EXPECT_NE(std::string::npos, log.find("PC is running GFE version 3.1")) << c.code;
        EXPECT_EQ(c.core, f.recorder->HasCore()) << c.code;
        EXPECT_EQ(c.core, f.recorder->CreateSession("m") != nullptr) << c.code;
    }
}

TEST(ClipRecorderTest, ConfigurationAsksForMissingPermissionsAndRetriesThreeTimes)
{
    Fixture f;
    f.sdk->created.permissions[1] = HIGHLIGHTS_PERMISSION_MUST_ASK;
    f.Init();
    EXPECT_EQ(std::vector<int32_t>{1}, f.sdk->asked);
    ASSERT_EQ(2u, f.recorder->GetDefinitions().size());
    EXPECT_EQ(1u, f.recorder->GetDefinitions()[0].tags);
    EXPECT_EQ(0u, f.recorder->GetDefinitions()[1].tags);
    EXPECT_EQ(0x200u, f.recorder->GetDefinitions()[0].significance);

    // Permission granted: configured; four failures are the first try and three retries.
    f.sdk->codes = {0, -1, -1, -1, -1};
    for (int i = 0; i < 5; ++i)
        f.sdk->Complete();
    EXPECT_TRUE(f.sdk->pending.empty());
    EXPECT_EQ(3u, f.recorder->GetRetryCount());
    EXPECT_EQ(4, std::count(f.journal.begin(), f.journal.end(), "Configure"));
    EXPECT_EQ("KILL", f.sdk->definitions[0].id);
}

TEST(ClipRecorderTest, ASuccessfulConfigurationResetsTheRetries)
{
    Fixture f;
    f.Init();
    f.sdk->codes = {-1, -1, 0};
    for (int i = 0; i < 3; ++i)
        f.sdk->Complete();
    EXPECT_EQ(0u, f.recorder->GetRetryCount());
    EXPECT_TRUE(f.sdk->pending.empty());
}

TEST(ClipRecorderTest, SessionsOpenWithRetriesReportHighlightsAndAreDestroyedOnlyOnceClosed)
{
    Fixture f;
    f.Init();
    f.sdk->Complete();
    ClipRecorderSession* session = f.recorder->CreateSession("Mission: One");
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(session, f.recorder->CreateSession("Mission!:!_One"));
    auto* win32 = static_cast<ClipRecorderSessionWin32*>(session);

    // Highlights of a closed group go nowhere.
    session->SetVideoHighlight("KILL", 5, 3);
    EXPECT_TRUE(f.sdk->pending.empty());

    f.sdk->codes = {-1, -1, -1, -1};
    session->OpenGroup();
    for (int i = 0; i < 4; ++i)
        f.sdk->Complete();
    EXPECT_FALSE(win32->IsOpen());
    EXPECT_EQ(3u, win32->GetRetryCount());
    EXPECT_TRUE(f.sdk->pending.empty());

    f.sdk->codes = {0};
    session->OpenGroup();
    f.sdk->Complete();
    EXPECT_TRUE(win32->IsOpen());
    EXPECT_EQ(0u, win32->GetRetryCount());
    session->SetVideoHighlight("KILL", 5, 3);
    EXPECT_EQ("Highlight KILL Mission__One -5000 3000", f.journal.back());
    f.sdk->Complete();

    // Released while open: it survives updates until the close (with summary) completes.
    f.recorder->ReleaseSession("Mission: One");
    session->CloseGroup(true);
    f.recorder->Update();
    EXPECT_EQ(1u, f.recorder->GetSessionCount());
    f.sdk->Complete();
    EXPECT_EQ("OpenSummary Mission__One", f.journal.back());
    f.recorder->Update();
    EXPECT_EQ(1u, f.recorder->GetSessionCount());
    f.sdk->Complete();
    EXPECT_FALSE(win32->IsOpen());
    f.recorder->Update();
    EXPECT_EQ(0u, f.recorder->GetSessionCount());
}

TEST(ClipRecorderTest, DestructionReleasesTheService)
{
    Fixture f;
    f.Init();
    f.sdk->Complete();
    f.recorder.reset();
    EXPECT_EQ("Release", f.journal.back());
}
} // namespace
