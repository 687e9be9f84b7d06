// The field registrations of the ammunition definitions: the shots, missiles,
// beams, flames, bombs and flak of the weapons, with their swarm, shock-wave
// and aim patterns.
#include "varn/entity/game/AmmoDef.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
// The keys every ammunition class reads.
template <class Def>
TypeDesc* RegisterAmmoCommon()
{
    // Linked to the field-less AmmoDef only, so that a blueprint may name the
    // class where an AmmoDef is held; the key set stays the class's own.
    TypeDesc* type = TypeRegistry::Get().GetOrRegister<Def>();
    type->m_base = TypeRegistry::Get().GetOrRegister<Tarvik::AmmoDef>();
    type->AddField("DamagePattern", &Def::m_damagePattern);
    type->AddField("ShockWavePattern", &Def::m_shockWavePattern);
    type->AddField("clutter_points", &Def::m_clutterPoints);
    type->AddField("clutter_tag", &Def::m_clutterTag);
    type->AddField("friendly_fire", &Def::m_friendlyFire).m_function = &Tarvik::SerializeFriendlyFire;
    return type;
}

template <class Def>
void AddAmmoDistribution(TypeDesc* type)
{
    type->AddField("distribution", &Def::m_distribution).m_function = &Tarvik::SerializeDistribution;
}

template <class Def>
void AddAmmoCollision(TypeDesc* type, bool twoD)
{
    if (twoD)
        type->AddField("collision_2d", &Def::m_collision2d).m_function = &Tarvik::SerializeCollisionMask;
    type->AddField("collision_3d", &Def::m_collision3d).m_function = &Tarvik::SerializeCollisionMask;
}

// The enemy, shield and decal hit effects; with all, the world, water and
// lava ones too.
template <class Def>
void AddAmmoHitEffects(TypeDesc* type, bool all)
{
    type->AddField("on_enemy_hit_effect", &Def::m_onEnemyHitEffect);
    type->AddField("on_shield_hit_effect", &Def::m_onShieldHitEffect);
    type->AddField("on_decal_hit_effect", &Def::m_onDecalHitEffect);
    if (!all)
        return;
    type->AddField("on_world_hit_effect", &Def::m_onWorldHitEffect);
    type->AddField("on_water_hit_effect", &Def::m_onWaterHitEffect);
    type->AddField("on_lava_hit_effect", &Def::m_onLavaHitEffect);
}

template <class Def>
void AddAmmoHitDirection(TypeDesc* type)
{
    type->AddField("hit_effect_direction", &Def::m_hitEffectDirection).m_function =
        &Tarvik::SerializeHitEffectDirection;
}

// Range, hits and the beam's own keys; the flame reads only some of them.
template <class Def>
void AddBeamFields(TypeDesc* type, bool flame)
{
    type->AddField("range", &Def::m_range).m_function = &Tarvik::SerializeRange;
    type->AddField("max_hits", &Def::m_maxHits);
    type->AddField("diameter", &Def::m_diameter);
    if (flame)
        return;
    type->AddField("screenspace_clamp", &Def::m_screenspaceClamp);
    type->AddField("damage_factor_max", &Def::m_damageFactorMax);
    type->AddField("damage_factor_increase", &Def::m_damageFactorIncrease);
    type->AddField("damage_factor_decrease", &Def::m_damageFactorDecrease);
    type->AddField("damage_max_beam_scale", &Def::m_damageMaxBeamScale);
    type->AddField("damage_max_beam_glow", &Def::m_damageMaxBeamGlow);
    type->AddField("damage_factor_exclude", &Def::m_damageFactorExclude).m_function =
        &Tarvik::SerializeTargetMask;
    type->AddField("sound_loop_name", &Def::m_soundLoopName);
    type->AddField("sound_loop_max_freq_ratio", &Def::m_soundLoopMaxFreqRatio);
    type->AddField("lightning_radius", &Def::m_lightningRadius);
    type->AddField("lightning_percentage_damage", &Def::m_lightningPercentageDamage);
    type->AddField("lightning_time", &Def::m_lightningTime);
    type->AddField("lightning_glow", &Def::m_lightningGlow);
    type->AddField("lightning_count", &Def::m_lightningCount);
    type->AddField("lightning_cooldown_time", &Def::m_lightningCooldownTime);
    type->AddField("lightning_beam_blueprint", &Def::m_lightningBeamBlueprint);
    type->AddField("lightning_hit_blueprint", &Def::m_lightningHitBlueprint);
    type->AddField("lightning_target", &Def::m_lightningTarget).m_function = &Tarvik::SerializeTargetMask;
    type->AddField("non_blocking_type", &Def::m_nonBlockingType).m_function = &Tarvik::SerializeTypeMask;
}

