// labels: unit
// The menu and its screens: the four states with history and pending
// screens, hide scripts that hold a leave, close requests and the
// background, instance names and scaling into a parent group, cursors and
// input devices, the darkening, and a popup opened by a button, answered
// and closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/LogCapture.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/PopupScreen.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavStack.h"
#include "varn/gui/navigation/GuiScrollList.h"

namespace
{
using namespace Varn;

// A button group with the neutral and selected looks (and the active ones
// when asked for).
std::string Button(const char* name, int y, bool active = false)
{
    std::string text = std::string("\t\t") + name +
                       "\n\t\t{\n\t\t\ttype \"group\"\n\t\t\twidth \"200\"\n\t\t\theight \"50\"\n" +
                       "\t\t\toffset_y \"" + std::to_string(y) + "\"\n";
    for (const char* state : {"neutral", "neutral_selected", "active", "active_selected"})
    {
        if (!active && std::string(state).rfind("active", 0) == 0)
            continue;
        text += std::string("\t\t\t") + state + "\n\t\t\t{\n\t\t\t\ttype \"group\"\n\t\t\t\twidth \"200\"\n" +
                "\t\t\t\theight \"50\"\n\t\t\t}\n";
    }
    return text + "\t\t}\n";
}

// Screen "a": a half-transparent sky-blue full-size "background" quad, buttons "first" and
// "second" (which asks the popup "yes_no" first) in a column.
const std::string SCREEN_A =
    "GUI\n{\n\tid \"a\"\n\twidth \"1920\"\n\theight \"1080\"\n\tpriority \"10\"\n\tlayout\n\t{\n"
    "\t\tbackground\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\tsize_x \"1920\"\n\t\t\tsize_y \"1080\"\n"
    "\t\t\tcolor \"0,128,255\"\n\t\t\talpha \"0.5\"\n\t\t}\n" +
    Button("first", 0) + Button("second", 100, true) +
    "\t}\n\tnavigation\n\t{\n\t\tnodes\n\t\t{\n\t\t\tfirst \"button\"\n"
    "\t\t\tsecond \"button\"\n\t\t\t{\n\t\t\t\tpopup_gui_id \"yes_no\"\n"
    "\t\t\t\tpopup_confirmation_node \"yes\"\n\t\t\t}\n\t\t}\n\t\tgraph\n\t\t{\n"
    "\t\t\tfirst\n\t\t\t{\n\t\t\t\tdown \"second\"\n\t\t\t}\n"
    "\t\t\tsecond\n\t\t\t{\n\t\t\t\tup \"first\"\n\t\t\t}\n\t\t}\n"
    "\t\tdefault_id \"first\"\n\t}\n}\n";
// Screen "b": no darkening quad, and a hide script of half a second.
const std::string SCREEN_B =
    "GUI\n{\n\tid \"b\"\n\twidth \"1920\"\n\theight \"1080\"\n\tpriority \"10\"\n\tlayout\n\t{\n" +
    Button("only", 0) +
    "\t}\n\tnavigation\n\t{\n\t\tnodes\n\t\t{\n\t\t\tonly \"button\"\n\t\t}\n"
    "\t\tdefault_id \"only\"\n\t}\n\tscripts\n\t{\n\t\tOnHide\n\t\t{\n"
    "\t\t\twait \"0.5\"\n\t\t}\n\t}\n}\n";
const std::string SCREEN_C =
    "GUI\n{\n\tid \"c\"\n\twidth \"1920\"\n\theight \"1080\"\n\tlayout\n\t{\n\t}\n}\n";
// The popup: "yes" and "no" side by side, without a hide script.
const std::string YES_NO =
    "GUI\n{\n\tid \"yes_no\"\n\twidth \"400\"\n\theight \"200\"\n\tlayout\n\t{\n" + Button("yes", 0) +
    Button("no", 60) +
    "\t}\n\tnavigation\n\t{\n\t\tnodes\n\t\t{\n\t\t\tyes \"button\"\n\t\t\tno \"button\"\n"
    "\t\t}\n\t\tgraph\n\t\t{\n\t\t\tyes\n\t\t\t{\n\t\t\t\tdown \"no\"\n\t\t\t}\n\t\t}\n"
    "\t\tdefault_id \"yes\"\n\t}\n}\n";
const std::string MENU_BG =
    "GUI\n{\n\tid \"gui/menu_bg\"\n\twidth \"1920\"\n\theight \"1080\"\n\tlayout\n\t{\n"
    "\t\tbackground\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\tsize_x \"1920\"\n\t\t\tsize_y \"1080\"\n"
    "\t\t\talpha \"0\"\n\t\t}\n\t\tbox\n\t\t{\n\t\t\ttype \"group\"\n\t\t\twidth \"10\"\n"
    "\t\t\theight \"10\"\n\t\t\tvisible \"0\"\n\t\t}\n\t}\n}\n";

// Screen "lists": a "buttons" scroll list (selected first) above a button
// "ask"; its items come from the group "item" of "list_items".
const std::string LISTS =
    "GUI { id \"lists\" width \"1920\" height \"1080\" layout { list { type \"group\" width \"200\" "
    "height \"150\" neutral { type \"group\" width \"200\" height \"150\" } neutral_selected { type "
    "\"group\" width \"200\" height \"150\" } mask { type \"group\" width \"200\" height \"150\" "
    "content_group { type \"group\" width \"200\" height \"150\" } } } " +
    Button("ask", 300) +
    " } navigation { nodes { list \"scroll_list\" { list_type \"buttons\" items_number \"3\" } ask "
    "\"button\" } graph { list { down \"ask\" } ask { up \"list\" } } default_id \"list\" } }";
const std::string LIST_ITEMS =
    "GUI { id \"list_items\" width \"200\" height \"50\" layout { item { type \"group\" width \"200\" "
    "height \"50\" neutral { type \"group\" width \"200\" height \"50\" } neutral_selected { type "
    "\"group\" width \"200\" height \"50\" } } } }";

// Screen "tabs": a tab of the headers "a" and "b", each opening its sub-tab
// of the buttons "x" above "y".
std::string TabsGroup(const std::string& name, int x, int y, const std::string& children = "")
{
    return name + " { type \"group\" width \"100\" height \"50\" offset_x \"" + std::to_string(x) +
           "\" offset_y \"" + std::to_string(y) + "\" " + children + " } ";
}
std::string TabsScreen()
{
    const std::string looks = TabsGroup("neutral", 0, 0) + TabsGroup("neutral_selected", 0, 0);
    const std::string header = looks + TabsGroup("active", 0, 0) + TabsGroup("active_selected", 0, 0);
    const std::string rows = TabsGroup("x", 0, 0, looks) + TabsGroup("y", 0, 100, looks);
    const std::string subTab =
        "\"subtab\" { navigation { nodes { x \"button\" y \"button\" } graph { x { down "
        "\"y\" } y { up \"x\" } } default_id \"x\" } } ";
    return "GUI { id \"tabs\" width \"1920\" height \"1080\" layout { " +
           TabsGroup(
               "tab", 0, 0,
               looks +
                   TabsGroup("buttons", 0, 0, TabsGroup("a", 0, 0, header) + TabsGroup("b", 100, 0, header)) +
                   TabsGroup("subtabs", 0, 100, TabsGroup("a", 0, 0, rows) + TabsGroup("b", 0, 0, rows))) +
           "} navigation { nodes { tab \"tab\" { buttons { navigation { nodes { a \"tab_header\" { subtab "
           "\"a\" } b \"tab_header\" { subtab \"b\" } } graph { a { right \"b\" } b { left \"a\" } } "
           "default_id \"a\" } } subtabs { a " +
           subTab + "b " + subTab + "} } } default_id \"tab\" } }";
}

// What a node tells its screen code about its focus.
class FocusRecorder : public GuiEventListener
{
public:
    void OnSelected(GuiNavNode& node, bool selected) override
    {
        m_calls.push_back((selected ? "gain " : "lose ") + std::string(node.GetName().c_str()));
    }
    std::vector<std::string> m_calls;
};

const GuiInputDevice KEYBOARD{0, 0};
const GuiInputDevice PAD{1, 3};

// Records what its hooks are told.
class RecordingScreen : public MenuScreen
{
public:
    using MenuScreen::MenuScreen;
    void OnPending() override { m_calls.push_back("pending"); }
    void OnEnter() override { m_calls.push_back("enter"); }
    void OnLeave() override { m_calls.push_back("leave"); }
    void OnUpdate(float, const GuiTransformList&) override { ++m_updates; }
    void OnNavEvent(GuiItem* item, GuiNavEvent event) override
    {
        m_events.push_back(GuiEventName(event).c_str() + std::string(" ") + item->GetName().c_str());
    }
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }
    std::vector<std::string> m_calls;
    std::vector<std::string> m_events;
    int m_updates = 0;
};

