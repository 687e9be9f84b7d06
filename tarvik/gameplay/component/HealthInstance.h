#pragma once
// The run-time health of a damageable entity, made from its HealthComp when
// the entity is registered with the health manager: armour, damage after
// armour, regeneration, health gifts, and the state of its destruction
// levels.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/GameComponents.h"

#include <cstdint>

namespace Varn
{
class Allocator;
}

namespace Tarvik
{
class DestructionLevelTracker;
class RegenerationTracker;
class World;

class HealthInstance
{
public:
    // Flag bits.
    static constexpr uint32_t FLAG_MANUAL = 0x2;
    static constexpr uint32_t FLAG_DEAD = 0x4;
    // Damage has no effect.
    static constexpr uint32_t FLAG_IMMORTAL = 0x8;
    static constexpr uint32_t FLAG_SHIELD = 0x10;
    static constexpr uint32_t FLAG_DAMAGE_HIGHLIGHT = 0x20;
    // Regeneration runs (set for a record with regeneration; scripts switch it).
    static constexpr uint32_t FLAG_REGENERATION = 0x40;
    // The HUD shows no health bar for the entity.
    static constexpr uint32_t FLAG_HEALTH_BAR_HIDDEN = 0x80;
    static constexpr uint32_t FLAG_FLAMMABLE = 0x100;
    // The entity's script handles "OnDestroy" (set by the Lua manager).
    static constexpr uint32_t SCRIPT_DESTROY_HANDLER = 0x2;
    // Seconds between two health gifts.
    static constexpr float HEALTH_GIVE_INTERVAL = 0.5f;

    // Copies the component's values; the gift window starts at the logic time.
    HealthInstance(Varn::Allocator* allocator, World* world, Varn::Entity entity, const HealthComp& health);

    void SetFlag(uint32_t bits) noexcept { m_flags |= bits; }
    void ClearFlag(uint32_t bits) noexcept { m_flags &= ~bits; }
    bool HasFlag(uint32_t bits) const noexcept { return (m_flags & bits) == bits; }

    // The factor damage of the type is multiplied by.
    float GetArmorFactor(Varn::IdString type) const;
    // The damage the record would take: 0 while immortal or below the
    // minimum damage threshold.
    float GetDamageAfterArmor(float amount, Varn::IdString type) const;
    // Health minus the damage after armour, not clamped.
    float GetHealthAfterDamage(float amount, Varn::IdString type) const;
    // Takes the amount off the health as it is (a negative amount heals),
    // within [0, maximum]; regeneration waits its cooldown again.
    void ApplyDamage(float amount);
    // One step of regeneration; true when health grew.
    bool UpdateRegeneration(float dt);
    // Adds percent of the maximum, at most up to it; false, and nothing
    // changed, at or above the maximum.
    bool AddPercentageOfMaximum(float percent);
    // Adds units, at most up to the maximum; false at or above it.
    bool AddUnitsUpToMaximum(float units);
    // One health gift: at most one per gift window and only below the
    // maximum; gained receives the health added.
    bool GiveHealth(float& gained);
    // The health and its maximum change as a LimitedValue does: a new
    // maximum keeps the health's share of it (from a maximum not above 0 the
    // health becomes 0); a new health is clamped to [0, maximum].
    void SetMaximum(float maximum);
    void SetHealth(float health);

    // Writes the values the component keeps back into it (a game is saved).
    void WriteBack(HealthComp& health) const;

    Varn::Allocator* m_allocator;
    Varn::Entity m_entity;
    World* m_world;
    float m_health;
    float m_maxHealth;
    float m_money;
    uint32_t m_flags;
    // Percent of the maximum per second; cooldown in seconds.
    float m_regeneration;
    float m_regenerationCooldown;
    float m_regenerationTimer = 0.0f;
    float m_minDamageThreshold;
    Varn::UnorderedMap<Varn::IdString, float> m_armorMap;
    Varn::Vector<Varn::IdString> m_damageTypes;
    float m_healthGivePercentage;
    Varn::IdString m_healthGiveEffect;
    float m_healthGiveStart;
    float m_healthGiveEnd;
    Varn::IdString m_healthbarMaterial;
    Varn::IdString m_statisticType;
    // Kept by the health memory manager; null when the component had no
    // destruction levels, or no regeneration.
    DestructionLevelTracker* m_destructionState = nullptr;
    RegenerationTracker* m_regenerationDriver = nullptr;
};

// Shows the regeneration of one health record: its effect while health
// grows, its end effect once when the health is full.
class RegenerationTracker
{
public:
    // A running effect is an effect of the record's entity: it goes with
    // the entity's effects.
    RegenerationTracker(HealthInstance* record, const HealthComp& health);
    RegenerationTracker(const RegenerationTracker&) = delete;
    RegenerationTracker& operator=(const RegenerationTracker&) = delete;

