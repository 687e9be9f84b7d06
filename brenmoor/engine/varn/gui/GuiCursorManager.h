#pragma once
// The GUI's pointer: whether it is shown and where it is. Show and hide come
// from the game's per-frame device tracking, the position from the render
// thread, so both are kept behind their own synchronisation.
#include <atomic>
#include <mutex>

namespace Varn
{
class GuiCursorManager
{
public:
    GuiCursorManager() = default;
    GuiCursorManager(const GuiCursorManager&) = delete;
    GuiCursorManager& operator=(const GuiCursorManager&) = delete;

    bool AreCursorsVisible() const { return m_visible.load(std::memory_order_acquire); }
    void ShowCursors() { m_visible.store(true, std::memory_order_release); }
    void HideCursors() { m_visible.store(false, std::memory_order_release); }

    // The pointer position as the caller measures it (window pixels).
    void Update(float x, float y)
    {
        std::lock_guard<std::mutex> lock(m_positionLock);
        m_position[0] = x;
        m_position[1] = y;
    }
    void GetPosition(float& x, float& y) const
    {
        std::lock_guard<std::mutex> lock(m_positionLock);
        x = m_position[0];
        y = m_position[1];
    }

private:
    // The pointer starts hidden until a keyboard or mouse is used.
    std::atomic<bool> m_visible{false};
    mutable std::mutex m_positionLock;
    float m_position[2] = {0.0f, 0.0f};
};
} // namespace Varn
