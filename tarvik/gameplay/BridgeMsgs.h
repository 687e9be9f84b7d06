#pragma once
// The game messages and event records the message bridge hands to entity
// scripts. Lua sees each as a class of the global namespace without a
// constructor, a base class or data properties: scripts only read the
// objects their handlers are given, through the getters below.
//
// Routed messages keep their payload after the routing header. Event records
// are the plain records of the world's event channels, read in place; their
// sizes are part of the channels' layout.
#include "tarvik/gameplay/RoutedMsgDecl.h"
#include "varn/IdString.h"
#include "varn/cms/Message.h"

#include <cstdint>

namespace Varn
{
class Lua;
}

namespace Tarvik
{
// Routed messages about one entity or one tower, whose id is their only field.
#define TARVIK_ENTITY_ID_FIELD(F) F(uint32_t, EntityId, entityId)
#define TARVIK_TOWER_ID_FIELD(F) F(uint32_t, TowerId, towerId)
#define TARVIK_ENTITY_MSG(Name) TARVIK_SCRIPT_MSG(Name, TARVIK_ENTITY_ID_FIELD)
#define TARVIK_TOWER_MSG(Name) TARVIK_SCRIPT_MSG(Name, TARVIK_TOWER_ID_FIELD)

TARVIK_ENTITY_MSG(ArrivedMsg)
TARVIK_ENTITY_MSG(AssaultMoveDisabledMsg)
TARVIK_ENTITY_MSG(AssaultMoveEnabledMsg)
TARVIK_ENTITY_MSG(CrawlEndMsg)
TARVIK_ENTITY_MSG(CrawlStartMsg)
TARVIK_ENTITY_MSG(DropCargoMsg)
TARVIK_ENTITY_MSG(FallingDownMsg)
TARVIK_ENTITY_MSG(HealEmitMsg)
TARVIK_ENTITY_MSG(ImpactMsg)
TARVIK_ENTITY_MSG(ImpactWaterMsg)
TARVIK_ENTITY_MSG(JumpLandedMsg)
TARVIK_ENTITY_MSG(JumpReadyMsg)
TARVIK_ENTITY_MSG(KamikazeMsg)
TARVIK_ENTITY_MSG(RotateToTargetEndMsg)
TARVIK_ENTITY_MSG(SafeZoneFoundMsg)
TARVIK_ENTITY_MSG(SafeZoneMsg)
TARVIK_ENTITY_MSG(SearchingCoreSpotMsg)
TARVIK_ENTITY_MSG(ShieldDamageMsg)
TARVIK_ENTITY_MSG(WreckGroundUnitTouchMsg)

TARVIK_TOWER_MSG(TowerBuildMsg)
TARVIK_TOWER_MSG(TowerMovedMsg)
TARVIK_TOWER_MSG(TowerSoldMsg)
TARVIK_TOWER_MSG(TowerUpgradedMsg)
#undef TARVIK_ENTITY_MSG
#undef TARVIK_TOWER_MSG

#define TARVIK_ACTIVATE_ACTIVE_ARMOR_FIELDS(F)                                                               \
    F(uint32_t, EntityId, entityId) F(uint32_t, DestroyedEntity, destroyedEntity)
TARVIK_SCRIPT_MSG(ActivateActiveArmorMsg, TARVIK_ACTIVATE_ACTIVE_ARMOR_FIELDS)

#define TARVIK_ATTACH_CARGO_FIELDS(F) F(uint32_t, EntityId, entityId) F(uint32_t, CargoEntity, cargoEntity)
TARVIK_SCRIPT_MSG(AttachCargoMsg, TARVIK_ATTACH_CARGO_FIELDS)

#define TARVIK_HEAL_RECEIVE_FIELDS(F)                                                                        \
    F(uint32_t, EntityId, entityId) F(uint32_t, HealerEntityId, healerEntityId) F(float, HealValue, healValue)
TARVIK_SCRIPT_MSG(HealReceiveMsg, TARVIK_HEAL_RECEIVE_FIELDS)

#define TARVIK_TOWER_CONNECTED_FIELDS(F)                                                                     \
    F(uint32_t, FirstTowerId, firstTowerId)                                                                  \
    F(uint32_t, SecondTowerId, secondTowerId) F(uint32_t, LaserFenceId, laserFenceId)
TARVIK_SCRIPT_MSG(TowerConnectedMsg, TARVIK_TOWER_CONNECTED_FIELDS)

#define TARVIK_TOWER_DISCONNECTED_FIELDS(F)                                                                  \
    F(uint32_t, FirstTowerId, firstTowerId) F(uint32_t, SecondTowerId, secondTowerId)
TARVIK_SCRIPT_MSG(TowerDisconnectedMsg, TARVIK_TOWER_DISCONNECTED_FIELDS)

// What happened to a tower under the selector.
#define TARVIK_TOWER_SELECTOR_EVENT_FIELDS(F)                                                                \
    F(uint32_t, TowerSelectorEvent, event) F(uint32_t, TowerId, towerId)
#define TARVIK_TOWER_SELECTOR_EVENTS(C)                                                                      \
    C(uint32_t, CONNECTION_STARTED, 1)                                                                       \
    C(uint32_t, CONNECTION_ENDED, 2) C(uint32_t, MOVE_STARTED, 3) C(uint32_t, MOVE_ENDED, 4)                 \
        C(uint32_t, SELECTED, 5) C(uint32_t, DESELECTED, 6)
TARVIK_SCRIPT_MSG_WITH_CONSTANTS(TowerSelectorEventMsg, TARVIK_TOWER_SELECTOR_EVENT_FIELDS,
                                 TARVIK_TOWER_SELECTOR_EVENTS)

// A trigger found, still holds or lost another entity.
#define TARVIK_TRIGGER_FIELDS(F)                                                                             \
    F(uint32_t, TriggerId, triggerId) F(uint32_t, ObjectId, objectId) F(uint32_t, Flag, flag)
#define TARVIK_TRIGGER_FLAGS(C) C(uint32_t, FOUND, 1) C(uint32_t, PERSIST, 2) C(uint32_t, LOST, 4)
TARVIK_SCRIPT_MSG_WITH_CONSTANTS(TriggerMsg, TARVIK_TRIGGER_FIELDS, TARVIK_TRIGGER_FLAGS)

// Where a boss stands on its path relative to its target.
class PathBossDataMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PathBossDataMsg")
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::PathBossDataMsg";
    static constexpr int32_t BOSS_SYSTEM_UPDATE = 1;
    static constexpr int32_t BOSS_MANUAL_UPDATE = 2;

