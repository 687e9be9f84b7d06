#include "tarvik/app/RenderingState.h"

#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/core/MaterialConsoleCommands.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"

#include <OgreMaterialManager.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace Tarvik
{
namespace
{
// The rendering state that exists, set by its constructor.
std::atomic<RenderingState*> g_renderingState{nullptr};
// The render thread's previous smoothed frame time.
float g_previousRenderFrameTime = 0.0f;

// Longer frames count as this long.
constexpr float RENDER_FRAME_TIME_LIMIT = 0.0666f;
// Without vertical sync (a virtual X server offers none) the render thread
// paces itself to this many frames.
constexpr int64_t RENDER_FRAMES_PER_SECOND = 60;
// How far the drawn frame trails the game's, blending its two newest packets.
constexpr float DEFAULT_INTERPOLATION_DELAY_MS = 33.0f;

// The developer statistics' clock, so that a frame's stamp there is the
// moment the loop paced it by.
int64_t NowNanoseconds()
{
    return DeveloperGui::Now();
}

// The render-side GUI's own screen, shown over everything the game draws.
constexpr const char* RENDER_GUI_SCREEN = "crosshair_screen";
// What meshes whose own material is missing draw with.
constexpr const char* ERROR_MATERIAL = "error";

// Loads the fallback material while this thread still has the OpenGL context,
// so that it is at hand before the first frame needs it. Without Ogre (tools,
// tests) there is nothing to load; without the material in the scripts every
// such mesh would draw with Ogre's default: logged.
void LoadErrorMaterial()
{
    Ogre::MaterialManager* ogre = Ogre::MaterialManager::getSingletonPtr();
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (ogre == nullptr || materials == nullptr)
        return;
    if (!ogre->resourceExists(ERROR_MATERIAL, Ogre::RGN_DEFAULT))
    {
        Varn::Log("Error: material \"error\" not found", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::IntrusivePtr<Varn::Material> material = materials->Create(ERROR_MATERIAL);
    if (material)
        materials->RequestLoad(Varn::IntrusivePtr<Varn::Resource>(material.get()));
    if (!material || !material->IsLoaded())
        Varn::Log("Error: material \"error\" not loaded", VARN_SOURCE, __LINE__);
}

class InitRenderingStateCmd : public RenderingStateCmd
{
public:
    InitRenderingStateCmd(RenderingState& target, const Varn::UtfString& compositor,
                          const SceneParams& params, const Varn::IntrusivePtr<Varn::GraphicsScene>& scene)
        : RenderingStateCmd(target), m_compositor(compositor), m_params(params), m_scene(scene)
    {
    }
    void Execute() override
    {
        m_target->Init(m_params, Varn::IdString(m_compositor.c_str()), m_scene, true);
        m_target->SceneCommandDone();
    }

private:
    Varn::UtfString m_compositor;
    SceneParams m_params;
    Varn::IntrusivePtr<Varn::GraphicsScene> m_scene;
};

class ChangeCompositorCmd : public RenderingStateCmd
{
public:
    ChangeCompositorCmd(RenderingState& target, const SceneParams& params, Varn::IdString compositor)
        : RenderingStateCmd(target), m_params(params), m_compositor(compositor)
    {
    }
    void Execute() override { m_target->ChangeCompositor(m_compositor, m_params, true); }

private:
    SceneParams m_params;
    Varn::IdString m_compositor;
};

class ResizeDisplayCmd : public RenderingStateCmd
{
public:
    ResizeDisplayCmd(RenderingState& target, const Varn::DisplayMode& mode)
        : RenderingStateCmd(target), m_mode(mode)
    {
    }
    void Execute() override { m_target->ApplyDisplayResize(m_mode); }

private:
    Varn::DisplayMode m_mode;
};

class SuspendCmd : public RenderingStateCmd
{
public:
    SuspendCmd(RenderingState& target, const Varn::IntrusivePtr<RenderCompletion>& completion)
        : RenderingStateCmd(target), m_completion(completion)
    {
    }
    void Execute() override
    {
        m_target->SetSuspended(true);
        if (m_completion)
            m_completion->Notify();
    }

private:
    Varn::IntrusivePtr<RenderCompletion> m_completion;
};

class ResumeCmd : public RenderingStateCmd
{
public:
    explicit ResumeCmd(RenderingState& target) : RenderingStateCmd(target) {}
    void Execute() override { m_target->SetSuspended(false); }
};

} // namespace

// The interpolator's injector: the GUI render passes draw the states
// themselves, so a frame's render data are the states to draw, sorted into
// the game's layer and the render side's by the buffer they come from.
class RenderingState::GuiLayers : public GuiInterpolator::Injector
{
public:
    GuiLayers(RenderingState& owner, const Varn::GuiSceneState* renderSide)
        : m_owner(owner), m_renderSide(renderSide)
    {
    }

    void BeginFrame() override
    {
        m_pending[0] = m_pending[1] = GuiLayer();
        if (Varn::GuiRenderableInjector* injector = Injector())
            injector->Reset();
    }
    void LockBuffers() override
    {
        if (Varn::GuiRenderableInjector* injector = Injector())
            injector->LockBuffers();
    }
    // Task thread, between LockBuffers and UnlockBuffers.
    void Inject(const Varn::GuiSceneState& older, const Varn::GuiSceneState& newer, float factor) override
    {
        // The game's layer first, the render side's over it: the order the
        // interpolator injects them in.
        if (Varn::GuiRenderableInjector* injector = Injector())
            injector->ProcessState(older, newer, factor);
        const bool renderSide = &newer == m_renderSide;
        if (!renderSide)
        {
            // The render passes read the game's buffers until the frame is
            // drawn, after the scene may have given their packets back.
            m_owner.BeginDrawingGuiBuffer(older.GetBufferIndex());
            m_owner.BeginDrawingGuiBuffer(newer.GetBufferIndex());
        }
        GuiLayer& layer = m_pending[renderSide ? 1 : 0];
        layer.current = &newer;
        layer.previous = &older != &newer ? &older : nullptr;
        layer.interpolation = layer.previous != nullptr ? factor : 1.0f;
    }
    void UnlockBuffers() override
    {
        if (Varn::GuiRenderableInjector* injector = Injector())
            injector->UnlockBuffers();
        m_current[0] = m_pending[0];
        m_current[1] = m_pending[1];
    }

    const GuiLayer& Game() const { return m_current[0]; }
    const GuiLayer& RenderSide() const { return m_current[1]; }

private:
    // The owner's injector once its buffers exist.
    Varn::GuiRenderableInjector* Injector() const
    {
        Varn::GuiRenderableInjector* injector = m_owner.m_guiInjector.get();
        return injector != nullptr && injector->IsInitialised() ? injector : nullptr;
    }

    RenderingState& m_owner;
    const Varn::GuiSceneState* m_renderSide;
    GuiLayer m_pending[2];
    GuiLayer m_current[2];
};

RenderingState::RenderingState()
    : m_initialized(false), m_suspended(false), m_skipRender(false), m_stop(false), m_pendingScenes(0),
      m_renderer(nullptr), m_popups(), m_mutex(), m_screenSize(0.0f, 0.0f), m_guiHost(), m_gameScene(),
      m_ownsGameScene(false), m_guiWriting(false), m_drawnGuiBuffers(0), m_frameDrawn(), m_renderGuiHost(),
      m_renderGui(new Varn::GuiScene(true)),
      m_guiLayers(new GuiLayers(*this, m_renderGuiHost.LockForRead(0))), m_interpolator(), m_queueMutex(),
      m_queueSignal(), m_queue(), m_takenCommands(), m_pendingDisplayMode(), m_activeCompositor(),
      m_graphicsScene(), m_graphicsFrames{Varn::IntrusivePtr<Varn::GraphicsFrame>(new Varn::GraphicsFrame()),
                                          Varn::IntrusivePtr<Varn::GraphicsFrame>(new Varn::GraphicsFrame())},
      m_watchedKeys(), m_windowMutex(), m_windowAccess(GetRenderWindowAccess()), m_thread()
{
    RegisterHandler(Varn::GetTypeId<QueueRenderCommandMsg>(), [this](Varn::Cms::Message& message)
                    { OnQueueRenderCommandMsg(static_cast<QueueRenderCommandMsg&>(message)); });
    LoadErrorMaterial();
    m_popups.SetGuiScene(m_renderGui.get());
    m_thread = std::thread([this] { RenderLoop(); });
    // One rendering state at a time: a second one does not take the first's place.
    RenderingState* expected = nullptr;
    g_renderingState.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

RenderingState::~RenderingState()
{
    // The material commands stop handing changes to this state's queue.
    if (g_renderingState.load(std::memory_order_acquire) == this)
        SetMaterialCommandQueue(MaterialCommandQueue());
    LeaveAndJoin();
    DebugOverlayInjector::GetInstance().Shutdown();
    m_stop.store(true, std::memory_order_release);
    m_queueSignal.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // A game side still swapping its scene must not wait for this reader,
    // and a scene that outlives this state keeps no listener of it.
    Varn::IntrusivePtr<Varn::GraphicsScene> gameScene;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gameScene = std::move(m_gameScene);
    }
    if (gameScene && gameScene != m_graphicsScene)
        gameScene->Close();
    DropGraphicsScene();
    // The popups live in the render-side scene: they go while it is still there.
    m_popups.DropPopups();
    // The watchers are registered by the render thread's set-ups: dropped
    // once it has ended. What they queue from now on is never run.
    UnwatchConfigKeys();
    ReportParticleCacheUsage();
    RenderingState* self = this;
    g_renderingState.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (Varn::enable_logs)
        Varn::Log("~RenderingState()", VARN_SOURCE, __LINE__);
    // Commands that never ran go with the queue.
}

RenderingState* RenderingState::Acquire(Varn::AppState* owner)
{
    RenderingState* state = g_renderingState.load(std::memory_order_acquire);
    if (state == nullptr || owner == nullptr)
        return nullptr;
    Varn::AppState* expected = nullptr;
    if (!RenderingStateOwnerSlot().compare_exchange_strong(expected, owner, std::memory_order_acq_rel))
        return expected == owner ? state : nullptr;
    return state;
}

void RenderingState::Release(Varn::AppState* owner)
{
    Varn::AppState* expected = owner;
    RenderingStateOwnerSlot().compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

Varn::AppState* RenderingState::GetOwner()
{
    return RenderingStateOwnerSlot().load(std::memory_order_acquire);
}

void RenderingState::HandOverContext(FrameRenderer* renderer)
{
    m_renderer.store(renderer, std::memory_order_release);
    // From now on the render thread owns Ogre: the material commands change
    // materials there.
    if (g_renderingState.load(std::memory_order_acquire) == this)
        SetMaterialCommandQueue([this](std::function<void()> change)
                                { QueueGeneric([change](RenderingState&) { change(); }); });
}

// ---- the queue ----------------------------------------------------------------------------------

void RenderingState::PushCmd(const Varn::IntrusivePtr<RenderingStateCmd>& command)
{
    if (!command)
        return;
    PushQueued(QueuedCommand{command, RenderingStateFunction()});
}

void RenderingState::QueueGeneric(RenderingStateFunction function)
{
    PushQueued(QueuedCommand{Varn::IntrusivePtr<RenderingStateCmd>(), std::move(function)});
}

void RenderingState::PushQueued(QueuedCommand entry)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(entry));
    }
    m_queueSignal.notify_one();
}

void RenderingState::WaitForCommands()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueSignal.wait_for(lock, std::chrono::milliseconds(1),
                           [this] { return !m_queue.empty() || m_stop.load(std::memory_order_acquire); });
}

