#pragma once
// The engine's application over the rendering layer; the game's application
// derives from it.
#include "varn/application/win32/ApplicationWin32.h"
#include "varn/data/PTree.h"

#include <OgreLog.h>

namespace Varn
{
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

class OgredApplication : public ApplicationWin32
{
public:
    // The name of the Ogre log that carries Ogre's messages to the engine log.
    static const char* const REDIRECT_LOG_NAME;

    // Tears the log redirection down when Shutdown has not.
    ~OgredApplication() override;

    // Starts the engine layer, then the game (OnInit); false when either failed.
    bool InitEngine() override;
    // The desktop shut-down (the game's OnShutdown, then audio); the
    // rendering layer is torn down after it.
    void Shutdown() override;
    // The file system the audio back end reads through.
    IntrusivePtr<FileSystemAbstract> CreateFileSystem() override;
    // The name of the engine layer's own log; empty: it writes to the engine log.
    virtual const char* GetLogName();

    // Makes the render window from the render options ("Video Mode", "FSAA",
    // "VSync", "Full Screen", "Borderless", "Rendering Device",
    // "presentation_interval", "presentation_threshold"), or attaches to the
    // window that "hWnd" names. False when no window could be made: the game
    // cannot run without one.
    bool CreateRenderWindow(const PTree& options);

    // The window description the render options ask for.
    static WindowDesc BuildWindowDesc(const PTree& options);

    // Makes Ogre's log manager (when there is none yet; it then stays for the
    // rest of the process) log by default to the redirect log, whose only
    // output is the dispatcher. Once per application: a second call changes
    // nothing.
    void InitLogRedirection();
    // Undoes InitLogRedirection; the log manager stays.
    void ShutdownLogRedirection();

protected:
    Ogre::Log* m_redirectLog = nullptr;
    OgreLogDispatcher* m_logDispatcher = nullptr;
};
} // namespace Varn
