// A player's health bars over damaged units, bosses, towers and the own
// ship, on the HUD design fixture and a camera looking down on the units.
#include <gtest/gtest.h>

#include "HudWorldSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/gui/GuiBar.h"

#include <vector>

namespace
{
using Tarvik::HudUnitHealthBar;
using Vec3 = Varn::Math::Vector3<float>;

class HudUnitHealthBarTest : public VarnTest::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        Tarvik::PlayerControllerCompound& controller = AddPlayer("one");
        AddCamera(controller, 0.0f, 0.0f, 50.0f);
    }
    HudUnitHealthBar& Make()
    {
        m_element = new HudUnitHealthBar(nullptr, m_groups[0], m_world.get(), &Controller(0));
        return *m_element;
    }
    void SetMask(uint32_t mask) { m_world->GetPlayers()[0]->GetInfo().health_bars = mask; }
    // A unit at the point with 80 of 100 health, hit for 20.
    Varn::Entity HitUnit(const Vec3& at, const char* types = nullptr, bool tower = false)
    {
        const Varn::Entity unit = MakeEntity(at);
        AddHealth(unit, 80.0f);
        if (types != nullptr)
            Tarvik::NodeCompound(m_world.get(), unit.id).SetTypes(types);
        if (tower)
            m_world->GetTowerManager()->GetTowerMemMgr().GetOrCreate(unit.id, m_world->GetTowerManager(),
                                                                     m_world.get());
        m_element->OnDamage(unit.id, 20.0f);
        return unit;
    }
    static std::vector<float> Values(const Varn::GuiBar* bar)
    {
        return bar != nullptr ? std::vector<float>(bar->GetValues().begin(), bar->GetValues().end())
                              : std::vector<float>();
    }

    Varn::IntrusivePtr<HudUnitHealthBar> m_element;
};

