#pragma once
// The desktop application: start-up, the main loop with its message pump and
// frame timing, the platform update and the shut-down.
#include "varn/SharedPtr.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/application/DisplayMode.h"
#include "varn/application/win32/WindowWin32.h"
#include "varn/graphics/dx11/Display.h"

namespace Varn
{
class ApplicationWin32 : public ApplicationAbstract
{
public:
    // Fixes the application directory from the working directory and makes
    // the termination signals quit requests (until destruction).
    ApplicationWin32();
    ~ApplicationWin32() override;

    // Starts the event queue, copies the words, publishes the application as
    // the desktop one, creates the input context, then starts the engine.
    // False when the event queue or the engine (with the game) could not start.
    bool Init(const Vector<UtfString>& words) override;
    // The device back end when sound is enabled and it starts, the silent
    // back end otherwise.
    void InitAudio(SoundSettings settings) override;
    // The window titled after the application, then the display with its
    // graphics device; a borderless start then covers its monitor. A window
    // that cannot be made is logged and leaves neither window nor display.
    void CreateWindow(const WindowDesc& desc) override;
    // The same for a window made outside the engine (its system id): the
    // display takes the window's own size and look.
    void AttachWindow(uint64_t systemWindowId, const WindowDesc& desc);
    // The store service (with a platform application id), then the user services.
    void InitServices() override;
    // Polls the message queue (once there is a window, only the window's
    // messages) and makes a frame whenever it is empty: the display's, then
    // the game's. Ends when quitting is asked for or the quit message for the
    // window arrives; then shuts down.
    bool Run() override;
    // The working directory at construction joined with "..", ending in the separator.
    const UtfString& GetAppDirectory() override;
    // The store's callbacks, audio (when updateAudio), the user services,
    // then the input context.
    bool UpdatePlatform(float dt, bool updateAudio) override;
    // The game's OnShutdown, the audio back end's shut-down, then the user
    // services and the store service.
    void Shutdown() override;

    // The application published by Init, or null before it and after its destruction.
    static ApplicationWin32* GetCurrentWin32();

    // Empty until CreateWindow made them.
    const SharedPtr<WindowWin32>& GetWindow() const { return m_window; }
    IntrusivePtr<Display> GetDisplay() const { return m_display; }

protected:
    UtfString m_appDirectory;
    SharedPtr<WindowWin32> m_window;
    IntrusivePtr<Display> m_display;

private:
    // Destroys the user services, then stops the store service this application started.
    void StopServices();

    bool m_eventPumpStarted;
    bool m_quitSignalsInstalled;
    bool m_storeStarted;
};
} // namespace Varn
