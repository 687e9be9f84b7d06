#include "varn/application/win32/MemDumpCallbackWin32.h"

#include "varn/base/CrashInfo.h"
#include "varn/base/Errors.h"
#include "varn/base/LogFile.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/compat/crash/CrashDump.h"
#include "varn/save/win32/HomeDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>

namespace Varn
{
namespace
{
const char ERRORS_SOURCE[] = "kal/varn/base/Errors";
const char DUMP_LOG_FILE_NAME[] = "varn_logs.txt";
// Past this many reports in one second something else is wrong.
constexpr int32_t MAX_NAME_SUFFIX = 1000;

// Never destroyed: a crash while static objects are destroyed still finds it.
alignas(UtfString) unsigned char g_lastLoggedErrorStorage[sizeof(UtfString)];
UtfString& LastLoggedError()
{
    static UtfString* const text = ::new (static_cast<void*>(g_lastLoggedErrorStorage)) UtfString();
    return *text;
}
// Built at start-up, so the crash handler never constructs it.
[[maybe_unused]] UtfString& g_lastLoggedErrorAtStartUp = LastLoggedError();
// Guards the text against a crash on one thread while another thread sets
// it; the handler only tries it.
std::mutex g_lastLoggedErrorMutex;

void AppendLastLoggedError(Compat::CrashText& out)
{
    if (!g_lastLoggedErrorMutex.try_lock())
        return;
    const UtfString& text = LastLoggedError();
    out.Append(text.data(), text.size());
    g_lastLoggedErrorMutex.unlock();
}

void AppendLogFilePath(Compat::CrashText& out)
{
    // Created long before a crash (the application main stores it).
    out.Append(GetHomeDirectory().c_str()).Append('/').Append(DUMP_LOG_FILE_NAME);
}

// Log lines of the crash path, in the log's own format, to the log's three
// outputs. The log's writer takes a lock and allocates, which a crash may
// have broken, so the lines are written here. The log file flushes every
// line, so appending to it keeps the order of lines.
class CrashLog
{
public:
    CrashLog() : m_fd(-1), m_opened(false) {}
    ~CrashLog()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CrashLog(const CrashLog&) = delete;
    CrashLog& operator=(const CrashLog&) = delete;

    void Line(const char* source, int32_t line, const char* message, const char* detail = nullptr)
    {
        static char buffer[4096];
        const Compat::CrashTime now = Compat::GetCrashLocalTime();
        Compat::CrashText stamp(buffer, sizeof(buffer));
        AppendTwoDigits(stamp, now.hour).Append(':');
        AppendTwoDigits(stamp, now.minute).Append(':');
        AppendTwoDigits(stamp, now.second).Append(": ");
        stamp.Append(source).Append(':').AppendDecimal(line).Append(" - ");
        const int outputs[] = {STDERR_FILENO, STDOUT_FILENO, LogFd()};
        for (int fd : outputs)
        {
            if (fd < 0)
                continue;
            Compat::WriteAll(fd, stamp.Text(), stamp.Size());
            WriteText(fd, message);
            WriteText(fd, detail);
            Compat::WriteAll(fd, "\n", 1);
        }
    }

private:
    static Compat::CrashText& AppendTwoDigits(Compat::CrashText& out, int32_t value)
    {
        if (value < 10)
            out.Append('0');
        return out.AppendDecimal(value);
    }

    static void WriteText(int fd, const char* text)
    {
        if (text == nullptr)
            return;
        size_t size = 0;
        while (text[size] != '\0')
            ++size;
        Compat::WriteAll(fd, text, size);
    }

    int LogFd()
    {
        if (m_opened)
            return m_fd;
        m_opened = true;
        static char path[4096];
        Compat::CrashText text(path, sizeof(path));
        AppendLogFilePath(text);
        // A log that no line has opened yet is started the way its first
        // line would start it: emptied.
        const int flags = g_logFile.IsOpen() ? O_WRONLY | O_APPEND : O_WRONLY | O_CREAT | O_TRUNC | O_APPEND;
        m_fd = open(text.Text(), flags | O_CLOEXEC, 0644);
        return m_fd;
    }

