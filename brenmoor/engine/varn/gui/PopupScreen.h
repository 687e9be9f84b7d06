#pragma once
// The screen of a confirmation popup that a navigation button opened. A
// neutral positive or negative activation of one of its nodes answers the
// button: Accept when that node is the popup's confirmation node, Cancel
// otherwise. Its machine sits directly above the opener's machine, and a
// content id, when given, is the text of its "content" item.
#include "varn/UtfString.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/menu/Menu.h"

namespace Varn
{
class GuiNavMachine;
class GuiNavNode;

class PopupScreen : public MenuScreen
{
public:
    // name: the popup's GUI definition. The parent machine and the
    // requesting node belong to the opener, which closes the popup before
    // they go.
    PopupScreen(const UtfString& name, const UtfString& confirmationNode, const UtfString& contentId,
                GuiNavMachine* parentMachine, GuiNavNode* requestingNode, const GuiInputDevice& device);
    ~PopupScreen() override = default;

    void OnNavEvent(GuiItem* item, GuiNavEvent event) override;
    void OnEnter() override;
    void PushNavMachine() override;

    const UtfString& GetConfirmationNode() const { return m_confirmationNode; }
    const UtfString& GetContentId() const { return m_contentId; }
    GuiNavNode* GetRequestingNode() const { return m_requestingNode; }
    GuiNavMachine* GetParentMachine() const { return m_parentMachine; }
    const GuiInputDevice& GetDevice() const { return m_device; }

private:
    UtfString m_confirmationNode;
    UtfString m_contentId;
    GuiNavNode* m_requestingNode;
    GuiNavMachine* m_parentMachine;
    GuiInputDevice m_device;
};
} // namespace Varn
