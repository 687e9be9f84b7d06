// The records that arm a unit: aim volumes (read from turret blocks, tested
// against target boxes, also through the entity octree's cylinder query),
// weapons with their muzzles, controllers and affectors, turrets, their
// registration, and the aim ranges a tower's blueprint gives.
#include <gtest/gtest.h>

#include "EntityCoreTestSupport.h"

#include "tarvik/gameplay/definition/TowerDef.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/math/Cylinder.h"
#include "varn/serialization/TypeRegistry.h"

#include "support/RecordSerialization.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace
{
using AimBox = Varn::Math::Aabb<float>;
using AimVec = Varn::Math::Vector3<float>;

// The turret block's aim volume, read as a blueprint gives it.
Varn::SharedPtr<Tarvik::AimVolume> ReadAimVolume(const std::string& volume)
{
    // The math types' fields, as the game's start-up registers them.
    Varn::RegisterEntityTypes();
    Tarvik::Turret turret;
    EXPECT_TRUE(VarnTest::ReadText("Turret\n{\n\taim_volume " + volume + "\n}\n", turret)) << volume;
    EXPECT_TRUE(turret.m_aimVolume) << volume;
    return turret.m_aimVolume;
}

const char* const SPHERE_2_10 = "\"SphericalAimVolume\"\n\t{\n\t\trange_min \"0.5\"\n\t\trange_max \"2.5\"\n\t}";
const char* const SPHERE_0_10 = "\"SphericalAimVolume\"\n\t{\n\t\trange_max \"2.5\"\n\t}";
const char* const CYLINDER_2_10 = "\"CylindricalAimVolume\"\n\t{\n\t\trange_min \"0.5\"\n\t\trange_max \"2.5\"\n\t}";
const char* const CYLINDER_0_10 = "\"CylindricalAimVolume\"\n\t{\n\t\trange_max \"2.5\"\n\t}";
// Apex 10 above the origin, 90 degrees wide; the second less a 30-degree cone
// from the same apex.
const char* const CONE_90 = "\"ConicalAimVolume\"\n\t{\n\t\th_max \"10\"\n\t\tfov_max \"90\"\n\t}";
const char* const CONE_90_LESS_30 =
    "\"ConicalAimVolume\"\n\t{\n\t\th_max \"10\"\n\t\tfov_max \"90\"\n\t\th_min \"10\"\n\t\tfov_min \"30\"\n\t}";

struct AimRow
{
    const char* what;
    const char* volume;
    AimBox box;
    bool contained;
};

AimBox Cube(float x, float y, float z, float half)
{
    return AimBox(AimVec(x, y, z), AimVec(half, half, half));
}

// Measured from the origin (0, 0, 0) throughout.
const AimRow AIM_ROWS[] = {
    {"sphere: nearest point exactly range_max away", SPHERE_2_10, Cube(11, 0, 0, 1), false},
    {"sphere: nearest point just inside range_max", SPHERE_2_10, Cube(10.99f, 0, 0, 1), true},
    {"sphere: nearest point exactly range_min away", SPHERE_2_10, Cube(3, 0, 0, 1), true},
    {"sphere: nearest point just short of range_min", SPHERE_2_10, Cube(2.99f, 0, 0, 1), false},
    {"sphere: box holding the origin, range_min 2", SPHERE_2_10, Cube(0, 0, 0, 1), false},
    {"sphere: box holding the origin, range_min 0", SPHERE_0_10, Cube(0, 0, 0, 1), true},
    {"sphere: diagonal within range", SPHERE_2_10, Cube(5, 5, 5, 0.5f), true},
    {"cylinder: in the shell", CYLINDER_2_10, Cube(5, 0, 0, 1), true},
    {"cylinder: in the shell far below", CYLINDER_2_10, Cube(0, -6, -95, 1), true},
    {"cylinder: touching the outer radius", CYLINDER_2_10, Cube(11, 0, 0, 1), false},
    {"cylinder: just inside the outer radius", CYLINDER_2_10, Cube(10.9f, 0, 0, 1), true},
    {"cylinder: inside the inner radius", CYLINDER_2_10, Cube(0.5f, 0, 0, 0.25f), false},
    {"cylinder: wholly more than 100 above", CYLINDER_2_10, Cube(5, 0, 102, 1), false},
    {"cylinder: wholly more than 100 below", CYLINDER_2_10, Cube(5, 0, -102, 1), false},
    {"cylinder: range_min 0, box holding the top centre", CYLINDER_0_10, Cube(0, 0, 100, 1), false},
    {"cylinder: range_min 0, box off the axis", CYLINDER_0_10, Cube(5, 0, 0, 1), true},
    // The inner cylinder runs through the box; no corner comes near its axis.
    {"cylinder: box astride the axis above the origin", CYLINDER_2_10, Cube(0, 0, 50, 5), false},
    {"cylinder: long box across the shell, clear of the inner cylinder", CYLINDER_2_10,
     AimBox(AimVec(0, 6, 0), AimVec(30, 1, 1)), true},
    {"cone: right below the apex", CONE_90, Cube(0, 0, 0, 1), true},
    {"cone: far below the apex, within 200", CONE_90, Cube(0, 0, -180, 1), true},
    {"cone: beyond the base", CONE_90, Cube(0, 0, -195, 1), false},
    {"cone: above the apex", CONE_90, Cube(0, 0, 20, 1), false},
    // The axis meets the plane of the box's bottom face, far beside the box.
    {"cone: off to the side", CONE_90, Cube(50, 0, 0, 1), false},
    {"cone: box holding the apex", CONE_90, Cube(0, 0, 10, 1), true},
    {"cone less inner: in the inner cone", CONE_90_LESS_30, Cube(0, 0, 0, 1), false},
    {"cone less inner: between the cones", CONE_90_LESS_30, Cube(8, 0, 0, 0.5f), true},
};

TEST(UnitRecordTest, AimVolumesTellInsideFromOutsideTheirShells)
{
    for (const AimRow& row : AIM_ROWS)
    {
        const Varn::SharedPtr<Tarvik::AimVolume> volume = ReadAimVolume(row.volume);
        ASSERT_TRUE(volume) << row.what;
        EXPECT_EQ(row.contained, volume->Contains(AimVec::ZERO, row.box)) << row.what;
        // Moving origin and box together changes nothing.
        const AimVec shift(300, -40, 7);
        const AimBox moved(row.box.center + shift, row.box.halfExtent);
        EXPECT_EQ(row.contained, volume->Contains(shift, moved)) << row.what << " (moved)";
    }
    // The bare base engages nothing.
    EXPECT_FALSE(Tarvik::AimVolume().Contains(AimVec::ZERO, Cube(0, 0, 0, 1)));
}

TEST(UnitRecordTest, AimVolumeRangesAreStoredTimesFourAndWrittenAQuarter)
{
    const Varn::SharedPtr<Tarvik::AimVolume> read = ReadAimVolume(
        "\"CylindricalAimVolume\"\n\t{\n\t\trange_min \"1.5\"\n\t\trange_max \"5\"\n\t\taiming_range \"7\"\n\t}");
    const auto* cylinder = dynamic_cast<const Tarvik::CylindricalAimVolume*>(read.get());
    ASSERT_NE(nullptr, cylinder);
    EXPECT_EQ(6.0f, cylinder->m_rangeMin);
    EXPECT_EQ(20.0f, cylinder->m_rangeMax);
    EXPECT_EQ(28.0f, cylinder->m_aimingRange);

    // The cone's heights and angles are plain numbers.
    const Varn::SharedPtr<Tarvik::AimVolume> cone = ReadAimVolume(CONE_90_LESS_30);
    const auto* conical = dynamic_cast<const Tarvik::ConicalAimVolume*>(cone.get());
    ASSERT_NE(nullptr, conical);
    EXPECT_EQ(10.0f, conical->m_hMax);
    EXPECT_EQ(90.0f, conical->m_fovMax);
    EXPECT_EQ(30.0f, conical->m_fovMin);

    Tarvik::Turret turret;
    turret.m_aimVolume = read;
    const std::string written = VarnTest::WriteText(turret);
    EXPECT_NE(std::string::npos, written.find("\taim_volume \"CylindricalAimVolume\"\n\t{\n\t\trange_min \"1.5\"\n"
                                              "\t\trange_max \"5\"\n\t\taiming_range \"7\"\n\t}\n"))
        << written;
    // Written and read again, the record is the same.
    Tarvik::Turret again;
    ASSERT_TRUE(VarnTest::ReadText(written, again));
    EXPECT_EQ(written, VarnTest::WriteText(again));

    // The binary stream carries the class and the stored values, also past
    // the turret's empty target mask.
    Tarvik::Turret fromBinary;
    ASSERT_TRUE(VarnTest::ReadBinary(VarnTest::WriteBinary(turret), fromBinary));
    const auto* binary = dynamic_cast<const Tarvik::CylindricalAimVolume*>(fromBinary.m_aimVolume.get());
    ASSERT_NE(nullptr, binary);
    EXPECT_EQ(6.0f, binary->m_rangeMin);
    EXPECT_EQ(20.0f, binary->m_rangeMax);
    EXPECT_EQ(35.0f, fromBinary.m_angleMin);
    EXPECT_EQ(Tarvik::Turret::FIND_NEAREST, fromBinary.m_findType);
}

// Entities whose boxes are the cylinder rows' boxes, in an octree whose
// nodes they settle into.
class AimOctreeWorld
{
public:
    AimOctreeWorld()
        : m_bounds(new Varn::BoundsManager(&m_nodes)),
          m_octree(new Varn::EntityOctree(m_bounds->GetBoundsMemMgr(0), 3, Cube(0, 0, 0, 400)))
    {
    }
    ~AimOctreeWorld()
    {
        m_octree = nullptr;
        m_bounds = nullptr;
    }

    Varn::Entity Place(const AimBox& box)
    {
        const Varn::Entity e = Varn::Entity::Make(m_next++, 0);
        Varn::Node* node = m_nodes.GetRootNode()->CreateChild(false);
        node->SetPosition(box.center);
        node->AttachEntity(e);
        m_bounds->GetBoundsMemMgr(0)->GetOrCreateBounds(e).SetLocalAabb(AimBox(AimVec::ZERO, box.halfExtent));
        return e;
    }
    void Settle()
    {
        m_nodes.Update();
        m_bounds->Update();
        m_octree->Update();
    }
    std::vector<uint32_t> Query(const Varn::Math::Cylinder<float>& cylinder) const
    {
        Varn::Vector<Varn::Entity> found;
        m_octree->QueryCylinder(found, cylinder);
        return EntityCoreTest::IdsOf(found);
    }

private:
    Varn::NodeManager m_nodes{nullptr};
    Varn::IntrusivePtr<Varn::BoundsManager> m_bounds;
    Varn::IntrusivePtr<Varn::EntityOctree> m_octree;
    uint32_t m_next = 0;
};

bool Has(const std::vector<uint32_t>& ids, Varn::Entity e)
{
    for (uint32_t id : ids)
    {
        if (id == e.GetId())
            return true;
    }
    return false;
}

TEST(UnitRecordTest, TheOctreesCylinderQueryFindsWhatACylindricalAimVolumeHolds)
{
    // The volume's own two cylinders around an origin away from the root's
    // centre, so that the boxes settle in different branches.
    const AimVec origin(120, -80, 30);
    AimOctreeWorld world;
    std::vector<const AimRow*> rows;
    std::vector<Varn::Entity> entities;
    for (const AimRow& row : AIM_ROWS)
    {
        if (std::string(row.what).rfind("cylinder", 0) != 0)
            continue;
        rows.push_back(&row);
        entities.push_back(world.Place(AimBox(row.box.center + origin, row.box.halfExtent)));
    }
    ASSERT_GE(rows.size(), 8u);
    // Settles in the node [0, 200] on every axis, whose box a cylinder
    // standing just beside it only grazes: none of the node's corners comes
    // near the cylinder's axis.
    const Varn::Entity grazed = world.Place(AimBox(AimVec(2, 100, 100), AimVec(1, 1, 1)));
    world.Settle();
    Varn::Math::Cylinder<float> beside;
    beside.base = AimVec(-5, 100, 50);
    beside.radius = 10.0f;
    beside.height = 100.0f;
    EXPECT_EQ(std::vector<uint32_t>{grazed.GetId()}, world.Query(beside));

    for (const bool innerFromZero : {false, true})
    {
        SCOPED_TRACE(innerFromZero ? "range_min 0" : "range_min 2");
        Varn::Math::Cylinder<float> outer;
        outer.base = origin - AimVec(0, 0, Tarvik::CylindricalAimVolume::HALF_HEIGHT);
        outer.height = 2.0f * Tarvik::CylindricalAimVolume::HALF_HEIGHT;
        outer.radius = 10.0f;
        Varn::Math::Cylinder<float> inner = outer;
        inner.radius = innerFromZero ? 0.0f : 2.0f;
        const std::vector<uint32_t> inOuter = world.Query(outer);
        const std::vector<uint32_t> inInner = world.Query(inner);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const bool fromZero = rows[i]->volume == CYLINDER_0_10;
            if (fromZero != innerFromZero)
                continue;
            EXPECT_EQ(rows[i]->contained, Has(inOuter, entities[i]) && !Has(inInner, entities[i]))
                << rows[i]->what;
        }
    }

    // A cylinder that misses every box finds nothing; one lying on its side
    // along x through the origin finds the boxes on that line only.
    Varn::Math::Cylinder<float> far;
    far.base = AimVec(-300, 300, 0);
    far.radius = 5.0f;
    far.height = 10.0f;
    EXPECT_TRUE(world.Query(far).empty());
    Varn::Math::Cylinder<float> sideways;
    sideways.axis = AimVec(1, 0, 0);
    sideways.base = origin;
    sideways.radius = 0.5f;
    sideways.height = 20.0f;
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const AimBox& box = rows[i]->box;
        const bool onLine = box.center.x - box.halfExtent.x <= 20.0f && box.center.x + box.halfExtent.x >= 0.0f &&
                            std::abs(box.center.y) < box.halfExtent.y + 0.5f &&
                            std::abs(box.center.z) < box.halfExtent.z + 0.5f;
        if (onLine)
            expected.push_back(entities[i].GetId());
    }
    ASSERT_FALSE(expected.empty());
    std::vector<uint32_t> found = world.Query(sideways);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(expected, found);
}

