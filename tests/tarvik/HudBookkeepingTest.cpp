// The HUD's bookkeeping: show and hide requests reach an element once, the
// shown mask, the players' elements, the per-frame update, the markers and
// the release at the mission's end.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/app/config/Config.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <string>

namespace
{
using Tarvik::HudManager;

// Counts what reaches the element's own operations.
class CountingHud : public Tarvik::Hud
{
public:
    CountingHud(HudManager* owner, uint32_t bit, bool updatedWhileHidden = false) : Hud(owner, bit, nullptr)
    {
        SetUpdatedWhileHidden(updatedWhileHidden);
    }
    void Update(float dt, float realDt) override
    {
        ++updates;
        lastDt = dt;
        lastRealDt = realDt;
    }
    int shows = 0;
    int hides = 0;
    int updates = 0;
    float lastDt = 0.0f;
    float lastRealDt = 0.0f;

protected:
    void Show() override { ++shows; }
    void Hide() override { ++hides; }
};

// A GUI item with no geometry, for the dividers' visibility.
class PlainItem : public Varn::GuiItem
{
public:
    PlainItem(const Varn::GuiDef& definition, const char* name) : GuiItem(definition, name, nullptr) {}
    Varn::GuiItemPtr Clone() const override { return Varn::MakeUnique<PlainItem>(*this); }
    void RebuildGeometry() override {}
};

class HudBookkeepingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_world = m_maker.Make();
        m_hud.SetWorld(m_world.get());
    }
    void TearDown() override
    {
        m_hud.Shutdown();
        m_world = nullptr;
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }
    Varn::IntrusivePtr<CountingHud> Element(uint32_t bit, bool updatedWhileHidden = false)
    {
        return Varn::IntrusivePtr<CountingHud>(new CountingHud(&m_hud, bit, updatedWhileHidden));
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    HudManager m_hud;
};

TEST_F(HudBookkeepingTest, RepeatedShowAndHideRequestsReachTheElementOnce)
{
    const auto element = Element(8);
    element->HideElement();
    EXPECT_EQ(0, element->hides) << "never shown";
    element->ShowElement();
    element->ShowElement();
    EXPECT_EQ(1, element->shows);
    EXPECT_TRUE(element->IsShown());
    element->HideElement();
    element->HideElement();
    EXPECT_EQ(1, element->hides);
    EXPECT_FALSE(element->IsShown());
}

TEST_F(HudBookkeepingTest, TheShownMaskJoinsTheScreenAndThePlayersElements)
{
    const auto health = Element(16);
    const auto menu = Element(2);
    const auto minimap = Element(32);
    m_hud.AddElement(health);
    m_hud.AddElement(minimap);
    m_hud.AddPlayerElement(menu, 77);
    EXPECT_EQ(0u, m_hud.GetShownMask());
    health->ShowElement();
    menu->ShowElement();
    EXPECT_EQ(18u, m_hud.GetShownMask());
    m_hud.HideElements(2 | 32);
    EXPECT_EQ(16u, m_hud.GetShownMask());
    m_hud.ShowElements(32);
    EXPECT_EQ(48u, m_hud.GetShownMask());
}

TEST_F(HudBookkeepingTest, PlayerElementsAreFoundByExactKeyAndBitAndReplaced)
{
    const auto first = Element(2);
    const auto second = Element(2);
    m_hud.AddPlayerElement(first, 5);
    m_hud.AddPlayerElement(Element(512), 5);
    m_hud.AddPlayerElement(Element(4), 3);
    EXPECT_EQ(first.get(), m_hud.GetPlayerElement(2, 5).get());
    EXPECT_EQ(nullptr, m_hud.GetPlayerElement(2, 4).get()) << "no such player";
    EXPECT_EQ(nullptr, m_hud.GetPlayerElement(8, 5).get()) << "no such bit";
    m_hud.AddPlayerElement(second, 5);
    EXPECT_EQ(second.get(), m_hud.GetPlayerElement(2, 5).get());
    EXPECT_EQ(1, first->GetRefCount()) << "the replaced element is released";
    EXPECT_EQ(2u, m_hud.GetPlayerEntryCount());
}

