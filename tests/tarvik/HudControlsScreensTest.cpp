// The controls help pages: only the OK button's press closes a page, which
// tells every node once; and the type ids of the mission and HUD classes
// are the engine's hash of their names.
#include <gtest/gtest.h>

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/hud/HudControlsScreens.h"
#include "tarvik/gameplay/hud/HudDialog.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionChunk.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/HashString.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/menu/Menu.h"
#include "varn/physics/PhysicsShape.h"

#include <memory>
#include <string>

namespace
{
// A GUI item with no geometry, standing for a page's node.
class PlainItem : public Varn::GuiItem
{
public:
    PlainItem(const Varn::GuiDef& definition, const char* name) : GuiItem(definition, name, nullptr) {}
    Varn::GuiItemPtr Clone() const override { return Varn::MakeUnique<PlainItem>(*this); }
    void RebuildGeometry() override {}
};

// Counts the closing messages that reach it.
class Listener : public Varn::Cms::Node
{
public:
    Listener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::HudControlsClosedMsg>(), [this](Varn::Cms::Message&) { ++closed; });
    }
    int closed = 0;
};

class HudControlsScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Varn::GuiManager::CreateInstance();
        m_scene = std::make_unique<Varn::GuiScene>(true);
        m_menu = new Varn::Menu(*m_scene, true);
        m_router->RegisterNode(&m_owner);
        m_router->RegisterNode(&m_listener);
    }
    void TearDown() override
    {
        m_router->UnregisterNode(&m_listener);
        m_router->UnregisterNode(&m_owner);
        m_menu = nullptr;
        m_scene.reset();
        Varn::GuiManager::DestroyInstance();
    }

    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::Cms::Node m_owner;
    Listener m_listener;
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::IntrusivePtr<Varn::Menu> m_menu;
};

