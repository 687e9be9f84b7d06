// Ogre's log carried into the engine log: each message passed on is one
// engine log line, nothing is written while logs are off, Ogre's critical
// messages become the last logged error a crash report prints, and the
// redirection is set up once per application and undone by its shutdown.
#include <gtest/gtest.h>

#include "varn/application/OgredApplication.h"
#include "varn/application/win32/MemDumpCallbackWin32.h"
#include "varn/base/CrashInfo.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/compat/crash/CrashHandler.h"

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include <OgreLogManager.h>

#include <csignal>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace
{
class BridgeApp : public Varn::OgredApplication
{
public:
    bool OnInit() override
    {
        Ogre::LogManager* manager = Ogre::LogManager::getSingletonPtr();
        redirectedAtInit = manager != nullptr && manager->getDefaultLog() != nullptr &&
                           manager->getDefaultLog() == m_redirectLog;
        return true;
    }
    Ogre::Log* RedirectLog() const { return m_redirectLog; }
    Varn::OgreLogDispatcher* Dispatcher() const { return m_logDispatcher; }

    bool redirectedAtInit = false;
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class OgreLogBridgeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_app = new BridgeApp();
        m_app->InitLogRedirection();
    }
    void TearDown() override
    {
        if (m_app)
            m_app->ShutdownLogRedirection();
        m_app = nullptr;
        Varn::enable_logs = true;
        Varn::SetLastLoggedError("");
    }

    static void LogOgre(const std::string& text, Ogre::LogMessageLevel level)
    {
        Ogre::LogManager::getSingleton().logMessage(text, level);
    }

    // The last logged error as a crash report shows it: the crash filter's
    // box reads "Last logged error:\n" and the text. The filter's own log
    // lines are kept out of the log, which the tests read.
    static std::string LastLoggedError()
    {
        const bool logs = Varn::enable_logs;
        Varn::enable_logs = false;
        static std::string s_message;
        s_message = "<no box>";
        const Varn::DeveloperBox::TestHook previous = Varn::DeveloperBox::SetTestHook(
            [](int32_t, const char* message, const char*, const char*, int32_t) -> int32_t
            {
                s_message = message != nullptr ? message : "";
                return Varn::DeveloperBox::ANSWER_CONTINUE;
            });
        Varn::CrashInfo saved = Varn::CrashInfo::Get();
        const std::string dir = VarnTest::MakeTempDir("log_bridge_crash");
        Varn::CrashInfo::Get().applicationName = "Bridge";
        Varn::CrashInfo::Get().homeDirectory = dir.c_str();
        siginfo_t info = {};
        info.si_signo = SIGSEGV;
        const Varn::Compat::ExceptionPointers pointers = {SIGSEGV, &info, nullptr};
        Varn::MemDumpCallback(&pointers);
        Varn::CrashInfo::Get() = saved;
        Varn::DeveloperBox::SetTestHook(previous);
        Varn::enable_logs = logs;
        const std::string prefix = "Last logged error:\n";
        return s_message.compare(0, prefix.size(), prefix) == 0 ? s_message.substr(prefix.size()) : s_message;
    }

    Varn::IntrusivePtr<BridgeApp> m_app;
};

TEST_F(OgreLogBridgeTest, EachMessagePassedOnIsOneEngineLogLine)
{
    Ogre::Log* log = m_app->RedirectLog();
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(Varn::OgredApplication::REDIRECT_LOG_NAME, log->getName());
    EXPECT_EQ(log, Ogre::LogManager::getSingleton().getDefaultLog());

    const std::string before = VarnTest::LogText();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LogOgre("bridge trivial", Ogre::LML_TRIVIAL);
    LogOgre("bridge normal", Ogre::LML_NORMAL);
    LogOgre("bridge warning", Ogre::LML_WARNING);
    LogOgre("bridge critical", Ogre::LML_CRITICAL);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string logged = VarnTest::LogSince(before);

    // Trivial messages stay below the log's detail; the others are written
    // once each, by the engine log alone: no Ogre file, no Ogre console copy.
    const std::regex lines("\\d\\d:\\d\\d:\\d\\d: bridge normal\n"
                           "\\d\\d:\\d\\d:\\d\\d: bridge warning\n"
                           "\\d\\d:\\d\\d:\\d\\d: bridge critical\n");
    EXPECT_TRUE(std::regex_match(logged, lines)) << logged;
    for (const char* text : {"bridge normal", "bridge warning", "bridge critical"})
    {
        EXPECT_EQ(1u, Count(out, text)) << text << "\n" << out;
        EXPECT_EQ(1u, Count(err, text)) << text << "\n" << err;
    }
    EXPECT_EQ(0u, Count(out + err, "bridge trivial"));
    struct stat info;
    EXPECT_NE(0, stat(Varn::OgredApplication::REDIRECT_LOG_NAME, &info));
}

