#pragma once
// The field registrations of the weapon and damage definitions, run
// once during static initialisation in the order of their declarations here.
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::Area>();
template <>
void TypeRegistry::RegisterFields<Tarvik::ArtilleryWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::BeamWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::Damage>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern>();
template <>
void TypeRegistry::RegisterFields<Tarvik::FirePattern>();
template <>
void TypeRegistry::RegisterFields<Tarvik::FlameWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::InstantWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::MissileWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerBombWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerLaserWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerMissileWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerPlasmaWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::ProjectileWeaponDef>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::ShockWave>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::Slowdown>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::TimeDamage>();
template <>
void TypeRegistry::RegisterFields<Tarvik::WeaponDef>();
} // namespace Varn
