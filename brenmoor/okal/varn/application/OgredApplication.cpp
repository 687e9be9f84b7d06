#include "varn/application/OgredApplication.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "varn/application/win32/MemDumpCallbackWin32.h"
#include "varn/base/Errors.h"
#include "varn/ogre/OgreFastZip.h"
#include "varn/ogre/OgreManualTextureArray.h"
#include "varn/ogre/gl3plus/KalGL3PlusRenderSystem.h"
#include "varn/ogre/gl3plus/RenderTargetRegistry.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/ogre/sound/FileSystemOgre.h"
#include "varn/ogre/video/OgreVideoManager.h"

#include <OgreArchiveManager.h>
#include <OgreExternalTextureSourceManager.h>
#include <OgreLog.h>
#include <OgreLogManager.h>
#include <OgreRenderSystem.h>
#include <OgreRoot.h>

#include <X11/Xlib.h>

#include <vector>

#include <exception>

namespace Varn
{
namespace
{
const char* const DEFAULT_VIDEO_MODE = "1280 x 720 @ 32-bit colour";

// A whole decimal number filling the text, within 32 bits.
bool ParseInt(const UtfString& text, int32_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// The value of the text's leading decimal digits; 0 when there are none.
int32_t LeadingInt(const UtfString& text)
{
    int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The first blank-separated word of the text.
UtfString FirstWord(const UtfString& text)
{
    const UtfString::size_type begin = text.find_first_not_of(' ');
    if (begin == UtfString::npos)
        return UtfString();
    const UtfString::size_type end = text.find(' ', begin);
    return text.substr(begin, end == UtfString::npos ? UtfString::npos : end - begin);
}

int32_t ReadInt(const PTree& options, const char* key, int32_t defaultValue)
{
    int32_t value = defaultValue;
    UtfString text;
    if (options.TryGetValue(key, text, UtfString()) && !ParseInt(text, value))
    {
        if (enable_logs)
            Log((UtfString("Render option ") + key + " is no number: " + text).c_str(), VARN_SOURCE,
                __LINE__);
        value = defaultValue;
    }
    return value;
}
} // namespace

bool OgredApplication::ParseVideoMode(const UtfString& text, int32_t& width, int32_t& height)
{
    UtfString packed;
    for (const char c : text)
    {
        if (c != ' ')
            packed += c;
    }
    const UtfString::size_type cross = packed.find('x');
    if (cross == UtfString::npos)
    {
        width = LeadingInt(packed);
        height = 0;
        return false;
    }
    const UtfString rest = packed.substr(cross + 1);
    width = LeadingInt(packed.substr(0, cross));
    height = LeadingInt(rest.substr(0, rest.find('@')));
    return width > 0 && height > 0;
}

WindowDesc OgredApplication::BuildWindowDesc(const PTree& options)
{
    WindowDesc desc;
    const UtfString videoMode = options.GetValue("Video Mode", DEFAULT_VIDEO_MODE);
    int32_t width = 0;
    int32_t height = 0;
    if (!ParseVideoMode(videoMode, width, height))
    {
        // A mode the window cannot take: the default one, and the reason.
        Log((UtfString("Invalid video mode \"") + videoMode + "\", using " + DEFAULT_VIDEO_MODE).c_str(),
            VARN_SOURCE, __LINE__);
        ParseVideoMode(UtfString(DEFAULT_VIDEO_MODE), width, height);
    }
    desc.m_mode.m_width = width;
    desc.m_mode.m_height = height;
    desc.m_mode.m_fullScreen = options.GetValue("Full Screen", "Yes") == "Yes";
    desc.m_mode.m_borderless = options.GetValue("Borderless", "Yes") == "Yes";
    desc.m_fsaa = LeadingInt(FirstWord(options.GetValue("FSAA", "0")));
    desc.m_deviceName = options.GetValue("Rendering Device", "");
    desc.m_presentationThreshold = ReadInt(options, "presentation_threshold", 0);
    desc.m_presentationInterval = ReadInt(options, "presentation_interval", 1);
    return desc;
}

bool OgredApplication::CreateRenderWindow(const PTree& options)
{
    UtfString windowId;
    if (options.TryGetValue("hWnd", windowId, UtfString()) && !windowId.empty())
    {
        PTree attached;
        if (AttachRenderWindow(windowId, attached))
            return InitRenderSystem(attached);
        // A stale or mistyped handle in a user's configuration must not cost
        // the game its start: it opens its own window instead.
        Log((UtfString("Render option hWnd names no window: ") + windowId +
             "; the game opens a window of its own")
                .c_str(),
            VARN_SOURCE, __LINE__);
    }

    CreateWindow(BuildWindowDesc(options));
    if (!m_window || m_window->GetHandle() == nullptr || !m_display)
        return false;
    return InitRenderSystem(options);
}

bool OgredApplication::AttachRenderWindow(const UtfString& windowId, PTree& attached)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(windowId.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || !NamesWindow(id))
        return false;
    // A window made outside the engine: rendered into at its own size, with
    // none of the configuration's look.
    WindowDesc desc;
    desc.m_externalWindow = true;
    AttachWindow(static_cast<uint64_t>(id), desc);
    if (!m_window || m_window->GetHandle() == nullptr || !m_display)
    {
        m_window = nullptr;
        m_display = nullptr;
        return false;
    }
    const DisplayMode& mode = m_display->GetMode();
    attached.PutValue("Video Mode", UtfString::Format("%d", static_cast<int>(mode.m_width)) + " x " +
                                        UtfString::FromInt(mode.m_height) + " @ 32-bit colour");
    attached.PutValue("VSync", "No");
    attached.PutValue("Full Screen", "No");
    attached.PutValue("Borderless", "No");
    return true;
}

namespace
{
// The connection whose errors the window check collects, and what it saw.
::Display* g_checkedDisplay = nullptr;
bool g_checkFailed = false;
XErrorHandler g_handlerBeforeCheck = nullptr;

int CollectCheckError(::Display* display, XErrorEvent* error)
{
    if (display == g_checkedDisplay)
    {
        g_checkFailed = true;
        return 0;
    }
    return g_handlerBeforeCheck != nullptr ? g_handlerBeforeCheck(display, error) : 0;
}
} // namespace

bool OgredApplication::NamesWindow(uint64_t id)
{
    // X resource ids have 29 bits; 0 is no window.
    if (id == 0 || id > 0x1FFFFFFFu)
        return false;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // Xlib's own handler would end the process on the error that asking
    // about a window that does not exist brings; this runs at start-up on the
    // main thread, before anything else talks to X.
    g_checkedDisplay = display;
    g_checkFailed = false;
    g_handlerBeforeCheck = XSetErrorHandler(&CollectCheckError);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
    XSync(display, False);
    XSetErrorHandler(g_handlerBeforeCheck);
    const bool found = status != 0 && !g_checkFailed && attributes.c_class == InputOutput;
    g_checkedDisplay = nullptr;
    XCloseDisplay(display);
    return found;
}

bool OgredApplication::InitRenderSystem(const PTree& options)
{
    if (m_root == nullptr || m_renderSystemPlugin == nullptr)
    {
        Log("No Ogre root to render with", VARN_SOURCE, __LINE__);
        return false;
    }
    try
    {
        // Constructs the render system over the engine's window and context.
        m_root->installPlugin(m_renderSystemPlugin);

        int32_t workers = LeadingInt(options.GetValue("theora_workers_count", "1"));
        if (workers < 1)
        {
            // The video manager cannot run without a worker.
            Log("theora_workers_count must be at least 1: using 1", VARN_SOURCE, __LINE__);
            workers = 1;
        }
        m_videoManager = new Ogre::OgreVideoManager(workers);
        Ogre::ExternalTextureSourceManager::getSingleton().setExternalTextureSource(
            "ogg_video", &m_videoManager->GetTextureSource());
        m_root->addFrameListener(m_videoManager);

        m_textureArray = new Ogre::OgreManualTextureArray();
        Ogre::ExternalTextureSourceManager::getSingleton().setExternalTextureSource("manual_texture_array",
                                                                                    m_textureArray);

        m_renderSystem = m_root->getRenderSystemByName(Ogre::KalGL3PlusRenderSystem::Name());
        if (m_renderSystem == nullptr)
        {
            Log("The engine's render system is not installed", VARN_SOURCE, __LINE__);
            return false;
        }
        m_root->setRenderSystem(m_renderSystem);
        ReadRenderOptions(options);
        m_renderWindow = RenderTargetRegistry::Get().InitialiseRoot(*m_root, RENDER_WINDOW_TITLE);
    }
    catch (const std::exception& error)
    {
        Log((UtfString("Ogre cannot render into the window: ") + error.what()).c_str(), VARN_SOURCE,
            __LINE__);
        m_renderWindow = nullptr;
    }
    return m_renderWindow != nullptr;
}

void OgredApplication::ReadRenderOptions(const PTree& options)
{
    static const char* const ABSENT = "dummyVa1ue";
    const Ogre::ConfigOptionMap& available = m_renderSystem->getConfigOptions();
    // A copy of the names: setting an option may change the map.
    std::vector<Ogre::String> names;
    for (const auto& option : available)
        names.push_back(option.first);
    for (const Ogre::String& name : names)
    {
        const UtfString value = options.GetValue(UtfString(name.c_str()), ABSENT);
        if (value == ABSENT)
            continue;
        try
        {
            m_renderSystem->setConfigOption(name, value.c_str());
        }
        catch (const std::exception& error)
        {
            Log((UtfString("Render option ") + name.c_str() + " not taken: " + error.what()).c_str(),
                VARN_SOURCE, __LINE__);
        }
    }

    const Ogre::ConfigOptionMap& current = m_renderSystem->getConfigOptions();
    const auto videoMode = current.find("Video Mode");
    if (videoMode == current.end())
        return;
    const UtfString modeText(videoMode->second.currentValue.c_str());
    if (enable_logs)
        Log((UtfString("DevMsg: Video Mode = ") + modeText).c_str(), VARN_SOURCE, __LINE__);
    int32_t width = 0;
    int32_t height = 0;
    if (!ParseVideoMode(modeText, width, height))
        return; // no size to ask the window for
    const auto fullScreen = current.find("Full Screen");
    const auto borderless = current.find("Borderless");
    RequestDisplayMode(width, height, fullScreen != current.end() && fullScreen->second.currentValue == "Yes",
                       borderless != current.end() && borderless->second.currentValue == "Yes");
}

bool OgredApplication::RequestDisplayMode(int32_t width, int32_t height, bool fullScreen, bool borderless)
{
    if (m_window)
        m_window->ChangeMode(DisplayMode(width, height, fullScreen, borderless && fullScreen), true, false);
    return true;
}

// Carries every message an Ogre log passes on into the engine log, and
// keeps Ogre's latest critical message as the last logged error that crash
// reports print. Holds no state: any thread that makes Ogre log may run it.
class OgreLogDispatcher : public Ogre::LogListener
{
public:
    ~OgreLogDispatcher() override;
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
                       const Ogre::String& logName, bool& skipThisMessage) override;
};

OgreLogDispatcher::~OgreLogDispatcher() = default;

void OgreLogDispatcher::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level,
                                      bool /*maskDebug*/, const Ogre::String& /*logName*/,
                                      bool& /*skipThisMessage*/)
{
    if (!enable_logs)
        return;
    LogWrite(message.c_str());
    // A crash report names Ogre's latest message only when it was critical;
    // warnings are passed on like any other message.
    if (level == Ogre::LML_CRITICAL)
        SetLastLoggedError(UtfString(message.c_str(), message.size()));
    else
        SetLastLoggedError(UtfString());
}

