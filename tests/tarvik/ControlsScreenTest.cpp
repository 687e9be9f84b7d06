// The key-binding editor: capture by key, trigger and pad button, the
// cancel keys of the other kind, the swallowed input after a capture, the
// stick swap of the pad rows, restoring the defaults, confirming for two
// players, and the "action_*" text variables; and the layout pictures.
#include "tarvik/ControlsMenusSupport.h"
#include "tarvik/menu/screen/ControlsScreen.h"
#include "tarvik/menu/screen/PlayerSelectScreen.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/input/InputEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

namespace
{
using Tarvik::ControlsScreen;
using Varn::ControllerId;

const ControllerId PAD = ControllerId::Pad(0, 0);

std::string Markup(int key)
{
    return "<img=\"hud/keys/key_" + std::to_string(key) + "\">";
}

class KeyBindingTest : public VarnTest::ControlsMenusHarness
{
protected:
    KeyBindingTest()
    {
        LeadWith({ControllerId::Keyboard(), ControllerId::Mouse()});
        m_controls = Varn::MakeShared<ControlsScreen>(m_root, m_players);
        m_router.RegisterNode(m_controls.get());
        m_menu->AddScreen(m_controls);
    }
    ~KeyBindingTest() override
    {
        CloseMenu();
        m_router.UnregisterNode(m_controls.get());
    }