void RenderingState::DrainCommands()
{
    // Once the state is going, what is still queued is dropped unrun.
    while (!m_stop.load(std::memory_order_acquire))
    {
        if (m_takenCommands.empty())
        {
            // Everything queued so far in one go: the producers wait for the
            // lock once per drain, not once per command.
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty())
                return;
            m_takenCommands.swap(m_queue);
        }
        QueuedCommand entry(std::move(m_takenCommands.front()));
        m_takenCommands.pop_front();
        try
        {
            // An empty function throws std::bad_function_call, as calling it would.
            if (entry.command)
                entry.command->Execute();
            else
                entry.function(*this);
        }
        catch (const std::exception& error)
        {
            // One broken command must not end the render thread.
            Varn::Log((Varn::UtfString("Render command failed: ") + error.what()).c_str(), VARN_SOURCE,
                      __LINE__);
        }
    }
}

void RenderingState::SetScene(const SceneParams& params, const Varn::UtfString& compositor,
                              const Varn::IntrusivePtr<Varn::GraphicsScene>& scene)
{
    // A scene set up while a newer one waits in the queue is not the one
    // the caller asked for: the flag comes back with the last of them.
    Varn::IntrusivePtr<Varn::GraphicsScene> given = scene;
    const bool own = !given;
    if (own)
        given = new Varn::GraphicsScene(Varn::Math::Aabb<float>());
    given->SetRenderThreadDriven(true);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gameScene = given;
        m_ownsGameScene = own;
    }
    m_pendingScenes.fetch_add(1, std::memory_order_acq_rel);
    m_initialized.store(false, std::memory_order_release);
    PushCmd(
        Varn::IntrusivePtr<RenderingStateCmd>(new InitRenderingStateCmd(*this, compositor, params, given)));
}

