#pragma once
// The game's components that the world reads when it builds, registers and
// post-processes entities: child descriptions, random blueprints, team, type
// and health, hit-box skeletons, scripts, lifetimes and time warps; the
// formation behaviours of AI units, the movement of units that move by
// themselves, and the small records of towers, markers, vibrations, shock
// waves and the player ship. Operations that need the game's own tables live
// in the game (tarvik/gameplay/component).
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Timer.h"
#include "varn/math/Bezier.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
class Serializer;
}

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

// One entry of a blueprint list: the name of an entity blueprint.
struct Blueprint
{
    VARN_TYPE_NAME("Blueprint")

    Varn::IdString m_blueprint;
};

// An entity made from this blueprint is made from one of the listed ones.
struct RandomBlueprintComp
{
    VARN_TYPE_NAME("RandomBlueprintComp")

    // One of the blueprints, each as likely, from the calling thread's
    // engine; an empty list is logged and gives the empty id.
    Varn::IdString PickBlueprint() const;

    Varn::Vector<Blueprint> m_blueprints;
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

    // The prefix of the hit-box skeleton's name.
    Varn::UtfString m_skeleton;
    uint8_t m_collisionGroup = 0;
    // Bones that get no hit box.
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

// A slowed-down, recoloured stretch of time started with the entity.
struct TimeWarpComp
{
    VARN_TYPE_NAME("TimeWarpComp")

    float m_desaturation = 0.0f;
    float m_brightness = 1.0f;
    float m_contrast = 1.0f;
    float m_bloomScale = 1.0f;
    float m_timeFactor = 1.0f;
    float m_duration = 0.0f;
    float m_fadeInTime = 0.0f;
    float m_fadeOutTime = 0.0f;
    float m_delay = 0.0f;
    float m_timer = 0.0f;
    bool m_disabledInCoop = false;
};

// The entity's HUD marker: the material of its world marker, the icon the
// minimap shows, how many markers of its kind the HUD shows at most and the
// marker's place in the HUD's drawing order.
struct MarkerComp
{
    VARN_TYPE_NAME("MarkerComp")

    // The material by name: only a material the material manager holds is
    // taken (a name it lacks keeps the member), and a material it lacks
    // writes the empty text. The raw id in binary streams.
    static bool SerializeMaterial(Varn::Serializer* serializer, void* field, const char* name);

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

struct AIComp;

// One formation behaviour of an enemy unit: whom it attacks or evades, how it
// treats its target and when it keeps or breaks its formation.
class Behavior
{
public:
    VARN_TYPE_NAME("Behavior")

    // "type" values.
    static constexpr uint32_t TYPE_NONE = 1;
    static constexpr uint32_t TYPE_CHASE = 2;
    static constexpr uint32_t TYPE_ASSAULT = 4;
    static constexpr uint32_t TYPE_PROTECT = 8;
    static constexpr uint32_t TYPE_KAMIKAZE = 16;
    // "formation_type" values; 0 in a record that was never read.
    static constexpr uint32_t FORMATION_DEFAULT = 1;
    static constexpr uint32_t FORMATION_BREAK = 2;
    static constexpr uint32_t FORMATION_KEEP = 4;

    Behavior() = default;
    Behavior(const Behavior& other) = default;
    Behavior& operator=(const Behavior& other) = default;
    virtual const char* GetTypeName() const { return "Behavior"; }
    virtual uint32_t GetTypeId() const { return Varn::GetTypeId<Behavior>(); }
    virtual ~Behavior() = default;

    Varn::UtfString GetName() const { return m_name; }
    // The unit's current behaviour; a shared default one when the index is
    // past the list.
    static const Behavior& GetOrDefault(const AIComp& ai);

    // Text forms of "type" and "formation_type".
    static bool SerializeType(Varn::Serializer* serializer, void* field, const char* name);
    static bool SerializeFormationType(Varn::Serializer* serializer, void* field, const char* name);

