#pragma once
// The engine's render system: Ogre's OpenGL 3+ render system drawing into the
// engine's own window and OpenGL context (the graphics device), which exist
// before Ogre starts.
//
// Bring-up, all on one thread (the thread that owns the device's context):
//   KalGL3PlusPlugin plugin;                 // outlives the root
//   root->installPlugin(&plugin);            // binds the context, builds the render system
//   root->setRenderSystem(root->getRenderSystemByName(KalGL3PlusRenderSystem::Name()));
//   RenderWindow* window = root->initialise(true, title);   // adopts the device's window
//   ... root->renderOneFrame() presents through the device ...
//   delete root;                             // uninstalls the plug-in
//
// Every Ogre call stays on that thread: Ogre is built without locks.
//
// Ogre releases the adopted context behind SDL's back when its window goes
// (the context stays alive: the device deletes it). Uninstalling the plug-in
// binds the context again on the calling thread, so the device can go on
// clearing and presenting the window.
#include <OgreGL3PlusRenderSystem.h>
#include <OgrePlugin.h>

#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"

namespace Ogre
{
class KalGL3PlusRenderSystem : public GL3PlusRenderSystem
{
public:
    // Asks the current context for its reset status (a GL reset status:
    // GL_NO_ERROR or one of the three resets).
    using ResetStatusQuery = uint32_t (*)();

    // To be constructed while the engine device's context is current on the
    // calling thread (the plug-in sees to it): Ogre then shares SDL's display
    // connection. Adds the options "Borderless" ("No"/"Yes", "No"),
    // "VSync Interval" ("1" to "4", "1") and "Rendering Device" (the device's
    // renderer; it plays no part) to the stock ones, and starts with "VSync"
    // off.
    KalGL3PlusRenderSystem();
    ~KalGL3PlusRenderSystem() override;

    // "Kal OpenGL 3+ Rendering Subsystem".
    static const String& Name();
    const String& getName() const override;

    // Takes the engine's graphics device as the one driver: invalid-params
    // "Problems finding any OpenGL driver!" without a device, "Problems
    // finding requested OpenGL driver!" when it has no context. Runs Ogre's
    // own start-up after that.
    void _initialise() override;

    // The first window (the primary) adopts the device's window and context
    // and has the device's drawable size whatever size is asked for; the
    // window Root::initialise creates is made from the render system's
    // options (FSAA, VSync, VSync Interval) and the device's video settings
    // (full screen). Later windows are ordinary Ogre windows. Refused
    // (invalid params) while the primary is full screen, or when full screen
    // is asked for; a name in use is an internal error.
    RenderWindow* _createRenderWindow(const String& name, unsigned int width, unsigned int height,
                                      bool fullScreen, const NameValuePairList* miscParams = 0) override;

    // Ogre's swaps, then the primary window is presented by the device: with
    // the device's presentation interval while "VSync" is "Yes", at once
    // otherwise. A lost context (GL reset) shows the developer box and ends
    // the process; a hidden or minimised window costs the thread 100 ms.
    void _swapAllRenderTargetBuffers() override;

    // Closes every window (the device is let go) and Ogre's managers.
    void shutdown() override;
    RenderTarget* detachRenderTarget(const String& name) override;

    // "Borderless" takes "Yes" or "No" only; "VSync" and "VSync Interval"
    // set the vertical-sync flag and interval; the others are Ogre's.
    void setConfigOption(const String& name, const String& value) override;

    // Ogre's own, reached through its exported table (the library does not
    // export these members of its GL base class).
    void _convertProjectionMatrix(const Matrix4& matrix, Matrix4& dest, bool forGpuProgram) override;
    unsigned int getDisplayMonitorCount() const override;
    void registerThread() override;
    void unregisterThread() override;
    void preExtraThreadsStarted() override;
    void postExtraThreadsStarted() override;

    // The window that adopted the device; null before it and after it went.
    RenderWindow* GetPrimaryWindow() const { return m_primary; }
    // The vertical-sync flag ("VSync" is "Yes") and interval ("VSync Interval").
    bool GetVSync() const { return m_vsync; }
    unsigned int GetVSyncInterval() const { return m_vsyncInterval; }

    // Replaces the context's reset-status query (tests simulate a lost
    // context with it); null restores the context's own. Returns the
    // previous one.
    static ResetStatusQuery SetResetStatusQuery(ResetStatusQuery query);

private:
    void ReleasePrimary();
    void PresentPrimary();
    void LoadResetStatusQuery();

    Varn::IntrusivePtr<Varn::GraphicsDeviceWin32> m_device;
    RenderWindow* m_primary;
    bool m_primaryFullScreen;
    bool m_autoWindowPending;
    bool m_vsync;
    unsigned int m_vsyncInterval;
    // glGetGraphicsResetStatus of the primary's context; null: no check.
    void* m_resetStatus;
};

// Installs the render system into the root. The root keeps the plug-in and
// uninstalls it when it is deleted, so the plug-in outlives the root.
class KalGL3PlusPlugin : public Plugin
{
public:
    KalGL3PlusPlugin();
    // Deletes a render system still installed.
    ~KalGL3PlusPlugin() override;

    // "Kal GL3Plus RenderSystem".
    const String& getName() const override;
    // Binds the engine device's context on the calling thread when it is
    // not bound there, installs the X error handler that lets Ogre resize
    // the adopted window, constructs the render system and adds it to the
    // root. Invalid params when there is no engine device (the application
    // window is made first); a rendering-API error when its context cannot
    // be bound.
    void install() override;
    void initialise() override;
    void shutdown() override;
    // Deletes the render system (none when install failed), then binds the
    // device's context again on the calling thread.
    void uninstall() override;

    KalGL3PlusRenderSystem* GetRenderSystem() const { return m_renderSystem; }

private:
    KalGL3PlusRenderSystem* m_renderSystem;
    // Kept until the render system has gone: Ogre's windows use its context.
    Varn::IntrusivePtr<Varn::GraphicsDeviceWin32> m_device;
};
} // namespace Ogre
