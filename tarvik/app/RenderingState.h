#pragma once
// The rendering state: the one state that draws. It owns the render thread
// ("RenderingThread"), the queue of commands other threads send it, and the
// owner slot that says which game state may hand it scenes. Ogre is brought
// up on the main thread; once the main thread has let the OpenGL context go
// (HandOverContext), only the render thread makes Ogre's rendering calls.
#include "tarvik/app/AllocatorCmds.h"
#include "tarvik/app/AppState.h"
#include "tarvik/app/GuiInterpolator.h"
#include "tarvik/app/PopupManagerImp.h"
#include "tarvik/gameplay/SceneParams.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"
#include "varn/application/DisplayMode.h"
#include "varn/cms/Message.h"
#include "varn/graphics/compositor/CompositorFramePreparer.h"
#include "varn/graphics/compositor/ScenePassTable.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace Ogre
{
class RenderTarget;
class Texture;
template <typename T>
class SharedPtr;
typedef SharedPtr<Texture> TexturePtr;
} // namespace Ogre

namespace Varn
{
class CompositorFrame;
class CompositorGraph;
class CompositorRenderSystem;
class GraphicsFrame;
class GraphicsScene;
class GuiRenderableInjector;
class GuiScene;
} // namespace Varn

namespace Tarvik
{
class RenderingState;
class RenderWindowAccess;

// Work for the render thread. Made by a queue operation on any thread, run
// once by the render loop in push order, then dropped; commands still queued
// when the rendering state goes are dropped without running.
class RenderingStateCmd : public Varn::RefCounter
{
public:
    explicit RenderingStateCmd(RenderingState& target) : m_target(&target) {}
    // Render thread.
    virtual void Execute() = 0;

protected:
    // The rendering state outlives its queue.
    RenderingState* m_target;
};

// A function the render thread runs with the rendering state.
using RenderingStateFunction = std::function<void(RenderingState&)>;

// Queues its function on the render thread: game code outside the
// application sends it to the rendering state's router node.
class QueueRenderCommandMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("QueueRenderCommandMsg")
    explicit QueueRenderCommandMsg(RenderingStateFunction function) : m_function(std::move(function)) {}
    RenderingStateFunction m_function;
};

// One GUI over a frame, as a GUI render pass draws it: the current state
// with its transforms taken `interpolation` of the way from the previous
// state's (previous null: the current state's own). Null current: none.
struct GuiLayer
{
    const Varn::GuiSceneState* current = nullptr;
    const Varn::GuiSceneState* previous = nullptr;
    float interpolation = 1.0f;
};

// What the render thread draws with: the application's Ogre root and render
// window behind it (tests put a fake there).
class FrameRenderer
{
public:
    virtual ~FrameRenderer() = default;
    // Render thread: takes the OpenGL context over. False when it cannot.
    virtual bool BindContext() = 0;
    // Render thread, when the loop ends: lets the context go again.
    virtual void ReleaseContext() = 0;
    // Draws one frame of the compositor graph ("gui": the window's colour;
    // otherwise the scene) with the game's GUI over it and the render side's
    // own GUI (popups, cursors) over that, and presents it. The states stay
    // readable until Render returns.
    virtual void Render(Varn::IdString compositor, const GuiLayer& gui, const GuiLayer& renderGui,
                        float seconds) = 0;
    // Render thread, in a pass that draws no frame: the render halves of
    // resource loads queued for this thread run here too, so a load (and
    // whoever waits for it) does not wait for the next drawn frame.
    virtual void ServeLoads() {}
    // Render thread: the compositor's render system over this renderer and
    // the window that graphs draw their final targets into. Null: no graph
    // is drawn, Render alone draws the frame.
    virtual Varn::CompositorRenderSystem* GetCompositorRenderSystem() { return nullptr; }
    virtual Ogre::RenderTarget* GetRenderWindow() { return nullptr; }
    // The next Render draws the GUI over what a compositor graph drew this
    // frame (true) or over the window's clear colour.
    virtual void SetSceneDrawn(bool /*drawn*/) {}
};