class GuiMenuTest : public VarnTest::GuiLiveTest
{
protected:
    GuiMenuTest()
    {
        for (const std::string& text :
             {SCREEN_A, SCREEN_B, SCREEN_C, YES_NO, MENU_BG, LISTS, LIST_ITEMS, TabsScreen()})
        {
            MemoryStream stream;
            VarnTest::FillStream(stream, text);
            EXPECT_FALSE(GuiDatabase::Instance()->LoadFromStream(stream).empty());
        }
        m_scene->SetScreenSize(Math::Vector2<float>(1920.0f, 1080.0f));
    }

    SharedPtr<RecordingScreen> Add(Menu& menu, const char* name)
    {
        SharedPtr<RecordingScreen> screen = MakeShared<RecordingScreen>(name);
        menu.AddScreen(screen);
        return screen;
    }
    // One frame: the menu's state step, then the scene (animations, scripts,
    // removal of destroyed roots).
    void Step(Menu& menu, float dt = 0.0f)
    {
        menu.Update(dt, m_scene->GetLastTransforms());
        Frame(dt);
    }
    void Press(GuiInputCode code, const GuiInputDevice& device = KEYBOARD)
    {
        GuiInputQueue* queue = GuiManager::Instance()->GetInputQueue();
        queue->PushButton(code, device, true);
        queue->PushButton(code, device, false);
    }
    static std::string Current(const Menu& menu)
    {
        return menu.GetCurrentScreen() != nullptr ? menu.GetCurrentScreen()->GetName().c_str() : "";
    }
    GuiNavStack& Stack() { return GuiManager::Instance()->GetNavStack(); }
};