TEST_F(HudBookkeepingTest, UpdateReachesShownElementsAndThoseUpdatedWhileHidden)
{
    const auto shown = Element(1);
    const auto hidden = Element(64);
    const auto watching = Element(128, true);
    m_hud.AddElement(shown);
    m_hud.AddElement(hidden);
    m_hud.AddPlayerElement(watching, 9);
    shown->ShowElement();
    m_hud.Update(0.25f, 0.5f, 0);
    EXPECT_EQ(1, shown->updates);
    EXPECT_EQ(0, hidden->updates);
    EXPECT_EQ(1, watching->updates);
    EXPECT_EQ(0.25f, shown->lastDt);
    EXPECT_EQ(0.5f, shown->lastRealDt);
}

TEST_F(HudBookkeepingTest, TheDividersShowUnlessTheViewIsASingleCamera)
{
    const Varn::GuiImageDef definition("item");
    PlainItem root(definition, "hud");
    PlainItem split(definition, "common.split");
    PlainItem bottom(definition, "common_bottom.split");
    m_hud.SetGuiItems(&root, &split, &bottom);
    Tarvik::CameraManager& cameras = *m_world->GetCameraManager();
    const uint32_t target = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    const Varn::IntrusivePtr<Tarvik::CameraInstance> main =
        cameras.CreateCamera("camera_0", Tarvik::CameraInstance::KIND_MAIN);
    const Varn::IntrusivePtr<Tarvik::CameraInstance> left =
        cameras.CreateCamera("camera_split_screen_0", Tarvik::CameraInstance::KIND_SPLIT_SCREEN);
    struct Step
    {
        Tarvik::CameraInstance* follow;
        bool shown;
    };
    // Before any camera was switched on, then one view, then split screen.
    const Step steps[] = {{nullptr, true}, {main.get(), false}, {left.get(), true}};
    for (const Step& step : steps)
    {
        if (step.follow != nullptr)
            step.follow->FollowEntity(target);
        m_hud.Update(0.1f, 0.1f, 0);
        EXPECT_EQ(step.shown, split.IsVisible()) << "view mode " << cameras.GetViewMode();
        EXPECT_EQ(step.shown, bottom.IsVisible()) << "view mode " << cameras.GetViewMode();
    }
    m_hud.SetHudVisible(false);
    m_hud.Update(0.1f, 0.1f, 0);
    EXPECT_FALSE(root.IsVisible());
    m_hud.SetGuiItems(nullptr, nullptr, nullptr);
}

TEST_F(HudBookkeepingTest, SetMarkerKeepsTheVisibilityOfAnExistingMarker)
{
    m_hud.SetMarker(40, Varn::IdString("marker/red"), Varn::UtfString("icons/tank"), 3);
    const HudManager::MarkerRecord* made = m_hud.FindMarker(40);
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->marker.m_visible);
    EXPECT_EQ(0.0f, made->marker.m_addZorder);
    EXPECT_EQ(3u, made->marker.m_markerCount);

    Tarvik::MarkerComp hiddenMarker;
    hiddenMarker.m_visible = false;
    hiddenMarker.m_addZorder = 4.0f;
    m_hud.RegisterMarkerInfo(41, hiddenMarker);
    m_hud.SetMarker(41, Varn::IdString("marker/blue"), Varn::UtfString("icons/ship"), 1);
    const HudManager::MarkerRecord* kept = m_hud.FindMarker(41);
    ASSERT_NE(nullptr, kept);
    EXPECT_FALSE(kept->marker.m_visible);
    EXPECT_EQ(4.0f, kept->marker.m_addZorder);
    EXPECT_EQ("icons/ship", std::string(kept->marker.m_iconPath.c_str()));
    EXPECT_EQ(nullptr, m_hud.FindMarker(42));
}

TEST_F(HudBookkeepingTest, ReleaseEmptiesEverythingAndEndsTheHud)
{
    Varn::User user;
    user.id = "anna";
    Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
    player->GetGameController()->SetHudManager(&m_hud);
    m_hud.Init(nullptr, nullptr);
    ASSERT_TRUE(m_hud.IsInitialised());
    ASSERT_GT(m_hud.GetScreenElementCount(), 0u);
    ASSERT_GT(m_hud.GetPlayerEntryCount(), 0u);
    m_hud.SetMarker(7, Varn::IdString(), Varn::UtfString("icons/core"), 1);

    m_hud.Release();
    EXPECT_FALSE(m_hud.IsInitialised());
    EXPECT_EQ(0u, m_hud.GetScreenElementCount());
    EXPECT_EQ(0u, m_hud.GetPlayerEntryCount());
    EXPECT_TRUE(m_hud.GetMarkerRecords().empty());
    EXPECT_EQ(0u, m_hud.GetShownMask());
    EXPECT_EQ(nullptr, player->GetGameController()->GetHudManager());
}
} // namespace