// Told when the render thread has suspended rendering.
class RenderCompletion : public Varn::RefCounter
{
public:
    virtual void Notify() = 0;
};

class RenderingState : public AppState
{
public:
    // The configuration keys whose change callbacks this state registered,
    // each with the handle that removes its callback.
    using WatchedKeys = std::multimap<Varn::UtfString, Varn::Config::CallbackHandle>;

    // Starts the render thread; the rendering state is reachable through
    // Acquire from now on.
    RenderingState();
    // Stops the render thread, then the configuration watchers; queued
    // commands are dropped unrun.
    ~RenderingState() override;

    // The rendering state when one exists and the owner slot is free or
    // holds `owner` already (the slot then holds `owner`). Null otherwise.
    static RenderingState* Acquire(Varn::AppState* owner);
    // Gives the owner slot back when `owner` holds it.
    static void Release(Varn::AppState* owner);
    // The state that holds the slot, or null.
    static Varn::AppState* GetOwner();

    // Main thread, once, after the constructor, when the main thread has let
    // the OpenGL context go: the render thread takes it and draws with the
    // renderer from its next pass on. Nothing is drawn before. The renderer
    // outlives the rendering state.
    void HandOverContext(FrameRenderer* renderer);

    // ---- queue operations, any thread ----
    // Appends the command; the render loop runs it at its next pass.
    void PushCmd(const Varn::IntrusivePtr<RenderingStateCmd>& command);
    // Runs the function on the render thread, in push order with the commands.
    void QueueGeneric(RenderingStateFunction function);
    // The scene to draw from now on: the compositor graph by name ("gui",
    // "one_player", "two_players"), the scene's parameters and the graphics
    // scene whose packets are drawn. Null: the rendering state makes a scene
    // whose packets carry the GUI alone, submitted with each GUI frame.
    // Called on the thread that swaps the scene's packets, before it swaps
    // again: the render thread takes them from now on. Not initialised until
    // the render thread has set it up.
    void SetScene(const SceneParams& params, const Varn::UtfString& compositor,
                  const Varn::IntrusivePtr<Varn::GraphicsScene>& scene);
    void QueueChangeCompositor(Varn::IdString compositor, const SceneParams& params);
    // The window took a new mode; ignored before the first scene was set up.
    void ResizeDisplay(const Varn::DisplayMode& mode);
    // Rendering stops (commands still run) until Resume; `completion` is
    // told once it has stopped.
    void Suspend(const Varn::IntrusivePtr<RenderCompletion>& completion);
    void Resume();
    // Focus changes of the window, queued by the controller watch.
    void QueueFocusLost();
    void QueueFocusGained();
    void OnQueueRenderCommandMsg(QueueRenderCommandMsg& message);

    // Set once the render thread has set up the scene of the last SetScene;
    // game states write GUI frames only then.
    bool IsInitialized() const { return m_initialized.load(std::memory_order_acquire); }
    bool IsSuspended() const { return m_suspended.load(std::memory_order_acquire); }
    // Render thread: the suspend and resume commands.
    void SetSuspended(bool suspended) { m_suspended.exchange(suspended, std::memory_order_acq_rel); }
    // Follows `disable_rendering`: frames are not drawn while set.
    void SetSkipRendering(bool skip) { m_skipRender.store(skip, std::memory_order_release); }
    bool IsSkipRendering() const { return m_skipRender.load(std::memory_order_acquire); }
    // Whether the destructor has told the render thread to stop: what is
    // queued from then on is dropped unrun.
    bool IsStopping() const { return m_stop.load(std::memory_order_acquire); }

