// The weapon, ammunition, damage, destroy and tower definitions: lifetime of
// their owned parts, their field registrations, the cache of the destroy
// patterns and the text forms of the special fields of the game's records.
#include "varn/entity/game/DefinitionRecords.h"

#include "varn/Allocator.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/container/Vector.h"
#include "varn/data/PTreeValues.h"
#include "varn/entity/Timer.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/physics/Physics.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSplit.h"
#include "varn/serialization/TypeRegistry.h"

#include <charconv>
#include <cmath>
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
        // A binary stream is read by position: an empty mask still takes its
        // place there, or every later field would read the wrong bytes.
        if (mask.IsEmpty() && !Varn::CompSerialization::IsBinary(serializer))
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

namespace Tarvik
{
namespace
{
// One word of an enumeration and its value.
struct RecordTextWord
{
    const char* text;
    uint32_t value;
};

// "%.3f" whatever the process locale.
Varn::UtfString RecordTextFixed3(float value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 3);
    return Varn::UtfString(buffer, static_cast<Varn::UtfString::size_type>(result.ptr - buffer));
}

// Reads or writes an enumeration: reading gives the value of the word equal
// to the text, else fallback; writing takes the text the caller chose.
template <class T>
bool RecordTextEnum(Varn::Serializer* serializer, T& value, const char* name, const RecordTextWord* words,
                    size_t count, uint32_t fallback, const char* written)
{
    Varn::UtfString text(written);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    uint32_t result = fallback;
    for (size_t i = 0; i < count; ++i)
    {
        if (text == words[i].text)
        {
            result = words[i].value;
            break;
        }
    }
    value = static_cast<T>(result);
    return true;
}

// Three numbers of a blank-separated text; pieces that are missing or empty
// read as 0.
void RecordTextThreeNumbers(const Varn::UtfString& text, float out[3])
{
    const Varn::Vector<Varn::UtfString> parts = Varn::detail::SplitText(text, ' ');
    for (size_t i = 0; i < 3; ++i)
        out[i] = i < parts.size() ? Varn::TextToFloat(parts[i]) : 0.0f;
}

Varn::UtfString RecordTextJoinThree(const float values[3])
{
    Varn::UtfString text = RecordTextFixed3(values[0]);
    text += " ";
    text += RecordTextFixed3(values[1]);
    text += " ";
    text += RecordTextFixed3(values[2]);
    return text;
}

Varn::Math::Quaternion<double> RecordTextAxisRotation(int axis, double degrees)
{
    const double half = degrees * M_PI / 180.0 * 0.5;
    const double s = std::sin(half);
    return Varn::Math::Quaternion<double>(std::cos(half), axis == 0 ? s : 0.0, axis == 1 ? s : 0.0,
                                          axis == 2 ? s : 0.0);
}
} // namespace

Varn::Math::Quaternion<float> OrientationFromAngles(float a, float b, float c)
{
    // The component unit's axis order x, z, y, applied to the numbers taken
    // last to first.
    const Varn::Math::Quaternion<double> q =
        RecordTextAxisRotation(0, c) * RecordTextAxisRotation(2, b) * RecordTextAxisRotation(1, a);
    return Varn::Math::Quaternion<float>(static_cast<float>(q.w), static_cast<float>(q.x),
                                         static_cast<float>(q.y), static_cast<float>(q.z));
}

void AnglesFromOrientation(const Varn::Math::Quaternion<float>& rotation, float angles[3])
{
    double w = rotation.w, x = rotation.x, y = rotation.y, z = rotation.z;
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length > 0.0)
    {
        w /= length;
        x /= length;
        y /= length;
        z /= length;
    }
    else
        w = 1.0;
    // The rotation matrix of Rx(ax) * Rz(az) * Ry(ay).
    const double m00 = 1.0 - 2.0 * (y * y + z * z);
    const double m01 = 2.0 * (x * y - w * z);
    const double m02 = 2.0 * (x * z + w * y);
    const double m11 = 1.0 - 2.0 * (x * x + z * z);
    const double m20 = 2.0 * (x * z - w * y);
    const double m21 = 2.0 * (y * z + w * x);
    const double m22 = 1.0 - 2.0 * (x * x + y * y);
    const double sz = std::max(-1.0, std::min(1.0, -m01));
    const double az = std::asin(sz);
    double ax = 0.0, ay = 0.0;
    if (std::fabs(sz) < 1.0 - 1e-9)
    {
        ax = std::atan2(m21, m11);
        ay = std::atan2(m02, m00);
    }
    else
        ax = std::atan2(sz * m20, m22);
    // Adding 0 turns a negative zero into zero, which prints without a sign.
    const double toDegrees = 180.0 / M_PI;
    angles[0] = static_cast<float>(ay * toDegrees + 0.0);
    angles[1] = static_cast<float>(az * toDegrees + 0.0);
    angles[2] = static_cast<float>(ax * toDegrees + 0.0);
}

