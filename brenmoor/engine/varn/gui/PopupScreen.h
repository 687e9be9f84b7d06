#pragma once
// The screen of a confirmation popup that a navigation button opened. It
// turns whatever the player confirms or cancels on into one answer for the
// button: Accept only for Accept on the popup's confirmation node, Cancel
// otherwise. Its navigation sits directly above the opener's.
#include "varn/UtfString.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/menu/Menu.h"

namespace Varn
{
class GuiNavMachine;
class GuiNavNode;

class PopupScreen : public MenuScreen
{
public:
    // name: the popup's GUI definition. The parent machine and the owner
    // node belong to the opener, which outlives the popup.
    PopupScreen(const UtfString& name, const UtfString& confirmationNode, const UtfString& extra,
                GuiNavMachine* parentMachine, GuiNavNode* ownerNode, const GuiInputDevice& device);
    ~PopupScreen() override = default;

    // Activations of the popup's nodes answer the requesting node.
    void OnNavEvent(GuiItem* item, GuiNavEvent event) override;
    void ActivateNavigation() override;

    const UtfString& GetConfirmationNode() const { return m_confirmationNode; }
    const UtfString& GetExtraText() const { return m_extraText; }

private:
    UtfString m_confirmationNode;
    UtfString m_extraText;
    GuiNavNode* m_ownerNode;
    GuiNavMachine* m_parentMachine;
    GuiInputDevice m_device;
};
} // namespace Varn
