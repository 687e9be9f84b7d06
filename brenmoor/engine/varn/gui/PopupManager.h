#pragma once
// Popups requested through the GUI manager: the request with its shared
// answer, and the interface of the game's popup manager that opens, draws
// and answers them.
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Varn
{
// The answer of one popup, shared by the requester and the popup. The popup
// answers on the render thread while the requester polls from its own.
class PopupAsyncResult
{
public:
    static constexpr int32_t STATE_WAITING = 0;
    static constexpr int32_t STATE_ANSWERED = 2;

    // 0 while unanswered, 2 once a button has answered.
    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // The interned name of the button that answered; valid once answered.
    uint32_t GetAnswer() const { return m_answer.load(std::memory_order_acquire); }
    // Stores the answer first, so that a reader that sees the state sees it.
    void SetAnswer(uint32_t answer)
    {
        m_answer.store(answer, std::memory_order_release);
        m_state.store(STATE_ANSWERED, std::memory_order_release);
    }

    // Run once when a button answers, on the render thread; may be empty.
    // The caller sets it on its own thread while the render thread may
    // already be answering, so both go through the lock.
    void SetCallback(std::function<void()> callback)
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_callback = std::move(callback);
    }
    // Records the answer, then runs the callback (render thread).
    void Answer(uint32_t answer)
    {
        SetAnswer(answer);
        std::function<void()> callback;
        {
            std::lock_guard<std::mutex> lock(m_callbackMutex);
            callback = m_callback;
        }
        if (callback)
            callback();
    }

private:
    std::mutex m_callbackMutex;
    std::function<void()> m_callback;
    std::atomic<int32_t> m_state{STATE_WAITING};
    std::atomic<uint32_t> m_answer{0};
};

// A popup request: copied by value between the requester and the queues of
// the popup manager.
class PopupParams
{
public:
    // The empty request of a caller that holds no popup: ("", "", -1, 1).
    PopupParams();
    // Always with a fresh, unanswered result.
    PopupParams(const UtfString& templateGui, const UtfString& content, int32_t id, int32_t buttons);

    // A new counted reference to the answer.
    SharedPtr<PopupAsyncResult> GetAsyncResult() const { return m_result; }

    // The GUI definition of the popup frame, e.g. "gui/popup/popup_template_2buttons".
    UtfString m_template;
    // The GUI definition (or text key) shown as the popup's content.
    UtfString m_content;
    SharedPtr<PopupAsyncResult> m_result;
    // Given by the popup manager; -1 for a request that was never shown.
    int32_t m_id;
    // Non-zero: the popup takes the navigation focus.
    int32_t m_buttons;
};

// What ShowPopup hands back: the request as the popup manager queued it.
using PopupDesc = PopupParams;

// Installed into the GUI manager by the game's rendering state. Show and
// close may be called from any thread.
class PopupManager
{
public:
    virtual ~PopupManager() = default;
    virtual PopupParams ShowPopup(const char* templateGui, const char* contentGui, bool flag) = 0;
    virtual void ClosePopup(int32_t popupId) = 0;
    // The popup stays shown but no longer holds the navigation focus: the
    // menus under it take their input again. Nothing for a popup that holds
    // none.
    virtual void ReleasePopupFocus(int32_t popupId) { (void)popupId; }
    // The game thread's tick of the popups, once per logic tick with the
    // elapsed seconds; drawing stays on the render thread.
    virtual void Tick(float dt) { (void)dt; }
};
} // namespace Varn