const char* const WEAPON_COMP_TEXT = R"(WeaponComp
{
	Weapons
	{
		Weapon
		{
			name "cannon"
			weapon_definition "ProjectileWeaponDef"
			{
				ammo_blueprint "shell"
			}
			weapon_emissive_affector
			{
				emissive_time "0.5"
				emissive_factor "3"
				submesh_idx "2"
			}
			weapon_controller "ManualWeaponController"
			{
				range_max "10"
				range_min "0.5"
				horizon_fov "40"
			}
			Muzzles
			{
				Muzzle
				{
					attachment "muzzle_left"
					recoil_bone "barrel_left"
					recoil_time "0.2"
					recoil_offset "0.3"
				}
				Muzzle
				{
					attachment "muzzle_right"
				}
			}
			muzzles_per_fire "2"
		}
		Weapon
		{
			name "follower"
			weapon_controller "TurretWeaponController"
			{
				turret "head"
			}
		}
	}
}
)";

TEST(UnitRecordTest, WeaponsReadTheirKeysWithDefaultsAndCopiesShareWhatTheyPointTo)
{
    Varn::RegisterEntityTypes();
    Tarvik::WeaponComp comp;
    ASSERT_TRUE(VarnTest::ReadText(WEAPON_COMP_TEXT, comp));
    ASSERT_EQ(2u, comp.m_weapons.size());

    const Tarvik::Weapon& cannon = *comp.m_weapons[0];
    EXPECT_EQ(2u, cannon.m_muzzlesPerFire);
    ASSERT_EQ(2u, cannon.m_muzzles.size());
    EXPECT_EQ(Varn::IdString("muzzle_left"), cannon.m_muzzles[0].m_attachment);
    EXPECT_EQ(Varn::IdString("barrel_left"), cannon.m_muzzles[0].m_recoilBone);
    EXPECT_EQ(0.2f, cannon.m_muzzles[0].m_recoilTime);
    EXPECT_EQ(0.3f, cannon.m_muzzles[0].m_recoilOffset);
    EXPECT_EQ(0u, cannon.m_muzzles[1].m_recoilBone.GetValue());
    EXPECT_EQ(0.0f, cannon.m_muzzles[1].m_recoilTime);
    EXPECT_TRUE(cannon.m_chargedMuzzles.empty());
    ASSERT_TRUE(cannon.m_emissiveAffector);
    EXPECT_EQ(0.5f, cannon.m_emissiveAffector->m_emissiveTime);
    EXPECT_EQ(3.0f, cannon.m_emissiveAffector->m_emissiveFactor);
    EXPECT_EQ(1.0f, cannon.m_emissiveAffector->m_emissiveBaseFactor);
    EXPECT_EQ(2u, cannon.m_emissiveAffector->m_submeshIdx);
    const auto* manual = dynamic_cast<const Tarvik::ManualWeaponController*>(cannon.m_controller.get());
    ASSERT_NE(nullptr, manual);
    EXPECT_EQ(Tarvik::WeaponController::KIND_MANUAL, manual->m_kind);
    EXPECT_EQ(40.0f, manual->m_rangeMax);
    EXPECT_EQ(2.0f, manual->m_rangeMin);
    EXPECT_EQ(40.0f, manual->m_horizonFov);
    EXPECT_EQ(0.0f, manual->m_verticalFov);
    EXPECT_TRUE(manual->m_checkTargetVisibility);
    EXPECT_FALSE(cannon.m_clutterLimitActive);
    EXPECT_FALSE(cannon.m_disableWhenNotVisible);

    const Tarvik::Weapon& follower = *comp.m_weapons[1];
    EXPECT_FALSE(follower.m_definition);
    EXPECT_FALSE(follower.m_emissiveAffector);
    const auto* byTurret = dynamic_cast<const Tarvik::TurretWeaponController*>(follower.m_controller.get());
    ASSERT_NE(nullptr, byTurret);
    EXPECT_EQ(Tarvik::WeaponController::KIND_TURRET, byTurret->m_kind);
    EXPECT_EQ(Varn::IdString("head"), byTurret->m_turret);

    // Ranges are written a quarter of their stored values; what was written
    // reads back to the same text.
    const std::string written = VarnTest::WriteText(comp);
    EXPECT_NE(std::string::npos, written.find("range_max \"10\"")) << written;
    EXPECT_NE(std::string::npos, written.find("range_min \"0.5\"")) << written;
    Tarvik::WeaponComp again;
    ASSERT_TRUE(VarnTest::ReadText(written, again));
    EXPECT_EQ(written, VarnTest::WriteText(again));

    // A copied weapon shares its definition, controller and affector; its
    // own count starts at 0.
    Varn::IntrusivePtr<Tarvik::Weapon> original = comp.m_weapons[0];
    const int32_t controllerRefs = original->m_controller->GetRefCount();
    const Varn::TypeDesc* type = VarnTest::TypeOf<Tarvik::Weapon>();
    alignas(Tarvik::Weapon) unsigned char storage[sizeof(Tarvik::Weapon)];
    type->m_copy(storage, original.get());
    auto* copy = reinterpret_cast<Tarvik::Weapon*>(storage);
    EXPECT_EQ(0, copy->GetRefCount());
    EXPECT_EQ(original->m_definition.get(), copy->m_definition.get());
    EXPECT_EQ(original->m_controller.get(), copy->m_controller.get());
    EXPECT_EQ(original->m_emissiveAffector.get(), copy->m_emissiveAffector.get());
    EXPECT_EQ(controllerRefs + 1, original->m_controller->GetRefCount());
    EXPECT_EQ(2u, copy->m_muzzles.size());
    type->m_destroy(copy);
    EXPECT_EQ(controllerRefs, original->m_controller->GetRefCount());
}

