// Damage records made from damage patterns, and the destroy patterns' cache
// of the debris parts that are loaded.
#include <gtest/gtest.h>

#include "tarvik/gameplay/component/DamageInstance.h"
#include "varn/Allocator.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/physics/Physics.h"

#include "support/RecordSerialization.h"

#include <new>
#include <set>
#include <string>

namespace
{
using Tarvik::DamagePattern;
using Tarvik::DamageInstance;

TEST(DamagePatternTest, RecordsTakeTheirPartsValues)
{
    DamagePattern::Damage damage;
    damage.m_value = 10;
    DamagePattern::TimeDamage overTime;
    overTime.m_value = 4;
    overTime.m_duration = 3;
    overTime.m_effect = Varn::IdString("effects/burn");
    DamagePattern::Slowdown slowdown;
    slowdown.m_value = 0.5f;
    slowdown.m_duration = 2;
    struct Case
    {
        const char* what;
        DamageInstance record;
        uint32_t kind;
        float amount;
        float duration;
        float window;
        Varn::IdString type;
        Varn::IdString effect;
    };
    const Case cases[] = {
        {"damage times the factor", DamageInstance(damage, 1.5f), 1, 15, 0, 0, Varn::IdString("default"), {}},
        {"damage over a time", DamageInstance(overTime), 1, 4, 3, 3, {}, Varn::IdString("effects/burn")},
        {"slowdown", DamageInstance(slowdown), 4, 0.5f, 2, 2, {}, {}},
        {"general", DamageInstance(2, 7, 1, Varn::IdString("fire"), Varn::IdString("fx")), 2, 7, 1, 1,
         Varn::IdString("fire"), Varn::IdString("fx")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.kind, c.record.m_kind);
        EXPECT_FLOAT_EQ(c.amount, c.record.m_amount);
        EXPECT_FLOAT_EQ(c.duration, c.record.m_duration);
        EXPECT_FLOAT_EQ(c.window, c.record.m_window);
        EXPECT_EQ(c.type, c.record.m_type);
        EXPECT_EQ(c.effect, c.record.m_effect);
        EXPECT_EQ(0.0f, c.record.m_elapsed);
        EXPECT_FALSE(c.record.m_target.IsValid());
        EXPECT_EQ(DamageInstance::MakeKey(c.amount, c.type), c.record.m_key);
    }
    // Equal amounts and types share a key; -0 and 0 are one amount.
    EXPECT_EQ(DamageInstance::MakeKey(-0.0f, Varn::IdString("a")), DamageInstance::MakeKey(0.0f, Varn::IdString("a")));
    EXPECT_NE(DamageInstance::MakeKey(1.0f, Varn::IdString("a")), DamageInstance::MakeKey(1.0f, Varn::IdString("b")));
    EXPECT_NE(DamageInstance::MakeKey(1.0f, Varn::IdString("a")), DamageInstance::MakeKey(2.0f, Varn::IdString("a")));
}

TEST(DamagePatternTest, AFivePartPatternMakesDirectAreaAndWaveRecordsInOrder)
{
    DamagePattern pattern;
    ASSERT_TRUE(VarnTest::ReadText(R"(DamagePattern
{
	Damage
	{
		value "10"
	}
	TimeDamage
	{
		value "3"
		duration "2"
	}
	Slowdown
	{
		value "0.25"
		duration "4"
	}
	Area
	{
		duration "3"
		radius "5"
		target "damage_test_ground"
	}
	ShockWave
	{
		type "explosion"
		speed "6"
		radius "12"
	}
}
)",
                                   pattern));
    const Tarvik::PatternDamageRecords records = Tarvik::MakePatternDamageRecords(pattern, 2.0f, nullptr);
    ASSERT_EQ(3u, records.m_direct.size());
    // The pattern names no damage type: the direct damage is of type "default".
    EXPECT_EQ(Varn::IdString("default"), records.m_direct[0].m_type);
    EXPECT_FLOAT_EQ(20, records.m_direct[0].m_amount);
    EXPECT_EQ(0u, records.m_direct[1].m_type.GetValue());
    EXPECT_EQ(DamageInstance::KIND_SLOWDOWN, records.m_direct[2].m_kind);

    ASSERT_EQ(3u, records.m_areas.size());
    const Tarvik::AreaDamageInstance& area = records.m_areas[0];
    EXPECT_EQ(DamageInstance::KIND_AREA_DAMAGE, area.m_kind);
    EXPECT_FLOAT_EQ(20, area.m_amount);
    EXPECT_EQ(0.0f, area.m_duration);
    EXPECT_FLOAT_EQ(3, area.m_lifetime);
    EXPECT_FLOAT_EQ(5, area.m_radius);
    EXPECT_FLOAT_EQ(0.2f, area.m_tickTimer);
    EXPECT_FLOAT_EQ(0.2f, area.m_tickInterval);
    EXPECT_EQ(1u, area.m_targetMask.m_ids.size());
    EXPECT_EQ(Tarvik::AREA_NORMAL, area.m_areaType);
    EXPECT_FALSE(area.m_source.IsValid());
    EXPECT_EQ(DamageInstance::KIND_AREA_DAMAGE, records.m_areas[1].m_kind);
    EXPECT_FLOAT_EQ(2, records.m_areas[1].m_window);
    EXPECT_EQ(DamageInstance::KIND_SLOWDOWN, records.m_areas[2].m_kind);

