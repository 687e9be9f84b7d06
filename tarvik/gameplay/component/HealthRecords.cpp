// The run-time health records and the damage records made from damage
// patterns.
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "tarvik/gameplay/LimitedValue.h"
#include "tarvik/gameplay/LogicTime.h"
#include "varn/HashString.h"
#include "varn/IdString.h"

#include <boost/functional/hash.hpp>

#include <cstring>

namespace Tarvik
{
namespace
{
float HealthRecordClamp(float value, float maximum)
{
    if (value > maximum)
        value = maximum;
    return value > 0.0f ? value : 0.0f;
}
} // namespace

HealthInstance::HealthInstance(Varn::Allocator* allocator, World* world, Varn::Entity entity,
                           const HealthComp& health)
    : m_allocator(allocator), m_entity(entity), m_world(world), m_health(health.m_health),
      m_maxHealth(health.m_maxHealth), m_money(health.m_money), m_flags(0),
      m_regeneration(health.m_regeneration), m_regenerationCooldown(health.m_regenerationCooldown),
      m_minDamageThreshold(health.m_minDamageThreshold), m_armorMap(health.m_armorMap),
      m_damageTypes(health.m_damageVec), m_healthGivePercentage(health.m_onHealthGivePercentage),
      m_healthGiveEffect(health.m_onHealthGivePercentageEffect), m_healthGiveStart(GetLogicTime()),
      m_healthGiveEnd(m_healthGiveStart + HEALTH_GIVE_INTERVAL),
      m_healthbarMaterial(health.m_healthbarMaterial), m_statisticType(health.m_statisticType)
{
    m_armorMap.max_load_factor(health.m_armorMap.max_load_factor());
    if (health.m_isManual)
        m_flags |= FLAG_MANUAL;
    if (health.m_isDead)
        m_flags |= FLAG_DEAD;
    if (health.m_isImmortal)
        m_flags |= FLAG_IMMORTAL;
    if (health.m_isShield)
        m_flags |= FLAG_SHIELD;
    if (health.m_damageHighlight)
        m_flags |= FLAG_DAMAGE_HIGHLIGHT;
    if (health.m_isFlammable)
        m_flags |= FLAG_FLAMMABLE;
    if (health.m_regeneration > 0.0f)
        m_flags |= FLAG_REGENERATION;
}

float HealthInstance::GetArmorFactor(Varn::IdString type) const
{
    if (!m_damageTypes.empty())
    {
        bool listed = false;
        for (const Varn::IdString& listedType : m_damageTypes)
            listed = listed || listedType == type;
        if (!listed)
            return 0.0f;
        const auto found = m_armorMap.find(type);
        return found != m_armorMap.end() ? found->second : 1.0f;
    }
    if (!m_armorMap.empty())
    {
        auto found = m_armorMap.find(type);
        if (found == m_armorMap.end())
            found = m_armorMap.find(Varn::IdString("default"));
        return found != m_armorMap.end() ? found->second : 1.0f;
    }
    return 1.0f;
}

float HealthInstance::GetDamageAfterArmor(float amount, Varn::IdString type) const
{
    if ((m_flags & FLAG_IMMORTAL) != 0)
        return 0.0f;
    // A type the record is immune to deals nothing, whatever the amount: an
    // infinite amount times 0 would make the health NaN.
    const float factor = GetArmorFactor(type);
    if (factor == 0.0f)
        return 0.0f;
    const float damage = amount * factor;
    return m_minDamageThreshold > damage ? 0.0f : damage;
}

float HealthInstance::GetHealthAfterDamage(float amount, Varn::IdString type) const
{
    return m_health - GetDamageAfterArmor(amount, type);
}

void HealthInstance::ApplyDamage(float amount)
{
    m_health = HealthRecordClamp(m_health - amount, m_maxHealth);
    m_regenerationTimer = m_regenerationCooldown;
}

bool HealthInstance::UpdateRegeneration(float dt)
{
    m_regenerationTimer -= dt;
    if (m_regenerationTimer > 0.0f)
        return false;
    if (!(m_health < m_maxHealth))
        return false;
    m_health = HealthRecordClamp(m_health + m_regeneration / 100.0f * dt * m_maxHealth, m_maxHealth);
    m_regenerationTimer = 0.0f;
    return true;
}

bool HealthInstance::AddPercentageOfMaximum(float percent)
{
    if (m_health >= m_maxHealth)
        return false;
    const float wanted = percent / 100.0f;
    const float missing = 1.0f - m_health / m_maxHealth;
    float share = wanted > missing ? missing : wanted;
    if (share < 0.0f)
        share = 0.0f;
    m_health += m_maxHealth * share;
    return true;
}

bool HealthInstance::AddUnitsUpToMaximum(float units)
{
    if (m_health >= m_maxHealth)
        return false;
    const float missing = m_maxHealth - m_health;
    float added = units > missing ? missing : units;
    if (added < 0.0f)
        added = 0.0f;
    m_health += added;
    return true;
}

bool HealthInstance::GiveHealth(float& gained)
{
    const float now = GetLogicTime();
    if (now < m_healthGiveEnd || !(m_health < m_maxHealth))
        return false;
    const float length = m_healthGiveEnd - m_healthGiveStart;
    m_healthGiveStart = now;
    m_healthGiveEnd = now + length;
    const float before = m_health;
    AddPercentageOfMaximum(m_healthGivePercentage);
    gained = m_health - before;
    return true;
}

void HealthInstance::SetMaximum(float maximum)
{
    LimitedValue health(m_health, m_maxHealth);
    health.SetMaximum(maximum);
    m_health = health.GetCurrent();
    m_maxHealth = health.GetMaximum();
}

void HealthInstance::SetHealth(float health)
{
    LimitedValue value(m_health, m_maxHealth);
    value.SetCurrent(health);
    m_health = value.GetCurrent();
}

void HealthInstance::WriteBack(HealthComp& health) const
{
    health.m_health = m_health;
    health.m_maxHealth = m_maxHealth;
    health.m_money = m_money;
    health.m_minDamageThreshold = m_minDamageThreshold;
    health.m_statisticType = m_statisticType;
    health.m_regeneration = m_regeneration;
    health.m_regenerationCooldown = m_regenerationCooldown;
    health.m_flags = m_flags;
    health.m_onHealthGivePercentage = m_healthGivePercentage;
    health.m_onHealthGivePercentageEffect = m_healthGiveEffect;
    health.m_isManual = (m_flags & FLAG_MANUAL) != 0;
    health.m_isDead = (m_flags & FLAG_DEAD) != 0;
    health.m_isImmortal = (m_flags & FLAG_IMMORTAL) != 0;
    health.m_isShield = (m_flags & FLAG_SHIELD) != 0;
    health.m_damageHighlight = (m_flags & FLAG_DAMAGE_HIGHLIGHT) != 0;
    health.m_isFlammable = (m_flags & FLAG_FLAMMABLE) != 0;
}

DestructionLevelTracker::DestructionLevelTracker(Varn::Allocator*, HealthInstance* record, const HealthComp& health)
    : m_record(record), m_flags(FLAG_ENABLED | FLAG_EFFECTS)
{
    const uint8_t firstSubmesh = health.m_overrideOnlyFirstSubmesh ? 0x4 : 0x0;
    if (health.m_overrideOnlyFirstSubmesh)
        m_flags |= FLAG_FIRST_SUBMESH_ONLY;
    for (const Varn::IntrusivePtr<DestructionLevel>& level : health.m_destructionLevels)
    {
        if (!level)
            continue;
        if (level->m_health == 0)
            m_flags |= FLAG_ZERO_LEVEL;
        DestructionLevelEntry entry;
        entry.m_level = level;
        // The level's state, timer and delay, as three words.
        entry.m_state[0] = level->m_state;
        std::memcpy(&entry.m_state[1], &level->m_timer, sizeof(float));
        std::memcpy(&entry.m_state[2], &level->m_delay, sizeof(float));
        entry.m_flags = static_cast<uint8_t>((level->m_trackingFlag1 ? 0x1 : 0) |
                                             (level->m_trackingFlag2 ? 0x2 : 0) | firstSubmesh);
        // Registered with its text: the scripts told of the level read its name.
        entry.m_nameHash = Varn::IdString(level->m_name.c_str()).GetValue();
        m_entries.push_back(entry);
    }
}

void DestructionLevelTracker::WriteBack(HealthComp& health) const
{
    health.m_overrideOnlyFirstSubmesh = (m_flags & FLAG_FIRST_SUBMESH_ONLY) != 0;
    health.m_destructionLevels.clear();
    for (const DestructionLevelEntry& entry : m_entries)
    {
        Varn::IntrusivePtr<DestructionLevel> copy(new DestructionLevel(*entry.m_level));
        copy->m_trackingFlag1 = (entry.m_flags & 0x1) != 0;
        copy->m_trackingFlag2 = (entry.m_flags & 0x2) != 0;
        copy->m_state = entry.m_state[0];
        std::memcpy(&copy->m_timer, &entry.m_state[1], sizeof(float));
        std::memcpy(&copy->m_delay, &entry.m_state[2], sizeof(float));
        health.m_destructionLevels.push_back(copy);
    }
}

uint64_t DamageInstance::MakeKey(float amount, Varn::IdString type)
{
    if (amount == 0.0f)
        amount = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &amount, sizeof(bits));
    std::size_t seed = 0;
    boost::hash_combine(seed, bits);
    boost::hash_combine(seed, type.GetValue());
    return static_cast<uint64_t>(seed);
}

