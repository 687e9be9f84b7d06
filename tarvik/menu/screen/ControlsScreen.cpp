#include "tarvik/menu/screen/ControlsScreen.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/screen/PlayerSelectScreen.h"
#include "varn/IdString.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/user/UserWithAttributes.h"

#include <cstdlib>
#include <cstring>

namespace Tarvik
{
namespace
{
const char* const BINDING_LIST = "scroll_main_list";
const char* const CONTROLLER_LIST = "scroll_controler_list";
const char* const ROW_TEMPLATE = ".mask.content_group.button_0";
const char* const RESTORE_BUTTON = "button_restore_default";
const char* const KEY_TEXT = "button_name";
const char* const ROW_LABEL = "button_label.label";
const char* const MOVE_ROW = "gui/menu/controls_move";
const char* const AIM_SHOOT_ROW = "gui/menu/controls_aim_shoot";
const char* const SHOOT_ROW = "gui/menu/controls_shoot";
const char* const CONTROLLER_ROWS[CONTROLLER_PRESET_COUNT] = {
    "gui/menu/controls_pad1", "gui/menu/controls_pad2", "gui/menu/controls_keyboard",
    "gui/menu/controls_keyboard2"};
constexpr size_t BINDER_EVENTS = 512;
constexpr Varn::KeyCode ESCAPE_KEY = 27;
constexpr Varn::KeyCode PAD_START = 266;
constexpr Varn::KeyCode FIRST_PAD_KEY = 256;
constexpr Varn::KeyCode LAST_PAD_KEY = 282;
constexpr Varn::KeyCode LEFT_TRIGGER = 282;
constexpr Varn::KeyCode RIGHT_TRIGGER = 281;

const char* const PAD_ROWS[] = {MOVE_ROW,
                                AIM_SHOOT_ROW,
                                SHOOT_ROW,
                                "gui/menu/controls_next_wave",
                                "gui/menu/controls_ghost_mode",
                                "gui/menu/controls_confirm",
                                "gui/menu/controls_weapon1",
                                "gui/menu/controls_weapon2",
                                "gui/menu/controls_weapon3",
                                "gui/menu/controls_weapon4",
                                "gui/menu/controls_charge_weapon",
                                "gui/menu/controls_pause",
                                "gui/menu/controls_cancel",
                                "gui/menu/controls_prev_weapon",
                                "gui/menu/controls_next_weapon",
                                "gui/menu/controls_connect_fence"};
// The keyboard moves with a key per direction; its other rows are the pad's
// from the aim-and-shoot row on, without the pad's own shoot row.
const char* const KEYBOARD_MOVE_ROWS[] = {"gui/menu/controls_move_ship_left", "gui/menu/controls_move_ship_right",
                                          "gui/menu/controls_move_ship_forward",
                                          "gui/menu/controls_move_ship_backward"};
constexpr size_t PAD_ROWS_AFTER_SHOOT = 3;

Varn::Vector<Varn::UtfString> MakeKeyboardRows()
{
    Varn::Vector<Varn::UtfString> rows(std::begin(KEYBOARD_MOVE_ROWS), std::end(KEYBOARD_MOVE_ROWS));
    rows.push_back(AIM_SHOOT_ROW);
    rows.insert(rows.end(), std::begin(PAD_ROWS) + PAD_ROWS_AFTER_SHOOT, std::end(PAD_ROWS));
    return rows;
}

bool IsStickKey(Varn::KeyCode key)
{
    return key == PAD_LEFT_THUMB || key == PAD_RIGHT_THUMB;
}

Varn::UtfString KeyMarkup(Varn::KeyCode key)
{
    return Varn::UtfString::Format("<img=\"hud/keys/key_%i\">", static_cast<int>(key));
}

Varn::UtfString KeyImage(Varn::KeyCode key)
{
    return Varn::UtfString::Format("hud/keys/key_%i", static_cast<int>(key));
}

// The key of a label's markup: the number after its last '_'.
Varn::KeyCode KeyOfMarkup(const Varn::UtfString& markup)
{
    const size_t underscore = markup.rfind('_');
    if (underscore == Varn::UtfString::npos)
        return 0;
    return static_cast<Varn::KeyCode>(std::strtol(markup.c_str() + underscore + 1, nullptr, 10));
}

// Writes the variable only when its value changes: every write rebuilds the
// texts that show it.
void DefineVariable(Varn::Dictionary& dictionary, const char* name, const Varn::UtfString& value)
{
    if (dictionary.HasVariable(name) && dictionary.GetVariable(name) == value)
        return;
    dictionary.SetOrAddVariable(name, value);
}
} // namespace

const char* const ControlsScreen::NAME = "gui/menu/controls";

// ---- binder and listeners -----------------------------------------------------------------------

ControlsBinder::ControlsBinder(ControlsScreen& screen) : Varn::InputListener(BINDER_EVENTS), m_screen(screen) {}

void ControlsBinder::OnButtonDown(const Varn::ControllerId& /*id*/, Varn::KeyCode code)
{
    m_screen.OnKeyPressed(code);
}

void ControlsBinder::OnPadTrigger(const Varn::ControllerId& /*id*/, int32_t trigger, float /*value*/)
{
    m_screen.OnTriggerChanged(trigger);
}

bool ControlsButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t targetState,
                                      const Varn::GuiInputDevice& /*device*/)
{
    return m_screen.OnRowPressed(node, targetState);
}

void ControlsControlerListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    m_screen.OnControllerSelected(node, selected);
}

// ---- the editor ---------------------------------------------------------------------------------

ControlsScreen::ControlsScreen(Varn::Cms::Node& stateNode, PlayerInfoCollection& players)
    : Varn::MenuScreen(NAME), m_buttonListener(new ControlsButtonListener(*this)),
      m_controlerListener(new ControlsControlerListener(*this)), m_rowTemplate(nullptr), m_editedPreset(PAD1),
      m_padRows(std::begin(PAD_ROWS), std::end(PAD_ROWS)),
      m_keyboardRows(MakeKeyboardRows()), m_capturingRow(nullptr),
      m_pendingKey(NO_KEY), m_binder(new ControlsBinder(*this)), m_players(players), m_editedCopy(),
      m_stateNode(stateNode), m_fromPlayerSelection(false), m_swallowInput(false), m_restorePopupArmed(false),
      m_selectionPreset(PAD2), m_confirmRequested(false), m_binderAdded(false), m_keylessCapture(false),
      m_controllerRowPending(false)
{
    m_rowTemplate = FindScreenGroupDef(NAME, Varn::UtfString(BINDING_LIST) + ROW_TEMPLATE);
    RegisterHandler(Varn::GetTypeId<ChangeControlerMsg>(),
                    [this](Varn::Cms::Message& message) { OnChangeControler(static_cast<ChangeControlerMsg&>(message)); });
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const int32_t preset = leading != nullptr ? leading->GetControllerPreset() : PAD1;
    m_players.Unlock();
    UpdateActionVariables(preset);
}

ControlsScreen::~ControlsScreen()
{
    if (m_binderAdded)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RemoveInputListener(m_binder.get());
}

void ControlsScreen::CollectResources(Varn::Vector<Varn::IdString>& out)
{
    // The rows show any key a player may bind, by its image in their text:
    // no definition names those materials.
    const struct
    {
        Varn::KeyCode first;
        Varn::KeyCode last;
    } ranges[] = {{8, 254}, {FIRST_PAD_KEY, LAST_PAD_KEY}, {512, 516}};
    for (const auto& range : ranges)
        for (Varn::KeyCode key = range.first; key <= range.last; ++key)
            out.push_back(Varn::IdString(KeyImage(key)));
}

