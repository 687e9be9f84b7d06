#pragma once
// The routed messages the input dispatchers send to the HUD.
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
// Closes the action menu it is sent to.
class HideMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideMsg")
};

// The kind of device (0 keyboard, 1 pad, 2 mouse) a player used last; the
// crosshair picks its look from it.
class LastControllerUsedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LastControllerUsedMsg")
    explicit LastControllerUsedMsg(uint8_t deviceKind) : m_deviceKind(deviceKind) {}
    uint8_t m_deviceKind;
};

// The mouse pointer moved to (x, y), normalised over the player's part of
// the screen; values outside 0..1 lie in another player's part.
class CrosshairMoveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CrosshairMoveMsg")
    CrosshairMoveMsg(float x, float y) : m_x(x), m_y(y) {}
    float m_x;
    float m_y;
};
} // namespace Tarvik