    // The editor opened from the help with the preset chosen in its list.
    void Open(int32_t preset)
    {
        OpenFrom("gui/menu/help_and_options", ControlsScreen::NAME);
        Varn::GuiNavMachine* controllers = Machine("scroll_controler_list");
        ASSERT_NE(controllers, nullptr);
        controllers->SelectNode(controllers->FindNode(ControlsScreen::GetControllerRow(preset)));
        Steps(*m_menu, 2);
        ASSERT_EQ(m_controls->GetEditedPreset(), preset);
    }
    // A showing that starts on the preset: the editor keeps the preset
    // chosen in the last one.
    void Reopen(int32_t preset)
    {
        Open(preset);
        m_menu->Back();
        Steps(*m_menu, 6);
        OpenFrom("gui/menu/help_and_options", ControlsScreen::NAME);
        ASSERT_EQ(m_controls->GetEditedPreset(), preset);
    }
    Varn::GuiNavMachine* Machine(const char* list) const
    {
        auto* node = dynamic_cast<Varn::GuiScrollList*>(m_controls->GetNavNode(Varn::IdString(list)));
        return node != nullptr ? node->GetListMachine() : nullptr;
    }
    Varn::GuiButtonNode* Row(const std::string& row) const
    {
        return dynamic_cast<Varn::GuiButtonNode*>(Machine("scroll_main_list")->FindNode(row.c_str()));
    }
    std::string RowText(const std::string& row, const char* state = "neutral") const
    {
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(
            Row(row)->GetItem().GetItem((std::string(state) + ".button_name").c_str()));
        return text != nullptr ? text->GetContent().c_str() : "";
    }
    void PressRow(const std::string& row)
    {
        Varn::GuiNavMachine* machine = Machine("scroll_main_list");
        ASSERT_NE(Row(row), nullptr) << row;
        machine->SelectNode(Row(row));
        machine->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, Varn::GuiInputDevice{0, 0}, true);
    }
    // One input event for the binder, delivered at the next update.
    void Feed(const Varn::InputEvent& event)
    {
        m_controls->GetBinder().PushEvent(event);
        Step(*m_menu);
    }
    std::vector<Varn::KeyCode> Keys(int32_t preset, Tarvik::GameInputCode code) const
    {
        const Varn::Vector<Varn::KeyCode> keys = m_controls->GetEditedCopy().GetKeyConfig().GetKeysForCode(
            static_cast<Tarvik::ControllerPreset>(preset), code, true);
        return std::vector<Varn::KeyCode>(keys.begin(), keys.end());
    }
    Varn::GuiButtonNode* Restore() const
    {
        return dynamic_cast<Varn::GuiButtonNode*>(m_controls->GetNavNode(Varn::IdString("button_restore_default")));
    }
    void PressButton(const char* name)
    {
        m_controls->OnNavEvent(m_controls->GetRoot()->GetItem(name), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    }

    Varn::SharedPtr<ControlsScreen> m_controls;
};

TEST_F(KeyBindingTest, ARowTakesTheKeysOfItsPresetsKindAndTheOtherKindsCancelKey)
{
    enum Event
    {
        KEY,
        TRIGGER
    };
    const struct
    {
        const char* name;
        int32_t preset;
        Event event;
        ControllerId device;
        int32_t value; // key code or trigger index
        int bound;     // the weapon row's key afterwards; 0: unchanged
        bool waiting;  // the row still waits for a key
    } cases[] = {
        {"keyboard key", Tarvik::KEYBOARD, KEY, ControllerId::Keyboard(), 90, 90, false},
        {"keyboard takes Escape", Tarvik::KEYBOARD, KEY, ControllerId::Keyboard(), 27, 27, false},
        {"keyboard takes a mouse button", Tarvik::KEYBOARD2, KEY, ControllerId::Mouse(), 514, 514, false},
        {"pad start cancels a keyboard capture", Tarvik::KEYBOARD, KEY, PAD, 266, 0, false},
        {"other pad buttons leave it waiting", Tarvik::KEYBOARD, KEY, PAD, 260, 0, true},
        {"keyboard ignores triggers", Tarvik::KEYBOARD, TRIGGER, PAD, 1, 0, true},
        {"pad button", Tarvik::PAD1, KEY, PAD, 263, 263, false},
        {"pad takes start", Tarvik::PAD2, KEY, PAD, 266, 266, false},
        {"Escape cancels a pad capture", Tarvik::PAD1, KEY, ControllerId::Keyboard(), 27, 0, false},
        {"other keys leave it waiting", Tarvik::PAD1, KEY, ControllerId::Keyboard(), 65, 0, true},
        {"left trigger", Tarvik::PAD1, TRIGGER, PAD, 0, 282, false},
        {"right trigger", Tarvik::PAD1, TRIGGER, PAD, 1, 281, false},
    };
    const std::string row = "gui/menu/controls_weapon1";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open(c.preset);
        const std::vector<Varn::KeyCode> before = Keys(c.preset, Tarvik::INPUT_WEAPON_1);
        ASSERT_EQ(before.size(), 1u);
        const std::string shown = RowText(row);
        EXPECT_EQ(shown, Markup(before.front()));

        PressRow(row);
        Step(*m_menu);
        ASSERT_EQ(m_controls->GetCapturingRow(), Row(row));
        EXPECT_TRUE(Row(row)->IsActive());
        Feed(c.event == KEY ? Varn::InputEvent::MakeButtonDown(c.device, c.value)
                            : Varn::InputEvent::MakePadTrigger(c.device, c.value, 0.8f));

        EXPECT_EQ(m_controls->GetCapturingRow() != nullptr, c.waiting);
        if (c.bound != 0)
        {
            EXPECT_EQ(Keys(c.preset, Tarvik::INPUT_WEAPON_1), std::vector<Varn::KeyCode>{Varn::KeyCode(c.bound)});
            for (const char* state : {"neutral", "neutral_selected", "active", "active_selected"})
                EXPECT_EQ(RowText(row, state), Markup(c.bound)) << state;
        }
        else
        {
            EXPECT_EQ(Keys(c.preset, Tarvik::INPUT_WEAPON_1), before);
            EXPECT_EQ(RowText(row), shown);
        }
        if (c.waiting)
        {
            // While waiting every navigation input is the binder's; the
            // other kind's cancel key ends the wait.
            EXPECT_TRUE(m_controls->OnInput(Varn::GUI_NAV_INPUT_DOWN, Varn::GuiInputDevice{0, 0}));
            const bool pad = c.preset < Tarvik::KEYBOARD;
            Feed(Varn::InputEvent::MakeButtonDown(pad ? ControllerId::Keyboard() : PAD, pad ? 27 : 266));
            EXPECT_EQ(m_controls->GetCapturingRow(), nullptr);
        }
        EXPECT_FALSE(Row(row)->IsActive());
        // The first navigation input after the capture does nothing, the next one counts.
        EXPECT_TRUE(m_controls->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, Varn::GuiInputDevice{0, 0}));
        EXPECT_FALSE(m_controls->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, Varn::GuiInputDevice{0, 0}));
        m_menu->Back();
        Steps(*m_menu, 6);
    }
}

