#pragma once
// The GUI input queue: device input turned into GUI navigation inputs for
// the navigation stack. The input thread pushes them; the thread that owns
// the screen on top of the stack takes them.
#include "varn/gui/GuiUtils.h"
#include "varn/input/InputEvent.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Varn
{
// The device of a GUI input: its kind and its id within the kind.
struct GuiInputDevice
{
    uint8_t m_type = 0;
    uint64_t m_id = 0;

    bool operator==(const GuiInputDevice& other) const
    {
        return m_type == other.m_type && m_id == other.m_id;
    }
    bool operator!=(const GuiInputDevice& other) const { return !(*this == other); }
};

class GuiInputQueue
{
public:
    GuiInputQueue() = default;
    GuiInputQueue(const GuiInputQueue&) = delete;
    GuiInputQueue& operator=(const GuiInputQueue&) = delete;

    // Once per frame with the elapsed seconds, before the GUI scene update.
    void Update(float dt) { (void)dt; }

    // Any thread. Inputs nobody takes are not kept without bound: past the
    // limit the oldest go.
    void Push(GuiNavInput input)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inputs.push_back(input);
        while (m_inputs.size() > MAX_QUEUED)
            m_inputs.pop_front();
    }
    // A key pressed on any device: Return (select) accepts and Escape
    // cancels; other keys are no GUI input yet.
    void PushKey(KeyCode code)
    {
        if (code == KEY_RETURN || code == KEY_SELECT)
            Push(GUI_NAV_INPUT_ACCEPT);
        else if (code == KEY_ESCAPE)
            Push(GUI_NAV_INPUT_CANCEL);
    }
    // The queued inputs, oldest first; the queue is empty afterwards.
    std::vector<GuiNavInput> TakeInputs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<GuiNavInput> taken(m_inputs.begin(), m_inputs.end());
        m_inputs.clear();
        return taken;
    }

private:
    static constexpr size_t MAX_QUEUED = 64;

    std::mutex m_mutex;
    std::deque<GuiNavInput> m_inputs;
};
} // namespace Varn