    uint32_t m_type = TYPE_NONE;
    // Unit-type bits ("enemy_type", "evade_type": the names joined with "|").
    uint64_t m_enemyType = 0;
    uint64_t m_evadeType = 0;
    float m_maxDistanceToTarget = 0.0f;
    float m_minDistanceToStop = 25.0f;
    float m_minDistanceToBreakFormation = 0.0f;
    uint32_t m_formationType = 0;
    float m_breakFormationTimer = 0.0f;
    // Kept by the formation code while the behaviour runs.
    float m_breakFormationElapsed = 0.0f;
    float m_breakFormationDelay = 0.0f;
    // Degrees.
    int32_t m_breakFormationAngle = 45;
    bool m_formationBroken = false;
    Varn::UtfString m_name = Varn::UtfString("DEFAULT_BEHAVIOR_NAME");
    bool m_kamikazeOn = false;
    float m_distanceToStart = 40.0f;
};

// An AI unit: its formation behaviours and the one in use.
struct AIComp
{
    VARN_TYPE_NAME("AIComp")

    // Makes the last behaviour of that name the current one; no match keeps
    // the current one.
    void SetCurrentBehavior(const Varn::UtfString& name);

    Varn::Vector<Behavior> m_behaviors;
    // Kept by the AI system; starts set.
    bool m_registered = true;
    bool m_enabled = true;
    uint32_t m_currentBehavior = 0;
};

class MovementIgnore;

// One point of a unit's path; kind 1 marks a point sampled from a curve.
struct PathPoint
{
    static constexpr uint32_t KIND_SAMPLED = 1;

    Varn::Math::Vector3<float> m_position = Varn::Math::Vector3<float>::ZERO;
    uint32_t m_kind = 0;
};

// A unit that moves by itself: its speeds, its steering behaviours (move
// types), its path and its obstacle-crossing rules, and the run-time state
// the movement system keeps in it.
struct MovementComp
{
    VARN_TYPE_NAME("MovementComp")

    // Move types ("types": the names joined with "|").
    static constexpr uint32_t MOVE_NONE = 0x1;
    static constexpr uint32_t MOVE_SEEK = 0x2;
    static constexpr uint32_t MOVE_LOOK_FOR_SPOT = 0x4;
    static constexpr uint32_t MOVE_ARRIVE = 0x8;
    static constexpr uint32_t MOVE_WANDER_2D = 0x10;
    static constexpr uint32_t MOVE_COHESION = 0x20;
    static constexpr uint32_t MOVE_SEPARATION = 0x40;
    static constexpr uint32_t MOVE_ALLIGMENT = 0x80;
    static constexpr uint32_t MOVE_UNIT_SLOW_DOWN = 0x100;
    static constexpr uint32_t MOVE_SPOT_MOVE = 0x200;
    static constexpr uint32_t MOVE_FORWARD = 0x400;
    static constexpr uint32_t MOVE_WALL_AVOIDANCE = 0x800;
    static constexpr uint32_t MOVE_PATH_FOLLOW = 0x1000;
    static constexpr uint32_t MOVE_HOMING = 0x2000;
    static constexpr uint32_t MOVE_FLOOR_CHECK = 0x4000;
    static constexpr uint32_t MOVE_WANDER_3D = 0x8000;
    static constexpr uint32_t MOVE_NOISE = 0x10000;
    static constexpr uint32_t MOVE_HOMING_ENEMY = 0x20000;
    static constexpr uint32_t MOVE_KEEP_HEIGHT = 0x40000;
    static constexpr uint32_t MOVE_ROTATE_TO_TARGET = 0x80000;
    static constexpr uint32_t MOVE_DOWNWARD = 0x100000;
    static constexpr uint32_t MOVE_JUMP = 0x200000;
    static constexpr uint32_t MOVE_ARTILLERY = 0x400000;
    static constexpr uint32_t MOVE_HELICOPTER_DOWN = 0x800000;
    static constexpr uint32_t MOVE_FIGHTER_DOWN = 0x1000000;
    static constexpr uint32_t MOVE_WRECK = 0x2000000;
    static constexpr uint32_t MOVE_FORCED_SEEK = 0x4000000;
    static constexpr uint32_t MOVE_EVADE = 0x8000000;
    static constexpr uint32_t MOVE_SLOW_DOWN = 0x10000000;
    static constexpr uint32_t MOVE_SEPARATION_REGION = 0x20000000;
    static constexpr uint32_t MOVE_FOLLOW_BEZIER = 0x40000000;

    // Path drawing kinds ("draw_path").
    static constexpr int32_t DRAW_PATH_CORE = 1;
    static constexpr int32_t DRAW_PATH_DROP_POINT = 2;
    static constexpr int32_t DRAW_PATH_AFTER_CORE = 4;

