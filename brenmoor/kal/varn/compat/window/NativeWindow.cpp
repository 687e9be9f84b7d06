#include "varn/compat/window/NativeWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

#include "varn/base/Errors.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
namespace
{
struct WindowClass
{
    WindowProcedure procedure = nullptr;
    // Windows of the class alive: a class in use cannot be unregistered.
    int32_t windows = 0;
};

struct WindowState
{
    std::mutex mutex;
    Map<UtfString, WindowClass> classes;
    // The windows alive with their class; each holds one start of the video system.
    Map<void*, UtfString> windows;
};

WindowState& WindowStateOf()
{
    static WindowState* state = new WindowState();
    return *state;
}

constexpr int VIDEO_START_ATTEMPTS = 5;
constexpr Uint32 VIDEO_START_RETRY_MILLISECONDS = 50;

SDL_Window* Sdl(void* window)
{
    return static_cast<SDL_Window*>(window);
}

void LogSdlFailure(const char* what, int32_t line)
{
    const UtfString message = UtfString(what) + ": " + SDL_GetError();
    Log(message.c_str(), VARN_SOURCE, line);
}

// Starts the video system once more. The renderer draws through GLX, so an
// X server is asked for unless the environment names a video driver: with
// no display the start fails rather than falling back to a driver nothing
// can be shown on.
bool StartVideo()
{
    if (std::getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The engine's own signal handling stays in place (see QuitSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A closed window is the window's business (WM_CLOSE), and the process
    // ends through the window procedure, not through a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A busy X server refuses connections for a moment (its backlog is
    // full): a few tries before giving up.
    for (int attempt = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; ++attempt)
    {
        if (attempt == VIDEO_START_ATTEMPTS)
        {
            LogSdlFailure("Cannot start the video system", __LINE__);
            return false;
        }
        SDL_Delay(VIDEO_START_RETRY_MILLISECONDS);
    }
    return true;
}

bool FindClass(const char* className, WindowProcedure& procedure)
{
    WindowState& state = WindowStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.classes.find(UtfString(className));
    if (it == state.classes.end())
        return false;
    procedure = it->second.procedure;
    return true;
}

void AddWindow(void* window, const char* className, WindowProcedure procedure)
{
    {
        WindowState& state = WindowStateOf();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.windows[window] = UtfString(className);
        auto it = state.classes.find(UtfString(className));
        if (it != state.classes.end())
            ++it->second.windows;
    }
    EventPump::RegisterWindow(window, procedure);
}
} // namespace

bool NativeWindow::RegisterClass(const char* name, WindowProcedure procedure)
{
    WindowState& state = WindowStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    WindowClass windowClass;
    windowClass.procedure = procedure;
    return state.classes.insert(std::make_pair(UtfString(name), windowClass)).second;
}

bool NativeWindow::UnregisterClass(const char* name)
{
    WindowState& state = WindowStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.classes.find(UtfString(name));
    if (it == state.classes.end() || it->second.windows > 0)
        return false;
    state.classes.erase(it);
    return true;
}

void* NativeWindow::Create(const char* className, const UtfString& title, int32_t clientWidth,
                           int32_t clientHeight, bool framed)
{
    WindowProcedure procedure = nullptr;
    if (!FindClass(className, procedure))
    {
        Log("Cannot create a window of an unregistered class", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (!StartVideo())
        return nullptr;

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!framed)
        flags |= SDL_WINDOW_BORDERLESS;
    // The renderer needs a 3.3 core context with depth and stencil on this
    // window; drivers without OpenGL (the dummy one of the tests) still make
    // windows, and the graphics device reports the missing OpenGL.
    const bool withOpenGl = SDL_GL_LoadLibrary(nullptr) == 0;
    if (withOpenGl)
    {
        flags |= SDL_WINDOW_OPENGL;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          clientWidth, clientHeight, flags);
    if (window == nullptr)
        LogSdlFailure("The system refused the window", __LINE__);
    // An OpenGL window keeps the library loaded by itself.
    if (withOpenGl)
        SDL_GL_UnloadLibrary();
    if (window == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    AddWindow(window, className, procedure);
    // The procedure hears of its window before the window is used.
    EventPump::DispatchMessage(WindowMessage{window, WM_CREATE, 0, 0});
    return window;
}

void* NativeWindow::Adopt(const char* className, uint64_t systemId)
{
    WindowProcedure procedure = nullptr;
    if (!FindClass(className, procedure))
    {
        Log("Cannot adopt a window into an unregistered class", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (!StartVideo())
        return nullptr;
    // The renderer draws into the adopted window as into its own.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window =
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(systemId)));
    if (window == nullptr)
    {
        LogSdlFailure("Cannot adopt the window", __LINE__);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    AddWindow(window, className, procedure);
    return window;
}

bool NativeWindow::Destroy(void* window)
{
    {
        WindowState& state = WindowStateOf();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto it = state.windows.find(window);
        if (it == state.windows.end())
            return false;
        auto windowClass = state.classes.find(it->second);
        if (windowClass != state.classes.end())
            --windowClass->second.windows;
        state.windows.erase(it);
    }
    // The procedure hears of the end while the window still exists.
    EventPump::DispatchMessage(WindowMessage{window, WM_DESTROY, 0, 0});
    EventPump::UnregisterWindow(window);
    SDL_DestroyWindow(Sdl(window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

bool NativeWindow::IsWindow(void* window)
{
    WindowState& state = WindowStateOf();
    std::lock_guard<std::mutex> lock(state.mutex);
    return window != nullptr && state.windows.count(window) != 0;
}

int64_t NativeWindow::DefaultProcedure(void* window, uint32_t message, uint64_t /*wparam*/,
                                       int64_t /*lparam*/)
{
    if (message == WM_CLOSE)
        Destroy(window);
    return 0;
}

void NativeWindow::Show(void* window)
{
    if (IsWindow(window))
        SDL_ShowWindow(Sdl(window));
}

void NativeWindow::Minimise(void* window)
{
    if (IsWindow(window))
        SDL_MinimizeWindow(Sdl(window));
}

void NativeWindow::SetFramed(void* window, bool framed)
{
    if (IsWindow(window))
        SDL_SetWindowBordered(Sdl(window), framed ? SDL_TRUE : SDL_FALSE);
}

bool NativeWindow::IsFramed(void* window)
{
    return IsWindow(window) && (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_BORDERLESS) == 0;
}

ScreenRect NativeWindow::GetFrameInsets(void* window, bool framed)
{
    ScreenRect insets;
    if (!framed || !IsWindow(window))
        return insets;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(Sdl(window), &top, &left, &bottom, &right) == 0)
    {
        insets.left = left;
        insets.top = top;
        insets.right = right;
        insets.bottom = bottom;
    }
    return insets;
}

void NativeWindow::Move(void* window, int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight,
                        bool framed)
{
    if (!IsWindow(window))
        return;
    // The system places and sizes the client area; the frame goes around it.
    const ScreenRect insets = GetFrameInsets(window, framed);
    SDL_SetWindowPosition(Sdl(window), x + insets.left, y + insets.top);
    SDL_SetWindowSize(Sdl(window), outerWidth - insets.left - insets.right,
                      outerHeight - insets.top - insets.bottom);
}

void NativeWindow::Place(void* window, int32_t x, int32_t y, bool framed)
{
    if (!IsWindow(window))
        return;
    const ScreenRect insets = GetFrameInsets(window, framed);
    SDL_SetWindowPosition(Sdl(window), x + insets.left, y + insets.top);
}

bool NativeWindow::GetClientRect(void* window, ScreenRect& rect)
{
    if (!IsWindow(window))
        return false;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(Sdl(window), &x, &y);
    SDL_GetWindowSize(Sdl(window), &width, &height);
    rect.left = x;
    rect.top = y;
    rect.right = x + width;
    rect.bottom = y + height;
    return true;
}

bool NativeWindow::SetExclusiveFullScreen(void* window, bool exclusive, int32_t width, int32_t height)
{
    if (!IsWindow(window))
        return false;
    if (!exclusive)
    {
        if (!IsExclusiveFullScreen(window))
            return true;
        if (SDL_SetWindowFullscreen(Sdl(window), 0) != 0)
        {
            LogSdlFailure("Cannot leave exclusive full screen", __LINE__);
            return false;
        }
        return true;
    }
    // The monitor's own mode nearest to the size asked for.
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest{};
    const int display = SDL_GetWindowDisplayIndex(Sdl(window));
    if (display >= 0 && SDL_GetClosestDisplayMode(display, &wanted, &closest) != nullptr)
        SDL_SetWindowDisplayMode(Sdl(window), &closest);
    if (SDL_SetWindowFullscreen(Sdl(window), SDL_WINDOW_FULLSCREEN) != 0)
    {
        LogSdlFailure("Cannot enter exclusive full screen", __LINE__);
        return false;
    }
    return true;
}

bool NativeWindow::IsExclusiveFullScreen(void* window)
{
    return IsWindow(window) &&
           (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
}

int32_t NativeWindow::GetDisplayCount()
{
    const int count = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetNumVideoDisplays() : 0;
    return count > 0 ? count : 0;
}

UtfString NativeWindow::GetDisplayName(int32_t display)
{
    const char* name = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetDisplayName(display) : nullptr;
    return name != nullptr ? UtfString(name) : UtfString();
}

bool NativeWindow::GetDisplayBounds(int32_t display, ScreenRect& rect)
{
    SDL_Rect bounds{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return false;
    rect.left = bounds.x;
    rect.top = bounds.y;
    rect.right = bounds.x + bounds.w;
    rect.bottom = bounds.y + bounds.h;
    return true;
}

int32_t NativeWindow::GetWindowDisplay(void* window)
{
    return IsWindow(window) ? SDL_GetWindowDisplayIndex(Sdl(window)) : -1;
}

void* NativeWindow::FromSystemWindowId(uint32_t windowId)
{
    void* window = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetWindowFromID(windowId) : nullptr;
    return IsWindow(window) ? window : nullptr;
}

bool NativeWindow::BeginDisplayQueries()
{
    return StartVideo();
}

void NativeWindow::EndDisplayQueries()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace
{
ScreenMode ToScreenMode(const SDL_DisplayMode& mode)
{
    ScreenMode screen;
    screen.width = mode.w;
    screen.height = mode.h;
    screen.refreshRate = mode.refresh_rate;
    screen.bytesPerPixel = SDL_BYTESPERPIXEL(mode.format);
    return screen;
}
} // namespace

bool NativeWindow::GetDisplayModes(int32_t display, Vector<ScreenMode>& modes)
{
    modes.clear();
    const int count = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetNumDisplayModes(display) : -1;
    if (count < 0)
        return false;
    for (int index = 0; index < count; ++index)
    {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, index, &mode) == 0)
            modes.push_back(ToScreenMode(mode));
    }
    return true;
}

bool NativeWindow::GetDesktopMode(int32_t display, ScreenMode& mode)
{
    SDL_DisplayMode desktop{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0)
        return false;
    mode = ToScreenMode(desktop);
    return true;
}

bool NativeWindow::SetGamma(void* window, float gamma)
{
    if (!IsWindow(window))
        return false;
    Uint16 ramp[256];
    for (int point = 0; point < 256; ++point)
    {
        const float value = static_cast<float>(point) / 255.0f * gamma;
        const float capped = value < 0.0f ? 0.0f : (value < 1.0f ? value : 1.0f);
        ramp[point] = static_cast<Uint16>(capped * 65535.0f);
    }
    if (SDL_SetWindowGammaRamp(Sdl(window), ramp, ramp, ramp) != 0)
    {
        LogSdlFailure("Cannot set the gamma ramp", __LINE__);
        return false;
    }
    return true;
}
} // namespace Varn
