// labels: unit
// The game's menu over its state's world: which screen switches empty the
// 3D scene (by the scenes the screens' definitions name), the screens
// reached through two shows in one tick, Back with an empty history, a
// popup that holds the screen's update, and the resources the menu gathers
// for its precache.
#include <gtest/gtest.h>

#include "tarvik/MenuHarness.h"
#include "support/LogCapture.h"
#include "tarvik/menu/Menu.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/component/IdComp.h"
#include "varn/gui/GuiInputQueue.h"

namespace
{
using Varn::IntrusivePtr;
using Varn::MakeShared;
using Varn::SharedPtr;

class UpdateCounter : public Varn::MenuScreen
{
public:
    using Varn::MenuScreen::MenuScreen;
    void OnUpdate(float, const Varn::GuiTransformList&) override { ++m_updates; }
    void CollectResources(Varn::Vector<Varn::IdString>& out) override { out.push_back(Varn::IdString("own_sound")); }
    int m_updates = 0;
};

class MenuSwitchTest : public VarnTest::MenuHarness
{
protected:
    MenuSwitchTest() : m_entities(new Varn::EntityManager()) {}

    IntrusivePtr<Tarvik::Menu> MakeMenu(bool background = true)
    {
        IntrusivePtr<Tarvik::Menu> menu(new Tarvik::Menu(*m_scene, background, m_entities.get()));
        for (const char* name : {"gui/menu/scene_a1", "gui/menu/scene_a2", "gui/menu/scene_b", "gui/menu/no_scene"})
            menu->AddScreen(MakeShared<Varn::MenuScreen>(name));
        return menu;
    }
    void AddEntity()
    {
        const Varn::Entity entity = m_entities->CreateEntity();
        m_entities->GetEntitiesState()->Add<Varn::IdComp>(entity)->m_name = "globe";
    }
    uint32_t EntityCount() const { return m_entities->GetEntitiesState()->GetEntityCount(); }
    void Show(Tarvik::Menu& menu, const char* screen)
    {
        menu.ShowScreen(screen);
        Steps(menu, 3);
        ASSERT_EQ(Current(menu), screen);
    }

    IntrusivePtr<Varn::EntityManager> m_entities;
};

TEST_F(MenuSwitchTest, AChangeOfSceneEmptiesTheWorldAndTheSameSceneKeepsIt)
{
    const struct
    {
        const char* from;
        const char* to;
        bool cleared;
    } CASES[] = {
        {"gui/menu/scene_a1", "gui/menu/scene_a2", false}, // A -> A
        {"gui/menu/scene_a1", "gui/menu/scene_a1", false}, // the same screen again
        {"gui/menu/scene_a1", "gui/menu/scene_b", true},   // A -> B
        {"gui/menu/scene_a1", "gui/menu/no_scene", true},  // A -> nothing
        {"gui/menu/no_scene", "gui/menu/scene_b", false},  // from no scene never clears
    };
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        IntrusivePtr<Tarvik::Menu> menu = MakeMenu();
        Show(*menu, c.from);
        AddEntity();
        const uint32_t before = EntityCount();
        ASSERT_GT(before, 0u);
        Show(*menu, c.to);
        EXPECT_EQ(EntityCount(), c.cleared ? 0u : before);
        // Showing a screen again pushes it: Back returns to the first.
        EXPECT_EQ(menu->GetHistorySize(), 1u);
        menu->CloseAll();
    }
}