TEST_F(HudControlsScreensTest, OnlyTheOkButtonsPressClosesThePageAndTellsEveryNodeOnce)
{
    const Varn::SharedPtr<Tarvik::HudControlsScreen> pages[] = {
        Varn::MakeShared<Tarvik::HudControlsScreenKeyboard>(&m_owner),
        Varn::MakeShared<Tarvik::HudControlsScreenGamepad>(&m_owner),
        Varn::MakeShared<Tarvik::HudControlsScreenGamepadAsian>(&m_owner)};
    const char* names[] = {"gui/hud/hud_controls_keyboard", "gui/hud/hud_controls_gamepad",
                           "gui/hud/hud_controls_gamepad_asian"};
    const Varn::GuiImageDef definition("item");
    PlainItem ok(definition, "button_ok");
    PlainItem back(definition, "button_back");
    struct Press
    {
        Varn::GuiItem* item;
        Varn::GuiNavEvent event;
    };
    // Another button, the OK button's other events, no item at all.
    const Press ignored[] = {{&back, Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE},
                             {&ok, Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE},
                             {&ok, Varn::GUI_NAV_EVENT_ON_ENTER_NEUTRAL_SELECTED},
                             {nullptr, Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(names[i], pages[i]->GetName().c_str());
        m_menu->AddScreen(pages[i]);
        m_menu->ShowScreen(names[i]);
        ASSERT_EQ(pages[i].get(), m_menu->GetPendingScreen());
        const int before = m_listener.closed;
        for (const Press& press : ignored)
            pages[i]->OnNavEvent(press.item, press.event);
        m_router->Update(0.0f);
        EXPECT_EQ(before, m_listener.closed) << names[i];
        EXPECT_EQ(pages[i].get(), m_menu->GetPendingScreen()) << names[i];

        pages[i]->OnNavEvent(&ok, Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        EXPECT_EQ(nullptr, m_menu->GetPendingScreen()) << "the page leaves";
        EXPECT_EQ(before, m_listener.closed) << "delivered at the next router update";
        m_router->Update(0.0f);
        EXPECT_EQ(before + 1, m_listener.closed) << names[i];
        m_router->Update(0.0f);
        EXPECT_EQ(before + 1, m_listener.closed) << "exactly one message";
    }
}

template <class T>
void ExpectNameHash(const char* name)
{
    EXPECT_EQ(Varn::HashString(name), Varn::GetTypeId<T>()) << name;
}

TEST(HudTypeIdsTest, TheIdsOfTheMissionAndHudClassesAreTheHashesOfTheirNames)
{
    ExpectNameHash<Tarvik::ChangeMinimapMaterialMsg>("ChangeMinimapMaterialMsg");
    ExpectNameHash<Tarvik::CooldownFailedMsg>("CooldownFailedMsg");
    ExpectNameHash<Tarvik::CooldownStartMsg>("CooldownStartMsg");
    ExpectNameHash<Tarvik::CoreIdMsg>("CoreIdMsg");
    ExpectNameHash<Tarvik::CreateClearSpotMsg>("CreateClearSpotMsg");
    ExpectNameHash<Tarvik::CreateUnitWindowMsg>("CreateUnitWindowMsg");
    ExpectNameHash<Tarvik::CurrentIntermissionInfoMsg>("CurrentIntermissionInfoMsg");
    ExpectNameHash<Tarvik::DissolveEntitiesInRadiusMsg>("DissolveEntitiesInRadiusMsg");
    ExpectNameHash<Tarvik::HideDialogMsg>("HideDialogMsg");
    ExpectNameHash<Tarvik::HighlightMoneyBarMsg>("HighlightMoneyBarMsg");
    ExpectNameHash<Tarvik::HudCoreHealth>("HudCoreHealth");
    ExpectNameHash<Tarvik::HudCutscene>("HudCutscene");
    ExpectNameHash<Tarvik::HudDamage>("HudDamage");
    ExpectNameHash<Tarvik::HudDialog>("HudDialog");
    ExpectNameHash<Tarvik::HudIntermission>("HudIntermission");
    ExpectNameHash<Tarvik::HudPathUnits>("HudPathUnits");
    ExpectNameHash<Tarvik::HudUnitHealthBar>("HudUnitHealthBar");
    ExpectNameHash<Tarvik::InitialDataMsg>("InitialDataMsg");
    ExpectNameHash<Tarvik::IntermissionEndMsg>("IntermissionEndMsg");
    ExpectNameHash<Tarvik::IntermissionStartMsg>("IntermissionStartMsg");
    ExpectNameHash<Tarvik::LastBuildTowerMsg>("LastBuildTowerMsg");
    ExpectNameHash<Tarvik::LoadCoreMsg>("LoadCoreMsg");
    ExpectNameHash<Tarvik::LoadPlayersMsg>("LoadPlayersMsg");
    ExpectNameHash<Tarvik::LuaChunk>("LuaChunk");
    ExpectNameHash<Tarvik::Mission>("Mission");
    ExpectNameHash<Tarvik::MissionChunk>("MissionChunk");
    ExpectNameHash<Tarvik::MissionFlow>("MissionFlow");
    ExpectNameHash<Tarvik::PathInfoDataMsg>("PathInfoDataMsg");
    ExpectNameHash<Varn::Cms::Node>("Node");
    ExpectNameHash<Varn::PhysicsHeightFieldShape>("PhysicsHeightFieldShape");
    ExpectNameHash<Tarvik::RemoveAllUnitWindowsMsg>("RemoveAllUnitWindowsMsg");
    ExpectNameHash<Tarvik::RemoveUnitWindowMsg>("RemoveUnitWindowMsg");
    ExpectNameHash<Tarvik::RequestCoreIdMsg>("RequestCoreIdMsg");
    ExpectNameHash<Tarvik::ReserveGridAroundEntityMsg>("ReserveGridAroundEntityMsg");
    ExpectNameHash<Tarvik::RestartMissionMsg>("RestartMissionMsg");
    ExpectNameHash<Tarvik::RestoreLaserFencesMsg>("RestoreLaserFencesMsg");
    ExpectNameHash<Tarvik::TowerMoveMsg>("TowerMoveMsg");
    ExpectNameHash<Tarvik::UnReserveAllGridAroundEntitiesMsg>("UnReserveAllGridAroundEntitiesMsg");
    ExpectNameHash<Tarvik::UpdateAllPathsMsg>("UpdateAllPathsMsg");
    ExpectNameHash<Tarvik::WavesInfoMsg>("WavesInfoMsg");
    // The engine's hash sign-extends each byte: a byte of 0x80 and above
    // gives another value than plain FNV-1a.
    uint32_t plain = 2166136261u;
    for (const unsigned char byte : std::string("\xC3\xA9"))
        plain = (plain ^ byte) * 16777619u;
    EXPECT_NE(plain, Varn::HashString("\xC3\xA9"));
}
} // namespace