    MovementComp() = default;
    // A copy starts the fields an assignment keeps at their defaults.
    MovementComp(const MovementComp& other) { *this = other; }
    // Copies every member but three run-time ones of the movement system,
    // which keep the target's values: the spin factor, the steering offset
    // and the curve parameter. The crossing rules are shared.
    MovementComp& operator=(const MovementComp& other)
    {
        if (this == &other)
            return *this;
        const float spinFactor = m_spinFactor;
        const Varn::Math::Vector3<float> steeringOffset = m_steeringOffset;
        const float curveParameter = m_curveParameter;
        CopyMembers(other);
        m_spinFactor = spinFactor;
        m_steeringOffset = steeringOffset;
        m_curveParameter = curveParameter;
        return *this;
    }

    // Back to the start of a run: the curve length is measured again, and
    // without acceleration the unit is at full speed at once.
    void ResetRuntime()
    {
        m_curveLength = -1.0f;
        if (m_acceleration == 0.0f)
            m_currentSpeed = m_speed;
    }

    // The bit of one move-type name; an empty or unknown name gives
    // MOVE_NONE (an unknown one logged).
    static uint32_t MoveTypeFromName(const Varn::UtfString& name);
    // 1, 2 or 4 for "core", "drop_point", "after_core"; any other name 1.
    static int32_t PathDrawTypeFromName(const Varn::UtfString& name);
    static bool ConvertMoveTypes(Varn::Serializer* serializer, void* field, const char* name);
    static bool ConvertPathDrawType(Varn::Serializer* serializer, void* field, const char* name);

    // Aims at the current path point, or at the matching point of the path
    // curve once the unit is past the first two points.
    void UpdateTargetOnPath();

    // The first crossing rule of the kind; a shared empty rule when none.
    const MovementIgnore& FindIgnore(int32_t kind) const;
    // Every cost type some rule lets the unit cross.
    uint32_t GetIgnoredTypes() const;
    // The first non-zero cost of the type bit among the rules; else 0.
    int32_t GetIgnoreCost(int32_t typeBit) const;
    uint32_t GetPassThroughMask() const;
    // The types the unit destroys on its way.
    uint32_t FindIgnoreValue() const;
    uint32_t GetJumpOverMask() const;
    uint32_t GetCrawlUnderMask() const;