Varn::Vector<GameInputCode> ControlsScreen::GetRowInputCodes(const Varn::UtfString& row)
{
    static const struct
    {
        const char* row;
        Varn::Vector<GameInputCode> codes;
    } table[] = {
        {MOVE_ROW, {INPUT_MOVE_LEFT, INPUT_MOVE_RIGHT, INPUT_MOVE_UP, INPUT_MOVE_DOWN}},
        {"gui/menu/controls_move_ship_left", {INPUT_MOVE_LEFT}},
        {"gui/menu/controls_move_ship_right", {INPUT_MOVE_RIGHT}},
        {"gui/menu/controls_move_ship_forward", {INPUT_MOVE_UP}},
        {"gui/menu/controls_move_ship_backward", {INPUT_MOVE_DOWN}},
        {AIM_SHOOT_ROW, {INPUT_SHOOT}},
        {SHOOT_ROW, {INPUT_SHOOT}},
        {"gui/menu/controls_next_wave", {INPUT_WAVE}},
        {"gui/menu/controls_ghost_mode", {INPUT_SWITCH}},
        {"gui/menu/controls_confirm", {INPUT_BUILD}},
        {"gui/menu/controls_cancel", {INPUT_CANCEL}},
        {"gui/menu/controls_weapon1", {INPUT_WEAPON_1}},
        {"gui/menu/controls_weapon2", {INPUT_WEAPON_2}},
        {"gui/menu/controls_weapon3", {INPUT_WEAPON_3}},
        {"gui/menu/controls_weapon4", {INPUT_WEAPON_4}},
        {"gui/menu/controls_charge_weapon", {INPUT_CHARGE}},
        {"gui/menu/controls_pause", {INPUT_PAUSE}},
        {"gui/menu/controls_next_weapon", {INPUT_NEXT_WEAPON}},
        {"gui/menu/controls_prev_weapon", {INPUT_PREV_WEAPON}},
        {"gui/menu/controls_connect_fence", {INPUT_CONNECTOR}},
    };
    for (const auto& entry : table)
        if (row == entry.row)
            return entry.codes;
    return {};
}

const char* ControlsScreen::GetControllerRow(int32_t preset)
{
    return preset >= 0 && preset < static_cast<int32_t>(CONTROLLER_PRESET_COUNT) ? CONTROLLER_ROWS[preset]
                                                                                 : CONTROLLER_ROWS[KEYBOARD2];
}

const Varn::Vector<Varn::UtfString>& ControlsScreen::GetShownRows() const
{
    return IsPadPreset(m_editedPreset) ? m_padRows : m_keyboardRows;
}

Varn::GuiTextLine* ControlsScreen::FindKeyText(Varn::GuiNavNode& row, const Varn::UtfString& state)
{
    return dynamic_cast<Varn::GuiTextLine*>(row.GetItem().GetItem(state + "." + KEY_TEXT));
}

Varn::GuiNavMachine* ControlsScreen::BindingMachine() const
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(BINDING_LIST)));
    return list != nullptr ? list->GetListMachine() : nullptr;
}

void ControlsScreen::OnEnter()
{
    m_restorePopupArmed = false;
    m_confirmRequested = false;
    m_capturingRow = nullptr;
    m_pendingKey = NO_KEY;
    m_swallowInput = false;

    Varn::SharedPtr<Varn::MenuScreen> top;
    const bool fromSelection = GetMenu() != nullptr && GetMenu()->GetHistoryTop(top) && top &&
                               top->GetName() == PlayerSelectScreen::NAME;
    m_fromPlayerSelection = false;
    if (fromSelection)
        if (auto* selection = dynamic_cast<PlayerSelectScreen*>(top.get()))
        {
            selection->GetControllerPreset(m_selectionPreset);
            m_fromPlayerSelection = true;
            // The one controller listed is the one edited.
            m_editedPreset = m_selectionPreset;
        }

    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    m_editedCopy = leading != nullptr ? *leading : PlayerInfo();
    m_players.Unlock();

    if (!m_binderAdded)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        {
            application->AddInputListener(m_binder.get());
            m_binderAdded = true;
        }
    FillControllerList();
    FillBindingList();
    if (GetMenu() != nullptr)
        GetMenu()->ClearInputDevices();
}

