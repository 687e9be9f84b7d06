#pragma once
// Damage on its way to one entity, made from the parts of a damage pattern:
// direct damage, damage over a time and slowdowns, and the area and shock-wave
// records that carry a pattern's area and wave.
#include "varn/Allocator.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <new>
#include <utility>

namespace Varn
{
class Allocator;
}

namespace Tarvik
{
class World;

class DamageInstance
{
public:
    // Kinds.
    static constexpr uint32_t KIND_DAMAGE = 1;
    static constexpr uint32_t KIND_AREA_DAMAGE = 2;
    static constexpr uint32_t KIND_SLOWDOWN = 4;

    // Damage at once: the part's value times the factor.
    DamageInstance(const DamagePattern::Damage& damage, float factor);
    DamageInstance(const DamagePattern::TimeDamage& damage);
    DamageInstance(const DamagePattern::Slowdown& slowdown);
    DamageInstance(uint32_t kind, float amount, float duration, Varn::IdString type, Varn::IdString effect);

    // The identity of amount and type: boost's hash-combine of the amount's
    // bits (a negative zero counts as zero) and the type.
    static uint64_t MakeKey(float amount, Varn::IdString type);

    // The record is aimed at the target and takes its own reference to the
    // owner. A tower's damage (an owner of no player) is scaled by the owner
    // entity's damage handicap; the record's effect shows on the target
    // unless it already shows it, and "fire" burns only what is flammable or
    // flashes when hit.
    void Attach(World* world, Varn::Entity target, const Varn::IntrusivePtr<Varn::RefCounter>& owner);

    Varn::Entity m_target;
    uint32_t m_kind;
    float m_amount;
    float m_duration;
    Varn::IdString m_type;
    float m_elapsed = 0.0f;
    float m_window;
    Varn::IdString m_effect;
    // Who caused the damage.
    Varn::IntrusivePtr<Varn::RefCounter> m_owner;
    uint64_t m_key;
};

class AreaDamageInstance : public DamageInstance
{
public:
    static constexpr float TICK_INTERVAL = 0.2f;

    AreaDamageInstance(const DamagePattern::Area& area, const DamagePattern::Damage& damage, float factor);
    AreaDamageInstance(const DamagePattern::Area& area, const DamagePattern::TimeDamage& damage);
    AreaDamageInstance(const DamagePattern::Area& area, const DamagePattern::Slowdown& slowdown);

    uint32_t m_areaType;
    float m_areaDuration;
    float m_radius;
    Varn::IdString m_areaEffect;
    Varn::IdString m_splashEffect;
    TargetMask m_targetMask;
    float m_areaElapsed = 0.0f;
    float m_lifetime;
    // Starts at the interval, so the area acts at its first step.
    float m_tickTimer = TICK_INTERVAL;
    float m_tickInterval = TICK_INTERVAL;
    // The entity hit directly, which the area never damages.
    Varn::Entity m_source;
    // Where the area was started and the team it was started with: they
    // stand in for its centre entity when that could not be made.
    Varn::Math::Vector3<float> m_centre;
    uint32_t m_team = 0;

private:
    void TakeArea(const DamagePattern::Area& area);
};

class ShockWaveInstance : public DamageInstance
{
public:
    ShockWaveInstance(Varn::Allocator* allocator, const DamagePattern::ShockWave& wave,
                          const DamagePattern::Damage& damage, float factor);
    ShockWaveInstance(Varn::Allocator* allocator, const DamagePattern::ShockWave& wave,
                          const DamagePattern::TimeDamage& damage);
    ShockWaveInstance(Varn::Allocator* allocator, const DamagePattern::ShockWave& wave,
                          const DamagePattern::Slowdown& slowdown);

    uint32_t m_waveType;
    float m_speed;
    float m_radius;
    Varn::IdString m_waveEffect;
    TargetMask m_targetMask;
    Varn::Entity m_source;
    Varn::Math::Vector3<float> m_centre;
    uint32_t m_team = 0;
    float m_previousRadius = 0.0f;
    float m_currentRadius = 0.0f;
    // Each entity is hit once.
    Varn::Vector<Varn::Entity> m_hitEntities;

private:
    void TakeWave(const DamagePattern::ShockWave& wave);
};
// The records one application of a pattern makes, in the health manager's
// order: the direct records (Damage with the factor, TimeDamage, Slowdown);
// with an Area, an area record for each of those parts in the same order;
// with a ShockWave, a shock-wave record for each.
struct PatternDamageRecords
{
    Varn::Vector<DamageInstance> m_direct;
    Varn::Vector<AreaDamageInstance> m_areas;
    Varn::Vector<ShockWaveInstance> m_waves;
};
PatternDamageRecords MakePatternDamageRecords(const DamagePattern& pattern, float factor,
                                              Varn::Allocator* allocator);

// Storage for records of one type: records are taken from it and given back,
// their storage kept for the next.
template <class Record>
class DamageRecordPool
{
public:
    DamageRecordPool() = default;
    ~DamageRecordPool()
    {
        for (void* memory : m_free)
            Varn::AllocatorCore::Instance()->Deallocate(memory);
    }
    DamageRecordPool(const DamageRecordPool&) = delete;
    DamageRecordPool& operator=(const DamageRecordPool&) = delete;

    template <class... Args>
    Record* Acquire(Args&&... args)
    {
        void* memory = nullptr;
        if (!m_free.empty())
        {
            memory = m_free.back();
            m_free.pop_back();
        }
        else
            memory = Varn::AllocatorCore::Instance()->Allocate(sizeof(Record), 16);
        if (memory == nullptr)
            return nullptr;
        ++m_live;
        return new (memory) Record(std::forward<Args>(args)...);
    }
    // Destroys the record (its owner reference, mask and lists go with it).
    void Release(Record* record)
    {
        if (record == nullptr)
            return;
        record->~Record();
        m_free.push_back(record);
        --m_live;
    }
    size_t GetLiveCount() const noexcept { return m_live; }

private:
    Varn::Vector<void*> m_free;
    size_t m_live = 0;
};

// The slowdowns acting on one entity. Its speed factor is 1 less the
// strongest of them.
class SlowdownTracker
{
public:
    // The records come from, and go back to, the pool.
    SlowdownTracker(DamageRecordPool<DamageInstance>* pool, World* world, Varn::Entity entity);
    // Removes each record's effect when the entity carries exactly one of
    // it, gives the records back and restores the entity's speed.
    ~SlowdownTracker();
    SlowdownTracker(const SlowdownTracker&) = delete;
    SlowdownTracker& operator=(const SlowdownTracker&) = delete;

    // Appends a slowdown record and applies the new speed factor.
    void Add(DamageInstance* record);
    // Ages the records by dt; those whose time ran out go back to the pool
    // (their effects removed as by the destructor).
    void Update(float dt);
    bool IsEmpty() const noexcept { return m_records.empty(); }
    // 1 less the largest amount; 1 when empty.
    float GetSpeedFactor() const;

    Varn::Entity m_entity;
    World* m_world;
    Varn::Vector<DamageInstance*> m_records;

private:
    void ApplySpeedFactor(float factor) const;
    void Drop(DamageInstance* record) const;

    DamageRecordPool<DamageInstance>* m_pool;
};
} // namespace Tarvik