TEST_F(OgreLogBridgeTest, OnlyTheLatestCriticalMessageIsTheLastLoggedError)
{
    struct Step
    {
        const char* text;
        Ogre::LogMessageLevel level;
        const char* lastError;
    };
    const Step steps[] = {
        {"device lost", Ogre::LML_CRITICAL, "device lost"},
        {"texture missing", Ogre::LML_WARNING, ""},
        {"shader failed", Ogre::LML_CRITICAL, "shader failed"},
        {"frame done", Ogre::LML_NORMAL, ""},
        // Below the log's detail: not passed on, so nothing changes.
        {"out of memory", Ogre::LML_CRITICAL, "out of memory"},
        {"trivia", Ogre::LML_TRIVIAL, "out of memory"},
    };
    for (const Step& step : steps)
    {
        LogOgre(step.text, step.level);
        EXPECT_EQ(step.lastError, LastLoggedError()) << step.text;
    }
}

TEST_F(OgreLogBridgeTest, NothingPassesWhileLogsAreOff)
{
    Varn::SetLastLoggedError("engine's own error");
    Varn::enable_logs = false;
    const std::string before = VarnTest::LogText();
    testing::internal::CaptureStdout();
    LogOgre("silenced critical", Ogre::LML_CRITICAL);
    LogOgre("silenced normal", Ogre::LML_NORMAL);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("", VarnTest::LogSince(before));
    EXPECT_EQ(0u, Count(out, "silenced"));
    Varn::enable_logs = true;
    EXPECT_EQ("engine's own error", LastLoggedError());
}

TEST_F(OgreLogBridgeTest, SetUpTwiceKeepsOneManagerOneDispatcherOneLine)
{
    Ogre::LogManager* manager = Ogre::LogManager::getSingletonPtr();
    Varn::OgreLogDispatcher* dispatcher = m_app->Dispatcher();
    Ogre::Log* log = m_app->RedirectLog();
    m_app->InitLogRedirection();
    EXPECT_EQ(manager, Ogre::LogManager::getSingletonPtr());
    EXPECT_EQ(dispatcher, m_app->Dispatcher());
    EXPECT_EQ(log, m_app->RedirectLog());

    const std::string before = VarnTest::LogText();
    LogOgre("said once", Ogre::LML_NORMAL);
    EXPECT_EQ(1u, Count(VarnTest::LogSince(before), "said once"));
}

TEST_F(OgreLogBridgeTest, ShutdownUndoesTheRedirectionAndKeepsTheManager)
{
    Ogre::LogManager* manager = Ogre::LogManager::getSingletonPtr();
    m_app->ShutdownLogRedirection();
    m_app->ShutdownLogRedirection();
    EXPECT_EQ(nullptr, m_app->Dispatcher());
    EXPECT_EQ(manager, Ogre::LogManager::getSingletonPtr());
    std::string before = VarnTest::LogText();
    LogOgre("after shutdown", Ogre::LML_CRITICAL);
    EXPECT_EQ("", VarnTest::LogSince(before));

    // An application that goes without its shutdown takes its dispatcher
    // out of Ogre's log with it.
    m_app->InitLogRedirection();
    m_app = nullptr;
    before = VarnTest::LogText();
    LogOgre("after the application went", Ogre::LML_NORMAL);
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("after the application went"));

    // The next application sets up afresh over the same manager.
    m_app = new BridgeApp();
    m_app->InitLogRedirection();
    EXPECT_EQ(manager, Ogre::LogManager::getSingletonPtr());
    before = VarnTest::LogText();
    LogOgre("redirected again", Ogre::LML_NORMAL);
    EXPECT_EQ(1u, Count(VarnTest::LogSince(before), "redirected again"));
}

TEST_F(OgreLogBridgeTest, EngineStartUpRedirectsFirstAndShutdownUndoesIt)
{
    m_app = nullptr;
    Varn::IntrusivePtr<BridgeApp> app(new BridgeApp());
    // The Ogre root the engine makes logs through the redirection.
    std::string before = VarnTest::LogText();
    ASSERT_TRUE(app->InitEngine());
    EXPECT_TRUE(app->redirectedAtInit);
    EXPECT_NE(nullptr, app->GetRoot());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("OGRE")) << VarnTest::LogSince(before);
    ASSERT_NE(nullptr, Ogre::LogManager::getSingletonPtr());
    EXPECT_EQ(app->RedirectLog(), Ogre::LogManager::getSingleton().getDefaultLog());

    app->Shutdown();
    EXPECT_EQ(nullptr, app->Dispatcher());
    before = VarnTest::LogText();
    LogOgre("after engine shutdown", Ogre::LML_NORMAL);
    EXPECT_EQ("", VarnTest::LogSince(before));
}
} // namespace
