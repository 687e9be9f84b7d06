#include "tarvik/app/RenderWindowAccess.h"

#include "varn/application/win32/WindowWin32.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"

#include <OgreRenderSystem.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreViewport.h>
#include <SDL.h>

#include <mutex>

namespace Tarvik
{
struct OgreRenderWindowAccess::State
{
    Ogre::RenderWindow* renderWindow = nullptr;
    Varn::WindowWin32* window = nullptr;
    Varn::GraphicsDeviceWin32* device = nullptr;
    mutable std::mutex modeMutex;
    bool hasMode = false;
    Varn::DisplayMode mode;
};

OgreRenderWindowAccess::OgreRenderWindowAccess(Ogre::RenderWindow* renderWindow, Varn::WindowWin32* window,
                                               Varn::GraphicsDeviceWin32* device)
    : m_state(new State())
{
    m_state->renderWindow = renderWindow;
    m_state->window = window;
    m_state->device = device;
    if (window != nullptr && window->GetHandle() != nullptr)
        NoteDisplayMode(window->GetMode());
}

OgreRenderWindowAccess::~OgreRenderWindowAccess() = default;

void OgreRenderWindowAccess::NoteDisplayMode(const Varn::DisplayMode& mode)
{
    std::lock_guard<std::mutex> lock(m_state->modeMutex);
    m_state->mode = mode;
    m_state->hasMode = true;
}

uint32_t OgreRenderWindowAccess::GetWidth() const
{
    return m_state->renderWindow != nullptr ? m_state->renderWindow->getWidth() : 0;
}

uint32_t OgreRenderWindowAccess::GetHeight() const
{
    return m_state->renderWindow != nullptr ? m_state->renderWindow->getHeight() : 0;
}

bool OgreRenderWindowAccess::IsFullScreen() const
{
    // Ogre's window is adopted from the engine's: the engine's window is the
    // one that holds the monitor.
    return m_state->window != nullptr &&
           Varn::NativeWindow::IsExclusiveFullScreen(m_state->window->GetHandle());
}

void OgreRenderWindowAccess::SetFullScreen(bool fullScreen)
{
    Varn::WindowWin32* window = m_state->window;
    if (window == nullptr)
        return;
    const int32_t width = static_cast<int32_t>(GetWidth());
    const int32_t height = static_cast<int32_t>(GetHeight());
    // The window system's calls belong to the window's thread.
    window->PostTask(
        [window, fullScreen, width, height]
        { Varn::NativeWindow::SetExclusiveFullScreen(window->GetHandle(), fullScreen, width, height); });
}

void OgreRenderWindowAccess::Resize(uint32_t width, uint32_t height)
{
    if (m_state->renderWindow != nullptr)
        m_state->renderWindow->resize(width, height);
}

uint32_t OgreRenderWindowAccess::GetViewportCount() const
{
    return m_state->renderWindow != nullptr ? static_cast<uint32_t>(m_state->renderWindow->getNumViewports())
                                            : 0;
}

ViewportRect OgreRenderWindowAccess::GetViewport(uint32_t index) const
{
    ViewportRect rect;
    if (index >= GetViewportCount())
        return rect;
    const Ogre::Viewport* viewport = m_state->renderWindow->getViewport(static_cast<unsigned short>(index));
    rect.left = viewport->getLeft();
    rect.top = viewport->getTop();
    rect.width = viewport->getWidth();
    rect.height = viewport->getHeight();
    return rect;
}

void OgreRenderWindowAccess::SetViewport(uint32_t index, const ViewportRect& rect)
{
    if (index < GetViewportCount())
        m_state->renderWindow->getViewport(static_cast<unsigned short>(index))
            ->setDimensions(rect.left, rect.top, rect.width, rect.height);
}

void OgreRenderWindowAccess::ClearWindow()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* system = root != nullptr ? root->getRenderSystem() : nullptr;
    // Before the render thread has taken the OpenGL context over there is
    // nothing of its own to clear, and no GL call may be made.
    if (system == nullptr || GetViewportCount() == 0 || SDL_GL_GetCurrentContext() == nullptr)
        return;
    system->_setViewport(m_state->renderWindow->getViewport(0));
    system->clearFrameBuffer(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH | Ogre::FBT_STENCIL,
                             Ogre::ColourValue(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
}

void OgreRenderWindowAccess::SetGamma(float gamma)
{
    Varn::WindowWin32* window = m_state->window;
    if (window != nullptr)
        window->PostTask([window, gamma] { Varn::NativeWindow::SetGamma(window->GetHandle(), gamma); });
}

void OgreRenderWindowAccess::SetVSync(bool vsync)
{
    // The device logs a system without swap control once.
    if (m_state->device != nullptr)
        m_state->device->SetSwapInterval(vsync ? 1 : 0);
}

bool OgreRenderWindowAccess::GetDisplayMode(Varn::DisplayMode& mode) const
{
    std::lock_guard<std::mutex> lock(m_state->modeMutex);
    if (m_state->hasMode)
        mode = m_state->mode;
    return m_state->hasMode;
}

void OgreRenderWindowAccess::PostDisplayMode(const Varn::DisplayMode& mode)
{
    if (m_state->window != nullptr)
        m_state->window->ChangeMode(mode, true, false);
}

namespace
{
std::mutex g_windowAccessMutex;
std::shared_ptr<RenderWindowAccess> g_windowAccess;
} // namespace

void SetRenderWindowAccess(const std::shared_ptr<RenderWindowAccess>& window)
{
    std::lock_guard<std::mutex> lock(g_windowAccessMutex);
    g_windowAccess = window;
}

std::shared_ptr<RenderWindowAccess> GetRenderWindowAccess()
{
    std::lock_guard<std::mutex> lock(g_windowAccessMutex);
    return g_windowAccess;
}

namespace
{
class SystemDisplayModes : public DisplayModeSource
{
public:
    int32_t FindOutput(const Varn::UtfString& monitor) override
    {
        const int32_t count = Varn::NativeWindow::GetDisplayCount();
        if (count == 0)
            return -1;
        for (int32_t display = 0; !monitor.empty() && display < count; ++display)
        {
            if (Varn::NativeWindow::GetDisplayName(display).find(monitor) != Varn::UtfString::npos)
                return display;
        }
        return 0;
    }

    int32_t GetModeList(int32_t output, Varn::Vector<Varn::ScreenMode>& modes, uint32_t capacity) override
    {
        modes.clear();
        Varn::Vector<Varn::ScreenMode> screenModes;
        if (!Varn::NativeWindow::GetDisplayModes(output, screenModes))
            return RESULT_FAILED;
        for (const Varn::ScreenMode& screen : screenModes)
        {
            if (screen.bytesPerPixel != 4)
                continue;
            if (modes.size() == capacity)
                return RESULT_MORE_DATA;
            modes.push_back(screen);
        }
        return 0;
    }

    int32_t GetOutputName(int32_t output, Varn::UtfString& name) override
    {
        if (output < 0 || output >= Varn::NativeWindow::GetDisplayCount())
            return RESULT_FAILED;
        name = Varn::NativeWindow::GetDisplayName(output);
        return 0;
    }

    bool GetCurrentResolution(const Varn::UtfString& name, uint32_t& width, uint32_t& height) override
    {
        int32_t display = 0;
        const int32_t count = Varn::NativeWindow::GetDisplayCount();
        while (!name.empty() && display < count && Varn::NativeWindow::GetDisplayName(display) != name)
            ++display;
        Varn::ScreenMode mode;
        if (display >= count || !Varn::NativeWindow::GetDesktopMode(display, mode))
            return false;
        width = static_cast<uint32_t>(mode.width);
        height = static_cast<uint32_t>(mode.height);
        return true;
    }
};
} // namespace

DisplayModeSource& GetSystemDisplayModes()
{
    static SystemDisplayModes modes;
    return modes;
}
} // namespace Tarvik
