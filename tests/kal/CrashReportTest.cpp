// The crash filter and its reports: a crashing thread leaves a report named
// after the application and the local time plus a copy of the log, then dies
// by its signal; the filter's texts, switches and failures; names that two
// crashes in one second would share.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/win32/MemDumpCallbackWin32.h"
#include "varn/base/CrashInfo.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/compat/crash/CrashDump.h"
#include "varn/compat/crash/CrashHandler.h"
#include "varn/compat/crash/CrashText.h"
#include "varn/concurrent/win32/ThreadWin32.h"

// Outside any namespace and never inlined or specialised, so the report's
// first frame carries this very name.
volatile int* volatile g_crashTarget = nullptr;
volatile bool g_stopRecursion = false;

__attribute__((noinline, noipa)) void CrashReportFaultingFunction(volatile int* target)
{
    *target = 42;
}

__attribute__((noinline, noipa)) int CrashReportRecursion(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (g_stopRecursion)
        return 0;
    return CrashReportRecursion(depth + 1) + pad[0];
}

namespace
{
void NoCoreFiles()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// A directory of a fixed name (a death test's child runs the test again and
// must find the same one), empty.
std::string FreshDir(const char* name)
{
    const std::string dir = VarnTest::TempHome() + "/" + name;
    Varn::NativeFileUtils::RemoveDirectoryRecursive(dir.c_str());
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::vector<std::string> FileNames(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (const dirent* entry = readdir(d))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The one report in dir: its base name (no extension), after checking that
// the name holds the crash name and a local time between the two given.
std::string FindReport(const std::string& dir, const std::string& crashName, time_t from, time_t to)
{
    const std::regex pattern(crashName + "_([0-9]+)_([0-9]+)_([0-9]+)_([0-9]+)_([0-9]+)_([0-9]+)\\.mdmp");
    std::string found;
    for (const std::string& name : FileNames(dir))
    {
        std::smatch match;
        if (!std::regex_match(name, match, pattern))
            continue;
        EXPECT_TRUE(found.empty()) << "a second report: " << name;
        // No leading zeros in any part.
        for (size_t i = 1; i <= 6; ++i)
            EXPECT_TRUE(match[i].str() == "0" || match[i].str()[0] != '0') << name;
        std::tm local = {};
        local.tm_year = std::stoi(match[1]) - 1900;
        local.tm_mon = std::stoi(match[2]) - 1;
        local.tm_mday = std::stoi(match[3]);
        local.tm_hour = std::stoi(match[4]);
        local.tm_min = std::stoi(match[5]);
        local.tm_sec = std::stoi(match[6]);
        local.tm_isdst = -1;
        const time_t when = std::mktime(&local);
        EXPECT_LE(from - 1, when) << name;
        EXPECT_GE(to + 1, when) << name;
        found = name.substr(0, name.size() - 5);
    }
    return found;
}

// The lines of the "Stack:" section of a report.
std::vector<std::string> StackSection(const std::string& report)
{
    std::vector<std::string> lines;
    size_t pos = report.find("\nStack:\n");
    if (pos == std::string::npos)
        return lines;
    pos += 8;
    while (pos < report.size() && report[pos] != '\n')
    {
        const size_t end = report.find('\n', pos);
        lines.push_back(report.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

TEST(CrashReportTest, CrashOnAWorkerThreadLeavesReportAndLogCopyAndDiesBySignal)
{
    const std::string dir = FreshDir("crash_worker");
    const time_t before = std::time(nullptr);
    EXPECT_EXIT(
        {
            NoCoreFiles();
            Varn::CrashInfo::Get().applicationName = "CrashTest_r7";
            Varn::CrashInfo::Get().homeDirectory = dir.c_str();
            Varn::Log("before the crash", "test/CrashReport", 1);
            Varn::Compat::SetUnhandledExceptionFilter(&Varn::MemDumpCallback);
            Varn::ThreadWin32 thread([] { CrashReportFaultingFunction(g_crashTarget); },
                                     Varn::ThreadDescription{"CrashWorker", 0});
            thread.Start();
            thread.Join();
        },
        testing::KilledBySignal(SIGSEGV), "Unhadled exception caught\\. Writing memdump to location: ");
    const time_t after = std::time(nullptr);

    const std::string base = FindReport(dir, "CrashTest_r7", before, after);
    ASSERT_FALSE(base.empty()) << testing::PrintToString(FileNames(dir));
    EXPECT_EQ((std::vector<std::string>{base + ".mdmp", base + ".txt"}), FileNames(dir));

    const std::string report = VarnTest::ReadFile(dir + "/" + base + ".mdmp");
    EXPECT_NE(std::string::npos, report.find("Signal: SIGSEGV (11), code 1, address 0x0\n")) << report;
    EXPECT_NE(std::string::npos, report.find("\"CrashWorker\"")) << report;
    EXPECT_NE(std::string::npos, report.find("Last logged error:\n")) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("rip 0x[0-9a-f]{16}"))) << report;
    // The stack starts at the faulting frame, with its source line.
    const std::vector<std::string> stack = StackSection(report);
    ASSERT_FALSE(stack.empty()) << report;
    EXPECT_TRUE(std::regex_match(
        stack[0], std::regex("CrashReportTest\\.cpp:[0-9]+ - .*CrashReportFaultingFunction.*")))
        << report;
    EXPECT_TRUE(std::regex_search(
        report, std::regex("\n#0 0x[0-9a-f]{16} [^\n]*test_CrashReportTest \\+ 0x[0-9a-f]+\n")))
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("test_CrashReportTest build-id [0-9a-f]{40}\n")))
        << report;

    // The copy of the log ends with the filter's own lines.
    const std::string copy = VarnTest::ReadFile(dir + "/" + base + ".txt");
    const std::string source = ": kal/varn/application/win32/MemDumpCallbackWin32:";
    EXPECT_NE(std::string::npos, copy.find("test/CrashReport:1 - before the crash\n")) << copy;
    EXPECT_TRUE(
        std::regex_search(copy, std::regex(source + "[0-9]+ - Stack:\n[^\n]*CrashReportFaultingFunction")))
        << copy;
    EXPECT_NE(std::string::npos, copy.find(" - Unhadled exception caught. Writing memdump to location: " +
                                           dir + "/" + base + ".mdmp\n"))
        << copy;
    EXPECT_NE(std::string::npos, copy.find(" - Minidump created.\n")) << copy;
}

// The handler has a stack of its own on the engine's threads, so even a
// stack overflow is reported.
TEST(CrashReportTest, StackOverflowOnAWorkerThreadIsReported)
{
    const std::string dir = FreshDir("crash_overflow");
    const time_t before = std::time(nullptr);
    EXPECT_EXIT(
        {
            NoCoreFiles();
            Varn::show_crash_dialog = false;
            Varn::CrashInfo::Get().applicationName = "Overflow";
            Varn::CrashInfo::Get().homeDirectory = dir.c_str();
            Varn::Compat::SetUnhandledExceptionFilter(&Varn::MemDumpCallback);
            Varn::ThreadWin32 thread([] { CrashReportRecursion(0); }, Varn::ThreadDescription{"Deep", 0});
            thread.Start();
            thread.Join();
        },
        testing::KilledBySignal(SIGSEGV), "Minidump created\\.");
    const std::string base = FindReport(dir, "Overflow", before, std::time(nullptr));
    ASSERT_FALSE(base.empty()) << testing::PrintToString(FileNames(dir));
    const std::vector<std::string> stack = StackSection(VarnTest::ReadFile(dir + "/" + base + ".mdmp"));
    // Every frame but the thread's outermost few is the recursion.
    ASSERT_LE(100u, stack.size());
    ASSERT_GE(Varn::Compat::MAX_CRASH_FRAMES, stack.size());
    for (size_t i = 0; i < 100; ++i)
        EXPECT_NE(std::string::npos, stack[i].find("CrashReportRecursion")) << i << ": " << stack[i];
}

// An abort (also how an uncaught exception ends) is reported on the main
// thread, and the process still ends by SIGABRT.
TEST(CrashReportTest, AbortIsReportedAndEndsBySigabrt)
{
    const std::string dir = FreshDir("crash_abort");
    EXPECT_EXIT(
        {
            NoCoreFiles();
            Varn::CrashInfo::Get().applicationName = "Aborted";
            Varn::CrashInfo::Get().homeDirectory = dir.c_str();
            Varn::Compat::SetUnhandledExceptionFilter(&Varn::MemDumpCallback);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "Developer box \\(kind 0\\)");
    const std::string base = FindReport(dir, "Aborted", std::time(nullptr) - 60, std::time(nullptr));
    ASSERT_FALSE(base.empty());
    EXPECT_NE(std::string::npos, VarnTest::ReadFile(dir + "/" + base + ".mdmp").find("Signal: SIGABRT (6)"));
}

// The filter called directly: what the box, the log and the files get.
class MemDumpCallbackTest : public testing::Test
{
protected:
    struct Box
    {
        int calls = 0;
        int32_t kind = -1;
        std::string message;
        std::string trace;
        bool fileIsNull = false;
        int32_t line = 0;
    };
    static Box s_box;

    static int32_t CaptureBox(int32_t kind, const char* message, const char* trace, const char* file,
                              int32_t line)
    {
        ++s_box.calls;
        s_box.kind = kind;
        s_box.message = message != nullptr ? message : "";
        s_box.trace = trace != nullptr ? trace : "";
        s_box.fileIsNull = file == nullptr;
        s_box.line = line;
        return Varn::DeveloperBox::ANSWER_CONTINUE;
    }

    void SetUp() override
    {
        s_box = Box();
        m_previousHook = Varn::DeveloperBox::SetTestHook(&CaptureBox);
        m_info = Varn::CrashInfo::Get();
        // The log is open before the crash, as in a running game.
        Varn::Log("test start", "test/MemDump", 1);
    }

    void TearDown() override
    {
        Varn::DeveloperBox::SetTestHook(m_previousHook);
        Varn::CrashInfo::Get() = m_info;
        Varn::enable_logs = true;
        Varn::show_crash_dialog = true;
        Varn::SetLastLoggedError("");
    }

    // Calls the filter as the handler would for a fault at address 16.
    static int32_t Crash(const std::string& home, const char* name)
    {
        Varn::CrashInfo::Get().applicationName = name;
        Varn::CrashInfo::Get().homeDirectory = home.c_str();
        siginfo_t info = {};
        info.si_signo = SIGSEGV;
        info.si_code = SEGV_MAPERR;
        info.si_addr = reinterpret_cast<void*>(16);
        const Varn::Compat::ExceptionPointers pointers = {SIGSEGV, &info, nullptr};
        return Varn::MemDumpCallback(&pointers);
    }

    Varn::DeveloperBox::TestHook m_previousHook = nullptr;
    Varn::CrashInfo m_info;
};
MemDumpCallbackTest::Box MemDumpCallbackTest::s_box;

TEST_F(MemDumpCallbackTest, BoxShowsLastLoggedErrorAndStackEndingWithTheDumpName)
{
    const std::string dir = VarnTest::MakeTempDir("memdump_box");
    Varn::SetLastLoggedError("OGRE EXCEPTION(3:RenderingAPIException): device lost");
    EXPECT_EQ(0, Crash(dir, "Boxed"));

    const std::string base = FindReport(dir, "Boxed", std::time(nullptr) - 60, std::time(nullptr));
    ASSERT_FALSE(base.empty());
    ASSERT_EQ(1, s_box.calls);
    EXPECT_EQ(Varn::DeveloperBox::KIND_INFORMATION, s_box.kind);
    EXPECT_EQ("Last logged error:\nOGRE EXCEPTION(3:RenderingAPIException): device lost", s_box.message);
    EXPECT_TRUE(s_box.fileIsNull);
    EXPECT_EQ(-1, s_box.line);
    // The stack text, directly followed by the base name.
    ASSERT_GT(s_box.trace.size(), base.size());
    EXPECT_EQ(base, s_box.trace.substr(s_box.trace.size() - base.size()));
    EXPECT_EQ('\n', s_box.trace[s_box.trace.size() - base.size() - 1]);
    EXPECT_NE(std::string::npos, s_box.trace.find("CrashReportTest.cpp:")) << s_box.trace;

    const std::string report = VarnTest::ReadFile(dir + "/" + base + ".mdmp");
    EXPECT_NE(std::string::npos, report.find("Signal: SIGSEGV (11), code 1, address 0x10\n")) << report;
    EXPECT_NE(std::string::npos, report.find("Last logged error:\nOGRE EXCEPTION(3:RenderingAPIException)"));

    // A later message that is not critical clears it.
    Varn::SetLastLoggedError("");
    Crash(dir, "Cleared");
    EXPECT_EQ("Last logged error:\n", s_box.message);
}

TEST_F(MemDumpCallbackTest, SwitchesSilenceLogAndBoxButNeverTheFiles)
{
    struct Case
    {
        bool logs;
        bool dialog;
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "logs " << c.logs << " dialog " << c.dialog);
        const std::string dir = VarnTest::MakeTempDir("memdump_switch");
        s_box = Box();
        Varn::enable_logs = c.logs;
        Varn::show_crash_dialog = c.dialog;
        Crash(dir, "Switch");
        Varn::enable_logs = true;

        const std::string base = FindReport(dir, "Switch", std::time(nullptr) - 60, std::time(nullptr));
        ASSERT_FALSE(base.empty());
        EXPECT_TRUE(Exists(dir + "/" + base + ".txt"));
        EXPECT_EQ(c.dialog ? 1 : 0, s_box.calls);

        const std::string log = VarnTest::LogText();
        const std::string line =
            " - Unhadled exception caught. Writing memdump to location: " + dir + "/" + base + ".mdmp\n";
        EXPECT_EQ(c.logs, log.find(line) != std::string::npos) << log;
        // The copy is the log as it was, with the filter's lines when they
        // were written.
        const std::string copy = VarnTest::ReadFile(dir + "/" + base + ".txt");
        EXPECT_NE(std::string::npos, copy.find("test/MemDump:1 - test start\n"));
        EXPECT_EQ(c.logs, copy.find(line) != std::string::npos);
    }
}

TEST_F(MemDumpCallbackTest, HomeThatCannotBeWrittenLogsCreateFileFailureAndWritesNothing)
{
    const std::string dir = VarnTest::MakeTempDir("memdump_missing");
    Crash(dir + "/missing", "Nowhere");
    EXPECT_TRUE(FileNames(dir).empty());
    const std::string log = VarnTest::LogText();
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            "MemDumpCallbackWin32:[0-9]+ - Unhadled exception caught\\. Writing memdump to location: " + dir +
            "/missing/Nowhere_[0-9_]+\\.mdmp\n[0-9:]+ kal/varn/application/win32/"
            "MemDumpCallbackWin32:[0-9]+ - CreateFile failed\\. Error: 2\n")))
        << log;
    // The box still comes, with the name the dump would have had.
    ASSERT_EQ(1, s_box.calls);
    EXPECT_TRUE(std::regex_search(s_box.trace, std::regex("\nNowhere_[0-9_]+$"))) << s_box.trace;
}

