#pragma once
// The pair of scroll buttons that scroll lists, sliders and tabs may carry:
// the children "scroll_button_1" (previous) and "scroll_button_2" (next) of
// the node's group, each a button node of the machine that holds the node.
// The holder installs its own listener on them, and the pointer test gives
// them the hover highlight. The buttons and their holder are nodes of one
// machine and go together.
#include "varn/gui/navigation/GuiNavMachine.h"

namespace Varn
{
class GuiButtonNode;

class GuiScrollButtons : public GuiNavMachineOwner
{
public:
    // Installed on both buttons: Accept on one of them is the holder's
    // OnScrollButton; any other node answers false.
    class ScrollButtonListener : public GuiButtonEventListener
    {
    public:
        explicit ScrollButtonListener(GuiScrollButtons& buttons) : m_buttons(&buttons) {}
        bool OnAccept(GuiNavNode& node, int32_t targetState, const GuiInputDevice& device) override;

    private:
        GuiScrollButtons* m_buttons;
    };

    GuiScrollButtons();
    GuiScrollButtons(const GuiScrollButtons&) = delete;
    GuiScrollButtons& operator=(const GuiScrollButtons&) = delete;

    // The nodes at path + ".scroll_button_1" and ".scroll_button_2" of the
    // machine, for those of the two children the group has, with
    // m_buttonListener as their listener.
    void Bind(GuiNavMachine& machine, const UtfString& path, const GuiGroup& group);
    // Hit-tests both buttons and selects or deselects each to match; true
    // when one of them is under the pointer.
    bool PointerTest(const Math::Vector2<float>& position, const GuiTransformList& view);
    void SetEnabled(bool enabled);
    // Accept on the next (or previous) button; the answer is the listener's.
    virtual bool OnScrollButton(bool next)
    {
        (void)next;
        return false;
    }

    GuiButtonNode* m_prevButton;
    GuiButtonNode* m_nextButton;
    bool m_overPrev;
    bool m_overNext;
    ScrollButtonListener m_buttonListener;
};
} // namespace Varn