DamageInstance::DamageInstance(uint32_t kind, float amount, float duration, Varn::IdString type,
                           Varn::IdString effect)
    : m_kind(kind), m_amount(amount), m_duration(duration), m_type(type), m_window(duration),
      m_effect(effect), m_key(MakeKey(amount, type))
{
}

DamageInstance::DamageInstance(const DamagePattern::Damage& damage, float factor)
    : DamageInstance(KIND_DAMAGE, damage.m_value * factor, 0.0f, damage.m_type, Varn::IdString())
{
}

DamageInstance::DamageInstance(const DamagePattern::TimeDamage& damage)
    : DamageInstance(KIND_DAMAGE, damage.m_value, damage.m_duration, damage.m_type, damage.m_effect)
{
}

DamageInstance::DamageInstance(const DamagePattern::Slowdown& slowdown)
    : DamageInstance(KIND_SLOWDOWN, slowdown.m_value, slowdown.m_duration, Varn::IdString(), slowdown.m_effect)
{
}

void AreaDamageInstance::TakeArea(const DamagePattern::Area& area)
{
    m_areaType = area.m_type;
    m_areaDuration = area.m_duration;
    m_radius = area.m_radius;
    m_areaEffect = area.m_areaEffect;
    m_splashEffect = area.m_splashEffect;
    m_targetMask = area.m_target;
    m_lifetime = area.m_duration;
}

