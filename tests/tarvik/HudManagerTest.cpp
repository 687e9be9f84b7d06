// The HUD manager: show and hide requests reach an element once, the shown
// mask, the shared and per-player tables, the per-tick update, the HUD built
// from the "gui/hud/hud" template for one and two players (groups, depths,
// separators, "g_show_hud"), the markers and the release at the mission's end.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/entity/component/GameComponents.h"

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudDialog.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "tarvik/gameplay/hud/HudMoneyBar.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHostImp.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

std::vector<uint32_t> Masks(const Varn::Vector<HudManager::Element>& elements)
{
    std::vector<uint32_t> masks;
    for (const HudManager::Element& element : elements)
        masks.push_back(element.first);
    return masks;
}

class HudManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_world = m_maker.Make();
        m_hud = m_world->GetHudManager();
        m_hud->SetWorld(m_world.get());
    }
    void TearDown() override
    {
        m_hud->Shutdown();
        m_scene.reset();
        if (Varn::GuiManager::Instance() != nullptr)
            Varn::GuiManager::DestroyInstance();
        m_world = nullptr;
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }
    Varn::IntrusivePtr<CountingHud> Element(uint32_t bit, bool updatedWhileHidden = false)
    {
        return Varn::IntrusivePtr<CountingHud>(new CountingHud(m_hud, bit, updatedWhileHidden));
    }
    Tarvik::Player* AddPlayer(const char* id, bool leading, float left = 0.0f, float width = 1.0f)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, leading));
        Tarvik::Player::ScreenRect rect;
        rect.left = left;
        rect.width = width;
        player->SetScreenRect(rect);
        return player;
    }
    // The HUD on a 1280 x 720 scene with the tests' "gui/hud/hud" template.
    void InitWithTemplate()
    {
        Varn::GuiManager::CreateInstance();
        const std::string text = VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/gui/hud/hud.gui");
        Varn::MemoryStream stream;
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
        stream.Seek(0, 0);
        ASSERT_EQ(Varn::UtfString(HudManager::HUD_DEFINITION), Varn::GuiDatabase::Instance()->LoadFromStream(stream));
        m_scene = std::make_unique<Varn::GuiScene>(true);
        m_scene->SetScreenSize(Varn::Math::Vector2<float>(1280.0f, 720.0f));
        m_hud->Init(m_scene.get(), nullptr);
        ASSERT_NE(nullptr, m_hud->GetRoot());
    }
    // A frame of the scene: its item records, and how many of them refresh
    // their transform (drawn where they now are, not blended from the frame
    // before).
    std::pair<size_t, size_t> WriteFrame()
    {
        Varn::GuiSceneState* state = m_frames.LockForWrite(0);
        m_scene->Update(0.0f, *state);
        std::pair<size_t, size_t> counts(0, 0);
        for (const Varn::GuiRecord* record : state->GetRecords())
        {
            if (record->m_type != Varn::GUI_RECORD_ITEM)
                continue;
            ++counts.first;
            if (static_cast<const Varn::GuiItemRecord*>(record)->m_refresh != 0)
                ++counts.second;
        }
        m_frames.UnlockWrite(state);
        return counts;
    }
    Varn::GuiGroup* Group(const char* path) const
    {
        return dynamic_cast<Varn::GuiGroup*>(m_hud->GetRoot()->GetItem(Varn::UtfString(path)));
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    HudManager* m_hud = nullptr;
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::GuiStateHostSinglethread m_frames;
};

TEST_F(HudManagerTest, RepeatedShowAndHideRequestsReachTheElementOnce)
{
    const auto element = Element(8);
    element->HideIfShown();
    EXPECT_EQ(0, element->hides) << "never shown";
    element->ShowIfHidden();
    element->ShowIfHidden();
    EXPECT_EQ(1, element->shows);
    EXPECT_TRUE(element->IsShown());
    m_hud->AddElement(element);
    m_hud->HideElements(8);
    m_hud->HideElements(8);
    EXPECT_EQ(1, element->hides);
    EXPECT_FALSE(element->IsShown());
}