TEST_F(GuiMenuTest, ShowingTwiceShowsTheSecondAndBackPopsTheHistory)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    SharedPtr<RecordingScreen> a = Add(*menu, "a");
    SharedPtr<RecordingScreen> c = Add(*menu, "c");
    {
        LogCapture log;
        menu->ShowScreen("c");
        menu->ShowScreen("a");
        EXPECT_NE(log.Take().find("Warning: Pending screen already selected"), std::string::npos);
    }
    Step(*menu);
    EXPECT_EQ(Current(*menu), "a");
    EXPECT_TRUE(c->m_calls == std::vector<std::string>{"pending"});
    EXPECT_EQ(menu->GetState(), Menu::STATE_ENTERING);
    Step(*menu);
    EXPECT_EQ(menu->GetState(), Menu::STATE_SHOWN);

    {
        LogCapture log;
        menu->Back();
        EXPECT_NE(log.Take().find("Error: Menu can not go back: the history is empty!"), std::string::npos);
    }
    EXPECT_EQ(menu->GetPendingScreen(), nullptr);

    // A, then C, then back: A again and nothing left to go back to.
    menu->ShowScreen("c");
    for (int i = 0; i < 3; ++i)
        Step(*menu);
    EXPECT_EQ(Current(*menu), "c");
    EXPECT_EQ(menu->GetHistorySize(), 1u);
    menu->Back();
    for (int i = 0; i < 3; ++i)
        Step(*menu);
    EXPECT_EQ(Current(*menu), "a");
    EXPECT_EQ(menu->GetHistorySize(), 0u);
    EXPECT_EQ(a->m_calls, (std::vector<std::string>{"pending", "enter", "leave", "pending", "enter"}));

    // An unregistered name shows a plain screen of that name.
    menu->ShowScreen("c2");
    EXPECT_EQ(menu->FindScreen(IdString("c2")), nullptr);
    ASSERT_NE(menu->GetPendingScreen(), nullptr);
    EXPECT_EQ(menu->GetPendingScreen()->GetName(), "c2");
}