TEST_F(KeyBindingTest, ThePadsStickRowsSwapTheSticksWithAllTheirCodes)
{
    Open(Tarvik::PAD1);
    // The shoot action had no stick: the first update gave it the right one.
    EXPECT_EQ(RowText("gui/menu/controls_move"), Markup(274));
    EXPECT_EQ(RowText("gui/menu/controls_aim_shoot"), Markup(269));
    EXPECT_EQ(Keys(Tarvik::PAD1, Tarvik::INPUT_SHOOT), (std::vector<Varn::KeyCode>{269, 281}));
    EXPECT_EQ(RowText("gui/menu/controls_shoot"), Markup(281));

    const struct
    {
        int move;
        int aim;
    } presses[] = {{269, 274}, {274, 269}};
    for (const auto& expected : presses)
    {
        PressRow("gui/menu/controls_move");
        Step(*m_menu);
        EXPECT_EQ(m_controls->GetCapturingRow(), nullptr);
        EXPECT_EQ(RowText("gui/menu/controls_move"), Markup(expected.move));
        EXPECT_EQ(RowText("gui/menu/controls_aim_shoot"), Markup(expected.aim));
        for (const Tarvik::GameInputCode code :
             {Tarvik::INPUT_MOVE_LEFT, Tarvik::INPUT_MOVE_RIGHT, Tarvik::INPUT_MOVE_UP, Tarvik::INPUT_MOVE_DOWN})
            EXPECT_EQ(Keys(Tarvik::PAD1, code), std::vector<Varn::KeyCode>{Varn::KeyCode(expected.move)});
        EXPECT_EQ(Keys(Tarvik::PAD1, Tarvik::INPUT_SHOOT), (std::vector<Varn::KeyCode>{Varn::KeyCode(expected.aim), 281}));
        // The shoot button stays where it was.
        EXPECT_EQ(RowText("gui/menu/controls_shoot"), Markup(281));
    }
}

TEST_F(KeyBindingTest, AKeyOfAnotherActionCarriesBothAndFillingAKeyboardPresetChangesNothing)
{
    const Tarvik::PlayerKeyConfig stored = Leading().GetKeyConfig();
    Reopen(Tarvik::KEYBOARD);
    Steps(*m_menu, 3);
    EXPECT_EQ(m_controls->GetShownRows().size(), 18u);
    // The keyboard shoots with the mouse: no stick is bound, nothing asks.
    EXPECT_EQ(Keys(Tarvik::KEYBOARD, Tarvik::INPUT_SHOOT), std::vector<Varn::KeyCode>{513});
    EXPECT_EQ(m_controls->GetEditedCopy().GetKeyConfig().GetPresets(), stored.GetPresets());
    EXPECT_FALSE(m_controls->IsRestorePopupArmed());
    EXPECT_TRUE(Restore()->GetPopupGuiId().empty());

    PressRow("gui/menu/controls_weapon1");
    Step(*m_menu);
    Feed(Varn::InputEvent::MakeButtonDown(ControllerId::Keyboard(), 50));
    EXPECT_EQ(m_controls->GetEditedCopy().GetKeyConfig().GetGameInputCodes(Tarvik::KEYBOARD, 50),
              (Tarvik::PlayerKeyConfig::CodeList{Tarvik::INPUT_WEAPON_2, Tarvik::INPUT_WEAPON_1}));
    EXPECT_EQ(RowText("gui/menu/controls_weapon2"), Markup(50));
    EXPECT_EQ(RowText("gui/menu/controls_weapon1"), Markup(50));
    EXPECT_TRUE(m_controls->IsRestorePopupArmed());
    EXPECT_EQ(Restore()->GetPopupContentId(), "gui/popup/declain_changes");
    EXPECT_EQ(Restore()->GetPopupConfirmationNode(), "button_yes");
    EXPECT_EQ(Restore()->GetPopupGuiId(), "gui/popup/popup_template_2buttons");

    // Back drops the change.
    PressButton("button_back");
    Steps(*m_menu, 6);
    EXPECT_EQ(Leading().GetKeyConfig().GetPresets(), stored.GetPresets());
    EXPECT_TRUE(m_changeLog.empty());
}

