#include "varn/ogre/gl3plus/KalGL3PlusRenderSystem.h"

#include <OgreLogManager.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreStringConverter.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dlfcn.h>

#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/compat/window/NativeWindow.h"

// Last: Xlib's macros (None, Bool, Status...) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace Ogre
{
namespace
{
// How long a frame of a hidden or minimised window keeps the thread waiting.
constexpr std::chrono::milliseconds OCCLUDED_WAIT(100);

std::atomic<KalGL3PlusRenderSystem::ResetStatusQuery> g_resetStatusQuery{nullptr};

// ---- Ogre's own members that its GL library keeps hidden -------------------------------------
// The GL base class is linked into the library with hidden visibility, so a
// subclass cannot name its out-of-line members. The exported table of
// GL3PlusRenderSystem holds them: a pointer to a virtual member is, in the
// Itanium C++ ABI, 1 plus the byte offset of its slot in that table.
void** ExportedTable()
{
    static void** const table = []() -> void**
    {
        void* symbol = dlsym(RTLD_DEFAULT, "_ZTVN4Ogre19GL3PlusRenderSystemE");
        // The table proper follows the offset-to-top and type-info entries.
        return symbol != nullptr ? static_cast<void**>(symbol) + 2 : nullptr;
    }();
    if (table == nullptr)
        OGRE_EXCEPT(Exception::ERR_INTERNAL_ERROR, "The OpenGL 3+ render system's table is not exported",
                    "KalGL3PlusRenderSystem");
    return table;
}

template <class Member>
void* BaseMember(Member member)
{
    static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t), "Itanium pointer to member");
    std::uintptr_t raw[2];
    std::memcpy(raw, &member, sizeof(raw));
    if ((raw[0] & 1) == 0)
        OGRE_EXCEPT(Exception::ERR_INTERNAL_ERROR, "Not a virtual member of the OpenGL 3+ render system",
                    "KalGL3PlusRenderSystem");
    return ExportedTable()[(raw[0] - 1) / sizeof(void*)];
}

template <class Result, class... Args, class Member>
Result CallBase(Member member, const GL3PlusRenderSystem* self, Args... args)
{
    using Function = Result (*)(const GL3PlusRenderSystem*, Args...);
    return reinterpret_cast<Function>(BaseMember(member))(self, args...);
}

// ---- the X error handler -----------------------------------------------------------------------
// Ogre resizes an adopted window with XResizeWindow on window 0, which the
// server answers with BadWindow; Xlib's default handler would end the
// process. That one error is dropped; every other goes on to the handler
// that was in place (SDL's, then Xlib's default).
std::atomic<XErrorHandler> g_previousXHandler{nullptr};
std::atomic<XErrorHandler> g_defaultXHandler{nullptr};
thread_local int t_xHandlerDepth = 0;

int TolerateResizeOfAdoptedWindow(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_ConfigureWindow && error->resourceid == 0)
        return 0;
    XErrorHandler next = g_previousXHandler.load();
    // A chain that leads back here (a handler that kept this one as its
    // own previous) ends at Xlib's default.
    if (t_xHandlerDepth > 0 || next == nullptr || next == &TolerateResizeOfAdoptedWindow)
        next = g_defaultXHandler.load();
    if (next == nullptr)
        return 0;
    ++t_xHandlerDepth;
    const int result = next(display, error);
    --t_xHandlerDepth;
    return result;
}

// In place from the first installation on. SDL puts its own handler back
// when its video system stops, so each installation checks again.
void InstallXErrorHandler()
{
    if (g_defaultXHandler.load() == nullptr)
    {
        // Installing null installs Xlib's default, which tells its address.
        const XErrorHandler current = XSetErrorHandler(nullptr);
        g_defaultXHandler.store(XSetErrorHandler(current));
    }
    const XErrorHandler previous = XSetErrorHandler(&TolerateResizeOfAdoptedWindow);
    if (previous != &TolerateResizeOfAdoptedWindow)
        g_previousXHandler.store(previous);
}

// ---- the engine's device -------------------------------------------------------------------------
Varn::GraphicsDeviceWin32* GlobalDevice()
{
    return dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal());
}