TEST_F(MemDumpCallbackTest, LogCopyTakesBackslashesAsSeparatorsAndReportsAFailure)
{
    const std::string dir = VarnTest::MakeTempDir("memdump_log");
    Varn::Log("line for the copy", "test/MemDump", 2);
    Varn::CreateMemDumpLog((dir + "\\copy.txt").c_str());
    EXPECT_EQ(VarnTest::LogText(), VarnTest::ReadFile(dir + "/copy.txt"));

    Varn::CreateMemDumpLog((dir + "\\missing\\copy.txt").c_str());
    EXPECT_TRUE(std::regex_search(
        VarnTest::LogText(),
        std::regex("[0-9:]+ kal/varn/base/Errors:[0-9]+ - Cannot create memdump log file\n$")));
}

// Two crashes within one second: the second keeps the first one's files.
TEST(MemDumpNameTest, NameFollowsCrashNameAndTimeAndAvoidsTakenNames)
{
    const Varn::Compat::CrashTime time = {2019, 3, 8, 14, 5, 9};
    struct Case
    {
        std::vector<std::string> existing;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "A_r7_2019_3_8_14_5_9"},
        {{"A_r7_2019_3_8_14_5_9.mdmp"}, "A_r7_2019_3_8_14_5_9_1"},
        {{"A_r7_2019_3_8_14_5_9.mdmp", "A_r7_2019_3_8_14_5_9_1.mdmp"}, "A_r7_2019_3_8_14_5_9_2"},
        // A log copy alone also holds its name.
        {{"A_r7_2019_3_8_14_5_9.txt"}, "A_r7_2019_3_8_14_5_9_1"},
        // Another application's report is no clash.
        {{"B_2019_3_8_14_5_9.mdmp"}, "A_r7_2019_3_8_14_5_9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        const std::string dir = VarnTest::MakeTempDir("memdump_name");
        for (const std::string& name : c.existing)
        {
            const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_LE(0, write(fd, "old", 3));
            close(fd);
        }
        char baseBuffer[256];
        char pathBuffer[1024];
        Varn::Compat::CrashText base(baseBuffer, sizeof(baseBuffer));
        Varn::Compat::CrashText path(pathBuffer, sizeof(pathBuffer));
        const int fd = Varn::detail::CreateMemDumpFile(dir.c_str(), "A_r7", time, base, path);
        ASSERT_LE(0, fd);
        close(fd);
        EXPECT_EQ(std::string(c.expected), base.Text());
        EXPECT_EQ(dir + "/" + c.expected + ".mdmp", path.Text());
        // What was there is untouched.
        for (const std::string& name : c.existing)
            EXPECT_EQ("old", VarnTest::ReadFile(dir + "/" + name)) << name;
    }
}

