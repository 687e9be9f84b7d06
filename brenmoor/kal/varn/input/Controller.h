#pragma once
// The input devices as the game sees them. Every device is created and
// destroyed by the input context only; each owns its device state.
#include <cstdint>

#include "varn/input/InputEvent.h"

namespace Varn
{
class Controller
{
public:
    virtual ~Controller() = default;
    virtual ControllerId GetId() const = 0;
};

class Keyboard : public Controller
{
public:
    virtual bool IsKeyDown(KeyCode code) const = 0;
};

class Mouse : public Controller
{
public:
    virtual bool IsButtonDown(KeyCode code) const = 0;
    // Normalised to the window's client area, 0 to 1.
    virtual void GetPosition(float& x, float& y) const = 0;
    // Change since the previous report.
    virtual void GetDelta(float& dx, float& dy) const = 0;
    virtual void SetSensitivity(float factor) = 0;
    // The area the pointer may move in, in fractions of the window from the
    // top left: x, y, then the extent; the whole window is (0, 0, 1, 1).
    virtual void SetPointerArea(float x, float y, float width, float height) = 0;

    // The part of the window that belongs to the mouse's player (split
    // screen gives each player a half), in fractions of the window from the
    // top left; the whole window is (0, 0, 1, 1). It does not confine the
    // pointer: it only says how a window point is seen from the player's view.
    struct Viewport
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };
    void SetViewport(const Viewport& viewport) { m_viewport = viewport; }
    const Viewport& GetViewport() const { return m_viewport; }
    // The window point as a point of the viewport: (0, 0) its top left and
    // (1, 1) its bottom right, beyond that range outside it. An empty
    // (or not-a-number) viewport leaves the point as it is.
    void MapToViewport(float& x, float& y) const
    {
        if (!(m_viewport.width > 0.0f) || !(m_viewport.height > 0.0f))
            return;
        x = (x - m_viewport.x) / m_viewport.width;
        y = (y - m_viewport.y) / m_viewport.height;
    }

private:
    Viewport m_viewport;
};

class Pad : public Controller
{
public:
    // stick 0 left, 1 right.
    virtual void GetStick(int32_t stick, float& x, float& y) const = 0;
    virtual bool IsButtonDown(KeyCode code) const = 0;
    // trigger 0 left, 1 right.
    virtual float GetTrigger(int32_t trigger) const = 0;
    // Motor speeds, 0 to 1.
    virtual void SetVibration(float low, float high) = 0;
    // Light colour, each 0 to 1.
    virtual void SetLightColor(float r, float g, float b) = 0;
    // Polls the device once; called from the context's Update.
    virtual void Update(float dt) = 0;
};

class PadExt : public Pad
{
};
} // namespace Varn