bool SerializeTeam(Varn::Serializer* serializer, void* field, const char* name)
{
    int32_t& team = *static_cast<int32_t*>(field);
    static const RecordTextWord words[] = {{"NEUTRAL_TEAM", 1}, {"PLAYER_TEAM", 2}, {"ENEMY_TEAM", 4}};
    const char* written = (team & 1) != 0   ? "NEUTRAL_TEAM"
                          : (team & 2) != 0 ? "PLAYER_TEAM"
                          : (team & 4) != 0 ? "ENEMY_TEAM"
                                            : "UNKNOWN_TEAM";
    return RecordTextEnum(serializer, team, name, words, 3, 0, written);
}

bool SerializeBoneId(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::IdString& bone = *static_cast<Varn::IdString*>(field);
    if (Varn::CompSerialization::IsBinary(serializer))
        return serializer->SerializeValue(name, bone);
    Varn::UtfString text(bone.GetString());
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    if (!text.empty() && text != "scene_node")
        bone = Varn::IdString(text);
    return true;
}

bool SerializeVectorText(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::Math::Vector3<float>& value = *static_cast<Varn::Math::Vector3<float>*>(field);
    float numbers[3] = {value.x, value.y, value.z};
    Varn::UtfString text = RecordTextJoinThree(numbers);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    RecordTextThreeNumbers(text, numbers);
    value = Varn::Math::Vector3<float>(numbers[0], numbers[1], numbers[2]);
    return true;
}

bool SerializeOrientationText(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::Math::Quaternion<float>& value = *static_cast<Varn::Math::Quaternion<float>*>(field);
    float angles[3];
    AnglesFromOrientation(value, angles);
    Varn::UtfString text = RecordTextJoinThree(angles);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    if (text.empty())
    {
        value = Varn::Math::Quaternion<float>();
        return true;
    }
    RecordTextThreeNumbers(text, angles);
    value = OrientationFromAngles(angles[0], angles[1], angles[2]);
    return true;
}

bool SerializeRange(Varn::Serializer* serializer, void* field, const char* name)
{
    float& range = *static_cast<float*>(field);
    float text = range * 0.25f;
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    range = text * 4.0f;
    return true;
}

bool SerializeTimerText(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::Timer& timer = *static_cast<Varn::Timer*>(field);
    float remaining = timer.timeLimit - timer.timePassed;
    if (!(remaining > 0.0f))
        remaining = 0.0f;
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, remaining);
    if (!serializer->SerializeValue(name, remaining))
        return false;
    timer.timeLimit = remaining;
    timer.timePassed = 0.0f;
    return true;
}

bool SerializeLifeTimeType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    static const RecordTextWord words[] = {{"camera", 1}};
    return RecordTextEnum(serializer, type, name, words, 1, 0, type == 1 ? "camera" : "normal");
}

bool SerializeTypeMask(Varn::Serializer* serializer, void* field, const char* name)
{
    uint64_t& mask = *static_cast<uint64_t*>(field);
    // Bits without a name are left out of the text.
    const uint32_t named = TypeIds::GetTypeCount();
    Varn::UtfString text = TypeIds::MaskToText(named < 64 ? mask & ((uint64_t(1) << named) - 1) : mask);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    uint64_t result = 0;
    bool ok = true;
    for (const Varn::UtfString& part : Varn::detail::SplitText(text, '|'))
    {
        // The type table is full: a data file must not end the program.
        if (!TypeIds::IsRegistered(part) && TypeIds::GetTypeCount() >= TypeIds::MAX_TYPES)
        {
            ok = false;
            continue;
        }
        result |= TypeIds::GetMask(part);
    }
    mask = result;
    return ok;
}

