#include "varn/gui/navigation/GuiNavNode.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
namespace
{
constexpr int32_t STATE_BITS = 16;

// Rows: from-state position (bit index); columns: to-state position.
constexpr GuiNavEvent N = GUI_NAV_EVENT_NONE;
constexpr GuiNavEvent SIX_TRANSITIONS[6][6] = {
    // to: 1, 2, 4, 8, 16, 32
    {N, GUI_NAV_EVENT_ON_SELECT, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE, N, GUI_NAV_EVENT_ON_DISABLE, N},
    {GUI_NAV_EVENT_ON_DESELECT, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE, N,
     GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE, GUI_NAV_EVENT_ON_DISABLE, GUI_NAV_EVENT_ON_DISABLE},
    {GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE, N, N, GUI_NAV_EVENT_ON_SELECT, GUI_NAV_EVENT_ON_DISABLE, N},
    {N, GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE, GUI_NAV_EVENT_ON_DESELECT,
     GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_NEGATIVE, GUI_NAV_EVENT_ON_DISABLE, GUI_NAV_EVENT_ON_DISABLE},
    {GUI_NAV_EVENT_ON_ENABLE, N, GUI_NAV_EVENT_ON_ENABLE, N, N, GUI_NAV_EVENT_ON_SELECT},
    {N, GUI_NAV_EVENT_ON_ENABLE, N, GUI_NAV_EVENT_ON_ENABLE, GUI_NAV_EVENT_ON_DESELECT,
     GUI_NAV_EVENT_ON_DISABLED_ACTIVATE_NEGATIVE},
};

// A disabled four-state node leaves its disabled state by selection events.
constexpr GuiNavEvent FOUR_TRANSITIONS[4][4] = {
    // to: 1, 2, 4, 8
    {N, GUI_NAV_EVENT_ON_SELECT, GUI_NAV_EVENT_ON_DISABLE, N},
    {GUI_NAV_EVENT_ON_DESELECT, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE, N, GUI_NAV_EVENT_ON_DISABLE},
    {GUI_NAV_EVENT_ON_SELECT, N, N, GUI_NAV_EVENT_ON_SELECT},
    {N, GUI_NAV_EVENT_ON_DESELECT, GUI_NAV_EVENT_ON_DESELECT, GUI_NAV_EVENT_ON_DISABLED_ACTIVATE_NEGATIVE},
};

constexpr GuiNavEvent SIX_ENTER[6] = {
    GUI_NAV_EVENT_ON_ENTER_NEUTRAL,  GUI_NAV_EVENT_ON_ENTER_NEUTRAL_SELECTED,
    GUI_NAV_EVENT_ON_ENTER_ACTIVE,   GUI_NAV_EVENT_ON_ENTER_ACTIVE_SELECTED,
    GUI_NAV_EVENT_ON_ENTER_DISABLED, GUI_NAV_EVENT_ON_ENTER_DISABLED};
constexpr GuiNavEvent SIX_EXIT[6] = {GUI_NAV_EVENT_ON_EXIT_NEUTRAL,  GUI_NAV_EVENT_ON_EXIT_NEUTRAL_SELECTED,
                                     GUI_NAV_EVENT_ON_EXIT_ACTIVE,   GUI_NAV_EVENT_ON_EXIT_ACTIVE_SELECTED,
                                     GUI_NAV_EVENT_ON_EXIT_DISABLED, GUI_NAV_EVENT_ON_EXIT_DISABLED};
constexpr GuiNavEvent FOUR_ENTER[4] = {GUI_NAV_EVENT_ON_ENTER_NEUTRAL,
                                       GUI_NAV_EVENT_ON_ENTER_NEUTRAL_SELECTED,
                                       GUI_NAV_EVENT_ON_ENTER_DISABLED, GUI_NAV_EVENT_ON_ENTER_DISABLED};
constexpr GuiNavEvent FOUR_EXIT[4] = {GUI_NAV_EVENT_ON_EXIT_NEUTRAL, GUI_NAV_EVENT_ON_EXIT_NEUTRAL_SELECTED,
                                      GUI_NAV_EVENT_ON_EXIT_DISABLED, GUI_NAV_EVENT_ON_EXIT_DISABLED};

const UtfString FOUR_STATE_NAMES[4] = {"neutral", "neutral_selected", "disabled", "disabled_selected"};
const UtfString NO_NAME;

int32_t StateCount(GuiNavStateNode::Family family)
{
    return family == GuiNavStateNode::SIX_STATES ? 6 : 4;
}

// The bit position of a single state bit of the family, -1 for anything else.
int32_t StatePosition(GuiNavStateNode::Family family, int32_t state)
{
    for (int32_t i = 0; i < StateCount(family); ++i)
    {
        if (state == (1 << i))
            return i;
    }
    return -1;
}
// The enter or exit event of a state from the family's table; fallback
// (logged) for a value that is no state of the family.
GuiNavEvent StateEvent(GuiNavStateNode::Family family, int32_t state, const GuiNavEvent (&six)[6],
                       const GuiNavEvent (&four)[4], GuiNavEvent fallback)
{
    const int32_t position = StatePosition(family, state);
    if (position < 0)
    {
        GuiUtils::LogOptional("ERROR: Looking for invalid event", VARN_SOURCE, __LINE__);
        return fallback;
    }
    return family == GuiNavStateNode::SIX_STATES ? six[position] : four[position];
}
} // namespace

