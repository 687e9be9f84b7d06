#pragma once
// The navigation machine of one screen: it owns the screen's navigation
// nodes, remembers the selected node and the node under the pointer, and
// turns GUI input into node operations: the owner first, then shortcuts
// (select and accept), the selected node, and the walk along the edges of
// the navigation graph for directions; the pointer picks and selects, the
// wheel scrolls the hovered selection.
//
// A machine is used on the thread that updates its screen; input reaches it
// through the navigation stack, under the stack's lock.
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/GuiNavigation.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiGroup;
class GuiItem;
class GuiNavMachine;
class GuiNavNodeDef;
struct GuiTransformList;

// What a machine and its nodes tell the screen that owns them. Every
// operation has a default that does nothing.
class GuiNavMachineOwner
{
public:
    virtual ~GuiNavMachineOwner() = default;
    // Asked before shortcuts and nodes; true consumes the input.
    virtual bool OnInput(GuiInputCode code, const GuiInputDevice& device)
    {
        (void)code;
        (void)device;
        return false;
    }
    // Every event a node plays on its item.
    virtual void OnNavEvent(GuiItem* item, GuiNavEvent event)
    {
        (void)item;
        (void)event;
    }
    // A machine of the owner's selected another node: its own machine or a
    // nested one (lists and tabs hand their owner on to theirs).
    virtual void OnNodeSelected(GuiNavNode& node) { (void)node; }
    // A button with a confirmation popup was accepted.
    virtual void ShowPopup(const UtfString& popupGuiId, const UtfString& confirmationNode,
                           const UtfString& contentId, GuiNavMachine& machine, GuiNavNode& node,
                           const GuiInputDevice& device)
    {
        (void)popupGuiId;
        (void)confirmationNode;
        (void)contentId;
        (void)machine;
        (void)node;
        (void)device;
    }
    // The button whose popup is open got its answer.
    virtual void ClosePopup(GuiInputCode code, const GuiInputDevice& device)
    {
        (void)code;
        (void)device;
    }
    // Once per frame, for the top machine that takes the mouse.
    virtual void UpdatePointer() {}
};

class GuiNavMachine
{
public:
    using ShortcutMap = GuiRootGroupDef::ShortcutMap;
    // Makes one node of a kind over its group; null when it cannot.
    using NodeFactory = SharedPtr<GuiNavNode> (*)(const GuiNavNodeDef& definition, GuiGroup& group,
                                                  GuiNavMachine& machine);

    // Copies the navigation and the shortcuts and builds the nodes below the
    // root group. Starts inactive, with no devices (any device drives it).
    GuiNavMachine(const GuiNavigation& navigation, const ShortcutMap& shortcuts, GuiGroup& rootGroup,
                  GuiNavMachineOwner& owner);
    ~GuiNavMachine();
    GuiNavMachine(const GuiNavMachine&) = delete;
    GuiNavMachine& operator=(const GuiNavMachine&) = delete;

    // Replaces the nodes by those of the navigation; no node may be selected.
    void Build(const GuiNavigation& navigation);
    // The factory of a node kind (0 to 5); null for a kind that makes no
    // node (yet).
    static NodeFactory GetNodeFactory(int32_t type);

    // Adds the device unless it is there; an empty list means any device.
    void AddInputDevice(const GuiInputDevice& device);
    void ClearInputDevices() { m_devices.clear(); }
    const Vector<GuiInputDevice>& GetInputDevices() const { return m_devices; }

    void RefreshNodes();
    // False (nothing changes) when the node cannot show itself selected.
    bool SelectNode(GuiNavNode* node);
    // A path without a node is a failed check, then false.
    bool SelectNodeById(IdString path);
    void Reselect();
    // Selects the default node (else the first that accepts) / drops the
    // selection.
    void SetActive(bool active);

    // One queued event; view is the frame's GUI view, handed on to nodes.
    void HandleInput(const GuiInput& event, const GuiTransformList& view);
    // True when consumed. Inner machines' holders act on what this leaves.
    bool OnInput(GuiInputCode code, const GuiInputDevice& device, bool pressed);
    void OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view);
    void OnWheel(int16_t delta, const GuiTransformList& view);
    // The node under the position with the greatest z_order becomes the
    // hovered node (the first found on ties); false when none is there.
    bool PickNode(const Math::Vector2<float>& position, const GuiTransformList& view);
    // The pointer left the machine's area: no node is under it.
    void ForgetHoveredNode() { m_hoveredNode = nullptr; }

    // Null when no node has that path.
    GuiNavNode* FindNode(IdString path) const;
    GuiNavNode* FindNode(const UtfString& path) const { return FindNode(IdString(path)); }
    GuiNavNode* FindNode(const char* path) const { return FindNode(IdString(path)); }
    // The nodes in table order (the order of the navigation's definitions).
    const Vector<SharedPtr<GuiNavNode>>& GetNodes() const { return m_nodeList; }
    GuiNavNode* GetSelectedNode() const { return m_selectedNode; }
    GuiNavNode* GetHoveredNode() const { return m_hoveredNode; }
    GuiGroup& GetRootGroup() const { return *m_rootGroup; }
    GuiNavMachineOwner& GetOwner() const { return *m_owner; }
    const GuiNavigation& GetNavigation() const { return m_navigation; }
    const UtfString& GetDefaultId() const { return m_defaultId; }
    const ShortcutMap& GetShortcuts() const { return m_shortcuts; }
    // The input then acts as Accept on the node at the path.
    void SetShortcut(GuiNavInput input, const UtfString& nodePath) { m_shortcuts[input] = nodePath; }

    // Whether the console overlay is open: every input is swallowed then.
    static bool IsConsoleOpen();
    // The pointer position in GUI coordinates (x right, y up, -1 to 1).
    static Math::Vector2<float> GetCursorPosition();

private:
    bool WalkEdge(GuiInputCode direction);

    ShortcutMap m_shortcuts;
    GuiNavigation m_navigation;
    UtfString m_defaultId;
    GuiNavNode* m_selectedNode;
    Vector<GuiInputDevice> m_devices;
    GuiGroup* m_rootGroup;
    GuiNavMachineOwner* m_owner;
    // Path id -> position in m_nodeList, which owns the nodes in order.
    UnorderedMap<uint32_t, size_t> m_navNodes;
    Vector<SharedPtr<GuiNavNode>> m_nodeList;
    GuiNavNode* m_hoveredNode;
};
} // namespace Varn