TEST_F(KeyBindingTest, RestoreActsAtOnceOnlyWhileNothingChangedAndResetsAllFourPresets)
{
    const Tarvik::PlayerKeyConfig defaults;
    {
        // A stored change in a preset the player does not look at.
        Tarvik::PlayerInfo lead = Leading();
        lead.GetKeyConfig().BindCodeToKey(Tarvik::PAD2, Tarvik::INPUT_PAUSE, 267);
        lead.GetKeyConfig().BindCodeToKey(Tarvik::KEYBOARD2, Tarvik::INPUT_WAVE, 71);
        AddLeadingPlayer(lead);
    }
    const struct
    {
        const char* name;
        bool change;
    } cases[] = {{"unchanged: at once", false}, {"changed: asks first", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reopen(Tarvik::KEYBOARD);
        if (c.change)
        {
            PressRow("gui/menu/controls_pause");
            Step(*m_menu);
            Feed(Varn::InputEvent::MakeButtonDown(ControllerId::Keyboard(), 80));
            EXPECT_EQ(RowText("gui/menu/controls_pause"), Markup(80));
            EXPECT_EQ(Restore()->GetPopupContentId(), "gui/popup/declain_changes");
        }
        else
            EXPECT_TRUE(Restore()->GetPopupGuiId().empty());
        // The press that reaches the screen: at once, or after "button_yes".
        PressButton("button_restore_default");
        EXPECT_EQ(m_controls->GetEditedCopy().GetKeyConfig().GetPresets(), defaults.GetPresets());
        EXPECT_EQ(RowText("gui/menu/controls_pause"), Markup(27));
        EXPECT_TRUE(Restore()->GetPopupGuiId().empty());
        EXPECT_FALSE(m_controls->IsRestorePopupArmed());
        m_menu->Back();
        Steps(*m_menu, 6);
    }
    // Nothing was confirmed: the stored bindings keep their change.
    EXPECT_NE(Leading().GetKeyConfig().GetPresets(), defaults.GetPresets());
}

TEST_F(KeyBindingTest, ConfirmGivesBothPlayersTheBindingsSavesAndTellsTheGame)
{
    Tarvik::PlayerInfo second = Player("second", false);
    m_players.Lock();
    ASSERT_TRUE(m_players.AddPlayer(second));
    m_players.Unlock();

    Open(Tarvik::KEYBOARD);
    PressRow("gui/menu/controls_weapon3");
    Step(*m_menu);
    Feed(Varn::InputEvent::MakeButtonDown(ControllerId::Keyboard(), 86));
    PressButton("button_confirm");
    m_router.Update(0.0f);
    Steps(*m_menu, 6);
    EXPECT_EQ(Current(*m_menu), "gui/menu/help_and_options");

    m_players.Lock();
    ASSERT_EQ(m_players.GetCount(), 2u);
    const Tarvik::PlayerInfo lead = *m_players.GetLeadingPlayer();
    const Tarvik::PlayerInfo other = *m_players.FindPlayer("second");
    m_players.Unlock();
    EXPECT_EQ(lead.GetKeyConfig().GetKeysForCode(Tarvik::KEYBOARD, Tarvik::INPUT_WEAPON_3, true),
              Varn::Vector<Varn::KeyCode>{86});
    EXPECT_EQ(other.GetKeyConfig().GetPresets(), lead.GetKeyConfig().GetPresets());
    EXPECT_FALSE(other.IsLeading());
    EXPECT_EQ(m_changeLog, std::vector<std::string>{std::to_string(lead.id) + " " +
                                                    std::to_string(lead.GetControllerPreset())});
}

TEST_F(KeyBindingTest, TheActionVariablesFollowTheLeadersBindings)
{
    Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    ASSERT_NE(dictionary, nullptr);
    // Built at construction from the leader's keyboard preset.
    const struct
    {
        const char* name;
        const char* value;
    } keyboard[] = {{"action_shoot", "hud/keys/key_513"},     {"action_move_left", "hud/keys/key_65"},
                    {"action_move_right", "hud/keys/key_68"}, {"action_build", "hud/keys/key_69"},
                    {"action_pause", "hud/keys/key_27"},      {"action_weapon4", "hud/keys/key_52"},
                    {"action_rewind", "hud/keys/key_32"},     {"action_fast_forward", "hud/keys/key_32"}};
    for (const auto& entry : keyboard)
        EXPECT_EQ(dictionary->GetVariable(entry.name), entry.value) << entry.name;
    EXPECT_EQ(dictionary->GetVariable("action_move"),
              "<img=\"${action_move_left}\"><img=\"${action_move_right}\"><img=\"${action_move_forward}\">"
              "<img=\"${action_move_backward}\">");

    // A rebound direction leaves the move images until the form changes.
    Tarvik::PlayerInfo lead = Leading();
    lead.GetKeyConfig().BindCodeToKey(Tarvik::KEYBOARD, Tarvik::INPUT_MOVE_LEFT, 90);
    lead.GetKeyConfig().BindCodeToKey(Tarvik::KEYBOARD, Tarvik::INPUT_PAUSE, 80);
    AddLeadingPlayer(lead);
    m_root.Post(Tarvik::ALL_STATES_ALL_NODES,
                Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::ChangeControlerMsg(lead.id, Tarvik::KEYBOARD)));
    m_router.Update(0.0f);
    EXPECT_EQ(dictionary->GetVariable("action_move_left"), "hud/keys/key_65");
    EXPECT_EQ(dictionary->GetVariable("action_pause"), "hud/keys/key_80");

    // The pad form; without a build key the rest keeps its values.
    lead.GetKeyConfig().presets[Tarvik::PAD1].erase(Varn::KeyCode(260));
    AddLeadingPlayer(lead);
    m_controls->UpdateActionVariables(Tarvik::PAD1);
    EXPECT_EQ(dictionary->GetVariable("action_move"), "<img=\"${action_move_pad}\">");
    EXPECT_EQ(dictionary->GetVariable("action_move_pad"), "hud/keys/key_274");
    EXPECT_EQ(dictionary->GetVariable("action_shoot"), "hud/keys/key_281");
    EXPECT_EQ(dictionary->GetVariable("action_charge"), "hud/keys/key_282");
    EXPECT_EQ(dictionary->GetVariable("action_cancel"), "hud/keys/key_81");
    m_controls->UpdateActionVariables(Tarvik::KEYBOARD);
    EXPECT_EQ(dictionary->GetVariable("action_move_left"), "hud/keys/key_90");
}

