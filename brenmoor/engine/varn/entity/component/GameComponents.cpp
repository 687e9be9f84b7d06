#include "varn/entity/component/GameComponents.h"

#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/math/Random.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
DestructionLevel::DestructionLevel()
{
    m_name = Varn::UtfString::Format("DestructionLevel#%p", static_cast<const void*>(this));
}

Decal DecalDescComp::PickRandom() const
{
    if (m_randomDecals.empty())
        return Decal();
    const uint32_t count = static_cast<uint32_t>(m_randomDecals.size());
    return m_randomDecals[Varn::Random::UniformInt(Varn::Random::GetEngine(), count)];
}
} // namespace Tarvik

namespace Varn
{
namespace
{
bool MarkerOnly(Serializer*, void*, const char*, const TypeDesc*)
{
    return true;
}

template <class T>
void RegisterMarker()
{
    TypeRegistry::Get().GetOrRegister<T>()->m_customFunction = &MarkerOnly;
}

void RegisterGameComponentRecords()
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

    TypeDesc* random = registry.GetOrRegister<Tarvik::RandomBlueprintComp>();
    random->AddField("blueprints", &Tarvik::RandomBlueprintComp::m_blueprints);
    random->UpdateCompoundFlag();

    TypeDesc* team = registry.GetOrRegister<Tarvik::TeamComp>();
    team->AddField("team", &Tarvik::TeamComp::m_team);
    team->UpdateCompoundFlag();

    TypeDesc* trigger = registry.GetOrRegister<Tarvik::TriggerComp>();
    trigger->AddField("name", &Tarvik::TriggerComp::m_name);
    trigger->AddField("group", &Tarvik::TriggerComp::m_group);
    trigger->AddField("team", &Tarvik::TriggerComp::m_team).m_function = &Tarvik::SerializeTeam;
    trigger->AddField("type", &Tarvik::TriggerComp::m_type).m_function = &Tarvik::SerializeTypeMask;
    trigger->UpdateCompoundFlag();

    TypeDesc* types = registry.GetOrRegister<Tarvik::TypeComp>();
    types->AddField("type", &Tarvik::TypeComp::m_types).m_function = &Tarvik::SerializeTypeMask;
    types->UpdateCompoundFlag();

    using Tarvik::DestructionLevel;
    TypeDesc* level = registry.GetOrRegister<DestructionLevel>();
    level->AddField("health", &DestructionLevel::m_health);
    level->AddField("destroy_comp_delay", &DestructionLevel::m_destroyCompDelay);
    level->AddField("destroy_state_change_effect_group", &DestructionLevel::m_destroyStateChangeEffectGroup);
    level->AddField("destroy_comp_event", &DestructionLevel::m_destroyCompEvent);
    level->AddField("destroyed_state_mesh", &DestructionLevel::m_destroyedStateMesh);
    level->AddField("destroyed_state_material", &DestructionLevel::m_destroyedStateMaterial);
    level->AddField("destroyed_state_effect_group", &DestructionLevel::m_destroyedStateEffectGroup);
    // The key's spelling is the data's.
    level->AddField("destrucion_level_name", &DestructionLevel::m_name);
    level->AddField("state", &DestructionLevel::m_state);
    level->AddField("skip_effects_in_coop", &DestructionLevel::m_skipEffectsInCoop);
    level->UpdateCompoundFlag();

    using Tarvik::HealthComp;
    TypeDesc* health = registry.GetOrRegister<HealthComp>();
    health->AddField("health", &HealthComp::m_health);
    health->AddField("max_health", &HealthComp::m_maxHealth);
    health->AddField("money", &HealthComp::m_money);
    health->AddField("is_manual", &HealthComp::m_isManual);
    health->AddField("is_dead", &HealthComp::m_isDead);
    health->AddField("is_immortal", &HealthComp::m_isImmortal);
    health->AddField("damage_highlight", &HealthComp::m_damageHighlight);
    health->AddField("is_shield", &HealthComp::m_isShield);
    health->AddField("is_flammable", &HealthComp::m_isFlammable);
    health->AddField("statistic_type", &HealthComp::m_statisticType);
    health->AddField("healthbar_material", &HealthComp::m_healthbarMaterial);
    health->AddField("regeneration", &HealthComp::m_regeneration);
    health->AddField("regeneration_cooldown", &HealthComp::m_regenerationCooldown);
    health->AddField("regeneration_effect", &HealthComp::m_regenerationEffect);
    health->AddField("regeneration_end_effect", &HealthComp::m_regenerationEndEffect);
    health->AddField("min_damage_threshold", &HealthComp::m_minDamageThreshold);
    health->AddField("armor_map", &HealthComp::m_armorMap);
    health->AddField("damage_vec", &HealthComp::m_damageVec).m_function = &Tarvik::SerializeIdStringList;
    health->AddField("DestructionLevels", &HealthComp::m_destructionLevels);
    health->AddField("override_only_first_submesh", &HealthComp::m_overrideOnlyFirstSubmesh);
    health->AddField("on_health_give_percentage", &HealthComp::m_onHealthGivePercentage);
    health->AddField("on_health_give_percentage_effect", &HealthComp::m_onHealthGivePercentageEffect);
    health->UpdateCompoundFlag();

    using Tarvik::CameraShakeComp;
    TypeDesc* shake = registry.GetOrRegister<CameraShakeComp>();
    shake->AddField("time", &CameraShakeComp::m_time);
    shake->AddField("duration", &CameraShakeComp::m_duration);
    shake->AddField("power", &CameraShakeComp::m_power);
    shake->AddField("radius", &CameraShakeComp::m_radius);
    shake->AddField("falloff_radius", &CameraShakeComp::m_falloffRadius);
    shake->AddField("frequency", &CameraShakeComp::m_frequency);
    shake->UpdateCompoundFlag();