    PathBossDataMsg(uint32_t entityId, float distance, float angle, int32_t direction, float bossDistance,
                    int32_t updateType)
        : m_entityId(entityId), m_distance(distance), m_angle(angle), m_direction(direction),
          m_bossDistance(bossDistance), m_updateType(updateType)
    {
    }
    uint32_t GetEntityId() const { return m_entityId; }
    float GetAngle() const { return m_angle; }
    float GetDistance() const { return m_distance; }
    int32_t GetDirection() const { return m_direction; }
    // The stored distance truncated toward zero (7.9 reads 7, -7.9 reads -7);
    // out of the int range it saturates rather than being undefined.
    int32_t GetBossDistance() const;
    int32_t GetUpdateType() const { return m_updateType; }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_entityId;
    float m_distance;
    float m_angle;
    int32_t m_direction;
    float m_bossDistance;
    int32_t m_updateType;
};

// ---- Event-channel records ----

// Channel 103: a turret's aiming state changed.
struct TurretMsg
{
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::TurretMsg";
    static constexpr uint32_t CHANNEL = 103;
    static constexpr uint32_t UNKNOWN = 0;
    static constexpr uint32_t AIMING = 1;
    static constexpr uint32_t IN_RANGE = 2;
    static constexpr uint32_t ON_AIM = 4;

    uint32_t GetEntityId() const { return m_entityId; }
    uint32_t GetTurretStatus() const { return m_turretStatus; }
    uint32_t GetTargetId() const { return m_targetId; }
    // The registered text of the turret's name.
    const char* GetTurretName() const { return m_turretName.GetString(); }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_entityId;
    uint32_t m_turretStatus;
    uint32_t m_targetId;
    Varn::IdString m_turretName;
};

// Channel 104: a turret went back to its rest position.
struct TurretResetMsg
{
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::TurretResetMsg";
    static constexpr uint32_t CHANNEL = 104;

    uint32_t GetEntityId() const { return m_entityId; }
    const char* GetTurretName() const { return m_turretName.GetString(); }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_entityId;
    Varn::IdString m_turretName;
};

// Channel 107: an entity is to be destroyed (Lua: "RequestDestroyMsg").
struct DestroyMsg
{
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::DestroyMsg";
    static constexpr uint32_t CHANNEL = 107;

    uint32_t GetEntityId() const { return m_entityId; }
    const char* GetDamageType() const { return m_damageType.GetString(); }
    float GetDamagePercentage() const { return m_damagePercentage; }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_entityId;
    Varn::IdString m_damageType;
    float m_damagePercentage;
};

// Channel 108: an entity took damage.
struct DamageMsg
{
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::DamageMsg";
    static constexpr uint32_t CHANNEL = 108;

    uint32_t GetEntityId() const { return m_entityId; }
    float GetDamageValue() const { return m_damageValue; }
    const char* GetDamageType() const { return m_damageType.GetString(); }
    uint32_t GetType() const { return m_type; }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_entityId;
    float m_damageValue;
    Varn::IdString m_damageType;
    uint32_t m_type;
};

// Channel 110: an entity reached another destruction level.
struct DestructionLevelChangedMsg
{
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::DestructionLevelChangedMsg";
    static constexpr uint32_t CHANNEL = 110;

    uint32_t GetEntityId() const { return m_entityId; }
    const char* GetDestructionLevelName() const { return m_destructionLevelName.GetString(); }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_entityId;
    Varn::IdString m_destructionLevelName;
};

static_assert(sizeof(TurretMsg) == 16, "channel 103 records are 16 bytes");
static_assert(sizeof(TurretResetMsg) == 8, "channel 104 records are 8 bytes");
static_assert(sizeof(DestroyMsg) == 12, "channel 107 records are 12 bytes");
static_assert(sizeof(DamageMsg) == 16, "channel 108 records are 16 bytes");
static_assert(sizeof(DestructionLevelChangedMsg) == 8, "channel 110 records are 8 bytes");
} // namespace Tarvik