void RenderingState::QueueChangeCompositor(Varn::IdString compositor, const SceneParams& params)
{
    PushCmd(Varn::IntrusivePtr<RenderingStateCmd>(new ChangeCompositorCmd(*this, params, compositor)));
}

void RenderingState::ResizeDisplay(const Varn::DisplayMode& mode)
{
    if (!IsInitialized())
        return;
    PushCmd(Varn::IntrusivePtr<RenderingStateCmd>(new ResizeDisplayCmd(*this, mode)));
}

void RenderingState::QueueFocusGained()
{
    QueueGeneric(
        [](RenderingState& state)
        {
            std::shared_ptr<RenderWindowAccess> window = state.GetWindowAccess();
            Varn::DisplayMode mode;
            if (window == nullptr || !window->GetDisplayMode(mode))
                return;
            const bool exclusive = mode.m_fullScreen && !mode.m_borderless;
            if (window->IsFullScreen() != exclusive)
                window->SetFullScreen(exclusive);
        });
}

void RenderingState::QueueFocusLost()
{
    QueueGeneric(
        [](RenderingState& state)
        {
            if (std::shared_ptr<RenderWindowAccess> window = state.GetWindowAccess())
                window->SetFullScreen(false);
        });
}

void RenderingState::SetWindowAccess(const std::shared_ptr<RenderWindowAccess>& access)
{
    std::lock_guard<std::mutex> lock(m_windowMutex);
    m_windowAccess = access;
}

