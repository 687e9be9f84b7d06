#pragma once
// The mission's radio dialogs (HUD element 0x400, shared by the players):
// scripts ask for a dialog window by routed message to the node type
// "HudDialog"; the element queues the requests by priority, shows one window
// at a time (a framed text that grows with its text and scrolls when it does
// not fit, and a voice), and tells every node with DialogEndMsg when a dialog
// has ended or has given up waiting in the queue. Handlers and Update run on
// the thread that updates the world and its HUD.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/container/Map.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <list>

namespace Varn
{
class AudioSource;
class GuiDef;
class GuiGroupDef;
class GuiItem;
class GuiTextLine;
class SoundLibrary;
} // namespace Varn

namespace Tarvik
{
class CutsceneStripesChangedMsg;
class HideDialogMsg;
class RewindSpeedChangeMsg;
class RewindStartMsg;
class RewindStopMsg;
class ShowDialogCommandMsg;
class SoundClient;

class HudDialog : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudDialog")
    static constexpr uint32_t ELEMENT_ID = 0x400;
    // The path of a template's text box, below the template.
    static constexpr const char* CONTENT_PATH = "text.text_group.content";

    // One queued or shown dialog.
    struct DialogEntry
    {
        // The window and its text box; null while queued (the text box also
        // in a window without one).
        Varn::GuiItem* item = nullptr;
        Varn::GuiTextLine* content = nullptr;
        // Seconds shown, and the least time the window stays.
        float elapsed = 0.0f;
        float duration = 0.0f;
        // The text box's vertical offset in its template.
        float contentY = 0.0f;
        bool infinite = false;
        bool slowdown = false;
        Varn::IdString localizationId;
        Varn::IdString sound;
        int32_t priority = 0;
        // The template, copied when the dialog was queued.
        Varn::SharedPtr<Varn::GuiDef> definition;
        // Seconds queued, and how long the dialog may wait (0 or less: for ever).
        float waited = 0.0f;
        float timeout = 0.0f;
        Varn::IntrusivePtr<Varn::AudioSource> voice;
        // The end notice of an infinite dialog went out.
        bool endNotified = false;
        // The display time at which a text too long for its frame starts to
        // scroll, and how far it still has to go.
        float scrollStart = 0.0f;
        float scrollLeft = 0.0f;
    };
    // Priority (ascending) -> its dialogs in queue order; a bucket stays
    // once made.
    using Queue = Varn::Map<int32_t, std::list<DialogEntry>>;

    // Windows are made in root (the HUD's root instance); the voices play
    // through the application's sound library.
    HudDialog(HudManager* manager, Varn::GuiGroup* root, SoundClient* soundClient);
    // The same with the voices played through library (null: no voices).
    HudDialog(HudManager* manager, Varn::GuiGroup* root, SoundClient* soundClient, Varn::SoundLibrary* library);
    // Stops a playing voice, lifts the sound ducking of a shown dialog and
    // stops following debug_dialog_queue.
    ~HudDialog() override;

    // Each tick, shown or not: the shown dialog's clock, scroll and slide,
    // its end, the queue's timeouts, the start of the next dialog and the
    // debug listing.
    void Update(float dt, float realDt) override;

    // ---- What the element holds (for its owner and the tests) ----
    bool IsActive() const noexcept { return m_active; }
    // The shown dialog; meaningful while IsActive.
    const DialogEntry& GetCurrent() const noexcept { return m_current; }
    const Queue& GetQueue() const noexcept { return m_queue; }
    // The dialogs waiting in the queue, over every priority.
    size_t GetQueuedCount() const;
    float GetPlaybackSpeed() const noexcept { return m_playbackSpeed; }
    float GetIdle() const noexcept { return m_idle; }
    const Varn::Math::Vector2<float>& GetAspect() const noexcept { return m_aspect; }
    bool IsDebugListing() const noexcept { return m_debug.load(std::memory_order_relaxed); }

protected:
    // The shown dialog's window appears or goes; the queue is not touched.
    void Show() override;
    void Hide() override;

private:
    void OnShowDialogCommand(ShowDialogCommandMsg& message);
    void OnHideDialog(HideDialogMsg& message);
    void OnCutsceneStripesChanged(CutsceneStripesChangedMsg& message);
    void OnRewindSpeedChange(RewindSpeedChangeMsg& message);
    void OnRewindStop(RewindStopMsg& message);
    void OnRewindStart(RewindStartMsg& message);

    // Shows the entry (the queue's first of its priority) and takes it out
    // of the queue.
    void StartDialog(Queue::iterator bucket);
    // Fits the window's frame around its text and works out the scroll.
    void LayOutText(DialogEntry& entry, Varn::GuiGroup& window);
    void PostDialogEnd(Varn::IdString localizationId);
    void StopVoice(DialogEntry& entry);
    void QueueDebugListing() const;

    Queue m_queue;
    DialogEntry m_current;
    bool m_active = false;
    bool m_interruptPending = false;
    // Seconds since the last dialog ended.
    float m_idle = 0.5f;
    // How far the shown window still has to slide down (up when negative).
    float m_slidePending = 0.0f;
    bool m_stripes = false;
    bool m_rewinding = false;
    float m_playbackSpeed = 1.0f;
    Varn::Math::Vector2<float> m_aspect{1.0f, 1.0f};
    // "common.dialogs" of "gui/hud/hud": its children are the templates.
    const Varn::GuiGroupDef* m_dialogsDef = nullptr;
    // debug_dialog_queue; the key's callback writes it.
    std::atomic<bool> m_debug{false};
    uint64_t m_debugCallback = 0;
    Varn::SoundLibrary* m_soundLibrary;
    [[maybe_unused]] SoundClient* m_soundClient;
};
} // namespace Tarvik
