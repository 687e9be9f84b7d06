// labels: unit
// The status elements over the HUD design fixture: the core's health bar
// with the health just lost held and drained, the special weapons' and the
// scripts' cooldowns, the damage edge and the cut-scene prompt.
#include "tarvik/HudStatusSupport.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiItem.h"
#include "varn/math/Transform.h"

#include <vector>

namespace
{
using Tarvik::HudCooldowns;
using Tarvik::HudCoreHealth;

std::vector<float> Rounded(const float* values, size_t count)
{
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(std::round(values[i] * 1000.0f) / 1000.0f);
    return out;
}

class HudStatusElementsTest : public VarnTest::HudStatusTest
{
protected:
    // The first player's core, of 100 health.
    Varn::Entity MakeCore()
    {
        const Varn::Entity core = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Tarvik::HealthComp health;
        health.m_health = 100.0f;
        health.m_maxHealth = 100.0f;
        m_world->GetHealthManager()->CreateRecord(core, health);
        Controller(0).SetCoreEntity(core.id);
        return core;
    }
    void SetHealth(Varn::Entity core, float health) { m_world->FindHealth(core)->m_health = health; }
};

TEST_F(HudStatusElementsTest, AHitShowsTheLossHeldTwoSecondsLongerPerHitThenDrained)
{
    AddPlayer("anna");
    Varn::IntrusivePtr<HudCoreHealth> element(new HudCoreHealth(nullptr, m_groups[0], m_world.get()));
    ASSERT_NE(nullptr, element->GetItem());
    ASSERT_NE(nullptr, element->GetHighlight());
    EXPECT_FALSE(element->GetItem()->IsVisible());
    element->Update(0.1f, 0.1f);
    EXPECT_EQ(Varn::Entity::INVALID_ID, element->GetCoreEntity()) << "no core yet";
    const Varn::Entity core = MakeCore();
    element->Update(0.1f, 0.1f);
    EXPECT_EQ(core.id, element->GetCoreEntity()) << "asked again while unknown";
    element->Update(0.1f, 0.1f);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f}), Rounded(element->GetBarValues(), 3)) << "a full core";
    EXPECT_FLOAT_EQ(0.0f, element->GetHold());

    SetHealth(core, 80.0f);
    element->Update(0.1f, 0.1f);
    EXPECT_EQ((std::vector<float>{0.8f, 0.2f, 0.0f}), Rounded(element->GetBarValues(), 3));
    EXPECT_TRUE(element->GetHighlight()->IsVisible());
    // Each further hit before the drain holds it 2 s longer, never past 6 s.
    const float holds[] = {4.0f, 6.0f, 6.0f};
    float health = 80.0f;
    for (float hold : holds)
    {
        health -= 10.0f;
        SetHealth(core, health);
        element->Update(0.1f, 0.1f);
        EXPECT_FLOAT_EQ(hold, element->GetHold()) << health;
    }
    EXPECT_NEAR(0.5f, element->GetTrail(), 1e-5f);
    // The timer runs from the first hit (0.4 s ago); the drain begins once
    // it reaches the hold of 6 s.
    element->Update(5.0f, 5.0f);
    EXPECT_NEAR(0.5f, element->GetTrail(), 1e-5f) << "still held";
    element->Update(1.0f, 1.0f);
    EXPECT_NEAR(0.498f, element->GetTrail(), 1e-5f) << "0.002 an update";
    for (int i = 0; i < 300 && element->GetTrail() != 0.0f; ++i)
        element->Update(0.1f, 0.1f);
    EXPECT_EQ(0.0f, element->GetTrail());
    EXPECT_EQ(0.0f, element->GetHold());
    EXPECT_FALSE(element->GetHighlight()->IsVisible());
    EXPECT_EQ((std::vector<float>{0.5f, 0.0f, 0.5f}), Rounded(element->GetBarValues(), 3));

    // Healing drains back without a segment or the highlight.
    SetHealth(core, 70.0f);
    element->Update(0.1f, 0.1f);
    EXPECT_LT(element->GetTrail(), 0.0f);
    EXPECT_EQ((std::vector<float>{0.7f, 0.0f, 0.3f}), Rounded(element->GetBarValues(), 3));
    EXPECT_FALSE(element->GetHighlight()->IsVisible());
}

class HudCooldownsTest : public VarnTest::HudStatusTest
{
protected:
    Varn::IntrusivePtr<HudCooldowns> MakeCooldowns()
    {
        AddPlayer("anna");
        AddPlayer("ben");
        // Two players: the two-player templates, the first player's.
        Varn::IntrusivePtr<HudCooldowns> made(new HudCooldowns(nullptr, m_groups[0], &Controller(0), 0));
        EXPECT_NE(nullptr, made->GetItem());
        return made;
    }
    static std::vector<int32_t> Kinds(const HudCooldowns& element)
    {
        std::vector<int32_t> kinds;
        for (const HudCooldowns::Cooldown& cooldown : element.GetCooldowns())
            kinds.push_back(cooldown.kind);
        return kinds;
    }
    static float Fill(const Varn::GuiItem* item)
    {
        const auto* bar = dynamic_cast<const Varn::GuiCircleBar*>(item);
        return bar != nullptr ? bar->GetAngle() : -1.0f;
    }
};

