#pragma once
// What one impact does to what it hits: direct damage, damage over time, a
// slowdown, an area effect and a shock wave, each optional (a null part is
// absent). A pattern owns its parts.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
// The kinds of an area effect and of a shock wave.
enum AreaType : uint32_t
{
    AREA_NORMAL = 1,
    AREA_EXPLOSION = 2,
};

class DamagePattern : public Varn::RefCounter
{
public:
    VARN_TYPE_NAME("DamagePattern")

    struct Damage
    {
        VARN_TYPE_NAME("Damage")

        float m_value = 0.0f;
        // The damage type: the key into the target's armour.
        Varn::IdString m_type{"default"};
    };

    struct TimeDamage
    {
        VARN_TYPE_NAME("TimeDamage")

        float m_value = 0.0f;
        float m_duration = 0.0f;
        Varn::IdString m_effect;
        Varn::IdString m_type;
    };

    struct Slowdown
    {
        VARN_TYPE_NAME("Slowdown")

        float m_value = 0.0f;
        float m_duration = 0.0f;
        Varn::IdString m_effect;
    };

    struct Area
    {
        VARN_TYPE_NAME("Area")

        uint32_t m_type = AREA_NORMAL;
        float m_duration = 0.0f;
        float m_radius = 0.0f;
        Varn::IdString m_areaEffect;
        Varn::IdString m_splashEffect;
        TargetMask m_target;
    };

    struct ShockWave
    {
        VARN_TYPE_NAME("ShockWave")

        uint32_t m_type = AREA_NORMAL;
        float m_speed = 0.0f;
        float m_radius = 0.0f;
        Varn::IdString m_effect;
        TargetMask m_target;
    };

    DamagePattern() = default;
    // Copies every present part.
    DamagePattern(const DamagePattern& other);
    DamagePattern& operator=(const DamagePattern& other);
    ~DamagePattern() override;

    // Parts live on the default allocator core, as the serializers allocate them.
    Damage* m_damage = nullptr;
    TimeDamage* m_timeDamage = nullptr;
    Slowdown* m_slowdown = nullptr;
    Area* m_area = nullptr;
    ShockWave* m_shockWave = nullptr;
};
} // namespace Tarvik
