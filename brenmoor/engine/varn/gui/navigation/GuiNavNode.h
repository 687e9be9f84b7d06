#pragma once
// A navigation node of a shown screen: what Accept and Cancel do on it. A
// button with a popup opens the popup on Accept instead of acting, and then
// takes the popup's answer: Cancel closes it, Accept closes it and acts.
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/GuiUtils.h"

namespace Varn
{
class GuiItem;
class GuiNavNodeDef;
class MenuScreen;

class GuiNavNode
{
public:
    // item: the node's item in the screen's root; may be null.
    GuiNavNode(const SharedPtr<GuiNavNodeDef>& definition, MenuScreen& screen, GuiItem* item);
    virtual ~GuiNavNode() = default;
    GuiNavNode(const GuiNavNode&) = delete;
    GuiNavNode& operator=(const GuiNavNode&) = delete;

    // True when the node did something with the input.
    virtual bool Input(GuiNavInput input, const GuiInputDevice& device);

    const UtfString& GetName() const;
    const GuiNavNodeDef& GetDefinition() const { return *m_definition; }
    GuiItem* GetItem() const { return m_item; }
    MenuScreen& GetScreen() const { return m_screen; }
    bool IsPopupOpen() const { return m_popupOpen; }
    void SetPopupOpen(bool open) { m_popupOpen = open; }

private:
    SharedPtr<GuiNavNodeDef> m_definition;
    MenuScreen& m_screen;
    GuiItem* m_item;
    bool m_popupOpen;
};
} // namespace Varn