void ControlsScreen::FillControllerList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(CONTROLLER_LIST)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, Varn::UtfString(CONTROLLER_LIST) + ROW_TEMPLATE);
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("The controls screen has no controller list or row template", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::Vector<Varn::UtfString> rows;
    if (m_fromPlayerSelection)
        rows.push_back(GetControllerRow(m_selectionPreset));
    else
        rows.assign(std::begin(CONTROLLER_ROWS), std::end(CONTROLLER_ROWS));
    list->SetItems(rows, rows, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    if (machine == nullptr)
        return;
    // The menu selects the list's first row once the screen is entered:
    // that is no choice of the player's, and the first update selects the
    // edited preset's row again.
    m_controllerRowPending = true;
    for (const Varn::UtfString& row : rows)
        if (Varn::GuiNavNode* node = machine->FindNode(row))
            node->SetListener(m_controlerListener.get());
}

void ControlsScreen::OnControllerSelected(Varn::GuiNavNode& node, bool selected)
{
    const Varn::UtfString& name = node.GetItem().GetName();
    if (!selected || m_controllerRowPending || name == GetControllerRow(m_editedPreset))
        return;
    m_editedPreset = KEYBOARD2;
    for (int32_t preset = PAD1; preset < KEYBOARD2; ++preset)
        if (name == CONTROLLER_ROWS[preset])
            m_editedPreset = preset;
    // A capture of the old list's row ends with it.
    m_capturingRow = nullptr;
    m_pendingKey = NO_KEY;
    FillBindingList();
}

void ControlsScreen::FillBindingList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(BINDING_LIST)));
    if (list == nullptr || m_rowTemplate == nullptr)
    {
        Varn::Log("The controls screen has no binding list or row template", VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::Vector<Varn::UtfString>& rows = GetShownRows();
    m_capturingRow = nullptr;
    m_pendingKey = NO_KEY;
    m_keylessCapture = false;
    list->SetItems(rows, rows, Varn::GuiScrollList::Template{0, m_rowTemplate});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    if (machine == nullptr)
        return;
    const PlayerKeyConfig defaults;
    const auto preset = static_cast<ControllerPreset>(m_editedPreset);
    const bool pad = IsPadPreset(m_editedPreset);
    const PlayerKeyConfig& edited = m_editedCopy.GetKeyConfig();
    for (const Varn::UtfString& row : rows)
    {
        Varn::GuiNavNode* node = machine->FindNode(row);
        if (node == nullptr)
            continue;
        if (auto* label = dynamic_cast<Varn::GuiTextLine*>(node->GetItem().GetItem(ROW_LABEL)))
            label->SetText(row);
        const Varn::Vector<GameInputCode> codes = GetRowInputCodes(row);
        if (codes.empty())
        {
            node->SetListener(m_buttonListener.get());
            continue;
        }
        const Varn::Vector<Varn::KeyCode> keys = edited.GetKeysForCode(preset, codes.front(), false);
        if (keys.empty())
            continue;
        const Varn::Vector<Varn::KeyCode> defaultKeys = defaults.GetKeysForCode(preset, codes.front(), false);
        // Without a default key for the action the row counts as changed.
        const bool hasDefault = !defaultKeys.empty();
        const Varn::KeyCode lastDefault = hasDefault ? defaultKeys.back() : NO_KEY;
        const Varn::KeyCode firstDefault = hasDefault ? defaultKeys.front() : NO_KEY;
        bool anyStick = false;
        for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
        {
            Varn::GuiTextLine* text = FindKeyText(*node, state);
            if (text == nullptr)
                continue;
            if (pad && row == SHOOT_ROW)
            {
                for (const Varn::KeyCode key : keys)
                    if (!IsStickKey(key))
                    {
                        text->SetText(KeyMarkup(key));
                        if (!hasDefault || key != lastDefault)
                            ArmRestorePopup();
                    }
            }
            else if (pad && row == AIM_SHOOT_ROW)
            {
                for (const Varn::KeyCode key : keys)
                    if (IsStickKey(key))
                    {
                        anyStick = true;
                        text->SetText(KeyMarkup(key));
                        // The stick is compared with the default stick of
                        // the action, not with its last default button.
                        Varn::KeyCode defaultStick = NO_KEY;
                        for (const Varn::KeyCode candidate : defaultKeys)
                            if (IsStickKey(candidate))
                                defaultStick = candidate;
                        if (defaultStick != NO_KEY && key != defaultStick)
                            ArmRestorePopup();
                    }
            }
            else
            {
                text->SetText(KeyMarkup(keys.front()));
                if (!hasDefault || keys.front() != firstDefault)
                    ArmRestorePopup();
            }
        }
        // A pad shoots with the right stick when the action has no stick
        // yet: bound at the next update as if the player had chosen it.
        if (pad && row == AIM_SHOOT_ROW && !anyStick)
        {
            m_capturingRow = node;
            m_pendingKey = PAD_RIGHT_THUMB;
            m_keylessCapture = true;
        }
        node->SetListener(m_buttonListener.get());
    }
}

void ControlsScreen::ArmRestorePopup()
{
    if (m_restorePopupArmed)
        return;
    if (auto* restore = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(RESTORE_BUTTON))))
        restore->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/declain_changes");
    m_restorePopupArmed = true;
}

