#pragma once
// The health manager and its store: the health record of every damageable
// entity, the damage records queued against them, the running areas and
// shock waves of damage patterns, and the destroy and wreck requests that
// turn deaths into explosions, debris, removal and kill rewards.
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
namespace Math
{
struct Transform;
}
} // namespace Varn

namespace Tarvik
{
class AreaDamageInstance;
class DamageOwner;
class DamagePattern;
class DamageInstance;
class DebrisManager;
class DestructionLevelTracker;
class HealthInstance;
class RegenerationTracker;
class ShockWaveInstance;
class SlowdownTracker;
class World;
template <class Record>
class DamageRecordPool;

// The health store: the health record of every registered entity with its
// destruction state and regeneration driver, and the damage records at
// work, each kind taken from its pool.
class HealthMemMgr
{
public:
    explicit HealthMemMgr(World* world);
    ~HealthMemMgr();
    HealthMemMgr(const HealthMemMgr&) = delete;
    HealthMemMgr& operator=(const HealthMemMgr&) = delete;

    // The entity's record from the component, with a destruction state when
    // the component has levels and a regeneration driver when its
    // regeneration is above 0. An entity that already has a record keeps it
    // and the component is not read.
    HealthInstance* Add(Varn::Entity entity, const HealthComp& health);
    // As Add, but a record the entity had is replaced by a new one.
    HealthInstance* Create(Varn::Entity entity, const HealthComp& health);
    HealthInstance* Find(uint32_t entity) const;
    // The record, its state and driver, and its slowdowns go; false when the
    // entity had no record. Damage queued against the entity stays and is
    // ignored by the damage step.
    bool Remove(uint32_t entity);
    size_t GetSize() const noexcept { return m_records.size(); }
    const Varn::Map<uint32_t, Varn::UniquePtr<HealthInstance>>& GetRecords() const noexcept
    {
        return m_records;
    }
    const Varn::Vector<RegenerationTracker*>& GetRegenerationDrivers() const noexcept { return m_drivers; }
    const Varn::Vector<DestructionLevelTracker*>& GetDestructionStates() const noexcept { return m_states; }

    // The entity's slowdown list, made when it has none.
    SlowdownTracker& GetOrCreateSlowdownList(Varn::Entity entity);
    // A timed record from the pool, copied from the values and appended to
    // the entity's list (the first record makes the list); null when the
    // pool has no room.
    DamageInstance* AddRecord(Varn::Entity entity, const DamageInstance& values);
    SlowdownTracker* FindSlowdownList(uint32_t entity) const;
    const Varn::Map<uint32_t, Varn::UniquePtr<SlowdownTracker>>& GetSlowdownLists() const noexcept
    {
        return m_slowdowns;
    }
    void RemoveSlowdownList(uint32_t entity);

    DamageRecordPool<DamageInstance>& GetDamagePool() noexcept { return *m_damagePool; }
    DamageRecordPool<AreaDamageInstance>& GetAreaPool() noexcept { return *m_areaPool; }
    DamageRecordPool<ShockWaveInstance>& GetWavePool() noexcept { return *m_wavePool; }
    // The direct damage records in processing order (instant ones and those
    // acting over a time), running areas and running waves.
    Varn::Vector<DamageInstance*>& GetPendingDamage() noexcept { return m_pendingDamage; }
    Varn::Vector<AreaDamageInstance*>& GetAreas() noexcept { return m_areas; }
    Varn::Vector<ShockWaveInstance*>& GetWaves() noexcept { return m_waves; }

private:
    World* m_world;
    Varn::Map<uint32_t, Varn::UniquePtr<HealthInstance>> m_records;
    Varn::Vector<RegenerationTracker*> m_drivers;
    Varn::Vector<DestructionLevelTracker*> m_states;
    Varn::UniquePtr<DamageRecordPool<DamageInstance>> m_damagePool;
    Varn::UniquePtr<DamageRecordPool<AreaDamageInstance>> m_areaPool;
    Varn::UniquePtr<DamageRecordPool<ShockWaveInstance>> m_wavePool;
    Varn::Map<uint32_t, Varn::UniquePtr<SlowdownTracker>> m_slowdowns;
    Varn::Vector<DamageInstance*> m_pendingDamage;
    Varn::Vector<AreaDamageInstance*> m_areas;
    Varn::Vector<ShockWaveInstance*> m_waves;
};

// A request to destroy an entity, written by gameplay code to event channel
// 102 and carried out by the health manager: the key of the destroy pattern
// to play (the killing damage type, or a fixed one such as "default") and
// what to do.
struct DestroyRequestRecord
{
    static constexpr uint32_t CHANNEL = 102;
    // Bits of flags.
    static constexpr uint32_t REMOVE = 0x1;
    static constexpr uint32_t EFFECTS = 0x2;
    uint32_t entity;
    uint32_t key;
    // Only the low byte (the first in the record) holds flags; the other
    // three are padding, which readers never look at.
    uint32_t flags;
};
static_assert(sizeof(DestroyRequestRecord) == 12, "destroy requests are 12 bytes");

// A request to turn an entity into a falling physics wreck, written to event
// channel 101 and carried out by the health manager: the initial velocity
// (applied as an impulse), whether it also spins, the wreck's mass and its
// physics material.
struct WreckRequestRecord
{
    static constexpr uint32_t CHANNEL = 101;
    // Bit of flags: a turning impulse of a tenth of the velocity as well.
    static constexpr uint8_t SPIN = 0x1;
    uint32_t entity;
    float velocity[3];
    uint8_t flags;
    uint8_t padding[3];
    float mass;
    uint32_t material;
};
static_assert(sizeof(WreckRequestRecord) == 28, "wreck requests are 28 bytes");

// Events pass 0 drops the records of destroyed entities, pass 1 carries out
// the wreck and destroy requests. The update is the damage step.
class HealthManager : public GameplayManager
{
public:
    using Vec3 = Varn::Math::Vector3<float>;
    using OwnerRef = Varn::IntrusivePtr<Varn::RefCounter>;