bool SerializeCollisionMask(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& mask = *static_cast<uint32_t*>(field);
    Varn::UtfString text;
    for (uint32_t bit = 0; bit < 32; ++bit)
    {
        if ((mask & (1u << bit)) == 0)
            continue;
        const Varn::UtfString& group = Varn::Physics::GroupNameFromId(static_cast<uint8_t>(bit));
        if (group.empty())
            continue;
        if (!text.empty())
            text += "|";
        text += group;
    }
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    uint32_t result = 0;
    for (const Varn::UtfString& part : Varn::detail::SplitText(text, '|'))
        result |= 1u << (Varn::Physics::GroupIdFromName(part) & 31u);
    mask = result;
    return true;
}

bool SerializeIdStringList(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::Vector<Varn::IdString>& ids = *static_cast<Varn::Vector<Varn::IdString>*>(field);
    Varn::UtfString text;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i != 0)
            text += "|";
        text += ids[i].GetString();
    }
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    Varn::Vector<Varn::IdString> result;
    for (const Varn::UtfString& part : Varn::detail::SplitText(text, '|'))
        result.push_back(Varn::IdString(part));
    ids = result;
    return true;
}

bool SerializeDestroyType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    static const RecordTextWord words[] = {{"skeleton", 1}};
    return RecordTextEnum(serializer, type, name, words, 1, 0, type == 1 ? "skeleton" : "mesh");
}

bool SerializeExplosionType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    static const RecordTextWord words[] = {{"centered", 1}, {"directional", 2}};
    const char* written = type == 1 ? "centered" : type == 2 ? "directional" : "none";
    return RecordTextEnum(serializer, type, name, words, 2, 0, written);
}

bool SerializeDistribution(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& value = *static_cast<uint32_t*>(field);
    static const RecordTextWord words[] = {{"normal", 0}, {"dissipation", 1}, {"distance", 2}};
    const char* written = (value & 1u) != 0 ? "dissipation" : (value & 2u) != 0 ? "distance" : "normal";
    return RecordTextEnum(serializer, value, name, words, 3, 0, written);
}

bool SerializeHitEffectDirection(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& value = *static_cast<uint32_t*>(field);
    static const RecordTextWord words[] = {{"normal", 0}, {"up", 1}};
    return RecordTextEnum(serializer, value, name, words, 2, 0, (value & 1u) != 0 ? "up" : "normal");
}

bool SerializeTrackingType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& value = *static_cast<uint32_t*>(field);
    static const RecordTextWord words[] = {{"normal", 0}, {"continuously", 1}, {"manual", 2}};
    const char* written = (value & 1u) != 0 ? "continuously" : (value & 2u) != 0 ? "manual" : "normal";
    return RecordTextEnum(serializer, value, name, words, 3, 0, written);
}

bool SerializeFriendlyFire(Varn::Serializer* serializer, void* field, const char* name)
{
    int32_t& value = *static_cast<int32_t*>(field);
    static const RecordTextWord words[] = {{"collide", 0}, {"pass", 1}, {"damage", 2}};
    const char* written = (value & 2) != 0 ? "damage" : (value & 1) != 0 ? "pass" : "collide";
    return RecordTextEnum(serializer, value, name, words, 3, 0, written);
}
} // namespace Tarvik

namespace Tarvik
{

AmmoDef::AmmoDef(const AmmoDef& other)
    : Varn::SelfAwareType(other), Varn::RefCounter(other), m_damagePattern(CopyPart(other.m_damagePattern)),
      m_shockWavePattern(CopyPart(other.m_shockWavePattern)), m_ammoKind(other.m_ammoKind),
      m_collision2d(other.m_collision2d), m_collision3d(other.m_collision3d),
      m_distribution(other.m_distribution), m_dissipationCount(other.m_dissipationCount),
      m_onEnemyHitEffect(other.m_onEnemyHitEffect), m_onShieldHitEffect(other.m_onShieldHitEffect),
      m_onWorldHitEffect(other.m_onWorldHitEffect), m_onWaterHitEffect(other.m_onWaterHitEffect),
      m_onLavaHitEffect(other.m_onLavaHitEffect), m_onDecalHitEffect(other.m_onDecalHitEffect),
      m_hitEffectDirection(other.m_hitEffectDirection), m_clutterPoints(other.m_clutterPoints),
      m_clutterTag(other.m_clutterTag), m_friendlyFire(other.m_friendlyFire)
{
}

AmmoDef::~AmmoDef()
{
    FreePart(m_damagePattern);
    FreePart(m_shockWavePattern);
}

MissileAmmoDef::MissileAmmoDef(const MissileAmmoDef& other)
    : AmmoDef(other), m_aimPattern(CopyPart(other.m_aimPattern)),
      m_swarmPattern(CopyPart(other.m_swarmPattern))
{
}

MissileAmmoDef::~MissileAmmoDef()
{
    FreePart(m_aimPattern);
    FreePart(m_swarmPattern);
}
} // namespace Tarvik