TEST_F(GuiMenuTest, AHideScriptHoldsTheLeaveUntilItEnds)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    Add(*menu, "b");
    Add(*menu, "c");
    menu->ShowScreen("b");
    Step(*menu);
    Step(*menu);
    menu->ShowScreen("c");
    Step(*menu, 0.1f);
    EXPECT_EQ(menu->GetState(), Menu::STATE_LEAVING);
    for (int i = 0; i < 3; ++i)
        Step(*menu, 0.1f);
    EXPECT_EQ(menu->GetState(), Menu::STATE_LEAVING) << "the hide script still plays";
    EXPECT_EQ(Current(*menu), "b");
    for (int i = 0; i < 4; ++i)
        Step(*menu, 0.1f);
    EXPECT_EQ(Current(*menu), "c");
}

// The menu's background takes the whole colour of a screen's full-size
// quad; a screen without one leaves it as the screen before set it.
TEST_F(GuiMenuTest, TheBackgroundTakesTheScreensQuadColourAndKeepsItWithoutOne)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, true));
    ASSERT_NE(menu->GetBackground(), nullptr);
    GuiItem* background = menu->GetBackground()->FindChild(IdString("background"));
    ASSERT_NE(background, nullptr);
    Add(*menu, "a");
    Add(*menu, "b");
    const auto colour = [&]()
    { return std::vector<float>{background->GetColor()[0], background->GetColor()[1], background->GetColor()[2],
                                background->GetAlpha()}; };
    menu->ShowScreen("a");
    Step(*menu);
    ASSERT_EQ(Current(*menu), "a");
    const GuiItem* quad = menu->FindScreen(IdString("a"))->GetRoot()->FindChild(IdString("background"));
    const std::vector<float> sky{quad->GetColor()[0], quad->GetColor()[1], quad->GetColor()[2], 0.5f};
    EXPECT_NE(sky[0], sky[2]) << "the quad's own colour, not white";
    EXPECT_EQ(colour(), sky);
    const std::string before = VarnTest::LogText();
    menu->ShowScreen("b");
    for (int i = 0; i < 10 && Current(*menu) != "b"; ++i)
        Step(*menu, 0.1f);
    ASSERT_EQ(Current(*menu), "b");
    EXPECT_EQ(colour(), sky);
    EXPECT_NE(VarnTest::LogSince(before).find("No 'bg_fade_0' in b"), std::string::npos);
    menu->RequestClose();
    for (int i = 0; i < 8 && menu->GetState() != Menu::STATE_IDLE; ++i)
        Step(*menu, 0.1f);
    EXPECT_EQ(colour(), std::vector<float>(4, 0.0f));
}

