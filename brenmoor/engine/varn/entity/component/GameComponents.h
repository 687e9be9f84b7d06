#pragma once
// The game's components that the world reads when it builds, registers and
// post-processes entities: child descriptions, random blueprints, team, type
// and health, hit-box skeletons, scripts, lifetimes and time warps; and the
// marker components whose presence is their whole content.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/Timer.h"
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

// The entity's team bit (1 neutral, 2 player, 4 enemy), a plain number in text.
struct TeamComp
{
    VARN_TYPE_NAME("TeamComp")

    uint32_t m_team = 1;
};

// A trigger's identity: its name and group, and the team and unit types
// that set it off.
struct TriggerComp
{
    VARN_TYPE_NAME("TriggerComp")

    Varn::UtfString m_name;
    Varn::UtfString m_group;
    // Unit-type bits ("type": the names joined with "|").
    uint64_t m_type = 0;
    // Team bits ("team": "NEUTRAL_TEAM", "PLAYER_TEAM", "ENEMY_TEAM").
    uint32_t m_team = 0;
};

// The entity's unit types: bit (id & 63) of each of its type names ("type":
// the names joined with "|").
struct TypeComp
{
    VARN_TYPE_NAME("TypeComp")

    uint64_t m_types = 0;
};

// One stage of visible destruction: a health threshold with the effects, the
// event and the replacement mesh and material that go with it. Shared between
// copies of a health record through its count.
class DestructionLevel : public Varn::RefCounter
{
public:
    VARN_TYPE_NAME("DestructionLevel")

    // The name is "DestructionLevel#" and the object's address, so that levels
    // differ until a blueprint names them.
    DestructionLevel();
    // Every member, the run-time ones too; the copy's own count starts at 0.
    DestructionLevel(const DestructionLevel& other) = default;
    DestructionLevel& operator=(const DestructionLevel& other) = default;
    ~DestructionLevel() override = default;

    // Reached when health / max_health <= m_health / 100.
    int32_t m_health = 50;
    float m_destroyCompDelay = 0.0f;
    Varn::IdString m_destroyStateChangeEffectGroup;
    Varn::IdString m_destroyCompEvent;
    Varn::IdString m_destroyedStateMesh;
    Varn::IdString m_destroyedStateMaterial;
    Varn::IdString m_destroyedStateEffectGroup;
    Varn::UtfString m_name;
    // Run-time tracking state the health manager stores and restores.
    bool m_trackingFlag1 = true;
    bool m_trackingFlag2 = false;
    // 1 while the level is reached.
    int32_t m_state = 0;
    float m_timer = 0.0f;
    float m_delay = 0.0f;
    bool m_skipEffectsInCoop = false;
};

// Hit points, kill reward, armour and staged destruction of an entity. The
// health manager builds its run-time record from it and writes it back when
// a game is saved.
struct HealthComp
{
    VARN_TYPE_NAME("HealthComp")

    float m_health = 0.0f;
    float m_maxHealth = 0.0f;
    // Kill reward.
    float m_money = 0.0f;
    bool m_isManual = false;
    bool m_isDead = false;
    bool m_isImmortal = false;
    bool m_damageHighlight = false;
    bool m_isShield = false;
    bool m_isFlammable = false;
    Varn::IdString m_statisticType;
    Varn::IdString m_healthbarMaterial;
    // Percent of the maximum per second, after the cooldown (seconds).
    float m_regeneration = 0.0f;
    float m_regenerationCooldown = 0.0f;
    // Run-time flags of the health manager; not a registered field.
    uint32_t m_flags = 0;
    Varn::IdString m_regenerationEffect;
    Varn::IdString m_regenerationEndEffect;
    float m_minDamageThreshold = 0.0f;
    // Damage type -> factor.
    Varn::UnorderedMap<Varn::IdString, float> m_armorMap;
    // The damage types the entity takes at all (empty: every type).
    Varn::Vector<Varn::IdString> m_damageVec;
    Varn::Vector<Varn::IntrusivePtr<DestructionLevel>> m_destructionLevels;
    bool m_overrideOnlyFirstSubmesh = false;
    float m_onHealthGivePercentage = 1.0f;
    Varn::IdString m_onHealthGivePercentageEffect;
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