// ---------------------------------------------------------------- base

GuiNavNode::GuiNavNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine)
    : m_item(&item), m_machine(&machine), m_listener(nullptr), m_defaultEffects(true),
      m_def(definition.Clone())
{
}

GuiNavNode::~GuiNavNode() = default;

bool GuiNavNode::OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    (void)position;
    (void)view;
    return false;
}

bool GuiNavNode::OnWheel(int16_t delta, const GuiTransformList& view)
{
    (void)delta;
    (void)view;
    return false;
}

void GuiNavNode::RefreshState()
{
    if (m_listener != nullptr)
        m_listener->OnRefresh();
    NotifyShown();
}

bool GuiNavNode::HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const
{
    (void)position;
    (void)view;
    return false;
}

bool GuiNavNode::SetSelected(bool selected)
{
    (void)selected;
    return false;
}

bool GuiNavNode::IsCurrentStateDefined(bool forSelection) const
{
    (void)forSelection;
    return false;
}

void GuiNavNode::NotifyShown()
{
    m_defaultEffects = m_def->GetDefaultEffects();
    // "OnShow" starts no node script: the item's own show script runs.
    PlayEvent(GUI_NAV_EVENT_ON_SHOW);
}

void GuiNavNode::PlayEvent(GuiNavEvent event)
{
    if (event >= GUI_NAV_EVENT_NONE)
        return;
    if (event != GUI_NAV_EVENT_ON_SHOW && event != GUI_NAV_EVENT_ON_HIDE)
    {
        if (const GuiScriptDef* script = m_def->GetScripts().Find(IdString(GuiEventName(event))))
            m_item->RunEventScript(*script);
    }
    PlayDefaultEffect(event);
    m_machine->GetOwner().OnNavEvent(m_item, event);
}

void GuiNavNode::PlayDefaultEffect(GuiNavEvent event)
{
    if (!m_defaultEffects || event >= GUI_NAV_EVENT_NONE)
        return;
    if (GuiManager* gui = GuiManager::Instance())
        gui->PlayDefaultEffect(event, *m_item);
}

UtfString GuiNavNode::GetPath(const GuiItem* relativeTo) const
{
    return m_item->GetPath(relativeTo);
}

void GuiNavNode::FocusGain()
{
    if (m_listener == nullptr)
        return;
    GuiUtils::LogOptional("FocusGain: " + m_item->GetName(), VARN_SOURCE, __LINE__);
    m_listener->OnSelected(*this, true);
}

void GuiNavNode::FocusLost()
{
    if (m_listener == nullptr)
        return;
    GuiUtils::LogOptional("FocusLost: " + m_item->GetName(), VARN_SOURCE, __LINE__);
    m_listener->OnSelected(*this, false);
}

const UtfString& GuiNavNode::GetNodeTypeName(int32_t type)
{
    VARN_CHECK_TEXT(type >= 0 && type < GUI_NAV_NODE_COUNT, "nodeType < GUI_NAV_NODE_COUNT", __LINE__);
    return GuiNavNodeDef::TypeName(static_cast<uint8_t>(type >= 0 && type < GUI_NAV_NODE_COUNT ? type : 0));
}

const UtfString& GuiNavNode::GetStateName(int32_t state)
{
    return GuiButtonStateName(state > 0 && state <= 0xFFFF ? static_cast<GuiButtonState>(state) : 0);
}

int32_t GuiNavNode::GetSelectedState(int32_t state)
{
    switch (state)
    {
    case 0:
        return GUI_NAV_STATE_NEUTRAL_SELECTED;
    case GUI_NAV_STATE_NEUTRAL:
        return GUI_NAV_STATE_NEUTRAL_SELECTED;
    case GUI_NAV_STATE_NEUTRAL_SELECTED:
        return GUI_NAV_STATE_NEUTRAL;
    case GUI_NAV_STATE_ACTIVE:
        return GUI_NAV_STATE_ACTIVE_SELECTED;
    case GUI_NAV_STATE_ACTIVE_SELECTED:
        return GUI_NAV_STATE_ACTIVE;
    case GUI_NAV_STATE_DISABLED:
        return GUI_NAV_STATE_DISABLED_SELECTED;
    case GUI_NAV_STATE_DISABLED_SELECTED:
        return GUI_NAV_STATE_DISABLED;
    default:
        return 0;
    }
}

int32_t GuiNavNode::GetType() const
{
    return m_def->GetType();
}

const UtfString& GuiNavNode::GetName() const
{
    return m_def->GetName();
}

// ---------------------------------------------------------------- state nodes