TEST_F(GuiMenuTest, ACloseRequestEndsIdleWithTheBackgroundCleared)
{
    for (const char* name : {"a", "b"})
    {
        IntrusivePtr<Menu> menu(new Menu(*m_scene, true));
        ASSERT_NE(menu->GetBackground(), nullptr);
        GuiItem* background = menu->GetBackground()->FindChild(IdString("background"));
        GuiItem* box = menu->GetBackground()->FindChild(IdString("box"));
        ASSERT_NE(background, nullptr);
        ASSERT_NE(box, nullptr);
        SharedPtr<RecordingScreen> screen = Add(*menu, name);
        menu->ShowScreen(name);
        Step(*menu);
        EXPECT_TRUE(box->IsVisible()) << name;
        // "a" darkens by its full-size quad, which it hides; "b" has none.
        EXPECT_FLOAT_EQ(background->GetAlpha(), name == std::string("a") ? 0.5f : 0.0f) << name;
        if (name == std::string("a"))
        {
            EXPECT_FALSE(screen->GetRoot()->FindChild(IdString("background"))->IsVisible());
        }
        Step(*menu);
        menu->RequestClose();
        for (int i = 0; i < 8 && menu->GetState() != Menu::STATE_IDLE; ++i)
            Step(*menu, 0.1f);
        EXPECT_EQ(menu->GetState(), Menu::STATE_IDLE) << name;
        EXPECT_FALSE(menu->IsCloseRequested()) << name;
        EXPECT_FALSE(box->IsVisible()) << name;
        EXPECT_FLOAT_EQ(background->GetAlpha(), 0.0f) << name;
        // A screen shown later stays.
        menu->ShowScreen(name);
        for (int i = 0; i < 4; ++i)
            Step(*menu);
        EXPECT_EQ(Current(*menu), name);
        EXPECT_EQ(menu->GetState(), Menu::STATE_SHOWN);
    }
}

TEST_F(GuiMenuTest, RootInstancesAreNumberedAndAParentGroupScalesTheGui)
{
    IntrusivePtr<Menu> first(new Menu(*m_scene, false));
    IntrusivePtr<Menu> second(new Menu(*m_scene, false));
    SharedPtr<RecordingScreen> one = Add(*first, "c");
    SharedPtr<RecordingScreen> two = Add(*second, "c");
    first->ShowScreen("c");
    second->ShowScreen("c");
    Step(*first);
    Step(*second);
    ASSERT_NE(one->GetRoot(), nullptr);
    ASSERT_NE(two->GetRoot(), nullptr);
    const std::string name = one->GetRoot()->GetName().c_str();
    ASSERT_EQ(name.rfind("_menu_screen_#", 0), 0u) << name;
    const unsigned number = std::stoul(name.substr(14));
    EXPECT_EQ(std::string(two->GetRoot()->GetName().c_str()), "_menu_screen_#" + std::to_string(number + 1));
    // Numbers are not reused after a leave.
    first->CloseAll();
    first->ShowScreen("c");
    Step(*first);
    Step(*first);
    Step(*first);
    ASSERT_NE(one->GetRoot(), nullptr);
    EXPECT_EQ(std::string(one->GetRoot()->GetName().c_str()), "_menu_screen_#" + std::to_string(number + 2));

    // Inside a 1600 x 900 group a 1920 x 1080 GUI takes the group's size and 900 / 1080.
    GuiRootGroup* host = MakeRoot("host");
    GuiGroup* group =
        static_cast<GuiGroup*>(host->CreateItem(*VarnTest::GroupDef("slot", 1600, 900), nullptr));
    IntrusivePtr<Menu> hosted(new Menu(*m_scene, false));
    hosted->SetParentGroup(group);
    SharedPtr<RecordingScreen> inside = Add(*hosted, "c");
    hosted->ShowScreen("c");
    Step(*hosted);
    ASSERT_NE(inside->GetRoot(), nullptr);
    EXPECT_EQ(inside->GetRoot()->GetParent(), group);
    EXPECT_FLOAT_EQ(inside->GetRoot()->GetSize().x, 1600.0f);
    EXPECT_FLOAT_EQ(inside->GetRoot()->GetSize().y, 900.0f);
    EXPECT_NEAR(inside->GetRoot()->m_scale.x, 0.8333f, 1e-4f);
    EXPECT_NEAR(inside->GetRoot()->m_scale.y, 0.8333f, 1e-4f);
}

