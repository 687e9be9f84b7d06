#pragma once
// The graphics device of the desktop platform: an OpenGL 3.3 core context on
// the application window.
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

    void* GetWindow() const { return m_window; }
    // Whether the device draws into the application's primary window.
    bool IsPrimary() const { return m_primary; }

private:
    bool LoadFunctions();

    void* m_window;
    bool m_primary;
    // The few OpenGL entry points the device uses itself.
    struct GlFunctions;
    GlFunctions* m_gl;
};

// The monitor whose name contains name: the first one when name is empty or
// no later monitor matches, else the last later one that matches; -1 when the
// system has no monitor.
int32_t GetDisplayOutput(const UtfString& name);
} // namespace Varn
