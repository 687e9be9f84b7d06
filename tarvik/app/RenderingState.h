#pragma once
// The rendering state: the one state that draws, and the owner slot that
// says which game state may hand it scenes. Until the render thread takes
// Ogre over, the main thread presents the frame; this state keeps what the
// game states give it (the compositor they ask for) and tells them when it
// is ready to take GUI frames.
#include "tarvik/app/AppState.h"
#include "tarvik/app/PopupManager.h"
#include "varn/UtfString.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Tarvik
{
class RenderingState : public AppState
{
public:
    RenderingState();
    ~RenderingState() override;

    // The rendering state when one runs and no other state holds it: the
    // owner slot goes from null to `owner`. Null otherwise.
    static RenderingState* Acquire(Varn::AppState* owner);
    // Gives the owner slot back when `owner` holds it.
    static void Release(Varn::AppState* owner);
    // The state that holds the slot, or null.
    static Varn::AppState* GetOwner();

    // What the owner wants drawn: the compositor graph by name.
    void SetScene(const Varn::UtfString& compositor);
    Varn::UtfString GetCompositor() const;
    // Set once the state has entered; game states write GUI frames only then.
    bool IsInitialised() const { return m_initialised.load(std::memory_order_acquire); }

    // Focus changes of the window, queued by the controller watch.
    void QueueFocusLost();
    void QueueFocusGained();
    bool IsFocused() const;

    // While it runs, the GUI's popup requests come here.
    void OnEnter() override;
    void OnLeave() override;

    PopupManager& GetPopupManager() { return m_popups; }

    // The window's size in pixels, which the owner lays its GUI out on.
    void SetScreenSize(const Varn::Math::Vector2<float>& size);
    Varn::Math::Vector2<float> GetScreenSize() const;

    // GUI frames through three buffers: the owner writes its scene into a
    // buffer that is neither the latest frame nor the one being drawn, and
    // the frame draws the latest. Null when no buffer can be had.
    Varn::GuiSceneState* LockGuiFrameForWrite();
    // Ends the write; the buffer becomes the latest frame.
    void UnlockGuiFrameWrite(Varn::GuiSceneState* state);
    // The latest frame, held until UnlockGuiFrameRead; null before the first
    // frame or after WithdrawGuiFrames.
    const Varn::GuiSceneState* LockLatestGuiFrame();
    void UnlockGuiFrameRead(const Varn::GuiSceneState* state);
    // The owner's scene is going away: no frame of it is drawn any more, and
    // a draw in progress has ended when this returns.
    void WithdrawGuiFrames();

private:
    std::atomic<bool> m_initialised;
    PopupManager m_popups;
    mutable std::mutex m_mutex;
    Varn::UtfString m_compositor;
    bool m_focused;
    Varn::Math::Vector2<float> m_screenSize;
    Varn::GuiStateHostMultithreaded m_guiHost;
    // Buffer indices (-1 none), under m_mutex.
    int32_t m_latestFrame;
    int32_t m_writtenFrame;
    int32_t m_drawnFrame;
    std::condition_variable m_frameDrawn;
};

// A game state's hold on the rendering state: taken when the owner slot is
// free, with the state's compositor set once; given back by Release (or
// when the claim ends).
class RenderingStateClaim
{
public:
    explicit RenderingStateClaim(Varn::AppState& owner) : m_owner(owner), m_state(nullptr) {}
    ~RenderingStateClaim() { Release(); }
    RenderingStateClaim(const RenderingStateClaim&) = delete;
    RenderingStateClaim& operator=(const RenderingStateClaim&) = delete;

    // Tries to take the rendering state unless held already; true while held.
    // The holder is the state on screen, so it also services the platform
    // (store callbacks, audio, user services, input) for this tick: exactly
    // one state does at any time.
    bool Update(const char* compositor, float seconds);
    void Release();
    RenderingState* Get() const { return m_state; }

private:
    Varn::AppState& m_owner;
    RenderingState* m_state;
};

// The process-wide owner slot: which application state holds the rendering state.
std::atomic<Varn::AppState*>& RenderingStateOwnerSlot();
} // namespace Tarvik