TEST_F(GuiMenuTest, DevicesReachTheMachineAndAPadOnlyScreenShowsNoCursor)
{
    const struct
    {
        std::vector<GuiInputDevice> devices;
        uint32_t mask;
        bool cursor;
    } cases[] = {
        {{}, 0u, true},
        {{KEYBOARD, KEYBOARD}, 1u, true},
        {{PAD}, 2u, false},
        {{PAD, GuiInputDevice{2, 0}}, 6u, true},
    };
    for (const auto& test : cases)
    {
        IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
        for (const GuiInputDevice& device : test.devices)
            menu->AddInputDevice(device);
        SharedPtr<RecordingScreen> screen = Add(*menu, "c");
        menu->ShowScreen("c");
        Step(*menu);
        EXPECT_EQ(screen->GetDeviceKindMask(), test.mask) << test.mask;
        EXPECT_EQ(screen->IsCursorShown(), test.cursor) << test.mask;
        ASSERT_TRUE(screen->GetNavMachine());
        const size_t distinct =
            test.devices.size() == 2 && test.devices[0] == test.devices[1] ? 1u : test.devices.size();
        EXPECT_EQ(screen->GetNavMachine()->GetInputDevices().size(), distinct) << test.mask;
        menu->ClearInputDevices();
        EXPECT_EQ(screen->GetDeviceKindMask(), 0u);
        EXPECT_TRUE(screen->GetNavMachine()->GetInputDevices().empty());
        menu->CloseAll();
        EXPECT_FALSE(screen->IsCursorShown());
    }
}

TEST_F(GuiMenuTest, AButtonsPopupAnswersItAndGoesAtOnceWithoutAHideScript)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    SharedPtr<RecordingScreen> a = Add(*menu, "a");
    menu->ShowScreen("a");
    Step(*menu);
    Step(*menu);
    ASSERT_TRUE(a->GetNavMachine());
    a->TakeEvents();
    EXPECT_TRUE(a->SelectNode("second"));
    a->TakeEvents();

    // Accept opens the popup above the screen; the screen's own update stops.
    Press(GUI_NAV_INPUT_ACCEPT);
    Step(*menu);
    ASSERT_NE(a->GetPopupMenu(), nullptr);
    Step(*menu); // the popup enters
    ASSERT_NE(a->GetPopupMenu(), nullptr);
    MenuScreen* popup = a->GetPopupMenu()->GetCurrentScreen();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetName(), "yes_no");
    ASSERT_TRUE(popup->GetNavMachine());
    const Vector<GuiNavStack::Entry> entries = Stack().GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_machine, popup->GetNavMachine().get());
    const int updates = a->m_updates;
    Step(*menu);
    EXPECT_EQ(a->m_updates, updates);

    // "yes" confirms: the popup closes, the button activates.
    a->TakeEvents();
    Press(GUI_NAV_INPUT_ACCEPT);
    Step(*menu);
    EXPECT_EQ(a->GetPopupMenu(), nullptr);
    const std::vector<std::string> events = a->TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "OnNeutralActivatePositive second"), events.end())
        << ::testing::PrintToString(events);
    EXPECT_EQ(Stack().Size(), 1u);
    // The screen takes its updates and input again.
    Step(*menu);
    EXPECT_GT(a->m_updates, updates);
    Press(GUI_NAV_INPUT_UP);
    Step(*menu);
    EXPECT_EQ(a->GetNavMachine()->GetSelectedNode()->GetName(), "first");
}