    // ---- render thread ----
    // Sets up the scene: called by the scene command (first) and by a resize.
    void Init(const SceneParams& params, Varn::IdString compositor,
              const Varn::IntrusivePtr<Varn::GraphicsScene>& scene, bool first);
    void ChangeCompositor(Varn::IdString compositor, const SceneParams& params, bool apply);
    // The scene command has run: the state is initialised unless another
    // scene command waits.
    void SceneCommandDone();
    // The display change the render loop applies to the window, one step per
    // pass (exclusive full screen is left through windowed mode).
    std::optional<Varn::DisplayMode>& GetPendingDisplayMode() { return m_pendingDisplayMode; }
    // The resize command: the render window's full-screen state, then its
    // size, and the scene set up again over it.
    void ApplyDisplayResize(const Varn::DisplayMode& mode);
    // The compositor graph being drawn ("gui" until a scene says otherwise).
    Varn::IdString GetActiveCompositor() const { return m_activeCompositor; }
    // The scene's parameters on both compositor frames: fog, GPU shared
    // parameters, sky box; with two players the fog moves out.
    void ApplySceneParams(const SceneParams& params, bool twoPlayers);
    // Compositor frame 0 or 1; null before the first scene was set up.
    const Varn::CompositorFrame* GetCompositorFrame(int32_t index) const;
    // Render thread: the texture under the name in both compositor frames'
    // named-texture tables (made when there are none yet), which the graphs
    // bind for their passes; kept across scene rebuilds.
    void SetNamedTexture(const std::string& name, const Ogre::TexturePtr& texture);

    // ---- configuration watchers (their registration and bodies live with
    // the graphics options) ----
    // The watchers of the render options (disable_rendering, r_gamma,
    // r_screen_size, vsync, r_anti_aliasing, r_ambient_occlusion,
    // r_shadow_quality), keeping what a rebuild of the scene needs.
    void WatchRenderOptions(const SceneParams& params, const Varn::UtfString& compositor,
                            const Varn::IntrusivePtr<Varn::GraphicsScene>& scene);
    // The watchers of the display (video_mode, full_screen).
    void WatchDisplayOptions(const SceneParams& params, const Varn::UtfString& compositor,
                             const Varn::IntrusivePtr<Varn::GraphicsScene>& scene);
    // Registers the callback for the key (with its default) with the
    // configuration and keeps the key in the set.
    static void WatchConfigKey(WatchedKeys& keys, const char* key, const char* defaultValue,
                               Varn::Config::ChangeCallback callback);
    // Drops every callback registered for the watched keys.
    void UnwatchConfigKeys();
    // Logs the particle templates whose systems were made outside their
    // cache, with how many: the "cache_count" each would have needed more.
    static void ReportParticleCacheUsage();

    // The render window and the application window, as the commands and the
    // watchers see them: the application's (GetRenderWindowAccess) when the
    // state was made, unless set otherwise. Null: nothing of the window is
    // touched.
    void SetWindowAccess(const std::shared_ptr<RenderWindowAccess>& access);
    std::shared_ptr<RenderWindowAccess> GetWindowAccess() const;

    // While it runs, the GUI's popup requests come here.
    void OnEnter() override;
    void OnLeave() override;

    PopupManagerImp& GetPopupManager() { return m_popups; }
    // The allocator report of the last frame drawn while "show_allocator_stats" was on.
    const AllocatorReport& GetAllocatorReport() const { return m_allocatorReport; }

    // The window's size in pixels, which the owner lays its GUI out on.
    void SetScreenSize(const Varn::Math::Vector2<float>& size);
    Varn::Math::Vector2<float> GetScreenSize() const;

    // GUI frames travel with the graphics packets: the owner writes the GUI
    // buffer of the packet it is filling (the last SetScene's scene). Null
    // without a scene, during another write, or when the buffer cannot be
    // had. Waits while a frame still draws that buffer.
    Varn::GuiSceneState* LockGuiFrameForWrite();
    // Ends the write. A scene of the rendering state's making is submitted
    // with it; the owner's own scene goes with the owner's swap.
    void UnlockGuiFrameWrite(Varn::GuiSceneState* state);
    // The owner's scene is going away: it is closed, no frame of it is drawn
    // any more, and a draw in progress has ended when this returns. The
    // scene's last commands make and free render objects: while the render
    // thread runs, the scene is closed there.
    void WithdrawGuiFrames();