std::shared_ptr<RenderWindowAccess> RenderingState::GetWindowAccess() const
{
    std::lock_guard<std::mutex> lock(m_windowMutex);
    return m_windowAccess;
}

void RenderingState::Suspend(const Varn::IntrusivePtr<RenderCompletion>& completion)
{
    PushCmd(Varn::IntrusivePtr<RenderingStateCmd>(new SuspendCmd(*this, completion)));
}

void RenderingState::Resume()
{
    PushCmd(Varn::IntrusivePtr<RenderingStateCmd>(new ResumeCmd(*this)));
}

void RenderingState::OnQueueRenderCommandMsg(QueueRenderCommandMsg& message)
{
    QueueGeneric(std::move(message.m_function));
}

// ---- render thread ------------------------------------------------------------------------------

void RenderingState::Init(const SceneParams& params, Varn::IdString compositor,
                          const Varn::IntrusivePtr<Varn::GraphicsScene>& scene, bool first)
{
    if (first)
        WatchRenderOptions(params, Varn::UtfString(compositor.GetString()), scene);
    DebugOverlayInjector::GetInstance().Init();
    // A new scene, a changed setting or a new window size: the graphs are
    // made again when next drawn.
    ReleaseCompositorGraphs();
    if (m_graphicsScene != scene)
        DropGraphicsScene();
    m_graphicsScene = scene;
    m_sceneParams = params;
    RebuildCompositorFrames();
    if (!m_interpolator)
        m_interpolator.reset(new GuiInterpolator(*m_guiLayers, m_guiHost, m_renderGuiHost));
    if (m_graphicsScene)
    {
        float delay = DEFAULT_INTERPOLATION_DELAY_MS;
        if (Varn::Config* config = Varn::Config::Instance())
            config->GetValue("rendering_interpolation_delay", delay, DEFAULT_INTERPOLATION_DELAY_MS);
        m_graphicsScene->SetInterpolationDelay(delay / 1000.0f);
        // Once, however often the scene is set up again (a resize).
        m_graphicsScene->RemoveListener(m_interpolator.get());
        m_graphicsScene->AddListener(m_interpolator.get());
    }
    SetUpRenderGui();
    m_sceneSetUp = true;
    ChangeCompositor(compositor, params, true);
}

void RenderingState::DropGraphicsScene()
{
    if (!m_graphicsScene)
        return;
    m_graphicsScene->Close();
    if (m_interpolator)
    {
        // A closed scene's swaps run its listeners on the game thread.
        std::unique_lock<std::mutex> lock = m_graphicsScene->LockScene();
        m_graphicsScene->RemoveListener(m_interpolator.get());
    }
    m_graphicsScene = nullptr;
}

