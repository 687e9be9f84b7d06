// Field registration: names, offsets, holding kinds, the order in which the
// serializers visit fields, and the first registration of a name winning.
#include <gtest/gtest.h>

#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>
#include <vector>

namespace
{
using Varn::FieldDesc;
using Varn::HoldingKind;
using Varn::TypeDesc;
using Varn::TypeRegistry;

struct Timer
{
    VARN_TYPE_NAME("Timer")
    float timePassed = 0.0f;
    float timeLimit = 0.0f;
};

struct Entity
{
    VARN_TYPE_NAME("Entity")
    uint32_t id = 0xFFFFFFFFu;
};

struct AmmoDef : Varn::RefCounter
{
    VARN_TYPE_NAME("AmmoDef")
    float damage = 1.0f;
};
struct BehaviourDef : Varn::RefCounter
{
    VARN_TYPE_NAME("BehaviourDef")
};
struct AimVolume
{
    VARN_TYPE_NAME("AimVolume")
    float radius = 0.0f;
};
struct AimPattern
{
    VARN_TYPE_NAME("AimPattern")
    int32_t spread = 0;
};

// Members of every holding kind.
struct WeaponDef
{
    VARN_TYPE_NAME("WeaponDef")
    AimPattern* aimPattern = nullptr;
    Varn::SharedPtr<AimVolume> aimVolume;
    Varn::IntrusivePtr<AmmoDef> ammo;
    Varn::Vector<Varn::IntrusivePtr<BehaviourDef>> behaviours;
    Timer cooldown;
    int32_t count = 0;
};

struct Weapon
{
    VARN_TYPE_NAME("Weapon")
    int32_t slot = 0;
    Timer reload;
};
// Registers what it inherits into its own descriptor.
struct Turret : Weapon
{
    VARN_TYPE_NAME("Turret")
    float turnSpeed = 0.0f;
};

// The member's offset, measured on a real object.
template <class C, class M>
uint64_t OffsetIn(M C::*member)
{
    const C object{};
    return static_cast<uint64_t>(reinterpret_cast<const char*>(&(object.*member)) -
                                 reinterpret_cast<const char*>(&object));
}

std::vector<std::string> VisitOrder(const TypeDesc* desc)
{
    std::vector<std::string> names;
    for (const auto& entry : desc->m_fields)
        names.push_back(entry.second.m_name);
    return names;
}

TEST(FieldRegistrationTest, TimerFieldsAreVisitedInOrderOfTheirUnsignedNameHashes)
{
    EXPECT_EQ(0x6C96EF84u, HashString("timePassed"));
    EXPECT_EQ(0xAD34F337u, HashString("timeLimit"));

    // Declaration order and the reverse order give the same visit order.
    TypeRegistry forward;
    TypeDesc* timer = forward.GetOrRegister<Timer>();
    timer->AddField("timePassed", &Timer::timePassed);
    timer->AddField("timeLimit", &Timer::timeLimit);

    TypeRegistry backward;
    TypeDesc* reversed = backward.GetOrRegister<Timer>();
    reversed->AddField("timeLimit", &Timer::timeLimit);
    reversed->AddField("timePassed", &Timer::timePassed);

    const std::vector<std::string> expected = {"timePassed", "timeLimit"};
    EXPECT_EQ(expected, VisitOrder(timer));
    EXPECT_EQ(expected, VisitOrder(reversed));

    const FieldDesc& limit = timer->m_fields.at(HashString("timeLimit"));
    EXPECT_EQ(OffsetIn(&Timer::timeLimit), limit.m_offset);
    EXPECT_EQ(forward.Find(HashString("float")), limit.m_type);
    EXPECT_EQ(timer, limit.m_owner);
    EXPECT_EQ(Varn::HoldingKind::VALUE, limit.m_holding);
}

TEST(FieldRegistrationTest, EntityHasOneUnsignedIntField)
{
    TypeRegistry registry;
    TypeDesc* entity = registry.GetOrRegister<Entity>();
    static const char* const ID_NAME = "id";
    entity->AddField(ID_NAME, &Entity::id);
    ASSERT_EQ(1u, entity->m_fields.size());
    const FieldDesc& id = entity->m_fields.begin()->second;
    EXPECT_EQ(ID_NAME, id.m_name);
    EXPECT_EQ(HashString("id"), id.m_nameHash);
    EXPECT_EQ(registry.Find(HashString("unsigned int")), id.m_type);
    EXPECT_EQ(0u, id.m_offset);
    EXPECT_EQ(0u, id.m_flags);
    EXPECT_EQ(nullptr, id.m_function);

    // The construct callback runs the record's own default constructor.
    uint32_t storage = 0;
    entity->m_construct(&storage);
    EXPECT_EQ(0xFFFFFFFFu, storage);
}

TEST(FieldRegistrationTest, TheFirstRegistrationOfANameWins)
{
    TypeRegistry registry;
    TypeDesc* weapon = registry.GetOrRegister<WeaponDef>();
    FieldDesc& first = weapon->AddField("count", &WeaponDef::count);
    first.m_flags = Varn::FIELD_OPTIONAL;
    const size_t typesBefore = registry.GetTypes().size();

    // Another member type, offset and holding kind under the same name.
    FieldDesc& second = weapon->AddField("count", &WeaponDef::ammo);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(1u, weapon->m_fields.size());
    EXPECT_EQ(registry.Find(HashString("int")), second.m_type);
    EXPECT_EQ(OffsetIn(&WeaponDef::count), second.m_offset);
    EXPECT_EQ(Varn::HoldingKind::VALUE, second.m_holding);
    EXPECT_EQ(Varn::FIELD_OPTIONAL, second.m_flags);
    // The later field's type was still registered on the way.
    EXPECT_EQ(typesBefore + 1, registry.GetTypes().size());
    EXPECT_NE(nullptr, registry.Find(HashString("AmmoDef")));
}

TEST(FieldRegistrationTest, PointerMembersHoldTheirPointeesType)
{
    TypeRegistry registry;
    TypeDesc* weapon = registry.GetOrRegister<WeaponDef>();
    struct Case
    {
        const FieldDesc* field;
        const char* typeName;
        HoldingKind kind;
    };
    const Case cases[] = {
        {&weapon->AddField("aim_pattern", &WeaponDef::aimPattern), "AimPattern",
         Varn::HoldingKind::RAW_POINTER},
        {&weapon->AddField("aim_volume", &WeaponDef::aimVolume), "AimVolume", Varn::HoldingKind::SHARED_PTR},
        {&weapon->AddField("ammo", &WeaponDef::ammo), "AmmoDef", Varn::HoldingKind::INTRUSIVE_PTR},
        // A container of pointers is a value; its elements' kind belongs to the container.
        {&weapon->AddField("behaviours", &WeaponDef::behaviours), "Vector_BehaviourDef3",
         Varn::HoldingKind::VALUE},
        {&weapon->AddField("cooldown", &WeaponDef::cooldown), "Timer", Varn::HoldingKind::VALUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeName);
        ASSERT_NE(nullptr, c.field->m_type);
        EXPECT_STREQ(c.typeName, c.field->m_type->m_name);
        EXPECT_EQ(registry.Find(HashString(c.typeName)), c.field->m_type);
        EXPECT_EQ(c.kind, c.field->m_holding);
        EXPECT_EQ(weapon, c.field->m_owner);
    }
    const TypeDesc* behaviours = registry.Find(HashString("Vector_BehaviourDef3"));
    EXPECT_EQ(Varn::HoldingKind::INTRUSIVE_PTR, behaviours->m_accessor->m_elementHolding);
    EXPECT_EQ(registry.Find(HashString("BehaviourDef")), behaviours->m_accessor->m_elementType);
    EXPECT_EQ(OffsetIn(&WeaponDef::ammo), weapon->m_fields.at(HashString("ammo")).m_offset);
}

TEST(FieldRegistrationTest, AFieldTypeIsRegisteredOnceAndLaterFieldsOfItAreSeen)
{
    TypeRegistry registry;
    const size_t builtIns = registry.GetTypes().size();
    TypeDesc* weapon = registry.GetOrRegister<Weapon>();
    const FieldDesc& reload = weapon->AddField("reload", &Weapon::reload);
    EXPECT_EQ(builtIns + 2, registry.GetTypes().size());
    EXPECT_TRUE(reload.m_type->m_fields.empty());

    TypeDesc* weaponDef = registry.GetOrRegister<WeaponDef>();
    const FieldDesc& cooldown = weaponDef->AddField("cooldown", &WeaponDef::cooldown);
    EXPECT_EQ(reload.m_type, cooldown.m_type);
    EXPECT_EQ(builtIns + 3, registry.GetTypes().size());

    // The record's own registration comes later and fills the same descriptor.
    TypeDesc* timer = registry.GetOrRegister<Timer>();
    timer->AddField("timePassed", &Timer::timePassed);
    timer->AddField("timeLimit", &Timer::timeLimit);
    EXPECT_EQ(timer, reload.m_type);
    EXPECT_EQ(2u, reload.m_type->m_fields.size());
}

TEST(FieldRegistrationTest, InheritedMembersLandInTheDerivedDescriptor)
{
    TypeRegistry registry;
    TypeDesc* turret = registry.GetOrRegister<Turret>();
    const FieldDesc& slot = turret->AddField("slot", &Turret::slot);
    const FieldDesc& turn = turret->AddField("turn_speed", &Turret::turnSpeed);
    EXPECT_EQ(turret, slot.m_owner);
    EXPECT_EQ(OffsetIn(&Weapon::slot), slot.m_offset);
    EXPECT_EQ(OffsetIn(&Turret::turnSpeed), turn.m_offset);
    EXPECT_EQ(nullptr, registry.Find(HashString("Weapon")));
}

// A custom function set through the returned field stays on the filed field,
// also when the record registers again.
bool WriteNothing(Varn::Serializer*, void*, const char*)
{
    return true;
}

TEST(FieldRegistrationTest, WhatTheCallerSetsOnAFieldStays)
{
    TypeRegistry registry;
    TypeDesc* weapon = registry.GetOrRegister<WeaponDef>();
    weapon->AddField("ammo", &WeaponDef::ammo).m_function = &WriteNothing;
    weapon->AddField("count", &WeaponDef::count);
    // The record's registration runs a second time.
    weapon->AddField("ammo", &WeaponDef::ammo);
    weapon->AddField("count", &WeaponDef::count).m_flags |= Varn::FIELD_SKIP;
    ASSERT_EQ(2u, weapon->m_fields.size());
    EXPECT_EQ(&WriteNothing, weapon->m_fields.at(HashString("ammo")).m_function);
    EXPECT_EQ(Varn::FIELD_SKIP, weapon->m_fields.at(HashString("count")).m_flags);
}
} // namespace