    int m_fd;
    bool m_opened;
};
} // namespace

void SetLastLoggedError(const UtfString& text)
{
    std::lock_guard<std::mutex> lock(g_lastLoggedErrorMutex);
    LastLoggedError() = text;
}

namespace detail
{
void AppendMemDumpBaseName(Compat::CrashText& out, const char* crashName, const Compat::CrashTime& time)
{
    out.Append(crashName);
    const int32_t parts[] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
    for (int32_t part : parts)
        out.Append('_').AppendDecimal(part);
}

int CreateMemDumpFile(const char* directory, const char* crashName, const Compat::CrashTime& time,
                      Compat::CrashText& baseName, Compat::CrashText& dumpPath)
{
    static char logCopyBuffer[4096];
    for (int32_t suffix = 0; suffix <= MAX_NAME_SUFFIX; ++suffix)
    {
        baseName.Clear();
        AppendMemDumpBaseName(baseName, crashName, time);
        if (suffix > 0)
            baseName.Append('_').AppendDecimal(suffix);
        dumpPath.Clear();
        dumpPath.Append(directory).Append('/').Append(baseName.Text()).Append(".mdmp");

        // The log copy of an earlier crash keeps its name too.
        Compat::CrashText logCopy(logCopyBuffer, sizeof(logCopyBuffer));
        logCopy.Append(directory).Append('/').Append(baseName.Text()).Append(".txt");
        struct stat info;
        if (lstat(logCopy.Text(), &info) == 0)
            continue;

        const int fd = open(dumpPath.Text(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}
} // namespace detail

void CreateMemDumpLog(const char* path)
{
    static char pathBuffer[4096];
    static char copyBuffer[65536];

    // Every log line is flushed when written: the file on disk is the whole log.
    Compat::CrashText nativePath(pathBuffer, sizeof(pathBuffer));
    nativePath.Append(path);
    for (char* c = pathBuffer; *c != '\0'; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }

    const int target = open(pathBuffer, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (target < 0)
    {
        if (enable_logs)
            CrashLog().Line(ERRORS_SOURCE, __LINE__, "Cannot create memdump log file");
        return;
    }
    Compat::CrashText logPath(pathBuffer, sizeof(pathBuffer));
    AppendLogFilePath(logPath);
    const int source = g_logFile.IsOpen() ? open(logPath.Text(), O_RDONLY | O_CLOEXEC) : -1;
    if (source >= 0)
    {
        for (;;)
        {
            const ssize_t count = read(source, copyBuffer, sizeof(copyBuffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || !Compat::WriteAll(target, copyBuffer, static_cast<size_t>(count)))
                break;
        }
        close(source);
    }
    fsync(target);
    close(target);
}

int32_t MemDumpCallback(const Compat::ExceptionPointers* exceptionPointers)
{
    static char messageBuffer[8192];
    static char stackBuffer[65536];
    static char extraBuffer[65536 + 1024];
    static char baseNameBuffer[1024];
    static char dumpPathBuffer[4096];
    static char logCopyPathBuffer[4096];
    static uintptr_t frames[Compat::MAX_CRASH_FRAMES];

    CrashLog log;

    Compat::CrashText message(messageBuffer, sizeof(messageBuffer));
    message.Append("Last logged error:\n");
    AppendLastLoggedError(message);

    const size_t frameCount = Compat::CollectCrashFrames(exceptionPointers, frames, Compat::MAX_CRASH_FRAMES);
    Compat::CrashText stack(stackBuffer, sizeof(stackBuffer));
    Compat::WriteStackText(frames, frameCount, stack);
    if (enable_logs)
        log.Line(VARN_SOURCE, __LINE__, "Stack:\n", stack.Text());

    const Compat::CrashTime time = Compat::GetCrashLocalTime();

    const CrashInfo& info = CrashInfo::Get();
    const char* home = info.homeDirectory.c_str();
    Compat::CrashText baseName(baseNameBuffer, sizeof(baseNameBuffer));
    Compat::CrashText dumpPath(dumpPathBuffer, sizeof(dumpPathBuffer));
    const int dump = detail::CreateMemDumpFile(home, info.applicationName.c_str(), time, baseName, dumpPath);
    const int createError = errno;
    if (enable_logs)
        log.Line(VARN_SOURCE, __LINE__,
                 "Unhadled exception caught. Writing memdump to location: ", dumpPath.Text());

    if (dump >= 0)
    {
        const bool written = Compat::WriteCrashDump(dump, exceptionPointers, message.Text());
        const int writeError = errno;
        if (enable_logs)
        {
            if (written)
            {
                log.Line(VARN_SOURCE, __LINE__, "Minidump created.");
            }
            else
            {
                char number[24];
                Compat::CrashText error(number, sizeof(number));
                error.AppendDecimal(writeError);
                log.Line(VARN_SOURCE, __LINE__, "MiniDumpWriteDump failed. Error:", error.Text());
            }
        }
        fsync(dump);
        close(dump);

        Compat::CrashText logCopyPath(logCopyPathBuffer, sizeof(logCopyPathBuffer));
        logCopyPath.Append(home).Append('\\').Append(baseName.Text()).Append(".txt");
        CreateMemDumpLog(logCopyPath.Text());
    }
    else if (enable_logs)
    {
        char number[24];
        Compat::CrashText error(number, sizeof(number));
        error.AppendDecimal(createError);
        log.Line(VARN_SOURCE, __LINE__, "CreateFile failed. Error: ", error.Text());
    }

    if (show_crash_dialog)
    {
        Compat::CrashText extra(extraBuffer, sizeof(extraBuffer));
        extra.Append(stack.Text(), stack.Size()).Append(baseName.Text());
        DeveloperBox::Show(DeveloperBox::KIND_INFORMATION, message.Text(), extra.Text(), nullptr, -1);
    }
    return 0;
}
} // namespace Varn