bool ControlsScreen::OnRowPressed(Varn::GuiNavNode& node, int32_t targetState)
{
    if (targetState != Varn::GUI_NAV_STATE_ACTIVE_SELECTED)
        return true;
    const Varn::UtfString& row = node.GetItem().GetName();
    if (IsPadPreset(m_editedPreset) && (row == MOVE_ROW || row == AIM_SHOOT_ROW))
    {
        // The stick rows take no key: each press moves the action to the
        // other stick.
        const Varn::GuiTextLine* text = FindKeyText(node, BUTTON_STATE_NAMES[0]);
        const bool onLeft = text != nullptr && text->GetContent() == KeyMarkup(PAD_LEFT_THUMB);
        m_pendingKey = onLeft ? PAD_RIGHT_THUMB : PAD_LEFT_THUMB;
        m_capturingRow = &node;
        m_keylessCapture = true;
        return true;
    }
    m_capturingRow = &node;
    m_keylessCapture = false;
    return true;
}

void ControlsScreen::OnKeyPressed(Varn::KeyCode code)
{
    // A stick chosen by the row itself waits for no key.
    if (m_capturingRow == nullptr || m_keylessCapture)
        return;
    const bool padKey = code >= FIRST_PAD_KEY && code <= LAST_PAD_KEY;
    if (padKey == IsPadPreset(m_editedPreset))
    {
        m_pendingKey = code;
        return;
    }
    if (code != ESCAPE_KEY && code != PAD_START)
        return;
    StopCapture(false);
}

void ControlsScreen::OnTriggerChanged(int32_t trigger)
{
    if (m_capturingRow == nullptr || m_keylessCapture || !IsPadPreset(m_editedPreset))
        return;
    m_pendingKey = trigger == 0 ? LEFT_TRIGGER : RIGHT_TRIGGER;
}

void ControlsScreen::StopCapture(bool keepActive)
{
    if (!keepActive && m_capturingRow != nullptr)
        if (auto* button = dynamic_cast<Varn::GuiButtonNode*>(m_capturingRow))
            button->SetActive(false);
    m_capturingRow = nullptr;
    m_pendingKey = NO_KEY;
    m_keylessCapture = false;
    m_swallowInput = !keepActive;
}

void ControlsScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    m_binder->DispatchEvents();
    if (m_controllerRowPending)
    {
        m_controllerRowPending = false;
        auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(CONTROLLER_LIST)));
        Varn::GuiNavMachine* machine = list != nullptr ? list->GetListMachine() : nullptr;
        if (Varn::GuiNavNode* shown = machine != nullptr ? machine->FindNode(GetControllerRow(m_editedPreset)) : nullptr)
        {
            machine->SelectNode(shown);
            list->ScrollToSelection();
        }
    }
    if (m_confirmRequested)
    {
        if (GetMenu() != nullptr)
            GetMenu()->Back();
        return;
    }
    if (m_capturingRow != nullptr && m_pendingKey != NO_KEY)
        ApplyPendingKey();
}

void ControlsScreen::ApplyPendingKey()
{
    ArmRestorePopup();
    Varn::GuiNavNode& row = *m_capturingRow;
    Varn::GuiTextLine* neutral = FindKeyText(row, BUTTON_STATE_NAMES[0]);
    if (neutral == nullptr)
    {
        StopCapture(true);
        return;
    }
    const Varn::KeyCode key = m_pendingKey;
    if (IsPadPreset(m_editedPreset) && IsStickKey(key))
        SwapStickRows(neutral->GetContent(), key);
    for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
        if (Varn::GuiTextLine* text = FindKeyText(row, state))
            text->SetText(KeyMarkup(key));
    BindRow(row.GetItem().GetName(), key);
    if (Varn::enable_logs)
        Varn::Log(Varn::UtfString::Format("ControlsScreen: %s bound to key %d in preset %d",
                                          row.GetItem().GetName().c_str(), static_cast<int>(key),
                                          static_cast<int>(m_editedPreset))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    // No captured key made this binding (the stick of a pad's stick row):
    // there is no key press to keep from the menu, the next input is the player's.
    const bool keyless = m_keylessCapture;
    StopCapture(false);
    if (keyless)
        m_swallowInput = false;
}

void ControlsScreen::BindRow(const Varn::UtfString& row, Varn::KeyCode key)
{
    const auto preset = static_cast<ControllerPreset>(m_editedPreset);
    for (const GameInputCode code : GetRowInputCodes(row))
        m_editedCopy.GetKeyConfig().BindCodeToKey(preset, code, key);
}

void ControlsScreen::SwapStickRows(const Varn::UtfString& oldLabel, Varn::KeyCode newKey)
{
    const Varn::KeyCode oldKey = KeyOfMarkup(oldLabel);
    const Varn::UtfString newMarkup = KeyMarkup(newKey);
    Varn::GuiNavMachine* machine = BindingMachine();
    if (machine == nullptr)
        return;
    for (const Varn::UtfString& row : GetShownRows())
    {
        Varn::GuiNavNode* node = machine->FindNode(row);
        if (node == nullptr)
            continue;
        bool matched = false;
        for (const Varn::UtfString& state : BUTTON_STATE_NAMES)
        {
            Varn::GuiTextLine* text = FindKeyText(*node, state);
            if (text == nullptr)
                continue;
            if (text->GetContent() != newMarkup)
                break;
            text->SetText(oldLabel);
            matched = true;
        }
        if (matched)
            BindRow(row, oldKey);
    }
}

bool ControlsScreen::OnInput(Varn::GuiInputCode /*code*/, const Varn::GuiInputDevice& /*device*/)
{
    if (m_capturingRow == nullptr && !m_swallowInput)
        return false;
    m_swallowInput = false;
    return true;
}

void ControlsScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || GetMenu() == nullptr)
        return;
    const Varn::UtfString& name = item->GetName();
    if (name == "button_confirm")
    {
        m_confirmRequested = true;
        ApplyBindings();
    }
    else if (name == "button_back")
        GetMenu()->Back();
    else if (name == RESTORE_BUTTON)
        RestoreDefaults();
}