namespace Tarvik
{
namespace
{
uint32_t DestroyPartHandle(const Varn::UtfString& name)
{
    return Varn::IdString(name).GetValue();
}

Varn::UtfString DestroyPartStem(const Varn::UtfString& stem, uint32_t n)
{
    Varn::UtfString text(stem);
    text += "_p";
    text += Varn::UtfString::Format("%u", n);
    return text;
}
} // namespace

CachedDestroyPattern::CachedDestroyPattern(const DestroyComp& owner, const DestroyPattern& pattern,
                                           const Varn::Math::Vector3<float>& centre,
                                           const Varn::Vector<Varn::UtfString>* bones,
                                           const LoadedResourceLookup& resources)
    : m_explosionEffect(pattern.m_explosionEffect), m_damagePattern(pattern.m_damagePattern.get()),
      m_collectable(owner.m_spawnCollectableParts), m_skeletal(pattern.m_type == DESTROY_SKELETON),
      m_explosionType(pattern.m_explosionType), m_explosionMinPower(pattern.m_explosionMinPower),
      m_explosionMaxPower(pattern.m_explosionMaxPower), m_partEffect(pattern.m_partEffect),
      m_partMass(pattern.m_partMass), m_partSleepThreshold(pattern.m_partSleepThreshold),
      m_partRestOffset(pattern.m_partRestOffset), m_partContactOffset(pattern.m_partContactOffset),
      m_partLifetime(pattern.m_partLifetime), m_partCustomDissolve(pattern.m_partCustomDissolve),
      m_collisionGroup(Varn::Physics::GroupIdFromName(m_collectable ? "collectable_debris" : "debris")),
      m_partPhysicsMaterial(pattern.m_partPhysicsMaterial)
{
    const Varn::UtfString prefix(pattern.m_partPrefix.GetString());
    const Varn::UtfString centrePrefix(pattern.m_partPrefixCenter.GetString());
    const Varn::UtfString postfix(pattern.m_partPostfix.GetString());
    const Varn::Math::Vector3<float> zero = Varn::Math::Vector3<float>::ZERO;

    if (pattern.m_type == DESTROY_SKELETON && bones != nullptr)
    {
        const size_t slash = prefix.rfind('/');
        const Varn::UtfString directory = slash == Varn::UtfString::npos ? prefix : prefix.substr(0, slash);
        for (size_t i = 0; i < bones->size(); ++i)
        {
            const int16_t bone = static_cast<int16_t>(i);
            Varn::UtfString stemBase(directory);
            stemBase += "/";
            stemBase += (*bones)[i];
            stemBase += postfix;
            for (uint32_t n = 1;; ++n)
            {
                const Varn::UtfString stem = DestroyPartStem(stemBase, n);
                const uint32_t mesh = DestroyPartHandle(stem + ".mesh");
                if (!resources.IsMeshLoaded(mesh))
                    break;
                const uint32_t physics = DestroyPartHandle(stem + "_c1.nxs");
                if (resources.IsPhysicsMeshLoaded(physics))
                    m_physicalParts.push_back(
                        PhysicalPart{mesh, pattern.m_partMaterial, zero, physics, bone});
                else
                    m_boneMeshes.push_back(BoneMesh{mesh, pattern.m_partMaterial, bone});
            }
        }
        return;
    }

    for (uint32_t n = 1;; ++n)
    {
        const Varn::UtfString stem = DestroyPartStem(prefix, n);
        const uint32_t mesh = DestroyPartHandle(stem + ".mesh");
        if (!resources.IsMeshLoaded(mesh))
            break;
        const uint32_t physics = DestroyPartHandle(stem + "_c1.nxs");
        if (resources.IsPhysicsMeshLoaded(physics))
            m_physicalParts.push_back(PhysicalPart{mesh, pattern.m_partMaterial, zero, physics, -1});
        else
            m_looseMeshes.push_back(mesh);
    }
    for (uint32_t n = 1;; ++n)
    {
        const Varn::UtfString stem = DestroyPartStem(centrePrefix, n);
        const uint32_t mesh = DestroyPartHandle(stem + ".mesh");
        const uint32_t physics = DestroyPartHandle(stem + "_c1.nxs");
        if (!resources.IsMeshLoaded(mesh) || !resources.IsPhysicsMeshLoaded(physics))
            break;
        m_physicalParts.push_back(PhysicalPart{mesh, pattern.m_partMaterialCenter, centre, physics, -1});
    }
}

void DestroyComp::RebuildCache(const Varn::Math::Vector3<float>& centre,
                               const Varn::Vector<Varn::UtfString>* bones,
                               const LoadedResourceLookup& resources)
{
    m_cache.clear();
    for (const auto& entry : m_destroyPatterns)
        m_cache[entry.first] = Varn::IntrusivePtr<CachedDestroyPattern>(
            new CachedDestroyPattern(*this, entry.second, centre, bones, resources));
}

Varn::IntrusivePtr<CachedDestroyPattern> DestroyComp::FindCached(Varn::IdString name) const
{
    auto found = m_cache.find(name);
    if (found == m_cache.end())
        found = m_cache.find(Varn::IdString("default"));
    return found != m_cache.end() ? found->second : Varn::IntrusivePtr<CachedDestroyPattern>();
}
} // namespace Tarvik

