#pragma once
// The navigation node base: one node of a screen's navigation, bound to the
// GUI group at its path. Nodes show their state as one visible child of
// their group ("neutral", "neutral_selected", ...), and every change of
// state plays named events: an event starts the node's script for it, plays
// the GUI manager's default effect and tells the machine's owner.
//
// Nodes live on the thread that updates their screen's GUI and take no lock.
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/GuiUtils.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiGroup;
class GuiItem;
class GuiNavMachine;
class GuiNavNode;
class GuiNavNodeDef;
struct GuiTransformList;

// The 24 node events; the numbers index the GUI event names ("OnEnable" ...
// "invalidEvent") that are also the event keys of node scripts.
using GuiNavEvent = GuiEvent;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENABLE = 0;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_DISABLE = 1;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_SELECT = 2;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_DESELECT = 3;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE = 4;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE = 5;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_NEGATIVE = 6;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_DISABLED_ACTIVATE_NEGATIVE = 7;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE = 8;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENTER_NEUTRAL = 9;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_EXIT_NEUTRAL = 10;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENTER_NEUTRAL_SELECTED = 11;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_EXIT_NEUTRAL_SELECTED = 12;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENTER_ACTIVE = 13;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_EXIT_ACTIVE = 14;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENTER_ACTIVE_SELECTED = 15;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_EXIT_ACTIVE_SELECTED = 16;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENTER_DISABLED = 17;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_EXIT_DISABLED = 18;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_ENTER_DISABLED_SELECTED = 19;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_EXIT_DISABLED_SELECTED = 20;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_SHOW = 21;
constexpr GuiNavEvent GUI_NAV_EVENT_ON_HIDE = 22;
// The transition tables' "no event"; never played.
constexpr GuiNavEvent GUI_NAV_EVENT_NONE = 23;

// Node state bits. Six-state nodes (button, tab header) use all six; the
// four-state nodes (scroll list, slider, tab) use 1 to 8 with 4 and 8 as
// their disabled states.
constexpr int32_t GUI_NAV_STATE_NEUTRAL = 1;
constexpr int32_t GUI_NAV_STATE_NEUTRAL_SELECTED = 2;
constexpr int32_t GUI_NAV_STATE_ACTIVE = 4;
constexpr int32_t GUI_NAV_STATE_ACTIVE_SELECTED = 8;
constexpr int32_t GUI_NAV_STATE_DISABLED = 16;
constexpr int32_t GUI_NAV_STATE_DISABLED_SELECTED = 32;
constexpr int32_t GUI_NAV_STATE4_DISABLED = 4;
constexpr int32_t GUI_NAV_STATE4_DISABLED_SELECTED = 8;

// Screen code's view of its nodes. Nodes never own their listener.
class GuiEventListener
{
public:
    virtual ~GuiEventListener() = default;
    virtual void OnSelected(GuiNavNode& node, bool selected)
    {
        (void)node;
        (void)selected;
    }
    virtual void OnRefresh() {}
};

class GuiButtonEventListener : public GuiEventListener
{
public:
    // Asked before a button activates towards targetState; false refuses
    // (the input still counts as consumed).
    virtual bool OnAccept(GuiNavNode& node, int32_t targetState, const GuiInputDevice& device)
    {
        (void)node;
        (void)targetState;
        (void)device;
        return true;
    }
    virtual void OnEnabled(GuiNavNode& node) { (void)node; }
    virtual void OnDisabled(GuiNavNode& node) { (void)node; }
};

