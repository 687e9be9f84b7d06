#pragma once
// The controls: three screens that only show a picture of the layout, and
// the key-binding editor. The editor lists the leading player's four
// controller presets and, for the chosen one, a row per action with the
// image of its key; pressing a row waits for a new key (a pad's move and aim
// rows toggle between the two sticks instead), restore brings back the
// default bindings, and confirm writes the bindings to the players, saves
// them and tells the game. Besides, the editor keeps the dictionary's
// "action_*" text variables equal to the leading player's key images, so
// that hints and the HUD show the keys the player really uses.
#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/input/InputListener.h"

#include <memory>

namespace Varn
{
class GuiGroupDef;
class GuiTextLine;
} // namespace Varn

namespace Tarvik
{
class ChangeControlerMsg;
class ControlsScreen;

// Captures the key for the row that waits for one. Fed by the input
// context, drained in the screen's update on the menu's thread.
class ControlsBinder : public Varn::InputListener
{
public:
    explicit ControlsBinder(ControlsScreen& screen);
    void OnButtonDown(const Varn::ControllerId& id, Varn::KeyCode code) override;
    void OnPadTrigger(const Varn::ControllerId& id, int32_t trigger, float value) override;

private:
    ControlsScreen& m_screen;
};

// Every binding row: a press starts the capture.
class ControlsButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit ControlsButtonListener(ControlsScreen& screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    ControlsScreen& m_screen;
};

// Every controller row: selecting one shows its preset.
class ControlsControlerListener : public Varn::GuiButtonEventListener
{
public:
    explicit ControlsControlerListener(ControlsScreen& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;

private:
    ControlsScreen& m_screen;
};

class ControlsScreen : public Varn::MenuScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    // No key waits to be applied.
    static constexpr Varn::KeyCode NO_KEY = 1024;

    // stateNode: the owning state's node, which sends the change of the
    // bindings to the game.
    ControlsScreen(Varn::Cms::Node& stateNode, PlayerInfoCollection& players);
    ~ControlsScreen() override;

    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;
    // The image of every bindable key.
    void CollectResources(Varn::Vector<Varn::IdString>& out) override;

    // The game input codes a binding row changes, by the row's name; none
    // for a name of no row.
    static Varn::Vector<GameInputCode> GetRowInputCodes(const Varn::UtfString& row);
    // The controller row of a preset.
    static const char* GetControllerRow(int32_t preset);

    void OnChangeControler(ChangeControlerMsg& message);
    // The "action_*" variables from the leading player's bindings in the preset.
    void UpdateActionVariables(int32_t preset);

    void FillControllerList();
    void FillBindingList();
    void ArmRestorePopup();
    void RestoreDefaults();
    void ApplyBindings();
    // The row that showed the new stick takes the edited row's old one.
    void SwapStickRows(const Varn::UtfString& oldLabel, Varn::KeyCode newKey);

    // ---- what the listeners and the binder report
    bool OnRowPressed(Varn::GuiNavNode& node, int32_t targetState);
    void OnControllerSelected(Varn::GuiNavNode& node, bool selected);
    void OnKeyPressed(Varn::KeyCode code);
    void OnTriggerChanged(int32_t trigger);

    int32_t GetEditedPreset() const { return m_editedPreset; }
    const PlayerInfo& GetEditedCopy() const { return m_editedCopy; }
    Varn::KeyCode GetPendingKey() const { return m_pendingKey; }
    Varn::GuiNavNode* GetCapturingRow() const { return m_capturingRow; }
    bool IsRestorePopupArmed() const { return m_restorePopupArmed; }
    bool IsFromPlayerSelection() const { return m_fromPlayerSelection; }
    ControlsBinder& GetBinder() { return *m_binder; }
    const Varn::Vector<Varn::UtfString>& GetShownRows() const;

private:
    static bool IsPadPreset(int32_t preset) { return preset < KEYBOARD; }
    // The row's text line of a look; null when the row has none.
    static Varn::GuiTextLine* FindKeyText(Varn::GuiNavNode& row, const Varn::UtfString& state);
    Varn::GuiNavMachine* BindingMachine() const;
    void ApplyPendingKey();
    void StopCapture(bool keepActive);
    void BindRow(const Varn::UtfString& row, Varn::KeyCode key);

    std::unique_ptr<ControlsButtonListener> m_buttonListener;
    std::unique_ptr<ControlsControlerListener> m_controlerListener;
    const Varn::GuiGroupDef* m_rowTemplate;
    int32_t m_editedPreset;
    Varn::Vector<Varn::UtfString> m_padRows;
    Varn::Vector<Varn::UtfString> m_keyboardRows;
    Varn::GuiNavNode* m_capturingRow;
    Varn::KeyCode m_pendingKey;
    std::unique_ptr<ControlsBinder> m_binder;
    PlayerInfoCollection& m_players;
    PlayerInfo m_editedCopy;
    Varn::Cms::Node& m_stateNode;
    bool m_fromPlayerSelection;
    bool m_swallowInput;
    bool m_restorePopupArmed;
    int32_t m_selectionPreset;
    bool m_confirmRequested;
    bool m_binderAdded;
    // The capturing row took a stick by itself (a press of a pad's stick
    // row, or the right stick the list gives the shoot action): no key of
    // the player's is awaited.
    bool m_keylessCapture;
    // The controller list was filled and its row of the edited preset is
    // selected at the next update.
    bool m_controllerRowPending;
};

// The pictures of the layouts: back goes back, any other button opens the
// binding editor.
class ControlsLayoutScreen : public Varn::MenuScreen
{
public:
    using Varn::MenuScreen::MenuScreen;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
};

class ControlsKeyboardScreen : public ControlsLayoutScreen
{
public:
    ControlsKeyboardScreen() : ControlsLayoutScreen("gui/menu/controls_keyboard") {}
};

class ControlsPadScreen : public ControlsLayoutScreen
{
public:
    ControlsPadScreen() : ControlsLayoutScreen("gui/menu/controls_pad") {}
};

// For pads whose face buttons are laid out otherwise.
class ControlsPadScreenAsian : public ControlsLayoutScreen
{
public:
    ControlsPadScreenAsian() : ControlsLayoutScreen("gui/menu/controls_pad_asian") {}
};
} // namespace Tarvik