// Under the thread sanitizer this shows a read of a record that another
// thread replaces; in any build the variables stay those of one record.
TEST_F(KeyBindingTest, TheVariablesAreReadFromACopyWhileAnotherThreadReplacesTheLeader)
{
    Tarvik::PlayerInfo first = Leading();
    Tarvik::PlayerInfo other = first;
    other.GetKeyConfig().BindCodeToKey(Tarvik::KEYBOARD, Tarvik::INPUT_SHOOT, 512);
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                m_players.Lock();
                m_players.UpdatePlayer((i & 1) != 0 ? first : other);
                m_players.Unlock();
            }
        });
    for (int i = 0; i < 300; ++i)
        m_controls->UpdateActionVariables(Tarvik::KEYBOARD);
    stop = true;
    writer.join();
    const Varn::UtfString shoot = Varn::Dictionary::Instance()->GetVariable("action_shoot");
    EXPECT_TRUE(shoot == "hud/keys/key_512" || shoot == "hud/keys/key_513") << shoot.c_str();
}

TEST_F(KeyBindingTest, FromThePlayerSelectionOnlyTheChosenControllerIsListed)
{
    auto selection = Varn::MakeShared<Tarvik::PlayerSelectScreen>(m_root, m_players);
    m_menu->AddScreen(selection);
    OpenFrom(Tarvik::PlayerSelectScreen::NAME, ControlsScreen::NAME);
    EXPECT_TRUE(m_controls->IsFromPlayerSelection());
    auto* controllers =
        dynamic_cast<Varn::GuiScrollList*>(m_controls->GetNavNode(Varn::IdString("scroll_controler_list")));
    ASSERT_NE(controllers, nullptr);
    // Without a listed controller the preset is the one kept.
    EXPECT_EQ(controllers->GetItemNames(), Varn::Vector<Varn::UtfString>{"gui/menu/controls_pad2"});
    EXPECT_EQ(m_controls->GetEditedPreset(), Tarvik::PAD2);
}