TEST(UnitRecordTest, TurretsReadTheirKeysWithDefaults)
{
    Varn::RegisterEntityTypes();
    Tarvik::Turret bare;
    ASSERT_TRUE(VarnTest::ReadText("Turret\n{\n}\n", bare));
    EXPECT_EQ(Tarvik::Turret::FIND_NEAREST, bare.m_findType);
    EXPECT_EQ(35.0f, bare.m_angleMin);
    EXPECT_EQ(70.0f, bare.m_angleMax);
    EXPECT_EQ(15.0f, bare.m_gravityFactor);
    EXPECT_TRUE(bare.m_checkTargetVisibility);
    EXPECT_FALSE(bare.m_aimVolume);
    EXPECT_EQ(0u, bare.m_pitch.GetValue());

    Tarvik::Turret turret;
    ASSERT_TRUE(VarnTest::ReadText("Turret\n{\n\tname \"head\"\n\tfind_type \"Farthest\"\n\tpitch \"scene_node\"\n"
                                   "\tyaw \"turret_yaw\"\n\tspeed \"90\"\n\taim_volume " +
                                       std::string(SPHERE_2_10) + "\n}\n",
                                   turret));
    EXPECT_EQ(Tarvik::Turret::FIND_NEAREST, turret.m_findType) << "only the lower-case word is farthest";
    EXPECT_EQ(0u, turret.m_pitch.GetValue()) << "scene_node names no bone";
    EXPECT_EQ(Varn::IdString("turret_yaw"), turret.m_yaw);
    EXPECT_EQ(90.0f, turret.m_speed);
    ASSERT_NE(nullptr, dynamic_cast<const Tarvik::SphericalAimVolume*>(turret.m_aimVolume.get()));

    // Copies of the record share the volume.
    const Varn::TypeDesc* type = VarnTest::TypeOf<Tarvik::Turret>();
    alignas(Tarvik::Turret) unsigned char storage[sizeof(Tarvik::Turret)];
    type->m_copy(storage, &turret);
    auto* copy = reinterpret_cast<Tarvik::Turret*>(storage);
    EXPECT_EQ(turret.m_aimVolume.get(), copy->m_aimVolume.get());
    type->m_destroy(copy);
    EXPECT_TRUE(turret.m_aimVolume);

    // The volume is written under its key with its class name.
    const std::string written = VarnTest::WriteText(turret);
    EXPECT_NE(std::string::npos, written.find("\taim_volume \"SphericalAimVolume\"\n")) << written;
}