    // Seconds between two ticks of a running area.
    static constexpr float AREA_TICK = 0.2f;

    // Reads "money_multiplayer_factor" (0.7 by default) once.
    HealthManager(World* world, DebrisManager* debris);
    ~HealthManager() override;
    // A HealthComp of the store becomes the entity's record and leaves the
    // store; a blueprint's is read where it stands.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // The entity's record when it has one, else one made from the component.
    HealthInstance* CreateRecord(Varn::Entity entity, const HealthComp& health);
    // The entity's record, or null.
    HealthInstance* GetHealth(uint32_t entity) const;
    // The entity's record and everything kept with it go.
    void Unregister(uint32_t entity);
    // A game is saved: every record back into its entity's HealthComp of the
    // state (made when missing).
    void WriteBack(Varn::EntitiesState& state) const;

    // Pass 0: HandleEvents; pass 1: ProcessEvents.
    void Events(uint32_t pass) override;
    // Empties channel 109 (read by now) and drops the records of the
    // entities channel 0 names as destroyed.
    void HandleEvents(Varn::EventManager& events);
    // Every wreck request of channel 101 in order (ChangeToWreck), then every
    // destroy request of channel 102 whose entity still lives by its
    // generation (DestroyEntity); both channels are emptied.
    void ProcessEvents(Varn::EventManager& events);
    // Plays the entity's destroy pattern of the key (else its "default" one):
    // with effects its explosion effect, then the pattern's damage, with
    // remove its physics bodies go (unless a behaviour finishes the
    // destruction itself), then its debris; with remove the entity goes as
    // well, pattern or not.
    void DestroyEntity(Varn::Entity entity, Varn::IdString key, bool remove, bool effects);
    // Turns the entity into a dynamic physics wreck of its blueprint's last
    // physics mesh, in the group "wreck", with the material (the default one
    // when the material table lacks it), pushed by the velocity (and turned
    // by a tenth of it with spin); its weapons, turrets and damage highlight
    // go, its script hears FallingDownMsg, it stops moving and is kept out of
    // saves. A blueprint without physics leaves the entity as it was; one
    // without shapes or a loaded mesh removes it.
    void ChangeToWreck(Varn::Entity entity, const Varn::Math::Vector3<float>& velocity, bool spin, float mass,
                       Varn::IdString material);
    // The kill money shared among the players: each gets money / players
    // times the mission's money-from-units modifier (times
    // "money_multiplayer_factor" with more than one player).
    void GiveKillReward(float money, Varn::Entity killed);
    // The kill counted in the statistics of the owner's player (every
    // player's when the owner is no player's); "prop" counts a destroyed prop.
    void RecordKill(Varn::Entity killed, Varn::IdString statisticType, const DamageInstance& record);

    // The damage step, in order: direct damage records, running areas,
    // running waves, regeneration drivers, slowdown lists (an empty one goes).
    void Update(float dt, float realDt, uint32_t pass) override;
    // One record applied once (amount times dt for a record acting over a
    // time): shields, armour, the damage reports and, when the health runs
    // out, the kill. Answers the damage dealt.
    float ProcessDamage(float dt, const DamageInstance& record);
    // A killed entity's end: the script hears of it (channel 107) when the
    // entity destroys itself, else a destroy request goes to channel 102.
    void RequestDestroy(Varn::Entity entity, Varn::IdString type, bool remove, bool effects, float ratio);

