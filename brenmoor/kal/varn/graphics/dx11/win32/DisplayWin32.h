#pragma once
// The display of the desktop platform.
#include "varn/graphics/dx11/Display.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"

namespace Varn
{
class DisplayWin32 : public DisplayDx11
{
public:
    DisplayWin32();
    // Releases the graphics device.
    ~DisplayWin32() override;

    // A display for the window (a handle of the window layer) with a device
    // made from desc. The device's failure to find OpenGL ends the process.
    static DisplayWin32* Create(const WindowDesc& desc, void* window);

    // Makes the device for the window (replacing any earlier one) and takes
    // the mode of desc. Always true: a device that cannot be made ends the
    // process; one that is made in part is kept (see GraphicsDeviceWin32).
    bool Init(void* window, const WindowDesc& desc, bool primary);

    // Tells the game of the mode, then keeps it; true.
    bool SetMode(const DisplayMode& mode) override;
    int32_t SetPosition(int32_t x, int32_t y) override;
    // Shows the frame: until the renderer draws into the window (the device
    // is attached to it), the device clears it to its colour and presents it.
    void Update(float dt) override;

    const IntrusivePtr<GraphicsDeviceWin32>& GetDevice() const { return m_device; }
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }

private:
    int32_t m_x;
    int32_t m_y;
    IntrusivePtr<GraphicsDeviceWin32> m_device;
};
} // namespace Varn
