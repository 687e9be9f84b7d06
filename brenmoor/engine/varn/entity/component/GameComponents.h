#pragma once
// The game's components that the world reads when it builds, registers and
// post-processes entities: child descriptions, random blueprints, team, type
// and health, hit-box skeletons, scripts, lifetimes and time warps; and the
// marker components whose presence is their whole content.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Tarvik
{
// Entities made together with their parent, one per description.
struct ChildDescComp
{
    VARN_TYPE_NAME("ChildDescComp")

    struct ChildDesc
    {
        VARN_TYPE_NAME("ChildDesc")

        Varn::IdString m_blueprint;
        Varn::Math::Vector3<float> m_offset = Varn::Math::Vector3<float>::ZERO;
        Varn::Math::Vector3<float> m_scale = Varn::Math::Vector3<float>::ONE;
        Varn::Math::Quaternion<float> m_orientation;
        // The parent's bone the child hangs on; empty for the parent's node.
        Varn::IdString m_bone;
    };

    Varn::Vector<ChildDesc> m_children;
};

// An entity made from this blueprint is made from one of the listed ones.
struct RandomBlueprintComp
{
    VARN_TYPE_NAME("RandomBlueprintComp")

    Varn::Vector<Varn::IdString> m_blueprints;
};

struct TeamComp
{
    VARN_TYPE_NAME("TeamComp")

    int32_t m_team = 0;
};

// The entity's type bits.
struct TypeComp
{
    VARN_TYPE_NAME("TypeComp")

    uint64_t m_types = 0;
};

struct HealthComp
{
    VARN_TYPE_NAME("HealthComp")

    // The entity's script handles "OnDestroy" (run-time flag, never stored).
    static constexpr uint32_t SCRIPT_DESTROY_HANDLER = 2;

    float m_health = 100.0f;
    float m_maxHealth = 100.0f;
    // Run-time flags of the health manager; not a registered field.
    uint32_t m_flags = 0;

    // A new maximum: the current health keeps its share of the maximum and
    // stays within [0, maximum]. A maximum that was not above 0 leaves the
    // current health where it was (clamped).
    void SetMaximum(float maximum)
    {
        if (m_maxHealth > 0.0f)
            m_health *= maximum / m_maxHealth;
        m_maxHealth = maximum;
        if (!(m_health > 0.0f))
            m_health = 0.0f;
        if (m_health > m_maxHealth)
            m_health = m_maxHealth < 0.0f ? 0.0f : m_maxHealth;
    }
    // Heals percentage percent of the maximum, never beyond it. False, and
    // nothing healed, at the maximum.
    bool HealPercent(float percentage)
    {
        if (!(m_health < m_maxHealth) || !(m_maxHealth > 0.0f))
            return false;
        const float missing = (m_maxHealth - m_health) / m_maxHealth;
        float share = percentage / 100.0f;
        if (share > missing)
            share = missing;
        if (share > 0.0f)
            m_health += m_maxHealth * share;
        return true;
    }
};

// Hit boxes of an animated entity: physics meshes named after its bones.
struct AnimatedCollisionComp
{
    VARN_TYPE_NAME("AnimatedCollisionComp")

    Varn::UtfString m_skeleton;
    uint8_t m_collisionGroup = 0;
    Varn::Vector<Varn::UtfString> m_excludedBones;
};

// The entity's Lua script.
struct LuaDescComp
{
    VARN_TYPE_NAME("LuaDescComp")

    Varn::IdString m_script;
};

// The entity is destroyed when the timer runs out.
struct LifeTimeComp
{
    VARN_TYPE_NAME("LifeTimeComp")

    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
    bool m_enabled = true;
};

struct TimeWarpComp
{
    VARN_TYPE_NAME("TimeWarpComp")

    float m_delay = 0.0f;
    float m_duration = 0.0f;
};

// Markers: a HUD marker, a tower, an AI unit, a moving unit.
struct MarkerComp
{
    VARN_TYPE_NAME("MarkerComp")
};
struct TowerComp
{
    VARN_TYPE_NAME("TowerComp")
};
struct AIComp
{
    VARN_TYPE_NAME("AIComp")
};
struct MovementComp
{
    VARN_TYPE_NAME("MovementComp")
};
} // namespace Tarvik