// The texts and images of a row's showing in one of its button states that
// a quad of that showing is drawn over: a row's children draw in their list
// order, each state group standing for one showing.
std::vector<std::string> CoveredTexts(const Varn::GuiGroup& row, const std::string& state)
{
    static const char* const STATES[] = {"neutral",         "neutral_selected", "active",
                                         "active_selected", "disabled",         "disabled_selected"};
    std::vector<std::pair<std::string, Varn::IdString>> drawn;
    const std::function<void(const Varn::GuiGroup&, const std::string&)> walk =
        [&](const Varn::GuiGroup& group, const std::string& prefix)
    {
        for (const Varn::GuiItem* child : group.GetChildList())
        {
            const std::string name = child->GetName().c_str();
            if (&group == &row && name != state &&
                std::find(std::begin(STATES), std::end(STATES), name) != std::end(STATES))
                continue;
            drawn.emplace_back(prefix + name, child->GetType());
            if (child->IsGroup())
                walk(static_cast<const Varn::GuiGroup&>(*child), prefix + name + ".");
        }
    };
    walk(row, "");
    std::vector<std::string> covered;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        if (drawn[i].second != Varn::IdString("text_line") && drawn[i].second != Varn::IdString("image"))
            continue;
        for (size_t j = i + 1; j < drawn.size(); ++j)
            if (drawn[j].second == Varn::IdString("quad"))
            {
                covered.push_back(drawn[i].first + " under " + drawn[j].first);
                break;
            }
    }
    return covered;
}

