// labels: unit
// The GUI service over a live GUI scene: HUD elements shown again, made
// from the HUD definition at the HUD screen's scale, whole screens made and
// destroyed by id, dotted ids and their short names, and the messages that
// reach the HUD manager and everybody else.
#include <gtest/gtest.h>

#include "engine/GuiItemSupport.h"
#include "engine/GuiSupport.h"
#include "support/TestEnv.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/graphics/DebugOverlayInjector.h"

#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Tarvik;

// The HUD as drawn for 1920 x 1080: a group "common" holding the cutscene
// stripes, a plain "cutscene_stripes" beside it, and "late", which the HUD
// screen of the test is made without.
const std::string HUD_DEF = "GUI { id \"gui/hud/hud\" width \"1920\" height \"1080\" layout { "
                            "common { type \"group\" width \"100\" height \"100\" "
                            "cutscene_stripes { type \"group\" width \"10\" height \"10\" } } "
                            "cutscene_stripes { type \"group\" width \"10\" height \"10\" } "
                            "late { type \"group\" width \"20\" height \"20\" offset_x \"100\" "
                            "offset_y \"50\" visible \"0\" } } }";
const std::string HUD_SCREEN = "GUI { id \"hud_base\" width \"960\" height \"540\" layout { "
                               "common { type \"group\" width \"100\" height \"100\" "
                               "cutscene_stripes { type \"group\" width \"10\" height \"10\" } } "
                               "cutscene_stripes { type \"group\" width \"10\" height \"10\" } } }";
const std::string POPUP = "GUI { id \"gui/hud/popup\" width \"960\" height \"540\" layout { } }";

class Heard : public Varn::Cms::Node
{
public:
    Heard()
    {
        RegisterHandler(Varn::GetTypeId<CutsceneStripesChangedMsg>(), [this](Varn::Cms::Message& message)
                        { m_stripes.push_back(static_cast<CutsceneStripesChangedMsg&>(message).m_visible); });
        RegisterHandler(Varn::GetTypeId<ChangeMinimapMaterialMsg>(), [this](Varn::Cms::Message& message)
                        { m_minimap.push_back(static_cast<ChangeMinimapMaterialMsg&>(message).m_material.c_str()); });
        RegisterHandler(Varn::GetTypeId<PauseGameMsg>(), [this](Varn::Cms::Message& message)
                        { m_paused.push_back(static_cast<PauseGameMsg&>(message).m_screen.c_str()); });
    }
    std::vector<bool> m_stripes;
    std::vector<std::string> m_minimap;
    std::vector<std::string> m_paused;
};

class GuiServiceTest : public VarnTest::GuiLiveTest
{
protected:
    GuiServiceTest()
    {
        for (const std::string& text : {HUD_DEF, HUD_SCREEN, POPUP})
        {
            Varn::MemoryStream stream;
            VarnTest::FillStream(stream, text);
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty());
        }
        m_scene->SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
        m_hud = m_scene->CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition("hud_base"), "hud", nullptr);
        m_world = m_game.Make();
        m_service = new GuiService(m_world->GetEntitiesState().get(), m_scene.get());
        m_router = new Varn::Cms::Router();
        m_router->RegisterNode(m_service.get());
        m_router->RegisterNode(&m_heard);
        m_router->RegisterNode(m_world->GetHudManager());
    }
    ~GuiServiceTest() override
    {
        m_router->UnregisterNode(m_world->GetHudManager());
        m_router->UnregisterNode(&m_heard);
        m_router->UnregisterNode(m_service.get());
    }
    Varn::GuiItem* Item(const char* path) const { return m_hud->GetItem(path); }

    Varn::GuiGroup* m_hud = nullptr;
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<World> m_world;
    Varn::IntrusivePtr<GuiService> m_service;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Heard m_heard;
};

TEST_F(GuiServiceTest, ElementsAreShownAgainOrMadeFromTheHudDefinitionAtTheScreensScale)
{
    Varn::GuiItem* stripes = Item("cutscene_stripes");
    ASSERT_NE(nullptr, stripes);
    stripes->Hide();
    m_service->Show("cutscene_stripes", "");
    EXPECT_TRUE(stripes->IsVisible());
    m_service->Show("cutscene_stripes", "");
    EXPECT_TRUE(stripes->IsVisible()) << "hidden and shown again";

    // Not in the screen: made from the definition, its offset halved as
    // the screen is half the definition's size.
    ASSERT_EQ(nullptr, Item("late"));
    m_service->ShowScalable("late", "", 1.0f, false);
    Varn::GuiItem* late = Item("late");
    ASSERT_NE(nullptr, late);
    EXPECT_TRUE(late->IsVisible());
    EXPECT_FLOAT_EQ(50.0f, late->m_offset.x);
    EXPECT_FLOAT_EQ(25.0f, late->m_offset.y);
    EXPECT_FLOAT_EQ(1.0f, late->m_scale.x) << "not scalable: no aspect correction";
}

