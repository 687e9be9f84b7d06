#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>

#include "varn/StringStream.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/compat/window/NativeWindow.h"

namespace Varn
{
namespace
{
const char* const NO_OPENGL_MESSAGE =
    "The selected GPU adapter does not support the required OpenGL version: 3.3";

template <class Function>
Function Load(const char* name)
{
    return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

void LogNumber(const char* label, int64_t value, int32_t line)
{
    if (!enable_logs)
        return;
    StringStream text;
    text << label << value;
    Log(text.Str().c_str(), VARN_SOURCE, line);
}

// A machine the renderer cannot run on: the developer box says why, and the
// process ends at once; nothing of the start-up is shut down.
[[noreturn]] void EndWithoutOpenGl(const UtfString& detail)
{
    Log((UtfString(NO_OPENGL_MESSAGE) + " (" + detail + ")").c_str(), VARN_SOURCE, __LINE__);
    DeveloperBox::Show(DeveloperBox::KIND_INFORMATION, NO_OPENGL_MESSAGE, detail.c_str(), nullptr, -1);
    std::fflush(nullptr);
    std::_Exit(-1);
}
} // namespace

struct GraphicsDeviceWin32::GlFunctions
{
    using GetIntegerv = void(APIENTRY*)(GLenum, GLint*);
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    using Viewport = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei);
    using ClearColor = void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);
    using Clear = void(APIENTRY*)(GLbitfield);

    GetIntegerv getIntegerv = nullptr;
    GetString getString = nullptr;
    Viewport viewport = nullptr;
    ClearColor clearColor = nullptr;
    Clear clear = nullptr;
};

GraphicsDeviceWin32::GraphicsDeviceWin32(void* window, const WindowDesc& desc, bool primary)
    : GraphicsDeviceDx11(desc), m_window(window), m_primary(primary), m_swapInterval(0),
      m_swapControlMissing(false), m_rendererAttached(false), m_rendererName(), m_gl(new GlFunctions())
{
}

GraphicsDeviceWin32::~GraphicsDeviceWin32()
{
    if (m_context != nullptr)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    delete m_gl;
}

bool GraphicsDeviceWin32::LoadFunctions()
{
    m_gl->getIntegerv = Load<GlFunctions::GetIntegerv>("glGetIntegerv");
    m_gl->getString = Load<GlFunctions::GetString>("glGetString");
    m_gl->viewport = Load<GlFunctions::Viewport>("glViewport");
    m_gl->clearColor = Load<GlFunctions::ClearColor>("glClearColor");
    m_gl->clear = Load<GlFunctions::Clear>("glClear");
    return m_gl->getIntegerv != nullptr && m_gl->getString != nullptr && m_gl->viewport != nullptr &&
           m_gl->clearColor != nullptr && m_gl->clear != nullptr;
}

bool GraphicsDeviceWin32::Create()
{
    SDL_Window* window = NativeWindow::IsWindow(m_window) ? static_cast<SDL_Window*>(m_window) : nullptr;
    if (window == nullptr)
        EndWithoutOpenGl("No window to draw into");

    // The context: OpenGL 3.3 core or later, or the renderer cannot run.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
        EndWithoutOpenGl(UtfString("SDL_GL_CreateContext returned error: ") + SDL_GetError());
    m_context = context;
    if (!LoadFunctions())
        EndWithoutOpenGl("The OpenGL library lacks basic functions");
    GLint major = 0;
    GLint minor = 0;
    m_gl->getIntegerv(GL_MAJOR_VERSION, &major);
    m_gl->getIntegerv(GL_MINOR_VERSION, &minor);
    m_glVersion = major * 10 + minor;
    if (m_glVersion < REQUIRED_GL_VERSION)
        EndWithoutOpenGl(UtfString::Format("OpenGL version obtained: %d", static_cast<int>(major)) + "." +
                         UtfString::FromInt(minor));

    const GLubyte* renderer = m_gl->getString(GL_RENDERER);
    m_rendererName = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "";
    if (enable_logs)
    {
        const GLubyte* version = m_gl->getString(GL_VERSION);
        Log((UtfString("OpenGL version: ") + (version ? reinterpret_cast<const char*>(version) : "")).c_str(),
            VARN_SOURCE, __LINE__);
        Log((UtfString("OpenGL renderer: ") + m_rendererName).c_str(), VARN_SOURCE, __LINE__);
        Log(" **** Requested device desc:", VARN_SOURCE, __LINE__);
    }
    LogNumber("Width: ", m_desc.m_mode.m_width, __LINE__);
    LogNumber("Height: ", m_desc.m_mode.m_height, __LINE__);
    LogNumber("Buffer count: ", 2, __LINE__);
    LogNumber("Sample count : ", 1, __LINE__);

    // The monitor: the window goes to its top-left corner, and an exclusive
    // full-screen mode takes it over.
    m_output = GetDisplayOutput(m_desc.m_deviceName);
    ScreenRect bounds;
    if (m_output >= 0 && NativeWindow::GetDisplayBounds(m_output, bounds))
        NativeWindow::Place(m_window, bounds.left, bounds.top, NativeWindow::IsFramed(m_window));
    if (m_desc.m_mode.m_fullScreen && !m_desc.m_mode.m_borderless)
        NativeWindow::SetExclusiveFullScreen(m_window, true, m_desc.m_mode.m_width, m_desc.m_mode.m_height);

    // Presenting waits for the monitor's refresh when the interval asks for
    // it. Systems without swap control (a virtual X server) refuse: the game
    // paces its frames itself.
    m_swapInterval = m_desc.m_presentationInterval > 0 ? 1 : 0;
    SDL_GL_SetSwapInterval(m_swapInterval);

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    m_drawableWidth = width;
    m_drawableHeight = height;
    int doubleBuffer = 0;
    int samples = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    if (enable_logs)
        Log(" **** Received device desc:", VARN_SOURCE, __LINE__);
    LogNumber("Width: ", width, __LINE__);
    LogNumber("Height: ", height, __LINE__);
    LogNumber("Buffer count: ", doubleBuffer != 0 ? 2 : 1, __LINE__);
    LogNumber("Sample count : ", samples > 0 ? samples : 1, __LINE__);
    LogNumber("Windowed: ", NativeWindow::IsExclusiveFullScreen(m_window) ? 0 : 1, __LINE__);
    if (enable_logs)
    {
        const UtfString line =
            UtfString::Format("Initialize display: %d", width) + "x" + UtfString::FromInt(height);
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }

    PublishAsGlobal();
    return true;
}

