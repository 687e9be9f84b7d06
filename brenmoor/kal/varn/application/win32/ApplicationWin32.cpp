#include "varn/application/win32/ApplicationWin32.h"

#include <unistd.h>

#include <cerrno>

#include "varn/application/FrameCountFile.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/QuitSignals.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/graphics/dx11/win32/DisplayWin32.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/sound/AudioNull.h"
#include "varn/sound/xaudio2/AudioXAudio2.h"
#include "varn/user/UserServices.h"

namespace Varn
{
namespace
{
std::atomic<ApplicationWin32*> g_currentWin32{nullptr};
// Voices the device back end mixes at most.
constexpr uint16_t DEVICE_VOICE_LIMIT = 250;

// A termination signal asks the current application to quit, as closing its
// window does. Only an atomic load and an atomic exchange: safe in a handler.
bool RequestQuitOnSignal()
{
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    if (application == nullptr)
        return false;
    application->RequestQuit();
    return true;
}

// The working directory, or empty when it cannot be read.
UtfString ReadWorkingDirectory()
{
    Vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        if (errno != ERANGE)
            return UtfString();
        buffer.resize(buffer.size() * 2);
    }
    return UtfString(buffer.data());
}
} // namespace

ApplicationWin32::ApplicationWin32()
    : m_appDirectory(), m_eventPumpStarted(false), m_quitSignalsInstalled(false), m_storeStarted(false)
{
    UtfString directory = ReadWorkingDirectory();
    if (!directory.empty())
    {
        NativeFileUtils::ToNativePath(directory);
        NativeFileUtils::AppendPath(directory, UtfString(".."));
        directory += NativeFileUtils::NATIVE_SEPARATOR;
        m_appDirectory = directory;
    }
    // From now on a termination signal is a quit request, so one that comes
    // during start-up ends the run as soon as the loop begins.
    m_quitSignalsInstalled = QuitSignals::Install(&RequestQuitOnSignal);
    if (!m_quitSignalsInstalled && enable_logs)
        Log("Termination signals cannot be caught; they end the program at once", VARN_SOURCE, __LINE__);
}

ApplicationWin32::~ApplicationWin32()
{
    // Not reachable once gone.
    ApplicationWin32* self = this;
    g_currentWin32.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    m_audio = nullptr;
    StopServices();
    // The device's context goes before the window it belongs to.
    m_display = nullptr;
    m_window = nullptr;
    if (m_quitSignalsInstalled)
        QuitSignals::Restore();
    if (m_eventPumpStarted)
        EventPump::Stop();
}

bool ApplicationWin32::Init(const Vector<UtfString>& words)
{
    // The platform's start-up: the event queue.
    m_eventPumpStarted = EventPump::Start();
    if (!m_eventPumpStarted)
        return false;

    if (&words != &m_args)
        m_args = words;
    g_currentWin32.store(this, std::memory_order_release);
    m_inputContext = InputContextWin32::Create();
    // The engine's start-up ends with the game's; either may fail.
    return InitEngine();
}

void ApplicationWin32::InitAudio(SoundSettings settings)
{
    IntrusivePtr<FileSystemAbstract> fileSystem = CreateFileSystem();
    if (settings.m_enabled)
    {
        if (enable_logs)
            Log("Sound is enabled", VARN_SOURCE, __LINE__);
        m_audio = IntrusivePtr<AudioBase>(new AudioXAudio2(fileSystem, DEVICE_VOICE_LIMIT));
    }
    else
    {
        if (enable_logs)
            Log("Sound is disabled", VARN_SOURCE, __LINE__);
        m_audio = IntrusivePtr<AudioBase>(new AudioNull(fileSystem));
    }
    if (!m_audio || m_audio->Init(settings) != 0)
    {
        if (enable_logs)
            Log("Error - Sound is disabled", VARN_SOURCE, __LINE__);
        m_audio = IntrusivePtr<AudioBase>(new AudioNull(fileSystem));
        if (m_audio)
            m_audio->Init(settings);
    }
}

namespace
{
UtfString WindowTitle(const ApplicationDesc& desc)
{
    if (desc.m_revision.empty())
        return desc.m_name;
    return UtfString::Format("%s rev: %s", desc.m_name.c_str(), desc.m_revision.c_str());
}
} // namespace

