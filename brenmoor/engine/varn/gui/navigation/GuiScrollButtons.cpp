#include "varn/gui/navigation/GuiScrollButtons.h"

#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiButtonNode.h"

namespace Varn
{
namespace
{
GuiButtonNode* FindButton(GuiNavMachine& machine, const UtfString& path, const GuiGroup& group,
                          const char* child)
{
    if (group.FindChild(IdString(child)) == nullptr)
        return nullptr;
    return dynamic_cast<GuiButtonNode*>(machine.FindNode(path + "." + child));
}

bool HoverTest(GuiButtonNode* button, const Math::Vector2<float>& position, const GuiTransformList& view)
{
    if (button == nullptr)
        return false;
    const bool over = button->HitTest(position, view);
    button->SetSelected(over);
    return over;
}
} // namespace

GuiScrollButtons::GuiScrollButtons()
    : m_prevButton(nullptr), m_nextButton(nullptr), m_overPrev(false), m_overNext(false),
      m_buttonListener(*this)
{
}

void GuiScrollButtons::Bind(GuiNavMachine& machine, const UtfString& path, const GuiGroup& group)
{
    m_prevButton = FindButton(machine, path, group, "scroll_button_1");
    m_nextButton = FindButton(machine, path, group, "scroll_button_2");
    for (GuiButtonNode* button : {m_prevButton, m_nextButton})
    {
        if (button != nullptr)
            button->SetListener(&m_buttonListener);
    }
}

bool GuiScrollButtons::ScrollButtonListener::OnAccept(GuiNavNode& node, int32_t targetState,
                                                      const GuiInputDevice& device)
{
    (void)targetState;
    (void)device;
    if (&node == m_buttons->m_nextButton)
        return m_buttons->OnScrollButton(true);
    if (&node == m_buttons->m_prevButton)
        return m_buttons->OnScrollButton(false);
    return false;
}

bool GuiScrollButtons::PointerTest(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    m_overPrev = HoverTest(m_prevButton, position, view);
    m_overNext = HoverTest(m_nextButton, position, view);
    return m_overPrev || m_overNext;
}

void GuiScrollButtons::SetEnabled(bool enabled)
{
    for (GuiButtonNode* button : {m_prevButton, m_nextButton})
    {
        if (button != nullptr)
            button->SetEnabled(enabled);
    }
}
} // namespace Varn