    // The render side's own GUI: a scene written and drawn on the render
    // thread over the game's GUI, for popups and cursors; it shows
    // "crosshair_screen" once a scene was set up. Render thread only (queue a
    // command to reach it from elsewhere).
    Varn::GuiScene& GetRenderGuiScene() { return *m_renderGui; }
    // Its one buffer, written once per drawn frame before the frame is drawn.
    Varn::GuiSceneStateHost& GetRenderGuiHost() { return m_renderGuiHost; }
    // The game side's three buffers (LockGuiFrameForWrite picks one).
    Varn::GuiSceneStateHost& GetGuiStateHost() { return m_guiHost; }

private:
    // One piece of queued render-thread work: a command object, or the
    // function of a generic command itself. Generic commands are by far the
    // most frequent; kept in the queue as they are, queuing one allocates
    // nothing beyond the queue's own storage, which matters because the
    // producers' allocations would all be freed on the render thread.
    struct QueuedCommand
    {
        Varn::IntrusivePtr<RenderingStateCmd> command;
        RenderingStateFunction function;
    };
    using CommandQueue = std::deque<QueuedCommand>;

    void RenderLoop();
    // Runs every queued command, those queued meanwhile included.
    void DrainCommands();
    // Pushes one entry and wakes the render loop.
    void PushQueued(QueuedCommand entry);
    // Between frames: waits a millisecond at most, less when a command comes.
    void WaitForCommands();
    void ApplyPendingDisplayMode();
    // Closes the scene being drawn and takes the interpolator off it.
    void DropGraphicsScene();
    // New compositor frames 0 and 1, keeping the old frame 0's named textures.
    void RebuildCompositorFrames();
    // One pass of the render loop once initialised: the graphics scene's
    // next frame, drawn with the renderer when there is one. True when a
    // frame was prepared.
    bool UpdateScene(FrameRenderer* renderer, float frameTime, float seconds);
    // Draws the frame the scene prepared over the active compositor graph.
    void RenderFrame(FrameRenderer& renderer, float seconds);
    // Draws the scene of the frame through the active compositor graph
    // (made on first use and kept by name); false when there is none to
    // draw with ("gui", a renderer without a compositor, a graph that
    // cannot be built).
    bool DrawCompositorGraph(FrameRenderer& renderer, float seconds);
    // Lets every compositor graph go (render thread, context current).
    void ReleaseCompositorGraphs();
    // The frame's GUI states of these game buffers are drawn until
    // EndDrawingGuiBuffers: a writer of one waits.
    void BeginDrawingGuiBuffer(int32_t index);
    void EndDrawingGuiBuffers();
    // Stamps the packet of a scene of the rendering state's making and swaps it.
    static void SubmitGuiPacket(Varn::GraphicsScene& scene);
    // Writes the render side's GUI scene into its buffer.
    void UpdateRenderGui(float seconds);
    // The render-side scene over the window's size, with "crosshair_screen"
    // shown in it (a missing definition is logged, nothing more).
    void SetUpRenderGui();
    // Times of the render thread's frames (milliseconds) as a log line:
    // mean and 95th percentile, leaving out the first skipped ones.
    static void LogFrameTimes(const char* what, std::vector<float>& frameTimes, size_t skipped);

    std::atomic<bool> m_initialized;
    std::atomic<bool> m_suspended;
    std::atomic<bool> m_skipRender;
    std::atomic<bool> m_stop;
    // Scene commands queued and not yet run.
    std::atomic<int32_t> m_pendingScenes;
    std::atomic<FrameRenderer*> m_renderer;
    PopupManagerImp m_popups;
    AllocatorReport m_allocatorReport;
    mutable std::mutex m_mutex;
    Varn::Math::Vector2<float> m_screenSize;
    Varn::GuiStateHostMultithreaded m_guiHost;
    // Under m_mutex: the scene the owner writes (game side), whether it is
    // of this state's making, whether a GUI write is under way, and the game
    // GUI buffers the frame being drawn reads (bit per index).
    Varn::IntrusivePtr<Varn::GraphicsScene> m_gameScene;
    bool m_ownsGameScene;
    bool m_guiWriting;
    uint32_t m_drawnGuiBuffers;
    std::condition_variable m_frameDrawn;
    Varn::GuiStateHostSinglethread m_renderGuiHost;
    std::unique_ptr<Varn::GuiScene> m_renderGui;
    // Render thread: what the interpolator hands over for each frame, and
    // the interpolator (made by the first set-up), which goes first.
    class GuiLayers;
    std::unique_ptr<GuiLayers> m_guiLayers;
    std::unique_ptr<GuiInterpolator> m_interpolator;
    // Render thread: the GUI geometry the graphs' render_gui passes draw,
    // filled by the interpolator's task from the same states as the layers.
    // Its buffers are made once a renderer holds the context and go before
    // the render thread lets the context go.
    std::unique_ptr<Varn::GuiRenderableInjector> m_guiInjector;

