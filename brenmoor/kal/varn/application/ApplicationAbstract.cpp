#include "varn/application/ApplicationAbstract.h"

#include <time.h>

#include "varn/base/Errors.h"
#include "varn/base/FileSystemNative.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/perf/Profiler.h"
#include "varn/sound/AudioBase.h"
#include "varn/user/UserServices.h"

namespace Varn
{
namespace
{
// Constant-initialised, so it is valid before any static constructor runs,
// and lock-free, so a signal handler may read it.
std::atomic<ApplicationAbstract*> g_currentApplication{nullptr};
static_assert(std::atomic<ApplicationAbstract*>::is_always_lock_free, "read by signal handlers");
} // namespace

ApplicationDesc::ApplicationDesc()
    : m_name("__VarnUnnamedApp"), m_revision(), m_extraId0(0), m_steamAppId(0), m_extraId1(0)
{
}

ApplicationDesc::ApplicationDesc(const UtfString& name, const UtfString& revision, uint32_t steamAppId,
                                 int32_t extraId1, int32_t extraId0)
    : m_name(name), m_revision(revision), m_extraId0(extraId0), m_steamAppId(steamAppId), m_extraId1(extraId1)
{
}

ApplicationAbstract::ApplicationAbstract()
    : m_quit(0), m_desc(), m_args(), m_inputContext(nullptr), m_audio(), m_userServices(), m_startTime(0)
{
    g_currentApplication.store(this, std::memory_order_release);
    m_startTime = ReadCounter();
    Profiler::Create();
}

ApplicationAbstract::~ApplicationAbstract()
{
    // A destroyed application must not stay reachable as the current one.
    ApplicationAbstract* self = this;
    g_currentApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (enable_logs)
        Log("Destroying application", VARN_SOURCE, __LINE__);
    m_audio = nullptr;
    Profiler::Destroy();
    m_userServices = nullptr;
}

bool ApplicationAbstract::Init(const Vector<UtfString>& /*words*/)
{
    return false;
}

void ApplicationAbstract::InitAudio(SoundSettings /*settings*/) {}

void ApplicationAbstract::CreateWindow(const WindowDesc& /*desc*/) {}

void ApplicationAbstract::InitServices()
{
    m_userServices = IntrusivePtr<UserServices>(new UserServices());
}

bool ApplicationAbstract::IsReady()
{
    return true;
}

bool ApplicationAbstract::RequestQuit()
{
    return m_quit.exchange(1, std::memory_order_acq_rel) != 0;
}

bool ApplicationAbstract::OnInit()
{
    return true;
}

void ApplicationAbstract::OnShutdown() {}

void ApplicationAbstract::OnDisplayModeChanged(const DisplayMode& /*mode*/) {}

void ApplicationAbstract::Update(float /*dt*/) {}

bool ApplicationAbstract::Run()
{
    return false;
}

void ApplicationAbstract::OnFocusLost() {}

void ApplicationAbstract::OnFocusGained() {}

void ApplicationAbstract::OnSuspend() {}

void ApplicationAbstract::OnResume() {}

void ApplicationAbstract::AddInputListener(InputListener* listener)
{
    if (m_inputContext != nullptr)
        m_inputContext->AddListener(listener);
}

void ApplicationAbstract::RemoveInputListener(InputListener* listener)
{
    if (m_inputContext != nullptr)
        m_inputContext->RemoveListener(listener);
}

const UtfString& ApplicationAbstract::GetAppDirectory()
{
    static const UtfString directory = []
    {
        UtfString text(".");
        NativeFileUtils::ToNativePath(text);
        return text;
    }();
    return directory;
}

bool ApplicationAbstract::UpdatePlatform(float /*dt*/, bool /*updateAudio*/)
{
    return false;
}

bool ApplicationAbstract::InitEngine()
{
    return OnInit();
}

void ApplicationAbstract::Shutdown()
{
    OnShutdown();
}

void ApplicationAbstract::LoseFocus()
{
    OnFocusLost();
}

void ApplicationAbstract::GainFocus()
{
    OnFocusGained();
}

IntrusivePtr<FileSystemAbstract> ApplicationAbstract::CreateFileSystem()
{
    return IntrusivePtr<FileSystemAbstract>(new FileSystemNative());
}

void ApplicationAbstract::SetDescription(const ApplicationDesc& desc)
{
    if (&desc != &m_desc)
        m_desc = desc;
    if (enable_logs)
    {
        const UtfString line = m_desc.m_name + ": " + m_desc.m_revision;
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
}

IntrusivePtr<AudioBase> ApplicationAbstract::GetAudio() const
{
    return m_audio;
}

IntrusivePtr<UserServices> ApplicationAbstract::GetUserServices() const
{
    return m_userServices;
}

ApplicationAbstract* ApplicationAbstract::GetCurrent()
{
    return g_currentApplication.load(std::memory_order_acquire);
}

int64_t ApplicationAbstract::ReadCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * COUNTER_FREQUENCY + now.tv_nsec;
}
} // namespace Varn