TEST(UnitRecordTest, ArmamentTypeNamesResolveAndTheBasesArePolymorphic)
{
    const Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    const char* const names[] = {"AimVolume",      "SphericalAimVolume",     "CylindricalAimVolume",
                                 "ConicalAimVolume", "Weapon",                 "WeaponAffector",
                                 "WeaponController", "TurretWeaponController", "ManualWeaponController",
                                 "Muzzle",           "Turret",                 "WeaponComp",
                                 "TurretComp",       "Vector_Weapon3",         "Vector_Turret2",
                                 "Vector_Muzzle0"};
    for (const char* name : names)
    {
        const Varn::TypeDesc* type = registry.Find(Varn::HashString(name));
        ASSERT_NE(nullptr, type) << name;
        EXPECT_STREQ(name, type->m_name);
    }
    const struct
    {
        const char* derived;
        const char* base;
    } links[] = {
        {"SphericalAimVolume", "AimVolume"},
        {"CylindricalAimVolume", "AimVolume"},
        {"ConicalAimVolume", "AimVolume"},
        {"TurretWeaponController", "WeaponController"},
        {"ManualWeaponController", "WeaponController"},
    };
    for (const auto& link : links)
    {
        const Varn::TypeDesc* derived = registry.Find(Varn::HashString(link.derived));
        const Varn::TypeDesc* base = registry.Find(Varn::HashString(link.base));
        ASSERT_NE(nullptr, derived);
        ASSERT_NE(nullptr, base);
        EXPECT_EQ(base, derived->m_base) << link.derived;
        EXPECT_NE(0u, base->m_flags & Varn::TYPE_SELF_AWARE) << link.base;
        EXPECT_NE(0u, base->m_flags & Varn::TYPE_POLYMORPHIC_BASE) << link.base;
    }
}