    float m_speed = 0.0f;
    float m_currentSpeed = 0.0f;
    float m_jumpSpeed = 10.0f;
    float m_acceleration = 0.0f;
    float m_angleSpeed = 0.0f;
    float m_angleTurnRate = 0.5f;
    float m_angleTurnRateToleration = 0.25f;
    // Multiplies the velocity once its length is fixed (slowdowns); the spin
    // acceleration of a falling helicopter.
    float m_speedFactor = 1.0f;
    float m_spinFactor = 1.0f;
    uint32_t m_types = 0;
    bool m_updateOrientation = true;
    // Set while the unit moves.
    bool m_moving = false;
    bool m_jumping = false;
    bool m_isInFormation = false;
    // Between a crawl start and its end.
    bool m_crawling = false;
    // Set while the unit asks for a spot at the core and its script has
    // been told so; cleared once it is given one or leaves the core's reach.
    bool m_searchingCoreSpot = false;
    bool m_manualMove = false;
    uint16_t m_currentPathPoint = 0;
    Varn::Math::Vector3<float> m_velocity = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector3<float> m_steeringForce = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector3<float> m_regionAvoidance = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Vector3<float> m_steeringOffset = Varn::Math::Vector3<float>::ZERO;
    // Wandering's drift, kept between frames; the sideways offset of a unit
    // out of control with noise, the orbit height, a launch point.
    Varn::Math::Vector3<float> m_wanderVector = Varn::Math::Vector3<float>::ZERO;
    // The point path following seeks this frame.
    Varn::Math::Vector3<float> m_currentTarget = Varn::Math::Vector3<float>::ZERO;
    Varn::Vector<PathPoint> m_pathPoints;
    bool m_pathLoop = false;
    // The entity aimed at (-1: none); path following pauses while it is set.
    int32_t m_targetEntity = -1;
    // Set when the unit faces its velocity and moved this frame.
    bool m_facingReached = false;
    // Separation regions behind the unit do not push it.
    bool m_frontRegionsOnly = false;
    Varn::Math::Vector3<float> m_targetPosition = Varn::Math::Vector3<float>::ZERO;
    uint64_t m_pathHandle = 0;
    // The bearing step of orbiting, row by row.
    float m_noiseRotation[9] = {};
    float m_keepHeight = 30.0f;
    float m_gravity = 0.0f;
    Varn::Vector<Varn::SharedPtr<MovementIgnore>> m_movementIgnoreTypes;
    int32_t m_unitSize = 5;
    int32_t m_navigationNode = -1;
    Varn::Math::Bezier m_pathCurve;
    float m_curveParameter = 0.0f;
    // Seconds the move system has run the unit (orbiting, artillery arcs).
    float m_elapsedTime = 0.0f;
    // Seconds the unit's jump has flown on its way down to its landing.
    float m_jumpTime = 0.0f;
    float m_separationWeight = 15.0f;
    // Whether the unit steers apart from its neighbours in its region.
    bool m_separation = false;
    bool m_homingRevert = false;
    bool m_homingReverted = false;
    int32_t m_dangerZoneRadius = 0;
    int32_t m_drawPath = DRAW_PATH_CORE;
    // The feeler of this frame: 0 ahead, 1 ahead left, 2 ahead right.
    int32_t m_rayIndex = 0;
    Varn::UtfString m_waveName = Varn::UtfString("NO_WAVE_FOR_ENTITY");
    // The measured length of the path curve for Bezier flight; <= 0: not
    // measured yet.
    float m_curveLength = -1.0f;
    // The length of the current orbit period.
    float m_noisePeriod = 0.0f;
    // The smoothed turn that banks a hunting air unit.
    float m_bank = 0.0f;
    // Set by a script that expects the unit to deploy soon.
    bool m_goingToDeploy = false;
    // The invisible leader entity of the unit's formation; all ones: none.
    uint32_t m_formationLeader = 0xFFFFFFFFu;

private:
    void CopyMembers(const MovementComp& other)
    {
        m_speed = other.m_speed;
        m_currentSpeed = other.m_currentSpeed;
        m_jumpSpeed = other.m_jumpSpeed;
        m_acceleration = other.m_acceleration;
        m_angleSpeed = other.m_angleSpeed;
        m_angleTurnRate = other.m_angleTurnRate;
        m_angleTurnRateToleration = other.m_angleTurnRateToleration;
        m_speedFactor = other.m_speedFactor;
        m_types = other.m_types;
        m_updateOrientation = other.m_updateOrientation;
        m_moving = other.m_moving;
        m_jumping = other.m_jumping;
        m_isInFormation = other.m_isInFormation;
        m_crawling = other.m_crawling;
        m_searchingCoreSpot = other.m_searchingCoreSpot;
        m_manualMove = other.m_manualMove;
        m_currentPathPoint = other.m_currentPathPoint;
        m_velocity = other.m_velocity;
        m_steeringForce = other.m_steeringForce;
        m_regionAvoidance = other.m_regionAvoidance;
        m_wanderVector = other.m_wanderVector;
        m_currentTarget = other.m_currentTarget;
        m_pathPoints = other.m_pathPoints;
        m_pathLoop = other.m_pathLoop;
        m_targetEntity = other.m_targetEntity;
        m_facingReached = other.m_facingReached;
        m_frontRegionsOnly = other.m_frontRegionsOnly;
        m_targetPosition = other.m_targetPosition;
        m_pathHandle = other.m_pathHandle;
        for (int i = 0; i < 9; ++i)
            m_noiseRotation[i] = other.m_noiseRotation[i];
        m_keepHeight = other.m_keepHeight;
        m_gravity = other.m_gravity;
        m_movementIgnoreTypes = other.m_movementIgnoreTypes;
        m_unitSize = other.m_unitSize;
        m_navigationNode = other.m_navigationNode;
        m_pathCurve = other.m_pathCurve;
        m_elapsedTime = other.m_elapsedTime;
        m_jumpTime = other.m_jumpTime;
        m_separationWeight = other.m_separationWeight;
        m_separation = other.m_separation;
        m_homingRevert = other.m_homingRevert;
        m_homingReverted = other.m_homingReverted;
        m_dangerZoneRadius = other.m_dangerZoneRadius;
        m_drawPath = other.m_drawPath;
        m_rayIndex = other.m_rayIndex;
        m_waveName = other.m_waveName;
        m_curveLength = other.m_curveLength;
        m_noisePeriod = other.m_noisePeriod;
        m_bank = other.m_bank;
        m_goingToDeploy = other.m_goingToDeploy;
        m_formationLeader = other.m_formationLeader;
    }
};

// A pad vibration started with the entity.
struct VibrateComp
{
    VARN_TYPE_NAME("VibrateComp")

