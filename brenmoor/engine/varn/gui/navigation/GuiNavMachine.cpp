#include "varn/gui/navigation/GuiNavMachine.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/gui/navigation/GuiSliderNode.h"
#include "varn/gui/navigation/GuiTab.h"
#include "varn/gui/overlay/ConsoleGui.h"

#include <algorithm>

namespace Varn
{
namespace
{
SharedPtr<GuiNavNode> MakeButton(const GuiNavNodeDef& definition, GuiGroup& group, GuiNavMachine& machine)
{
    return MakeShared<GuiButtonNode>(definition, group, machine);
}

SharedPtr<GuiNavNode> MakeTabHeader(const GuiNavNodeDef& definition, GuiGroup& group, GuiNavMachine& machine)
{
    return MakeShared<GuiTabHeader>(definition, group, machine);
}

SharedPtr<GuiNavNode> MakeExit(const GuiNavNodeDef& definition, GuiGroup& group, GuiNavMachine& machine)
{
    return MakeShared<GuiExitNode>(definition, group, machine);
}

// By node kind: button, scroll list, slider, tab, tab header, exit.
const GuiNavMachine::NodeFactory NODE_FACTORIES[GUI_NAV_NODE_COUNT] = {
    MakeButton, GuiScrollList::Create, GuiSliderNode::Create, GuiTab::Create, MakeTabHeader, MakeExit};
} // namespace

GuiNavMachine::GuiNavMachine(const GuiNavigation& navigation, const ShortcutMap& shortcuts,
                             GuiGroup& rootGroup, GuiNavMachineOwner& owner)
    : m_shortcuts(shortcuts), m_navigation(), m_defaultId(), m_selectedNode(nullptr), m_devices(),
      m_rootGroup(&rootGroup), m_owner(&owner), m_navNodes(), m_nodeList(), m_hoveredNode(nullptr)
{
    Build(navigation);
}

GuiNavMachine::~GuiNavMachine()
{
    m_selectedNode = nullptr;
    m_hoveredNode = nullptr;
    m_navNodes.clear();
    m_nodeList.clear();
}

GuiNavMachine::NodeFactory GuiNavMachine::GetNodeFactory(int32_t type)
{
    return type >= 0 && type < GUI_NAV_NODE_COUNT ? NODE_FACTORIES[type] : nullptr;
}

void GuiNavMachine::Build(const GuiNavigation& navigation)
{
    VARN_CHECK_TEXT(m_selectedNode == nullptr, "m_selectedNode == NULL", __LINE__);
    // The old nodes go: nothing may keep pointing at them.
    m_selectedNode = nullptr;
    m_hoveredNode = nullptr;
    m_navNodes.clear();
    m_nodeList.clear();
    m_navigation = navigation;
    m_defaultId = navigation.GetDefaultId();

    for (size_t i = 0; i < m_navigation.GetNodeCount(); ++i)
    {
        const SharedPtr<GuiNavNodeDef> definition = m_navigation.GetNode(i);
        if (!definition)
            continue;
        const UtfString& path = definition->GetName();
        const IdString id(path);
        if (m_navNodes.find(id.GetValue()) != m_navNodes.end())
        {
            GuiUtils::LogOptional("Error: Navigation node defined twice: " + path, VARN_SOURCE, __LINE__);
            continue;
        }
        const int32_t type = definition->GetType();
        GuiItem* item = m_rootGroup->GetItem(path);
        GuiGroup* group = nullptr;
        if (item != nullptr)
        {
            // An exit marks an edge only while no item lies at its path.
            if (type == GuiNavNodeDef::EXIT)
                continue;
            // GUI files come from outside: a node over anything but a group
            // is refused, not built on the wrong kind of item.
            group = item->IsGroup() ? static_cast<GuiGroup*>(item) : nullptr;
            if (group == nullptr)
            {
                Log(("Error: Navigation node is not a group: " + path).c_str(), VARN_SOURCE, __LINE__);
                continue;
            }
        }
        else if (type == GuiNavNodeDef::EXIT)
            group = m_rootGroup;
        else
        {
            GuiUtils::LogOptional("Error: Missing node at path: " + path, VARN_SOURCE, __LINE__);
            continue;
        }
        const NodeFactory factory = GetNodeFactory(type);
        if (factory == nullptr)
            continue;
        SharedPtr<GuiNavNode> node = factory(*definition, *group, *this);
        if (!node)
            continue;
        m_navNodes[id.GetValue()] = m_nodeList.size();
        m_nodeList.push_back(node);
    }
}

void GuiNavMachine::AddInputDevice(const GuiInputDevice& device)
{
    if (std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end())
        m_devices.push_back(device);
}

void GuiNavMachine::RefreshNodes()
{
    for (const SharedPtr<GuiNavNode>& node : m_nodeList)
        node->RefreshState();
}

GuiNavNode* GuiNavMachine::FindNode(IdString path) const
{
    const auto found = m_navNodes.find(path.GetValue());
    return found != m_navNodes.end() ? m_nodeList[found->second].get() : nullptr;
}

bool GuiNavMachine::SelectNode(GuiNavNode* node)
{
    if (node == nullptr || !node->IsCurrentStateDefined(true))
        return false;
    if (node == m_selectedNode)
        return true;
    if (m_selectedNode != nullptr)
        m_selectedNode->SetSelected(false);
    node->SetSelected(true);
    m_selectedNode = node;
    m_owner->OnNodeSelected(*node);
    return true;
}

bool GuiNavMachine::SelectNodeById(IdString path)
{
    GuiNavNode* node = FindNode(path);
    VARN_CHECK_TEXT(node != nullptr, "m_navNodes.find( nodePath ) != m_navNodes.end()", __LINE__);
    return node != nullptr && SelectNode(node);
}

void GuiNavMachine::Reselect()
{
    if (m_selectedNode != nullptr)
        m_selectedNode->SetSelected(false);
    m_selectedNode = nullptr;
    SetActive(true);
}

void GuiNavMachine::SetActive(bool active)
{
    if (!active)
    {
        if (m_selectedNode != nullptr)
            m_selectedNode->SetSelected(false);
        m_selectedNode = nullptr;
        return;
    }
    if (m_selectedNode != nullptr)
        return;
    if (GuiNavNode* preferred = FindNode(IdString(m_defaultId)))
    {
        if (preferred->SetSelected(true))
        {
            m_selectedNode = preferred;
            m_owner->OnNodeSelected(*preferred);
            return;
        }
    }
    for (const SharedPtr<GuiNavNode>& node : m_nodeList)
    {
        if (node->SetSelected(true))
        {
            m_selectedNode = node.get();
            m_owner->OnNodeSelected(*node);
            return;
        }
    }
    if (!m_nodeList.empty())
        GuiUtils::LogOptional("Error: Unable to select any navigation node!", VARN_SOURCE, __LINE__);
}

void GuiNavMachine::HandleInput(const GuiInput& event, const GuiTransformList& view)
{
    switch (event.m_kind)
    {
    case GuiInput::POINTER:
    {
        const auto& pointer = static_cast<const GuiInputPointer&>(event);
        OnPointer(Math::Vector2<float>(pointer.m_position[0], pointer.m_position[1]), view);
        break;
    }
    case GuiInput::WHEEL:
        OnWheel(static_cast<const GuiInputWheel&>(event).m_delta, view);
        break;
    case GuiInput::BUTTON:
    {
        const auto& button = static_cast<const GuiInputButton&>(event);
        if (button.m_input == GUI_NAV_INPUT_TAP)
            OnPointer(GetCursorPosition(), view);
        OnInput(button.m_input, button.m_device, button.m_pressed);
        break;
    }
    default:
        break;
    }
}

void GuiNavMachine::OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    if (m_selectedNode != nullptr && m_selectedNode->OnPointer(position, view))
        return;
    if (PickNode(position, view))
        SelectNode(m_hoveredNode);
}