TEST_F(HudManagerTest, TheShownMaskJoinsTheSharedAndThePlayersElements)
{
    const auto health = Element(16);
    const auto menu = Element(2);
    const auto minimap = Element(32);
    m_hud->AddElement(minimap);
    m_hud->AddElement(health);
    m_hud->AddPlayerElement(menu, 77);
    EXPECT_EQ((std::vector<uint32_t>{16, 32}), Masks(m_hud->GetSharedElements())) << "kept sorted by mask";
    EXPECT_EQ(0u, m_hud->GetShownMask());
    m_hud->ShowElements(0);
    EXPECT_EQ(0u, m_hud->GetShownMask()) << "mask 0 changes nothing";
    health->ShowIfHidden();
    menu->ShowIfHidden();
    EXPECT_EQ(18u, m_hud->GetShownMask());
    m_hud->HideElements(2 | 32);
    EXPECT_EQ(16u, m_hud->GetShownMask());
    m_hud->ShowElements(32);
    EXPECT_EQ(48u, m_hud->GetShownMask());
}

TEST_F(HudManagerTest, ElementsAreFoundByExactMaskAndReplaced)
{
    const auto first = Element(2);
    const auto second = Element(2);
    m_hud->AddPlayerElement(first, 5);
    m_hud->AddPlayerElement(Element(512), 5);
    m_hud->AddPlayerElement(Element(4), 3);
    m_hud->AddElement(Element(64));
    EXPECT_EQ(first.get(), m_hud->GetPlayerElement(2, 5).get());
    EXPECT_EQ(nullptr, m_hud->GetPlayerElement(2, 4).get()) << "no such player";
    EXPECT_EQ(nullptr, m_hud->GetPlayerElement(8, 5).get()) << "no such mask";
    EXPECT_EQ(nullptr, m_hud->GetElement(2).get()) << "the shared table only";
    EXPECT_EQ(nullptr, m_hud->GetElement(64 | 2).get()) << "exact masks only";
    m_hud->AddPlayerElement(second, 5);
    EXPECT_EQ(second.get(), m_hud->GetPlayerElement(2, 5).get());
    EXPECT_EQ(1, first->GetRefCount()) << "the replaced element is released";
    ASSERT_EQ(2u, m_hud->GetPlayerEntryCount());
    EXPECT_EQ(5u, m_hud->GetPlayerTables()[0].playerId) << "players in the order they came";
}

TEST_F(HudManagerTest, UpdateReachesShownElementsAndThoseUpdatedWhileHidden)
{
    const auto shown = Element(1);
    const auto hidden = Element(64);
    const auto watching = Element(128, true);
    m_hud->AddElement(shown);
    m_hud->AddElement(hidden);
    m_hud->AddPlayerElement(watching, 9);
    shown->ShowIfHidden();
    m_hud->Update(0.25f, 0.5f, 0);
    EXPECT_EQ(1, shown->updates);
    EXPECT_EQ(0, hidden->updates);
    EXPECT_EQ(1, watching->updates);
    EXPECT_EQ(0.25f, shown->lastDt);
    EXPECT_EQ(0.5f, shown->lastRealDt);
}