// The context bound on the calling thread as GLX knows it (SDL's own record
// goes stale when Ogre releases the context).
void* BoundContext()
{
    using GetCurrentContext = void* (*)();
    auto getCurrentContext =
        reinterpret_cast<GetCurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    return getCurrentContext != nullptr ? getCurrentContext() : SDL_GL_GetCurrentContext();
}

// Binds the device's context on the calling thread unless it is bound there.
bool BindDeviceContext(Varn::GraphicsDeviceWin32& device)
{
    return BoundContext() == device.GetContext() || device.MakeCurrent();
}

// The size the device's window is drawn at now.
void DrawableSize(const Varn::GraphicsDeviceWin32& device, unsigned int& width, unsigned int& height)
{
    int drawableWidth = device.GetDrawableWidth();
    int drawableHeight = device.GetDrawableHeight();
    if (Varn::NativeWindow::IsWindow(device.GetWindow()))
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(device.GetWindow()), &drawableWidth, &drawableHeight);
    width = static_cast<unsigned int>(drawableWidth > 0 ? drawableWidth : 0);
    height = static_cast<unsigned int>(drawableHeight > 0 ? drawableHeight : 0);
}

// Ogre's line for a window about to be made.
String CreateWindowLine(const String& name, unsigned int width, unsigned int height, bool fullScreen,
                        const NameValuePairList* miscParams)
{
    StringStream line;
    line << "RenderSystem::_createRenderWindow \"" << name << "\", " << width << "x" << height << " "
         << (fullScreen ? "fullscreen " : "windowed ");
    if (miscParams != nullptr)
    {
        line << " miscParams: ";
        for (const auto& param : *miscParams)
            line << param.first << "=" << param.second << " ";
    }
    return line.str();
}

[[noreturn]] void EndOnLostContext(uint32_t status)
{
    char message[96];
    std::snprintf(message, sizeof(message), "GL device error: 0x%08X, application needs to be restarted!",
                  static_cast<unsigned int>(status));
    Varn::DeveloperBox::Show(Varn::DeveloperBox::KIND_INFORMATION, message, nullptr, nullptr, -1);
    Varn::CrashNow();
}

bool HasExtension(const char* wanted)
{
    auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
    auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(SDL_GL_GetProcAddress("glGetStringi"));
    if (getIntegerv == nullptr || getStringi == nullptr)
        return false;
    GLint count = 0;
    getIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* name = getStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0)
            return true;
    }
    return false;
}
} // namespace

// ---- the render system -------------------------------------------------------------------------

KalGL3PlusRenderSystem::KalGL3PlusRenderSystem()
    : m_device(), m_primary(nullptr), m_primaryFullScreen(false), m_autoWindowPending(false), m_vsync(false),
      m_vsyncInterval(1), m_resetStatus(nullptr)
{
    // The stock options were made by the base's constructor; the list is
    // read straight from mOptions.
    ConfigOption borderless;
    borderless.name = "Borderless";
    borderless.possibleValues = {"No", "Yes"};
    borderless.currentValue = "No";
    borderless.immutable = false;
    mOptions[borderless.name] = borderless;

    ConfigOption interval;
    interval.name = "VSync Interval";
    interval.possibleValues = {"1", "2", "3", "4"};
    interval.currentValue = "1";
    interval.immutable = false;
    mOptions[interval.name] = interval;

    // One device only: the engine's.
    ConfigOption device;
    device.name = "Rendering Device";
    if (Varn::GraphicsDeviceWin32* engineDevice = GlobalDevice())
        device.possibleValues.push_back(engineDevice->GetRendererName().c_str());
    device.currentValue = device.possibleValues.empty() ? BLANKSTRING : device.possibleValues.front();
    device.immutable = false;
    mOptions[device.name] = device;

    auto vsync = mOptions.find("VSync");
    if (vsync != mOptions.end())
        vsync->second.currentValue = "No";
}

KalGL3PlusRenderSystem::~KalGL3PlusRenderSystem()
{
    // Ogre's destructor closes the windows; the device no longer waits for them.
    ReleasePrimary();
}