    // One regeneration step of the record (nothing while it is dead or has
    // no health left).
    void Update(float dt);

    HealthInstance* m_record;
    Varn::Entity m_effectEntity;
    Varn::IdString m_regenerationEffect;
    Varn::IdString m_endEffect;

private:
    // An effect on the record's entity, kept out of saves.
    Varn::Entity CreateEffect(Varn::IdString blueprint) const;
};

// One destruction level as the health manager tracks it.
struct DestructionLevelEntry
{
    Varn::IntrusivePtr<DestructionLevel> m_level;
    int32_t m_state[3] = {0, 0, 0};
    // Bits 0 and 1: the level's tracking flags; bit 2: only the first
    // sub-mesh takes the destroyed material.
    uint8_t m_flags = 0;
    // The hash of the level's name.
    uint32_t m_nameHash = 0;

    static constexpr uint8_t FLAG_FIRST_SUBMESH_ONLY = 0x4;
    // The render queue group of a destroyed-state mesh.
    static constexpr uint8_t DESTROYED_QUEUE_GROUP = 55;

    // Tracking bit of m_flags: the level's delay has run and it completed.
    static constexpr uint8_t FLAG_COMPLETED = 0x2;

    // Puts the level's destroyed-state mesh and material on the entity; a
    // damage highlight the entity shows survives the change of mesh.
    void ApplyLook(Varn::Entity entity, World* world) const;

    bool IsReached() const noexcept { return m_state[0] != 0; }
    bool IsCompleted() const noexcept { return (m_flags & FLAG_COMPLETED) != 0; }
    float GetTimer() const noexcept;
};

// The destruction levels of one health record.
class DestructionLevelTracker
{
public:
    static constexpr uint8_t FLAG_ENABLED = 0x1;
    static constexpr uint8_t FLAG_EFFECTS = 0x2;
    static constexpr uint8_t FLAG_ZERO_LEVEL = 0x4;
    static constexpr uint8_t FLAG_FIRST_SUBMESH_ONLY = 0x8;

    DestructionLevelTracker(Varn::Allocator* allocator, HealthInstance* record, const HealthComp& health);

    void Enable() noexcept { m_flags |= FLAG_ENABLED; }
    void Disable() noexcept { m_flags &= static_cast<uint8_t>(~FLAG_ENABLED); }
    void DisableEffects() noexcept { m_flags &= static_cast<uint8_t>(~FLAG_EFFECTS); }
    bool IsEnabled() const noexcept { return (m_flags & FLAG_ENABLED) != 0; }

    // Into the component of a stored world: override_only_first_submesh, and
    // copies of the tracked levels with their run-time state.
    void WriteBack(HealthComp& health) const;

    // One frame of the levels while enabled, at the record's health ratio: a
    // level the ratio falls to is reached (channel 110 names it to the
    // entity's script; its state-change effects start) and, once its delay
    // has run, completes (its destroyed-state effects start, its event goes
    // as a destroy request with effects only, and its look goes on). A level
    // the ratio rises above again is left, and the look of the last
    // completed level still reached, or else the blueprint's own, comes back.
    void Update(float dt);

    HealthInstance* m_record;
    Varn::Vector<DestructionLevelEntry> m_entries;
    uint8_t m_flags;

private:
    // Whether effects show: the flag, and not a level that skips them in a
    // game of more than one player.
    bool ShowsEffects(const DestructionLevel& level) const;
    void RestoreLook() const;
};
} // namespace Tarvik
