// The text forms of the game's component and definition records: each record,
// ammunition and weapon class read from a blueprint fixture and written back
// to a checked-in text, and the special converters' edge cases.
#include <gtest/gtest.h>

#include "varn/IdString.h"
#include "varn/data/PTree.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DefinitionRecords.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/physics/Physics.h"
#include "varn/serialization/TextSerializer.h"

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

namespace
{
using Varn::PTree;
using Varn::Serializer;
using Varn::TypeDesc;

std::string RecordFixture(const std::string& name)
{
    return VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR "/records/") + name);
}

// Reads a polymorphic definition held under key and writes it back.
template <class Base>
std::string RoundTripDefinition(const std::string& text, const char* key, Varn::IntrusivePtr<Base>& value)
{
    TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<Base>();
    {
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, text);
        Varn::TextSerializer reader(stream, Serializer::MODE_READ, true);
        EXPECT_TRUE(
            reader.SerializeValue(type, type->m_fields, key, &value, Varn::HoldingKind::INTRUSIVE_PTR, false)
                .m_ok);
    }
    Varn::MemoryStream out;
    {
        Varn::TextSerializer writer(out, Serializer::MODE_WRITE, true);
        EXPECT_TRUE(
            writer.SerializeValue(type, type->m_fields, key, &value, Varn::HoldingKind::INTRUSIVE_PTR, false)
                .m_ok);
    }
    return VarnTest::Contents(out);
}

template <class T>
std::string RoundTripRecord(const std::string& text)
{
    T record;
    EXPECT_TRUE(VarnTest::ReadText(text, record));
    return VarnTest::WriteText(record);
}

std::string RoundTripAmmo(const std::string& text)
{
    Varn::IntrusivePtr<Tarvik::AmmoDef> ammo;
    return RoundTripDefinition(text, "definition", ammo);
}

std::string ReadAmmo(const std::string& text, Varn::IntrusivePtr<Tarvik::AmmoDef>& ammo)
{
    return RoundTripDefinition(text, "definition", ammo);
}

std::string RoundTripWeapon(const std::string& text)
{
    Varn::IntrusivePtr<Tarvik::WeaponDef> weapon;
    return RoundTripDefinition(text, "weapon_definition", weapon);
}

struct RecordTextCase
{
    const char* name;
    std::function<std::string(const std::string&)> roundTrip;
};

TEST(RecordTextTest, EveryFixtureWritesItsCheckedInTextAndReadsBackToIt)
{
    // The math types' fields, as the game's start-up registers them.
    Varn::RegisterEntityTypes();
    const RecordTextCase cases[] = {
        {"HealthComp", RoundTripRecord<Tarvik::HealthComp>},
        {"DamagePattern", RoundTripRecord<Tarvik::DamagePattern>},
        {"DestroyComp", RoundTripRecord<Tarvik::DestroyComp>},
        {"ChildDescComp", RoundTripRecord<Tarvik::ChildDescComp>},
        {"LifeTimeComp", RoundTripRecord<Tarvik::LifeTimeComp>},
        {"CameraShakeComp", RoundTripRecord<Tarvik::CameraShakeComp>},
        {"EffectDescComp", RoundTripRecord<Tarvik::EffectDescComp>},
        {"DecalDescComp", RoundTripRecord<Tarvik::DecalDescComp>},
        {"TriggerComp", RoundTripRecord<Tarvik::TriggerComp>},
        {"ProjectileAmmoDef", RoundTripAmmo},
        {"ArtilleryAmmoDef", RoundTripAmmo},
        {"MissileAmmoDef", RoundTripAmmo},
        {"BeamAmmoDef", RoundTripAmmo},
        {"FlameAmmoDef", RoundTripAmmo},
        {"InstantAmmoDef", RoundTripAmmo},
        {"FlakAmmoDef", RoundTripAmmo},
        {"BombAmmoDef", RoundTripAmmo},
        {"ProjectileWeaponDef", RoundTripWeapon},
        {"MissileWeaponDef", RoundTripWeapon},
        {"BeamWeaponDef", RoundTripWeapon},
        {"FlameWeaponDef", RoundTripWeapon},
        {"InstantWeaponDef", RoundTripWeapon},
        {"ArtilleryWeaponDef", RoundTripWeapon},
        {"PlayerPlasmaWeaponDef", RoundTripWeapon},
        {"PlayerMissileWeaponDef", RoundTripWeapon},
        {"PlayerBombWeaponDef", RoundTripWeapon},
        {"PlayerLaserWeaponDef", RoundTripWeapon},
    };
    for (const RecordTextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string input = RecordFixture(std::string(c.name) + ".kvp");
        ASSERT_FALSE(input.empty());
        const std::string written = c.roundTrip(input);
        const std::string expected = RecordFixture(std::string(c.name) + ".written.kvp");
        if (expected != written)
            std::ofstream(std::string("/tmp/") + c.name + ".written.kvp") << written;
        EXPECT_EQ(expected, written);
        // What was written reads back to the same record.
        EXPECT_EQ(written, c.roundTrip(written));
    }
}
} // namespace

