#include "varn/gui/navigation/GuiSliderNode.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

#include <algorithm>

namespace Varn
{
namespace
{
constexpr GuiInputCode SLIDER_INPUT_RIGHT = 0;
constexpr GuiInputCode SLIDER_INPUT_LEFT = 2;
} // namespace

GuiSliderNode::GuiSliderNode(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine)
    : GuiNavStateNode(definition, item, machine, FOUR_STATES), m_bar(nullptr), m_horizontal(false),
      m_min(0.0f), m_max(1.0f), m_change(0.1f), m_value(0.0f), m_pointerValue(0.0f), m_scrollBar(*this)
{
    if (const auto* slider = dynamic_cast<const GuiSliderNodeDef*>(&definition))
    {
        m_horizontal = slider->m_horizontal;
        m_min = slider->m_min;
        m_max = slider->m_max;
        m_change = slider->m_change;
        m_value = slider->m_default;
    }
    if ((m_availableStates & GUI_NAV_STATE_NEUTRAL) == 0)
        GuiUtils::LogOptional("Slider missing neutral state: " + item.GetName(), VARN_SOURCE, __LINE__);
    m_bar = dynamic_cast<GuiBar*>(item.FindChild(IdString("bar")));
    if (m_bar == nullptr)
        GuiUtils::LogOptional("Slider missing content bar: " + item.GetName(), VARN_SOURCE, __LINE__);
    UpdateBar();
}

SharedPtr<GuiNavNode> GuiSliderNode::Create(const GuiNavNodeDef& definition, GuiGroup& item,
                                            GuiNavMachine& machine)
{
    return MakeShared<GuiSliderNode>(definition, item, machine);
}

GuiSliderEventListener* GuiSliderNode::GetSliderListener() const
{
    return dynamic_cast<GuiSliderEventListener*>(m_listener);
}

GuiInputCode GuiSliderNode::StepInput(bool next) const
{
    if (m_horizontal)
        return next ? SLIDER_INPUT_RIGHT : SLIDER_INPUT_LEFT;
    return next ? GUI_NAV_INPUT_DOWN : GUI_NAV_INPUT_UP;
}

void GuiSliderNode::UpdateBar()
{
    const float r = (m_value - m_min) / (m_max - m_min);
    if (m_bar != nullptr)
        m_bar->SetValues(Vector<float>{r, 1.0f - r});
    if (GuiSliderEventListener* listener = GetSliderListener())
        listener->OnValueChanged(*this);
    m_pointerValue = m_value;
}

void GuiSliderNode::SetValue(float value)
{
    if (value > m_max)
    {
        GuiUtils::LogOptional(
            UtfString::Format("Exceeding bar maximum value: %f changing to max: %f", value, m_max),
            VARN_SOURCE, __LINE__);
        value = m_max;
    }
    if (value < m_min)
    {
        GuiUtils::LogOptional(
            UtfString::Format("Exceeding bar minimum value: %f changing to min: %f", value, m_min),
            VARN_SOURCE, __LINE__);
        value = m_min;
    }
    m_value = value;
    UpdateBar();
}

void GuiSliderNode::SetMax(float value)
{
    m_max = value;
    m_value = std::min(m_value, value);
    UpdateBar();
}

void GuiSliderNode::SetMin(float value)
{
    m_min = value;
    m_value = std::max(m_value, value);
    UpdateBar();
}

bool GuiSliderNode::OnInput(GuiInputCode code, const GuiInputDevice& device)
{
    if (code == GUI_NAV_INPUT_TAP)
    {
        // A tap on a scroll button steps the value; that consumes the tap
        // as any other step does.
        if (m_scrollBar.m_overNext && OnInput(StepInput(true), device))
            return true;
        if (m_scrollBar.m_overPrev && OnInput(StepInput(false), device))
            return true;
        m_value = m_pointerValue;
        UpdateBar();
        PlayEvent(GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        return true;
    }
    bool increase;
    if (m_horizontal && (code == SLIDER_INPUT_LEFT || code == SLIDER_INPUT_RIGHT))
        increase = code == SLIDER_INPUT_RIGHT;
    else if (!m_horizontal && (code == GUI_NAV_INPUT_UP || code == GUI_NAV_INPUT_DOWN))
        increase = code == GUI_NAV_INPUT_UP;
    else
        return false;
    m_value = increase ? std::min(m_value + m_change, m_max) : std::max(m_value - m_change, m_min);
    // The event plays and the listener hears even when the value stays at its limit.
    PlayEvent(GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    UpdateBar();
    return true;
}

bool GuiSliderNode::OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    if (m_scrollBar.PointerTest(position, view))
        return true;
    Math::Vector2<float> local;
    if (m_bar == nullptr || !m_bar->HitTest(position, local, view))
        return false;
    const float* bounds = m_bar->GetBounds();
    const float x = m_horizontal ? (local.x - bounds[0]) / (bounds[2] - bounds[0])
                                 : (local.y - bounds[1]) / (bounds[3] - bounds[1]);
    m_pointerValue = (1.0f - x) * m_min + x * m_max;
    return true;
}

void GuiSliderNode::RefreshState()
{
    m_scrollBar.Bind(*m_machine, GetName(), *m_item);
    GuiNavStateNode::RefreshState();
}

bool GuiSliderNode::HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const
{
    return HitTestShownState(position, view);
}

bool GuiSliderNode::SetSelected(bool selected)
{
    if (selected == m_selected)
        return false;
    if (!ChangeState(GetSelectedState(m_state)))
        return false;
    m_selected = selected;
    if (m_listener != nullptr)
        m_listener->OnSelected(*this, selected);
    return true;
}

bool GuiSliderNode::IsCurrentStateDefined(bool forSelection) const
{
    (void)forSelection;
    return IsSelectedStateDefined();
}

bool GuiSliderNode::ScrollBar::OnScrollButton(bool next)
{
    const GuiInputDevice keyboard{0, 0};
    return m_list->OnInput(m_list->StepInput(next), keyboard);
}
} // namespace Varn
