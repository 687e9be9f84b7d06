// Definition texts on arbitrary input. The first byte chooses what the rest
// is read as: a "*.tower" file (split at a "%%" line into two files) read
// into a fresh tower database, linked and asked for every tower's costs and
// upgrade positions; or a blueprint text of one of the health, damage,
// destroy, effect, ammunition or weapon records, read, written and read
// again. Both come with the data and with downloaded content: none of this
// may crash, hang or fail a check.
#include "FuzzSupport.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace
{
void FuzzTowers(const uint8_t* data, size_t size)
{
    Varn::MemoryStream first;
    Varn::MemoryStream second;
    if (!VarnFuzz::SplitInput(data, size, first, second))
        return;
    Tarvik::TowerDb* db = Tarvik::TowerDb::CreateInstance();
    db->ReadTowerFile(first);
    db->ReadTowerFile(second);
    for (const auto& entry : db->GetTowers())
    {
        const Tarvik::TowerDef& tower = *entry.second;
        tower.GetTotalCost();
        for (const Varn::UtfString& name : tower.m_upgradesTo)
            VarnFuzz::Require(tower.GetUpgradeIndex(name) < tower.m_upgradesTo.size());
        VarnFuzz::Require(db->GetTowerDefByBlueprint(tower.m_blueprint.GetString()) != nullptr ||
                          tower.m_blueprint.GetString()[0] == 0);
        // The links the database made never loop.
        const Tarvik::TowerDef* walk = &tower;
        for (uint32_t steps = 0; walk->m_upgradedFrom != Tarvik::TowerDef::ERROR_NAME; ++steps)
        {
            VarnFuzz::Require(steps <= db->GetTowerCount());
            walk = db->GetTowerDef(walk->m_upgradedFrom);
            if (walk == nullptr)
                break;
        }
    }
    Tarvik::TowerDb::DestroyInstance();
}

template <class T>
void FuzzRecord(Varn::MemoryStream& stream)
{
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<T>();
    T record;
    {
        Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
        if (!reader.Serialize(type, &record))
            return;
    }
    Varn::MemoryStream written;
    {
        Varn::TextSerializer writer(written, Varn::Serializer::MODE_WRITE, true);
        VarnFuzz::Require(writer.Serialize(type, &record));
    }
    written.Seek(0, 0);
    T again;
    Varn::TextSerializer reader(written, Varn::Serializer::MODE_READ, true);
    reader.Serialize(type, &again);
}

// Weapons, and the muzzle groups of those the weapon manager would take: a
// record with more muzzles per shot than muzzles is refused, and every group
// of an accepted one lies inside its muzzle list.
void FuzzWeapons(Varn::MemoryStream& stream)
{
    FuzzRecord<Tarvik::WeaponComp>(stream);
    stream.Seek(0, 0);
    Tarvik::WeaponComp weapons;
    Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
    if (!reader.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::WeaponComp>(), &weapons))
        return;
    for (const Varn::IntrusivePtr<Tarvik::Weapon>& weapon : weapons.m_weapons)
    {
        if (!weapon || !weapon->CheckMuzzlesPerFire() || weapon->m_muzzlesPerFire == 0)
            continue;
        const size_t groups = weapon->m_muzzles.size() / weapon->m_muzzlesPerFire;
        VarnFuzz::Require(groups >= 1);
        VarnFuzz::Require(groups * weapon->m_muzzlesPerFire <= weapon->m_muzzles.size());
    }
}

// Turrets, and what their aim volumes make of a box around the origin.
void FuzzTurrets(Varn::MemoryStream& stream)
{
    FuzzRecord<Tarvik::TurretComp>(stream);
    stream.Seek(0, 0);
    Tarvik::TurretComp turrets;
    Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
    if (!reader.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::TurretComp>(), &turrets))
        return;
    const Varn::Math::Aabb<float> box(Varn::Math::Vector3<float>(3.0f, -2.0f, 1.0f),
                                      Varn::Math::Vector3<float>(1.0f, 1.0f, 1.0f));
    for (const Varn::SharedPtr<Tarvik::Turret>& turret : turrets.m_turrets)
    {
        if (turret && turret->m_aimVolume)
            turret->m_aimVolume->Contains(Varn::Math::Vector3<float>::ZERO, box);
    }
}

template <class Base>
void FuzzDefinition(Varn::MemoryStream& stream, const char* key)
{
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<Base>();
    Varn::IntrusivePtr<Base> value;
    {
        Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
        if (!reader.SerializeValue(type, type->m_fields, key, &value, Varn::HoldingKind::INTRUSIVE_PTR, false)
                 .m_ok)
            return;
    }
    Varn::MemoryStream written;
    {
        Varn::TextSerializer writer(written, Varn::Serializer::MODE_WRITE, true);
        VarnFuzz::Require(
            writer.SerializeValue(type, type->m_fields, key, &value, Varn::HoldingKind::INTRUSIVE_PTR, false)
                .m_ok);
    }
    written.Seek(0, 0);
    Varn::IntrusivePtr<Base> again;
    Varn::TextSerializer reader(written, Varn::Serializer::MODE_READ, true);
    reader.SerializeValue(type, type->m_fields, key, &again, Varn::HoldingKind::INTRUSIVE_PTR, false);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0] % 12;
    ++data;
    --size;
    if (choice == 0)
    {
        FuzzTowers(data, size);
        return 0;
    }
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    switch (choice)
    {
    case 1: FuzzRecord<Tarvik::HealthComp>(stream); break;
    case 2: FuzzRecord<Tarvik::DamagePattern>(stream); break;
    case 3: FuzzRecord<Tarvik::DestroyComp>(stream); break;
    case 4: FuzzRecord<Tarvik::ChildDescComp>(stream); break;
    case 5: FuzzRecord<Tarvik::EffectDescComp>(stream); break;
    case 6: FuzzRecord<Tarvik::LifeTimeComp>(stream); break;
    case 7: FuzzRecord<Tarvik::DecalDescComp>(stream); break;
    case 8: FuzzDefinition<Tarvik::AmmoDef>(stream, "definition"); break;
    case 9: FuzzDefinition<Tarvik::WeaponDef>(stream, "weapon_definition"); break;
    case 10: FuzzWeapons(stream); break;
    default: FuzzTurrets(stream); break;
    }
    return 0;
}
