#pragma once
// The navigation machine of one screen: which of its navigation nodes is
// selected, and what a GUI input does there. Accept answers the selected
// node; the other inputs that a screen's shortcuts name answer the node they
// name; a direction moves the selection along the navigation's edges. The
// owner is told of each answer. Machines are used on the thread that owns
// their screen.
#include "varn/UtfString.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

namespace Varn
{
// The device of the stack entries that follow no particular device.
constexpr uint8_t GUI_INPUT_DEVICE_NONE = 4;

class GuiNavMachineOwner
{
public:
    virtual ~GuiNavMachineOwner() = default;
    // A node was answered by the input (its number is the event kind).
    virtual void OnNavigationEvent(const UtfString& node, GuiNavInput input)
    {
        (void)node;
        (void)input;
    }
};

class GuiNavMachine
{
public:
    // Keeps copies of the definition's navigation and shortcuts.
    GuiNavMachine(const GuiRootGroupDef& definition, GuiNavMachineOwner& owner);
    GuiNavMachine(const GuiNavMachine&) = delete;
    GuiNavMachine& operator=(const GuiNavMachine&) = delete;

    // Selects the default node (the first node when none is named).
    void Reset();
    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    const UtfString& GetSelected() const { return m_selected; }

    // False when the input did nothing: the machine is inactive, nothing is
    // selected, or neither an edge nor a shortcut goes anywhere.
    bool HandleInput(GuiNavInput input);

private:
    GuiNavigation m_navigation;
    GuiRootGroupDef::ShortcutMap m_shortcuts;
    GuiNavMachineOwner& m_owner;
    UtfString m_selected;
    bool m_active;
};
} // namespace Varn
