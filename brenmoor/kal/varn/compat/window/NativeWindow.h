#pragma once
// Top-level windows over SDL, in the shape the application window was written
// against: window classes that name a procedure, windows addressed by an
// opaque handle (the SDL window), the default handling of the messages a
// procedure leaves alone, frames, moves and the monitors.
//
// Every call is for the main thread, the one that started the event pump.
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/compat/window/EventPump.h"
#include "varn/container/Vector.h"

namespace Varn
{
// The window messages of the window itself (the input messages are the input
// layer's). Numbers as the window procedure expects them.
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_USER = 0x0400;
// wparam of WM_SIZE; lparam holds the client width (low 16 bits) and height.
constexpr uint64_t SIZE_RESTORED = 0;
constexpr uint64_t SIZE_MINIMIZED = 1;
constexpr uint64_t SIZE_MAXIMIZED = 2;
// wparam of WM_ACTIVATE.
constexpr uint64_t WA_INACTIVE = 0;
constexpr uint64_t WA_ACTIVE = 1;
// wparam of WM_SYSCOMMAND: the screen saver and the monitor's power-off.
constexpr uint64_t SC_SCREENSAVE = 0xF140;
constexpr uint64_t SC_MONITORPOWER = 0xF170;

// A rectangle in screen pixels; right and bottom are one past the last pixel.
struct ScreenRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// One mode a monitor can show.
struct ScreenMode
{
    int32_t width = 0;
    int32_t height = 0;
    // Hertz; 0 when the system does not tell.
    int32_t refreshRate = 0;
    int32_t bytesPerPixel = 0;
};

class NativeWindow
{
public:
    // A class names the procedure of its windows. False when the name is
    // registered already.
    static bool RegisterClass(const char* name, WindowProcedure procedure);
    // False when the name is not registered or windows of the class exist.
    static bool UnregisterClass(const char* name);

    // Makes a hidden window of the class with that client size; framed
    // windows have a title bar, the others none. The window can carry an
    // OpenGL context when the video system offers OpenGL. Null, with the
    // reason logged, when the class is unknown, the video system cannot start
    // or the system refuses the window.
    static void* Create(const char* className, const UtfString& title, int32_t clientWidth,
                        int32_t clientHeight, bool framed);
    // Adopts a window of the system made outside the engine (its system
    // id); it is then addressed and destroyed like the engine's own. Null,
    // with the reason logged, when the id names no window or the class is unknown.
    static void* Adopt(const char* className, uint64_t systemId);
    // Sends WM_DESTROY to the window's procedure, then destroys it. False
    // when the handle is no window (any more).
    static bool Destroy(void* window);
    static bool IsWindow(void* window);

    // What a window does with a message its procedure leaves alone: WM_CLOSE
    // destroys the window; everything else is ignored. Returns 0.
    static int64_t DefaultProcedure(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

    static void Show(void* window);
    static void Minimise(void* window);
    static void SetFramed(void* window, bool framed);
    static bool IsFramed(void* window);
    // The thickness of the frame around the client area on each side (the
    // fields hold thicknesses, not coordinates); zero without a frame or
    // when the system does not tell (no window manager).
    static ScreenRect GetFrameInsets(void* window, bool framed);
    // Places the outer rectangle of the window (frame included).
    static void Move(void* window, int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight,
                     bool framed);
    // Places the outer top-left corner of the window, keeping its size.
    static void Place(void* window, int32_t x, int32_t y, bool framed);
    // The client area in screen pixels; false when the handle is no window.
    static bool GetClientRect(void* window, ScreenRect& rect);
    // Takes the monitor over at that resolution, or gives it back.
    static bool SetExclusiveFullScreen(void* window, bool exclusive, int32_t width, int32_t height);
    static bool IsExclusiveFullScreen(void* window);

    // The monitors, in the system's order.
    static int32_t GetDisplayCount();
    static UtfString GetDisplayName(int32_t display);
    // The monitor's desktop rectangle; false for an unknown monitor.
    static bool GetDisplayBounds(int32_t display, ScreenRect& rect);
    // The monitor the window is on; -1 when unknown.
    static int32_t GetWindowDisplay(void* window);
    // The video system for questions about the monitors asked before any
    // window exists. Each successful begin is ended by one end.
    static bool BeginDisplayQueries();
    static void EndDisplayQueries();
    // The modes the monitor offers, in the system's order; false for an
    // unknown monitor.
    static bool GetDisplayModes(int32_t display, Vector<ScreenMode>& modes);
    // The mode the monitor shows now; false for an unknown monitor.
    static bool GetDesktopMode(int32_t display, ScreenMode& mode);
    // The gamma ramp of the window's monitor: the identity ramp scaled by
    // gamma, each point capped at the top. False, with the reason logged,
    // when the system refuses it.
    static bool SetGamma(void* window, float gamma);

    // The handle of a window by its SDL id; null when it is not one of ours.
    static void* FromSystemWindowId(uint32_t windowId);
};
} // namespace Varn
