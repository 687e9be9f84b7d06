// labels: unit
// The tower manager's records: a tower's weapons credit their kills to the
// tower (every player counts them under the tower's blueprint), a restored
// tower starts only the work its saved state asks for, records and fences
// of destroyed entities go while the others keep their order, a tower
// without its script keeps its tasks, and the damage handicap reaches every
// tower.
#include <gtest/gtest.h>

#include "tarvik/HealthTestSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include <cstring>
#include <string>

namespace
{
const char* const TOWER_BLUEPRINTS = R"(
EntityBlueprint
{
	name "towers/gun_tower"
	TowerComp
	{
	}
}
)";

class TowerManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Varn::EntitiesState& blueprints = *w.m_maker.GetBlueprints()->GetState();
        Tarvik::WeaponComp* weapons =
            blueprints.Add<Tarvik::WeaponComp>(w.m_maker.GetBlueprints()->Find("towers/gun_tower")->GetId());
        ASSERT_NE(nullptr, weapons);
        Varn::IntrusivePtr<Tarvik::Weapon> gun(new Tarvik::Weapon());
        gun->m_name = "tower_gun";
        gun->m_definition = new Tarvik::ProjectileWeaponDef();
        weapons->m_weapons.push_back(gun);
        m_towers = w.m_world->GetTowerManager();
    }

    Varn::Entity SpawnTower()
    {
        return w.m_world->CreateRootEntityFromBlueprint(Varn::HashString("towers/gun_tower"),
                                                        Varn::Math::Transform(), 0);
    }

    // The player's kills of the victim kind by the source and weapon.
    static uint32_t KillCount(const Tarvik::Player* player, const char* source, const char* weapon,
                              const char* victim)
    {
        const auto& table = player->GetStatistics()->GetKillStatistic().KillsByPlayer;
        const auto bySource = table.find(Varn::UtfString(source));
        if (bySource == table.end())
            return 0;
        const auto byWeapon = bySource->second.find(Varn::UtfString(weapon));
        if (byWeapon == bySource->second.end())
            return 0;
        const auto byVictim = byWeapon->second.find(Varn::UtfString(victim));
        return byVictim == byWeapon->second.end() ? 0u : byVictim->second;
    }

    VarnTest::HealthWorld w{TOWER_BLUEPRINTS};
    Tarvik::TowerManager* m_towers = nullptr;
};

TEST_F(TowerManagerTest, ATowersWeaponCreditsItsKillsToTheTowerForEveryPlayer)
{
    Tarvik::Player* first = w.AddPlayer("first");
    Tarvik::Player* second = w.AddPlayer("second");
    const Varn::Entity tower = SpawnTower();
    ASSERT_NE(nullptr, m_towers->GetTower(tower.id));
    Tarvik::WeaponInstance* gun =
        w.m_world->GetWeaponManager()->FindWeaponInstance(tower.id, Varn::IdString("tower_gun"));
    ASSERT_NE(nullptr, gun);
    const Tarvik::DamageOwner* owner = gun->GetDamageOwner();
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ(Tarvik::DamageOwner::NO_PLAYER, owner->m_playerId);
    EXPECT_EQ(Varn::IdString("towers/gun_tower"), owner->m_sourceName);
    EXPECT_EQ(Varn::IdString("tower_gun"), owner->m_weapon);
    EXPECT_EQ(tower.id, owner->m_owner);

    // The tower's shot kills a unit: both players count it.
    Tarvik::HealthComp health = VarnTest::HealthWorld::Health(10.0f);
    health.m_statisticType = Varn::IdString("alien");
    const Varn::Entity unit = w.Unit(health);
    w.m_health->QueueDamage(unit.id, 50.0f, Varn::IdString("plasma"),
                            Varn::IntrusivePtr<Varn::RefCounter>(gun->GetDamageOwner()));
    w.Frame(0.1f);
    EXPECT_FALSE(w.m_world->IsEntityAlive(unit));
    for (const Tarvik::Player* player : {first, second})
        EXPECT_EQ(1u, KillCount(player, "towers/gun_tower", "tower_gun", "alien")) << player->GetInfo().id;
}