bool GuiNavMachine::PickNode(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    GuiNavNode* best = nullptr;
    for (const SharedPtr<GuiNavNode>& node : m_nodeList)
    {
        if (!node->HitTest(position, view))
            continue;
        if (best == nullptr || node->GetItem().GetZOrder() > best->GetItem().GetZOrder())
            best = node.get();
    }
    m_hoveredNode = best;
    return best != nullptr;
}

void GuiNavMachine::OnWheel(int16_t delta, const GuiTransformList& view)
{
    const Math::Vector2<float> cursor = GetCursorPosition();
    if (m_selectedNode == nullptr || m_selectedNode != m_hoveredNode ||
        !m_selectedNode->HitTest(cursor, view))
        return;
    if (m_selectedNode->OnWheel(delta, view))
        return;
    if (delta > 0)
        OnInput(GUI_NAV_INPUT_UP, GuiInputDevice::Any(), true);
    else if (delta < 0)
        OnInput(GUI_NAV_INPUT_DOWN, GuiInputDevice::Any(), true);
}

bool GuiNavMachine::OnInput(GuiInputCode code, const GuiInputDevice& device, bool pressed)
{
    if (!pressed)
        return true;
    if (IsConsoleOpen())
        return true;
    if (m_owner->OnInput(code, device))
        return true;
    const auto shortcut = m_shortcuts.find(code);
    if (shortcut != m_shortcuts.end())
    {
        GuiNavNode* node = FindNode(IdString(shortcut->second));
        if (node != nullptr && SelectNode(node))
        {
            node->OnInput(GUI_NAV_INPUT_ACCEPT, device);
            return true;
        }
    }
    if (m_selectedNode == nullptr)
        return true;
    if (m_selectedNode->OnInput(code, device))
        return true;
    if (code >= GUI_NAV_DIRECTION_COUNT)
    {
        if (code == GUI_NAV_INPUT_TAP && m_selectedNode == m_hoveredNode)
            return m_selectedNode->OnInput(GUI_NAV_INPUT_ACCEPT, device);
        return false;
    }
    return WalkEdge(code);
}

bool GuiNavMachine::WalkEdge(GuiInputCode direction)
{
    // Nodes that refuse the selection are stepped over in the same
    // direction. The walk ends at a node it has been at before, so a ring
    // of refusing nodes cannot hold it.
    Vector<UtfString> visited;
    UtfString current = m_selectedNode->GetName();
    visited.push_back(current);
    for (;;)
    {
        UtfString target;
        if (!m_navigation.GetEdge(current, direction, target))
            return true;
        // An edge to a path without a node leads nowhere.
        GuiNavNode* node = FindNode(IdString(target));
        if (node == nullptr)
            return true;
        if (node->GetType() == GuiNavNodeDef::EXIT)
            return false;
        if (SelectNode(node))
            return true;
        if (std::find(visited.begin(), visited.end(), target) != visited.end())
            return true;
        visited.push_back(target);
        current = target;
    }
}

bool GuiNavMachine::IsConsoleOpen()
{
    // The console overlay registers itself among the console's outputs while
    // it is open; without the overlay nothing ever swallows navigation input.
    return ConsoleGui::IsAnyOpen();
}

Math::Vector2<float> GuiNavMachine::GetCursorPosition()
{
    float x = 0.0f, y = 0.0f;
    if (GuiManager* gui = GuiManager::Instance())
    {
        if (GuiInputQueue* queue = gui->GetInputQueue())
            queue->GetPointer(x, y);
    }
    return Math::Vector2<float>(x, y);
}
} // namespace Varn
