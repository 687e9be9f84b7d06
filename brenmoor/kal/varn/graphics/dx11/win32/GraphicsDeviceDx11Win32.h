#pragma once
// The graphics device of the desktop platform: an OpenGL 3.3 core context on
// the application window.
#include <atomic>

#include "varn/UtfString.h"
#include "varn/graphics/dx11/GraphicsDeviceDx11.h"

namespace Varn
{
class GraphicsDeviceWin32 : public GraphicsDeviceDx11
{
public:
    GraphicsDeviceWin32(void* window, const WindowDesc& desc, bool primary);
    // Deletes the context.
    ~GraphicsDeviceWin32() override;

    // Makes the context (a machine without OpenGL 3.3 gets the developer
    // box, then the process ends with exit code 255), puts the window on
    // its monitor, takes the monitor over for an exclusive full-screen mode,
    // and publishes the device as the global one. False when a later step
    // failed a check that was answered with "continue".
    bool Create() override;

    // Clears the window to the clear colour and presents it.
    void Present();
    // The two halves of Present: the clear of the back buffer (the context
    // becomes current on the calling thread), and the swap that shows it.
    void ClearFrame();
    void SwapFrame();
    // Shows the frame the renderer drew, waiting for `interval` monitor
    // refreshes (0: at once). The context must be current on the calling
    // thread.
    void SwapFrame(int32_t interval);

    // Asks for `interval` refreshes per swap; the system is asked only when
    // the interval differs from the last one asked for. False when the system
    // has no swap control for it (a virtual X server): frames are then shown
    // at once, and the game paces them itself.
    bool SetSwapInterval(int32_t interval);
    // The interval last asked for, whether or not the system could apply it.
    int32_t GetSwapInterval() const { return m_swapInterval; }
    // The presentation interval of the video settings the device was made
    // from: the refreshes a presented frame waits for with vertical sync on.
    int32_t GetPresentationInterval() const { return m_desc.m_presentationInterval; }

    // Binds the context on the calling thread, also when SDL believes it is
    // bound already: a renderer that adopted the context releases it behind
    // SDL's back when it shuts down. False when the system refused.
    bool MakeCurrent();
    // Unbinds the context from the calling thread.
    void ReleaseCurrent();

    // While a renderer draws into the window (it adopted the context), the
    // display neither clears nor presents: the renderer presents its frames.
    void SetRendererAttached(bool attached) { m_rendererAttached.store(attached, std::memory_order_release); }
    bool IsRendererAttached() const { return m_rendererAttached.load(std::memory_order_acquire); }

    // The OpenGL renderer's name (GL_RENDERER); empty before Create.
    const UtfString& GetRendererName() const { return m_rendererName; }

    void* GetWindow() const { return m_window; }
    // Whether the device draws into the application's primary window.
    bool IsPrimary() const { return m_primary; }
    // Whether the window is hidden or minimised: nothing it shows is seen.
    bool IsOccluded() const;

private:
    bool LoadFunctions();

    void* m_window;
    bool m_primary;
    int32_t m_swapInterval;
    bool m_swapControlMissing;
    std::atomic<bool> m_rendererAttached;
    UtfString m_rendererName;
    // The few OpenGL entry points the device uses itself.
    struct GlFunctions;
    GlFunctions* m_gl;
};

// The monitor whose name contains name: the first one when name is empty or
// no later monitor matches, else the last later one that matches; -1 when the
// system has no monitor.
int32_t GetDisplayOutput(const UtfString& name);
} // namespace Varn