// A swarm's segments are "interval" apart: a step that is not positive would
// never reach the end of the path, so such a pattern is refused.
bool SerializeSwarmInterval(Serializer* serializer, void* field, const char* name)
{
    float& interval = *static_cast<float*>(field);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, interval);
    float text = interval;
    if (!serializer->SerializeValue(name, text))
        return false;
    if (!(text > 0.0f))
    {
        if (enable_logs)
            Log(UtfString::Format("Error : SwarmPattern \"interval\" must be above 0, got %g", text).c_str(),
                VARN_SOURCE, __LINE__);
        return false;
    }
    interval = text;
    return true;
}

void RegisterAmmoRecords()
{
    TypeRegistry& registry = TypeRegistry::Get();

    // Polymorphic, without fields of its own.
    registry.GetOrRegister<Tarvik::AmmoDef>()->m_flags |= TYPE_SELF_AWARE;

    {
        using Def = Tarvik::ProjectileAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoCollision<Def>(type, true);
        AddAmmoHitEffects<Def>(type, true);
        AddAmmoHitDirection<Def>(type);
        type->AddField("collision_2d_diameter", &Def::m_collision2dDiameter);
        type->AddField("collision_3d_diameter", &Def::m_collision3dDiameter);
        type->AddField("angle_dispersion", &Def::m_angleDispersion);
        type->AddField("dissipation_count", &Def::m_dissipationCount);
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::ArtilleryAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoCollision<Def>(type, true);
        AddAmmoHitEffects<Def>(type, true);
        AddAmmoHitDirection<Def>(type);
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::MissileAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoCollision<Def>(type, true);
        AddAmmoHitEffects<Def>(type, true);
        AddAmmoHitDirection<Def>(type);
        type->AddField("AimPattern", &Def::m_aimPattern);
        type->AddField("SwarmPattern", &Def::m_swarmPattern);
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::BeamAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoCollision<Def>(type, true);
        AddAmmoHitEffects<Def>(type, true);
        AddBeamFields<Def>(type, false);
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::FlameAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoCollision<Def>(type, false);
        AddBeamFields<Def>(type, true);
        type->AddField("box_count", &Def::m_boxCount);
        type->AddField("angle_speed", &Def::m_angleSpeed);
        type->AddField("range_speed", &Def::m_rangeSpeed);
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::InstantAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoCollision<Def>(type, true);
        AddAmmoHitEffects<Def>(type, true);
        AddAmmoHitDirection<Def>(type);
        type->AddField("range", &Def::m_range).m_function = &Tarvik::SerializeRange;
        type->AddField("max_hits", &Def::m_maxHits);
        type->AddField("width", &Def::m_width);
        type->AddField("height", &Def::m_height);
        type->AddField("on_block_hit_effect", &Def::m_onBlockHitEffect);
        type->AddField("collision_block", &Def::m_collisionBlock).m_function =
            &Tarvik::SerializeCollisionMask;
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::FlakAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        AddAmmoDistribution<Def>(type);
        AddAmmoHitEffects<Def>(type, false);
        AddAmmoHitDirection<Def>(type);
        type->AddField("dispersion", &Def::m_dispersion);
        type->UpdateCompoundFlag();
    }
    {
        using Def = Tarvik::BombAmmoDef;
        TypeDesc* type = RegisterAmmoCommon<Def>();
        type->AddField("explosion_delay", &Def::m_explosionDelay);
        type->AddField("explosion_effect", &Def::m_explosionEffect);
        type->UpdateCompoundFlag();
    }

    using Tarvik::ShockWavePattern;
    TypeDesc* wave = registry.GetOrRegister<ShockWavePattern>();
    wave->AddField("power", &ShockWavePattern::m_power);
    wave->AddField("speed", &ShockWavePattern::m_speed);
    wave->AddField("radius", &ShockWavePattern::m_radius);
    wave->UpdateCompoundFlag();

    using Tarvik::AimPattern;
    TypeDesc* aim = registry.GetOrRegister<AimPattern>();
    aim->AddField("range_max", &AimPattern::m_rangeMax).m_function = &Tarvik::SerializeRange;
    aim->AddField("range_min", &AimPattern::m_rangeMin).m_function = &Tarvik::SerializeRange;
    aim->AddField("target", &AimPattern::m_target).m_function = &Tarvik::SerializeTargetMask;
    aim->AddField("vertical_fov", &AimPattern::m_verticalFov);
    aim->AddField("horizon_fov", &AimPattern::m_horizonFov);
    aim->AddField("tracking_type", &AimPattern::m_trackingType).m_function = &Tarvik::SerializeTrackingType;
    aim->AddField("check_target_visibility", &AimPattern::m_checkTargetVisibility);
    aim->UpdateCompoundFlag();

    using Tarvik::SwarmPattern;
    TypeDesc* swarm = registry.GetOrRegister<SwarmPattern>();
    swarm->AddField("dispersion", &SwarmPattern::m_dispersion);
    swarm->AddField("interval", &SwarmPattern::m_interval).m_function = &SerializeSwarmInterval;
    swarm->AddField("initial", &SwarmPattern::m_initial);
    swarm->AddField("handle_power", &SwarmPattern::m_handlePower);
    swarm->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterAmmoRecords)
