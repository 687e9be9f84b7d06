// labels: unit
// Navigation nodes and the navigation machine: the state tables, buttons
// (activation, refusal, popups, enabling), and the machine's selection by
// edges, shortcuts, pointer and wheel on screens built from GUI text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiNavSupport.h"
#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "support/TreeDump.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"
#include "varn/gui/script/GuiScriptRunner.h"

namespace
{
using namespace Varn;
using namespace VarnTest;
using Strings = std::vector<std::string>;

TEST(GuiNavStateTablesTest, TransitionEnterAndExitEventsByFamily)
{
    using F = GuiNavStateNode;
    struct Case
    {
        F::Family family;
        int32_t from, to;
        const char* event;
    };
    const Case cases[] = {
        {F::SIX_STATES, 1, 2, "OnSelect"},
        {F::SIX_STATES, 1, 4, "OnNeutralActivatePositive"},
        {F::SIX_STATES, 1, 16, "OnDisable"},
        {F::SIX_STATES, 1, 8, "invalidEvent"},
        {F::SIX_STATES, 2, 1, "OnDeselect"},
        {F::SIX_STATES, 2, 2, "OnNeutralActivateNegative"},
        {F::SIX_STATES, 2, 8, "OnNeutralActivatePositive"},
        {F::SIX_STATES, 2, 32, "OnDisable"},
        {F::SIX_STATES, 4, 1, "OnActiveActivatePositive"},
        {F::SIX_STATES, 4, 8, "OnSelect"},
        {F::SIX_STATES, 4, 4, "invalidEvent"},
        {F::SIX_STATES, 8, 2, "OnActiveActivatePositive"},
        {F::SIX_STATES, 8, 4, "OnDeselect"},
        {F::SIX_STATES, 8, 8, "OnActiveActivateNegative"},
        {F::SIX_STATES, 8, 16, "OnDisable"},
        {F::SIX_STATES, 16, 1, "OnEnable"},
        {F::SIX_STATES, 16, 4, "OnEnable"},
        {F::SIX_STATES, 16, 32, "OnSelect"},
        {F::SIX_STATES, 32, 8, "OnEnable"},
        {F::SIX_STATES, 32, 16, "OnDeselect"},
        {F::SIX_STATES, 32, 32, "OnDisabledActivateNegative"},
        {F::SIX_STATES, 3, 2, "invalidEvent"},
        {F::FOUR_STATES, 1, 2, "OnSelect"},
        {F::FOUR_STATES, 1, 4, "OnDisable"},
        {F::FOUR_STATES, 2, 1, "OnDeselect"},
        {F::FOUR_STATES, 2, 2, "OnNeutralActivateNegative"},
        {F::FOUR_STATES, 2, 8, "OnDisable"},
        {F::FOUR_STATES, 4, 1, "OnSelect"},
        {F::FOUR_STATES, 4, 8, "OnSelect"},
        {F::FOUR_STATES, 8, 2, "OnDeselect"},
        {F::FOUR_STATES, 8, 4, "OnDeselect"},
        {F::FOUR_STATES, 8, 8, "OnDisabledActivateNegative"},
        {F::FOUR_STATES, 4, 2, "invalidEvent"},
        {F::FOUR_STATES, 16, 1, "invalidEvent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(GuiEventName(F::GetTransitionEvent(c.family, c.from, c.to))), c.event)
            << c.family << " " << c.from << " -> " << c.to;

    struct EnterExit
    {
        F::Family family;
        int32_t state;
        const char* enter;
        const char* exit;
    };
    const EnterExit states[] = {
        {F::SIX_STATES, 1, "OnEnterNeutral", "OnExitNeutral"},
        {F::SIX_STATES, 2, "OnEnterNeutralSelected", "OnExitNeutralSelected"},
        {F::SIX_STATES, 4, "OnEnterActive", "OnExitActive"},
        {F::SIX_STATES, 8, "OnEnterActiveSelected", "OnExitActiveSelected"},
        {F::SIX_STATES, 16, "OnEnterDisabled", "OnExitDisabled"},
        {F::SIX_STATES, 32, "OnEnterDisabled", "OnExitDisabled"},
        {F::FOUR_STATES, 4, "OnEnterDisabled", "OnExitDisabled"},
        {F::FOUR_STATES, 8, "OnEnterDisabled", "OnExitDisabled"},
    };
    for (const EnterExit& c : states)
    {
        EXPECT_EQ(S(GuiEventName(F::GetEnterEvent(c.family, c.state))), c.enter) << c.state;
        EXPECT_EQ(S(GuiEventName(F::GetExitEvent(c.family, c.state))), c.exit) << c.state;
    }
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(S(GuiEventName(F::GetEnterEvent(F::FOUR_STATES, 16))), "OnEnterDisabled");
    EXPECT_EQ(S(GuiEventName(F::GetExitEvent(F::SIX_STATES, 0))), "OnExitNeutral");
    EXPECT_NE(VarnTest::LogSince(before).find("ERROR: Looking for invalid event"), std::string::npos);

    const std::pair<int32_t, int32_t> selected[] = {{0, 2}, {1, 2},   {2, 1},   {4, 8},
                                                    {8, 4}, {16, 32}, {32, 16}, {3, 0}};
    for (const auto& c : selected)
        EXPECT_EQ(GuiNavNode::GetSelectedState(c.first), c.second) << c.first;
    EXPECT_EQ(S(GuiNavNode::GetStateName(8)), "active_selected");
    EXPECT_EQ(S(GuiNavNode::GetStateName(3)), "INVALID_STATE");
    EXPECT_EQ(S(GuiNavNode::GetNodeTypeName(4)), "tab_header");
    VarnTest::ContinueAfterFailedChecks checks;
    GuiNavNode::GetNodeTypeName(6);
    EXPECT_EQ(VarnTest::ContinueAfterFailedChecks::Count(), 1);
}

TEST(GuiNavNodeDefTest, DefaultEffectsSubtabAndSave)
{
    struct Case
    {
        const char* type;
        const char* block;
        bool effects;
    };
    const Case cases[] = {
        {"button", "", true},
        {"button", "default_effects \"1\"", true},
        {"button", "default_effects \"yes\"", false},
        {"button", "default_effects \"0\"", false},
        {"slider", "", true},
        {"exit", "", true},
        {"scroll_list", "", false},
        {"scroll_list", "default_effects \"1\"", true},
        {"tab", "", false},
        {"tab", "default_effects \"true\"", false},
    };
    for (const Case& c : cases)
    {
        PTree tree = VarnTest::ParseKvp(c.block);
        tree.SetValue(c.type);
        const SharedPtr<GuiNavNodeDef> def = GuiNavNodeDef::Create("n", tree);
        ASSERT_TRUE(def) << c.type;
        EXPECT_EQ(def->GetDefaultEffects(), c.effects) << c.type << " " << c.block;
        EXPECT_EQ(def->Clone()->GetDefaultEffects(), c.effects);
    }

    PTree header = VarnTest::ParseKvp("popup_gui_id \"ask\"");
    header.SetValue("tab_header");
    const SharedPtr<GuiNavNodeDef> def = GuiNavNodeDef::Create("h", header);
    const auto& tab = dynamic_cast<const GuiTabHeaderDef&>(*def);
    EXPECT_EQ(S(tab.GetSubTab()), "ERROR_MISSING_NODE");
    EXPECT_EQ(S(tab.GetPopupGuiId()), "ask");
    PTree saved;
    def->Save(saved);
    EXPECT_EQ(S(saved.Value()), "tab_header");
    EXPECT_EQ(VarnTest::DumpTree(saved), "popup_gui_id=\"ask\" subtab=\"ERROR_MISSING_NODE\"");
}

TEST_F(GuiNavigationTest, ChangeStateRecordsBeforeTheFirstRefreshAndRefusesUndefinedStates)
{
    Show(Button("b", 0, 0, {"neutral", "neutral_selected", "active"}) + Button("c", 0, 100, SELECTABLE),
         "nodes { b \"button\" c \"button\" }", "", false);
    GuiButtonNode& b = ButtonAt("b");
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(ButtonAt("c").ChangeState(32));
    EXPECT_NE(VarnTest::LogSince(before).find("Warning: using unavailabe state"), std::string::npos);
    EXPECT_EQ(ButtonAt("c").GetState(), 32);
    EXPECT_TRUE(b.ChangeState(2));
    EXPECT_TRUE(m_owner.Take().empty());

    // The refresh shows the recorded state with no event but "OnShow".
    b.RefreshState();
    EXPECT_EQ(m_owner.Take(), Strings{"b:OnShow"});
    EXPECT_EQ(b.GetState(), 2);
    EXPECT_TRUE(Visible("b.neutral_selected"));
    EXPECT_FALSE(Visible("b.neutral"));
    EXPECT_FALSE(Visible("b.active"));

    // No "active_selected": refused with the state's activate-negative event.
    EXPECT_FALSE(b.ChangeState(8));
    EXPECT_EQ(m_owner.Take(), Strings{"b:OnNeutralActivateNegative"});
    EXPECT_EQ(b.GetState(), 2);

    EXPECT_TRUE(b.ChangeState(1));
    EXPECT_EQ(m_owner.Take(), (Strings{"b:OnExitNeutralSelected", "b:OnDeselect", "b:OnEnterNeutral"}));
    EXPECT_TRUE(Visible("b.neutral"));
    EXPECT_FALSE(Visible("b.neutral_selected"));
    EXPECT_EQ(b.GetShownState(), 1);

    // Activating a neutral button without "active" only plays it again.
    Show(Button("c", 0, 0, SELECTABLE) + Button("d", 200, 0, SELECTABLE),
         "nodes { c \"button\" d \"button\" } default_id \"c\"");
    GuiButtonNode& d = ButtonAt("d");
    EXPECT_TRUE(d.SetActive(true));
    EXPECT_TRUE(d.IsActive());
    EXPECT_EQ(m_owner.Take(), (Strings{"d:OnExitNeutral", "d:OnEnterNeutral"}));
    EXPECT_FALSE(d.SetActive(true));
}

TEST_F(GuiNavigationTest, AcceptActivatesOrPlaysTheRefusalAfterAskingTheListener)
{
    Show(Button("plain", 0, 0, SELECTABLE) + Button("toggle", 0, 100, TOGGLE),
         "nodes { plain \"button\" toggle \"button\" } graph { plain { down \"toggle\" } toggle { up "
         "\"plain\" } } "
         "default_id \"plain\"");
    Listener listener;
    ButtonAt("plain").SetListener(&listener);
    ButtonAt("toggle").SetListener(&listener);

    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(listener.m_calls, Strings{"accept plain 2"});
    EXPECT_EQ(m_owner.Take(), Strings{"plain:OnNeutralActivateNegative"});
    EXPECT_EQ(ButtonAt("plain").GetState(), 2);

    listener.m_calls.clear();
    EXPECT_TRUE(Press(1 /* Down */));
    EXPECT_EQ(Selected(), "toggle");
    EXPECT_EQ(listener.m_calls, (Strings{"deselected plain", "selected toggle"}));
    m_owner.Take();
    listener.m_calls.clear();
    listener.m_allow = false;
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(listener.m_calls, Strings{"accept toggle 8"});
    EXPECT_TRUE(m_owner.Take().empty());
    EXPECT_FALSE(ButtonAt("toggle").IsActive());

    listener.m_allow = true;
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(m_owner.Take(), (Strings{"toggle:OnExitNeutralSelected", "toggle:OnNeutralActivatePositive",
                                       "toggle:OnEnterActiveSelected"}));
    EXPECT_TRUE(ButtonAt("toggle").IsActive());
    EXPECT_TRUE(Visible("toggle.active_selected"));
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(m_owner.Take(), (Strings{"toggle:OnExitActiveSelected", "toggle:OnActiveActivatePositive",
                                       "toggle:OnEnterNeutralSelected"}));
    EXPECT_FALSE(ButtonAt("toggle").IsActive());
}

TEST_F(GuiNavigationTest, PopupButtonOpensOnAcceptAndActsOnlyOnTheSecondAccept)
{
    Show(Button("quit", 0, 0, TOGGLE),
         "nodes { quit \"button\" { popup_gui_id \"confirm\" popup_confirmation_node \"yes\" } }");
    GuiButtonNode& quit = ButtonAt("quit");
    quit.SetPopup("confirm", "yes", "sure?");

    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(m_owner.m_calls, Strings{"show confirm yes sure? by quit"});
    EXPECT_TRUE(quit.IsPopupPending());
    EXPECT_TRUE(m_owner.Take().empty());
    EXPECT_FALSE(quit.IsActive());

    // Cancel only closes.
    EXPECT_TRUE(Press(GUI_NAV_INPUT_CANCEL));
    EXPECT_EQ(m_owner.m_calls.back(), "close Cancel");
    EXPECT_FALSE(quit.IsPopupPending());
    EXPECT_TRUE(m_owner.Take().empty());
    EXPECT_FALSE(quit.IsActive());
    // Without a popup Cancel is not the button's.
    EXPECT_FALSE(quit.OnInput(GUI_NAV_INPUT_CANCEL, PAD));

    // Accept opens, Accept closes and activates.
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(m_owner.m_calls, (Strings{"show confirm yes sure? by quit", "close Cancel",
                                        "show confirm yes sure? by quit", "close Accept"}));
    EXPECT_FALSE(quit.IsPopupPending());
    EXPECT_TRUE(quit.IsActive());
    EXPECT_EQ(m_owner.Take(), (Strings{"quit:OnExitNeutralSelected", "quit:OnNeutralActivatePositive",
                                       "quit:OnEnterActiveSelected"}));
}

TEST_F(GuiNavigationTest, DisablingTheSelectedButtonMovesTheSelectionWithoutDisabledSelected)
{
    struct Case
    {
        Strings states;
        const char* selectedAfter;
        int32_t stateAfter;
        int32_t stateEnabledAgain;
    };
    const Case cases[] = {
        {{"neutral", "neutral_selected", "disabled"}, "b", 16, 1},
        {{"neutral", "neutral_selected", "disabled", "disabled_selected"}, "a", 32, 2},
    };
    for (const Case& c : cases)
    {
        Show(Button("a", 0, 0, c.states) + Button("b", 0, 100, SELECTABLE),
             "nodes { a \"button\" b \"button\" } default_id \"a\"");
        Listener listener;
        GuiButtonNode& a = ButtonAt("a");
        a.SetListener(&listener);
        EXPECT_TRUE(a.SetEnabled(false));
        EXPECT_FALSE(a.SetEnabled(false));
        EXPECT_EQ(Selected(), c.selectedAfter);
        EXPECT_EQ(a.GetState(), c.stateAfter);
        EXPECT_EQ(listener.m_calls[0], "disabled a");
        EXPECT_EQ(ButtonAt("b").IsSelected(), std::string(c.selectedAfter) == "b");
        // Enabled again it shows selected only when it still is.
        EXPECT_TRUE(a.SetEnabled(true));
        EXPECT_EQ(a.GetState(), c.stateEnabledAgain);
        EXPECT_EQ(listener.m_calls.back(), "enabled a");
        m_machine.reset();
    }
}

TEST_F(GuiNavigationTest, DirectionWalksOverRefusingNodesAndEndsOnCycles)
{
    // a, disabled b, c to the right; refusing pair a <-> p up; a refusing
    // ring r1 -> r2 -> r3 -> r1 below a; an edge to a path without a node.
    Show(Button("a", 0, 0, SELECTABLE) + Button("b", 200, 0, {"neutral", "neutral_selected", "disabled"}) +
             Button("c", 400, 0, SELECTABLE) + Button("p", 0, 200, REFUSING) +
             Button("r1", 0, 300, REFUSING) + Button("r2", 0, 400, REFUSING) + Button("r3", 0, 500, REFUSING),
         "nodes { a \"button\" b \"button\" c \"button\" p \"button\" r1 \"button\" r2 \"button\" r3 "
         "\"button\" } "
         "graph { a { right \"b\" up \"p\" down \"r1\" left \"ghost\" } b { right \"c\" left \"a\" } "
         "c { left \"b\" } p { up \"a\" } r1 { down \"r2\" } r2 { down \"r3\" } r3 { down \"r1\" } } "
         "default_id \"a\"");
    VarnTest::ContinueAfterFailedChecks checks;
    EXPECT_TRUE(ButtonAt("b").SetEnabled(false));
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(Press(0 /* Right */));
    EXPECT_EQ(Selected(), "c");
    EXPECT_TRUE(Press(2 /* Left */));
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(Press(3 /* Up */)); // a <-> p, p refuses
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(Press(1 /* Down */)); // into the refusing ring
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(Press(2 /* Left */)); // "ghost" has no node
    EXPECT_EQ(Selected(), "a");
    EXPECT_TRUE(Press(0 /* Right */));
    EXPECT_TRUE(Press(0 /* Right */)); // no edge right of c
    EXPECT_EQ(Selected(), "c");
    EXPECT_EQ(VarnTest::ContinueAfterFailedChecks::Count(), 0);

    // Releases are consumed and do nothing; other inputs go unconsumed.
    EXPECT_TRUE(m_machine->OnInput(2, PAD, false));
    EXPECT_EQ(Selected(), "c");
    EXPECT_FALSE(Press(9 /* RB */));
    EXPECT_FALSE(GuiNavMachine::IsConsoleOpen());
}

TEST_F(GuiNavigationTest, ExitEdgesAreNotConsumedAndBadNodesAreLeftOut)
{
    const std::string before = VarnTest::LogText();
    Show(Button("a", 0, 0, SELECTABLE) + Button("onitem", 200, 0, SELECTABLE) +
             Button("quad", 400, 0, {}, 0.0f, "quad") + Button("list", 0, 200, SELECTABLE) +
             Button("slide", 0, 300, SELECTABLE) + Button("tabs", 0, 400, SELECTABLE),
         "nodes { a \"button\" out \"exit\" onitem \"exit\" quad \"button\" missing \"button\" list "
         "\"scroll_list\" "
         "slide \"slider\" tabs \"tab\" } graph { a { right \"out\" down \"onitem\" } } default_id \"a\"");
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(log.find("Error: Navigation node is not a group: quad"), std::string::npos);
    EXPECT_NE(log.find("Error: Missing node at path: missing"), std::string::npos);
    // A list or a tab needs its parts; a slider without its bar is still one.
    EXPECT_NE(log.find("Error: Scroll list list has no mask group"), std::string::npos);
    EXPECT_NE(log.find("Error: Tab tabs has no buttons group"), std::string::npos);
    EXPECT_NE(log.find("Slider missing content bar: slide"), std::string::npos);
    ASSERT_NE(m_machine->FindNode("out"), nullptr);
    EXPECT_EQ(m_machine->FindNode("out")->GetType(), 5);
    EXPECT_EQ(&m_machine->FindNode("out")->GetItem(), m_root);
    for (const char* absent : {"onitem", "quad", "missing", "list", "tabs"})
        EXPECT_EQ(m_machine->FindNode(absent), nullptr) << absent;
    EXPECT_NE(m_machine->FindNode("slide"), nullptr);
    EXPECT_EQ(m_machine->GetNodes().size(), 3u);

    EXPECT_FALSE(Press(0 /* Right */));
    EXPECT_EQ(Selected(), "a");
    // An exit on an existing item makes no node: the edge leads nowhere.
    EXPECT_TRUE(Press(1 /* Down */));
    EXPECT_EQ(Selected(), "a");

    VarnTest::ContinueAfterFailedChecks checks;
    EXPECT_FALSE(m_machine->SelectNodeById(IdString("missing")));
    EXPECT_EQ(VarnTest::ContinueAfterFailedChecks::Count(), 1);
    EXPECT_EQ(Selected(), "a");
}

TEST_F(GuiNavigationTest, ShortcutsSelectAndAcceptTheirNode)
{
    Show(Button("a", 0, 0, SELECTABLE) + Button("c", 0, 100, TOGGLE) + Button("r", 0, 200, REFUSING),
         "nodes { a \"button\" c \"button\" r \"button\" } default_id \"a\"",
         "shortcuts { Alter_1 \"c\" RB \"r\" LB \"nowhere\" Sideways \"a\" }");
    EXPECT_TRUE(Press(6 /* Alter_1 */));
    EXPECT_EQ(Selected(), "c");
    EXPECT_TRUE(ButtonAt("c").IsActive());
    // A shortcut to a refusing node (or no node) falls through to the selection.
    EXPECT_FALSE(Press(9 /* RB */));
    EXPECT_FALSE(Press(8 /* LB */));
    EXPECT_EQ(Selected(), "c");
    // The owner comes first.
    m_owner.m_consume = true;
    m_owner.m_inputs.clear();
    EXPECT_TRUE(Press(6));
    EXPECT_EQ(m_owner.m_inputs, Strings{"Alter_1"});
    EXPECT_TRUE(ButtonAt("c").IsActive());
}

TEST_F(GuiNavigationTest, TapPicksTheTopmostNodeAndAcceptsIt)
{
    // p and q overlap at (0, 0); q lies above. e and f overlap with equal z.
    Show(Button("p", 0, 0, TOGGLE, 1.0f) + Button("q", 50, 0, TOGGLE, 2.0f) +
             Button("s", 0, 300, SELECTABLE) + Button("e", 0, 600, TOGGLE, 3.0f) +
             Button("f", 50, 600, TOGGLE, 3.0f),
         "nodes { p \"button\" q \"button\" s \"button\" e \"button\" f \"button\" } default_id \"s\"");
    PointAt(75.0f, 25.0f);
    Handle(GuiInputButton(GUI_NAV_INPUT_TAP, MOUSE, true));
    EXPECT_EQ(Selected(), "q");
    EXPECT_EQ(m_machine->GetHoveredNode(), m_machine->FindNode("q"));
    EXPECT_TRUE(ButtonAt("q").IsActive());
    EXPECT_FALSE(ButtonAt("p").IsActive());

    // Over empty space: the selection stays and nothing is accepted.
    PointAt(900.0f, 900.0f);
    Handle(GuiInputButton(GUI_NAV_INPUT_TAP, MOUSE, true));
    EXPECT_EQ(Selected(), "q");
    EXPECT_EQ(m_machine->GetHoveredNode(), nullptr);
    EXPECT_TRUE(ButtonAt("q").IsActive());

    // Equal z_order: the first in table order.
    Frame();
    PointAt(75.0f, 625.0f);
    Handle(GuiInputButton(GUI_NAV_INPUT_TAP, MOUSE, true));
    EXPECT_EQ(Selected(), "e");
    // A pointer move only selects.
    Frame();
    Handle(GuiInputPointer(0.0f / 500.0f - 1.0f, 1.0f - 325.0f / 500.0f));
    EXPECT_EQ(Selected(), "s");
    EXPECT_FALSE(ButtonAt("s").IsActive());
}

TEST_F(GuiNavigationTest, TheWheelMovesAHoveredSelection)
{
    Show(Button("a", 0, 0, SELECTABLE) + Button("b", 0, 100, SELECTABLE) + Button("c", 0, 200, SELECTABLE),
         "nodes { a \"button\" b \"button\" c \"button\" } graph { b { up \"a\" down \"c\" } a { down \"b\" "
         "} } "
         "default_id \"b\"");
    // The pointer selects a; the selection moves on to b, a stays hovered:
    // the wheel does nothing.
    PointAt(50.0f, 25.0f);
    Handle(GuiInputPointer(50.0f / 500.0f - 1.0f, 1.0f - 25.0f / 500.0f));
    EXPECT_EQ(Selected(), "a");
    Press(1 /* Down */);
    EXPECT_EQ(Selected(), "b");
    m_machine->OnWheel(120, m_scene->GetLastTransforms());
    EXPECT_EQ(Selected(), "b");

    Frame();
    PointAt(50.0f, 125.0f);
    Handle(GuiInputPointer(50.0f / 500.0f - 1.0f, 1.0f - 125.0f / 500.0f));
    EXPECT_EQ(Selected(), "b");
    m_machine->OnWheel(-120, m_scene->GetLastTransforms());
    EXPECT_EQ(Selected(), "c");
    // c is selected but not hovered: the wheel does nothing now.
    m_machine->OnWheel(120, m_scene->GetLastTransforms());
    EXPECT_EQ(Selected(), "c");
    Frame();
    PointAt(50.0f, 225.0f);
    Handle(GuiInputPointer(50.0f / 500.0f - 1.0f, 1.0f - 225.0f / 500.0f));
    Handle(GuiInputWheel(0));
    EXPECT_EQ(Selected(), "c");
}

TEST_F(GuiNavigationTest, ActivationFallsBackToTheFirstSelectableNode)
{
    Show(Button("r", 0, 0, REFUSING) + Button("x", 0, 100, REFUSING) + Button("s", 0, 200, SELECTABLE) +
             Button("t", 0, 300, SELECTABLE),
         "nodes { r \"button\" x \"button\" s \"button\" t \"button\" } default_id \"r\"");
    EXPECT_EQ(Selected(), "s");
    m_machine->SelectNode(m_machine->FindNode("t"));
    m_machine->SetActive(true);
    EXPECT_EQ(Selected(), "t");
    m_machine->SetActive(false);
    EXPECT_EQ(Selected(), "");
    EXPECT_FALSE(ButtonAt("t").IsSelected());
    m_machine->SetActive(true);
    EXPECT_EQ(Selected(), "s");

    const std::string before = VarnTest::LogText();
    Show(Button("r", 0, 0, REFUSING) + Button("x", 0, 100, REFUSING),
         "nodes { r \"button\" x \"button\" } graph { r { down \"x\" } }");
    EXPECT_NE(VarnTest::LogSince(before).find("Error: Unable to select any navigation node!"),
              std::string::npos);
    EXPECT_EQ(Selected(), "");
    EXPECT_TRUE(Press(1 /* Down */));
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(Selected(), "");
}
} // namespace

namespace
{
TEST_F(GuiNavigationTest, NodeEventsStartTheNodesScriptsOnItsItem)
{
    Show(Button("a", 0, 0, SELECTABLE) + Button("b", 0, 100, SELECTABLE),
         "nodes { a \"button\" b \"button\" { scripts { OnSelect { wait \"0.5\" } OnShow { wait \"2\" } "
         "OnDeselect { wait \"0.25\" } } } } graph { a { down \"b\" } b { up \"a\" } } default_id \"a\"");
    GuiScriptRunner& runner = *m_scene->GetScriptRunner();
    // The refresh played "OnShow", which starts no node script.
    EXPECT_EQ(runner.GetRunCount(), 0u);
    EXPECT_TRUE(Press(1 /* Down */));
    EXPECT_EQ(m_owner.Take(), (Strings{"a:OnExitNeutralSelected", "a:OnDeselect", "a:OnEnterNeutral",
                                       "b:OnExitNeutral", "b:OnSelect", "b:OnEnterNeutralSelected"}));
    ASSERT_EQ(runner.GetRunCount(), 1u);
    Frame(0.1f);
    EXPECT_EQ(runner.GetRunCount(), 1u);
    // The next event's script finishes the running one first.
    EXPECT_TRUE(Press(3 /* Up */));
    Frame(0.0f);
    EXPECT_EQ(runner.GetRunCount(), 1u);
    Frame(0.3f);
    EXPECT_EQ(runner.GetRunCount(), 0u);
}
} // namespace