const String& KalGL3PlusRenderSystem::Name()
{
    static const String name("Kal OpenGL 3+ Rendering Subsystem");
    return name;
}

const String& KalGL3PlusRenderSystem::getName() const
{
    return Name();
}

void KalGL3PlusRenderSystem::_initialise()
{
    LogManager::getSingleton().logMessage("GL3Plus : Subsystem Initialising");
    // The engine's device is the only driver there is, and it is always the
    // one used: "Rendering Device" plays no part.
    Varn::GraphicsDeviceWin32* device = GlobalDevice();
    if (device == nullptr)
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, "Problems finding any OpenGL driver!",
                    "KalGL3PlusRenderSystem::_initialise");
    if (device->GetContext() == nullptr)
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, "Problems finding requested OpenGL driver!",
                    "KalGL3PlusRenderSystem::_initialise");
    m_device = device;
    // The next window, when Root::initialise makes it, is the automatic one.
    m_autoWindowPending = true;

    LogManager::getSingleton().logMessage("***************************************");
    LogManager::getSingleton().logMessage("*** GL3Plus : Subsystem Initialized OK ***");
    LogManager::getSingleton().logMessage("***************************************");

    GL3PlusRenderSystem::_initialise();
}

RenderWindow* KalGL3PlusRenderSystem::_createRenderWindow(const String& name, unsigned int width,
                                                          unsigned int height, bool fullScreen,
                                                          const NameValuePairList* miscParams)
{
    if (m_primary != nullptr && m_primaryFullScreen)
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS,
                    "Cannot create secondary windows when the primary is full screen",
                    "KalGL3PlusRenderSystem::_createRenderWindow");
    if (m_primary != nullptr && fullScreen)
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, "Cannot create full screen secondary windows",
                    "KalGL3PlusRenderSystem::_createRenderWindow");

    if (m_primary != nullptr)
    {
        // An ordinary Ogre window with a window and a context of its own.
        if (mRenderTargets.find(name) != mRenderTargets.end())
        {
            LogManager::getSingleton().logMessage(
                CreateWindowLine(name, width, height, fullScreen, miscParams));
            OGRE_EXCEPT(Exception::ERR_INTERNAL_ERROR,
                        "A render target of the same name '" + name +
                            "' already exists.  You cannot create a new window with this name.",
                        "KalGL3PlusRenderSystem::_createRenderWindow");
        }
        return GL3PlusRenderSystem::_createRenderWindow(name, width, height, fullScreen, miscParams);
    }

    // The primary window: the engine's window and context.
    if (!m_device)
    {
        Varn::GraphicsDeviceWin32* device = GlobalDevice();
        if (device == nullptr || device->GetContext() == nullptr)
            OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, "Problems finding any OpenGL driver!",
                        "KalGL3PlusRenderSystem::_createRenderWindow");
        m_device = device;
    }

    NameValuePairList params;
    bool primaryFullScreen = fullScreen;
    unsigned int primaryWidth = width;
    unsigned int primaryHeight = height;
    const RenderWindowDescription automatic = getRenderWindowDescription();
    const bool isAutomatic = m_autoWindowPending && miscParams != nullptr &&
                             *miscParams == automatic.miscParams && width == automatic.width &&
                             height == automatic.height && fullScreen == automatic.useFullScreen;
    if (isAutomatic)
    {
        // Made from the device's video settings and the render system's own
        // options: "Video Mode" and "Full Screen" play no part.
        DrawableSize(*m_device, primaryWidth, primaryHeight);
        primaryFullScreen = m_device->GetDesc().m_mode.m_fullScreen;
        unsigned int samples = 0;
        String hint;
        auto fsaa = mOptions.find("FSAA");
        if (fsaa != mOptions.end())
        {
            const String& value = fsaa->second.currentValue;
            const String::size_type blank = value.find(' ');
            samples = StringConverter::parseUnsignedInt(value.substr(0, blank));
            if (blank != String::npos)
                hint = value.substr(blank + 1);
        }
        params["colourDepth"] = "32";
        params["FSAA"] = StringConverter::toString(samples);
        params["FSAAHint"] = hint;
        params["vsync"] = m_vsync ? "true" : "false";
        params["vsyncInterval"] = StringConverter::toString(m_vsyncInterval);
        params["useNVPerfHUD"] = "false";
        params["gamma"] = "false";
    }
    else if (miscParams != nullptr)
    {
        params = *miscParams;
        // The window is the device's: no window of another.
        params.erase("externalWindowHandle");
        params.erase("parentWindowHandle");
    }
    // Adopt the context current on this thread and its window; the device
    // presents (Ogre neither swaps nor sets the swap interval).
    params["currentGLContext"] = "true";
    params["externalGLControl"] = "true";

    if (mRenderTargets.find(name) != mRenderTargets.end())
    {
        LogManager::getSingleton().logMessage(
            CreateWindowLine(name, primaryWidth, primaryHeight, primaryFullScreen, &params));
        OGRE_EXCEPT(Exception::ERR_INTERNAL_ERROR,
                    "A render target of the same name '" + name +
                        "' already exists.  You cannot create a new window with this name.",
                    "KalGL3PlusRenderSystem::_createRenderWindow");
    }
    if (!BindDeviceContext(*m_device))
        OGRE_EXCEPT(Exception::ERR_RENDERINGAPI_ERROR, "The engine's OpenGL context cannot be made current",
                    "KalGL3PlusRenderSystem::_createRenderWindow");

    RenderWindow* window = GL3PlusRenderSystem::_createRenderWindow(name, primaryWidth, primaryHeight,
                                                                    primaryFullScreen, &params);
    m_autoWindowPending = false;
    m_primary = window;
    m_primaryFullScreen = primaryFullScreen;
    m_device->SetRendererAttached(true);
    LoadResetStatusQuery();
    return window;
}