    // The command queue: pushes and the drain hold the mutex only to append
    // or to take the whole queue over; commands run outside it.
    std::mutex m_queueMutex;
    std::condition_variable m_queueSignal;
    CommandQueue m_queue;
    // Render thread: the commands taken over by the drain, run from here.
    // What a stop leaves in it is dropped unrun with the state.
    CommandQueue m_takenCommands;

    // Render thread only.
    std::optional<Varn::DisplayMode> m_pendingDisplayMode;
    Varn::IdString m_activeCompositor;
    // A scene was set up once: compositor changes need one.
    bool m_sceneSetUp = false;
    Varn::IntrusivePtr<Varn::GraphicsScene> m_graphicsScene;
    // What the scene's Update blends the packets into, one per view.
    Varn::IntrusivePtr<Varn::GraphicsFrame> m_graphicsFrames[2];
    SceneParams m_sceneParams;
    // Made again by every set-up; the textures given from outside (the sky
    // box) pass from the old frame 0 to both new ones.
    Varn::IntrusivePtr<Varn::CompositorFrame> m_compositorFrames[2];
    // The compositor graphs made so far, by name (null: the name cannot make
    // one), the one drawn last, the scene pass table built from it, and what
    // fills its frames from the scene's frames.
    std::map<uint32_t, Varn::IntrusivePtr<Varn::CompositorGraph>> m_graphs;
    Varn::CompositorGraph* m_currentGraph = nullptr;
    Varn::ScenePassTable m_scenePassTable;
    Varn::CompositorFramePreparer m_framePreparer;

    // Registered on the render thread (initialisation), dropped by the
    // destructor once that thread has ended.
    WatchedKeys m_watchedKeys;
    mutable std::mutex m_windowMutex;
    std::shared_ptr<RenderWindowAccess> m_windowAccess;

    std::thread m_thread;
};

// A game state's hold on the rendering state: taken when the owner slot is
// free, with the state's scene set once; given back by Release (or when the
// claim ends).
class RenderingStateClaim
{
public:
    explicit RenderingStateClaim(Varn::AppState& owner) : m_owner(owner), m_state(nullptr) {}
    ~RenderingStateClaim() { Release(); }
    RenderingStateClaim(const RenderingStateClaim&) = delete;
    RenderingStateClaim& operator=(const RenderingStateClaim&) = delete;

    // Whether the owner writes GUI frames (LockGuiFrameForWrite) or the
    // claim submits an empty one each tick, so that the window is drawn.
    enum class GuiFrames
    {
        Empty,
        Written
    };
    // Tries to take the rendering state unless held already; true while held.
    // The holder is the state on screen, so it also services the platform
    // (store callbacks, audio, user services, input) for this tick: exactly
    // one state does at any time.
    bool Update(const char* compositor, float seconds, GuiFrames frames = GuiFrames::Empty);
    // One GUI frame of the scene, sized to the window, once the held
    // rendering state is initialised; nothing before.
    void WriteGuiFrame(Varn::GuiScene& scene, float seconds);
    void Release();
    RenderingState* Get() const { return m_state; }

private:
    Varn::AppState& m_owner;
    RenderingState* m_state;
};

// The process-wide owner slot: which application state holds the rendering state.
std::atomic<Varn::AppState*>& RenderingStateOwnerSlot();
} // namespace Tarvik
