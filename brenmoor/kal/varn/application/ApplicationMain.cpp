#include "varn/application/ApplicationMain.h"

#include <atomic>

#include "varn/application/ApplicationAbstract.h"
#include "varn/application/win32/MemDumpCallbackWin32.h"
#include "varn/base/CrashInfo.h"
#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/save/win32/HomeDir.h"

namespace Varn
{
Vector<UtfString> SplitCommandLine(const UtfString& text)
{
    return Tokenize(text, UtfString(" "), true, UtfString("\""));
}

UtfString JoinCommandLine(int argc, const char* const* argv)
{
    UtfString line;
    for (int i = 1; i < argc; ++i)
    {
        const UtfString word(argv[i]);
        if (i > 1)
            line += ' ';
        const bool quote =
            (word.empty() || word.find(' ') != UtfString::npos) && word.find('"') == UtfString::npos;
        if (quote)
            line += '"';
        line += word;
        if (quote)
            line += '"';
    }
    return line;
}

namespace
{
std::atomic<int> g_runExitCode{0};
} // namespace

void SetRunExitCode(int code)
{
    g_runExitCode.store(code, std::memory_order_relaxed);
}

int GetRunExitCode()
{
    return g_runExitCode.load(std::memory_order_relaxed);
}

int ApplicationMain(const Vector<UtfString>& words, ApplicationFactory create)
{
    int result = -1;
    {
        IntrusivePtr<ApplicationAbstract> application(create != nullptr ? create() : nullptr);
        if (!application)
        {
            Log("The application could not be created", VARN_SOURCE, __LINE__);
        }
        else
        {
            // Crash reports are named after the application and its revision.
            const ApplicationDesc& desc = application->GetDescription();
            UtfString crashName = desc.m_name;
            if (!desc.m_revision.empty())
            {
                crashName += "_";
                crashName += desc.m_revision;
            }
            CrashInfo::Get().applicationName = crashName;
            CrashInfo::Get().homeDirectory = GetHomeDirectory();

            // Crash files can be named from here on.
            Compat::SetUnhandledExceptionFilter(&MemDumpCallback);

            if (application->Init(words))
                result = application->Run() ? GetRunExitCode() : -2;
        }
    }
    // After the application: a window it destroys still routes its last
    // messages to the input context.
    InputContextWin32::Destroy();
    return result;
}
} // namespace Varn
