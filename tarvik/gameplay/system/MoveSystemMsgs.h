#pragma once
// The messages the move system handles besides the mission's own.
#include "varn/cms/Message.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
// Asks the move system to keep steered units away from an entity; routed to
// "Node". A second request for an entity the system holds is ignored.
class AddSeparationRegionMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AddSeparationRegionMsg")
    AddSeparationRegionMsg(uint32_t entity, const Varn::Math::Vector3<float>& position, bool dynamic, float radius)
        : m_entity(entity), m_position(position), m_dynamic(dynamic), m_radius(radius)
    {
    }

    uint32_t m_entity;
    // Where the region stands when it is not dynamic.
    Varn::Math::Vector3<float> m_position;
    // The region follows the entity's scene node.
    bool m_dynamic;
    // The push radius; not above 0: the pushed unit's default.
    float m_radius;
};
} // namespace Tarvik