TEST_F(HudManagerTest, OnePlayerGetsTheSharedAndItsOwnElementsInGroupsOfIndexZero)
{
    Tarvik::Player* player = AddPlayer("anna", false);
    InitWithTemplate();
    ASSERT_TRUE(m_hud->IsInitialised());
    EXPECT_EQ((std::vector<uint32_t>{0x10, 0x20, 0x40, 0x400, 0x800}), Masks(m_hud->GetSharedElements()));
    ASSERT_EQ(1u, m_hud->GetPlayerEntryCount());
    EXPECT_EQ(player->GetInfo().id, m_hud->GetPlayerTables()[0].playerId);
    EXPECT_EQ((std::vector<uint32_t>{0x1, 0x2, 0x4, 0x8, 0x80, 0x100, 0x200, 0x2000}),
              Masks(m_hud->GetPlayerTables()[0].elements));
    EXPECT_EQ(m_hud, player->GetGameController()->GetHudManager());
    EXPECT_NE(nullptr, m_hud->GetMinimap());
    EXPECT_EQ(1u, m_hud->GetMarkerElements().size());

    // Not a lead player, yet index 0: with one player the index is always 0.
    Varn::GuiGroup* area = Group("p0");
    ASSERT_NE(nullptr, area);
    EXPECT_TRUE(area->AllowsOverflow()) << "one player is not clipped";
    EXPECT_FLOAT_EQ(3.0f, area->GetZOrder()) << "the depth of \"singleplayer\"";
    EXPECT_EQ(1920.0f, area->GetSize().x);
    EXPECT_EQ(1080.0f, area->GetSize().y);
    ASSERT_NE(nullptr, Group("p0_non_stenciled"));
    ASSERT_NE(nullptr, Group("p0_non_stenciled.p0_action_menu"));
    struct Depth
    {
        const char* path;
        float z;
    };
    const Depth depths[] = {{"p0.p0_money_bar", 5.0f},      {"p0.p0_spaceship_damage", 1.0f},
                            {"p0.p0_cooldowns", 6.0f},      {"p0.p0_markers", 7.0f},
                            {"p0.p0_path_units", 8.0f},     {"p0.p0_crosshair", 9.0f},
                            {"p0.p0_units_healths", 6.0f}};
    for (const Depth& depth : depths)
    {
        Varn::GuiGroup* group = Group(depth.path);
        ASSERT_NE(nullptr, group) << depth.path;
        EXPECT_FLOAT_EQ(depth.z, group->GetZOrder()) << depth.path;
        EXPECT_EQ(0.0f, group->m_offset.x) << depth.path;
        EXPECT_EQ(0.0f, group->m_offset.y) << depth.path;
        EXPECT_EQ(1920.0f, group->GetSize().x) << depth.path;
    }
    const auto money = m_hud->GetPlayerElement(Tarvik::HudMoneyBar::ELEMENT_ID, player->GetInfo().id);
    ASSERT_TRUE(money);
    EXPECT_EQ(Group("p0.p0_money_bar"), money->GetGuiGroup());

    // One player: the single frame, no separators.
    EXPECT_EQ(nullptr, m_hud->GetSplitTop());
    EXPECT_EQ(nullptr, m_hud->GetSplitBottom());
    // On the root: the player's two areas, the shared elements' items and
    // the single frame's two auto-named items.
    std::vector<std::string> named;
    size_t autoNamed = 0;
    for (const Varn::GuiItem* child : m_hud->GetRoot()->GetChildList())
    {
        const std::string name = child->GetName().c_str();
        if (name.rfind("auto#", 0) == 0)
            ++autoNamed;
        else
            named.push_back(name);
    }
    std::sort(named.begin(), named.end());
    // The minimap and the intermission panel make groups of their own there.
    EXPECT_EQ((std::vector<std::string>{"MinimapsGroup", "core_health", "cutscene", "intermission", "p0",
                                        "p0_non_stenciled"}),
              named);
    EXPECT_EQ(2u, autoNamed) << "the two single items";
}