    // "player" values.
    static constexpr int32_t PLAYER_BLUE = 1;
    static constexpr int32_t PLAYER_GREEN = 2;
    static constexpr int32_t PLAYER_BOTH = 4;

    // "blue" 1, "green" 2, any other text 4; writing "blue", "green", "both".
    static bool SerializePlayer(Varn::Serializer* serializer, void* field, const char* name);

    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_duration = 0.0f;
    int32_t m_player = PLAYER_BOTH;
};

// A shock wave started with the entity.
struct ShockWaveComp
{
    VARN_TYPE_NAME("ShockWaveComp")

    uint32_t m_power = 0;
    float m_speed = 0.0f;
    float m_radius = 0.0f;
    bool m_unlimited = false;
};

// How the player's ship flies, aims and collects, as a whole or with one
// weapon chosen.
struct SpaceshipParams
{
    VARN_TYPE_NAME("SpaceshipParams")

    float m_oscillationFreq = 0.0f;
    float m_oscillationHeight = 0.0f;
    float m_acceleration = 0.0f;
    float m_deacceleration = 0.0f;
    float m_descentHeight = 0.0f;
    float m_minPitch = 0.0f;
    float m_maxPitch = 0.0f;
    float m_minRoll = 0.0f;
    float m_maxRoll = 0.0f;
    float m_accDelay = 0.0f;
    float m_accTime = 0.0f;
    float m_maxSpeed = 0.0f;
    float m_maxAccSpeed = 0.0f;
    // Blueprints give it; 0 until they do.
    float m_angularSpeed = 0.0f;
    float m_angularShootSpeed = 0.0f;
    float m_speedDistanceModifier = 0.0f;
    float m_rotationDelay = 0.0f;
    bool m_groundParallelAim = true;
    float m_influanceAreaMoneyMul = 1.0f;
    Varn::IdString m_collectionEffect;
    Varn::IdString m_collectionStartEffect;
    Varn::IdString m_collectionEndEffect;
    Varn::IdString m_flyEffect;
    Varn::IdString m_collectedEffect;
    Varn::IdString m_speedUpEffect;
    Varn::IdString m_speedEffect;
    float m_collectorRadius = 0.0f;
    float m_collectorPower = 0.0f;
    float m_collectorHeight = 0.0f;
};

// The player ship's description: its flight parameters (per weapon where a
// weapon changes them), where it starts and what it last fired.
struct SpaceshipDescComp
{
    VARN_TYPE_NAME("SpaceshipDescComp")

    // The weapon's own parameters, else the default ones.
    const SpaceshipParams& GetParams(const Varn::UtfString& weapon) const
    {
        const auto found = m_perWeaponParams.find(weapon);
        return found != m_perWeaponParams.end() ? found->second : m_defaultParams;
    }
    const Varn::Math::Quaternion<float>& GetInitialOrientation() const { return m_initialOrient; }
    void SetInitialOrientation(const Varn::Math::Quaternion<float>& orientation) { m_initialOrient = orientation; }
    void SetInitialPosition(const Varn::Math::Vector3<float>& position) { m_initialPosition = position; }
    Varn::IdString GetLastWeapon() const { return m_lastWeapon; }
    void SetLastWeapon(Varn::IdString weapon) { m_lastWeapon = weapon; }

    SpaceshipParams m_defaultParams;
    Varn::Map<Varn::UtfString, SpaceshipParams> m_perWeaponParams;
    Varn::Math::Vector3<float> m_initialPosition = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Quaternion<float> m_initialOrient;
    Varn::IdString m_lastWeapon;
    // Collision-group bits ("movement_collision_mask": the names joined with "|").
    uint32_t m_movementCollisionMask = 0;
};

// A team name as scripts give it: "player" 2, "enemy" 4, anything else the
// neutral team 1.
uint32_t TeamFromName(const Varn::UtfString& name);
} // namespace Tarvik