    using Tarvik::CreepCreatorComp;
    TypeDesc* creep = registry.GetOrRegister<CreepCreatorComp>();
    creep->AddField("radius", &CreepCreatorComp::m_radius);
    creep->AddField("energy_radius", &CreepCreatorComp::m_energyRadius);
    creep->AddField("emissive_radius", &CreepCreatorComp::m_emissiveRadius);
    creep->AddField("creation_time_step", &CreepCreatorComp::m_creationTimeStep);
    creep->AddField("remove_time_step", &CreepCreatorComp::m_removeTimeStep);
    creep->UpdateCompoundFlag();

    TypeDesc* handicap = registry.GetOrRegister<Tarvik::DamageHandicapComp>();
    handicap->AddField("multiplayer", &Tarvik::DamageHandicapComp::m_multiplayer);
    handicap->UpdateCompoundFlag();

    using Tarvik::BossPathInfoComp;
    TypeDesc* bossPath = registry.GetOrRegister<BossPathInfoComp>();
    bossPath->AddField("prev_direction", &BossPathInfoComp::m_prevDirection);
    bossPath->AddField("current_direction", &BossPathInfoComp::m_currentDirection);
    bossPath->AddField("path", &BossPathInfoComp::m_path);
    bossPath->AddField("burned_edges", &BossPathInfoComp::m_burnedEdges);
    bossPath->AddField("current_path_point", &BossPathInfoComp::m_currentPathPoint);
    bossPath->AddField("rotation", &BossPathInfoComp::m_rotation);
    bossPath->UpdateCompoundFlag();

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
    collision->AddField("skeleton", &Tarvik::AnimatedCollisionComp::m_skeleton);
    collision->AddField("collision_group", &Tarvik::AnimatedCollisionComp::m_collisionGroup);
    collision->AddField("excluded_bones", &Tarvik::AnimatedCollisionComp::m_excludedBones);
    collision->UpdateCompoundFlag();

    TypeDesc* lua = registry.GetOrRegister<Tarvik::LuaDescComp>();
    lua->AddField("script", &Tarvik::LuaDescComp::m_script);
    lua->AddField("initial_state", &Tarvik::LuaDescComp::m_initialState);
    lua->AddField("database", &Tarvik::LuaDescComp::m_database);
    lua->UpdateCompoundFlag();

    TypeDesc* marker = registry.GetOrRegister<Tarvik::MarkerComp>();
    marker->AddField("marker_material", &Tarvik::MarkerComp::m_markerMaterial);
    marker->AddField("icon_path", &Tarvik::MarkerComp::m_iconPath);
    marker->AddField("marker_count", &Tarvik::MarkerComp::m_markerCount);
    marker->AddField("add_zorder", &Tarvik::MarkerComp::m_addZorder);
    marker->AddField("visible", &Tarvik::MarkerComp::m_visible);
    marker->UpdateCompoundFlag();

    TypeDesc* fenceData = registry.GetOrRegister<Tarvik::LaserFenceData>();
    fenceData->AddField("tower_ent", &Tarvik::LaserFenceData::m_towerEnt);
    fenceData->AddField("fence_ent", &Tarvik::LaserFenceData::m_fenceEnt);
    fenceData->AddField("fence_status", &Tarvik::LaserFenceData::m_fenceStatus);
    fenceData->UpdateCompoundFlag();
    TypeDesc* tower = registry.GetOrRegister<Tarvik::TowerComp>();
    tower->AddField("laser_fences", &Tarvik::TowerComp::m_laserFences);
    tower->AddField("tower_state", &Tarvik::TowerComp::m_towerState);
    tower->AddField("upgrade_lock", &Tarvik::TowerComp::m_upgradeLock);
    tower->AddField("tower_def_name", &Tarvik::TowerComp::m_towerDefName);
    tower->UpdateCompoundFlag();

    TypeDesc* fence = registry.GetOrRegister<Tarvik::LaserFenceComp>();
    fence->AddField("tower_1", &Tarvik::LaserFenceComp::m_tower1);
    fence->AddField("tower_2", &Tarvik::LaserFenceComp::m_tower2);
    fence->AddField("start_from", &Tarvik::LaserFenceComp::m_startFrom);
    fence->AddField("end_to", &Tarvik::LaserFenceComp::m_endTo);
    fence->AddField("offset", &Tarvik::LaserFenceComp::m_offset);
    fence->AddField("beacon", &Tarvik::LaserFenceComp::m_beacon);
    fence->UpdateCompoundFlag();

    TypeDesc* lifetime = registry.GetOrRegister<Tarvik::LifeTimeComp>();
    lifetime->AddField("time", &Tarvik::LifeTimeComp::m_time).m_function = &Tarvik::SerializeTimerText;
    lifetime->AddField("enabled", &Tarvik::LifeTimeComp::m_enabled);
    lifetime->AddField("type", &Tarvik::LifeTimeComp::m_type).m_function = &Tarvik::SerializeLifeTimeType;
    lifetime->UpdateCompoundFlag();

    TypeDesc* warp = registry.GetOrRegister<Tarvik::TimeWarpComp>();
    warp->AddField("delay", &Tarvik::TimeWarpComp::m_delay);
    warp->AddField("duration", &Tarvik::TimeWarpComp::m_duration);
    warp->UpdateCompoundFlag();

    RegisterMarker<Tarvik::AIComp>();
    RegisterMarker<Tarvik::MovementComp>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGameComponentRecords)