const char* const OgredApplication::REDIRECT_LOG_NAME = "varn_log_redirector";
const char* const OgredApplication::RENDER_WINDOW_TITLE = "Ogred Kal render window";

OgredApplication::OgredApplication() = default;

OgredApplication::~OgredApplication()
{
    // Normally done by Shutdown; an application that never ran its loop
    // still leaves nothing of Ogre behind. The dispatcher goes with the
    // application: no Ogre log may keep calling it.
    ShutdownRendering();
}

void OgredApplication::InitLogRedirection()
{
    try
    {
        Ogre::LogManager* manager = Ogre::LogManager::getSingletonPtr();
        // Made once and kept for the rest of the process: Ogre code may log
        // after the application has gone.
        if (manager == nullptr)
            manager = new Ogre::LogManager();
        if (m_logDispatcher != nullptr)
            return;
        m_logDispatcher = new OgreLogDispatcher();
        // No file of its own; the debugger output it starts with is turned
        // off once the dispatcher listens, so each message is written once,
        // by the engine log, which stamps the time itself.
        m_redirectLog = manager->createLog(REDIRECT_LOG_NAME, true, true, true);
        m_redirectLog->addListener(m_logDispatcher);
        m_redirectLog->setDebugOutputEnabled(false);
        m_redirectLog->setTimeStampEnabled(false);
    }
    catch (const std::exception& error)
    {
        Log(error.what(), VARN_SOURCE, __LINE__);
    }
}