void ControlsScreen::RestoreDefaults()
{
    PlayerKeyConfig defaults;
    m_editedCopy.SetControllerPresets(defaults);
    m_restorePopupArmed = false;
    FillBindingList();
    // Filling may have armed it again (a pad's stick rule); the restore
    // itself asks nothing next time unless a key changes.
    m_restorePopupArmed = false;
    if (auto* restore = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(RESTORE_BUTTON))))
        restore->SetPopup("", "", "");
}

void ControlsScreen::ApplyBindings()
{
    m_players.Lock();
    if (m_players.GetCount() == 2)
    {
        for (size_t i = 0; i < m_players.GetCount(); ++i)
        {
            const PlayerInfo* other = m_players.GetPlayer(i);
            if (other == nullptr || other->IsLeading())
                continue;
            PlayerInfo copy = *other;
            copy.SetControllerPresets(m_editedCopy.GetKeyConfig());
            m_players.RemovePlayer(copy.GetUserId());
            m_players.AddPlayer(copy);
            break;
        }
    }
    // The bindings go onto the record as it stands now: whatever else
    // changed in it while the screen was shown is kept.
    PlayerInfo stored = m_editedCopy;
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
    {
        stored = *leading;
        stored.SetControllerPresets(m_editedCopy.GetKeyConfig());
    }
    m_players.UpdatePlayer(stored);
    SaveUtils::StoreConfig(m_stateNode, Varn::UserWithAttributes(stored.GetUser()));
    SaveUtils::StorePlayerInfo(m_stateNode, stored);
    m_stateNode.Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeControlerMsg(
                                               stored.id, stored.GetControllerPreset())));
    if (Varn::enable_logs)
        Varn::Log(Varn::UtfString::Format("ControlsScreen: ChangeControlerMsg for player %llu, preset %d",
                                          static_cast<unsigned long long>(stored.id),
                                          static_cast<int>(stored.GetControllerPreset()))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    m_players.Unlock();
}

void ControlsScreen::OnLeave()
{
    if (m_binderAdded)
        if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
            application->RemoveInputListener(m_binder.get());
    m_binderAdded = false;
    m_capturingRow = nullptr;
    m_pendingKey = NO_KEY;
    const int32_t platform = TarvikApp::GetPlatform();
    if (GetMenu() == nullptr || (platform != 2 && platform != 5))
        return;
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const Varn::Vector<Varn::ControllerId> devices =
        leading != nullptr ? leading->GetDevices() : Varn::Vector<Varn::ControllerId>();
    m_players.Unlock();
    for (const Varn::ControllerId& device : devices)
    {
        Varn::GuiInputDevice gui;
        gui.m_type = device.type;
        gui.m_id = device.value;
        GetMenu()->AddInputDevice(gui);
    }
}

void ControlsScreen::OnChangeControler(ChangeControlerMsg& message)
{
    UpdateActionVariables(message.m_preset);
}