GuiNavStateNode::GuiNavStateNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine,
                                 Family family)
    : GuiNavNode(definition, item, machine), m_family(family), m_enabled(true), m_selected(false), m_state(0),
      m_shownState(0), m_availableStates(0), m_definedStates(0)
{
    for (int32_t i = 0; i < StateCount(family); ++i)
    {
        if (item.FindChild(IdString(GetFamilyStateName(family, 1 << i))) != nullptr)
            m_availableStates = static_cast<uint16_t>(m_availableStates | (1 << i));
    }
    m_definedStates = m_availableStates;
}

GuiNavEvent GuiNavStateNode::GetTransitionEvent(Family family, int32_t from, int32_t to)
{
    const int32_t row = StatePosition(family, from);
    const int32_t column = StatePosition(family, to);
    if (row < 0 || column < 0)
        return GUI_NAV_EVENT_NONE;
    return family == SIX_STATES ? SIX_TRANSITIONS[row][column] : FOUR_TRANSITIONS[row][column];
}

GuiNavEvent GuiNavStateNode::GetEnterEvent(Family family, int32_t state)
{
    return StateEvent(family, state, SIX_ENTER, FOUR_ENTER, GUI_NAV_EVENT_ON_ENTER_DISABLED);
}

GuiNavEvent GuiNavStateNode::GetExitEvent(Family family, int32_t state)
{
    return StateEvent(family, state, SIX_EXIT, FOUR_EXIT, GUI_NAV_EVENT_ON_EXIT_NEUTRAL);
}

const UtfString& GuiNavStateNode::GetFamilyStateName(Family family, int32_t state)
{
    const int32_t position = StatePosition(family, state);
    if (position < 0)
        return NO_NAME;
    return family == SIX_STATES ? GuiButtonStateNameAt(static_cast<uint32_t>(position))
                                : FOUR_STATE_NAMES[position];
}

int32_t GuiNavStateNode::GetStateFromFlags() const
{
    if (!m_enabled)
        return m_selected ? GUI_NAV_STATE4_DISABLED_SELECTED : GUI_NAV_STATE4_DISABLED;
    return m_selected ? GUI_NAV_STATE_NEUTRAL_SELECTED : GUI_NAV_STATE_NEUTRAL;
}

bool GuiNavStateNode::IsSelectedStateDefined() const
{
    return IsDefined(GetSelectedState(m_state == 0 ? GUI_NAV_STATE_NEUTRAL : m_state));
}

bool GuiNavStateNode::HitTestShownState(const Math::Vector2<float>& position,
                                        const GuiTransformList& view) const
{
    if (m_shownState != 0)
    {
        if (const GuiItem* shown = FindStateChild(m_shownState))
            return shown->HitTest(position, view);
    }
    return m_item->HitTest(position, view);
}

void GuiNavStateNode::TellEnabled(bool enabled)
{
    auto* listener = dynamic_cast<GuiButtonEventListener*>(m_listener);
    if (listener == nullptr)
        return;
    if (enabled)
        listener->OnEnabled(*this);
    else
        listener->OnDisabled(*this);
}

GuiItem* GuiNavStateNode::FindStateChild(int32_t state) const
{
    const UtfString& name = GetFamilyStateName(m_family, state);
    return name.empty() ? nullptr : m_item->FindChild(IdString(name));
}

bool GuiNavStateNode::ChangeState(int32_t newState)
{
    if (m_state == 0)
    {
        if (!IsDefined(newState))
            GuiUtils::LogOptional("Warning: using unavailabe state", VARN_SOURCE, __LINE__);
        m_state = newState;
        return true;
    }
    if (!IsDefined(newState))
    {
        // A refused activation plays the current state's activate-negative event.
        PlayEvent(GetTransitionEvent(m_family, m_state, m_state));
        return false;
    }
    PlayEvent(GetExitEvent(m_family, m_state));
    PlayEvent(GetTransitionEvent(m_family, m_state, newState));
    m_state = newState;
    ShowState(newState);
    PlayEvent(GetEnterEvent(m_family, newState));
    return true;
}

void GuiNavStateNode::ShowState(int32_t state)
{
    if (state <= 0 || (m_availableStates & state) == 0)
        return;
    if (m_shownState != 0 && m_shownState != state)
    {
        if (GuiItem* shown = FindStateChild(m_shownState))
            shown->SetVisible(false);
    }
    if (GuiItem* child = FindStateChild(state))
        child->SetVisible(true);
    m_shownState = state;
}

void GuiNavStateNode::RefreshState()
{
    if (m_state == 0)
        m_state = GetStateFromFlags();
    m_shownState = 0;
    for (int32_t bit = 0; bit < STATE_BITS; ++bit)
    {
        const int32_t state = 1 << bit;
        if ((m_availableStates & state) == 0)
            continue;
        GuiItem* child = FindStateChild(state);
        if (child == nullptr)
            continue;
        child->SetVisible(state == m_state);
        if (state == m_state)
            m_shownState = state;
    }
    GuiNavNode::RefreshState();
}
} // namespace Varn
