#pragma once
// The routed messages the HUD manager answers: element groups shown and
// hidden by mask, one entity's marker shown or hidden, and the controls help
// screen opened; and what an intermission announces of the coming waves.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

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

// The units one coming wave (or one path of it) sends, by blueprint.
struct WaveInfo
{
    VARN_TYPE_NAME("WaveInfo")

    // Adding to a blueprint already listed adds to its count; a count of 0
    // still lists the blueprint.
    void AddUnits(Varn::IdString blueprint, uint32_t count) { m_unitsInfo[blueprint] += count; }

    Varn::UtfString m_waveName;
    // Ordered by the blueprint name's hash.
    Varn::Map<Varn::IdString, uint32_t> m_unitsInfo;
};

// The coming waves of an intermission, one record per path or wave.
class WavesInfoMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("WavesInfoMsg")

    Varn::Vector<WaveInfo> m_wavesInfo;
};
} // namespace Tarvik
