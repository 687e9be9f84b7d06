// The weapon, damage and tower definitions: lifetime of the damage pattern,
// their generated field registrations and the text forms of their special
// fields.
#include "varn/entity/game/DefinitionRecords.h"

#include "varn/Allocator.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSplit.h"

#include <new>

namespace Tarvik
{
namespace
{
// Parts come from, and go back to, the default allocator core, as the
// serializers build them.
template <class Part>
Part* CopyPart(const Part* source)
{
    if (source == nullptr)
        return nullptr;
    void* storage = Varn::AllocatorCore::Instance()->Allocate(sizeof(Part), 16);
    return storage != nullptr ? ::new (storage) Part(*source) : nullptr;
}

template <class Part>
void FreePart(Part*& part)
{
    if (part == nullptr)
        return;
    part->~Part();
    Varn::AllocatorCore::Instance()->Deallocate(part);
    part = nullptr;
}
} // namespace

DamagePattern::DamagePattern(const DamagePattern& other)
    : Varn::RefCounter(other), m_damage(CopyPart(other.m_damage)), m_timeDamage(CopyPart(other.m_timeDamage)),
      m_slowdown(CopyPart(other.m_slowdown)), m_area(CopyPart(other.m_area)),
      m_shockWave(CopyPart(other.m_shockWave))
{
}

DamagePattern& DamagePattern::operator=(const DamagePattern& other)
{
    if (this != &other)
    {
        DamagePattern copy(other);
        std::swap(m_damage, copy.m_damage);
        std::swap(m_timeDamage, copy.m_timeDamage);
        std::swap(m_slowdown, copy.m_slowdown);
        std::swap(m_area, copy.m_area);
        std::swap(m_shockWave, copy.m_shockWave);
    }
    return *this;
}

DamagePattern::~DamagePattern()
{
    FreePart(m_damage);
    FreePart(m_timeDamage);
    FreePart(m_slowdown);
    FreePart(m_area);
    FreePart(m_shockWave);
}

bool SerializeTargetMask(Varn::Serializer* serializer, void* field, const char* name)
{
    TargetMask& mask = *static_cast<TargetMask*>(field);
    if (serializer->IsWriting())
    {
        if (mask.IsEmpty())
            return true;
        Varn::UtfString text = TypeIds::ListToText(mask.m_ids);
        return serializer->SerializeValue(name, text);
    }
    // Starting from the mask's own text, an absent key keeps the mask.
    Varn::UtfString text = TypeIds::ListToText(mask.m_ids);
    if (!serializer->SerializeValue(name, text))
        return false;
    Varn::Vector<uint32_t> ids;
    bool ok = true;
    for (const Varn::UtfString& part : Varn::detail::SplitText(text, '|'))
    {
        // The type table is full: a data file must not end the program.
        if (!TypeIds::IsRegistered(part) && TypeIds::GetTypeCount() >= TypeIds::MAX_TYPES)
        {
            if (Varn::enable_logs)
            {
                Varn::UtfString message("Error : Too many unit types, type ignored: ");
                message += part;
                Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
            }
            ok = false;
            continue;
        }
        ids.push_back(TypeIds::GetId(part));
    }
    mask.m_ids = ids;
    return ok;
}

bool SerializeAreaType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    if (serializer->IsWriting())
    {
        Varn::UtfString text((type & 2u) != 0 && (type & 1u) == 0 ? "explosion" : "normal");
        return serializer->SerializeValue(name, text);
    }
    Varn::UtfString text;
    if (!serializer->SerializeValue(name, text))
        return false;
    type = text == "explosion" ? AREA_EXPLOSION : AREA_NORMAL;
    return true;
}

bool SerializeUpgradesTo(Varn::Serializer* serializer, void* field, const char*)
{
    // The key is the field's own whatever name the caller passes.
    static constexpr const char* KEY = "upgrades_to";
    Varn::Vector<Varn::UtfString>& names = *static_cast<Varn::Vector<Varn::UtfString>*>(field);
    // Starting from the list's own text, an absent key keeps the list.
    Varn::UtfString text;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            text += "|";
        text += names[i];
    }
    if (serializer->IsWriting())
        return serializer->SerializeValue(KEY, text);
    if (!serializer->SerializeValue(KEY, text))
        return false;
    names = Varn::detail::SplitText(text, '|');
    return true;
}
} // namespace Tarvik

