#pragma once
// Behaviour events: short-lived routed messages that tell the behaviours of
// an entity what happened to it. They travel through the behaviour manager's
// router and are seen one step after they are raised. Events live in the
// manager's frame arena; they hold plain values only, so the arena can take
// them back wholesale.
//
// Every event starts with each field zeroed (positions at the origin, ids
// empty, the wind's entity invalid): an event fired by name from a script
// carries exactly these values.
#include "varn/IdString.h"
#include "varn/cms/Message.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class Event : public Varn::Cms::Message
{
public:
    // The type ids of the event classes scripts may fire by name.
    static bool IsEventType(uint32_t typeId) noexcept;
};

class DamageEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("DamageEvent")
    DamageEvent() = default;
    DamageEvent(float amount, Varn::IdString type, int32_t kind) : m_amount(amount), m_type(type), m_kind(kind) {}

    float m_amount = 0.0f;
    Varn::IdString m_type{""};
    int32_t m_kind = 0;
};

class DestroyEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("DestroyEvent")
    DestroyEvent() = default;
    explicit DestroyEvent(Varn::IdString kind) : m_kind(kind) {}

    Varn::IdString m_kind{""};
};

class ShockwaveEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("ShockwaveEvent")
    ShockwaveEvent() = default;
    ShockwaveEvent(const Varn::Math::Vector3<float>& position, float power, float radius)
        : m_position(position), m_power(power), m_radius(radius)
    {
    }

    Varn::Math::Vector3<float> m_position{0.0f, 0.0f, 0.0f};
    float m_power = 0.0f;
    float m_radius = 0.0f;
};

class InfluenceEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("InfluenceEvent")
    InfluenceEvent() = default;
    InfluenceEvent(const Varn::Math::Vector3<float>& position, bool added) : m_position(position), m_added(added)
    {
    }

    Varn::Math::Vector3<float> m_position{0.0f, 0.0f, 0.0f};
    bool m_added = false;
};

class GravityHoleTiggeredEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("GravityHoleTiggeredEvent")
    GravityHoleTiggeredEvent() = default;
    explicit GravityHoleTiggeredEvent(uint64_t value) : m_value(value) {}

    uint64_t m_value = 0;
};

class WindEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("WindEvent")

    uint32_t m_entity = 0xFFFFFFFFu;
};

class SpreadFireEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("SpreadFireEvent")
};

class ActiveSpacehipLaserArmorEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("ActiveSpacehipLaserArmorEvent")
};

class DeactiveSpacehipLaserArmorEvent : public Event
{
public:
    VARN_SELF_AWARE_TYPE("DeactiveSpacehipLaserArmorEvent")
};
} // namespace Tarvik
