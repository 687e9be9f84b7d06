#pragma once
// The engine's application over the rendering layer; the game's application
// derives from it.
#include "varn/application/win32/ApplicationWin32.h"
#include "varn/data/PTree.h"

namespace Ogre
{
class KalGL3PlusPlugin;
class Log;
class OgreManualTextureArray;
class OgreVideoManager;
class RenderSystem;
class RenderWindow;
class Root;
} // namespace Ogre

namespace Varn
{
class EngineMaterialTranslators;

// Carries Ogre's log into the engine log (an Ogre log listener, defined with
// the application: Ogre's log header stays out of this one).
class OgreLogDispatcher;

class OgreFastZipArchiveFactory;

class OgredApplication : public ApplicationWin32
{
public:
    // The name of the Ogre log that carries Ogre's messages to the engine log.
    static const char* const REDIRECT_LOG_NAME;
    // The title of the render window Ogre makes over the engine's window.
    static const char* const RENDER_WINDOW_TITLE;

    OgredApplication();
    // Tears down what Shutdown has not (the rendering layer, then the log
    // redirection).
    ~OgredApplication() override;

    // Ogre's log into the engine log, the Ogre root (when none exists yet)
    // with the image codecs, the "FastZip" archive type and the render-system
    // plug-in object; then the game (OnInit). False when the game failed.
    bool InitEngine() override;
    // The desktop shut-down (the game's OnShutdown, then audio), then the
    // rendering layer: the video manager, the texture-array source, the root
    // (with the render system and its window), the log redirection, the
    // archive factory and the plug-in object, in that order.
    void Shutdown() override;
    // The file system the audio back end reads through: files of the Ogre
    // resource group "General".
    IntrusivePtr<FileSystemAbstract> CreateFileSystem() override;
    // The name of the engine layer's own log; empty: it writes to the engine log.
    virtual const char* GetLogName();
    // Ogre's plug-in list file: none, Ogre loads no plug-in library by itself.
    virtual const char* GetPluginsFileName();

    // Makes the engine window from the render options ("Video Mode", "FSAA",
    // "Full Screen", "Borderless", "Rendering Device", "presentation_interval",
    // "presentation_threshold"), or attaches to the window that "hWnd" names,
    // then brings Ogre's render system and render window up over it. An
    // "hWnd" that names no window (or one that cannot be adopted) is logged
    // and the engine window is made instead. False, with the reason
    // logged, when no window or no render window could be made: the game
    // cannot run without one.
    bool CreateRenderWindow(const PTree& options);
    // Whether the id names an existing window of the X display, asked
    // without the error that ends the process.
    static bool NamesWindow(uint64_t id);
    // Installs the render system, starts the video manager with
    // "theora_workers_count" workers and the texture-array source, selects
    // the render system, passes the options on (ReadRenderOptions) and makes
    // the render window.
    bool InitRenderSystem(const PTree& options);
    // Every option of the render system that the tree names is set to the
    // tree's value; then the window is asked to take the render system's
    // video mode, full screen and borderless settings.
    void ReadRenderOptions(const PTree& options);

    // The window description the render options ask for.
    static WindowDesc BuildWindowDesc(const PTree& options);
    // "<width> x <height> @ <depth>-bit colour", blanks anywhere: false when
    // the text gives no positive width and height.
    static bool ParseVideoMode(const UtfString& text, int32_t& width, int32_t& height);
    // Asks the window to take a mode; the change runs in its message pump.
    bool RequestDisplayMode(int32_t width, int32_t height, bool fullScreen, bool borderless);

    Ogre::Root* GetRoot() const { return m_root; }
    Ogre::RenderWindow* GetRenderWindow() const { return m_renderWindow; }
    Ogre::RenderSystem* GetRenderSystem() const { return m_renderSystem; }
    Ogre::OgreVideoManager* GetVideoManager() const { return m_videoManager; }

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
    Ogre::KalGL3PlusPlugin* m_renderSystemPlugin = nullptr;
    Ogre::OgreVideoManager* m_videoManager = nullptr;
    Ogre::OgreManualTextureArray* m_textureArray = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    Ogre::RenderWindow* m_renderWindow = nullptr;
    OgreFastZipArchiveFactory* m_archiveFactory = nullptr;
    // The engine's material-script attributes, from the root on.
    EngineMaterialTranslators* m_materialTranslators = nullptr;

private:
    // Attaches the application to the window the "hWnd" text names and fills
    // the render options for it; false, with nothing attached, when the text
    // names no window or the window cannot be adopted.
    bool AttachRenderWindow(const UtfString& windowId, PTree& attached);
    // The rendering layer's part of Shutdown; safe to run twice.
    void ShutdownRendering();
};
} // namespace Varn
