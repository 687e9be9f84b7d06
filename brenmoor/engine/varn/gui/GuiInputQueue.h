#pragma once
// The GUI input queue: device input turned into GUI navigation inputs for
// the navigation stack. For now it only carries the per-frame update that
// the game states call before they update their GUI scenes; the bridge to the
// input system comes with the GUI input.
#include <cstdint>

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
};
} // namespace Varn
