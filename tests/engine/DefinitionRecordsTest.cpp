// The generated registrations of the weapon, damage and timer records, and
// damage-pattern and weapon definition files read through them.
#include <gtest/gtest.h>

#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/entity/Timer.h"
#include "varn/entity/game/DefinitionRecords.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TextSerializer.h"

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <string>
#include <vector>

namespace
{
using Varn::MemoryStream;
using Varn::PTree;
using Varn::Serializer;
using Varn::TypeDesc;
using Varn::TypeRegistry;
using VarnTest::Fill;

template <class T>
TypeDesc* TypeOf()
{
    return TypeRegistry::Get().GetOrRegister<T>();
}

std::string Fixture(const char* name)
{
    const std::string text = VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR "/definitions/") + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

TEST(DefinitionRecordsTest, RegistryHoldsEveryRecordWithItsFlagsAndBases)
{
    const char* const names[] = {"Area",
                                 "ArtilleryWeaponDef",
                                 "BeamWeaponDef",
                                 "Damage",
                                 "DamagePattern",
                                 "FirePattern",
                                 "FlameWeaponDef",
                                 "InstantWeaponDef",
                                 "MissileWeaponDef",
                                 "PlayerBombWeaponDef",
                                 "PlayerLaserWeaponDef",
                                 "PlayerMissileWeaponDef",
                                 "PlayerPlasmaWeaponDef",
                                 "ProjectileWeaponDef",
                                 "ShockWave",
                                 "Slowdown",
                                 "TimeDamage",
                                 "WeaponDef",
                                 "Timer"};
    for (const char* name : names)
        EXPECT_NE(nullptr, TypeRegistry::Get().Find(HashString(name))) << name;

    const TypeDesc* weapon = TypeOf<Tarvik::WeaponDef>();
    EXPECT_NE(0u, weapon->m_flags & Varn::TYPE_SELF_AWARE);
    EXPECT_NE(0u, weapon->m_flags & Varn::TYPE_POLYMORPHIC_BASE);
    for (const TypeDesc* base : {TypeOf<Tarvik::BeamWeaponDef>(), TypeOf<Tarvik::MissileWeaponDef>(),
                                 TypeOf<Tarvik::ProjectileWeaponDef>()})
        EXPECT_NE(0u, base->m_flags & Varn::TYPE_POLYMORPHIC_BASE) << base->m_name;

    const TypeDesc* laser = TypeOf<Tarvik::PlayerLaserWeaponDef>();
    ASSERT_NE(nullptr, laser->m_base);
    EXPECT_EQ(TypeOf<Tarvik::BeamWeaponDef>(), laser->m_base);
    EXPECT_EQ(weapon, laser->m_base->m_base);
    // The bomb reads through the projectile definition, which adds no fields.
    EXPECT_EQ(TypeOf<Tarvik::ProjectileWeaponDef>(), TypeOf<Tarvik::PlayerBombWeaponDef>()->m_base);
    EXPECT_TRUE(TypeOf<Tarvik::ProjectileWeaponDef>()->m_fields.empty());

    const TypeDesc* pattern = TypeOf<Tarvik::DamagePattern>();
    ASSERT_EQ(5u, pattern->m_fields.size());
    for (const auto& field : pattern->m_fields)
        EXPECT_EQ(Varn::HoldingKind::RAW_POINTER, field.second.m_holding) << field.second.m_name;

    // The timer's two fields, timePassed first in written order.
    const TypeDesc* timer = TypeOf<Varn::Timer>();
    ASSERT_EQ(2u, timer->m_fields.size());
    EXPECT_STREQ("timePassed", timer->m_fields.begin()->second.m_name);
    EXPECT_STREQ("timeLimit", timer->m_fields.rbegin()->second.m_name);
}

bool ReadPattern(const std::string& text, Tarvik::DamagePattern& pattern)
{
    MemoryStream stream;
    Fill(stream, text);
    Varn::TextSerializer serializer(stream, Serializer::MODE_READ, true);
    return serializer.Serialize(TypeOf<Tarvik::DamagePattern>(), &pattern);
}

TEST(DefinitionRecordsTest, DamagePatternWithOnlyDamageLeavesTheOtherPartsAbsent)
{
    Tarvik::DamagePattern pattern;
    ASSERT_TRUE(ReadPattern(Fixture("damage_only.kvp"), pattern));
    ASSERT_NE(nullptr, pattern.m_damage);
    EXPECT_FLOAT_EQ(25.0f, pattern.m_damage->m_value);
    EXPECT_EQ(Varn::IdString("fire"), pattern.m_damage->m_type);
    EXPECT_EQ(nullptr, pattern.m_timeDamage);
    EXPECT_EQ(nullptr, pattern.m_slowdown);
    EXPECT_EQ(nullptr, pattern.m_area);
    EXPECT_EQ(nullptr, pattern.m_shockWave);

    // Written back and read again, the absent parts stay absent.
    MemoryStream stream;
    {
        Varn::TextSerializer serializer(stream, Serializer::MODE_WRITE, true);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Tarvik::DamagePattern>(), &pattern));
    }
    const std::string written(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    Tarvik::DamagePattern back;
    ASSERT_TRUE(ReadPattern(written, back));
    ASSERT_NE(nullptr, back.m_damage);
    EXPECT_FLOAT_EQ(25.0f, back.m_damage->m_value);
    EXPECT_EQ(nullptr, back.m_timeDamage);
    EXPECT_EQ(nullptr, back.m_shockWave);

    // A copy owns copies of the parts.
    Tarvik::DamagePattern copy(pattern);
    ASSERT_NE(nullptr, copy.m_damage);
    EXPECT_NE(pattern.m_damage, copy.m_damage);
    EXPECT_EQ(pattern.m_damage->m_type, copy.m_damage->m_type);
}

