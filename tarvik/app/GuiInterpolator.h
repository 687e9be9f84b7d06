#pragma once
// Turns the GUI of the frame being drawn into render data: the game's GUI
// buffers of the two frames the render thread draws, blended like the scene
// between them, and the render side's own buffer (popups, cursors) over them.
// The work runs as one task on the engine's task pool while the render
// thread prepares the rest of the frame, and is joined before drawing. It
// listens to the graphics scene being drawn, whose packet indices are the
// game's GUI buffer indices: the GUI travels with its packet.
#include "varn/concurrent/FutureFwd.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHost.h"

#include <cstdint>
#include <memory>

namespace Tarvik
{
class GuiInterpolator : public Varn::GraphicsSceneListener
{
public:
    // What the GUI render data is built by: a frame is begun and its buffers
    // locked on the render thread, states are injected by the task between
    // them, and unlocking the buffers (render thread) makes them current.
    class Injector
    {
    public:
        virtual ~Injector() = default;
        virtual void BeginFrame() = 0;
        virtual void LockBuffers() = 0;
        // The GUI between two states, `factor` of the way from older to newer
        // (the same state twice with factor 0: that state unblended).
        virtual void Inject(const Varn::GuiSceneState& older, const Varn::GuiSceneState& newer,
                            float factor) = 0;
        virtual void UnlockBuffers() = 0;
    };

    // None of them is owned; all outlive the interpolator.
    GuiInterpolator(Injector& injector, Varn::GuiSceneStateHost& gameHost,
                    Varn::GuiSceneStateHost& renderHost);
    // Waits for a task still running and unlocks the injector's buffers.
    ~GuiInterpolator() override;
    GuiInterpolator(const GuiInterpolator&) = delete;
    GuiInterpolator& operator=(const GuiInterpolator&) = delete;

    // Render thread: the frame draws the game's buffers `olderIndex` and
    // `newerIndex` (the same index twice and factor 0 for one frame alone),
    // `factor` in [0, 1] between them. Begins the injector's frame and starts
    // the task; a game buffer that cannot be read (an index outside the
    // host's) leaves the game's GUI out.
    void OnStatesSelected(int32_t olderIndex, int32_t newerIndex, float factor);
    // Render thread, before drawing: waits for the task and unlocks the
    // injector's buffers. What the task threw is thrown here; without a task
    // started, boost's future_uninitialized.
    void OnSceneUpdated();

    // The scene's hooks: the packets it blends (from, to, t) start the task;
    // after its node update the task is joined. A task that failed leaves the
    // frame's GUI out, logged: the scene's frame goes on.
    void Interpolate(uint64_t from, uint64_t to, float t) override;
    void AfterInterpolate() override;

private:
    void Blend(int32_t olderIndex, int32_t newerIndex, float factor);

    Injector& m_injector;
    Varn::GuiSceneStateHost& m_gameHost;
    Varn::GuiSceneStateHost& m_renderHost;
    // Held apart so that the many includers of this header go without boost's
    // future header.
    std::unique_ptr<boost::future<void>> m_task;
};
} // namespace Tarvik