void KalGL3PlusRenderSystem::LoadResetStatusQuery()
{
    // Core from OpenGL 4.5, else one of the robustness extensions.
    const char* name = nullptr;
    if (m_device->GetGlVersion() >= 45 || HasExtension("GL_KHR_robustness"))
        name = "glGetGraphicsResetStatus";
    else if (HasExtension("GL_ARB_robustness"))
        name = "glGetGraphicsResetStatusARB";
    m_resetStatus = name != nullptr ? SDL_GL_GetProcAddress(name) : nullptr;
}

void KalGL3PlusRenderSystem::_swapAllRenderTargetBuffers()
{
    // Ogre swaps the windows it made itself and leaves the adopted one
    // (external GL control) to the device.
    GL3PlusRenderSystem::_swapAllRenderTargetBuffers();
    if (m_primary != nullptr && m_device && m_primary->isActive() && m_primary->isAutoUpdated())
        PresentPrimary();
}

void KalGL3PlusRenderSystem::PresentPrimary()
{
    // Back on the primary's context (a secondary window may have the thread).
    _setRenderTarget(m_primary);
    m_device->SwapFrame(m_vsync ? m_device->GetPresentationInterval() : 0);

    uint32_t status = GL_NO_ERROR;
    if (ResetStatusQuery query = g_resetStatusQuery.load())
        status = query();
    else if (m_resetStatus != nullptr)
        status = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(m_resetStatus)();
    if (status == GL_GUILTY_CONTEXT_RESET || status == GL_INNOCENT_CONTEXT_RESET ||
        status == GL_UNKNOWN_CONTEXT_RESET)
        EndOnLostContext(status);
    if (m_device->IsOccluded())
        std::this_thread::sleep_for(OCCLUDED_WAIT);
}

KalGL3PlusRenderSystem::ResetStatusQuery KalGL3PlusRenderSystem::SetResetStatusQuery(ResetStatusQuery query)
{
    return g_resetStatusQuery.exchange(query);
}

void KalGL3PlusRenderSystem::shutdown()
{
    GL3PlusRenderSystem::shutdown();
    ReleasePrimary();
    m_autoWindowPending = false;
    m_device = nullptr;
}

RenderTarget* KalGL3PlusRenderSystem::detachRenderTarget(const String& name)
{
    RenderTarget* target = RenderSystem::detachRenderTarget(name);
    if (target != nullptr && target == m_primary)
        ReleasePrimary();
    return target;
}

