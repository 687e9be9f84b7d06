#pragma once
// The routed messages the HUD manager answers: element groups shown and
// hidden by mask, one entity's marker shown or hidden, and the controls help
// screen opened.
#include "varn/cms/Message.h"

#include <cstdint>

namespace Tarvik
{
class ShowHudMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ShowHudMsg")
    explicit ShowHudMsg(uint32_t mask) : m_mask(mask) {}
    uint32_t m_mask;
};

class HideHudMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideHudMsg")
    explicit HideHudMsg(uint32_t mask) : m_mask(mask) {}
    uint32_t m_mask;
};

class ChangeMarkerVisibleMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ChangeMarkerVisibleMsg")
    ChangeMarkerVisibleMsg(uint32_t entityId, bool visible) : m_entityId(entityId), m_visible(visible ? 1 : 0)
    {
    }
    uint32_t m_entityId;
    uint8_t m_visible;
};

class ShowControlsScreenMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ShowControlsScreenMsg")
};
} // namespace Tarvik
