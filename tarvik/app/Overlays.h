#pragma once
// The application's debug overlays: the console window, the sound panel,
// the developer panel and the profiler graphs. They are made at start-up,
// follow the GUI scene of the running state (menu or mission), and go at
// shutdown (sound, profiler, developer, then console). The console commands
// "profiler" and "sound_gui" (GlobalConsoleCommands) show and hide the two
// panels.
//
// The state that owns the current scene attaches the set to it and runs
// Update on that scene's thread (a lock keeps a leaving state and an
// entering one apart); a command may come from any thread and is carried
// out at the next Update.
#include <atomic>
#include <memory>
#include <mutex>

#include "tarvik/app/DeveloperGui.h"
#include "varn/RefCounter.h"
#include "varn/app/console/Console.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/overlay/ConsoleGui.h"
#include "varn/gui/overlay/ProfilerGui.h"
#include "varn/gui/overlay/SoundGui.h"
#include "varn/sound/AudioBase.h"

namespace Varn
{
class GuiScene;
} // namespace Varn

namespace Tarvik
{
class Overlays
{
public:
    // The set of the running application: made with its audio back end (may
    // be null), its console window listening to the application's input.
    static void Create(const Varn::IntrusivePtr<Varn::AudioBase>& audio);
    static void Destroy();
    // Null before Create and after Destroy.
    static Overlays* Get();

    explicit Overlays(const Varn::IntrusivePtr<Varn::AudioBase>& audio);
    ~Overlays();
    Overlays(const Overlays&) = delete;
    Overlays& operator=(const Overlays&) = delete;

    // Attaches all four overlays to the scene (null: to none).
    void SetScene(Varn::GuiScene* scene);
    // Leaves the scene when it is the current one (its state is going).
    void LeaveScene(Varn::GuiScene* scene);
    // Once per frame on the scene's thread, before the scene's own update:
    // the queued commands, the console's input and lines, the profiler's
    // and the sound panel's contents (markers through the camera's view)
    // and the developer panel's statistics.
    // Nothing unless the set is attached to that scene.
    void Update(Varn::GuiScene* scene, float dt, const Varn::GuiMatrix4& view,
                const Varn::GuiMatrix4& projection);

    Varn::ConsoleGui& GetConsole() { return *m_console; }
    Varn::ProfilerGui& GetProfiler() { return *m_profiler; }
    Varn::SoundGui* GetSound() { return m_sound.get(); }
    DeveloperGui& GetDeveloper() { return *m_developer; }

    // The commands' reading of their words: false for the single argument
    // "0", true otherwise.
    static bool ReadVisible(const Varn::Vector<Varn::UtfString>& words);
    // Any thread: the panel is shown or hidden at the next Update (the last
    // request before it wins).
    void RequestProfilerVisible(bool visible);
    void RequestSoundVisible(bool visible);

private:
    enum Request : int
    {
        REQUEST_NONE = -1,
        REQUEST_HIDE = 0,
        REQUEST_SHOW = 1
    };
    static void Carry(std::atomic<int>& request, Varn::Overlay& overlay);
    void AttachTo(Varn::GuiScene* scene);

    std::mutex m_lock;

    Varn::IntrusivePtr<Varn::AudioBase> m_audio;
    std::unique_ptr<Varn::ConsoleGui> m_console;
    std::unique_ptr<DeveloperGui> m_developer;
    std::unique_ptr<Varn::ProfilerGui> m_profiler;
    std::unique_ptr<Varn::SoundGui> m_sound;
    std::atomic<int> m_profilerRequest;
    std::atomic<int> m_soundRequest;
};
} // namespace Tarvik