void KalGL3PlusRenderSystem::ReleasePrimary()
{
    if (m_primary != nullptr && m_device)
        m_device->SetRendererAttached(false);
    m_primary = nullptr;
    m_primaryFullScreen = false;
    m_resetStatus = nullptr;
}

void KalGL3PlusRenderSystem::setConfigOption(const String& name, const String& value)
{
    if (name == "Borderless" && value != "Yes" && value != "No")
        OGRE_EXCEPT(Exception::ERR_INVALIDPARAMS, "Option Borderless takes Yes or No, not '" + value + "'",
                    "KalGL3PlusRenderSystem::setConfigOption");
    CallBase<void, const String&, const String&>(&GLRenderSystemCommon::setConfigOption, this, name, value);
    if (name == "VSync")
        m_vsync = value == "Yes";
    else if (name == "VSync Interval")
        m_vsyncInterval = StringConverter::parseUnsignedInt(value);
}

void KalGL3PlusRenderSystem::_convertProjectionMatrix(const Matrix4& matrix, Matrix4& dest,
                                                      bool forGpuProgram)
{
    CallBase<void, const Matrix4&, Matrix4&, bool>(&GLRenderSystemCommon::_convertProjectionMatrix, this,
                                                   matrix, dest, forGpuProgram);
}

unsigned int KalGL3PlusRenderSystem::getDisplayMonitorCount() const
{
    return CallBase<unsigned int>(&GLRenderSystemCommon::getDisplayMonitorCount, this);
}

void KalGL3PlusRenderSystem::registerThread()
{
    CallBase<void>(&GLRenderSystemCommon::registerThread, this);
}

void KalGL3PlusRenderSystem::unregisterThread()
{
    CallBase<void>(&GLRenderSystemCommon::unregisterThread, this);
}

void KalGL3PlusRenderSystem::preExtraThreadsStarted()
{
    CallBase<void>(&GLRenderSystemCommon::preExtraThreadsStarted, this);
}

void KalGL3PlusRenderSystem::postExtraThreadsStarted()
{
    CallBase<void>(&GLRenderSystemCommon::postExtraThreadsStarted, this);
}

// ---- the plug-in -------------------------------------------------------------------------------

KalGL3PlusPlugin::KalGL3PlusPlugin() : m_renderSystem(nullptr), m_device() {}

KalGL3PlusPlugin::~KalGL3PlusPlugin()
{
    delete m_renderSystem;
    m_renderSystem = nullptr;
}

const String& KalGL3PlusPlugin::getName() const
{
    static const String name("Kal GL3Plus RenderSystem");
    return name;
}

void KalGL3PlusPlugin::install()
{
    if (m_renderSystem != nullptr)
        return;
    Varn::GraphicsDeviceWin32* device = GlobalDevice();
    if (device == nullptr || device->GetContext() == nullptr)
        OGRE_EXCEPT(
            Exception::ERR_INVALIDPARAMS,
            "The Kal GL3Plus render system needs the engine's graphics device: create the application "
            "window before installing the plug-in",
            "KalGL3PlusPlugin::install");
    // Ogre takes the display connection of the context current while the
    // render system is constructed: it has to be SDL's.
    if (!BindDeviceContext(*device))
        OGRE_EXCEPT(Exception::ERR_RENDERINGAPI_ERROR, "The engine's OpenGL context cannot be made current",
                    "KalGL3PlusPlugin::install");
    InstallXErrorHandler();
    m_device = device;
    m_renderSystem = new KalGL3PlusRenderSystem();
    Root::getSingleton().addRenderSystem(m_renderSystem);
}

void KalGL3PlusPlugin::initialise() {}

void KalGL3PlusPlugin::shutdown() {}

void KalGL3PlusPlugin::uninstall()
{
    delete m_renderSystem;
    m_renderSystem = nullptr;
    if (m_device)
    {
        // Ogre let the context go with its window.
        if (m_device.get() == GlobalDevice())
            m_device->MakeCurrent();
        m_device = nullptr;
    }
}
} // namespace Ogre
