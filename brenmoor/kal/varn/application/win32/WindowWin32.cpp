#include "varn/application/win32/WindowWin32.h"

#include "varn/application/win32/ApplicationWin32.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/container/Map.h"
#include "varn/graphics/dx11/Display.h"
#include "varn/graphics/dx11/GraphicsDeviceDx11.h"
#include "varn/graphics/dx11/win32/DisplayWin32.h"
#include "varn/input/win32/InputContextWin32.h"

namespace Varn
{
namespace
{
// The window records by handle, for the window procedure. Main thread only.
Map<void*, WindowWin32*>& Records()
{
    static Map<void*, WindowWin32*>* records = new Map<void*, WindowWin32*>();
    return *records;
}

WindowWin32* FindRecord(void* window)
{
    auto it = Records().find(window);
    return it != Records().end() ? it->second : nullptr;
}

// The monitor a borderless window covers: the graphics device's, else the
// one the window is on now, else the first.
int32_t BorderlessOutput(void* window)
{
    if (GraphicsDeviceDx11* device = GraphicsDeviceDx11::GetGlobal())
    {
        if (device->GetOutput() >= 0)
            return device->GetOutput();
    }
    const int32_t current = NativeWindow::GetWindowDisplay(window);
    return current >= 0 ? current : 0;
}
} // namespace

WindowWin32::WindowWin32(const UtfString& title) : m_hwnd(nullptr), m_title(title), m_mode(), m_focused(false)
{
}

WindowWin32::~WindowWin32()
{
    if (m_hwnd != nullptr)
        Records().erase(m_hwnd);
    // When the user closed the window it is gone already and this fails.
    if (!NativeWindow::Destroy(m_hwnd) && enable_logs)
        Log("Destroying of win32 window failed", VARN_SOURCE, __LINE__);
    // Tasks still queued for the window would never run: free them.
    WindowMessage message;
    while (m_hwnd != nullptr && EventPump::PeekMessage(message, m_hwnd))
    {
        if (message.message == WM_TASK)
            delete reinterpret_cast<Task*>(message.lparam);
    }
    if (!NativeWindow::UnregisterClass(CLASS_NAME) && enable_logs)
        Log("Unregistering win32 class failed", VARN_SOURCE, __LINE__);
    // A cursor confined to the window is free again once the window is gone.
}

bool WindowWin32::Create(const WindowDesc& desc)
{
    if (!NativeWindow::RegisterClass(CLASS_NAME, &WindowWin32::WindowProc))
    {
        if (enable_logs)
            Log("Registering WNDCLASS failed", VARN_SOURCE, __LINE__);
        return false;
    }
    m_mode = DisplayMode(desc.m_mode.m_width, desc.m_mode.m_height, desc.m_mode.m_fullScreen,
                         desc.m_mode.m_borderless);
    const bool framed = !m_mode.m_fullScreen;
    m_hwnd = NativeWindow::Create(CLASS_NAME, m_title, m_mode.m_width, m_mode.m_height, framed);
    if (m_hwnd == nullptr)
        return false;
    Records()[m_hwnd] = this;

    // The outer size, frame included (the system knows the frame only once
    // the window exists).
    const ScreenRect insets = NativeWindow::GetFrameInsets(m_hwnd, framed);
    if (enable_logs)
    {
        const UtfString line =
            UtfString::Format("CreateWindow: %d", m_mode.m_width + insets.left + insets.right) + "x" +
            UtfString::FromInt(m_mode.m_height + insets.top + insets.bottom);
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
    NativeWindow::Show(m_hwnd);
    return true;
}

void WindowWin32::Attach(void* window)
{
    if (m_hwnd != nullptr)
        Records().erase(m_hwnd);
    m_hwnd = window;
    if (m_hwnd == nullptr)
        return;
    Records()[m_hwnd] = this;
    ScreenRect client;
    NativeWindow::GetClientRect(m_hwnd, client);
    m_mode.m_width = client.Width();
    m_mode.m_height = client.Height();
    m_mode.m_fullScreen = !NativeWindow::IsFramed(m_hwnd);
    m_mode.m_borderless = false;
}

bool WindowWin32::AttachSystemWindow(uint64_t systemId)
{
    if (!NativeWindow::RegisterClass(CLASS_NAME, &WindowWin32::WindowProc))
    {
        if (enable_logs)
            Log("Registering WNDCLASS failed", VARN_SOURCE, __LINE__);
        return false;
    }
    void* window = NativeWindow::Adopt(CLASS_NAME, systemId);
    if (window == nullptr)
        return false;
    Attach(window);
    return true;
}

bool WindowWin32::ChangeMode(const DisplayMode& mode, bool adjustFrame, bool force)
{
    PostTask([this, mode, adjustFrame, force] { ApplyModeChange(mode, adjustFrame, force); });
    return true;
}

void WindowWin32::PostTask(Task task)
{
    if (m_hwnd == nullptr)
    {
        // Nobody would ever run it.
        if (enable_logs)
            Log("A task for a window that does not exist is dropped", VARN_SOURCE, __LINE__);
        return;
    }
    Task* posted = new Task(std::move(task));
    EventPump::PostMessage(m_hwnd, WM_TASK, 0, reinterpret_cast<int64_t>(posted));
}

void WindowWin32::GetScreenClientRect(ScreenRect& rect) const
{
    NativeWindow::GetClientRect(m_hwnd, rect);
}

void WindowWin32::ApplyModeChange(const DisplayMode& mode, bool adjustFrame, bool force)
{
    const bool wasFullScreen = m_mode.m_fullScreen;
    if (!force && mode == m_mode)
        return;

    m_mode = mode;
    const bool framed = !mode.m_fullScreen;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = mode.m_width;
    int32_t height = mode.m_height;
    if (mode.m_borderless)
    {
        VARN_CHECK_TEXT(mode.m_fullScreen, "isFullscreen", __LINE__);
        ScreenRect bounds;
        if (NativeWindow::GetDisplayBounds(BorderlessOutput(m_hwnd), bounds))
        {
            x = bounds.left;
            y = bounds.top;
            width = bounds.Width();
            height = bounds.Height();
        }
    }
    // Only an exclusive full-screen mode holds the monitor; every other look
    // gives it back before the window is placed.
    const bool exclusive = mode.m_fullScreen && !mode.m_borderless;
    if (!exclusive)
        NativeWindow::SetExclusiveFullScreen(m_hwnd, false, 0, 0);
    if (wasFullScreen != mode.m_fullScreen)
        NativeWindow::SetFramed(m_hwnd, framed);
    if (adjustFrame)
    {
        const ScreenRect insets = NativeWindow::GetFrameInsets(m_hwnd, framed);
        width += insets.left + insets.right;
        height += insets.top + insets.bottom;
        if (!mode.m_fullScreen)
        {
            m_mode.m_width = width;
            m_mode.m_height = height;
        }
    }
    NativeWindow::Move(m_hwnd, x, y, width, height, framed);
    if (exclusive)
        NativeWindow::SetExclusiveFullScreen(m_hwnd, true, mode.m_width, mode.m_height);
    if (force)
        return;

    const DisplayMode reported(m_mode.m_width, m_mode.m_height, mode.m_fullScreen, mode.m_borderless);
    ApplicationWin32* application = ApplicationWin32::GetCurrentWin32();
    IntrusivePtr<Display> display =
        application != nullptr ? application->GetDisplay() : IntrusivePtr<Display>();
    if (display && reported != display->GetMode())
        display->SetMode(reported);
}

namespace
{
// Whether the application's renderer is attached to the window.
bool IsRenderedInto(ApplicationWin32& application, void* window)
{
    const IntrusivePtr<Display> display = application.GetDisplay();
    const auto* win32 = dynamic_cast<const DisplayWin32*>(display.get());
    const IntrusivePtr<GraphicsDeviceWin32> device = win32 != nullptr ? win32->GetDevice() : nullptr;
    return device && device->GetWindow() == window && device->IsRendererAttached();
}
} // namespace

int64_t WindowWin32::WindowProc(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    ApplicationWin32* application = ApplicationWin32::GetCurrentWin32();
    WindowWin32* record = FindRecord(window);
    switch (message)
    {
    case WM_CLOSE:
        // A window a renderer draws into stays until the application has
        // shut the renderer down: its drawable must not vanish under the
        // render thread. Closing it asks the application to quit, and the
        // shut-down destroys it.
        if (application != nullptr && IsRenderedInto(*application, window))
        {
            application->RequestQuit();
            return 0;
        }
        break;
    case WM_DESTROY:
        if (application != nullptr)
            application->RequestQuit();
        break;
    case WM_SETFOCUS:
        if (record != nullptr)
            record->m_focused = true;
        if (application != nullptr)
            application->OnFocusGained();
        break;
    case WM_KILLFOCUS:
        // An exclusive full-screen window gives the monitor back to the
        // desktop when the user switches away.
        if (record != nullptr && record->m_mode.m_fullScreen && !record->m_mode.m_borderless)
            NativeWindow::Minimise(window);
        if (record != nullptr)
            record->m_focused = false;
        if (application != nullptr)
            application->OnFocusLost();
        break;
    case WM_SIZE:
        // Minimising suspends the application and showing the window again
        // resumes it, once each way.
        if (record != nullptr && application != nullptr && (wparam == SIZE_MINIMIZED) != record->m_minimised)
        {
            record->m_minimised = wparam == SIZE_MINIMIZED;
            if (record->m_minimised)
                application->OnSuspend();
            else
                application->OnResume();
        }
        break;
    case WM_SYSCOMMAND:
        // No screen saver and no monitor power-off while the game is in front.
        if (wparam == SC_SCREENSAVE || wparam == SC_MONITORPOWER)
            return 0;
        break;
    case WM_TASK:
        if (Task* task = reinterpret_cast<Task*>(lparam))
        {
            (*task)();
            delete task;
        }
        break;
    default:
        break;
    }
    if (application != nullptr)
    {
        if (InputContextWin32* input = application->GetInputContext())
        {
            if (input->HandleWindowMessage(window, message, wparam, lparam) == 0)
                return 0;
        }
    }
    return NativeWindow::DefaultProcedure(window, message, wparam, lparam);
}
} // namespace Varn