TEST_F(GuiServiceTest, DottedIdsFallBackToTheirShortNameAndScreensAreMadeAndDestroyedById)
{
    // The group's own element first, else the one directly in the HUD.
    ASSERT_TRUE(Item("cutscene_stripes")->IsVisible());
    ASSERT_TRUE(Item("common.cutscene_stripes")->IsVisible());
    m_service->Hide("common.cutscene_stripes", "");
    EXPECT_FALSE(Item("common.cutscene_stripes")->IsVisible());
    EXPECT_TRUE(Item("cutscene_stripes")->IsVisible());
    m_service->Hide("nowhere.cutscene_stripes", "");
    EXPECT_FALSE(Item("cutscene_stripes")->IsVisible());

    const std::string before = VarnTest::LogText();
    // An id without "." is its own short name: the screen is made under it.
    m_service->Show("gui/hud/popup", "");
    ASSERT_TRUE(m_scene->HasInstance("gui/hud/popup"));
    m_service->Show("gui/hud/popup", "");
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("HUD with id : gui/hud/popup already initialized!!!"));
    m_service->Hide("gui/hud/popup", "");
    m_scene->Update(0.0f, m_state);
    EXPECT_FALSE(m_scene->HasInstance("gui/hud/popup"));
    m_service->Show("gui/none", "");
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("No HUD elemenet with id : gui/none inside Hud.gui file!!!"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("No gui screen with id : gui/none"));
    m_service->Hide("gui/none", "");
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("No HUD elemenet with id : gui/none inside Hud!!!"));
}

TEST_F(GuiServiceTest, MarkersAndTheControlsScreenReachTheHudManagerAndTheRestReachesEverybody)
{
    HudManager& hud = *m_world->GetHudManager();
    MarkerComp marker;
    marker.m_visible = false;
    hud.RegisterMarkerInfo(42, marker);
    int controlsAsked = 0;
    hud.SetControlsScreenInputsSource(
        [&]
        {
            ++controlsAsked;
            return HudManager::ControlsScreenInputs{0, 0, 260};
        });

    m_service->ShowMarker(42);
    m_service->ShowControlsScreen();
    EXPECT_FALSE(hud.FindMarker(42)->marker.m_visible) << "posted: the next router update delivers";
    m_router->Update(0.0f);
    EXPECT_TRUE(hud.FindMarker(42)->marker.m_visible);
    EXPECT_EQ(1, controlsAsked);
    m_service->HideMarker(42);
    m_router->Update(0.0f);
    EXPECT_FALSE(hud.FindMarker(42)->marker.m_visible);

    // The stripes are announced whether or not the HUD has them.
    m_service->HideCutsceneStripes();
    m_service->ShowCutsceneStripes();
    m_scene->DestroyNamedInstance(Varn::IdString("hud"));
    m_scene->Update(0.0f, m_state);
    m_service->HideCutsceneStripes();
    // Only "minimap" and "content" are properties; the minimap ignores the element.
    m_service->Set("any", "thing", "minimap", "minimap/night");
    m_service->Set("any", "thing", "colour", "red");
    m_service->ShowSurvivalStartup(2.0f);
    m_router->Update(0.0f);
    EXPECT_EQ((std::vector<bool>{false, true, false}), m_heard.m_stripes);
    EXPECT_EQ((std::vector<std::string>{"minimap/night"}), m_heard.m_minimap);
    EXPECT_TRUE(m_heard.m_paused.empty());
    m_router->Update(2.0f);
    EXPECT_EQ((std::vector<std::string>{"gui/hud/hud_survival_upgrade_info"}), m_heard.m_paused);
}

TEST_F(GuiServiceTest, ADebugLabelIsDrawnInWhiteAtItsScreenPositionForOneFrame)
{
    DebugOverlayInjector& overlay = DebugOverlayInjector::GetInstance();
    overlay.Init();
    overlay.Flush(nullptr);
    m_service->QueueDebugLabel(120.0f, 48.0f, "boss route: 3");
    m_service->QueueDebugLabel(std::nanf(""), 10.0f, "nowhere");
    EXPECT_EQ(1u, overlay.GetQueuedTextCount()) << "a position that is no number is dropped";
    overlay.Flush(nullptr);
    ASSERT_EQ(1u, overlay.GetRoot()->GetChildList().size());
    const auto* text = dynamic_cast<const Varn::GuiTextLine*>(overlay.GetRoot()->GetChildList().front());
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("boss route: 3", std::string(text->GetContent().c_str()));
    EXPECT_FLOAT_EQ(120.0f, text->m_offset.x);
    EXPECT_FLOAT_EQ(48.0f, text->m_offset.y);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_FLOAT_EQ(1.0f, text->GetColor()[channel]);
    overlay.Flush(nullptr);
    EXPECT_TRUE(overlay.GetRoot()->GetChildList().empty()) << "the label lasts one frame";
}
} // namespace
