#include "tarvik/app/RenderingState.h"

#include "tarvik/app/DeveloperGui.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"

#include <OgreMaterialManager.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The developer statistics' clock, so that a frame's stamp there is the
// moment the loop paced it by.
int64_t NowNanoseconds()
{
    return DeveloperGui::Now();
}

void SleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

class RenderingStateGenericCmd : public RenderingStateCmd
{
public:
    RenderingStateGenericCmd(RenderingState& target, RenderingStateFunction function)
        : RenderingStateCmd(target), m_function(std::move(function))
    {
    }
    // An empty function throws std::bad_function_call, as calling it would.
    void Execute() override { m_function(*m_target); }

private:
    RenderingStateFunction m_function;
};
} // namespace

// The interpolator's injector: the GUI render passes draw the states
// themselves, so a frame's render data are the states to draw, sorted into
// the game's layer and the render side's by the buffer they come from.
class RenderingState::GuiLayers : public GuiInterpolator::Injector
{
public:
    explicit GuiLayers(const Varn::GuiSceneState* renderSide) : m_renderSide(renderSide) {}

    void BeginFrame() override { m_pending[0] = m_pending[1] = GuiLayer(); }
    void LockBuffers() override {}
    // Task thread, between LockBuffers and UnlockBuffers.
    void Inject(const Varn::GuiSceneState& older, const Varn::GuiSceneState& newer, float factor) override
    {
        GuiLayer& layer = m_pending[&newer == m_renderSide ? 1 : 0];
        layer.current = &newer;
        layer.previous = &older != &newer ? &older : nullptr;
        layer.interpolation = layer.previous != nullptr ? factor : 1.0f;
    }
    void UnlockBuffers() override
    {
        m_current[0] = m_pending[0];
        m_current[1] = m_pending[1];
    }

    const GuiLayer& Game() const { return m_current[0]; }
    const GuiLayer& RenderSide() const { return m_current[1]; }

private:
    const Varn::GuiSceneState* m_renderSide;
    GuiLayer m_pending[2];
    GuiLayer m_current[2];
};

RenderingState::RenderingState()
    : m_initialized(false), m_suspended(false), m_skipRender(false), m_stop(false), m_pendingScenes(0),
      m_renderer(nullptr), m_popups(), m_mutex(), m_screenSize(0.0f, 0.0f), m_guiHost(), m_latestFrame(-1),
      m_writtenFrame(-1), m_drawnFrame(-1), m_frameDrawn(), m_renderGuiHost(),
      m_renderGui(new Varn::GuiScene(true)), m_guiLayers(new GuiLayers(m_renderGuiHost.LockForRead(0))),
      m_interpolator(), m_queueMutex(), m_queueSignal(), m_queue(), m_pendingDisplayMode(),
      m_activeCompositor(), m_graphicsScene(), m_watchedKeys(), m_windowMutex(),
      m_windowAccess(GetRenderWindowAccess()), m_thread()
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
    LeaveAndJoin();
    m_stop.store(true, std::memory_order_release);
    m_queueSignal.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The popups live in the render-side scene: they go while it is still there.
    m_popups.DropPopups();
    // The watchers are registered by the render thread's set-ups: dropped
    // once it has ended. What they queue from now on is never run.
    UnwatchConfigKeys();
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
}

// ---- the queue ----------------------------------------------------------------------------------

void RenderingState::PushCmd(const Varn::IntrusivePtr<RenderingStateCmd>& command)
{
    if (!command)
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(command);
    }
    m_queueSignal.notify_one();
}

void RenderingState::QueueGeneric(RenderingStateFunction function)
{
    PushCmd(Varn::IntrusivePtr<RenderingStateCmd>(new RenderingStateGenericCmd(*this, std::move(function))));
}

