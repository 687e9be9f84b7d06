// The world effects manager's time warps: the records that slow the world
// and grade the scene's colours, their fades and their blend.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
constexpr float BLOOM_SCALE_MAX = 10.0f;

// How strongly the record acts at its timer: 0 before its delay is over,
// then its fade-in ramp, and its fade-out ramp in the last fade_out_time
// seconds of its duration.
float TimeWarpWeight(const TimeWarpComp& record)
{
    const float t = record.m_timer - record.m_delay;
    if (t < 0.0f)
        return 0.0f;
    float weight = 1.0f;
    if (record.m_fadeInTime > 0.0f && t < record.m_fadeInTime)
        weight = t / record.m_fadeInTime;
    if (record.m_fadeOutTime > 0.0f && t > record.m_duration - record.m_fadeOutTime)
        weight = std::min(weight, (record.m_duration - t) / record.m_fadeOutTime);
    return std::min(std::max(weight, 0.0f), 1.0f);
}
} // namespace

void WorldFxManager::SetTimeWarp(uint32_t entity, const TimeWarpComp& record)
{
    m_timeWarps[entity] = record;
}

TimeWarpComp* WorldFxManager::FindTimeWarp(uint32_t entity)
{
    const auto found = m_timeWarps.find(entity);
    return found == m_timeWarps.end() ? nullptr : &found->second;
}

void WorldFxManager::RemoveTimeWarp(uint32_t entity)
{
    m_timeWarps.erase(entity);
}

void WorldFxManager::UpdateTimeWarps(float dt)
{
    // The step's dt is slowed by the warps themselves: their own clocks run
    // in unscaled time. A stopped world advances none of them.
    const float worldFactor = m_world != nullptr ? m_world->GetTimeFactor() : 1.0f;
    const float unscaled = worldFactor > 0.0f ? dt / worldFactor : 0.0f;

    TimeWarpBlend blend;
    Varn::Vector<uint32_t> expired;
    for (auto& entry : m_timeWarps)
    {
        TimeWarpComp& record = entry.second;
        record.m_timer += unscaled;
        if (record.m_timer - record.m_delay >= record.m_duration)
        {
            expired.push_back(entry.first);
            continue;
        }
        const float w = TimeWarpWeight(record);
        if (w <= 0.0f)
            continue;
        blend.desaturation = std::max(blend.desaturation, w * record.m_desaturation);
        blend.brightness += w * (record.m_brightness - 1.0f);
        blend.contrast += w * (record.m_contrast - 1.0f);
        blend.bloomScale = std::max(blend.bloomScale, 1.0f + w * (record.m_bloomScale - 1.0f));
        const float factor = 1.0f - w + w * record.m_timeFactor;
        blend.timeFactor = std::min(blend.timeFactor, std::min(std::max(factor, 0.0f), 1.0f));
    }
    blend.bloomScale = std::min(blend.bloomScale, BLOOM_SCALE_MAX);
    m_timeWarpBlend = blend;

    // The records go before their entities: destroying one may reach back here.
    for (const uint32_t entity : expired)
        m_timeWarps.erase(entity);
    if (m_world == nullptr)
        return;
    LifeTimeManager* lifetimes = m_world->GetLifeTimeManager();
    for (const uint32_t entity : expired)
    {
        if (lifetimes != nullptr && lifetimes->Find(entity) != nullptr)
            continue;
        if (m_world->IsEntityAlive(Varn::Entity(entity)))
            m_world->DestroyEntity(Varn::Entity(entity));
    }
    m_world->SetTimeFactor(blend.timeFactor);
}
} // namespace Tarvik