TEST_F(GuiMenuTest, PopupAnswersByTheConfirmationNodesName)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    SharedPtr<RecordingScreen> a = Add(*menu, "a");
    menu->ShowScreen("a");
    Step(*menu);
    Step(*menu);
    // "no" (or any other node) answers Cancel: closed without activating.
    ASSERT_TRUE(a->SelectNode("second"));
    Press(GUI_NAV_INPUT_ACCEPT);
    Step(*menu);
    Step(*menu);
    ASSERT_NE(a->GetPopupMenu(), nullptr);
    Press(GUI_NAV_INPUT_DOWN);
    Step(*menu);
    a->TakeEvents();
    Press(GUI_NAV_INPUT_ACCEPT);
    Step(*menu);
    EXPECT_EQ(a->GetPopupMenu(), nullptr);
    for (const std::string& event : a->TakeEvents())
        EXPECT_EQ(event.find("ActivatePositive"), std::string::npos) << event;
    auto* second = dynamic_cast<GuiButtonNode*>(a->GetNavNode(IdString("second")));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsActive());
    EXPECT_FALSE(second->IsPopupPending());
    // Closing twice does nothing more.
    a->ClosePopup(GUI_NAV_INPUT_CANCEL, KEYBOARD);
    EXPECT_EQ(a->GetPopupMenu(), nullptr);
}