TEST_F(HudManagerTest, TwoPlayersTakeTheirIndicesFromThePlayersAndAreClippedToTheirHalves)
{
    // The second in the list leads: it owns the groups of index 0.
    Tarvik::Player* right = AddPlayer("bert", false, 0.5f, 0.5f);
    Tarvik::Player* left = AddPlayer("anna", true, 0.0f, 0.5f);
    InitWithTemplate();
    ASSERT_EQ(2u, m_hud->GetPlayerEntryCount());
    EXPECT_EQ(right->GetInfo().id, m_hud->GetPlayerTables()[0].playerId);
    const auto leftMoney = m_hud->GetPlayerElement(Tarvik::HudMoneyBar::ELEMENT_ID, left->GetInfo().id);
    const auto rightMoney = m_hud->GetPlayerElement(Tarvik::HudMoneyBar::ELEMENT_ID, right->GetInfo().id);
    ASSERT_TRUE(leftMoney && rightMoney);
    EXPECT_EQ(Group("p0.p0_money_bar"), leftMoney->GetGuiGroup());
    EXPECT_EQ(Group("p1.p1_money_bar"), rightMoney->GetGuiGroup());

    Varn::GuiGroup* p1 = Group("p1");
    ASSERT_NE(nullptr, p1);
    EXPECT_FALSE(p1->AllowsOverflow()) << "clipped to its half";
    EXPECT_TRUE(Group("p1_non_stenciled")->AllowsOverflow());
    EXPECT_FLOAT_EQ(960.0f, p1->m_offset.x);
    EXPECT_FLOAT_EQ(960.0f, p1->GetSize().x);
    EXPECT_FLOAT_EQ(3.1f, p1->GetZOrder());
    EXPECT_FLOAT_EQ(3.0f, Group("p0")->GetZOrder());
    EXPECT_FLOAT_EQ(960.0f, Group("p1.p1_cooldowns")->GetSize().x) << "an element's group covers the area";

    // Mask 0x1 shows the money bar of both players at once; the dialog, the
    // health bars and the unit windows show themselves when they are made.
    constexpr uint32_t fromTheStart = Tarvik::HudDialog::ELEMENT_ID | Tarvik::HudUnitHealthBar::ELEMENT_ID |
                                      Tarvik::HudPathUnits::ELEMENT_ID;
    EXPECT_EQ(fromTheStart, m_hud->GetShownMask());
    m_hud->ShowElements(Tarvik::HudMoneyBar::ELEMENT_ID);
    EXPECT_TRUE(leftMoney->IsShown());
    EXPECT_TRUE(rightMoney->IsShown());
    EXPECT_EQ(Tarvik::HudMoneyBar::ELEMENT_ID | fromTheStart, m_hud->GetShownMask());

    // The separators are made and hidden only in the single view.
    Varn::GuiItem* top = m_hud->GetSplitTop();
    Varn::GuiItem* bottom = m_hud->GetSplitBottom();
    ASSERT_TRUE(top != nullptr && bottom != nullptr);
    EXPECT_FLOAT_EQ(21.0f, top->GetZOrder()) << "\"common.split\"";
    EXPECT_FLOAT_EQ(20.0f, bottom->GetZOrder()) << "\"common_bottom.split\"";
    Tarvik::CameraManager& cameras = *m_world->GetCameraManager();
    const uint32_t target = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
    const Varn::IntrusivePtr<Tarvik::CameraInstance> main =
        cameras.CreateCamera("camera_0", Tarvik::CameraInstance::KIND_MAIN);
    const Varn::IntrusivePtr<Tarvik::CameraInstance> split =
        cameras.CreateCamera("camera_split_screen_0", Tarvik::CameraInstance::KIND_SPLIT_SCREEN);
    struct Step
    {
        Tarvik::CameraInstance* follow;
        bool shown;
    };
    const Step steps[] = {{nullptr, true}, {main.get(), false}, {split.get(), true}};
    for (const Step& step : steps)
    {
        if (step.follow != nullptr)
            step.follow->FollowEntity(target);
        m_hud->Update(0.1f, 0.1f, 0);
        EXPECT_EQ(step.shown, top->IsVisible()) << "view mode " << cameras.GetViewMode();
        EXPECT_EQ(step.shown, bottom->IsVisible()) << "view mode " << cameras.GetViewMode();
    }
}