void OgredApplication::ShutdownLogRedirection()
{
    if (m_logDispatcher == nullptr)
        return;
    if (m_redirectLog != nullptr)
    {
        // The log lives in the log manager: when that has gone (or holds
        // another log of the name), the log went with it.
        Ogre::LogManager* manager = Ogre::LogManager::getSingletonPtr();
        Ogre::Log* current = nullptr;
        if (manager != nullptr)
        {
            try
            {
                current = manager->getLog(REDIRECT_LOG_NAME);
            }
            catch (const std::exception&)
            {
                current = nullptr;
            }
        }
        if (current == m_redirectLog)
        {
            m_redirectLog->removeListener(m_logDispatcher);
            manager->destroyLog(m_redirectLog);
        }
        m_redirectLog = nullptr;
    }
    delete m_logDispatcher;
    m_logDispatcher = nullptr;
}

bool OgredApplication::InitEngine()
{
    // Ogre's messages reach the engine log from the first Ogre call on.
    InitLogRedirection();
    if (Ogre::Root::getSingletonPtr() == nullptr)
    {
        try
        {
            // No plug-in list, no configuration file, and (the log manager
            // exists) no log file of Ogre's own.
            m_root = new Ogre::Root(GetPluginsFileName(), "", "");
        }
        catch (const std::exception& error)
        {
            Log((UtfString("The Ogre root cannot start: ") + error.what()).c_str(), VARN_SOURCE, __LINE__);
            return false;
        }
        // PNG and JPEG textures (DDS is decoded by Ogre itself).
        try
        {
            m_root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        }
        catch (const std::exception& error)
        {
            Log((UtfString("No image codec: ") + error.what()).c_str(), VARN_SOURCE, __LINE__);
        }
    }
    if (m_root != nullptr)
    {
        m_archiveFactory = new OgreFastZipArchiveFactory();
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(m_archiveFactory);
        m_materialTranslators = new EngineMaterialTranslators();
        // Installed once the engine's window and context exist.
        m_renderSystemPlugin = new Ogre::KalGL3PlusPlugin();
    }
    return OnInit();
}