void ControlsScreen::UpdateActionVariables(int32_t preset)
{
    Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    if (dictionary == nullptr)
        return;
    // The bindings are copied while the collection is held: another thread
    // may replace the record as soon as it is free.
    m_players.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const bool found = leading != nullptr;
    const PlayerKeyConfig config = found ? leading->GetKeyConfig() : PlayerKeyConfig(PlayerKeyConfig::EmptyTag());
    const ControllerPreset ownPreset = found ? leading->GetControllerPreset() : PAD1;
    m_players.Unlock();
    if (!found)
        return;

    const auto keys = [&config, preset](GameInputCode code)
    { return config.GetKeysForCode(static_cast<ControllerPreset>(preset), code, false); };
    if (const Varn::Vector<Varn::KeyCode> shoot = keys(INPUT_SHOOT); !shoot.empty())
        DefineVariable(*dictionary, "action_shoot", KeyImage(shoot.front()));

    const bool hasMove = dictionary->HasVariable("action_move");
    const Varn::UtfString move = hasMove ? dictionary->GetVariable("action_move") : Varn::UtfString();
    if (IsPadPreset(preset))
    {
        const Varn::UtfString form = "<img=\"${action_move_pad}\">";
        if (!hasMove || move != form)
        {
            dictionary->SetOrAddVariable("action_move", form);
            if (const Varn::Vector<Varn::KeyCode> left = keys(INPUT_MOVE_LEFT); !left.empty())
                DefineVariable(*dictionary, "action_move_pad", KeyImage(left.back()));
        }
    }
    else
    {
        const Varn::UtfString form = "<img=\"${action_move_left}\"><img=\"${action_move_right}\">"
                                     "<img=\"${action_move_forward}\"><img=\"${action_move_backward}\">";
        if (!hasMove || move != form)
        {
            dictionary->SetOrAddVariable("action_move", form);
            const struct
            {
                const char* name;
                GameInputCode code;
            } moves[] = {{"action_move_left", INPUT_MOVE_LEFT},
                         {"action_move_right", INPUT_MOVE_RIGHT},
                         {"action_move_forward", INPUT_MOVE_UP},
                         {"action_move_backward", INPUT_MOVE_DOWN}};
            for (const auto& entry : moves)
                if (const Varn::Vector<Varn::KeyCode> bound = keys(entry.code); !bound.empty())
                    DefineVariable(*dictionary, entry.name, KeyImage(bound.back()));
        }
    }

    const struct
    {
        const char* name;
        GameInputCode code;
        // Without a key the refresh ends here.
        bool required;
    } actions[] = {{"action_charge", INPUT_CHARGE, false},
                   {"action_build", INPUT_BUILD, true},
                   {"action_cancel", INPUT_CANCEL, false},
                   {"action_switch", INPUT_SWITCH, true},
                   {"action_pause", INPUT_PAUSE, false},
                   {"action_weapon1", INPUT_WEAPON_1, false},
                   {"action_weapon2", INPUT_WEAPON_2, false},
                   {"action_weapon3", INPUT_WEAPON_3, false},
                   {"action_weapon4", INPUT_WEAPON_4, true},
                   {"action_previous_weapon", INPUT_PREV_WEAPON, false},
                   {"action_next_weapon", INPUT_NEXT_WEAPON, false},
                   {"action_connector", INPUT_CONNECTOR, false},
                   {"action_aim", INPUT_AIM_X, false},
                   {"action_wave", INPUT_WAVE, false},
                   {"action_rewind", INPUT_REWIND, false}};
    for (const auto& action : actions)
    {
        const Varn::Vector<Varn::KeyCode> bound = keys(action.code);
        if (bound.empty())
        {
            if (action.required)
                return;
            continue;
        }
        DefineVariable(*dictionary, action.name, KeyImage(bound.back()));
    }
    const Varn::Vector<Varn::KeyCode> rewind = config.GetKeysForCode(ownPreset, INPUT_REWIND, false);
    if (!rewind.empty())
        DefineVariable(*dictionary, "action_fast_forward", KeyImage(rewind.back()));
}

// ---- the layout pictures ------------------------------------------------------------------------

void ControlsLayoutScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || GetMenu() == nullptr)
        return;
    if (item->GetName() == "button_back")
        GetMenu()->Back();
    else
        GetMenu()->ShowScreen(ControlsScreen::NAME);
}
} // namespace Tarvik