AreaDamageInstance::AreaDamageInstance(const DamagePattern::Area& area, const DamagePattern::Damage& damage,
                                   float factor)
    : DamageInstance(KIND_AREA_DAMAGE, damage.m_value * factor, 0.0f, damage.m_type, Varn::IdString())
{
    TakeArea(area);
}

AreaDamageInstance::AreaDamageInstance(const DamagePattern::Area& area, const DamagePattern::TimeDamage& damage)
    : DamageInstance(KIND_AREA_DAMAGE, damage.m_value, damage.m_duration, damage.m_type, damage.m_effect)
{
    TakeArea(area);
}

AreaDamageInstance::AreaDamageInstance(const DamagePattern::Area& area, const DamagePattern::Slowdown& slowdown)
    : DamageInstance(slowdown)
{
    TakeArea(area);
}

void ShockWaveInstance::TakeWave(const DamagePattern::ShockWave& wave)
{
    m_waveType = wave.m_type;
    m_speed = wave.m_speed;
    m_radius = wave.m_radius;
    m_waveEffect = wave.m_effect;
    m_targetMask = wave.m_target;
}

ShockWaveInstance::ShockWaveInstance(Varn::Allocator*, const DamagePattern::ShockWave& wave,
                                             const DamagePattern::Damage& damage, float factor)
    : DamageInstance(KIND_AREA_DAMAGE, damage.m_value * factor, 0.0f, damage.m_type, Varn::IdString())
{
    TakeWave(wave);
}

ShockWaveInstance::ShockWaveInstance(Varn::Allocator*, const DamagePattern::ShockWave& wave,
                                             const DamagePattern::TimeDamage& damage)
    : DamageInstance(KIND_AREA_DAMAGE, damage.m_value, damage.m_duration, damage.m_type, damage.m_effect)
{
    TakeWave(wave);
}

ShockWaveInstance::ShockWaveInstance(Varn::Allocator*, const DamagePattern::ShockWave& wave,
                                             const DamagePattern::Slowdown& slowdown)
    : DamageInstance(slowdown)
{
    TakeWave(wave);
}
PatternDamageRecords MakePatternDamageRecords(const DamagePattern& pattern, float factor,
                                              Varn::Allocator* allocator)
{
    PatternDamageRecords records;
    if (pattern.m_damage != nullptr)
        records.m_direct.emplace_back(*pattern.m_damage, factor);
    if (pattern.m_timeDamage != nullptr)
        records.m_direct.emplace_back(*pattern.m_timeDamage);
    if (pattern.m_slowdown != nullptr)
        records.m_direct.emplace_back(*pattern.m_slowdown);
    if (pattern.m_area != nullptr)
    {
        if (pattern.m_damage != nullptr)
            records.m_areas.emplace_back(*pattern.m_area, *pattern.m_damage, factor);
        if (pattern.m_timeDamage != nullptr)
            records.m_areas.emplace_back(*pattern.m_area, *pattern.m_timeDamage);
        if (pattern.m_slowdown != nullptr)
            records.m_areas.emplace_back(*pattern.m_area, *pattern.m_slowdown);
    }
    if (pattern.m_shockWave != nullptr)
    {
        if (pattern.m_damage != nullptr)
            records.m_waves.emplace_back(allocator, *pattern.m_shockWave, *pattern.m_damage, factor);
        if (pattern.m_timeDamage != nullptr)
            records.m_waves.emplace_back(allocator, *pattern.m_shockWave, *pattern.m_timeDamage);
        if (pattern.m_slowdown != nullptr)
            records.m_waves.emplace_back(allocator, *pattern.m_shockWave, *pattern.m_slowdown);
    }
    return records;
}
} // namespace Tarvik