void OgredApplication::Shutdown()
{
    ApplicationWin32::Shutdown();
    ShutdownRendering();
}

void OgredApplication::ShutdownRendering()
{
    if (m_videoManager != nullptr)
    {
        if (m_root != nullptr)
            m_root->removeFrameListener(m_videoManager);
        delete m_videoManager;
        m_videoManager = nullptr;
    }
    delete m_textureArray;
    m_textureArray = nullptr;
    delete m_materialTranslators;
    m_materialTranslators = nullptr;
    if (m_root != nullptr)
    {
        // Closes the render window (its listeners told first) and
        // uninstalls the plug-in, which deletes the render system and binds
        // the device's context again.
        RenderTargetRegistry::Get().DestroyRoot(m_root);
        m_root = nullptr;
        m_renderSystem = nullptr;
        m_renderWindow = nullptr;
    }
    ShutdownLogRedirection();
    delete m_archiveFactory;
    m_archiveFactory = nullptr;
    delete m_renderSystemPlugin;
    m_renderSystemPlugin = nullptr;
}

IntrusivePtr<FileSystemAbstract> OgredApplication::CreateFileSystem()
{
    return IntrusivePtr<FileSystemAbstract>(new FileSystemOgre("General"));
}

const char* OgredApplication::GetLogName()
{
    return "";
}

const char* OgredApplication::GetPluginsFileName()
{
    return "";
}
} // namespace Varn