TEST_F(HudManagerTest, ShowHudOffHidesTheRootAtTheNextTickAndOnRestoresExactly)
{
    AddPlayer("anna", true);
    InitWithTemplate();
    m_hud->ShowElements(0x1 | 0x10 | 0x2000);
    const uint32_t shown = m_hud->GetShownMask();
    ASSERT_EQ(0x1u | 0x10u | 0x80u | 0x100u | 0x400u | 0x2000u, shown)
        << "with the dialog, the health bars and the unit windows, shown from the start";
    m_hud->Update(0.1f, 0.1f, 0);
    ASSERT_TRUE(m_hud->GetRoot()->IsVisible());

    m_config->Set("g_show_hud", "0");
    EXPECT_TRUE(m_hud->GetRoot()->IsVisible()) << "only at the next tick";
    m_hud->Update(0.1f, 0.1f, 0);
    EXPECT_FALSE(m_hud->GetRoot()->IsVisible());
    EXPECT_EQ(shown, m_hud->GetShownMask()) << "no element's flag changes";

    EXPECT_EQ(0u, WriteFrame().first) << "nothing of the hidden HUD is drawn";

    m_config->Set("g_show_hud", "1");
    m_hud->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(m_hud->GetRoot()->IsVisible());
    EXPECT_EQ(shown, m_hud->GetShownMask());
    // Shown again, the HUD's items refresh their transforms in the first
    // frame only: none slides in from where it stood before the hiding.
    const std::pair<size_t, size_t> first = WriteFrame();
    EXPECT_GT(first.first, 0u);
    EXPECT_EQ(first.first, first.second);
    EXPECT_EQ(0u, WriteFrame().second);

    // Hiding the shared elements made on the root leaves the root alone.
    m_hud->HideElements(0x10 | 0x400);
    m_hud->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(m_hud->GetRoot()->IsVisible());
}

// The HUD's three switches read their text alike, when they are made and
// when the key changes: "true" and "1" are on, "0" and "false" off; an empty
// text (the console command without an argument) is on.
TEST_F(HudManagerTest, TheThreeSwitchesReadTrueOneAndZeroAlike)
{
    const struct
    {
        const char* key;
        std::function<bool()> isOn;
    } switches[] = {
        {"g_show_hud", [] { return Varn::IntrusivePtr<Tarvik::HudManager>(new Tarvik::HudManager())->IsHudShown(); }},
        {Tarvik::HudMarkers::ENABLED_KEY,
         [] { return Varn::IntrusivePtr<Tarvik::HudMarkers>(new Tarvik::HudMarkers())->IsEnabled(); }},
        {Tarvik::HudUnitHealthBar::SHOW_KEY,
         [this]
         {
             return Varn::IntrusivePtr<Tarvik::HudUnitHealthBar>(
                        new Tarvik::HudUnitHealthBar(nullptr, nullptr, m_world.get(), nullptr))
                 ->IsShowingUnits();
         }},
    };
    const struct
    {
        const char* text;
        bool on;
    } texts[] = {{"true", true}, {"1", true}, {"", true}, {"0", false}, {"false", false}};
    for (const auto& s : switches)
        for (const auto& t : texts)
        {
            m_config->Set(s.key, t.text);
            EXPECT_EQ(t.on, s.isOn()) << s.key << " made with \"" << t.text << "\"";
        }
    // A change reaches a switch made before it.
    Varn::IntrusivePtr<Tarvik::HudMarkers> markers(new Tarvik::HudMarkers());
    Varn::IntrusivePtr<Tarvik::HudUnitHealthBar> bars(
        new Tarvik::HudUnitHealthBar(nullptr, nullptr, m_world.get(), nullptr));
    for (const auto& t : texts)
    {
        m_config->Set("g_show_hud", t.text);
        m_config->Set(Tarvik::HudMarkers::ENABLED_KEY, t.text);
        m_config->Set(Tarvik::HudUnitHealthBar::SHOW_KEY, t.text);
        EXPECT_EQ(t.on, m_hud->IsHudShown()) << "g_show_hud set to \"" << t.text << "\"";
        EXPECT_EQ(t.on, markers->IsEnabled()) << "hud_markers_visible set to \"" << t.text << "\"";
        EXPECT_EQ(t.on, bars->IsShowingUnits()) << "show_health_bars set to \"" << t.text << "\"";
    }
}