TEST_F(HudUnitHealthBarTest, TheMaskDecidesWhichKindOfBarAHitMakes)
{
    enum Kind
    {
        UNIT,
        BOSS,
        TOWER,
    };
    const struct
    {
        uint32_t mask;
        bool forced;
        Kind kind;
        size_t units, bosses, towers;
    } cases[] = {
        {0, true, UNIT, 1, 0, 0},   {0, false, UNIT, 0, 0, 0},  {2, false, UNIT, 1, 0, 0},
        {8, false, BOSS, 0, 1, 0},  {2, false, BOSS, 0, 0, 0},  {0, true, BOSS, 0, 0, 0},
        {4, false, TOWER, 0, 0, 1}, {11, true, TOWER, 0, 0, 0}, {8, false, UNIT, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        Make();
        SetMask(c.mask);
        m_element->SetShowingUnits(c.forced);
        m_element->Update(0.0f, 0.0f);
        EXPECT_EQ(static_cast<int32_t>(c.mask | (c.forced ? 2u : 0u)), m_element->GetMask());
        HitUnit(Vec3(5.0f, 0.0f, 0.0f), c.kind == BOSS ? "boss" : nullptr, c.kind == TOWER);
        EXPECT_EQ(c.units, m_element->GetUnitBars().size()) << c.mask << " " << c.kind;
        EXPECT_EQ(c.bosses, m_element->GetBossBars().size()) << c.mask << " " << c.kind;
        EXPECT_EQ(c.towers, m_element->GetTowerBars().size()) << c.mask << " " << c.kind;
        m_element = nullptr;
        m_groups[0]->RemoveItem("alien_health_bar");
    }
}

TEST_F(HudUnitHealthBarTest, AUnitBarFollowsItsUnitAndGoesThreeSecondsAfterTheLastHit)
{
    Make();
    SetMask(HudUnitHealthBar::BAR_UNITS);
    m_element->Update(0.0f, 0.0f);
    const Varn::Entity unit = HitUnit(Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(1u, m_element->GetUnitBars().size());
    Varn::GuiItem* item = m_element->GetUnitBars()[0].item;
    // The view's centre, moved down by the box's size (twice (1, 1, 1)).
    EXPECT_NEAR(960.0f, item->m_offset.x, 0.5f);
    EXPECT_NEAR(540.0f + 2.0f * std::sqrt(3.0f), item->m_offset.y, 0.5f);
    EXPECT_TRUE(item->IsVisible());

    for (int i = 0; i < 4; ++i)
        m_element->Update(0.5f, 0.5f);
    m_element->OnDamage(unit.id, 5.0f);
    ASSERT_EQ(1u, m_element->GetUnitBars().size()) << "a second hit keeps one bar";
    EXPECT_FLOAT_EQ(3.0f, m_element->GetUnitBars()[0].timer) << "and restarts its timer";
    for (int i = 0; i < 5; ++i)
        m_element->Update(0.5f, 0.5f);
    EXPECT_EQ(1u, m_element->GetUnitBars().size()) << "2.5 s after the second hit";
    m_element->Update(0.5f, 0.5f);
    EXPECT_TRUE(m_element->GetUnitBars().empty());
}

TEST_F(HudUnitHealthBarTest, TheTrailSinksTowardsTheHealthAndJumpsUpToIt)
{
    Make();
    SetMask(HudUnitHealthBar::BAR_UNITS);
    m_element->Update(0.0f, 0.0f);
    const Varn::Entity unit = HitUnit(Vec3(0.0f, 0.0f, 0.0f));
    const HudUnitHealthBar::BarRecord& record = m_element->GetUnitBars()[0];
    EXPECT_FLOAT_EQ(1.0f, record.trail) << "the health before the hit";
    const std::vector<float> first = Values(record.bar);
    ASSERT_EQ(3u, first.size());
    EXPECT_FLOAT_EQ(0.8f, first[0]);
    EXPECT_NEAR(0.2f, first[1], 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, first[2]);

    m_element->Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(0.9f, m_element->GetUnitBars()[0].trail);
    const std::vector<float> values = Values(m_element->GetUnitBars()[0].bar);
    ASSERT_EQ(3u, values.size());
    EXPECT_FLOAT_EQ(0.8f, values[0]);
    EXPECT_NEAR(0.1f, values[1], 1e-6f);
    EXPECT_NEAR(0.1f, values[2], 1e-6f);

    // Healed above the trail, and to full health: the bar stays until its time is up.
    m_world->FindHealth(unit)->m_health = 100.0f;
    m_element->Update(0.5f, 0.5f);
    ASSERT_EQ(1u, m_element->GetUnitBars().size());
    EXPECT_FLOAT_EQ(1.0f, m_element->GetUnitBars()[0].trail);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f}), Values(m_element->GetUnitBars()[0].bar));
}