namespace Varn
{
namespace
{
// Links a registered record to its registered base, which reads after it.
template <class Derived, class Base>
TypeDesc* GetOrRegisterWithBase()
{
    TypeRegistry& registry = TypeRegistry::Get();
    TypeDesc* derived = registry.GetOrRegister<Derived>();
    TypeDesc* base = registry.GetOrRegister<Base>();
    base->m_flags |= TYPE_POLYMORPHIC_BASE;
    derived->m_base = base;
    return derived;
}

// Static initialisation: each record's registration in turn; a record another
// one needs earlier is created on demand and gets its fields when its own
// registration runs.
void RegisterDefinitionRecords()
{
    TypeRegistry::RegisterFields<Tarvik::DamagePattern::Area>();
    TypeRegistry::RegisterFields<Tarvik::ArtilleryWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::BeamWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::DamagePattern::Damage>();
    TypeRegistry::RegisterFields<Tarvik::DamagePattern>();
    TypeRegistry::RegisterFields<Tarvik::FirePattern>();
    TypeRegistry::RegisterFields<Tarvik::FlameWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::InstantWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::MissileWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::PlayerBombWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::PlayerLaserWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::PlayerMissileWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::PlayerPlasmaWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::ProjectileWeaponDef>();
    TypeRegistry::RegisterFields<Tarvik::DamagePattern::ShockWave>();
    TypeRegistry::RegisterFields<Tarvik::DamagePattern::Slowdown>();
    TypeRegistry::RegisterFields<Tarvik::DamagePattern::TimeDamage>();
    TypeRegistry::RegisterFields<Tarvik::TowerDef>();
    TypeRegistry::RegisterFields<Tarvik::WeaponDef>();
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::Area>()
{
    using Area = Tarvik::DamagePattern::Area;
    TypeDesc* type = Get().GetOrRegister<Area>();
    type->AddField("duration", &Area::m_duration);
    type->AddField("radius", &Area::m_radius);
    type->AddField("type", &Area::m_type).m_function = &Tarvik::SerializeAreaType;
    type->AddField("area_effect", &Area::m_areaEffect);
    type->AddField("splash_effect", &Area::m_splashEffect);
    type->AddField("target", &Area::m_target).m_function = &Tarvik::SerializeTargetMask;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ArtilleryWeaponDef>()
{
    using Def = Tarvik::ArtilleryWeaponDef;
    TypeDesc* type = GetOrRegisterWithBase<Def, Tarvik::WeaponDef>();
    type->AddField("target_effect", &Def::m_targetEffect);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::BeamWeaponDef>()
{
    using Def = Tarvik::BeamWeaponDef;
    TypeDesc* type = GetOrRegisterWithBase<Def, Tarvik::WeaponDef>();
    type->AddField("fire_delay", &Def::m_fireDelay);
    type->AddField("fire_duration", &Def::m_fireDuration);
    type->AddField("remember_target", &Def::m_rememberTarget);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::Damage>()
{
    using Damage = Tarvik::DamagePattern::Damage;
    TypeDesc* type = Get().GetOrRegister<Damage>();
    type->AddField("value", &Damage::m_value);
    type->AddField("type", &Damage::m_type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern>()
{
    using Pattern = Tarvik::DamagePattern;
    TypeDesc* type = Get().GetOrRegister<Pattern>();
    type->AddField("Damage", &Pattern::m_damage);
    type->AddField("TimeDamage", &Pattern::m_timeDamage);
    type->AddField("Slowdown", &Pattern::m_slowdown);
    type->AddField("Area", &Pattern::m_area);
    type->AddField("ShockWave", &Pattern::m_shockWave);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::FirePattern>()
{
    using Pattern = Tarvik::FirePattern;
    TypeDesc* type = Get().GetOrRegister<Pattern>();
    type->AddField("burst_rows", &Pattern::m_burstRows);
    type->AddField("burst_rate", &Pattern::m_burstRate);
    type->AddField("burst_columns", &Pattern::m_burstColumns);
    type->AddField("burst_column_spacing", &Pattern::m_burstColumnSpacing);
    type->AddField("burst_column_angle", &Pattern::m_burstColumnAngle);
    type->AddField("burst_stop_aim", &Pattern::m_burstStopAim);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::FlameWeaponDef>()
{
    using Def = Tarvik::FlameWeaponDef;
    TypeDesc* type = GetOrRegisterWithBase<Def, Tarvik::WeaponDef>();
    type->AddField("fire_delay", &Def::m_fireDelay);
    type->AddField("fire_duration", &Def::m_fireDuration);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::InstantWeaponDef>()
{
    using Def = Tarvik::InstantWeaponDef;
    TypeDesc* type = GetOrRegisterWithBase<Def, Tarvik::WeaponDef>();
    type->AddField("tracer_effect", &Def::m_tracerEffect);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MissileWeaponDef>()
{
    GetOrRegisterWithBase<Tarvik::MissileWeaponDef, Tarvik::WeaponDef>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerBombWeaponDef>()
{
    using Def = Tarvik::PlayerBombWeaponDef;
    // Registered under the projectile definition, which adds no fields.
    TypeDesc* type = GetOrRegisterWithBase<Def, Tarvik::ProjectileWeaponDef>();
    type->AddField("target_effect", &Def::m_targetEffect);
    type->AddField("marker_effect", &Def::m_markerEffect);
    type->AddField("bomb_effect", &Def::m_bombEffect);
    type->AddField("laser_effect", &Def::m_laserEffect);
    type->AddField("laser_attachment", &Def::m_laserAttachment);
    type->AddField("multiplayer_time_limit", &Def::m_multiplayerTimeLimit);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerLaserWeaponDef>()
{
    using Def = Tarvik::PlayerLaserWeaponDef;
    TypeDesc* type = GetOrRegisterWithBase<Def, Tarvik::BeamWeaponDef>();
    type->AddField("gravity_hole_blueprint", &Def::m_gravityHoleBlueprint);
    type->AddField("marker_effect", &Def::m_markerEffect);
    type->AddField("laser_effect", &Def::m_laserEffect);
    type->AddField("snap_angle", &Def::m_snapAngle);
    type->AddField("snap_width", &Def::m_snapWidth);
    type->AddField("desnap_angle", &Def::m_desnapAngle);
    type->AddField("desnap_width", &Def::m_desnapWidth);
    type->AddField("snap_angle_speed", &Def::m_snapAngleSpeed);
    type->AddField("snap_angle_weight", &Def::m_snapAngleWeight);
    type->AddField("snap_distance_weight", &Def::m_snapDistanceWeight);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerMissileWeaponDef>()
{
    GetOrRegisterWithBase<Tarvik::PlayerMissileWeaponDef, Tarvik::MissileWeaponDef>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PlayerPlasmaWeaponDef>()
{
    GetOrRegisterWithBase<Tarvik::PlayerPlasmaWeaponDef, Tarvik::ProjectileWeaponDef>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ProjectileWeaponDef>()
{
    GetOrRegisterWithBase<Tarvik::ProjectileWeaponDef, Tarvik::WeaponDef>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::ShockWave>()
{
    using ShockWave = Tarvik::DamagePattern::ShockWave;
    TypeDesc* type = Get().GetOrRegister<ShockWave>();
    type->AddField("speed", &ShockWave::m_speed);
    type->AddField("radius", &ShockWave::m_radius);
    type->AddField("type", &ShockWave::m_type).m_function = &Tarvik::SerializeAreaType;
    type->AddField("effect", &ShockWave::m_effect);
    type->AddField("target", &ShockWave::m_target).m_function = &Tarvik::SerializeTargetMask;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::Slowdown>()
{
    using Slowdown = Tarvik::DamagePattern::Slowdown;
    TypeDesc* type = Get().GetOrRegister<Slowdown>();
    type->AddField("value", &Slowdown::m_value);
    type->AddField("duration", &Slowdown::m_duration);
    type->AddField("effect", &Slowdown::m_effect);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DamagePattern::TimeDamage>()
{
    using TimeDamage = Tarvik::DamagePattern::TimeDamage;
    TypeDesc* type = Get().GetOrRegister<TimeDamage>();
    type->AddField("value", &TimeDamage::m_value);
    type->AddField("type", &TimeDamage::m_type);
    type->AddField("duration", &TimeDamage::m_duration);
    type->AddField("effect", &TimeDamage::m_effect);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::TowerDef>()
{
    using Def = Tarvik::TowerDef;
    TypeDesc* type = Get().GetOrRegister<Def>();
    // A tower file's keys sit in the block it is read from.
    type->m_flags |= TYPE_INLINE;
    type->AddField("upgrades_to", &Def::m_upgradesTo).m_function = &Tarvik::SerializeUpgradesTo;
    type->AddField("on_place_blueprint", &Def::m_onPlaceBlueprint).m_function =
        &CompSerialization::SerializeBlueprintId;
    type->AddField("max_range_blueprint", &Def::m_maxRangeBlueprint).m_function =
        &CompSerialization::SerializeBlueprintId;
    type->AddField("min_range_blueprint", &Def::m_minRangeBlueprint).m_function =
        &CompSerialization::SerializeBlueprintId;
    type->AddField("blueprint", &Def::m_blueprint).m_function = &CompSerialization::SerializeBlueprintId;
    type->AddField("build_cost", &Def::m_buildCost);
    type->AddField("upgrade_cost", &Def::m_upgradeCost);
    type->AddField("name", &Def::m_name);
    type->AddField("placed_on_water", &Def::m_placedOnWater);
    type->AddField("grid_size", &Def::m_gridSize);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WeaponDef>()
{
    using Def = Tarvik::WeaponDef;
    TypeDesc* type = Get().GetOrRegister<Def>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("ammo_blueprint", &Def::m_ammoBlueprint);
    type->AddField("fire_rate", &Def::m_fireRate);
    type->AddField("fire_effect", &Def::m_fireEffect);
    type->AddField("FirePattern", &Def::m_firePattern);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterDefinitionRecords)
