// The world effects manager's time warps: the records that slow the world
// and grade the scene's colours, their fades and their blend, and the
// command that hands the blend to the render thread.
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/graphics/PostProcessParams.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <OgreGpuProgramParams.h>
#include <OgreVector.h>

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
constexpr float BLOOM_SCALE_MAX = 10.0f;

float ClampWarp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

// How strongly the record acts a seconds after its delay: its fade-out ramp
// in the last fade_out_time seconds of its duration, else its fade-in ramp.
float TimeWarpWeight(const TimeWarpComp& record, float a)
{
    if (record.m_fadeOutTime > record.m_duration - a)
        return record.m_fadeOutTime > 0.0f ? (record.m_duration - a) / record.m_fadeOutTime : 0.0f;
    if (record.m_fadeInTime > a)
        return record.m_fadeInTime > 0.0f ? a / record.m_fadeInTime : 0.0f;
    return 1.0f;
}

void SetSharedVector(const char* set, const char* name, const Varn::Math::Vector4<float>& value)
{
    const Ogre::GpuSharedParametersPtr found = FindPostProcessParams(set);
    if (!found)
        return;
    try
    {
        found->setNamedConstant(name, Ogre::Vector4(value.x, value.y, value.z, value.w));
    }
    catch (const Ogre::Exception& error)
    {
        if (Varn::enable_logs)
            Varn::Log((std::string(set) + ": " + error.getDescription()).c_str(), VARN_SOURCE, __LINE__);
    }
}
} // namespace

void PostProcessUpdateCmd::Execute(Varn::GraphicsScene& /*scene*/)
{
    SetSharedVector(BLOOM_SHARED_PARAMS, "cBloomParams", m_bloom);
    SetSharedVector(POST_SHARED_PARAMS, "cPostParams", m_post);
}

void WorldFxManager::AddTimeWarp(uint32_t entity, const TimeWarpComp& record)
{
    m_timeWarps[entity] = record;
}

void WorldFxManager::AddBlueprintTimeWarp(uint32_t entity, const Varn::EntityBlueprint& blueprint)
{
    const TimeWarpComp* record = blueprint.FindComponent<TimeWarpComp>();
    if (record == nullptr)
        return;
    if (record->m_disabledInCoop && m_world != nullptr && m_world->GetPlayerCount() > 1)
        return;
    AddTimeWarp(entity, *record);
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
    // in unscaled time.
    const float worldFactor = m_world != nullptr ? m_world->GetTimeFactor() : 1.0f;
    const float unscaled = dt / std::max(worldFactor, MIN_TIME_FACTOR);

    TimeWarpBlend blend;
    Varn::Vector<uint32_t> expired;
    for (auto& entry : m_timeWarps)
    {
        TimeWarpComp& record = entry.second;
        record.m_timer += unscaled;
        if (!(record.m_timer > record.m_delay))
            continue;
        const float a = record.m_timer - record.m_delay;
        const float w = TimeWarpWeight(record, a);
        if (w > 0.0f)
        {
            const float d = w * record.m_desaturation;
            const float b = 1.0f + w * (record.m_brightness - 1.0f);
            const float c = 1.0f + w * (record.m_contrast - 1.0f);
            const float m = 1.0f + w * (record.m_bloomScale - 1.0f);
            const float t = 1.0f - w + w * record.m_timeFactor;
            blend.desaturation = ClampWarp(std::max(blend.desaturation, d), 0.0f, 1.0f);
            blend.brightness = blend.brightness + ClampWarp(b, 0.0f, 2.0f) - 1.0f;
            blend.contrast = blend.contrast + ClampWarp(c, 0.0f, 2.0f) - 1.0f;
            blend.bloomScale = ClampWarp(std::max(blend.bloomScale, m), 0.0f, BLOOM_SCALE_MAX);
            blend.timeFactor = ClampWarp(std::min(blend.timeFactor, t), MIN_TIME_FACTOR, 1.0f);
        }
        if (!(a < record.m_duration))
            expired.push_back(entry.first);
    }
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
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        const BloomParams& bloom = m_world->GetSceneParams().GetBloomParams();
        // A full packet drops the command for this frame.
        proxies->AppendCommand<PostProcessUpdateCmd>(
            Varn::Math::Vector4<float>(bloom.m_minExposure, bloom.m_maxExposure, bloom.m_scale,
                                       bloom.m_threshold),
            Varn::Math::Vector4<float>(blend.desaturation, blend.contrast, blend.brightness - 1.0f, 0.0f));
    }
    m_world->SetTimeFactor(blend.timeFactor);
}
} // namespace Tarvik