TEST_F(KeyBindingTest, TheRowsDrawTheirKeysAndLabelsOverTheirFaces)
{
    Open(Tarvik::KEYBOARD);
    Steps(*m_menu, 3);
    const struct
    {
        const char* list;
        const char* row;
    } rows[] = {{"scroll_main_list", "gui/menu/controls_weapon1"},
                {"scroll_controler_list", "gui/menu/controls_keyboard"}};
    for (const auto& r : rows)
    {
        Varn::GuiNavMachine* machine = Machine(r.list);
        ASSERT_NE(machine, nullptr) << r.list;
        Varn::GuiNavNode* node = machine->FindNode(r.row);
        ASSERT_NE(node, nullptr) << r.row;
        const Varn::GuiGroup& row = node->GetItem();
        for (const char* state : {"neutral", "neutral_selected", "active", "active_selected"})
        {
            if (row.FindChild(Varn::IdString(state)) == nullptr)
                continue;
            SCOPED_TRACE(std::string(r.row) + " " + state);
            EXPECT_EQ(CoveredTexts(row, state), std::vector<std::string>{});
        }
    }
}

TEST_F(KeyBindingTest, TheLayoutPicturesGoBackOrOpenTheEditor)
{
    const struct
    {
        const char* screen;
        const char* button;
        const char* shows;
    } cases[] = {{"gui/menu/controls_keyboard", "button_back", "gui/menu/help_and_options"},
                 {"gui/menu/controls_pad", "button_bindings", ControlsScreen::NAME},
                 {"gui/menu/controls_pad_asian", "button_bindings", ControlsScreen::NAME}};
    m_menu->AddScreen(Varn::MakeShared<Tarvik::ControlsKeyboardScreen>());
    m_menu->AddScreen(Varn::MakeShared<Tarvik::ControlsPadScreen>());
    m_menu->AddScreen(Varn::MakeShared<Tarvik::ControlsPadScreenAsian>());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.screen);
        OpenFrom("gui/menu/help_and_options", c.screen);
        Varn::MenuScreen* screen = m_menu->GetCurrentScreen();
        screen->OnNavEvent(screen->GetRoot()->GetItem(c.button), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        EXPECT_EQ(Pending(), c.shows);
        Steps(*m_menu, 6);
    }
}
} // namespace

namespace
{
// The way a keyboard player goes: through the screen's own navigation, the
// keyboard's preset chosen in the list, the first row bound to J, down past
// the rows to restore, right to confirm.
TEST_F(KeyBindingTest, AKeyboardPlayerBindsAndConfirmsByNavigationAlone)
{
    OpenFrom("gui/menu/help_and_options", ControlsScreen::NAME);
    Varn::GuiNavMachine& screen = *m_controls->GetNavMachine();
    // Directions are 0 to 3: right, down, left, up.
    const Varn::GuiInputCode RIGHT = 0;
    const auto input = [&](Varn::GuiInputCode code)
    {
        screen.OnInput(code, Varn::GuiInputDevice{0, 0}, true);
        Step(*m_menu);
    };
    input(Varn::GUI_NAV_INPUT_DOWN);
    input(Varn::GUI_NAV_INPUT_DOWN);
    EXPECT_EQ(m_controls->GetEditedPreset(), Tarvik::KEYBOARD);
    input(RIGHT);
    input(Varn::GUI_NAV_INPUT_ACCEPT);
    ASSERT_EQ(m_controls->GetCapturingRow(), Row("gui/menu/controls_move_ship_left"));
    Feed(Varn::InputEvent::MakeButtonDown(ControllerId::Keyboard(), 74));
    input(Varn::GUI_NAV_INPUT_UP);
    for (int i = 0; i < 18; ++i)
        input(Varn::GUI_NAV_INPUT_DOWN);
    ASSERT_NE(screen.GetSelectedNode(), nullptr);
    EXPECT_EQ(screen.GetSelectedNode()->GetName(), "button_restore_default");
    input(RIGHT);
    input(Varn::GUI_NAV_INPUT_ACCEPT);
    m_router.Update(0.0f);
    EXPECT_EQ(m_changeLog.size(), 1u);
    EXPECT_EQ(Leading().GetKeyConfig().GetKeysForCode(Tarvik::KEYBOARD, Tarvik::INPUT_MOVE_LEFT, true),
              (Varn::Vector<Varn::KeyCode>{65, 74}));
}
} // namespace