void RenderingState::SceneCommandDone()
{
    if (m_pendingScenes.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_initialized.store(true, std::memory_order_release);
}

void RenderingState::ChangeCompositor(Varn::IdString compositor, const SceneParams& params, bool apply)
{
    VARN_CHECK_TEXT(m_sceneSetUp, "m_isInitialized", __LINE__);
    m_activeCompositor = compositor;
    if (apply)
    {
        m_sceneParams = params;
        ApplySceneParams(params, compositor == Varn::IdString("two_players"));
    }
}

void RenderingState::ApplyDisplayResize(const Varn::DisplayMode& mode)
{
    std::shared_ptr<RenderWindowAccess> window = GetWindowAccess();
    if (window == nullptr)
        return;
    const bool exclusive = mode.m_fullScreen && !mode.m_borderless;
    if (window->IsFullScreen() != exclusive)
        window->SetFullScreen(exclusive);
    const uint32_t width = static_cast<uint32_t>(std::max(mode.m_width, 0));
    const uint32_t height = static_cast<uint32_t>(std::max(mode.m_height, 0));
    if (width == window->GetWidth() && height == window->GetHeight())
        return;
    // The compositor is made again over the new size.
    const Varn::IdString active = m_activeCompositor;
    m_activeCompositor = Varn::IdString();
    window->Resize(width, height);
    Init(m_sceneParams, active, m_graphicsScene, false);
}

void RenderingState::ApplyPendingDisplayMode()
{
    if (!m_pendingDisplayMode)
        return;
    std::shared_ptr<RenderWindowAccess> window = GetWindowAccess();
    if (window == nullptr)
        return;
    const Varn::DisplayMode pending = *m_pendingDisplayMode;
    Varn::DisplayMode current;
    if (window->GetDisplayMode(current))
    {
        // Leaving exclusive full screen goes through windowed mode, one step
        // per pass: first the window's own size in a window...
        if (current.m_fullScreen && !pending.m_fullScreen)
        {
            window->PostDisplayMode(Varn::DisplayMode(current.m_width, current.m_height, false, false));
            return;
        }
        // ...and the render window leaves its exclusive mode before a
        // borderless one is taken.
        if (!current.m_borderless && pending.m_borderless && window->IsFullScreen())
        {
            window->SetFullScreen(false);
            return;
        }
    }
    window->PostDisplayMode(pending);
    m_pendingDisplayMode.reset();
}

void RenderingState::RenderLoop()
{
    pthread_setname_np(pthread_self(), "RenderingThread");
    bool skipAlways = false;
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetValue("disable_rendering", skipAlways, false);

    FrameRenderer* bound = nullptr;
    int64_t previous = NowNanoseconds();
    int64_t lastFrame = previous;
    float accumulated = 0.0f;
    // Milliseconds from frame to frame, and of drawing each frame.
    std::vector<float> frameTimes;
    std::vector<float> drawTimes;
    // A measurement may name a file (ZENTAPH_FRAME_STATS_FILE): the
    // statistics then cover only the frames drawn while it exists; they
    // start again when it appears and are logged when it goes (or when the
    // loop ends first).
    const char* windowFile = std::getenv("ZENTAPH_FRAME_STATS_FILE");
    if (windowFile != nullptr && *windowFile == '\0')
        windowFile = nullptr;
    enum class StatsWindow { Waiting, Open, Closed };
    StatsWindow window = StatsWindow::Waiting;
    // After each frame of the statistics.
    const auto trackWindow = [&]() {
        const bool exists = access(windowFile, F_OK) == 0;
        if (window == StatsWindow::Waiting && exists)
        {
            // The frame that saw the file is the window's first.
            frameTimes.erase(frameTimes.begin(), frameTimes.end() - 1);
            drawTimes.erase(drawTimes.begin(), drawTimes.end() - 1);
            window = StatsWindow::Open;
            Varn::Log("Render thread statistics: the measurement's window opens", VARN_SOURCE, __LINE__);
        }
        else if (window == StatsWindow::Open && !exists)
        {
            // The frame drawn after the file went is not the window's.
            frameTimes.pop_back();
            drawTimes.pop_back();
            window = StatsWindow::Closed;
            LogFrameTimes("frame time", frameTimes, 0);
            LogFrameTimes("drawing time", drawTimes, 0);
            Varn::Log("Render thread statistics: the measurement's window closes", VARN_SOURCE, __LINE__);
        }
        if (window != StatsWindow::Open)
        {
            frameTimes.clear();
            drawTimes.clear();
        }
    };
    while (!m_stop.load(std::memory_order_acquire))
    {
        const int64_t now = NowNanoseconds();
        float dt = static_cast<float>(static_cast<double>(now - previous) / 1e9);
        if (!(dt < RENDER_FRAME_TIME_LIMIT))
            dt = RENDER_FRAME_TIME_LIMIT;
        dt = dt * 0.5f + g_previousRenderFrameTime * 0.5f;
        g_previousRenderFrameTime = dt;
        previous = now;

        DrainCommands();
        ApplyPendingDisplayMode();

        if (bound == nullptr)
        {
            FrameRenderer* renderer = m_renderer.exchange(nullptr, std::memory_order_acq_rel);
            if (renderer != nullptr && renderer->BindContext())
                bound = renderer;
            else if (renderer != nullptr)
                Varn::Log("The render thread cannot take the OpenGL context: nothing is drawn", VARN_SOURCE,
                          __LINE__);
        }

        if (IsInitialized() && !IsSuspended())
        {
            accumulated += dt;
            // Paced to the frame rate; between frames, and while no packet
            // is ready, the loop waits a millisecond a pass (less when a
            // command comes in).
            const bool due = now - lastFrame >= 1000000000 / RENDER_FRAMES_PER_SECOND;
            const float frameTime = std::min(accumulated, RENDER_FRAME_TIME_LIMIT);
            if (due && UpdateScene(skipAlways ? nullptr : bound, frameTime, accumulated))
            {
                frameTimes.push_back(static_cast<float>(static_cast<double>(now - lastFrame) / 1e6));
                drawTimes.push_back(static_cast<float>(static_cast<double>(NowNanoseconds() - now) / 1e6));
                if (windowFile != nullptr)
                    trackWindow();
                // Stamped with the pass's start, which the pacing measures
                // (not after the commands ran); frames prepared without a
                // renderer are no frames of the statistics.
                if (bound != nullptr)
                    FrameTimeStats::PushFrame(DeveloperGui::RENDER_LOOP, now);
                lastFrame = now;
                accumulated = 0.0f;
                continue;
            }
        }
        // No frame this pass.
        if (bound != nullptr)
            bound->ServeLoads();
        WaitForCommands();
    }
    EndDrawingGuiBuffers();
    ReleaseCompositorGraphs();
    // Its buffers go while the context is still this thread's.
    if (bound != nullptr)
        m_guiInjector.reset();
    if (bound != nullptr)
        bound->ReleaseContext();
    if (Varn::enable_logs)
    {
        // The first frames of a whole run wait for the scene's start-up: they
        // say nothing of the pace.
        const size_t skipped = windowFile == nullptr ? 10 : 0;
        if (windowFile == nullptr || window == StatsWindow::Open)
        {
            LogFrameTimes("frame time", frameTimes, skipped);
            LogFrameTimes("drawing time", drawTimes, skipped);
        }
        else if (window == StatsWindow::Waiting)
            Varn::Log("Render thread statistics: the measurement's window never opened", VARN_SOURCE, __LINE__);
        Varn::Log("RenderLoop End", VARN_SOURCE, __LINE__);
    }
}

bool RenderingState::UpdateScene(FrameRenderer* renderer, float frameTime, float seconds)
{
    if (!m_graphicsScene || !m_graphicsScene->IsReadyToRender())
        return false;
    // The scene stays locked until the frame is drawn: a scene withdrawn
    // meanwhile waits for it.
    std::unique_lock<std::mutex> holder;
    bool prepared = false;
    if (renderer != nullptr && !m_guiInjector)
    {
        // Made once, with the context: the graphs' GUI passes draw from it.
        m_guiInjector.reset(new Varn::GuiRenderableInjector());
        if (!m_guiInjector->Init(Varn::GuiRenderableInjector::DEFAULT_VERTEX_COUNT,
                                 Varn::GuiRenderableInjector::DEFAULT_INDEX_COUNT))
            Varn::Log("The GUI renderable buffers could not be made: compositor graphs draw no GUI",
                      VARN_SOURCE, __LINE__);
    }
    try
    {
        prepared = m_graphicsScene->Update(*m_graphicsFrames[0], frameTime, &holder);
        if (prepared && renderer != nullptr)
            RenderFrame(*renderer, seconds);
    }
    catch (const std::exception& error)
    {
        Varn::Log((Varn::UtfString("Frame not rendered: ") + error.what()).c_str(), VARN_SOURCE, __LINE__);
    }
    EndDrawingGuiBuffers();
    return prepared;
}

void RenderingState::RenderFrame(FrameRenderer& renderer, float seconds)
{
    if (IsSkipRendering())
        return;
    // The GUI interpolator made the frame's GUI layers during the scene's update.
    UpdateRenderGui(seconds);
    const bool drawn = DrawCompositorGraph(renderer, seconds);
    renderer.SetSceneDrawn(drawn);
    // A graph draws the GUI in its render_gui passes from the injector;
    // without one the renderer draws the layers over the window's colour.
    if (drawn && m_guiInjector && m_guiInjector->IsInitialised())
        renderer.Render(m_activeCompositor, GuiLayer(), GuiLayer(), seconds);
    else
        renderer.Render(m_activeCompositor, m_guiLayers->Game(), m_guiLayers->RenderSide(), seconds);
    // The debug overlay shows the report while the console switch is on.
    if (g_showAllocatorStats.load(std::memory_order_relaxed))
    {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        m_allocatorReport.Build(Varn::GetAllocatorRegistry(), GetAllocatorDetailsName(), now);
        // On the debug overlay down the left edge, one text per line.
        static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        DebugOverlayInjector::GetInstance().AddTextLines(10.0f, 10.0f, 16.0f, m_allocatorReport.GetText(), white);
    }
}

bool RenderingState::DrawCompositorGraph(FrameRenderer& renderer, float seconds)
{
    Varn::CompositorRenderSystem* renderSystem = renderer.GetCompositorRenderSystem();
    Varn::CompositorDescDb* descriptions = Varn::CompositorDescDb::GetInstance();
    // Menus and loading screens draw their GUI over the window's colour alone.
    if (renderSystem == nullptr || descriptions == nullptr || m_activeCompositor.IsEmpty() ||
        m_activeCompositor == Varn::IdString("gui") || !m_compositorFrames[0])
        return false;
    auto found = m_graphs.find(m_activeCompositor.GetValue());
    if (found == m_graphs.end())
    {
        float width = 0.0f;
        float height = 0.0f;
        const char* name = m_activeCompositor.GetString();
        Varn::IntrusivePtr<Varn::CompositorGraph> graph = descriptions->CreateGraph(
            Varn::UtfString(name != nullptr ? name : ""), renderSystem,
            m_guiInjector && m_guiInjector->IsInitialised() ? m_guiInjector.get() : nullptr, width, height,
            renderer.GetRenderWindow(), Varn::Config::Instance());
        if (!graph)
            Varn::Log(Varn::UtfString::Format("Error: compositor graph %s cannot be drawn",
                                              name != nullptr ? name : "")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        else
            graph->SetPresenting(false);
        // A graph that cannot be made is not tried again until the next set-up.
        found = m_graphs.emplace(m_activeCompositor.GetValue(), graph).first;
    }
    Varn::CompositorGraph* graph = found->second.get();
    if (graph == nullptr)
        return false;
    if (graph != m_currentGraph)
    {
        m_scenePassTable.Build(*graph);
        m_currentGraph = graph;
    }
    Varn::CompositorFrame& frame = *m_compositorFrames[0];
    m_framePreparer.Prepare(*m_graphicsFrames[0], m_scenePassTable, frame);
    graph->Render(frame, seconds);
    return true;
}

void RenderingState::ReleaseCompositorGraphs()
{
    m_scenePassTable.Clear();
    m_currentGraph = nullptr;
    for (const Varn::IntrusivePtr<Varn::CompositorFrame>& frame : m_compositorFrames)
    {
        if (frame)
        {
            frame->ClearCameras();
            frame->ClearRenderQueues();
        }
    }
    m_graphs.clear();
}

void RenderingState::UpdateRenderGui(float seconds)
{
    Varn::GuiSceneState* state = m_renderGuiHost.LockForWrite(0);
    if (state == nullptr)
        return;
    m_popups.ProcessRequests();
    m_popups.Update(seconds);
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
    {
        // The pointer as the GUI's input last saw it, from the window's top left.
        float x = 0.0f, y = 0.0f;
        if (Varn::GuiInputQueue* input = gui->GetInputQueue())
            input->GetPointer(x, y);
        gui->UpdateCursors(Varn::Math::Vector2<float>((x + 1.0f) * 0.5f, (1.0f - y) * 0.5f));
    }
    m_renderGui->Update(seconds, *state);
    m_renderGuiHost.UnlockWrite(state);
}

void RenderingState::SetUpRenderGui()
{
    if (std::shared_ptr<RenderWindowAccess> window = GetWindowAccess())
        m_renderGui->SetScreenSize(Varn::Math::Vector2<float>(static_cast<float>(window->GetWidth()),
                                                              static_cast<float>(window->GetHeight())));
    // Every set-up (a resize too) comes here: the cursor root is made once.
    if (m_renderGui->HasInstance(RENDER_GUI_SCREEN))
        return;
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (database == nullptr || gui == nullptr || !database->HasDefinition(RENDER_GUI_SCREEN))
    {
        Varn::Log("Error: RenderingState: no GUI definition crosshair_screen", VARN_SOURCE, __LINE__);
        return;
    }
    // The cursor shapes are the screen's child groups; the menu pointer is
    // wanted for as long as the game runs, and shows while cursors do.
    gui->AttachCursors(m_renderGui.get(), RENDER_GUI_SCREEN);
    gui->ShowCursor(gui->RegisterCursor(0.0f, "pointer"));
}

void RenderingState::LogFrameTimes(const char* what, std::vector<float>& frameTimes, size_t skipped)
{
    if (frameTimes.size() > skipped)
        frameTimes.erase(frameTimes.begin(), frameTimes.begin() + static_cast<std::ptrdiff_t>(skipped));
    if (frameTimes.empty())
        return;
    double sum = 0.0;
    for (float time : frameTimes)
        sum += time;
    std::sort(frameTimes.begin(), frameTimes.end());
    const size_t p95 = std::min(frameTimes.size() - 1, (frameTimes.size() * 95) / 100);
    Varn::Log(Varn::UtfString::Format("Render thread %s: mean %.2f ms, p95 %.2f ms over %u frames", what,
                                      sum / static_cast<double>(frameTimes.size()),
                                      static_cast<double>(frameTimes[p95]),
                                      static_cast<unsigned>(frameTimes.size()))
                  .c_str(),
              VARN_SOURCE, __LINE__);
}

void RenderingState::ReportParticleCacheUsage()
{
    Varn::ParticleManager* particles = Varn::ParticleManager::GetInstance();
    if (particles == nullptr)
        return;
    Varn::Vector<Varn::UtfString> names;
    particles->GetResourceNames(names);
    if (Varn::enable_logs)
        Varn::Log("Particle usage out of cache:", VARN_SOURCE, __LINE__);
    for (const Varn::UtfString& name : names)
    {
        const Varn::IntrusivePtr<Varn::Particle> particle =
            particles->FindAs<Varn::Particle>(Varn::ResourceManager::MakeHandle(name));
        const uint32_t count = particle ? particle->GetOutOfCacheCount() : 0;
        if (count != 0 && Varn::enable_logs)
            Varn::Log(("   * " + name + " : " + Varn::UtfString::Format("%u", count)).c_str(), VARN_SOURCE,
                      __LINE__);
    }
}

// ---- configuration watchers ---------------------------------------------------------------------

void RenderingState::UnwatchConfigKeys()
{
    WatchedKeys keys;
    keys.swap(m_watchedKeys);
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    for (const auto& watched : keys)
        config->UnregisterCallback(watched.second);
}

// ---- the owner's claim --------------------------------------------------------------------------

bool RenderingStateClaim::Update(const char* compositor, float seconds, GuiFrames frames)
{
    if (m_state == nullptr)
    {
        m_state = RenderingState::Acquire(&m_owner);
        if (m_state != nullptr)
            m_state->SetScene(SceneParams(), compositor, Varn::IntrusivePtr<Varn::GraphicsScene>());
    }
    if (m_state == nullptr)
        return false;
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->UpdatePlatform(seconds, true);
    if (frames == GuiFrames::Empty && m_state->IsInitialized())
        m_state->UnlockGuiFrameWrite(m_state->LockGuiFrameForWrite());
    return true;
}

void RenderingStateClaim::WriteGuiFrame(Varn::GuiScene& scene, float seconds)
{
    if (m_state == nullptr || !m_state->IsInitialized())
        return;
    // UnlockGuiFrameWrite submits the frame's packet.
    if (Varn::GuiSceneState* frame = m_state->LockGuiFrameForWrite())
    {
        scene.SetScreenSize(m_state->GetScreenSize());
        scene.Update(seconds, *frame);
        DebugOverlayInjector::GetInstance().WriteFrame(seconds, *frame, scene, nullptr);
        m_state->UnlockGuiFrameWrite(frame);
    }
}

void RenderingStateClaim::Release()
{
    if (m_state == nullptr)
        return;
    RenderingState::Release(&m_owner);
    m_state = nullptr;
}

void RenderingState::SetScreenSize(const Varn::Math::Vector2<float>& size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screenSize = size;
}

Varn::Math::Vector2<float> RenderingState::GetScreenSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screenSize;
}

// ---- GUI frames ---------------------------------------------------------------------------------

Varn::GuiSceneState* RenderingState::LockGuiFrameForWrite()
{
    int32_t index = -1;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_gameScene || m_guiWriting)
            return nullptr;
        index = m_gameScene->GetWriteIndex();
        if (index < 0 || index >= Varn::GuiStateHostMultithreaded::BUFFER_COUNT)
            return nullptr;
        // The render side gives a blended packet back before its frame is
        // drawn: the packet's buffer is written once that frame is done.
        m_frameDrawn.wait(lock, [this, index] { return (m_drawnGuiBuffers & (1u << index)) == 0; });
        m_guiWriting = true;
    }
    Varn::GuiSceneState* state = m_guiHost.LockForWrite(index);
    if (state == nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_guiWriting = false;
    }
    return state;
}

