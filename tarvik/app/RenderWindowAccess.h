#pragma once
// What the render side changes on the window it draws into, and what the
// graphics options ask of the monitors: kept behind two small interfaces so
// that the render commands and the configuration watchers run the same over
// the real window (Ogre's render window on the engine's SDL window) and over
// a fake one in tests.
#include "varn/UtfString.h"
#include "varn/application/DisplayMode.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <memory>

namespace Ogre
{
class RenderWindow;
}

namespace Varn
{
class GraphicsDeviceWin32;
class WindowWin32;
} // namespace Varn

namespace Tarvik
{
// A viewport's rectangle in units of the window's size (0 to 1).
struct ViewportRect
{
    float left = 0.0f;
    float top = 0.0f;
    float width = 1.0f;
    float height = 1.0f;

    bool operator==(const ViewportRect& other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
};

// The window the render thread draws into. The render-window calls are for
// the render thread only (it owns Ogre); the display-mode calls may come from
// any thread.
class RenderWindowAccess
{
public:
    virtual ~RenderWindowAccess() = default;

    // ---- The render window ----
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // Whether the window holds its monitor in exclusive full screen.
    virtual bool IsFullScreen() const = 0;
    // Takes the monitor over in the window's size, or gives it back.
    virtual void SetFullScreen(bool fullScreen) = 0;
    virtual void Resize(uint32_t width, uint32_t height) = 0;
    virtual uint32_t GetViewportCount() const = 0;
    // The rectangle of viewport `index` (< GetViewportCount()).
    virtual ViewportRect GetViewport(uint32_t index) const = 0;
    virtual void SetViewport(uint32_t index, const ViewportRect& rect) = 0;
    // Clears the whole window once: colour black (0, 0, 0, 1), depth 1,
    // stencil 0, through viewport 0.
    virtual void ClearWindow() = 0;
    // The monitor's gamma ramp becomes the identity ramp scaled by gamma,
    // each point capped at 1. A system that refuses it is logged.
    virtual void SetGamma(float gamma) = 0;
    // Whether presenting waits for the display. A system that cannot say is
    // logged once; the frame pacing then does without.
    virtual void SetVSync(bool vsync) = 0;

    // ---- The application's window ----
    // The application's current display mode; false while it has none.
    virtual bool GetDisplayMode(Varn::DisplayMode& mode) const = 0;
    // Asks the application's window for the mode; the change is made on the
    // window's own (main) thread later, and this returns at once.
    virtual void PostDisplayMode(const Varn::DisplayMode& mode) = 0;
};

// The monitors and the modes they offer, asked before the window exists.
// Results are codes as the display system gives them: negative is failure.
class DisplayModeSource
{
public:
    // Room for this many modes; a monitor with more fails the query.
    static constexpr uint32_t MAX_MODES = 512;
    // The failure codes of the queries.
    static constexpr int32_t RESULT_FAILED = static_cast<int32_t>(0x80004005u);
    static constexpr int32_t RESULT_MORE_DATA = static_cast<int32_t>(0x887A0003u);

    virtual ~DisplayModeSource() = default;

    // The monitor whose name contains `monitor`: the first one when the
    // name is empty or none matches; -1 when there is no monitor.
    virtual int32_t FindOutput(const Varn::UtfString& monitor) = 0;
    // The 32-bit modes of the monitor, at most `capacity` of them.
    virtual int32_t GetModeList(int32_t output, Varn::Vector<Varn::ScreenMode>& modes, uint32_t capacity) = 0;
    // The monitor's device name.
    virtual int32_t GetOutputName(int32_t output, Varn::UtfString& name) = 0;
    // The resolution the named monitor shows now (the primary one for an
    // empty name); false when the system cannot tell.
    virtual bool GetCurrentResolution(const Varn::UtfString& name, uint32_t& width, uint32_t& height) = 0;
};

// The render window over Ogre's window and the engine's SDL window: the
// monitor, gamma and mode changes are posted to the window's thread; the
// swap interval is set on the calling (render) thread, whose GL context is
// current. The application's mode is what NoteDisplayMode last recorded.
class OgreRenderWindowAccess : public RenderWindowAccess
{
public:
    // None of them is owned; each may be null (the calls on it then do nothing).
    OgreRenderWindowAccess(Ogre::RenderWindow* renderWindow, Varn::WindowWin32* window,
                           Varn::GraphicsDeviceWin32* device);
    ~OgreRenderWindowAccess() override;

    // The application's window changed its mode (main thread).
    void NoteDisplayMode(const Varn::DisplayMode& mode);

    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;
    bool IsFullScreen() const override;
    void SetFullScreen(bool fullScreen) override;
    void Resize(uint32_t width, uint32_t height) override;
    uint32_t GetViewportCount() const override;
    ViewportRect GetViewport(uint32_t index) const override;
    void SetViewport(uint32_t index, const ViewportRect& rect) override;
    void ClearWindow() override;
    void SetGamma(float gamma) override;
    void SetVSync(bool vsync) override;
    bool GetDisplayMode(Varn::DisplayMode& mode) const override;
    void PostDisplayMode(const Varn::DisplayMode& mode) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The window the rendering state draws into: set by the application once its
// window exists (tests set a fake one), read by the render side. Null until set.
void SetRenderWindowAccess(const std::shared_ptr<RenderWindowAccess>& window);
std::shared_ptr<RenderWindowAccess> GetRenderWindowAccess();

// The monitors as the engine's window layer (SDL) sees them.
DisplayModeSource& GetSystemDisplayModes();
} // namespace Tarvik
