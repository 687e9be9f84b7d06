#include "varn/graphics/dx11/win32/DisplayWin32.h"

#include "varn/application/ApplicationAbstract.h"

namespace Varn
{
DisplayWin32::DisplayWin32() : m_x(0), m_y(0), m_device() {}

DisplayWin32::~DisplayWin32()
{
    m_device = nullptr;
}

DisplayWin32* DisplayWin32::Create(const WindowDesc& desc, void* window)
{
    DisplayWin32* display = new DisplayWin32();
    display->Init(window, desc, true);
    return display;
}

bool DisplayWin32::Init(void* window, const WindowDesc& desc, bool primary)
{
    IntrusivePtr<GraphicsDeviceWin32> device(new GraphicsDeviceWin32(window, desc, primary));
    device->Create();
    m_device = device;
    m_mode = desc.m_mode;
    return true;
}

bool DisplayWin32::SetMode(const DisplayMode& mode)
{
    if (ApplicationAbstract* application = ApplicationAbstract::GetCurrent())
        application->OnDisplayModeChanged(mode);
    m_mode = mode;
    return true;
}

int32_t DisplayWin32::SetPosition(int32_t x, int32_t y)
{
    m_x = x;
    m_y = y;
    return 0;
}

void DisplayWin32::Update(float /*dt*/)
{
    // A renderer that adopted the device presents its own frames.
    if (m_device && !m_device->IsRendererAttached())
        m_device->Present();
}
} // namespace Varn