// A popup over a scroll list takes the focus from the list's selected item,
// and gives it back to it, not to the list.
TEST_F(GuiMenuTest, APopupOverAScrollListMovesTheFocusOfTheListsSelectedItem)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    SharedPtr<RecordingScreen> screen = Add(*menu, "lists");
    menu->ShowScreen("lists");
    Step(*menu);
    Step(*menu);
    ASSERT_TRUE(screen->GetNavMachine());
    auto* list = dynamic_cast<GuiScrollList*>(screen->GetNavNode(IdString("list")));
    ASSERT_NE(list, nullptr);
    const auto* items =
        dynamic_cast<const GuiGroupDef*>(GuiDatabase::Instance()->GetDefinition("list_items"));
    ASSERT_NE(items, nullptr);
    const auto* item = dynamic_cast<const GuiGroupDef*>(items->GetChildDef("item"));
    ASSERT_NE(item, nullptr);
    // Without items the list's machine selects nothing: the list itself is
    // the innermost; with items, its selected item is.
    ASSERT_NE(screen->GetInnermostSelectedNode(), nullptr);
    EXPECT_EQ(screen->GetInnermostSelectedNode()->GetName(), "list");
    Vector<UtfString> names;
    for (const char* name : {"a", "b", "c"})
        names.push_back(name);
    list->SetItems(names, GuiScrollList::Template{0, item});
    Step(*menu);

    ASSERT_NE(screen->GetInnermostSelectedNode(), nullptr);
    EXPECT_EQ(screen->GetInnermostSelectedNode()->GetName(), "a");
    FocusRecorder recorder;
    list->SetListener(&recorder);
    GuiNavNode* first = list->GetListMachine()->GetSelectedNode();
    ASSERT_NE(first, nullptr);
    first->SetListener(&recorder);

    GuiNavNode* ask = screen->GetNavNode(IdString("ask"));
    ASSERT_NE(ask, nullptr);
    screen->ShowPopup("yes_no", "yes", "", *screen->GetNavMachine(), *ask, KEYBOARD);
    ASSERT_NE(screen->GetPopupMenu(), nullptr);
    EXPECT_EQ(recorder.m_calls, std::vector<std::string>{"lose a"});
    Step(*menu);
    Step(*menu); // the popup enters
    ASSERT_NE(screen->GetPopupMenu()->GetCurrentScreen(), nullptr);
    screen->ClosePopup(GUI_NAV_INPUT_CANCEL, KEYBOARD);
    EXPECT_EQ(recorder.m_calls, (std::vector<std::string>{"lose a", "gain a"}));
    first->SetListener(nullptr);
    list->SetListener(nullptr);
}
// Each new selection of a screen is logged once, with the screen and the
// path from its root, whichever machine made it: the screen's own (buttons,
// a popup's), a list's or a tab's header and rows. A press that moves
// nothing logs none.
TEST_F(GuiMenuTest, EveryScreenLogsEachNewSelectionWithItsPath)
{
    const auto selections = [](const std::string& log)
    {
        std::vector<std::string> out;
        const std::string mark = "Menu selection: ";
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            out.push_back(log.substr(at + mark.size(), log.find('\n', at) - at - mark.size()));
        return out;
    };
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    SharedPtr<RecordingScreen> a = Add(*menu, "a");
    SharedPtr<RecordingScreen> lists = Add(*menu, "lists");
    SharedPtr<RecordingScreen> tabs = Add(*menu, "tabs");

    // Buttons, and the popup of the second.
    std::string before = VarnTest::LogText();
    menu->ShowScreen("a");
    Step(*menu);
    Step(*menu);
    for (GuiInputCode code : {GUI_NAV_INPUT_UP, GUI_NAV_INPUT_DOWN, GUI_NAV_INPUT_DOWN, GUI_NAV_INPUT_ACCEPT})
    {
        Press(code);
        Step(*menu);
    }
    ASSERT_NE(a->GetPopupMenu(), nullptr);
    for (int i = 0; i < 4 && a->GetPopupMenu()->GetState() != Menu::STATE_SHOWN; ++i)
        Step(*menu);
    ASSERT_EQ(a->GetPopupMenu()->GetState(), Menu::STATE_SHOWN);
    Press(GUI_NAV_INPUT_DOWN);
    Step(*menu);
    EXPECT_EQ(selections(VarnTest::LogSince(before)),
              (std::vector<std::string>{"a first", "a second", "yes_no yes", "yes_no no"}));
    Press(GUI_NAV_INPUT_ACCEPT);
    Step(*menu);
    ASSERT_EQ(a->GetPopupMenu(), nullptr);

    // A list: the list, then each item its own machine selects.
    before = VarnTest::LogText();
    menu->ShowScreen("lists");
    for (int i = 0; i < 4; ++i)
        Step(*menu);
    ASSERT_EQ(Current(*menu), "lists");
    auto* list = dynamic_cast<GuiScrollList*>(lists->GetNavNode(IdString("list")));
    ASSERT_NE(list, nullptr);
    const auto* items =
        dynamic_cast<const GuiGroupDef*>(GuiDatabase::Instance()->GetDefinition("list_items"));
    ASSERT_NE(items, nullptr);
    Vector<UtfString> names;
    for (const char* name : {"a", "b", "c"})
        names.push_back(name);
    list->SetItems(names,
                   GuiScrollList::Template{0, dynamic_cast<const GuiGroupDef*>(items->GetChildDef("item"))});
    Step(*menu);
    Press(GUI_NAV_INPUT_DOWN);
    Step(*menu);
    EXPECT_EQ(selections(VarnTest::LogSince(before)),
              (std::vector<std::string>{"lists list", "lists list.mask.content_group.a",
                                        "lists list.mask.content_group.b"}));

    // A tab: its header and rows, and another header with its rows.
    before = VarnTest::LogText();
    menu->ShowScreen("tabs");
    for (int i = 0; i < 4; ++i)
        Step(*menu);
    ASSERT_EQ(Current(*menu), "tabs");
    for (GuiInputCode code : {GUI_NAV_INPUT_DOWN, GUI_NAV_INPUT_DOWN, GUI_NAV_INPUT_RB})
    {
        Press(code);
        Step(*menu);
    }
    // The tab's machine selects the tab after it has handed the selection
    // on to its sub-tab's rows; the second Down has no row to go to.
    EXPECT_EQ(selections(VarnTest::LogSince(before)),
              (std::vector<std::string>{"tabs tab.subtabs.a.x", "tabs tab", "tabs tab.subtabs.a.y",
                                        "tabs tab.subtabs.b.x"}));
}
} // namespace
