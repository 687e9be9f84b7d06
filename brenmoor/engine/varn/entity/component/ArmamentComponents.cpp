// The registered fields of the weapon (with its muzzles, controllers and
// affector), turret and effect description components, and the text form of
// a turret's search order.
#include "varn/entity/component/ArmamentComponents.h"

#include "varn/base/Errors.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/DefinitionRecords.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/math/Random.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>

namespace Tarvik
{
RandomEffect EffectDesc::PickRandom() const
{
    if (m_randomEffects.empty())
        return RandomEffect();
    const uint32_t count = static_cast<uint32_t>(m_randomEffects.size());
    return m_randomEffects[Varn::Random::UniformInt(Varn::Random::GetEngine(), count)];
}

bool Weapon::CheckMuzzlesPerFire() const
{
    if (m_muzzlesPerFire <= m_muzzles.size())
        return true;
    Varn::Log((std::string("Error: weapon \"") + m_name.c_str() + "\": muzzles_per_fire " +
               std::to_string(m_muzzlesPerFire) + " exceeds its " + std::to_string(m_muzzles.size()) +
               " muzzles")
                  .c_str(),
              VARN_SOURCE, __LINE__);
    return false;
}
} // namespace Tarvik

namespace Varn
{
namespace
{
// A turret's "find_type": "nearest" (1) or "farthest" (2) in text, any other
// text reading as nearest; the number in binary streams.
bool SerializeFindType(Serializer* serializer, void* field, const char* name)
{
    int32_t& findType = *static_cast<int32_t*>(field);
    if (CompSerialization::IsBinary(serializer))
        return serializer->SerializeValue(name, findType);
    if (serializer->IsWriting())
    {
        const bool nearest = (findType & 1) != 0 || (findType & 2) == 0;
        UtfString text(nearest ? "nearest" : "farthest");
        return serializer->SerializeValue(name, text);
    }
    UtfString text(findType == Tarvik::Turret::FIND_FARTHEST ? "farthest" : "nearest");
    if (!serializer->SerializeValue(name, text))
        return false;
    findType = text == "farthest" ? Tarvik::Turret::FIND_FARTHEST : Tarvik::Turret::FIND_NEAREST;
    return true;
}

void RegisterArmamentComponents()
{
    TypeRegistry& registry = TypeRegistry::Get();

    TypeDesc* choice = registry.GetOrRegister<Tarvik::RandomEffect>();
    choice->AddField("blueprint", &Tarvik::RandomEffect::m_blueprint);
    choice->AddField("bone", &Tarvik::RandomEffect::m_bone);
    choice->AddField("always_up", &Tarvik::RandomEffect::m_alwaysUp);
    choice->UpdateCompoundFlag();
    TypeDesc* effect = registry.GetOrRegister<Tarvik::EffectDesc>();
    effect->AddField("group", &Tarvik::EffectDesc::m_group);
    effect->AddField("offset", &Tarvik::EffectDesc::m_offset).m_function = &Tarvik::SerializeVectorText;
    effect->AddField("orientation", &Tarvik::EffectDesc::m_orientation).m_function =
        &Tarvik::SerializeOrientationText;
    effect->AddField("delay", &Tarvik::EffectDesc::m_delay);
    effect->AddField("enabled", &Tarvik::EffectDesc::m_enabled);
    effect->AddField("RandomEffectVec", &Tarvik::EffectDesc::m_randomEffects);
    effect->UpdateCompoundFlag();
    TypeDesc* effects = registry.GetOrRegister<Tarvik::EffectDescComp>();
    effects->AddField("Effects", &Tarvik::EffectDescComp::m_effects);
    effects->UpdateCompoundFlag();

    // The definition's classes are registered with the definitions; the
    // damage owner is never written.
    using Tarvik::AmmoComp;
    TypeDesc* ammo = registry.GetOrRegister<AmmoComp>();
    ammo->AddField("definition", &AmmoComp::m_definition);
    ammo->AddField("last_position", &AmmoComp::m_lastPosition);
    ammo->AddField("parent", &AmmoComp::m_parent);
    ammo->AddField("target", &AmmoComp::m_target);
    ammo->AddField("damage", &AmmoComp::m_damage);
    ammo->AddField("timer", &AmmoComp::m_timer);
    ammo->AddField("dissipation_count", &AmmoComp::m_dissipationCount);
    ammo->UpdateCompoundFlag();

    // Beams and flames: the run-time lists, the damage owner and the boxes'
    // reach and initialised flag are never written.
    using Tarvik::BeamComp;
    TypeDesc* beam = registry.GetOrRegister<BeamComp>();
    beam->AddField("definition", &BeamComp::m_definition);
    beam->AddField("parent", &BeamComp::m_parent);
    beam->AddField("last_target", &BeamComp::m_lastTarget);
    beam->AddField("current_target", &BeamComp::m_currentTarget);
    beam->AddField("current_damage_factor", &BeamComp::m_currentDamageFactor);
    beam->AddField("desired_damage_factor", &BeamComp::m_desiredDamageFactor);
    beam->UpdateCompoundFlag();
    using Tarvik::FlameData;
    TypeDesc* flameBox = registry.GetOrRegister<FlameData::FlameBox>();
    flameBox->AddField("position", &FlameData::FlameBox::m_position);
    flameBox->AddField("orient", &FlameData::FlameBox::m_orient);
    flameBox->AddField("extent", &FlameData::FlameBox::m_extent);
    flameBox->UpdateCompoundFlag();
    TypeDesc* flameData = registry.GetOrRegister<FlameData>();
    flameData->AddField("flame_boxes", &FlameData::m_flameBoxes);
    flameData->UpdateCompoundFlag();
    using Tarvik::FlameComp;
    TypeDesc* flame = registry.GetOrRegister<FlameComp>();
    flame->AddField("definition", &FlameComp::m_definition);
    flame->AddField("parent", &FlameComp::m_parent);
    flame->AddField("flame_data", &FlameComp::m_flameData);
    flame->UpdateCompoundFlag();

    TypeDesc* muzzle = registry.GetOrRegister<Tarvik::Muzzle>();
    muzzle->AddField("attachment", &Tarvik::Muzzle::m_attachment);
    muzzle->AddField("recoil_bone", &Tarvik::Muzzle::m_recoilBone);
    muzzle->AddField("recoil_time", &Tarvik::Muzzle::m_recoilTime);
    muzzle->AddField("recoil_offset", &Tarvik::Muzzle::m_recoilOffset);
    muzzle->UpdateCompoundFlag();

    using Tarvik::WeaponAffector;
    TypeDesc* affector = registry.GetOrRegister<WeaponAffector>();
    affector->AddField("emissive_time", &WeaponAffector::m_emissiveTime);
    affector->AddField("emissive_factor", &WeaponAffector::m_emissiveFactor);
    affector->AddField("emissive_base_factor", &WeaponAffector::m_emissiveBaseFactor);
    affector->AddField("submesh_idx", &WeaponAffector::m_submeshIdx);
    affector->UpdateCompoundFlag();

    // Only the base carries the polymorphic flags; the kind is the
    // constructor's and is never written.
    TypeDesc* controller = registry.GetOrRegister<Tarvik::WeaponController>();
    controller->m_flags |= TYPE_SELF_AWARE | TYPE_POLYMORPHIC_BASE;
    controller->UpdateCompoundFlag();
    TypeDesc* turretController = registry.GetOrRegister<Tarvik::TurretWeaponController>();
    turretController->m_base = controller;
    turretController->AddField("turret", &Tarvik::TurretWeaponController::m_turret);
    turretController->UpdateCompoundFlag();
    using Tarvik::ManualWeaponController;
    TypeDesc* manual = registry.GetOrRegister<ManualWeaponController>();
    manual->m_base = controller;
    manual->AddField("range_max", &ManualWeaponController::m_rangeMax).m_function = &Tarvik::SerializeRange;
    manual->AddField("range_min", &ManualWeaponController::m_rangeMin).m_function = &Tarvik::SerializeRange;
    manual->AddField("target", &ManualWeaponController::m_target).m_function = &Tarvik::SerializeTargetMask;
    manual->AddField("horizon_fov", &ManualWeaponController::m_horizonFov);
    manual->AddField("vertical_fov", &ManualWeaponController::m_verticalFov);
    manual->AddField("check_target_visibility", &ManualWeaponController::m_checkTargetVisibility);
    manual->UpdateCompoundFlag();

    // The definition's classes are registered with the definitions.
    using Tarvik::Weapon;
    TypeDesc* weapon = registry.GetOrRegister<Weapon>();
    weapon->AddField("name", &Weapon::m_name);
    weapon->AddField("weapon_definition", &Weapon::m_definition);
    weapon->AddField("weapon_emissive_affector", &Weapon::m_emissiveAffector);
    weapon->AddField("weapon_controller", &Weapon::m_controller);
    weapon->AddField("Muzzles", &Weapon::m_muzzles);
    weapon->AddField("ChargedMuzzles", &Weapon::m_chargedMuzzles);
    weapon->AddField("muzzles_per_fire", &Weapon::m_muzzlesPerFire);
    weapon->AddField("is_clutter_limit_active", &Weapon::m_clutterLimitActive);
    weapon->AddField("disable_when_not_visible", &Weapon::m_disableWhenNotVisible);
    weapon->UpdateCompoundFlag();
    TypeDesc* weapons = registry.GetOrRegister<Tarvik::WeaponComp>();
    weapons->AddField("Weapons", &Tarvik::WeaponComp::m_weapons);
    weapons->UpdateCompoundFlag();

    using Tarvik::Turret;
    TypeDesc* turret = registry.GetOrRegister<Turret>();
    turret->AddField("name", &Turret::m_name);
    turret->AddField("target", &Turret::m_target).m_function = &Tarvik::SerializeTargetMask;
    turret->AddField("find_type", &Turret::m_findType).m_function = &SerializeFindType;
    turret->AddField("speed", &Turret::m_speed);
    turret->AddField("aiming_cooldown", &Turret::m_aimingCooldown);
    turret->AddField("aiming_offset", &Turret::m_aimingOffset);
    turret->AddField("aiming_idle_angle", &Turret::m_aimingIdleAngle);
    turret->AddField("aiming_target_time", &Turret::m_aimingTargetTime);
    turret->AddField("angle_min", &Turret::m_angleMin);
    turret->AddField("angle_max", &Turret::m_angleMax);
    turret->AddField("gravity_factor", &Turret::m_gravityFactor);
    turret->AddField("pitch", &Turret::m_pitch).m_function = &Tarvik::SerializeBoneId;
    turret->AddField("yaw", &Turret::m_yaw).m_function = &Tarvik::SerializeBoneId;
    turret->AddField("aim_volume", &Turret::m_aimVolume);
    turret->AddField("check_target_visibility", &Turret::m_checkTargetVisibility);
    turret->UpdateCompoundFlag();
    TypeDesc* turrets = registry.GetOrRegister<Tarvik::TurretComp>();
    turrets->AddField("Turrets", &Tarvik::TurretComp::m_turrets);
    turrets->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterArmamentComponents)