const char* const TOWER_BLUEPRINTS = R"(EntityBlueprint
{
	name "aim_tower_two_turrets"
	TurretComp
	{
		Turrets
		{
			Turret
			{
				aim_volume "SphericalAimVolume"
				{
					range_min "1"
					range_max "5"
				}
			}
			Turret
			{
				aim_volume "ConicalAimVolume"
				{
					h_max "10"
					fov_max "40"
				}
			}
			Turret
			{
				aim_volume "CylindricalAimVolume"
				{
					range_min "0.5"
					range_max "3"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "aim_tower_upgraded"
	BlueprintComp
	{
		blueprint "aim_tower_two_turrets"
	}
}
EntityBlueprint
{
	name "aim_tower_bare_turret"
	TurretComp
	{
		Turrets
		{
			Turret
			{
				aim_volume "SphericalAimVolume"
				{
					range_min "2"
					range_max "4"
				}
			}
			Turret
			{
			}
		}
	}
}
EntityBlueprint
{
	name "aim_tower_unarmed"
	RenderableDescComp
	{
	}
}
)";

TEST(UnitRecordTest, ATowersAimRangesSpanItsDrawableTurretVolumes)
{
    Varn::RegisterEntityTypes();
    Varn::enable_logs = true;
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, TOWER_BLUEPRINTS);
    ASSERT_TRUE(blueprints->LoadStream(stream));

    const struct
    {
        const char* blueprint;
        bool found;
        float rangeMin;
        float rangeMax;
        size_t coneLines;
    } cases[] = {
        {"aim_tower_two_turrets", true, 2.0f, 20.0f, 1},
        {"aim_tower_upgraded", true, 2.0f, 20.0f, 1},
        {"aim_tower_bare_turret", false, 8.0f, 16.0f, 0},
        {"aim_tower_unarmed", false, FLT_MAX, 0.0f, 0},
        {"aim_tower_missing", false, FLT_MAX, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.blueprint);
        Tarvik::TowerDef tower;
        tower.m_blueprint = Varn::IdString(c.blueprint);
        float rangeMin = -1.0f;
        float rangeMax = -1.0f;
        const std::string before = VarnTest::LogText();
        EXPECT_EQ(c.found, tower.GetAimRanges(*blueprints, rangeMin, rangeMax));
        EXPECT_EQ(c.rangeMin, rangeMin);
        EXPECT_EQ(c.rangeMax, rangeMax);
        const std::string log = VarnTest::LogSince(before);
        size_t lines = 0;
        for (size_t at = log.find("Cannot visualize cone aim volume"); at != std::string::npos;
             at = log.find("Cannot visualize cone aim volume", at + 1))
            ++lines;
        EXPECT_EQ(c.coneLines, lines) << log;
        if (c.coneLines != 0)
        {
            EXPECT_NE(std::string::npos, log.find("tarvik/gameplay/definition/TowerDef:")) << log;
        }
    }
}
} // namespace
