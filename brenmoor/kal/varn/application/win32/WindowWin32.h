#pragma once
// The program's one top-level window: its title, its current mode, its focus
// state, the procedure that turns the window's messages into application
// calls, and the mode change, which always runs on the main thread.
#include <cstdint>
#include <functional>

#include "varn/UtfString.h"
#include "varn/application/DisplayMode.h"
#include "varn/compat/window/NativeWindow.h"

namespace Varn
{
class WindowWin32
{
public:
    // Work handed to the main thread; run and freed there.
    using Task = std::function<void()>;

    // The message that carries a posted task (lparam: the task).
    static constexpr uint32_t WM_TASK = WM_USER + 1;
    static constexpr const char* CLASS_NAME = "WndClass_Kal";

    explicit WindowWin32(const UtfString& title);
    // Destroys the window and its class and releases the cursor.
    ~WindowWin32();
    WindowWin32(const WindowWin32&) = delete;
    WindowWin32& operator=(const WindowWin32&) = delete;

    // Registers the class, creates the window in the mode of desc and shows
    // it. False when the class cannot be registered (one window at a time)
    // or the system refuses the window; the reason is logged.
    bool Create(const WindowDesc& desc);
    // Adopts a window made elsewhere: its client size becomes the mode's,
    // a window without frame counts as full screen, never borderless.
    void Attach(void* window);
    // Registers the class and attaches the system's window of that id (an
    // X window id); false, with the reason logged, when either fails.
    bool AttachSystemWindow(uint64_t systemId);

    // Posts the mode change to the window; it runs inside the message pump.
    // force applies the look and the place even for the current mode and
    // keeps the display out of it.
    bool ChangeMode(const DisplayMode& mode, bool adjustFrame, bool force);
    // Posts a task to the window; the window procedure runs and frees it.
    void PostTask(Task task);

    bool IsFullScreen() const { return m_mode.m_fullScreen; }
    bool IsBorderless() const { return m_mode.m_borderless; }
    bool IsFocused() const { return m_focused; }
    const DisplayMode& GetMode() const { return m_mode; }
    const UtfString& GetTitle() const { return m_title; }
    // The window's handle; null until created or attached, or when creation failed.
    void* GetHandle() const { return m_hwnd; }
    // The client area in screen pixels (the mouse confines the cursor to it).
    void GetScreenClientRect(ScreenRect& rect) const;

    // The procedure of every window of the class.
    static int64_t WindowProc(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

private:
    void ApplyModeChange(const DisplayMode& mode, bool adjustFrame, bool force);

    void* m_hwnd;
    UtfString m_title;
    DisplayMode m_mode;
    bool m_focused;
    // Minimised: the application was told to suspend.
    bool m_minimised = false;
};
} // namespace Varn