TEST(CrashTimeTest, CalendarFromSecondsAndLocalClock)
{
    struct Case
    {
        int64_t seconds;
        Varn::Compat::CrashTime expected;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {1552053909, {2019, 3, 8, 14, 5, 9}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1583020799, {2020, 2, 29, 23, 59, 59}},
        {4107542400, {2100, 3, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        const Varn::Compat::CrashTime t = Varn::Compat::CrashTimeFromSeconds(c.seconds);
        EXPECT_EQ((std::vector<int>{c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                    c.expected.minute, c.expected.second}),
                  (std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}));
    }

    Varn::Compat::PrepareCrashLocalTime();
    const time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    const Varn::Compat::CrashTime t = Varn::Compat::GetCrashLocalTime();
    const int64_t a = ((local.tm_mday * 24 + local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
    const int64_t b = ((t.day * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
    EXPECT_LE(std::llabs(a - b), 2);
    EXPECT_EQ(local.tm_year + 1900, t.year);
}

TEST(CrashTextTest, FormatsNumbersCutsAtCapacityAndStreamsToAFile)
{
    char buffer[64];
    Varn::Compat::CrashText text(buffer, sizeof(buffer));
    text.AppendDecimal(INT64_MIN)
        .Append(' ')
        .AppendDecimal(0)
        .Append(' ')
        .AppendUnsigned(UINT64_MAX)
        .Append(' ');
    text.AppendHex(0).Append(' ').AppendHex(0xabc, 6);
    EXPECT_STREQ("-9223372036854775808 0 18446744073709551615 0x0 0x000abc", text.Text());

    char small[8];
    Varn::Compat::CrashText cut(small, sizeof(small));
    cut.Append("0123456789");
    EXPECT_STREQ("0123456", cut.Text());

    const std::string dir = VarnTest::MakeTempDir("crash_text");
    const int fd = open((dir + "/out").c_str(), O_WRONLY | O_CREAT, 0644);
    {
        Varn::Compat::CrashText out(small, sizeof(small), fd);
        out.Append("0123456789").Append("abcdefghij").AppendDecimal(-12345);
        EXPECT_TRUE(out.Flush());
    }
    close(fd);
    EXPECT_EQ("0123456789abcdefghij-12345", VarnTest::ReadFile(dir + "/out"));

    Varn::Compat::CrashText failing(small, sizeof(small), 999);
    failing.Append("0123456789");
    EXPECT_FALSE(failing.Flush());
    EXPECT_EQ(EBADF, failing.Error());
}
} // namespace
