#pragma once
// The desktop application: start-up, the main loop with its message pump and
// frame timing, the platform update and the shut-down.
#include "varn/application/ApplicationAbstract.h"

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
    void InitServices() override;
    // Polls the message queue and makes a frame whenever it is empty, until
    // quitting is asked for or the quit message arrives; then shuts down.
    bool Run() override;
    // The working directory at construction joined with "..", ending in the separator.
    const UtfString& GetAppDirectory() override;
    // Audio (when updateAudio), the user services, then the input context.
    bool UpdatePlatform(float dt, bool updateAudio) override;
    // The game's OnShutdown, then the audio back end's shut-down.
    void Shutdown() override;

    // The application published by Init, or null before it and after its destruction.
    static ApplicationWin32* GetCurrentWin32();

protected:
    UtfString m_appDirectory;

private:
    bool m_eventPumpStarted;
    bool m_quitSignalsInstalled;
};
} // namespace Varn