void GraphicsDeviceWin32::Present()
{
    ClearFrame();
    SwapFrame();
}

void GraphicsDeviceWin32::ClearFrame()
{
    if (m_context == nullptr || !NativeWindow::IsWindow(m_window))
        return;
    SDL_Window* window = static_cast<SDL_Window*>(m_window);
    if (SDL_GL_GetCurrentContext() != m_context)
        SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(m_context));
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    m_gl->viewport(0, 0, width, height);
    m_gl->clearColor(CLEAR_RED / 255.0f, CLEAR_GREEN / 255.0f, CLEAR_BLUE / 255.0f, 1.0f);
    m_gl->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GraphicsDeviceWin32::SwapFrame()
{
    if (m_context != nullptr && NativeWindow::IsWindow(m_window))
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

void GraphicsDeviceWin32::SwapFrame(int32_t interval)
{
    if (m_context == nullptr || !NativeWindow::IsWindow(m_window))
        return;
    SetSwapInterval(interval);
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

bool GraphicsDeviceWin32::SetSwapInterval(int32_t interval)
{
    if (interval == m_swapInterval)
        return true;
    m_swapInterval = interval;
    if (m_context == nullptr || SDL_GL_SetSwapInterval(interval) == 0)
        return true;
    // Not an error: the system shows frames at once. Said once per device.
    if (enable_logs && !m_swapControlMissing)
    {
        const UtfString line =
            UtfString::Format("Swap interval %d is not available: ", static_cast<int>(interval)) +
            SDL_GetError();
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
    m_swapControlMissing = true;
    return false;
}

bool GraphicsDeviceWin32::MakeCurrent()
{
    if (m_context == nullptr || !NativeWindow::IsWindow(m_window))
        return false;
    SDL_Window* window = static_cast<SDL_Window*>(m_window);
    // SDL skips a bind it believes done: unbinding first makes it bind again.
    SDL_GL_MakeCurrent(window, nullptr);
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(m_context)) == 0)
        return true;
    Log((UtfString("The OpenGL context cannot be made current: ") + SDL_GetError()).c_str(), VARN_SOURCE,
        __LINE__);
    return false;
}

void GraphicsDeviceWin32::ReleaseCurrent()
{
    if (m_context != nullptr && NativeWindow::IsWindow(m_window))
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
    // A bind leaves the window and context in a per-thread table that SDL
    // frees only for the threads it started itself: the engine's threads
    // (the render thread) give theirs back here, and it is made anew on the
    // next call that needs it.
    SDL_TLSCleanup();
}

bool GraphicsDeviceWin32::IsOccluded() const
{
    if (!NativeWindow::IsWindow(m_window))
        return false;
    const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(m_window));
    return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

int32_t GetDisplayOutput(const UtfString& name)
{
    const int32_t count = NativeWindow::GetDisplayCount();
    if (count == 0)
        return -1;
    int32_t candidate = 0;
    if (name.empty())
        return candidate;
    for (int32_t output = 1; output < count; ++output)
    {
        if (NativeWindow::GetDisplayName(output).find(name) != UtfString::npos)
            candidate = output;
    }
    return candidate;
}
} // namespace Varn
