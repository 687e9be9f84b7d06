// Failed checks: the log line, the stack trace, the box and the crash.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/StackWalker.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/concurrent/win32/MutexWin32.h"

namespace
{
struct Report
{
    int32_t kind;
    std::string message;
    std::string trace;
    std::string file;
    int32_t line;
};

std::mutex g_reportsMutex;
std::vector<Report> g_reports;

// Records the report and lets the check site go on.
int32_t RecordAndContinue(int32_t kind, const char* message, const char* trace, const char* file,
                          int32_t line)
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back(Report{kind, message != nullptr ? message : "", trace != nullptr ? trace : "",
                               file != nullptr ? file : "", line});
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

// Any box shown ends the process with a code of its own, so a death test can
// tell "crashed after a box" from "crashed without one".
int32_t ExitOnBox(int32_t, const char*, const char*, const char*, int32_t)
{
    std::_Exit(77);
}

void NoCoreFiles()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

class FailedCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_reports.clear();
        m_previousHook = Varn::DeveloperBox::SetTestHook(&RecordAndContinue);
        m_previousCrashDialog = Varn::show_crash_dialog;
        Varn::show_crash_dialog = true;
    }
    void TearDown() override
    {
        Varn::DeveloperBox::SetTestHook(m_previousHook);
        Varn::show_crash_dialog = m_previousCrashDialog;
    }

    Varn::DeveloperBox::TestHook m_previousHook = nullptr;
    bool m_previousCrashDialog = true;
};

__attribute__((noinline)) std::string TraceFromHere()
{
    Varn::StackWalker walker;
    const bool walked = walker.ShowCallstack();
    std::string trace = walker.GetText().c_str();
    return walked ? trace : std::string();
}