TEST_F(MenuSwitchTest, TwoShowsInATickEnterOnlyTheLaterAndBackWithoutHistoryChangesNothing)
{
    IntrusivePtr<Tarvik::Menu> menu = MakeMenu();
    {
        LogCapture log;
        menu->ShowScreen("gui/menu/scene_a1");
        menu->ShowScreen("gui/menu/scene_b");
        const std::string text = log.Take();
        const size_t first = text.find("Warning: Pending screen already selected");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Warning: Pending screen already selected", first + 1), std::string::npos);
    }
    Steps(*menu, 3);
    EXPECT_EQ(Current(*menu), "gui/menu/scene_b");
    EXPECT_EQ(menu->GetHistorySize(), 0u);
    {
        LogCapture log;
        menu->Back();
        EXPECT_NE(log.Take().find("Error: Menu can not go back: the history is empty!"), std::string::npos);
    }
    EXPECT_EQ(menu->GetPendingScreen(), nullptr);
    Steps(*menu, 2);
    EXPECT_EQ(Current(*menu), "gui/menu/scene_b");

    // Forward twice, then back twice in reverse; a screen reached by Back
    // is not pushed again.
    Show(*menu, "gui/menu/scene_a1");
    Show(*menu, "gui/menu/no_scene");
    menu->Back();
    Steps(*menu, 3);
    EXPECT_EQ(Current(*menu), "gui/menu/scene_a1");
    menu->Back();
    Steps(*menu, 3);
    EXPECT_EQ(Current(*menu), "gui/menu/scene_b");
    EXPECT_EQ(menu->GetHistorySize(), 0u);
    menu->CloseAll();
}

TEST_F(MenuSwitchTest, AnOpenPopupHoldsTheScreensUpdate)
{
    IntrusivePtr<Tarvik::Menu> menu(new Tarvik::Menu(*m_scene, true, m_entities.get()));
    SharedPtr<UpdateCounter> screen = MakeShared<UpdateCounter>("gui/menu/popup_ask");
    menu->AddScreen(screen);
    menu->ShowScreen("gui/menu/popup_ask");
    Steps(*menu, 3);
    ASSERT_GT(screen->m_updates, 0);

    Varn::GuiInputQueue* queue = Varn::GuiManager::Instance()->GetInputQueue();
    const Varn::GuiInputDevice keyboard{0, 0};
    queue->PushButton(Varn::GUI_NAV_INPUT_ACCEPT, keyboard, true);
    queue->PushButton(Varn::GUI_NAV_INPUT_ACCEPT, keyboard, false);
    Steps(*menu, 2);
    ASSERT_NE(screen->GetPopupMenu(), nullptr);
    const int held = screen->m_updates;
    Steps(*menu, 5);
    EXPECT_EQ(screen->m_updates, held);

    // "no" cancels; once the popup's menu has left the screen updates again.
    queue->PushButton(Varn::GUI_NAV_INPUT_DOWN, keyboard, true);
    queue->PushButton(Varn::GUI_NAV_INPUT_DOWN, keyboard, false);
    Step(*menu);
    queue->PushButton(Varn::GUI_NAV_INPUT_ACCEPT, keyboard, true);
    queue->PushButton(Varn::GUI_NAV_INPUT_ACCEPT, keyboard, false);
    Steps(*menu, 3);
    EXPECT_EQ(screen->GetPopupMenu(), nullptr);
    EXPECT_GT(screen->m_updates, held);
    menu->CloseAll();
}

TEST_F(MenuSwitchTest, PrecacheListsEachDefinitionMaterialOnceAndWhatScreensAskFor)
{
    IntrusivePtr<Tarvik::Menu> menu(new Tarvik::Menu(*m_scene, false, nullptr));
    menu->AddScreen(MakeShared<UpdateCounter>("gui/menu/popup_ask"));
    menu->AddScreen(MakeShared<Varn::MenuScreen>("gui/menu/scene_a1"));
    menu->AddScreen(MakeShared<Varn::MenuScreen>("gui/menu/not_defined"));
    Varn::Vector<Varn::IdString> resources;
    menu->CollectPrecacheResources(resources);
    // Both definitions use the icon; the quad of "scene_a1" draws with the
    // plain GUI material. The screens' own resources come last.
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(std::count(resources.begin(), resources.end(), Varn::IdString("gui/test_icon")), 1);
    EXPECT_EQ(std::count(resources.begin(), resources.end(), Varn::IdString("gui/no_texture")), 1);
    EXPECT_EQ(resources.back(), Varn::IdString("own_sound"));
}
} // namespace
