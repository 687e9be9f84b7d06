#pragma once
// The mouse: turns the window's mouse messages into move, button and wheel
// events, keeps the cursor position normalised to the window's client area,
// and manages the system cursor (hidden while the window has the focus,
// confined to a clipping rectangle, pinned to the middle of the window in
// the two relative modes, where the raw motion drives a virtual cursor).
#include <cstdint>
#include <utility>

#include "varn/UniquePtr.h"
#include "varn/compat/window/MouseSystem.h"
#include "varn/container/Vector.h"
#include "varn/input/Controller.h"

namespace Varn
{
class InputContextWin32;

// Relative motion polled from the system mouse device on every move message.
constexpr int32_t MOUSE_MODE_DIRECT_INPUT = 0;
// Relative motion from the raw-input messages.
constexpr int32_t MOUSE_MODE_RAW_INPUT = 1;
// The system cursor's position.
constexpr int32_t MOUSE_MODE_CURSOR = 2;

class MouseWin32 : public Mouse
{
public:
    // A rectangle in screen pixels for SetClipRect.
    struct ClipArea
    {
        float x;
        float y;
        float width;
        float height;
    };

    // Events go to the context; without one the mouse only keeps its state.
    // Without a system the SDL one serves.
    explicit MouseWin32(InputContextWin32* context = nullptr, UniquePtr<MouseSystem> system = nullptr);
    ~MouseWin32() override;

    // Type CONTROLLER_MOUSE, value 0.
    ControllerId GetId() const override;
    // 512 right, 513 left, 514 middle, 515 and 516 the extra buttons; false
    // for every other code.
    bool IsButtonDown(KeyCode code) const override;
    void GetPosition(float& x, float& y) const override;
    void GetDelta(float& dx, float& dy) const override;
    void SetSensitivity(float factor) override;
    // Values outside [0, 1] are clamped into it; moves clamp to the area.
    void SetPointerArea(float x, float y, float width, float height) override;

    // One of the MOUSE_MODE_ values; setting the current mode does nothing.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    // Confines the cursor to area (and moves it to the area's corner), or to
    // the window's client area when area is null.
    void SetClipRect(const ClipArea* area);
    // Frees the cursor: no rectangle confines it, focused or not.
    void RemoveClipRect();
    bool IsClipEnabled() const { return m_clipEnabled; }

    // True when the mouse consumed the message.
    virtual bool HandleWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam);

private:
    // The system mouse opened for relative motion: it gathers the motion of
    // the move messages while acquired and hands it out on each read.
    struct MotionDevice
    {
        bool acquired = false;
        int32_t x = 0;
        int32_t y = 0;
    };

    bool CursorMove(void* window, int64_t lparam);
    void RelativeMove(int32_t motionX, int32_t motionY);
    void SetFocus(bool focused);
    void Acquire();
    void Button(bool down, KeyCode code);
    void StoreSize(float width, float height);
    // Client pixels of the application window to screen pixels, and the cursor moved there.
    void WarpClient(void* window, int32_t x, int32_t y);

    InputContextWin32* m_context;
    UniquePtr<MouseSystem> m_system;
    // The application window: the one created last, else the first that sent a message.
    void* m_window;
    // Sorted by code.
    Vector<std::pair<KeyCode, bool>> m_buttons;
    bool m_hasDevice;
    MotionDevice m_device;
    float m_lastReportedX;
    float m_lastReportedY;
    float m_x;
    float m_y;
    float m_dx;
    float m_dy;
    // The next cursor move was caused by our own warp.
    bool m_skipNextMove;
    float m_sensitivity;
    float m_width;
    float m_height;
    float m_inverseWidth;
    float m_inverseHeight;
    // The normalised position stays in [x, x + w] and [y, y + h].
    float m_boundsX;
    float m_boundsY;
    float m_boundsWidth;
    float m_boundsHeight;
    bool m_clipEnabled;
    ScreenRect m_clip;
    bool m_focused;
    int32_t m_mode;
};
} // namespace Varn