TEST_F(HudManagerTest, AMissingTemplateIsLoggedAndTheHudIsBuiltWithoutIt)
{
    AddPlayer("anna", true);
    Varn::GuiManager::CreateInstance();
    m_scene = std::make_unique<Varn::GuiScene>(true);
    m_scene->SetScreenSize(Varn::Math::Vector2<float>(1280.0f, 720.0f));
    const std::string before = VarnTest::LogText();
    m_hud->Init(m_scene.get(), nullptr);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("HUD: no GUI definition gui/hud/hud"));
    ASSERT_NE(nullptr, m_hud->GetRoot());
    EXPECT_EQ(1280.0f, m_hud->GetRoot()->GetSize().x) << "the screen's size stands in";
    EXPECT_EQ(5u, m_hud->GetScreenElementCount());
    EXPECT_EQ(8u, m_hud->GetPlayerTables()[0].elements.size());
    EXPECT_NE(nullptr, Group("p0.p0_money_bar"));
    m_hud->Update(0.1f, 0.1f, 0);
}

TEST_F(HudManagerTest, SetMarkerKeepsTheVisibilityOfAnExistingMarker)
{
    m_hud->SetMarker(40, Varn::IdString("marker/red"), Varn::UtfString("icons/tank"), 3);
    const HudManager::MarkerRecord* made = m_hud->FindMarker(40);
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->marker.m_visible);
    EXPECT_EQ(0.0f, made->marker.m_addZorder);
    EXPECT_EQ(3u, made->marker.m_markerCount);

    Tarvik::MarkerComp hiddenMarker;
    hiddenMarker.m_visible = false;
    hiddenMarker.m_addZorder = 4.0f;
    m_hud->RegisterMarkerInfo(41, hiddenMarker);
    m_hud->SetMarker(41, Varn::IdString("marker/blue"), Varn::UtfString("icons/ship"), 1);
    const HudManager::MarkerRecord* kept = m_hud->FindMarker(41);
    ASSERT_NE(nullptr, kept);
    EXPECT_FALSE(kept->marker.m_visible);
    EXPECT_EQ(4.0f, kept->marker.m_addZorder);
    EXPECT_EQ("icons/ship", std::string(kept->marker.m_iconPath.c_str()));
    EXPECT_EQ(nullptr, m_hud->FindMarker(42));
}

TEST_F(HudManagerTest, ReleaseEmptiesEverythingAndEndsTheHud)
{
    Tarvik::Player* player = AddPlayer("anna", true);
    InitWithTemplate();
    ASSERT_GT(m_hud->GetScreenElementCount(), 0u);
    ASSERT_GT(m_hud->GetPlayerEntryCount(), 0u);
    m_hud->SetMarker(7, Varn::IdString(), Varn::UtfString("icons/core"), 1);

    m_hud->Release();
    EXPECT_FALSE(m_hud->IsInitialised());
    EXPECT_EQ(0u, m_hud->GetScreenElementCount());
    EXPECT_EQ(0u, m_hud->GetPlayerEntryCount());
    EXPECT_TRUE(m_hud->GetMarkerRecords().empty());
    EXPECT_EQ(0u, m_hud->GetShownMask());
    EXPECT_EQ(nullptr, m_hud->GetRoot());
    EXPECT_FALSE(m_scene->HasInstance(HudManager::ROOT_NAME));
    EXPECT_EQ(nullptr, player->GetGameController()->GetHudManager());
}
} // namespace