    ASSERT_EQ(3u, records.m_waves.size());
    const Tarvik::ShockWaveInstance& slowWave = records.m_waves[2];
    EXPECT_EQ(DamageInstance::KIND_SLOWDOWN, slowWave.m_kind);
    EXPECT_EQ(0u, slowWave.m_type.GetValue());
    EXPECT_EQ(0.0f, slowWave.m_previousRadius);
    EXPECT_EQ(0.0f, slowWave.m_currentRadius);
    EXPECT_TRUE(slowWave.m_hitEntities.empty());
    EXPECT_EQ(Tarvik::AREA_EXPLOSION, slowWave.m_waveType);
    EXPECT_FLOAT_EQ(12, slowWave.m_radius);

    // A pattern of only a slowdown makes one record and no area or wave.
    DamagePattern slowOnly;
    slowOnly.m_slowdown = new (Varn::AllocatorCore::Instance()->Allocate(sizeof(DamagePattern::Slowdown), 16))
        DamagePattern::Slowdown();
    const Tarvik::PatternDamageRecords few = Tarvik::MakePatternDamageRecords(slowOnly, 1.0f, nullptr);
    EXPECT_EQ(1u, few.m_direct.size());
    EXPECT_TRUE(few.m_areas.empty());
    EXPECT_TRUE(few.m_waves.empty());
}

// The loaded files of a fake resource list, by the IdStrings of their names.
class LoadedFiles : public Tarvik::LoadedResourceLookup
{
public:
    explicit LoadedFiles(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_handles.insert(Varn::IdString(name).GetValue());
    }
    bool IsMeshLoaded(uint32_t handle) const override { return m_handles.count(handle) != 0; }
    bool IsPhysicsMeshLoaded(uint32_t handle) const override { return m_handles.count(handle) != 0; }

private:
    std::set<uint32_t> m_handles;
};

TEST(DamagePatternTest, TheDestroyCacheHoldsOnlyLoadedParts)
{
    Tarvik::DestroyComp destroy;
    Tarvik::DestroyPattern mesh;
    mesh.m_partPrefix = Varn::IdString("x/y");
    mesh.m_partPrefixCenter = Varn::IdString("x/c");
    mesh.m_partMaterialCenter = Varn::IdString("centre_material");
    mesh.m_damagePattern = Varn::IntrusivePtr<DamagePattern>(new DamagePattern());
    destroy.m_destroyPatterns[Varn::IdString("default")] = mesh;
    Tarvik::DestroyPattern bones = mesh;
    bones.m_type = Tarvik::DESTROY_SKELETON;
    bones.m_partPrefix = Varn::IdString("parts/tank");
    destroy.m_destroyPatterns[Varn::IdString("bones")] = bones;
    // Shared by the two patterns and their copies in the map.
    EXPECT_EQ(4, mesh.m_damagePattern->GetRefCount());

    // One physical part and a loose mesh; the centre stops at its missing physics mesh.
    const LoadedFiles files({"x/y_p1.mesh", "x/y_p1_c1.nxs", "x/y_p2.mesh",   "x/c_p1.mesh", "x/c_p1_c1.nxs",
                               "x/c_p2.mesh", "parts/a_p1.mesh", "parts/a_p1_c1.nxs", "parts/b_p1.mesh",
                               "parts/c_p1.mesh", "parts/c_p2.mesh"});
    const Varn::Vector<Varn::UtfString> skeleton = {"a", "b", "c"};
    destroy.RebuildCache(Varn::Math::Vector3<float>(0, 0, 2), &skeleton, files);
    const Varn::IntrusivePtr<Tarvik::CachedDestroyPattern> cached = destroy.FindCached(Varn::IdString("default"));
    ASSERT_NE(nullptr, cached.get());
    ASSERT_EQ(2u, cached->m_physicalParts.size());
    EXPECT_EQ(Varn::IdString("x/y_p1.mesh").GetValue(), cached->m_physicalParts[0].m_mesh);
    EXPECT_EQ(-1, cached->m_physicalParts[0].m_bone);
    EXPECT_EQ(2.0f, cached->m_physicalParts[1].m_offset.z);
    EXPECT_EQ(Varn::IdString("centre_material"), cached->m_physicalParts[1].m_material);
    ASSERT_EQ(1u, cached->m_looseMeshes.size());
    EXPECT_EQ(Varn::Physics::GetGroupId("debris"), cached->m_collisionGroup);
    EXPECT_EQ(mesh.m_damagePattern.get(), cached->m_damagePattern);

    // Bones 0, 1 and 2 from n = 1; only the first has a physics mesh.
    const Varn::IntrusivePtr<Tarvik::CachedDestroyPattern> skeletal = destroy.FindCached(Varn::IdString("bones"));
    ASSERT_NE(nullptr, skeletal.get());
    EXPECT_TRUE(skeletal->m_skeletal);
    ASSERT_EQ(1u, skeletal->m_physicalParts.size());
    EXPECT_EQ(0, skeletal->m_physicalParts[0].m_bone);
    ASSERT_EQ(3u, skeletal->m_boneMeshes.size());
    EXPECT_EQ(1, skeletal->m_boneMeshes[0].m_bone);
    EXPECT_EQ(2, skeletal->m_boneMeshes[1].m_bone);
    EXPECT_EQ(2, skeletal->m_boneMeshes[2].m_bone);

    // An unknown name falls back to "default"; without a skeleton the bone
    // pattern is read as a mesh pattern.
    EXPECT_EQ(cached.get(), destroy.FindCached(Varn::IdString("nothing")).get());
    destroy.RebuildCache(Varn::Math::Vector3<float>(), nullptr, files);
    EXPECT_TRUE(destroy.FindCached(Varn::IdString("bones"))->m_boneMeshes.empty());
    destroy.m_destroyPatterns.erase(Varn::IdString("default"));
    destroy.RebuildCache(Varn::Math::Vector3<float>(), nullptr, files);
    EXPECT_EQ(nullptr, destroy.FindCached(Varn::IdString("nothing")).get());
}
} // namespace
