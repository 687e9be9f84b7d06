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
#include "varn/script/lua/LuaDatabase.h"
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

// The entity's Lua script: the script, the state its machine starts in and
// the values the script reads from its database.
struct LuaDescComp
{
    VARN_TYPE_NAME("LuaDescComp")

    Varn::IdString m_script;
    Varn::IdString m_initialState;
    Varn::LuaDatabase m_database;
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

// The entity's HUD marker: the material of its world marker, the icon the
// minimap shows, how many markers of its kind the HUD shows at most and the
// marker's place in the HUD's drawing order.
struct MarkerComp
{
    VARN_TYPE_NAME("MarkerComp")

    bool m_visible = true;
    Varn::IdString m_markerMaterial;
    Varn::UtfString m_iconPath;
    uint32_t m_markerCount = 2147483647u;
    float m_addZorder = 0.0f;
};

// One laser fence a tower takes part in: the fence and the tower at its
// other end.
struct LaserFenceData
{
    VARN_TYPE_NAME("LaserFenceData")

    uint32_t m_fenceEnt = 0xFFFFFFFFu;
    uint32_t m_towerEnt = 0xFFFFFFFFu;
    int32_t m_fenceStatus = 0;
};

// A tower's state as saves keep it.
struct TowerComp
{
    VARN_TYPE_NAME("TowerComp")

    Varn::Vector<LaserFenceData> m_laserFences;
    uint32_t m_towerState = 0;
    bool m_upgradeLock = false;
    Varn::UtfString m_towerDefName;
};

// A laser fence between two towers.
struct LaserFenceComp
{
    VARN_TYPE_NAME("LaserFenceComp")

    uint32_t m_tower1 = 0xFFFFFFFFu;
    uint32_t m_tower2 = 0xFFFFFFFFu;
    Varn::Math::Vector3<float> m_startFrom = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector3<float> m_endTo = Varn::Math::Vector3<float>::ZERO;
    int32_t m_offset = 0;
    bool m_beacon = false;
};

// Markers whose presence is their whole content: an AI unit, a moving unit.
struct AIComp
{
    VARN_TYPE_NAME("AIComp")
};
// A unit that moves. The movement system keeps these run-time values; the
// component is stored as a marker.
struct MovementComp
{
    VARN_TYPE_NAME("MovementComp")

    // Non-zero while the unit moves.
    uint32_t m_moving = 0;
    float m_speed = 0.0f;
    Varn::Math::Vector3<float> m_velocity = Varn::Math::Vector3<float>::ZERO;
};
} // namespace Tarvik