    // The entity service sets named values for the script: the first entry
    // with the key gets the value, else one is appended.
    void SetNumber(const Varn::UtfString& key, float value) { m_database.SetFloat(key, value); }
    void SetText(const Varn::UtfString& key, const Varn::UtfString& value)
    {
        m_database.SetString(key, value);
    }

    Varn::IdString m_script;
    Varn::IdString m_initialState;
    Varn::LuaDatabase m_database;
};

// The entity is destroyed when the timer runs out.
struct LifeTimeComp
{
    VARN_TYPE_NAME("LifeTimeComp")

    // "type" values.
    static constexpr uint32_t TYPE_NORMAL = 0;
    static constexpr uint32_t TYPE_CAMERA = 1;

    LifeTimeComp() = default;
    LifeTimeComp(uint32_t type, float duration) : m_enabled(true), m_type(type) { m_time.timeLimit = duration; }

    // Elapsed grows by dt, within [0, duration].
    void Advance(float dt)
    {
        float elapsed = m_time.timePassed + dt;
        if (elapsed > m_time.timeLimit)
            elapsed = m_time.timeLimit;
        m_time.timePassed = elapsed < 0.0f ? 0.0f : elapsed;
    }
    float GetRemaining() const
    {
        const float remaining = m_time.timeLimit - m_time.timePassed;
        return remaining > 0.0f ? remaining : 0.0f;
    }

    Varn::Timer m_time;
    bool m_enabled = true;
    uint32_t m_type = TYPE_NORMAL;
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

// The camera shakes around the entity.
struct CameraShakeComp
{
    VARN_TYPE_NAME("CameraShakeComp")

    float m_time = 0.0f;
    float m_duration = 2.0f;
    float m_power = 10.0f;
    float m_radius = 10.0f;
    float m_falloffRadius = 0.0f;
    float m_frequency = 30.0f;
};

// Creep spreading around the entity, in grid cells.
struct CreepCreatorComp
{
    VARN_TYPE_NAME("CreepCreatorComp")

    uint32_t m_radius = 3;
    uint32_t m_energyRadius = 1;
    uint32_t m_emissiveRadius = 2;
    float m_creationTimeStep = 0.3f;
    float m_removeTimeStep = 0.3f;
};

// The factor of the entity's damage in a game of several players.
struct DamageHandicapComp
{
    VARN_TYPE_NAME("DamageHandicapComp")

    float m_multiplayer = 1.0f;
};

// A boss's progress along its path.
struct BossPathInfoComp
{
    VARN_TYPE_NAME("BossPathInfoComp")

    Varn::Math::Vector3<float> m_prevDirection = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector3<float> m_currentDirection = Varn::Math::Vector3<float>::ZERO;
    Varn::Vector<int32_t> m_path;
    Varn::Vector<int32_t> m_burnedEdges;
    int32_t m_currentPathPoint = 0;
    float m_rotation = 0.0f;
};

// One decal a blueprint may leave.
struct Decal
{
    VARN_TYPE_NAME("Decal")

    Varn::IdString m_blueprint;
    float m_scale = 1.0f;
};

// The decals an entity leaves: one of them, drawn at random.
struct DecalDescComp
{
    VARN_TYPE_NAME("DecalDescComp")

    // One decal of the list, uniformly drawn from the calling thread's engine;
    // with an empty list a decal of no blueprint and scale 1.
    Decal PickRandom() const;

    Varn::Vector<Decal> m_randomDecals;
    float m_scaleTime = 0.0f;
};

// A decal entity: its kind (the decal manager limits decals per kind) and
// the time its scale grows over.
struct DecalComp
{
    VARN_TYPE_NAME("DecalComp")

    DecalComp() : m_type("unlimited") {}

    Varn::IdString m_type;
    float m_scaleTime = 0.0f;
    bool m_visible = true;
};

// The effects running on an entity.
struct EffectComp
{
    VARN_TYPE_NAME("EffectComp")

    struct Effect
    {
        VARN_TYPE_NAME("Effect")

        uint32_t m_id = 0xFFFFFFFFu;
        Varn::IdString m_bp;
        Varn::IdString m_bone;
        Varn::IdString m_type;
        bool m_alwaysUp = false;
    };

    Varn::Vector<Effect> m_effects;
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
    // What slowdowns leave of the speed (1: none at work).
    float m_speedFactor = 1.0f;
    Varn::Math::Vector3<float> m_velocity = Varn::Math::Vector3<float>::ZERO;
};
} // namespace Tarvik
