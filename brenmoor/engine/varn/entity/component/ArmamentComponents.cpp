// The registered fields of the weapon, turret and effect description
// components, and the text forms of a turret's search order and bones.
#include "varn/entity/component/ArmamentComponents.h"

#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/DefinitionRecords.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/math/Random.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
RandomEffect EffectDesc::PickRandom() const
{
    if (m_randomEffects.empty())
        return RandomEffect();
    const uint32_t count = static_cast<uint32_t>(m_randomEffects.size());
    return m_randomEffects[Varn::Random::UniformInt(Varn::Random::GetEngine(), count)];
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
    // shot's run-time members belong to the ammunition instances.
    TypeDesc* ammo = registry.GetOrRegister<Tarvik::AmmoComp>();
    ammo->AddField("definition", &Tarvik::AmmoComp::m_definition);
    ammo->UpdateCompoundFlag();

    // The definition's classes are registered with the definitions.
    TypeDesc* weapon = registry.GetOrRegister<Tarvik::Weapon>();
    weapon->AddField("name", &Tarvik::Weapon::m_name);
    weapon->AddField("weapon_definition", &Tarvik::Weapon::m_definition);
    weapon->AddField("muzzles_per_fire", &Tarvik::Weapon::m_muzzlesPerFire);
    weapon->AddField("is_clutter_limit_active", &Tarvik::Weapon::m_clutterLimitActive);
    weapon->AddField("disable_when_not_visible", &Tarvik::Weapon::m_disableWhenNotVisible);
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
    turret->AddField("check_target_visibility", &Turret::m_checkTargetVisibility);
    turret->UpdateCompoundFlag();
    TypeDesc* turrets = registry.GetOrRegister<Tarvik::TurretComp>();
    turrets->AddField("Turrets", &Tarvik::TurretComp::m_turrets);
    turrets->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterArmamentComponents)
