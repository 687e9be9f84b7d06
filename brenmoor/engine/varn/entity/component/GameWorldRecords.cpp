// The reflection records of the game's world components: children and
// random blueprints, decals, effects, animated collisions, scripts, markers,
// lifetimes, camera shakes, time warps, vibrations and shock waves.
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
void RegisterGameWorldRecords()
{
    TypeRegistry& registry = TypeRegistry::Get();

    using ChildDesc = Tarvik::ChildDescComp::ChildDesc;
    TypeDesc* child = registry.GetOrRegister<ChildDesc>();
    child->AddField("blueprint", &ChildDesc::m_blueprint);
    child->AddField("offset", &ChildDesc::m_offset).m_function = &Tarvik::SerializeVectorText;
    child->AddField("scale", &ChildDesc::m_scale);
    child->AddField("orientation", &ChildDesc::m_orientation).m_function = &Tarvik::SerializeOrientationText;
    child->AddField("bone", &ChildDesc::m_bone).m_function = &Tarvik::SerializeBoneId;
    child->UpdateCompoundFlag();
    TypeDesc* children = registry.GetOrRegister<Tarvik::ChildDescComp>();
    children->AddField("children", &Tarvik::ChildDescComp::m_children);
    children->UpdateCompoundFlag();

    TypeDesc* entry = registry.GetOrRegister<Tarvik::Blueprint>();
    entry->AddField("blueprint", &Tarvik::Blueprint::m_blueprint);
    entry->UpdateCompoundFlag();
    TypeDesc* random = registry.GetOrRegister<Tarvik::RandomBlueprintComp>();
    random->AddField("Blueprints", &Tarvik::RandomBlueprintComp::m_blueprints);
    random->UpdateCompoundFlag();

    TypeDesc* decal = registry.GetOrRegister<Tarvik::Decal>();
    decal->AddField("blueprint", &Tarvik::Decal::m_blueprint);
    decal->AddField("scale", &Tarvik::Decal::m_scale);
    decal->UpdateCompoundFlag();
    TypeDesc* decalDesc = registry.GetOrRegister<Tarvik::DecalDescComp>();
    decalDesc->AddField("RandomDecalVec", &Tarvik::DecalDescComp::m_randomDecals);
    decalDesc->AddField("scale_time", &Tarvik::DecalDescComp::m_scaleTime);
    decalDesc->UpdateCompoundFlag();
    TypeDesc* decals = registry.GetOrRegister<Tarvik::DecalComp>();
    decals->AddField("type", &Tarvik::DecalComp::m_type);
    decals->AddField("scale_time", &Tarvik::DecalComp::m_scaleTime);
    decals->AddField("visible", &Tarvik::DecalComp::m_visible);
    decals->UpdateCompoundFlag();

    using Effect = Tarvik::EffectComp::Effect;
    TypeDesc* effect = registry.GetOrRegister<Effect>();
    effect->AddField("id", &Effect::m_id);
    effect->AddField("bp", &Effect::m_bp);
    effect->AddField("bone", &Effect::m_bone);
    effect->AddField("type", &Effect::m_type);
    effect->AddField("always_up", &Effect::m_alwaysUp);
    effect->UpdateCompoundFlag();
    TypeDesc* effects = registry.GetOrRegister<Tarvik::EffectComp>();
    effects->AddField("effects", &Tarvik::EffectComp::m_effects);
    effects->UpdateCompoundFlag();

    TypeDesc* collision = registry.GetOrRegister<Tarvik::AnimatedCollisionComp>();
    collision->AddField("skeleton_prefix", &Tarvik::AnimatedCollisionComp::m_skeleton);
    collision->AddField("collision_group_id", &Tarvik::AnimatedCollisionComp::m_collisionGroup).m_function =
        &CompSerialization::SerializeCollisionGroup;
    collision->AddField("excluded_collisions", &Tarvik::AnimatedCollisionComp::m_excludedBones);
    collision->UpdateCompoundFlag();

    TypeDesc* lua = registry.GetOrRegister<Tarvik::LuaDescComp>();
    lua->AddField("script", &Tarvik::LuaDescComp::m_script);
    lua->AddField("initial_state", &Tarvik::LuaDescComp::m_initialState);
    lua->AddField("database", &Tarvik::LuaDescComp::m_database);
    lua->UpdateCompoundFlag();

    TypeDesc* marker = registry.GetOrRegister<Tarvik::MarkerComp>();
    marker->AddField("marker_material", &Tarvik::MarkerComp::m_markerMaterial).m_function =
        &Tarvik::MarkerComp::SerializeMaterial;
    marker->AddField("icon_path", &Tarvik::MarkerComp::m_iconPath);
    marker->AddField("marker_count", &Tarvik::MarkerComp::m_markerCount);
    marker->AddField("add_zorder", &Tarvik::MarkerComp::m_addZorder);
    marker->AddField("visible", &Tarvik::MarkerComp::m_visible);
    marker->UpdateCompoundFlag();

    TypeDesc* lifetime = registry.GetOrRegister<Tarvik::LifeTimeComp>();
    lifetime->AddField("time", &Tarvik::LifeTimeComp::m_time).m_function = &Tarvik::SerializeTimerText;
    lifetime->AddField("enabled", &Tarvik::LifeTimeComp::m_enabled);
    lifetime->AddField("type", &Tarvik::LifeTimeComp::m_type).m_function = &Tarvik::SerializeLifeTimeType;
    lifetime->UpdateCompoundFlag();

    using Tarvik::CameraShakeComp;
    TypeDesc* shake = registry.GetOrRegister<CameraShakeComp>();
    shake->AddField("time", &CameraShakeComp::m_time);
    shake->AddField("duration", &CameraShakeComp::m_duration);
    shake->AddField("power", &CameraShakeComp::m_power);
    shake->AddField("radius", &CameraShakeComp::m_radius);
    shake->AddField("falloff_radius", &CameraShakeComp::m_falloffRadius);
    shake->AddField("frequency", &CameraShakeComp::m_frequency);
    shake->UpdateCompoundFlag();

    using Tarvik::TimeWarpComp;
    TypeDesc* warp = registry.GetOrRegister<TimeWarpComp>();
    warp->AddField("desaturation", &TimeWarpComp::m_desaturation);
    warp->AddField("brightness", &TimeWarpComp::m_brightness);
    warp->AddField("contrast", &TimeWarpComp::m_contrast);
    warp->AddField("bloom_scale", &TimeWarpComp::m_bloomScale);
    warp->AddField("time_factor", &TimeWarpComp::m_timeFactor);
    warp->AddField("duration", &TimeWarpComp::m_duration);
    warp->AddField("fade_in_time", &TimeWarpComp::m_fadeInTime);
    warp->AddField("fade_out_time", &TimeWarpComp::m_fadeOutTime);
    warp->AddField("delay", &TimeWarpComp::m_delay);
    warp->AddField("timer", &TimeWarpComp::m_timer);
    warp->AddField("disabled_in_coop", &TimeWarpComp::m_disabledInCoop);
    warp->UpdateCompoundFlag();

    using Tarvik::VibrateComp;
    TypeDesc* vibrate = registry.GetOrRegister<VibrateComp>();
    vibrate->AddField("left", &VibrateComp::m_left);
    vibrate->AddField("right", &VibrateComp::m_right);
    vibrate->AddField("duration", &VibrateComp::m_duration);
    vibrate->AddField("player", &VibrateComp::m_player).m_function = &VibrateComp::SerializePlayer;
    vibrate->UpdateCompoundFlag();

    using Tarvik::ShockWaveComp;
    TypeDesc* wave = registry.GetOrRegister<ShockWaveComp>();
    wave->AddField("power", &ShockWaveComp::m_power);
    wave->AddField("speed", &ShockWaveComp::m_speed);
    wave->AddField("radius", &ShockWaveComp::m_radius);
    wave->AddField("unlimited", &ShockWaveComp::m_unlimited);
    wave->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGameWorldRecords)
