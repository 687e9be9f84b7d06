#pragma once
// The application: the root of the running program.
//
// Exactly one application exists. Its constructor publishes it as the current
// application, which every subsystem reads; its destructor withdraws it. The
// platform class (ApplicationWin32) fills in start-up, the main loop and
// shut-down; the engine layer and the game fill in the hooks.
#include <atomic>
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/FileSystemAbstract.h"
#include "varn/container/Vector.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/SoundSettings.h"
#include "varn/user/UserServices.h"

namespace Varn
{
class InputContextWin32;
class InputListener;
// Made by the window unit.
struct DisplayMode;
struct WindowDesc;

// Name, revision and platform ids of the application, given by the game
// right after it made its application.
struct ApplicationDesc
{
    // The description of an application the game has not described.
    ApplicationDesc();
    ApplicationDesc(const UtfString& name, const UtfString& revision, uint32_t steamAppId, int32_t extraId1,
                    int32_t extraId0);

    // False turns the Steam client and every service backed by it off.
    bool HasSteamAppId() const { return m_steamAppId != 0; }

    // The window title and the crash-file names start with it.
    UtfString m_name;
    // May be empty.
    UtfString m_revision;
    // Further platform ids: opaque here, kept for the game.
    int32_t m_extraId0;
    uint32_t m_steamAppId;
    int32_t m_extraId1;
};

class ApplicationAbstract : public RefCounter
{
public:
    // Publishes the new application as the current one and creates the
    // profiler (a second profiler is a failed check).
    ApplicationAbstract();
    // Withdraws the application, logs "Destroying application", then lets go
    // of what it holds and destroys the profiler.
    ~ApplicationAbstract() override;
    ApplicationAbstract(const ApplicationAbstract&) = delete;
    ApplicationAbstract& operator=(const ApplicationAbstract&) = delete;

    // Start-up with the command-line words; false when the application cannot
    // run. The base class cannot run.
    virtual bool Init(const Vector<UtfString>& words);
    // Starts the audio back end.
    virtual void InitAudio(SoundSettings settings);
    // Makes the window and the display.
    virtual void CreateWindow(const WindowDesc& desc);
    // Starts the platform's user services.
    virtual void InitServices();
    virtual bool IsReady();
    // Asks the main loop to end; any thread may call it, and so do the
    // termination signals, from their handler: an override may only do
    // async-signal-safe work. Returns whether quitting had already been asked for.
    virtual bool RequestQuit();
    // Game hooks. OnInit runs at the end of the engine's start-up; false
    // makes the start-up fail.
    virtual bool OnInit();
    virtual void OnShutdown();
    virtual void OnDisplayModeChanged(const DisplayMode& mode);
    // One frame on the main thread; dt in seconds since the previous frame.
    virtual void Update(float dt);
    // The main loop, with the shut-down after it; false when it failed. The
    // base class has no loop.
    virtual bool Run();
    virtual void OnFocusLost();
    virtual void OnFocusGained();
    // The window was minimised (suspend) and shown again (resume).
    virtual void OnSuspend();
    virtual void OnResume();
    // Forwarded to the input context (nothing before the context exists).
    virtual void AddInputListener(InputListener* listener);
    virtual void RemoveInputListener(InputListener* listener);
    // Where the game's "conf" and data directories are, ending in the separator.
    virtual const UtfString& GetAppDirectory();
    // The platform's periodic work, on the thread of the running application
    // state. Returns what the input context's update returns.
    virtual bool UpdatePlatform(float dt, bool updateAudio);
    // Starts the engine and ends with OnInit; false when either failed.
    virtual bool InitEngine();
    // Runs after the main loop.
    virtual void Shutdown();
    virtual void LoseFocus();
    virtual void GainFocus();
    // The file system that the audio back end reads through.
    virtual IntrusivePtr<FileSystemAbstract> CreateFileSystem();

    // Copies the description (all of it, unless given the application's own)
    // and logs "<name>: <revision>".
    void SetDescription(const ApplicationDesc& desc);
    const ApplicationDesc& GetDescription() const { return m_desc; }
    const Vector<UtfString>& GetArgs() const { return m_args; }
    bool IsQuitRequested() const { return m_quit.load(std::memory_order_acquire) != 0; }

    IntrusivePtr<AudioBase> GetAudio() const;
    IntrusivePtr<UserServices> GetUserServices() const;
    InputContextWin32* GetInputContext() const { return m_inputContext; }

    // The current application, or null.
    static ApplicationAbstract* GetCurrent();

protected:
    // The monotonic counter, in ticks of COUNTER_FREQUENCY per second.
    static int64_t ReadCounter();
    static constexpr int64_t COUNTER_FREQUENCY = 1000000000;

    std::atomic<uint8_t> m_quit;
    ApplicationDesc m_desc;
    Vector<UtfString> m_args;
    // Owned by the context's own global accessor.
    InputContextWin32* m_inputContext;
    IntrusivePtr<AudioBase> m_audio;
    IntrusivePtr<UserServices> m_userServices;
    // When the application was made, in counter ticks.
    int64_t m_startTime;
};
} // namespace Varn