void RenderingState::UnlockGuiFrameWrite(Varn::GuiSceneState* state)
{
    if (state == nullptr)
        return;
    m_guiHost.UnlockWrite(state);
    Varn::IntrusivePtr<Varn::GraphicsScene> submitted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_guiWriting = false;
        if (m_ownsGameScene)
            submitted = m_gameScene;
    }
    // Outside the mutex: the swap waits while the render side is two packets behind.
    if (submitted)
        SubmitGuiPacket(*submitted);
}

void RenderingState::SubmitGuiPacket(Varn::GraphicsScene& scene)
{
    // The GUI alone has no simulation clock of its own: both clocks are the
    // wall clock, which the render side's delay trails.
    const int64_t now = NowNanoseconds();
    scene.GetWriteState().SetTimes(now, now);
    scene.SwapIncomingState();
}

void RenderingState::WithdrawGuiFrames()
{
    Varn::IntrusivePtr<Varn::GraphicsScene> scene;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        scene = std::move(m_gameScene);
        m_ownsGameScene = false;
    }
    if (!scene)
        return;
    // Ogre is the render thread's alone: the scene's pending commands run
    // there. A command dropped unrun (the render loop is ending) breaks its
    // promise; the scene is then closed here.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id())
    {
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        QueueGeneric(
            [scene, closed](RenderingState&)
            {
                scene->Close();
                closed->set_value();
            });
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        {
            if (m_stop.load(std::memory_order_acquire))
                break;
        }
        if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        {
            try
            {
                done.get();
                return;
            }
            catch (const std::future_error&)
            {
            }
        }
    }
    scene->Close();
}

void RenderingState::BeginDrawingGuiBuffer(int32_t index)
{
    if (index < 0 || index >= Varn::GuiStateHostMultithreaded::BUFFER_COUNT)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawnGuiBuffers |= 1u << index;
}

void RenderingState::EndDrawingGuiBuffers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_drawnGuiBuffers == 0)
            return;
        m_drawnGuiBuffers = 0;
    }
    m_frameDrawn.notify_all();
}

void RenderingState::OnEnter()
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->SetPopupManager(&m_popups);
}

void RenderingState::OnLeave()
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
    {
        if (gui->GetPopupManager() == &m_popups)
            gui->SetPopupManager(nullptr);
    }
}
} // namespace Tarvik