namespace
{
// One converter over a one-key tree: reads text, returns the written text.
template <class T>
std::string ConvertThrough(bool (*convert)(Serializer*, void*, const char*), const char* text, T& value)
{
    PTree in;
    in.AddChild("key", text);
    {
        Varn::TextSerializer reader(in, Serializer::MODE_READ);
        EXPECT_TRUE(convert(&reader, &value, "key"));
    }
    PTree out;
    {
        Varn::TextSerializer writer(out, Serializer::MODE_WRITE);
        EXPECT_TRUE(convert(&writer, &value, "key"));
    }
    return std::string(out.GetValue("key", "<absent>").c_str());
}

TEST(RecordTextTest, EnumerationsCompareWholeCaseSensitiveWords)
{
    struct Case
    {
        bool (*convert)(Serializer*, void*, const char*);
        const char* text;
        uint32_t stored;
        const char* written;
    };
    const Case cases[] = {
        {Tarvik::SerializeExplosionType, "Directional", 0, "none"},
        {Tarvik::SerializeExplosionType, "directional", 2, "directional"},
        {Tarvik::SerializeExplosionType, "centeredx", 0, "none"},
        {Tarvik::SerializeDestroyType, "skeleton", 1, "skeleton"},
        {Tarvik::SerializeDestroyType, "bones", 0, "mesh"},
        {Tarvik::SerializeDistribution, "distance", 2, "distance"},
        {Tarvik::SerializeDistribution, "Distance", 0, "normal"},
        {Tarvik::SerializeHitEffectDirection, "up", 1, "up"},
        {Tarvik::SerializeTrackingType, "Manual", 0, "normal"},
        {Tarvik::SerializeTrackingType, "manual", 2, "manual"},
        {Tarvik::SerializeLifeTimeType, "camera", 1, "camera"},
        {Tarvik::SerializeLifeTimeType, "other", 0, "normal"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        uint32_t value = 77;
        EXPECT_EQ(c.written, ConvertThrough(c.convert, c.text, value));
        EXPECT_EQ(c.stored, value);
    }

    // Signed fields: friendly fire and teams, where a number is no word.
    struct SignedCase
    {
        bool (*convert)(Serializer*, void*, const char*);
        const char* text;
        int32_t stored;
        const char* written;
    };
    const SignedCase signedCases[] = {
        {Tarvik::SerializeFriendlyFire, "pass", 1, "pass"},
        {Tarvik::SerializeFriendlyFire, "1", 0, "collide"},
        {Tarvik::SerializeTeam, "UNKNOWN_TEAM", 0, "UNKNOWN_TEAM"},
        {Tarvik::SerializeTeam, "ENEMY_TEAM", 4, "ENEMY_TEAM"},
        {Tarvik::SerializeTeam, "enemy_team", 0, "UNKNOWN_TEAM"},
    };
    for (const SignedCase& c : signedCases)
    {
        SCOPED_TRACE(c.text);
        int32_t value = 77;
        EXPECT_EQ(c.written, ConvertThrough(c.convert, c.text, value));
        EXPECT_EQ(c.stored, value);
    }
    // Writing names the lowest of the bits.
    const std::pair<int32_t, const char*> teams[] = {
        {3, "NEUTRAL_TEAM"}, {6, "PLAYER_TEAM"}, {8, "UNKNOWN_TEAM"}};
    for (const auto& team : teams)
    {
        int32_t value = team.first;
        PTree out;
        Varn::TextSerializer writer(out, Serializer::MODE_WRITE);
        ASSERT_TRUE(Tarvik::SerializeTeam(&writer, &value, "team"));
        EXPECT_EQ(team.second, std::string(out.GetValue("team", "").c_str()));
    }
    int32_t friendly = 3;
    PTree out;
    Varn::TextSerializer writer(out, Serializer::MODE_WRITE);
    ASSERT_TRUE(Tarvik::SerializeFriendlyFire(&writer, &friendly, "friendly_fire"));
    EXPECT_EQ("damage", std::string(out.GetValue("friendly_fire", "").c_str()));
}

// The rotation of v by q.
Varn::Math::Vector3<float> Rotated(const Varn::Math::Quaternion<float>& q,
                                   const Varn::Math::Vector3<float>& v)
{
    return q * v;
}

void ExpectRecordVectorNear(const Varn::Math::Vector3<float>& expected, const Varn::Math::Vector3<float>& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST(RecordTextTest, OrientationsTurnAboutYThenZThenXAndReadBackTheSameRotation)
{
    using Vec = Varn::Math::Vector3<float>;
    Varn::Math::Quaternion<float> q;
    // "90 0 0" turns 90 degrees about y: x goes to -z.
    ConvertThrough(Tarvik::SerializeOrientationText, "90 0 0", q);
    ExpectRecordVectorNear(Vec(0, 0, -1), Rotated(q, Vec(1, 0, 0)));
    ExpectRecordVectorNear(Vec(0, 1, 0), Rotated(q, Vec(0, 1, 0)));
    ConvertThrough(Tarvik::SerializeOrientationText, "0 90 0", q);
    ExpectRecordVectorNear(Vec(0, 1, 0), Rotated(q, Vec(1, 0, 0)));
    ConvertThrough(Tarvik::SerializeOrientationText, "0 0 90", q);
    ExpectRecordVectorNear(Vec(0, 0, 1), Rotated(q, Vec(0, 1, 0)));

    // Written and read back, every rotation is the same, poles included.
    const char* texts[] = {"30 40 50", "-120 10 170", "10 90 20", "0 -90 45", "1 2"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        Varn::Math::Quaternion<float> first;
        const std::string written = ConvertThrough(Tarvik::SerializeOrientationText, text, first);
        Varn::Math::Quaternion<float> second;
        ConvertThrough(Tarvik::SerializeOrientationText, written.c_str(), second);
        for (const Vec& axis : {Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)})
        {
            const Vec a = Rotated(first, axis);
            const Vec b = Rotated(second, axis);
            EXPECT_NEAR(a.x, b.x, 1e-3f);
            EXPECT_NEAR(a.y, b.y, 1e-3f);
            EXPECT_NEAR(a.z, b.z, 1e-3f);
        }
    }
    // An empty text is the identity.
    ConvertThrough(Tarvik::SerializeOrientationText, "", q);
    EXPECT_EQ(Varn::Math::Quaternion<float>(), q);

    Vec offset(9, 9, 9);
    EXPECT_EQ("1.000 2.000 0.000", ConvertThrough(Tarvik::SerializeVectorText, "1 2", offset));
    EXPECT_EQ("1.500 -2.000 3.000", ConvertThrough(Tarvik::SerializeVectorText, "1.5 -2 3", offset));
    EXPECT_EQ("0.000 0.000 0.000", ConvertThrough(Tarvik::SerializeVectorText, "", offset));
}

TEST(RecordTextTest, RangesTimersListsAndMasksKeepTheirStoredForms)
{
    Varn::IntrusivePtr<Tarvik::AmmoDef> ammo;
    ReadAmmo(RecordFixture("BeamAmmoDef.kvp"), ammo);
    ASSERT_NE(nullptr, ammo.get());
    EXPECT_EQ(Tarvik::AMMO_BEAM, ammo->m_ammoKind);
    EXPECT_FLOAT_EQ(40.0f, static_cast<Tarvik::BeamAmmoDef*>(ammo.get())->m_range);
    EXPECT_EQ(Varn::IdString("default_clutter_tag"), ammo->m_clutterTag);

    // The flame reads neither "collision_2d" nor the hit effects.
    ReadAmmo(RecordFixture("FlameAmmoDef.kvp"), ammo);
    ASSERT_NE(nullptr, ammo.get());
    EXPECT_EQ(Tarvik::AMMO_FLAME, ammo->m_ammoKind);
    EXPECT_EQ(0u, ammo->m_collision2d);
    EXPECT_EQ(0u, ammo->m_hitEffectDirection);
    EXPECT_TRUE(ammo->m_onEnemyHitEffect.IsEmpty());
    EXPECT_EQ(24.0f, static_cast<Tarvik::FlameAmmoDef*>(ammo.get())->m_range);
    // The artillery shell reads no projectile diameter; the bomb no distribution.
    ReadAmmo(RecordFixture("ArtilleryAmmoDef.kvp"), ammo);
    EXPECT_EQ(Tarvik::AMMO_ARTILLERY, ammo->m_ammoKind);
    EXPECT_EQ(0.0f, static_cast<Tarvik::ArtilleryAmmoDef*>(ammo.get())->m_collision2dDiameter);
    ReadAmmo(RecordFixture("BombAmmoDef.kvp"), ammo);
    EXPECT_EQ(0u, ammo->m_distribution);
    ReadAmmo(RecordFixture("MissileAmmoDef.kvp"), ammo);
    const auto* missile = static_cast<Tarvik::MissileAmmoDef*>(ammo.get());
    ASSERT_NE(nullptr, missile->m_aimPattern);
    EXPECT_FLOAT_EQ(100.0f, missile->m_aimPattern->m_rangeMax);
    EXPECT_EQ(nullptr, missile->m_swarmPattern);
    // A copy owns copies of its sub-records.
    Tarvik::MissileAmmoDef copy(*missile);
    ASSERT_NE(nullptr, copy.m_aimPattern);
    EXPECT_NE(missile->m_aimPattern, copy.m_aimPattern);
    EXPECT_EQ(0, copy.GetRefCount());

    // Collision groups: a bit per group, written back in bit order.
    const uint8_t wall = Varn::Physics::GroupIdFromName("records_wall");
    const uint8_t unit = Varn::Physics::GroupIdFromName("records_unit");
    uint32_t groups = 0;
    EXPECT_EQ("records_wall|records_unit",
              ConvertThrough(Tarvik::SerializeCollisionMask, "records_unit|records_wall", groups));
    EXPECT_EQ((1u << wall) | (1u << unit), groups);

    // Unit types into a 64-bit mask.
    uint64_t types = 0;
    const std::string typeText =
        ConvertThrough(Tarvik::SerializeTypeMask, "records_air|records_ground", types);
    EXPECT_EQ((uint64_t(1) << Tarvik::TypeIds::GetId("records_air")) |
                  (uint64_t(1) << Tarvik::TypeIds::GetId("records_ground")),
              types);
    EXPECT_NE(std::string::npos, typeText.find("records_air"));

    // A name list: an empty piece between bars, none after the last bar.
    Varn::Vector<Varn::IdString> ids;
    EXPECT_EQ("a||b", ConvertThrough(Tarvik::SerializeIdStringList, "a||b|", ids));
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(Varn::IdString(""), ids[1]);
    EXPECT_EQ("", ConvertThrough(Tarvik::SerializeIdStringList, "", ids));
    EXPECT_TRUE(ids.empty());

    // The life time: "time" is the remaining time.
    Tarvik::LifeTimeComp life;
    ASSERT_TRUE(VarnTest::ReadText(RecordFixture("LifeTimeComp.kvp"), life));
    EXPECT_EQ(Tarvik::LifeTimeComp::TYPE_CAMERA, life.m_type);
    life.Advance(2.0f);
    Varn::Timer timer = life.m_time;
    EXPECT_EQ("3", ConvertThrough(Tarvik::SerializeTimerText, "3", timer));
    life.Advance(7.0f);
    EXPECT_FLOAT_EQ(5.0f, life.m_time.timePassed);
    EXPECT_FLOAT_EQ(0.0f, life.GetRemaining());

    // A bone of "scene_node" keeps the default; the range of an aim pattern.
    Varn::IdString bone;
    EXPECT_EQ("", ConvertThrough(Tarvik::SerializeBoneId, "scene_node", bone));
    EXPECT_EQ(0u, bone.GetValue());
    float range = 0.0f;
    EXPECT_EQ("25", ConvertThrough(Tarvik::SerializeRange, "25", range));
    EXPECT_FLOAT_EQ(100.0f, range);
}

TEST(RecordTextTest, DefaultsAndContainerNamesOfTheRecords)
{
    const Tarvik::HealthComp health;
    EXPECT_EQ(0.0f, health.m_health);
    EXPECT_EQ(0.0f, health.m_maxHealth);
    EXPECT_EQ(1.0f, health.m_onHealthGivePercentage);
    EXPECT_EQ(0u, health.m_statisticType.GetValue());
    EXPECT_NE(Varn::IdString(""), health.m_statisticType);

    const Tarvik::DestructionLevel level;
    EXPECT_EQ(50, level.m_health);
    EXPECT_TRUE(level.m_trackingFlag1);
    EXPECT_FALSE(level.m_trackingFlag2);
    EXPECT_EQ(0, std::string(level.m_name.c_str()).rfind("DestructionLevel#", 0));
    EXPECT_NE(level.m_name, Tarvik::DestructionLevel().m_name);

    // Copying a health record shares its levels.
    Tarvik::HealthComp withLevels;
    withLevels.m_destructionLevels.emplace_back(new Tarvik::DestructionLevel());
    withLevels.m_destructionLevels.emplace_back(new Tarvik::DestructionLevel());
    {
        const Tarvik::HealthComp copy(withLevels);
        EXPECT_EQ(2, withLevels.m_destructionLevels[0]->GetRefCount());
        EXPECT_EQ(withLevels.m_destructionLevels[1].get(), copy.m_destructionLevels[1].get());
    }
    EXPECT_EQ(1, withLevels.m_destructionLevels[0]->GetRefCount());

    const Tarvik::CameraShakeComp shake;
    EXPECT_EQ(2.0f, shake.m_duration);
    EXPECT_EQ(30.0f, shake.m_frequency);
    const Tarvik::DecalDescComp decals;
    const Tarvik::Decal none = decals.PickRandom();
    EXPECT_EQ(0u, none.m_blueprint.GetValue());
    EXPECT_EQ(1.0f, none.m_scale);
    EXPECT_EQ(Varn::IdString("unlimited"), Tarvik::DecalComp().m_type);
    EXPECT_EQ(0xFFFFFFFFu, Tarvik::EffectComp::Effect().m_id);

    // Generated container names: element names carry their holding kind.
    const TypeDesc* healthType = VarnTest::TypeOf<Tarvik::HealthComp>();
    const auto levels = healthType->m_fields.find(Varn::HashString("DestructionLevels"));
    ASSERT_NE(healthType->m_fields.end(), levels);
    EXPECT_STREQ("Vector_DestructionLevel3", levels->second.m_type->m_name);
    const auto armor = healthType->m_fields.find(Varn::HashString("armor_map"));
    ASSERT_NE(healthType->m_fields.end(), armor);
    EXPECT_STREQ("UnorderedMap_IdString0float0", armor->second.m_type->m_name);
}
} // namespace
