// labels: unit
// The towers of the game's data: every tower the tower database names has a
// blueprint that makes a tower with its weapon, whose shots have blueprints
// too and whose turret looks only for the units the tower is for (the air
// towers for air units, the ground towers for ground units, the artillery
// beyond a ring close around it); and the basic tower upgrades into each of
// the towers it lists, the new tower's weapon and turret standing where the
// old stood, the old ones gone.
#include <gtest/gtest.h>

#include "tarvik/TowerTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "varn/base/MemoryStream.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/entity/game/WeaponDef.h"

#include <set>
#include <string>
#include <vector>

namespace
{
using namespace TowerTest;

std::string GameFile(const std::string& path)
{
    return VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/" + path);
}

// What each tower of the database is.
struct TowerRow
{
    const char* tower;
    const char* weapon;
    uint32_t weaponKind;
    const char* turret;
    const char* targets;
    // The ring close around it that its turret does not reach, world units.
    float rangeMin;
    float rangeMax;
};

const std::vector<TowerRow> TOWERS = {
    {"tower_ground_basic", "basic_gun", 1, "basic_head", "ground_unit|air_unit", 0, 28},
    {"tower_ground_laser", "laser_beam", 3, "laser_head", "ground_unit|air_unit", 0, 16},
    {"tower_ground_flamer", "flame_jet", 4, "flame_head", "ground_unit|air_unit", 0, 12},
    {"tower_ground_artillery", "artillery_gun", 6, "artillery_head", "ground_unit", 8, 28},
    {"tower_ground_flamer_artillery", "fire_artillery_gun", 6, "fire_artillery_head", "ground_unit", 8, 28},
    {"tower_ground_shockwave", "shockwave_emitter", 5, "shockwave_head", "ground_unit", 0, 12},
    {"tower_ground_railgun", "rail_gun", 5, "rail_head", "ground_unit", 0, 32},
    {"tower_air_basic", "air_cannon", 1, "air_cannon_head", "air_unit", 0, 16},
    {"tower_air_laser", "air_laser_beam", 3, "air_laser_head", "air_unit", 0, 16},
    {"tower_air_missile", "air_missiles", 2, "air_missile_head", "air_unit", 2, 20},
};

class SampleTowersTest : public TowerFixture
{
protected:
    void SetUp() override
    {
        TowerFixture::SetUp();
        for (const char* file : {"entities/sample_map.ent", "entities/towers.ent"})
            ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), GameFile(file))) << file;
        Varn::MemoryStream towers;
        VarnTest::Fill(towers, GameFile("entities/sample.tower"));
        m_db->ReadTowerFile(towers);
    }
    const TowerRow* Row(const std::string& tower) const
    {
        for (const TowerRow& row : TOWERS)
            if (tower == row.tower)
                return &row;
        return nullptr;
    }
    const char* BlueprintOf(const char* tower) const
    {
        const Tarvik::TowerDef* def = m_db->GetTowerDef(Varn::UtfString(tower));
        return def != nullptr ? Varn::IdString::GetString(def->m_blueprint.GetValue()) : nullptr;
    }
    // The tower's weapon and turret are those of its row.
    void ExpectArmed(uint32_t tower, const TowerRow& row)
    {
        const Tarvik::WeaponInstance* weapon =
            m_world->GetWeaponManager()->FindWeaponInstance(tower, Varn::IdString(row.weapon));
        ASSERT_NE(nullptr, weapon) << row.tower << ": " << row.weapon;
        EXPECT_EQ(row.weaponKind, weapon->GetWeaponKind()) << row.tower;
        const Tarvik::TurretState* turret =
            m_world->GetTurretManager()->GetTurretMemMgr().FindTurret(tower, Varn::IdString(row.turret));
        ASSERT_NE(nullptr, turret) << row.tower << ": " << row.turret;
        EXPECT_STREQ(row.targets, Tarvik::TypeIds::ListToText(turret->m_turret->m_target.m_ids).c_str())
            << row.tower;
    }
};