class GuiNavNode
{
public:
    // The group and the machine outlive the node; the definition is copied.
    GuiNavNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine);
    virtual ~GuiNavNode();
    GuiNavNode(const GuiNavNode&) = delete;
    GuiNavNode& operator=(const GuiNavNode&) = delete;

    // True when the node consumed the input.
    virtual bool OnInput(GuiInputCode code, const GuiInputDevice& device) = 0;
    // True when the node consumed the pointer move / the wheel.
    virtual bool OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view);
    virtual bool OnWheel(int16_t delta, const GuiTransformList& view);
    // Shows the node's current state; the base tells the listener, takes the
    // default-effects flag from the definition and plays "OnShow".
    virtual void RefreshState();
    virtual bool HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const;
    // True when the selection changed.
    virtual bool SetSelected(bool selected);
    // Whether the node can show the state it would take when selected.
    virtual bool IsCurrentStateDefined(bool forSelection) const;

    // The node's script of the event (not for "OnShow"/"OnHide"), the GUI
    // manager's default effect (when on), then the owner's OnNavEvent.
    void PlayEvent(GuiNavEvent event);
    // Only the GUI manager's default effect, when default effects are on.
    void PlayDefaultEffect(GuiNavEvent event);
    // The dotted path of the node's group below relativeTo.
    UtfString GetPath(const GuiItem* relativeTo) const;
    // The scroll list's view focus moved onto / off this node.
    void FocusGain();
    void FocusLost();

    // "button" ... "exit"; a type of 6 or more is a failed check.
    static const UtfString& GetNodeTypeName(int32_t type);
    // The six-state names of single bits, "INVALID_STATE" otherwise.
    static const UtfString& GetStateName(int32_t state);
    // 1<->2, 4<->8, 16<->32, 0 -> 2, anything else 0.
    static int32_t GetSelectedState(int32_t state);

    int32_t GetType() const;
    // The node's key in its navigation block.
    const UtfString& GetName() const;
    const GuiNavNodeDef& GetDefinition() const { return *m_def; }
    GuiGroup& GetItem() const { return *m_item; }
    GuiNavMachine& GetMachine() const { return *m_machine; }
    GuiEventListener* GetListener() const { return m_listener; }
    void SetListener(GuiEventListener* listener) { m_listener = listener; }
    bool HasDefaultEffects() const { return m_defaultEffects; }
    // Screens that restyle their nodes switch the default effects off meanwhile.
    void SetDefaultEffects(bool on) { m_defaultEffects = on; }

protected:
    // Default effect and owner notice of "OnShow" (no script).
    void NotifyShown();

    GuiGroup* m_item;
    GuiNavMachine* m_machine;
    GuiEventListener* m_listener;
    bool m_defaultEffects;
    SharedPtr<GuiNavNodeDef> m_def;
};

// The common part of the nodes that show states: flags, the state shown,
// the states their group has children for, and the state machine with its
// event tables. Each node kind belongs to one family of states.
class GuiNavStateNode : public GuiNavNode
{
public:
    enum Family : int32_t
    {
        SIX_STATES = 0,
        FOUR_STATES = 1
    };

    // The tables of a family; GUI_NAV_EVENT_NONE where a pair has no event.
    static GuiNavEvent GetTransitionEvent(Family family, int32_t from, int32_t to);
    // An unknown state logs "ERROR: Looking for invalid event" and gives
    // "OnEnterDisabled" / "OnExitNeutral".
    static GuiNavEvent GetEnterEvent(Family family, int32_t state);
    static GuiNavEvent GetExitEvent(Family family, int32_t state);
    // The child name of a state bit of the family, empty for none.
    static const UtfString& GetFamilyStateName(Family family, int32_t state);

    // Before the first refresh only records the state. Afterwards a state
    // without a child is refused (false) with the current state's own
    // transition event; otherwise plays exit, transition and enter events
    // around showing the new state.
    bool ChangeState(int32_t newState);
    // Shows the state's child in place of the shown one; nothing for a
    // state the group has no child for.
    void ShowState(int32_t state);
    // The common refresh: the state from the flags when still 0, exactly
    // its child shown, then the base refresh.
    void RefreshState() override;

    Family GetFamily() const { return m_family; }
    int32_t GetState() const { return m_state; }
    int32_t GetShownState() const { return m_shownState; }
    uint16_t GetAvailableStates() const { return m_availableStates; }
    uint16_t GetDefinedStates() const { return m_definedStates; }
    bool IsEnabled() const { return m_enabled; }
    bool IsSelected() const { return m_selected; }

protected:
    GuiNavStateNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine, Family family);
    // The state the flags give, used while m_state is 0; this one is the
    // four-state family's.
    virtual int32_t GetStateFromFlags() const;
    // Whether the selected counterpart of the state (neutral before the
    // first refresh) has a child.
    bool IsSelectedStateDefined() const;
    // The hit test of the shown state's child, or of the group when none is shown.
    bool HitTestShownState(const Math::Vector2<float>& position, const GuiTransformList& view) const;
    // The button listener's OnEnabled or OnDisabled, when the listener is one.
    void TellEnabled(bool enabled);
    GuiItem* FindStateChild(int32_t state) const;
    bool IsDefined(int32_t state) const { return state > 0 && (m_definedStates & state) != 0; }

    Family m_family;
    bool m_enabled;
    bool m_selected;
    int32_t m_state;
    int32_t m_shownState;
    uint16_t m_availableStates;
    uint16_t m_definedStates;
};
} // namespace Varn
