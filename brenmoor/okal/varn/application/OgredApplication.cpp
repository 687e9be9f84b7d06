#include "varn/application/OgredApplication.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "varn/application/win32/MemDumpCallbackWin32.h"
#include "varn/base/Errors.h"
#include "varn/base/FileSystemNative.h"

#include <OgreLogManager.h>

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

// "<width> x <height> @ <depth>-bit colour": the width and the height.
bool ParseVideoMode(const UtfString& text, int32_t& width, int32_t& height)
{
    const UtfString::size_type cross = text.find(" x ");
    if (cross == UtfString::npos)
        return false;
    UtfString::size_type end = text.find(" @ ", cross + 3);
    if (end == UtfString::npos)
        end = text.size();
    return ParseInt(text.substr(0, cross), width) &&
           ParseInt(text.substr(cross + 3, end - cross - 3), height) && width > 0 && height > 0;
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
    desc.m_fsaa = ReadInt(options, "FSAA", 0);
    desc.m_deviceName = options.GetValue("Rendering Device", "");
    desc.m_presentationThreshold = ReadInt(options, "presentation_threshold", 0);
    desc.m_presentationInterval = ReadInt(options, "presentation_interval", 1);
    return desc;
}

bool OgredApplication::CreateRenderWindow(const PTree& options)
{
    WindowDesc desc = BuildWindowDesc(options);
    UtfString windowId;
    if (options.TryGetValue("hWnd", windowId, UtfString()))
    {
        char* end = nullptr;
        errno = 0;
        const unsigned long long id = std::strtoull(windowId.c_str(), &end, 0);
        if (windowId.empty() || errno != 0 || *end != '\0')
        {
            Log((UtfString("Render option hWnd names no window: ") + windowId).c_str(), VARN_SOURCE,
                __LINE__);
            return false;
        }
        desc.m_externalWindow = true;
        AttachWindow(static_cast<uint64_t>(id), desc);
    }
    else
    {
        CreateWindow(desc);
    }
    return m_window && m_window->GetHandle() != nullptr && m_display;
}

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

OgredApplication::~OgredApplication()
{
    // The dispatcher goes with the application; no Ogre log may keep calling it.
    ShutdownLogRedirection();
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
    // The rendering layer and its plug-ins start here, before the game.
    return OnInit();
}

void OgredApplication::Shutdown()
{
    ApplicationWin32::Shutdown();
    // The rendering layer is torn down here, after the game and audio.
    ShutdownLogRedirection();
}

IntrusivePtr<FileSystemAbstract> OgredApplication::CreateFileSystem()
{
    // Loose files until the resource groups of the rendering layer exist.
    return IntrusivePtr<FileSystemAbstract>(new FileSystemNative());
}

const char* OgredApplication::GetLogName()
{
    return "";
}
} // namespace Varn