void ApplicationWin32::CreateWindow(const WindowDesc& desc)
{
    m_window = MakeShared<WindowWin32>(WindowTitle(m_desc));
    if (!m_window || !m_window->Create(desc) || m_window->GetHandle() == nullptr)
    {
        // Nothing can be shown: the caller sees no window and no display.
        Log("The application window cannot be created", VARN_SOURCE, __LINE__);
        m_window = nullptr;
        m_display = nullptr;
        return;
    }
    m_display = IntrusivePtr<Display>(DisplayWin32::Create(desc, m_window->GetHandle()));
    if (desc.m_mode.m_borderless)
        m_window->ChangeMode(desc.m_mode, true, true);
}

void ApplicationWin32::AttachWindow(uint64_t systemWindowId, const WindowDesc& desc)
{
    m_window = MakeShared<WindowWin32>(WindowTitle(m_desc));
    if (!m_window || !m_window->AttachSystemWindow(systemWindowId))
    {
        Log("The application window cannot be attached", VARN_SOURCE, __LINE__);
        m_window = nullptr;
        m_display = nullptr;
        return;
    }
    WindowDesc attached(desc);
    attached.m_mode.m_width = m_window->GetMode().m_width;
    attached.m_mode.m_height = m_window->GetMode().m_height;
    attached.m_mode.m_fullScreen = m_window->GetMode().m_fullScreen;
    attached.m_mode.m_borderless = false;
    attached.m_externalWindow = true;
    m_display = IntrusivePtr<Display>(DisplayWin32::Create(attached, m_window->GetHandle()));
}

void ApplicationWin32::InitServices()
{
    // The store service comes first: the services subscribe to it as they are made.
    if (m_desc.HasSteamAppId() && !m_storeStarted)
    {
        m_storeStarted = LocalStore::Start(m_desc.m_steamAppId);
        if (!m_storeStarted)
            Log("Steam initialization failed.", VARN_SOURCE, __LINE__);
    }
    ApplicationAbstract::InitServices();
}

void ApplicationWin32::StopServices()
{
    // The services leave the store (their subscriptions and pending calls)
    // while it still runs.
    m_userServices = nullptr;
    if (m_storeStarted)
        LocalStore::Shutdown();
    m_storeStarted = false;
}

bool ApplicationWin32::Run()
{
    // Only messages of the application's window are taken once it has one;
    // thread messages (a system quit request among them) then stay queued.
    void* const window = m_window ? m_window->GetHandle() : nullptr;

    WindowMessage message;
    bool taken = EventPump::PeekMessage(message, nullptr);
    int64_t previous = ReadCounter();
    while (!IsQuitRequested() &&
           !(taken && message.message == WM_QUIT && (window == nullptr || message.window == window)))
    {
        if (!taken)
        {
            const int64_t now = ReadCounter();
            const float dt = static_cast<float>(static_cast<double>(now - previous) / COUNTER_FREQUENCY);
            previous = now;
            if (m_display)
                m_display->Update(dt);
            Update(dt);
        }
        else
        {
            // Text arrives from the system as text, so no translation step
            // turns key messages into character messages.
            EventPump::DispatchMessage(message);
        }
        taken = EventPump::PeekMessage(message, window);
    }
    // A message taken but left unhandled when quitting goes back to the
    // queue, where its window frees what it carries (a posted task).
    if (taken && message.message != WM_QUIT)
        EventPump::PostMessage(message.window, message.message, message.wparam, message.lparam);
    Shutdown();
    return true;
}

const UtfString& ApplicationWin32::GetAppDirectory()
{
    return m_appDirectory;
}

bool ApplicationWin32::UpdatePlatform(float dt, bool updateAudio)
{
    // The store's callbacks and call results run first, on this thread.
    if (m_storeStarted)
    {
        if (StoreClient* store = StoreClient::Get())
            store->RunCallbacks();
    }
    if (m_audio && updateAudio)
        m_audio->Update(dt);
    if (m_userServices)
        m_userServices->Update();
    const bool updated = m_inputContext != nullptr ? m_inputContext->Update(dt) : false;
    // The input of this frame is taken: a developer's frame count moves on.
    FrameCountFile::Advance();
    return updated;
}

void ApplicationWin32::Shutdown()
{
    OnShutdown();
    if (m_audio)
    {
        m_audio->Shutdown();
        m_audio = nullptr;
    }
    StopServices();
}

ApplicationWin32* ApplicationWin32::GetCurrentWin32()
{
    return g_currentWin32.load(std::memory_order_acquire);
}
} // namespace Varn