TEST_F(HudUnitHealthBarTest, BarsGoWithTheirHealthTheirCameraOrTheirBit)
{
    Make();
    SetMask(HudUnitHealthBar::BAR_UNITS | HudUnitHealthBar::BAR_TOWERS);
    m_element->Update(0.0f, 0.0f);
    const Varn::Entity hidden = HitUnit(Vec3(1, 0, 0));
    const Varn::Entity unit = HitUnit(Vec3(2, 0, 0));
    EXPECT_EQ(2u, m_element->GetUnitBars().size());
    m_world->FindHealth(hidden)->SetFlag(Tarvik::HealthInstance::FLAG_HEALTH_BAR_HIDDEN);
    m_element->Update(0.1f, 0.1f);
    ASSERT_EQ(1u, m_element->GetUnitBars().size());
    EXPECT_EQ(unit.id, m_element->GetUnitBars()[0].entity);

    // A tower's bar stays while it is damaged, with no timer.
    const Varn::Entity tower = MakeEntity(Vec3(-5, 0, 0), 2.0f);
    AddHealth(tower, 50.0f);
    m_world->GetTowerManager()->GetTowerMemMgr().GetOrCreate(tower.id, m_world->GetTowerManager(), m_world.get());
    m_element->OnDamage(tower.id, 10.0f);
    ASSERT_EQ(1u, m_element->GetTowerBars().size());
    for (int i = 0; i < 10; ++i)
        m_element->Update(0.5f, 0.5f);
    EXPECT_EQ(1u, m_element->GetTowerBars().size());
    EXPECT_TRUE(m_element->GetUnitBars().empty());
    m_world->FindHealth(tower)->m_health = 100.0f;
    m_element->Update(0.1f, 0.1f);
    EXPECT_TRUE(m_element->GetTowerBars().empty()) << "repaired";

    // Without the camera nothing is made.
    HitUnit(Vec3(3, 0, 0));
    ASSERT_EQ(1u, m_element->GetUnitBars().size());
    m_world->GetGraphicsProxyManager()->GetCameraProxy(Controller(0).GetCameraEntity())->SetActive(false);
    m_element->Update(0.1f, 0.1f);
    EXPECT_TRUE(m_element->GetUnitBars().empty());
    HitUnit(Vec3(4, 0, 0));
    EXPECT_TRUE(m_element->GetUnitBars().empty());
}

TEST_F(HudUnitHealthBarTest, TheOwnBarFlashesOnHitsAndStaysLitAtLowHealth)
{
    const Varn::Entity ship = MakeEntity(Vec3(0, 0, 0));
    Tarvik::HealthInstance& health = AddHealth(ship, 100.0f);
    SetControlled(Controller(0), ship);
    Make();
    SetMask(HudUnitHealthBar::BAR_OWN);
    m_element->Update(0.1f, 0.1f);
    ASSERT_NE(nullptr, m_element->GetOwnItem());
    EXPECT_FALSE(m_element->GetOwnItem()->IsVisible()) << "full health";
    health.m_health = 0.0f;
    m_element->Update(0.1f, 0.1f);
    EXPECT_FALSE(m_element->GetOwnItem()->IsVisible()) << "no health";

    for (const float left : {15.0f, 50.0f})
    {
        health.m_health = left;
        m_element->OnDamage(ship.id, 10.0f);
        EXPECT_TRUE(m_element->GetOwnHighlight()->IsVisible()) << left;
        m_element->Update(0.5f, 0.5f);
        EXPECT_TRUE(m_element->GetOwnItem()->IsVisible()) << left;
        EXPECT_TRUE(m_element->GetOwnHighlight()->IsVisible()) << "the flash runs " << left;
        m_element->Update(0.6f, 0.6f);
        EXPECT_EQ(left <= 20.0f, m_element->GetOwnHighlight()->IsVisible()) << "after the flash " << left;
    }
}

TEST_F(HudUnitHealthBarTest, DamageComesThroughTheChannelAndTheConsoleForcesUnitBars)
{
    Make();
    SetMask(0);
    m_config->Set("show_health_bars", "1");
    m_element->Update(0.0f, 0.0f);
    EXPECT_TRUE(m_element->IsShowingUnits());
    const Varn::Entity unit = MakeEntity(Vec3(0, 0, 0));
    AddHealth(unit, 60.0f);
    WriteDamage(unit.id, 0.6f, 40.0f);
    m_element->Update(0.0f, 0.0f);
    ASSERT_EQ(1u, m_element->GetUnitBars().size());
    EXPECT_FLOAT_EQ(1.0f, m_element->GetUnitBars()[0].trail);

    m_config->Set("show_health_bars", "0");
    EXPECT_FALSE(m_element->IsShowingUnits());
    m_element->Update(0.0f, 0.0f);
    EXPECT_TRUE(m_element->GetUnitBars().empty()) << "the bit went: the bars go";
    m_config->Set("show_health_bars", "");
    EXPECT_TRUE(m_element->IsShowingUnits()) << "no argument sets it";
}
} // namespace