namespace Varn
{
namespace
{
void RegisterDestroyRecords()
{
    TypeRegistry& registry = TypeRegistry::Get();

    using Tarvik::DestroyPattern;
    TypeDesc* pattern = registry.GetOrRegister<DestroyPattern>();
    pattern->AddField("type", &DestroyPattern::m_type).m_function = &Tarvik::SerializeDestroyType;
    pattern->AddField("explosion_type", &DestroyPattern::m_explosionType).m_function =
        &Tarvik::SerializeExplosionType;
    pattern->AddField("explosion_min_power", &DestroyPattern::m_explosionMinPower);
    pattern->AddField("explosion_max_power", &DestroyPattern::m_explosionMaxPower);
    pattern->AddField("explosion_effect", &DestroyPattern::m_explosionEffect);
    pattern->AddField("part_prefix", &DestroyPattern::m_partPrefix);
    pattern->AddField("part_prefix_center", &DestroyPattern::m_partPrefixCenter);
    pattern->AddField("part_postfix", &DestroyPattern::m_partPostfix);
    pattern->AddField("part_effect", &DestroyPattern::m_partEffect);
    pattern->AddField("part_material", &DestroyPattern::m_partMaterial);
    pattern->AddField("part_material_center", &DestroyPattern::m_partMaterialCenter);
    pattern->AddField("part_physics_material", &DestroyPattern::m_partPhysicsMaterial);
    pattern->AddField("part_mass", &DestroyPattern::m_partMass);
    pattern->AddField("part_sleep_threshold", &DestroyPattern::m_partSleepThreshold);
    pattern->AddField("part_rest_offset", &DestroyPattern::m_partRestOffset);
    pattern->AddField("part_contact_offset", &DestroyPattern::m_partContactOffset);
    pattern->AddField("part_lifetime", &DestroyPattern::m_partLifetime);
    pattern->AddField("part_custom_dissolve", &DestroyPattern::m_partCustomDissolve);
    pattern->AddField("DamagePattern", &DestroyPattern::m_damagePattern);
    pattern->UpdateCompoundFlag();

    using Tarvik::DestroyComp;
    TypeDesc* destroy = registry.GetOrRegister<DestroyComp>();
    destroy->AddField("DestroyPatterns", &DestroyComp::m_destroyPatterns);
    destroy->AddField("spawn_collectable_parts", &DestroyComp::m_spawnCollectableParts);
    destroy->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterDestroyRecords)