void RenderingState::DrainCommands()
{
    // Once the state is going, what is still queued is dropped unrun.
    while (!m_stop.load(std::memory_order_acquire))
    {
        Varn::IntrusivePtr<RenderingStateCmd> command;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty())
                return;
            command = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try
        {
            command->Execute();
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
    m_pendingScenes.fetch_add(1, std::memory_order_acq_rel);
    m_initialized.store(false, std::memory_order_release);
    PushCmd(
        Varn::IntrusivePtr<RenderingStateCmd>(new InitRenderingStateCmd(*this, compositor, params, scene)));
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
    m_graphicsScene = scene;
    m_sceneParams = params;
    RebuildCompositorFrames();
    if (!m_interpolator)
        m_interpolator.reset(new GuiInterpolator(*m_guiLayers, m_guiHost, m_renderGuiHost));
    SetUpRenderGui();
    m_sceneSetUp = true;
    ChangeCompositor(compositor, params, true);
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
            if (bound != nullptr && now - lastFrame >= 1000000000 / RENDER_FRAMES_PER_SECOND)
            {
                // Stamped with the pass's start, which the pacing measures
                // (not after the commands ran); passes that draw nothing are
                // no frames of the statistics.
                FrameTimeStats::PushFrame(DeveloperGui::RENDER_LOOP, now);
                if (!skipAlways)
                    RenderFrame(*bound, accumulated);
                frameTimes.push_back(static_cast<float>(static_cast<double>(now - lastFrame) / 1e6));
                drawTimes.push_back(static_cast<float>(static_cast<double>(NowNanoseconds() - now) / 1e6));
                lastFrame = now;
                accumulated = 0.0f;
            }
            else
                SleepOneMillisecond();
        }
        else
            SleepOneMillisecond();
    }
    if (bound != nullptr)
        bound->ReleaseContext();
    if (Varn::enable_logs)
    {
        LogFrameTimes("frame time", frameTimes);
        LogFrameTimes("drawing time", drawTimes);
        Varn::Log("RenderLoop End", VARN_SOURCE, __LINE__);
    }
}

void RenderingState::RenderFrame(FrameRenderer& renderer, float seconds)
{
    if (IsSkipRendering())
        return;
    // The latest frame stays held (no writer takes its buffer) until drawn.
    const Varn::GuiSceneState* held = LockLatestGuiFrame();
    const int32_t index = held != nullptr ? held->GetBufferIndex() : -1;
    try
    {
        // One game frame per drawn frame: nothing to blend.
        m_interpolator->OnStatesSelected(index, index, 0.0f);
        m_interpolator->OnSceneUpdated();
        UpdateRenderGui(seconds);
        renderer.Render(m_activeCompositor, m_guiLayers->Game(), m_guiLayers->RenderSide(), seconds);
    }
    catch (const std::exception& error)
    {
        Varn::Log((Varn::UtfString("Frame not rendered: ") + error.what()).c_str(), VARN_SOURCE, __LINE__);
    }
    UnlockGuiFrameRead(held);
    // The debug overlay shows the report while the console switch is on.
    if (g_showAllocatorStats.load(std::memory_order_relaxed))
    {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        m_allocatorReport.Build(Varn::GetAllocatorRegistry(), GetAllocatorDetailsName(), now);
    }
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

void RenderingState::LogFrameTimes(const char* what, std::vector<float>& frameTimes)
{
    // The first frames wait for the scene's start-up: they say nothing of the pace.
    if (frameTimes.size() > 10)
        frameTimes.erase(frameTimes.begin(), frameTimes.begin() + 10);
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

// ---- configuration watchers ---------------------------------------------------------------------

void RenderingState::UnwatchConfigKeys()
{
    WatchedKeys keys;
    keys.swap(m_watchedKeys);
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    for (const Varn::UtfString& key : keys)
        config->UnregisterCallback(key.c_str());
}

// ---- the owner's claim --------------------------------------------------------------------------

bool RenderingStateClaim::Update(const char* compositor, float seconds)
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
    return true;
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
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writtenFrame >= 0)
            return nullptr;
        // Of three buffers at most two are taken: the latest and the drawn one.
        for (int32_t candidate = 0; candidate < Varn::GuiStateHostMultithreaded::BUFFER_COUNT; ++candidate)
        {
            if (candidate != m_latestFrame && candidate != m_drawnFrame)
            {
                index = candidate;
                break;
            }
        }
        m_writtenFrame = index;
    }
    Varn::GuiSceneState* state = m_guiHost.LockForWrite(index);
    if (state == nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writtenFrame = -1;
    }
    return state;
}

void RenderingState::UnlockGuiFrameWrite(Varn::GuiSceneState* state)
{
    if (state == nullptr)
        return;
    m_guiHost.UnlockWrite(state);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latestFrame = state->GetBufferIndex();
    m_writtenFrame = -1;
}

const Varn::GuiSceneState* RenderingState::LockLatestGuiFrame()
{
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_latestFrame < 0 || m_drawnFrame >= 0)
            return nullptr;
        index = m_latestFrame;
        m_drawnFrame = index;
    }
    const Varn::GuiSceneState* state = m_guiHost.LockForRead(index);
    if (state == nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_drawnFrame = -1;
    }
    return state;
}

void RenderingState::UnlockGuiFrameRead(const Varn::GuiSceneState* state)
{
    if (state == nullptr)
        return;
    m_guiHost.UnlockRead(const_cast<Varn::GuiSceneState*>(state));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_drawnFrame = -1;
    }
    m_frameDrawn.notify_all();
}

void RenderingState::WithdrawGuiFrames()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_latestFrame = -1;
    m_frameDrawn.wait(lock, [this] { return m_drawnFrame < 0; });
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