TEST_F(HudCooldownsTest, ASpecialCooldownFillsRestartsAndEndsHidden)
{
    const auto element = MakeCooldowns();
    Deliver(*element, new Tarvik::CooldownStartMsg(1, 2.0f));
    Deliver(*element, new Tarvik::CooldownStartMsg(7, 2.0f));
    ASSERT_EQ(std::vector<int32_t>{1}, Kinds(*element)) << "kind 7 has no item";
    const HudCooldowns::Cooldown& bomb = element->GetCooldowns()[0];
    EXPECT_EQ("charge_bomb", std::string(bomb.name.c_str()));
    ASSERT_NE(nullptr, bomb.item);
    EXPECT_TRUE(bomb.item->IsVisible());
    EXPECT_EQ(nullptr, bomb.highlight) << "the two-player template has no highlight";
    element->Update(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(0.5f, Fill(bomb.item));
    // A second start restarts the one cooldown.
    Deliver(*element, new Tarvik::CooldownStartMsg(1, 4.0f));
    ASSERT_EQ(1u, element->GetCooldowns().size());
    element->Update(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(0.25f, Fill(bomb.item));
    Varn::GuiItem* item = bomb.item;
    element->Update(3.0f, 3.0f);
    EXPECT_TRUE(element->GetCooldowns().empty());
    EXPECT_FALSE(item->IsVisible());
    EXPECT_FLOAT_EQ(1.0f, Fill(item));
}

TEST_F(HudCooldownsTest, AnEndedCooldownIsReplacedByTheLastWhichRunsInTheSamePass)
{
    const auto element = MakeCooldowns();
    Deliver(*element, new Tarvik::CooldownStartMsg(0, 1.0f));
    Deliver(*element, new Tarvik::CooldownStartMsg(1, 3.0f));
    Deliver(*element, new Tarvik::CooldownStartMsg(2, 2.0f));
    element->Update(1.0f, 1.0f);
    ASSERT_EQ((std::vector<int32_t>{2, 1}), Kinds(*element));
    EXPECT_FLOAT_EQ(1.0f, element->GetCooldowns()[0].elapsed) << "moved and still run";
    EXPECT_FLOAT_EQ(1.0f, element->GetCooldowns()[1].elapsed);
}

TEST_F(HudCooldownsTest, ARefusedWeaponFlashesItsHighlightForItsPlayerOnly)
{
    // One player: the one-player templates, which have highlights.
    AddPlayer("anna");
    Varn::IntrusivePtr<HudCooldowns> element(new HudCooldowns(nullptr, m_groups[0], &Controller(0), 0));
    Deliver(*element, new Tarvik::CooldownStartMsg(2, 5.0f));
    ASSERT_EQ(1u, element->GetCooldowns().size());
    const HudCooldowns::Cooldown& emp = element->GetCooldowns()[0];
    ASSERT_NE(nullptr, emp.highlight);
    Deliver(*element, new Tarvik::CooldownFailedMsg(2, Controller(0).GetPlayerId() + 1));
    Deliver(*element, new Tarvik::CooldownFailedMsg(0, Controller(0).GetPlayerId()));
    EXPECT_FALSE(emp.highlight->IsVisible()) << "another player, a kind not running";
    Deliver(*element, new Tarvik::CooldownFailedMsg(2, Controller(0).GetPlayerId()));
    EXPECT_TRUE(emp.highlight->IsVisible());
    EXPECT_FLOAT_EQ(HudCooldowns::HIGHLIGHT_SECONDS, emp.highlightLeft);
    element->Update(0.5f, 0.5f);
    EXPECT_TRUE(emp.highlight->IsVisible());
    element->Update(0.6f, 0.6f);
    EXPECT_FALSE(emp.highlight->IsVisible());
    EXPECT_FLOAT_EQ(0.0f, emp.highlightLeft);
}

TEST_F(HudCooldownsTest, ScriptCooldownsAreKeptByIconAndLineUpByHowManyRun)
{
    const auto element = MakeCooldowns();
    const void* own = Controller(0).GetPlayerHud();
    Deliver(*element, new Tarvik::CommonCooldownStartMsg(1.0f, own, Varn::IdString("icon_a")));
    Deliver(*element, new Tarvik::CommonCooldownStartMsg(2.0f, own, Varn::IdString("icon_a")));
    Deliver(*element,
            new Tarvik::CommonCooldownStartMsg(2.0f, Controller(1).GetPlayerHud(), Varn::IdString("icon_x")));
    Deliver(*element, new Tarvik::CommonCooldownStartMsg(3.0f, Tarvik::CommonCooldownStartMsg::EVERY_PLAYER,
                                                         Varn::IdString("icon_b")));
    Deliver(*element, new Tarvik::CommonCooldownStartMsg(4.0f, own, Varn::IdString("icon_c")));
    ASSERT_EQ((std::vector<int32_t>{3, 3, 3}), Kinds(*element)) << "one per icon, none for the other player";
    EXPECT_EQ(3, element->GetCommonCount());
    EXPECT_FLOAT_EQ(2.0f, element->GetCooldowns()[0].duration) << "restarted with the new duration";
    // Two players stack them downwards by the item height and 10.
    const float base = element->GetCooldowns()[0].item->m_offset.y;
    const float step = element->GetCooldowns()[0].item->GetSize().y + HudCooldowns::COMMON_SPACING;
    for (size_t i = 0; i < 3; ++i)
    {
        const HudCooldowns::Cooldown& cooldown = element->GetCooldowns()[i];
        EXPECT_FLOAT_EQ(base + step * float(i), cooldown.item->m_offset.y) << i;
        ASSERT_NE(nullptr, cooldown.highlight);
        EXPECT_FLOAT_EQ(cooldown.item->m_offset.y, cooldown.highlight->m_offset.y);
    }
    // The first ends and its items go; a new one takes the place of the count.
    auto* cooldowns = dynamic_cast<Varn::GuiGroup*>(element->GetItem());
    ASSERT_NE(nullptr, cooldowns);
    const size_t children = cooldowns->GetChildList().size();
    element->Update(2.0f, 2.0f);
    EXPECT_EQ(2, element->GetCommonCount());
    cooldowns->PurgeRemovedChildren();
    EXPECT_EQ(children - 2, cooldowns->GetChildList().size());
    Deliver(*element, new Tarvik::CommonCooldownStartMsg(5.0f, own, Varn::IdString("icon_d")));
    EXPECT_FLOAT_EQ(base + step * 2.0f, element->GetCooldowns().back().item->m_offset.y);
}

TEST_F(HudStatusElementsTest, TheDamageEdgeTakesTheClampedDamageAsItsAlpha)
{
    AddPlayer("anna");
    Varn::IntrusivePtr<Tarvik::HudDamage> element(
        new Tarvik::HudDamage(nullptr, m_groups[0], &Controller(0)));
    ASSERT_NE(nullptr, element->GetItem());
    EXPECT_FALSE(element->GetItem()->IsVisible());
    for (const float value : {0.4f, 3.0f, -1.0f})
    {
        element->SetIntensity(value);
        element->Update(0.1f, 0.1f);
        EXPECT_FLOAT_EQ(std::min(1.0f, std::max(0.0f, value)), element->GetItem()->GetColor()[3]) << value;
    }
}

TEST_F(HudStatusElementsTest, TheCutscenePromptFollowsTheStripesAndFastForwardWashesOut)
{
    AddPlayer("anna");
    Varn::IntrusivePtr<Tarvik::HudCutscene> element(new Tarvik::HudCutscene(nullptr, m_root, m_world.get()));
    ASSERT_NE(nullptr, element->GetForwarding());
    ASSERT_NE(nullptr, element->GetFastForward());
    element->SetRewinding(true);
    EXPECT_EQ(Varn::Entity::INVALID_ID, element->GetEffectEntity()) << "hidden: no wash-out";
    element->ShowIfHidden();
    EXPECT_TRUE(element->GetItem()->IsVisible());
    EXPECT_TRUE(element->GetForwarding()->IsVisible());
    EXPECT_FALSE(element->GetFastForward()->IsVisible());
    Deliver(*element, new Tarvik::CutsceneStripesChangedMsg(true));
    EXPECT_FALSE(element->GetFastForward()->IsVisible()) << "not while forwarding";

    element->SetRewinding(false);
    element->SetRewinding(true);
    const uint32_t effect = element->GetEffectEntity();
    ASSERT_NE(Varn::Entity::INVALID_ID, effect);
    ASSERT_NE(nullptr, m_world->GetWorldFxManager()->FindTimeWarp(effect));
    EXPECT_FLOAT_EQ(0.5f, m_world->GetWorldFxManager()->FindTimeWarp(effect)->m_desaturation);
    element->SetRewinding(false);
    EXPECT_EQ(Varn::Entity::INVALID_ID, element->GetEffectEntity());
    EXPECT_EQ(nullptr, m_world->GetWorldFxManager()->FindTimeWarp(effect));
    Deliver(*element, new Tarvik::CutsceneStripesChangedMsg(true));
    EXPECT_TRUE(element->GetFastForward()->IsVisible());
    Deliver(*element, new Tarvik::CutsceneStripesChangedMsg(false));
    EXPECT_FALSE(element->GetFastForward()->IsVisible());
    element->SetRewinding(true);
    element->HideIfShown();
    EXPECT_EQ(Varn::Entity::INVALID_ID, element->GetEffectEntity()) << "hiding ends the wash-out";
    EXPECT_FALSE(element->GetItem()->IsVisible());
}
} // namespace