TEST(DefinitionRecordsTest, PresentPartNodesGiveNewPartsAndAreaTypesReadAsWords)
{
    Tarvik::DamagePattern pattern;
    ASSERT_TRUE(ReadPattern(Fixture("damage_full.kvp"), pattern));
    ASSERT_NE(nullptr, pattern.m_damage);
    // The default damage type is "default"; an empty part node is a default part.
    EXPECT_EQ(Varn::IdString("default"), pattern.m_damage->m_type);
    ASSERT_NE(nullptr, pattern.m_timeDamage);
    EXPECT_TRUE(pattern.m_timeDamage->m_type.IsEmpty());
    ASSERT_NE(nullptr, pattern.m_slowdown);
    ASSERT_NE(nullptr, pattern.m_area);
    EXPECT_EQ(Tarvik::AREA_EXPLOSION, pattern.m_area->m_type);
    EXPECT_FLOAT_EQ(4.0f, pattern.m_area->m_radius);
    ASSERT_EQ(2u, pattern.m_area->m_target.m_ids.size());
    EXPECT_EQ("defs_test_ground", Tarvik::TypeIds::GetName(pattern.m_area->m_target.m_ids[0]));
    EXPECT_EQ("defs_test_air", Tarvik::TypeIds::GetName(pattern.m_area->m_target.m_ids[1]));
    ASSERT_NE(nullptr, pattern.m_shockWave);
    EXPECT_EQ(Tarvik::AREA_NORMAL, pattern.m_shockWave->m_type); // "fire" is no area type
    EXPECT_TRUE(pattern.m_shockWave->m_target.IsEmpty());

    // Writing: "explosion" only for the value 2; an empty target writes nothing.
    const std::pair<uint32_t, const char*> types[] = {
        {1, "normal"}, {2, "explosion"}, {3, "normal"}, {0, "normal"}};
    for (const auto& t : types)
    {
        pattern.m_shockWave->m_type = t.first;
        PTree tree;
        {
            Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
            ASSERT_TRUE(serializer.Serialize(TypeOf<Tarvik::DamagePattern>(), &pattern));
        }
        EXPECT_EQ(t.second, std::string(tree.GetValue("DamagePattern.ShockWave.type", "").c_str()));
        EXPECT_FALSE(tree.HasChild("DamagePattern.ShockWave.target"));
        EXPECT_EQ("defs_test_ground|defs_test_air",
                  std::string(tree.GetValue("DamagePattern.Area.target", "").c_str()));
    }

    // A missing "type" key reads as normal.
    Tarvik::DamagePattern::Area area;
    area.m_type = Tarvik::AREA_EXPLOSION;
    PTree empty;
    {
        Varn::TextSerializer serializer(empty, Serializer::MODE_READ);
        ASSERT_TRUE(Tarvik::SerializeAreaType(&serializer, &area.m_type, "type"));
    }
    EXPECT_EQ(Tarvik::AREA_NORMAL, area.m_type);
}