    // What one hit does: on a valid entity its direct damage, its damage
    // over a time (one of the same key already at work on the entity gets
    // the longer window and starts again, and nothing more of the pattern
    // acts) and its slowdown; then an area per damage part when the pattern
    // has an Area, and a wave per damage part when it has a ShockWave, each
    // started at the position with the team value and the owner.
    void ApplyDamagePattern(Varn::Entity entity, const Varn::Math::Vector3<float>& position,
                            const DamagePattern& pattern, float factor, uint32_t team, const OwnerRef& owner);
    // A damage record queued for the next damage step and attached to the
    // target with the owner (none when null); null when no record could be
    // made.
    DamageInstance* QueueDamageRecord(Varn::Entity target, uint32_t kind, float amount, float duration,
                                    Varn::IdString type, Varn::IdString effect, const OwnerRef& owner);
    // Direct damage of the type (kind DAMAGE, instant, no effect).
    void QueueDamage(uint32_t entity, float amount, Varn::IdString type, const OwnerRef& owner = OwnerRef());
    // One instant record of the kind processed at once, as the damage step
    // would; answers the damage dealt.
    virtual float ApplyDamage(Varn::Entity entity, float amount, Varn::IdString type, uint32_t kind);

    // One tick of an area: every entity with health in its radius takes the
    // area's damage (an explosion's falls off with the distance to the
    // entity's shape).
    void TickArea(AreaDamageInstance& area);
    // One step of a wave; true when it has finished.
    // Grows the wave's ring by the step and gathers the entities within it
    // around its centre (its target while that lives); false without a
    // world to look in.
    bool GrowShockWave(float dt, ShockWaveInstance& wave, Varn::Math::Vector3<float>& centre,
                       Varn::Vector<Varn::Entity>& found);
    bool UpdateShockWave(float dt, ShockWaveInstance& wave);
    bool UpdateEmpShockWave(float dt, ShockWaveInstance& wave);
    // The damage of an area or wave handed to one victim, scaled.
    void DamageFromInstance(Varn::Entity victim, const DamageInstance& instance, float scale);
    // Has the effect service spawn the effect at the position, facing along
    // the direction.
    void SpawnSplashEffect(Varn::IdString effect, const Vec3& position, const Vec3& direction);

    DebrisManager* GetDebrisManager() const noexcept { return m_debris; }
    HealthMemMgr& GetHealthMemMgr() noexcept { return *m_store; }
    // What the money for destroyed units is multiplied by (the difficulty's).
    float GetMoneyFromUnitsFactor() const noexcept { return m_moneyFromUnitsFactor; }
    void SetMoneyFromUnitsFactor(float factor) noexcept { m_moneyFromUnitsFactor = factor; }
    float GetMoneyMultiplayerFactor() const noexcept { return m_moneyMultiplayerFactor; }

protected:
    // Hooks of the pattern's records on their way into the store: an
    // instant damage, a damage over a time, a slowdown, an area, a wave.
    virtual void OnDamageRecord(const DamageInstance& record);
    virtual void OnAreaRecord(const AreaDamageInstance& record);
    virtual void OnWaveRecord(const ShockWaveInstance& record);

private:
    // The explosion of a destroyed entity, free in the world, on the entity's team.
    void SpawnExplosion(Varn::Entity entity, Varn::IdString effect, const Varn::Math::Transform& transform);
    // The centre entity of an area or a wave at the position, kept out of
    // saves; the invalid id for a blueprint that is not loaded.
    Varn::Entity StartEffect(Varn::IdString blueprint, const Vec3& position, uint32_t team);
    // Whether the blueprint is loaded; a missing one is logged once.
    bool IsBlueprintKnown(Varn::IdString blueprint);
    void UpdatePendingDamage(float dt);
    void UpdateAreas(float dt);
    void UpdateWaves(float dt);
    // Whether a running area or wave may hit the entity: not its centre or
    // its excluded entity, of its target types, and not on its side.
    bool MayHit(Varn::Entity candidate, Varn::Entity centre, Varn::Entity excluded, uint32_t team,
                const TargetMask& targets) const;
    // The end of a direct record: its effect, owner and storage go.
    void FinishRecord(DamageInstance* record);
    // The kill of step 8 of ProcessDamage.
    void Kill(HealthInstance& health, const DamageInstance& record, float dealt, float dt);

    DebrisManager* m_debris;
    float m_moneyFromUnitsFactor = 1.0f;
    float m_moneyMultiplayerFactor = 0.7f;
    Varn::UniquePtr<HealthMemMgr> m_store;
    Varn::Vector<Varn::Entity> m_scratch;
    // Blueprints found missing, each logged once.
    Varn::Vector<uint32_t> m_missingBlueprints;
    Varn::IdString m_emp{"emp"};
    Varn::IdString m_gravity{"gravity"};
    Varn::IdString m_fallingDown{"falling_down"};
    Varn::IdString m_fire{"fire"};
};
} // namespace Tarvik