TEST_F(SampleTowersTest, EveryTowerOfTheDatabaseIsATowerWithItsWeaponItsShotsAndItsTargets)
{
    size_t seen = 0;
    for (const auto& entry : m_db->GetTowers())
    {
        const std::string name = entry.first.c_str();
        if (name == "tower_a" || name == "tower_b" || name == "tower_nowhere")
            continue; // the fixture's own towers
        ++seen;
        const TowerRow* row = Row(name);
        ASSERT_NE(nullptr, row) << name << " is not in the table";
        const char* blueprint = BlueprintOf(row->tower);
        ASSERT_NE(nullptr, blueprint) << name;
        ASSERT_NE(nullptr, m_maker.GetBlueprints()->Find(blueprint)) << name << ": no blueprint " << blueprint;
        const uint32_t tower = MakeTower(Vec3(10.0f, 10.0f, 0.0f), blueprint);
        ExpectArmed(tower, *row);

        // What the weapon fires is a blueprint of its own.
        const Tarvik::WeaponInstance* weapon =
            m_world->GetWeaponManager()->FindWeaponInstance(tower, Varn::IdString(row->weapon));
        ASSERT_NE(nullptr, weapon->GetWeaponDef());
        const char* ammo = Varn::IdString::GetString(weapon->GetWeaponDef()->m_ammoBlueprint.GetValue());
        ASSERT_NE(nullptr, ammo) << name;
        EXPECT_NE(nullptr, m_maker.GetBlueprints()->Find(ammo)) << name << ": no blueprint " << ammo;

        float rangeMin = 0.0f;
        float rangeMax = 0.0f;
        EXPECT_TRUE(entry.second->GetAimRanges(*m_maker.GetBlueprints(), rangeMin, rangeMax)) << name;
        EXPECT_FLOAT_EQ(row->rangeMin, rangeMin) << name;
        EXPECT_FLOAT_EQ(row->rangeMax, rangeMax) << name;
        m_world->DestroyEntity(Varn::Entity(tower));
    }
    EXPECT_EQ(TOWERS.size(), seen);
}

TEST_F(SampleTowersTest, TheBasicTowerUpgradesIntoEachTowerItListsWithThatTowersWeapon)
{
    const Tarvik::TowerDef* basic = m_db->GetTowerDef(Varn::UtfString("tower_ground_basic"));
    ASSERT_NE(nullptr, basic);
    ASSERT_EQ(9u, basic->m_upgradesTo.size());
    for (const Varn::UtfString& target : basic->m_upgradesTo)
    {
        const TowerRow* row = Row(target.c_str());
        ASSERT_NE(nullptr, row) << target.c_str();
        const uint32_t tower = MakeTower(Vec3(14.0f, 18.0f, 0.0f), BlueprintOf("tower_ground_basic"));
        Script(tower);
        RunOut(tower);
        ASSERT_TRUE(Record(tower).StartUpgrade(m_db->GetTowerDef(target))) << target.c_str();
        RunOut(tower);
        EXPECT_EQ(Tarvik::TOWER_STATE_READY, Record(tower).GetState()) << target.c_str();
        const Varn::BlueprintComp* made = m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(tower));
        ASSERT_NE(nullptr, made);
        EXPECT_STREQ(BlueprintOf(row->tower), made->m_blueprint.c_str());
        ExpectArmed(tower, *row);
        // The basic tower's turret went with its weapon: the one turret
        // left is the new tower's, steering its weapon, if any.
        Varn::Vector<Tarvik::TurretState*> turrets;
        m_world->GetTurretManager()->GetTurretMemMgr().GetTurretStates(tower, turrets);
        ASSERT_EQ(1u, turrets.size()) << target.c_str();
        EXPECT_EQ(Varn::IdString(row->turret), turrets[0]->m_name) << target.c_str();
        const Tarvik::WeaponInstance* steered = turrets[0]->m_weapon;
        EXPECT_TRUE(steered == nullptr ||
                    steered == m_world->GetWeaponManager()->FindWeaponInstance(tower, Varn::IdString(row->weapon)))
            << target.c_str();
        m_world->DestroyEntity(Varn::Entity(tower));
        Forget();
    }
}
} // namespace