TEST(DefinitionRecordsTest, WeaponDefinitionsKeepTheirDynamicType)
{
    Varn::IntrusivePtr<Tarvik::WeaponDef> laser(new Tarvik::PlayerLaserWeaponDef());
    static_cast<Tarvik::PlayerLaserWeaponDef*>(laser.get())->m_snapAngle = 12.5f;
    static_cast<Tarvik::PlayerLaserWeaponDef*>(laser.get())->m_fireDelay = 0.25f;
    laser->m_fireRate = 3.0f;
    TypeDesc* weapon = TypeOf<Tarvik::WeaponDef>();

    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer
                        .SerializeValue(weapon, weapon->m_fields, "weapon_definition", &laser,
                                        Varn::HoldingKind::INTRUSIVE_PTR, false)
                        .m_ok);
    }
    EXPECT_EQ("PlayerLaserWeaponDef", std::string(tree.GetValue("weapon_definition", "").c_str()));
    Varn::IntrusivePtr<Tarvik::WeaponDef> back;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
        ASSERT_TRUE(serializer
                        .SerializeValue(weapon, weapon->m_fields, "weapon_definition", &back,
                                        Varn::HoldingKind::INTRUSIVE_PTR, false)
                        .m_ok);
    }
    ASSERT_NE(nullptr, back.get());
    EXPECT_STREQ("PlayerLaserWeaponDef", back->GetTypeName());
    auto* laserBack = static_cast<Tarvik::PlayerLaserWeaponDef*>(back.get());
    EXPECT_EQ(10u, laserBack->m_weaponKind);
    EXPECT_FLOAT_EQ(12.5f, laserBack->m_snapAngle);
    EXPECT_FLOAT_EQ(0.25f, laserBack->m_fireDelay);
    EXPECT_FLOAT_EQ(10.0f, laserBack->m_snapAngleSpeed);
    EXPECT_FLOAT_EQ(3.0f, laserBack->m_fireRate);

    // A hand-written file names the class on its node.
    MemoryStream stream;
    Fill(stream, Fixture("artillery.kvp"));
    Varn::TextSerializer reader(stream, Serializer::MODE_READ, true);
    Varn::IntrusivePtr<Tarvik::WeaponDef> artillery;
    ASSERT_TRUE(reader
                    .SerializeValue(weapon, weapon->m_fields, "weapon_definition", &artillery,
                                    Varn::HoldingKind::INTRUSIVE_PTR, false)
                    .m_ok);
    ASSERT_NE(nullptr, artillery.get());
    EXPECT_EQ(6u, artillery->m_weaponKind);
    EXPECT_EQ(Varn::IdString("effects/boom"),
              static_cast<Tarvik::ArtilleryWeaponDef*>(artillery.get())->m_targetEffect);
    EXPECT_EQ(Varn::IdString("ammo/shell"), artillery->m_ammoBlueprint);
    EXPECT_FLOAT_EQ(2.5f, artillery->m_fireRate);
    EXPECT_EQ(3, artillery->m_firePattern.m_burstRows);
    EXPECT_EQ(1, artillery->m_firePattern.m_burstColumns);
    EXPECT_TRUE(artillery->m_firePattern.m_burstStopAim);
}

TEST(DefinitionRecordsTest, FirePatternFieldsGoOutInHashOrder)
{
    Tarvik::FirePattern pattern;
    PTree tree;
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(TypeOf<Tarvik::FirePattern>(), &pattern));
    }
    std::vector<std::string> keys;
    for (const PTree::Child& child : tree.GetChild("FirePattern"))
        keys.emplace_back(child.first.c_str());
    EXPECT_EQ((std::vector<std::string>{"burst_stop_aim", "burst_column_spacing", "burst_rate", "burst_rows",
                                        "burst_column_angle", "burst_columns"}),
              keys);
}

TEST(DefinitionRecordsTest, TargetMaskKeepsItselfWhenTheKeyIsAbsent)
{
    Tarvik::TargetMask mask;
    mask.m_ids.push_back(Tarvik::TypeIds::GetId("defs_test_ground"));
    PTree tree;
    tree.AddChild("other", "x");
    {
        Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
        ASSERT_TRUE(Tarvik::SerializeTargetMask(&serializer, &mask, "target"));
    }
    ASSERT_EQ(1u, mask.m_ids.size());
    EXPECT_EQ("defs_test_ground", Tarvik::TypeIds::GetName(mask.m_ids[0]));
}
} // namespace

namespace
{
TEST(DefinitionRecordsDeathTest, UnitTypesBeyondTheTableAreAnErrorOfTheValueNotACrash)
{
    EXPECT_EXIT(
        {
            for (uint32_t i = Tarvik::TypeIds::GetTypeCount(); i < Tarvik::TypeIds::MAX_TYPES; ++i)
                Tarvik::TypeIds::GetId(Varn::UtfString::Format("filler_%u", i));
            Tarvik::TargetMask mask;
            PTree tree;
            tree.AddChild("target", "filler_0|one_too_many");
            bool ok = true;
            {
                Varn::TextSerializer serializer(tree, Serializer::MODE_READ);
                ok = Tarvik::SerializeTargetMask(&serializer, &mask, "target");
            }
            std::exit(!ok && mask.m_ids.size() == 1 && !Tarvik::TypeIds::IsRegistered("one_too_many") ? 0
                                                                                                      : 1);
        },
        testing::ExitedWithCode(0), "Too many unit types, type ignored: one_too_many");
}
} // namespace