TEST_F(TowerManagerTest, ARestoredTowerStartsOnlyTheUpgradeOrSaleItsSavedStateAsksFor)
{
    struct Case
    {
        const char* name;
        uint32_t state;
        const char* defName;
        bool extraWork;
    };
    // Without a tower database no tower has a definition: a named upgrade
    // target is looked up (and refused) but an empty one is not even tried.
    const Case cases[] = {
        {"upgrading without a target", Tarvik::TOWER_STATE_UPGRADING, "", false},
        {"selling", Tarvik::TOWER_STATE_SELLING, "", true},
        {"ready", Tarvik::TOWER_STATE_READY, "towers/other", false},
    };
    const size_t built = m_towers->AddTower(800).GetScheduler()->GetSize();
    uint32_t entity = 900;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tarvik::TowerComp saved;
        saved.m_towerState = c.state;
        saved.m_towerDefName = c.defName;
        saved.m_upgradeLock = true;
        saved.m_laserFences.push_back(Tarvik::LaserFenceData{70, 71, 1});
        saved.m_laserFences.push_back(Tarvik::LaserFenceData{72, 73, 0});
        Tarvik::TowerInstance& tower = m_towers->RestoreTower(++entity, saved);
        EXPECT_EQ(static_cast<int32_t>(c.state), tower.GetState());
        EXPECT_EQ(c.extraWork, tower.GetScheduler()->GetSize() > built);
        EXPECT_TRUE(tower.GetUpgradeLock());
        ASSERT_EQ(2u, tower.GetFences().size());
        EXPECT_EQ(1, tower.GetFences()[0].m_fenceStatus);
        EXPECT_EQ(0, tower.GetFences()[1].m_fenceStatus);
        EXPECT_TRUE(tower.IsConnectedTo(71));
    }
    // A second registration of the same id keeps the one record.
    EXPECT_EQ(&m_towers->RestoreTower(entity, Tarvik::TowerComp()), m_towers->GetTower(entity));
    EXPECT_EQ(4u, m_towers->GetTowerMemMgr().GetSize());
}

TEST_F(TowerManagerTest, ADestroyedTowerAndFenceGoTogetherAndTheOthersKeepTheirOrderAndTasks)
{
    const Varn::Entity a = SpawnTower();
    const Varn::Entity b = SpawnTower();
    const Varn::Entity c = SpawnTower();
    m_towers->SetLaserFence(b.id, Tarvik::LaserFenceComp());
    m_towers->SetLaserFence(c.id, Tarvik::LaserFenceComp());
    const size_t queued = m_towers->GetTower(a.id)->GetScheduler()->GetSize();
    ASSERT_GT(queued, 0u);

    // What the entity manager reports of a destroyed entity.
    std::memcpy(w.Events().BeginWrite(0, sizeof(b.id)), &b.id, sizeof(b.id));
    w.Events().EndWrite(0);
    m_towers->Events(0);
    ASSERT_EQ(2u, m_towers->GetTowerMemMgr().GetSize());
    EXPECT_EQ(a.id, m_towers->GetTowerMemMgr().GetAt(0)->GetEntityId());
    EXPECT_EQ(c.id, m_towers->GetTowerMemMgr().GetAt(1)->GetEntityId());
    EXPECT_EQ(nullptr, m_towers->GetTower(b.id));
    EXPECT_EQ(nullptr, m_towers->GetLaserFence(b.id));
    EXPECT_NE(nullptr, m_towers->GetLaserFence(c.id));

    // No script is attached to these towers: their tasks wait.
    m_towers->Update(0.5f, 0.5f, 0);
    EXPECT_EQ(queued, m_towers->GetTower(a.id)->GetScheduler()->GetSize());
}

TEST_F(TowerManagerTest, TheDamageHandicapReachesEveryTowerAddingTheComponentWhereMissing)
{
    const Varn::Entity with = SpawnTower();
    const Varn::Entity without = SpawnTower();
    Varn::EntitiesState& state = *w.m_world->GetEntitiesState();
    state.GetOrAdd<Tarvik::DamageHandicapComp>(with)->m_multiplayer = 3.0f;
    state.RemoveComponent(without, VarnTest::IndexOf<Tarvik::DamageHandicapComp>());
    m_towers->SetDamageHandicap(0.4f);
    for (const Varn::Entity tower : {with, without})
    {
        const Tarvik::DamageHandicapComp* handicap = state.Get<Tarvik::DamageHandicapComp>(tower);
        ASSERT_NE(nullptr, handicap) << tower.id;
        EXPECT_FLOAT_EQ(0.4f, handicap->m_multiplayer);
    }
}
} // namespace