__attribute__((noinline)) void FailInFirstWorker()
{
    Varn::ReportFailedCheck("first worker", "kal/varn/Worker", 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

__attribute__((noinline)) void FailInSecondWorker()
{
    Varn::ReportFailedCheck("second worker", "kal/varn/Worker", 2);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
} // namespace

TEST_F(FailedCheckTest, WithoutCrashDialogLogsOneLineEvenWithLogsOffAndCrashesWithoutBox)
{
    const std::string logPath = VarnTest::TempHome() + "/Documents/FailedCheckApp/varn_logs.txt";
    std::remove(logPath.c_str());
    EXPECT_EXIT(
        {
            NoCoreFiles();
            // The line of a failed check is not optional.
            Varn::enable_logs = false;
            Varn::ApplicationAbstract application;
            application.SetDescription(Varn::ApplicationDesc("FailedCheckApp", "r17", 0, 0, 0));
            Varn::DeveloperBox::SetTestHook(&ExitOnBox);
            Varn::show_crash_dialog = false;
            Varn::ReportFailedCheck("count == 3", "kal/varn/base/Sample", 42);
        },
        testing::KilledBySignal(SIGTRAP), "");

    const std::string log = VarnTest::ReadFile(logPath);
    EXPECT_TRUE(std::regex_match(
        log, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}: kal/varn/base/Sample:42 - count == 3\n")))
        << log;
}

TEST_F(FailedCheckTest, BoxReceivesCheckAndTraceOfTheCheckSite)
{
    Varn::ReportFailedCheck("pointer != nullptr", "kal/varn/base/Sample", 7);
    ASSERT_EQ(g_reports.size(), 1u);

    const Report& report = g_reports[0];
    EXPECT_EQ(report.kind, Varn::DeveloperBox::KIND_FAILURE);
    EXPECT_EQ(report.message, "pointer != nullptr");
    EXPECT_EQ(report.file, "kal/varn/base/Sample");
    EXPECT_EQ(report.line, 7);
    // The trace starts at the report and goes on through the check site.
    EXPECT_EQ(report.trace.rfind("FailedCheck.cpp:", 0), 0u) << report.trace;
    const size_t reportFrame = report.trace.find("Varn::ReportFailedCheck");
    const size_t testFrame =
        report.trace.find("FailedCheckTest_BoxReceivesCheckAndTraceOfTheCheckSite_Test::TestBody");
    EXPECT_NE(reportFrame, std::string::npos) << report.trace;
    EXPECT_NE(testFrame, std::string::npos) << report.trace;
    EXPECT_LT(reportFrame, testFrame);
    EXPECT_TRUE(std::regex_search(report.trace, std::regex("\nFailedCheckTest\\.cpp:[0-9]+ - ")))
        << report.trace;
}

TEST_F(FailedCheckTest, AnswerCrashEndsTheProcessAfterTheBox)
{
    // The process-wide test reporter answers "crash" and writes the report
    // to stderr.
    Varn::DeveloperBox::SetTestHook(m_previousHook);
    EXPECT_EXIT(
        {
            NoCoreFiles();
            Varn::ReportFailedCheck("state == READY", "kal/varn/base/Sample", 9);
        },
        testing::KilledBySignal(SIGTRAP),
        "Developer box \\(kind 1\\) at kal/varn/base/Sample:9\nMessage: state == READY");
}

TEST_F(FailedCheckTest, ThreadsFailingTogetherEachGetTheirOwnTrace)
{
    std::thread first(&FailInFirstWorker);
    std::thread second(&FailInSecondWorker);
    first.join();
    second.join();

    ASSERT_EQ(g_reports.size(), 2u);
    for (const Report& report : g_reports)
    {
        const bool isFirst = report.message == "first worker";
        EXPECT_EQ(report.trace.find(isFirst ? "FailInFirstWorker" : "FailInSecondWorker") !=
                      std::string::npos,
                  true)
            << report.trace;
        EXPECT_EQ(report.trace.find(isFirst ? "FailInSecondWorker" : "FailInFirstWorker"), std::string::npos)
            << report.trace;
    }
}

TEST(CrashNowTest, NeverReturns)
{
    struct Case
    {
        const char* name;
        bool ignoreTrap;
        bool ignoreSegv;
    };
    const Case cases[] = {
        {"breakpoint", false, false},
        {"breakpoint ignored", true, false},
        {"breakpoint and null write ignored", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                NoCoreFiles();
                if (c.ignoreTrap)
                    std::signal(SIGTRAP, SIG_IGN);
                if (c.ignoreSegv)
                    std::signal(SIGSEGV, SIG_IGN);
                Varn::CrashNow();
            },
            "");
    }
    EXPECT_EXIT(
        {
            NoCoreFiles();
            Varn::CrashNow();
        },
        testing::KilledBySignal(SIGTRAP), "");
}

TEST(StackWalkerTest, WriteFrameNamesFileLineAndFunction)
{
    struct Case
    {
        const char* file;
        const char* function;
        int32_t line;
        const char* expected;
    };
    const Case cases[] = {
        {"c:\\src\\a\\Thing", "Foo", 12, "Thing:12 - Foo\n"},
        {"/home/dev/zentaph/brenmoor/kal/varn/base/Thing.cpp", "Varn::Thing::Run()", 345,
         "Thing.cpp:345 - Varn::Thing::Run()\n"},
        {"Thing.cpp", "Foo", 0, "Thing.cpp:0 - Foo\n"},
        {"(filename not available)", "(function-name not available)", 0,
         "(filename not available):0 - (function-name not available)\n"},
    };
    for (const Case& c : cases)
    {
        Varn::StackWalker walker;
        walker.WriteFrame(c.file, "module.so", c.function, c.line);
        EXPECT_STREQ(walker.GetText().c_str(), c.expected);
    }
}

TEST(StackWalkerTest, TraceStartsAtTheCallerOfShowCallstack)
{
    const std::string trace = TraceFromHere();
    EXPECT_TRUE(std::regex_search(trace, std::regex("^FailedCheckTest\\.cpp:[0-9]+ - [^\n]*TraceFromHere")))
        << trace;
    EXPECT_NE(trace.find("StackWalkerTest_TraceStartsAtTheCallerOfShowCallstack_Test::TestBody"),
              std::string::npos)
        << trace;
    // Every line has the frame format.
    EXPECT_TRUE(std::regex_match(trace, std::regex("([^\n]*:[0-9]+ - [^\n]+\n)+"))) << trace;
}

TEST(StackWalkerTest, WalksWaitForTheStackWalkLock)
{
    std::atomic<bool> walked{false};
    std::thread walker;
    {
        Varn::ScopedMutexLock hold(Varn::StackWalker::GetStackWalkLock());
        walker = std::thread([&walked] { walked = !TraceFromHere().empty(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(walked.load());
    }
    walker.join();
    EXPECT_TRUE(walked.load());
}
