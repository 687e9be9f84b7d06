#include "varn/entity/component/GameComponents.h"

#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/graphics/material/Material.h"
#include "varn/math/Random.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
DestructionLevel::DestructionLevel()
{
    m_name = Varn::UtfString::Format("DestructionLevel#%p", static_cast<const void*>(this));
}

namespace
{
bool GameComponentsWord(Varn::Serializer* serializer, const char* name, Varn::UtfString& text)
{
    return serializer->SerializeValue(name, text);
}

// Reads the key's text; present is false when the block lacks the key (the
// member then keeps its value). No text of a data file holds the marker byte.
bool GameComponentsReadWord(Varn::Serializer* serializer, const char* name, Varn::UtfString& text, bool& present)
{
    static const char* const ABSENT = "\x01";
    text = ABSENT;
    if (!serializer->SerializeValue(name, text))
        return false;
    present = text != ABSENT;
    return true;
}
} // namespace

const Behavior& Behavior::GetOrDefault(const AIComp& ai)
{
    if (ai.m_currentBehavior < ai.m_behaviors.size())
        return ai.m_behaviors[ai.m_currentBehavior];
    static const Behavior fallback;
    return fallback;
}

bool Behavior::SerializeType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    if (serializer->IsWriting())
    {
        // The first set bit in this order names the value.
        static const struct
        {
            uint32_t bit;
            const char* text;
        } order[] = {{TYPE_NONE, "none"},
                     {TYPE_CHASE, "chase"},
                     {TYPE_ASSAULT, "assault"},
                     {TYPE_KAMIKAZE, "kamikaze"},
                     {TYPE_PROTECT, "protect"}};
        Varn::UtfString text("none");
        for (const auto& entry : order)
            if ((type & entry.bit) != 0)
            {
                text = entry.text;
                break;
            }
        return GameComponentsWord(serializer, name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    if (text == "chase")
        type = TYPE_CHASE;
    else if (text == "assault")
        type = TYPE_ASSAULT;
    else if (text == "kamikaze")
        type = TYPE_KAMIKAZE;
    else if (text == "protect")
        type = TYPE_PROTECT;
    else
        type = TYPE_NONE;
    return true;
}

bool Behavior::SerializeFormationType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    if (serializer->IsWriting())
    {
        Varn::UtfString text((type & FORMATION_DEFAULT) != 0 ? "default"
                             : (type & FORMATION_KEEP) != 0  ? "keep_formation"
                             : (type & FORMATION_BREAK) != 0 ? "break_formation"
                                                             : "none");
        return GameComponentsWord(serializer, name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    if (text == "keep_formation")
        type = FORMATION_KEEP;
    else if (text == "break_formation")
        type = FORMATION_BREAK;
    else
        type = FORMATION_DEFAULT;
    return true;
}

void AIComp::SetCurrentBehavior(const Varn::UtfString& name)
{
    for (uint32_t i = 0; i < m_behaviors.size(); ++i)
        if (m_behaviors[i].m_name == name)
            m_currentBehavior = i;
}

bool VibrateComp::SerializePlayer(Varn::Serializer* serializer, void* field, const char* name)
{
    int32_t& player = *static_cast<int32_t*>(field);
    if (serializer->IsWriting())
    {
        Varn::UtfString text((player & PLAYER_BLUE) != 0 ? "blue" : (player & PLAYER_GREEN) != 0 ? "green" : "both");
        return GameComponentsWord(serializer, name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    player = text == "blue" ? PLAYER_BLUE : text == "green" ? PLAYER_GREEN : PLAYER_BOTH;
    return true;
}

bool MarkerComp::SerializeMaterial(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::IdString& material = *static_cast<Varn::IdString*>(field);
    if (Varn::CompSerialization::IsBinary(serializer))
        return serializer->SerializeValue(name, material);
    const Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (serializer->IsWriting())
    {
        Varn::UtfString text;
        if (materials != nullptr)
            if (const Varn::IntrusivePtr<Varn::Material> found = materials->FindMaterial(material.GetValue()))
                text = found->GetName();
        return serializer->SerializeValue(name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present || materials == nullptr)
        return true;
    if (const Varn::IntrusivePtr<Varn::Material> found = materials->FindMaterial(Varn::IdString(text).GetValue()))
        material = Varn::IdString(found->GetName());
    return true;
}

uint32_t TeamFromName(const Varn::UtfString& name)
{
    if (name == "player")
        return 2;
    if (name == "enemy")
        return 4;
    return 1;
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

    TypeDesc* entry = registry.GetOrRegister<Tarvik::Blueprint>();
    entry->AddField("blueprint", &Tarvik::Blueprint::m_blueprint);
    entry->UpdateCompoundFlag();
    TypeDesc* random = registry.GetOrRegister<Tarvik::RandomBlueprintComp>();
    random->AddField("Blueprints", &Tarvik::RandomBlueprintComp::m_blueprints);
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

    using Tarvik::SpaceshipParams;
    TypeDesc* params = registry.GetOrRegister<SpaceshipParams>();
    params->AddField("oscillation_freq", &SpaceshipParams::m_oscillationFreq);
    params->AddField("oscillation_height", &SpaceshipParams::m_oscillationHeight);
    params->AddField("acceleration", &SpaceshipParams::m_acceleration);
    params->AddField("deacceleration", &SpaceshipParams::m_deacceleration);
    params->AddField("descent_height", &SpaceshipParams::m_descentHeight);
    params->AddField("min_pitch", &SpaceshipParams::m_minPitch);
    params->AddField("max_pitch", &SpaceshipParams::m_maxPitch);
    params->AddField("min_roll", &SpaceshipParams::m_minRoll);
    params->AddField("max_roll", &SpaceshipParams::m_maxRoll);
    params->AddField("max_speed", &SpaceshipParams::m_maxSpeed);
    params->AddField("max_acc_speed", &SpaceshipParams::m_maxAccSpeed);
    params->AddField("speed_distance_modifier", &SpaceshipParams::m_speedDistanceModifier);
    params->AddField("acc_delay", &SpaceshipParams::m_accDelay);
    params->AddField("acc_time", &SpaceshipParams::m_accTime);
    params->AddField("rotation_delay", &SpaceshipParams::m_rotationDelay);
    params->AddField("angular_speed", &SpaceshipParams::m_angularSpeed);
    params->AddField("angular_shoot_speed", &SpaceshipParams::m_angularShootSpeed);
    params->AddField("ground_parallel_aim", &SpaceshipParams::m_groundParallelAim);
    params->AddField("influance_area_money_mul", &SpaceshipParams::m_influanceAreaMoneyMul);
    params->AddField("collection_effect", &SpaceshipParams::m_collectionEffect);
    params->AddField("collection_start_effect", &SpaceshipParams::m_collectionStartEffect);
    params->AddField("collection_end_effect", &SpaceshipParams::m_collectionEndEffect);
    params->AddField("speed_up_effect", &SpaceshipParams::m_speedUpEffect);
    params->AddField("speed_effect", &SpaceshipParams::m_speedEffect);
    params->AddField("fly_effect", &SpaceshipParams::m_flyEffect);
    params->AddField("collector_radius", &SpaceshipParams::m_collectorRadius);
    params->AddField("collector_power", &SpaceshipParams::m_collectorPower);
    params->AddField("collected_effect", &SpaceshipParams::m_collectedEffect);
    params->AddField("collector_height", &SpaceshipParams::m_collectorHeight);
    params->UpdateCompoundFlag();
    using Tarvik::SpaceshipDescComp;
    TypeDesc* ship = registry.GetOrRegister<SpaceshipDescComp>();
    ship->AddField("default_params", &SpaceshipDescComp::m_defaultParams);
    ship->AddField("per_weapon_params", &SpaceshipDescComp::m_perWeaponParams);
    ship->AddField("initial_position", &SpaceshipDescComp::m_initialPosition);
    ship->AddField("initial_orient", &SpaceshipDescComp::m_initialOrient);
    ship->AddField("last_weapon", &SpaceshipDescComp::m_lastWeapon);
    ship->AddField("movement_collision_mask", &SpaceshipDescComp::m_movementCollisionMask).m_function =
        &Tarvik::SerializeCollisionMask;
    ship->UpdateCompoundFlag();

    using Tarvik::Behavior;
    TypeDesc* behavior = registry.GetOrRegister<Behavior>();
    behavior->AddField("type", &Behavior::m_type).m_function = &Behavior::SerializeType;
    behavior->AddField("formation_type", &Behavior::m_formationType).m_function = &Behavior::SerializeFormationType;
    behavior->AddField("enemy_type", &Behavior::m_enemyType).m_function = &Tarvik::SerializeTypeMask;
    behavior->AddField("evade_type", &Behavior::m_evadeType).m_function = &Tarvik::SerializeTypeMask;
    behavior->AddField("max_distance_to_target", &Behavior::m_maxDistanceToTarget);
    behavior->AddField("min_distance_to_break_formation", &Behavior::m_minDistanceToBreakFormation);
    behavior->AddField("break_formation_timer", &Behavior::m_breakFormationTimer);
    behavior->AddField("min_distance_to_stop", &Behavior::m_minDistanceToStop);
    behavior->AddField("distance_to_start", &Behavior::m_distanceToStart);
    behavior->AddField("break_formation_angle", &Behavior::m_breakFormationAngle);
    behavior->AddField("name", &Behavior::m_name);
    behavior->AddField("kamikaze_on", &Behavior::m_kamikazeOn);
    behavior->UpdateCompoundFlag();
    TypeDesc* ai = registry.GetOrRegister<Tarvik::AIComp>();
    ai->AddField("Behaviors", &Tarvik::AIComp::m_behaviors);
    ai->AddField("enable", &Tarvik::AIComp::m_enabled);
    ai->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGameComponentRecords)
