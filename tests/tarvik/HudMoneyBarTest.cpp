// labels: unit
// The money bar over the HUD design fixture: units of 300 on a bar of 4, 8
// or 16, a gain or a spending in its own segment, the unit sign, the
// collector marker, the flash when a tower cannot be paid and the messages
// of other players left alone.
#include "tarvik/HudStatusSupport.h"

#include "support/LogCapture.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "varn/gui/GuiItem.h"

#include <vector>

namespace
{
using Tarvik::HudMoneyBar;

class HudMoneyBarTest : public VarnTest::HudStatusTest
{
protected:
    Varn::IntrusivePtr<HudMoneyBar> MakeBar(size_t player = 0, int32_t hudIndex = 0)
    {
        return Varn::IntrusivePtr<HudMoneyBar>(
            new HudMoneyBar(nullptr, m_groups[player], &Controller(player), hudIndex));
    }
    static std::vector<float> Values(const HudMoneyBar& bar)
    {
        return std::vector<float>(bar.GetBarValues(), bar.GetBarValues() + HudMoneyBar::SEGMENT_COUNT);
    }
};

TEST_F(HudMoneyBarTest, MoneyFillsUnitsOfAFourEightOrSixteenUnitBar)
{
    AddPlayer("anna");
    const auto bar = MakeBar();
    ASSERT_NE(nullptr, bar->GetItem());
    EXPECT_EQ("money_bar0", std::string(bar->GetItem()->GetName().c_str()));
    EXPECT_FALSE(bar->GetItem()->IsVisible()) << "hidden until the HUD shows it";
    struct Case
    {
        float money;
        uint32_t gain;
        std::vector<float> values;
        int32_t bars;
        bool resource;
    };
    const Case cases[] = {
        {500.0f, 150, {300.0f, 0.0f, 150.0f, 200.0f, 550.0f}, 4, true},
        {250.0f, 0, {0.0f, 0.0f, 0.0f, 250.0f, 950.0f}, 4, false},
        {1000.0f, 0, {900.0f, 0.0f, 0.0f, 100.0f, 200.0f}, 4, true},
        {1300.0f, 0, {1200.0f, 0.0f, 0.0f, 100.0f, 1100.0f}, 8, true},
        // Past 16 units the bar is full.
        {6000.0f, 0, {4800.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 16, true},
        {0.0f, 1300, {0.0f, 0.0f, 1300.0f, 0.0f, 1100.0f}, 8, false},
    };
    for (const Case& c : cases)
    {
        Controller(0).SetMoney(c.money);
        Deliver(*bar, new Tarvik::MoneyIncrementVisualMsg(c.gain, Controller(0).GetPlayerId()));
        EXPECT_EQ(c.values, Values(*bar)) << c.money << " + " << c.gain;
        EXPECT_EQ(c.bars, bar->GetShownBars()) << c.money;
        ASSERT_NE(nullptr, bar->GetResource());
        EXPECT_EQ(c.resource, bar->GetResource()->IsVisible()) << c.money;
    }
    // A gain stays drawn until the next gain or spending; a spending
    // replaces it.
    Controller(0).SetMoney(500.0f);
    bar->Update(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(1300.0f, bar->GetBarValues()[HudMoneyBar::SEGMENT_INCREMENT]);
    Deliver(*bar, new Tarvik::MoneyDecrementVisualMsg(300, Controller(0).GetPlayerId()));
    EXPECT_EQ((std::vector<float>{0.0f, 300.0f, 0.0f, 200.0f, 700.0f}), Values(*bar));
}

TEST_F(HudMoneyBarTest, ANoMoneyFlashLastsThirtyUpdatesAndIgnoresOtherPlayers)
{
    AddPlayer("anna");
    AddPlayer("ben");
    const auto bar = MakeBar(0, 0);
    const auto other = MakeBar(1, 1);
    ASSERT_NE(nullptr, bar->GetEmptyHighlight());
    Controller(0).SetMoney(500.0f);
    bar->Update(0.1f, 0.1f);
    Deliver(*bar, new Tarvik::TowerBuildNoMoneyMsg(Controller(1).GetPlayerId()));
    Deliver(*other, new Tarvik::TowerBuildNoMoneyMsg(Controller(1).GetPlayerId()));
    EXPECT_FALSE(bar->GetEmptyHighlight()->IsVisible()) << "the other player's refusal";
    EXPECT_TRUE(other->GetEmptyHighlight()->IsVisible());

    Deliver(*bar, new Tarvik::TowerBuildNoMoneyMsg(Controller(0).GetPlayerId()));
    EXPECT_TRUE(bar->GetEmptyHighlight()->IsVisible());
    for (int update = 1; update <= HudMoneyBar::NO_MONEY_FLASH_UPDATES; ++update)
    {
        bar->Update(0.1f, 0.1f);
        // One unit flashes in the spending segment; the bar keeps its length.
        EXPECT_EQ((std::vector<float>{300.0f, 300.0f, 0.0f, 0.0f, 600.0f}), Values(*bar)) << update;
        EXPECT_EQ(update < HudMoneyBar::NO_MONEY_FLASH_UPDATES, bar->GetEmptyHighlight()->IsVisible())
            << update;
    }
    bar->Update(0.1f, 0.1f);
    EXPECT_EQ((std::vector<float>{300.0f, 0.0f, 0.0f, 200.0f, 700.0f}), Values(*bar));
    // Gains and spendings of the other player leave this bar alone.
    Deliver(*bar, new Tarvik::MoneyIncrementVisualMsg(150, Controller(1).GetPlayerId()));
    EXPECT_FLOAT_EQ(0.0f, bar->GetBarValues()[HudMoneyBar::SEGMENT_INCREMENT]);
}

TEST_F(HudMoneyBarTest, TheCollectorMarkerMovesWithGrowingMoneyAndOnlyShowsInBuildMode)
{
    AddPlayer("anna");
    const auto bar = MakeBar();
    Varn::GuiItem* marker = bar->GetCollectorMarker();
    ASSERT_NE(nullptr, marker);
    Controller(0).SetMoney(600.0f);
    Deliver(*bar, new Tarvik::MoneyIncrementVisualMsg(0, Controller(0).GetPlayerId()));
    EXPECT_TRUE(marker->IsVisible());
    // Half of the 4-unit bar's 384 wide collector.
    EXPECT_FLOAT_EQ(192.0f, marker->m_offset.x);
    EXPECT_FLOAT_EQ(0.0f, marker->m_offset.y);
    const float scale = marker->m_scale.x;
    bar->Update(0.1f, 0.1f);
    EXPECT_FALSE(marker->IsVisible()) << "no ship in build mode";
    EXPECT_EQ(scale, marker->m_scale.x);
}

TEST_F(HudMoneyBarTest, TheScriptHighlightAndShowingActOnTheBarsItems)
{
    AddPlayer("anna");
    const auto bar = MakeBar();
    ASSERT_NE(nullptr, bar->GetHighlight());
    Deliver(*bar, new Tarvik::HighlightMoneyBarMsg(true));
    EXPECT_TRUE(bar->GetHighlight()->IsVisible());
    Deliver(*bar, new Tarvik::HighlightMoneyBarMsg(false));
    EXPECT_FALSE(bar->GetHighlight()->IsVisible());
    bar->ShowIfHidden();
    EXPECT_TRUE(bar->GetItem()->IsVisible());
    bar->HideIfShown();
    EXPECT_FALSE(bar->GetItem()->IsVisible());
}

TEST_F(HudMoneyBarTest, TheBarLeavesItsGroupWithTheElement)
{
    AddPlayer("anna");
    AddPlayer("ben");
    Varn::IntrusivePtr<HudMoneyBar> first = MakeBar(0, 0);
    Varn::IntrusivePtr<HudMoneyBar> second = MakeBar(1, 1);
    ASSERT_NE(nullptr, m_groups[0]->GetItem("money_bar0"));
    ASSERT_NE(nullptr, m_groups[1]->GetItem("money_bar1"));
    first = nullptr;
    EXPECT_EQ(nullptr, m_groups[0]->GetItem("money_bar0"));
    EXPECT_NE(nullptr, m_groups[1]->GetItem("money_bar1")) << "another player's bar stays";
    // A bar made again in its place is its own.
    first = MakeBar(0, 0);
    EXPECT_EQ(first->GetItem(), m_groups[0]->GetItem("money_bar0"));
}

TEST_F(HudMoneyBarTest, TwoPlayersTakeTheirBarsFromTheirOwnHalvesAndMissingItemsAreSkipped)
{
    AddPlayer("anna");
    AddPlayer("ben");
    const auto first = MakeBar(0, 0);
    const auto second = MakeBar(1, 1);
    ASSERT_NE(nullptr, second->GetItem());
    EXPECT_EQ("money_bar1", std::string(second->GetItem()->GetName().c_str()));
    // Each player's template sits in its half of 960, mapped into the
    // player's group of 1920.
    EXPECT_FLOAT_EQ(40.0f, first->GetItem()->m_offset.x);
    EXPECT_FLOAT_EQ(1000.0f, second->GetItem()->m_offset.x);
    // The two-player bar has no script highlight: the message changes nothing.
    EXPECT_EQ(nullptr, second->GetHighlight());
    Deliver(*second, new Tarvik::HighlightMoneyBarMsg(true));
    Controller(1).SetMoney(300.0f);
    second->Update(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(300.0f, second->GetBarValues()[HudMoneyBar::SEGMENT_FULL]);
}

TEST_F(HudMoneyBarTest, WithoutItsTemplateTheBarIsLoggedAndStillCounts)
{
    Varn::GuiDatabase::DestroyInstance();
    Varn::GuiDatabase::CreateInstance();
    LoadHud("GUI { id \"gui/hud/hud\" width \"1920\" height \"1080\" layout { } }");
    AddPlayer("anna");
    LogCapture log;
    const auto bar = MakeBar();
    EXPECT_EQ(nullptr, bar->GetItem());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("no definition singleplayer.money_bar")) << text;
    Controller(0).SetMoney(500.0f);
    bar->ShowIfHidden();
    bar->Update(0.1f, 0.1f);
    Deliver(*bar, new Tarvik::TowerBuildNoMoneyMsg(Controller(0).GetPlayerId()));
    Deliver(*bar, new Tarvik::HighlightMoneyBarMsg(true));
    EXPECT_EQ(4, bar->GetShownBars());
}
} // namespace
