#pragma once
// The game side of a rendering state that draws the GUI alone: writes a GUI
// frame about every game tick (filled by the function, empty without one)
// until destroyed, so that the render thread has packets to draw. Made after
// the scene was set, destroyed before the rendering state.
#include "tarvik/app/RenderingState.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace VarnTest
{
class GuiFrameWriter
{
public:
    using Fill = std::function<void(Varn::GuiSceneState&)>;

    explicit GuiFrameWriter(Tarvik::RenderingState& rendering, Fill fill = Fill())
        : m_fill(std::move(fill)), m_thread([this, &rendering] { Run(rendering); })
    {
    }
    ~GuiFrameWriter()
    {
        m_stop.store(true);
        m_thread.join();
    }
    GuiFrameWriter(const GuiFrameWriter&) = delete;
    GuiFrameWriter& operator=(const GuiFrameWriter&) = delete;

    int Frames() const { return m_frames.load(); }

private:
    void Run(Tarvik::RenderingState& rendering)
    {
        while (!m_stop.load())
        {
            if (Varn::GuiSceneState* state = rendering.LockGuiFrameForWrite())
            {
                if (m_fill)
                    m_fill(*state);
                rendering.UnlockGuiFrameWrite(state);
                m_frames.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Fill m_fill;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_frames{0};
    std::thread m_thread;
};
} // namespace VarnTest
