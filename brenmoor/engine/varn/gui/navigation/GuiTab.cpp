#include "varn/gui/navigation/GuiTab.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
namespace
{
constexpr GuiInputCode TAB_INPUT_RIGHT = 0;
constexpr GuiInputCode TAB_INPUT_LEFT = 2;
constexpr GuiInputCode INPUT_LB = 8;
constexpr GuiInputCode INPUT_RB = 9;

GuiGroup* TabChildGroup(const GuiGroup& group, const char* name)
{
    GuiItem* child = group.FindChild(IdString(name));
    return child != nullptr && child->IsGroup() ? static_cast<GuiGroup*>(child) : nullptr;
}
} // namespace

GuiSubTab::GuiSubTab(const GuiSubTabDef& definition, GuiGroup& group, GuiNavMachineOwner& owner)
    : m_machine(
          MakeShared<GuiNavMachine>(definition.m_navigation, GuiNavMachine::ShortcutMap(), group, owner)),
      m_rememberedNode(nullptr), m_group(&group), m_def(&definition)
{
}

bool GuiSubTab::HandleInput(GuiInputCode code, const GuiInputDevice& device)
{
    // An input the machine leaves (an edge out of the sub-tab, a switch key
    // without a further header) keeps the selection: it goes only when the
    // tab itself loses the selection.
    if (!m_machine->OnInput(code, device, true))
        return false;
    if (GuiNavNode* selected = m_machine->GetSelectedNode())
        m_rememberedNode = selected;
    return true;
}

bool GuiSubTab::HandlePointer(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    if (!m_group->AllowsOverflow() && !m_group->HitTest(position, view))
        return false;
    if (!m_machine->PickNode(position, view))
        return false;
    GuiNavNode* node = m_machine->GetHoveredNode();
    if (node != m_machine->GetSelectedNode() && m_machine->SelectNode(node))
        m_rememberedNode = node;
    return true;
}

void GuiSubTab::Activate()
{
    if (m_rememberedNode != nullptr)
        m_machine->SelectNode(m_rememberedNode);
    m_machine->SetActive(true);
}

void GuiSubTab::Deactivate()
{
    m_machine->SetActive(false);
}

GuiTab::GuiTab(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine, GuiGroup& headers,
               GuiGroup& subTabs)
    : GuiNavStateNode(definition, item, machine, FOUR_STATES), m_headerMachine(), m_scrollButtons(*this),
      m_hoveredNode(nullptr), m_subTabs(), m_currentSubTabId(), m_currentSubTab(nullptr),
      m_currentHeader(nullptr)
{
    if ((m_availableStates & GUI_NAV_STATE_NEUTRAL) == 0)
        GuiUtils::LogOptional("Tab missing neutral state: " + item.GetName(), VARN_SOURCE, __LINE__);
    const auto* tab = dynamic_cast<const GuiTabDef*>(m_def.get());
    if (tab == nullptr)
        return;
    if (tab->GetHeaderNavigation().GetNodeCount() > 0)
        m_headerMachine = MakeShared<GuiNavMachine>(tab->GetHeaderNavigation(), machine.GetShortcuts(),
                                                    headers, machine.GetOwner());
    for (const auto& entry : tab->GetSubTabDefs())
    {
        GuiGroup* group = TabChildGroup(subTabs, entry.second.m_name.c_str());
        if (group != nullptr)
            m_subTabs.emplace_back(IdString(entry.second.m_name),
                                   MakeShared<GuiSubTab>(entry.second, *group, machine.GetOwner()));
    }
}

GuiTab::~GuiTab()
{
    m_currentSubTab = nullptr;
    m_currentHeader = nullptr;
    m_hoveredNode = nullptr;
    m_subTabs.clear();
    m_headerMachine.Reset();
}

SharedPtr<GuiNavNode> GuiTab::Create(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine)
{
    GuiGroup* headers = TabChildGroup(item, "buttons");
    GuiGroup* subTabs = TabChildGroup(item, "subtabs");
    if (headers == nullptr || subTabs == nullptr)
    {
        Log(("Error: Tab " + definition.GetName() + " has no " +
             (headers == nullptr ? "buttons" : "subtabs") + " group")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return SharedPtr<GuiNavNode>();
    }
    return MakeShared<GuiTab>(definition, item, machine, *headers, *subTabs);
}

GuiSubTab* GuiTab::FindSubTab(IdString id) const
{
    for (const auto& entry : m_subTabs)
    {
        if (entry.first == id)
            return entry.second.get();
    }
    return nullptr;
}

bool GuiTab::ActivateSubTab(GuiTabHeader* header, bool focus)
{
    m_currentSubTabId = IdString();
    m_currentSubTab = nullptr;
    m_currentHeader = header;
    for (const auto& entry : m_subTabs)
    {
        GuiSubTab& subTab = *entry.second;
        if (header != nullptr && entry.first == header->GetSubTabId())
        {
            m_currentSubTabId = entry.first;
            m_currentSubTab = &subTab;
            if (focus && !subTab.GetMachine().GetDefaultId().empty())
                subTab.Activate();
            subTab.GetGroup().SetVisible(true);
            if (!header->IsActive())
                header->SetActive(true);
        }
        else
        {
            subTab.Deactivate();
            subTab.GetGroup().SetVisible(false);
        }
    }
    if (m_headerMachine)
    {
        for (const SharedPtr<GuiNavNode>& node : m_headerMachine->GetNodes())
        {
            auto* other = dynamic_cast<GuiTabHeader*>(node.get());
            if (other != nullptr && other != header && other->GetType() == GuiNavNodeDef::TAB_HEADER &&
                other->IsActive())
                other->SetActive(false);
        }
    }
    return m_currentSubTab != nullptr;
}

bool GuiTab::SwitchSubTab(bool next, bool deselectHeader)
{
    if (!m_headerMachine || m_currentHeader == nullptr)
        return false;
    const UtfString& path = m_currentHeader->GetName();
    UtfString target;
    if (!m_headerMachine->GetNavigation().GetEdge(path, next ? TAB_INPUT_RIGHT : TAB_INPUT_LEFT, target) ||
        target == path)
        return false;
    auto* header = dynamic_cast<GuiTabHeader*>(m_headerMachine->FindNode(target));
    if (header == nullptr)
        return false;
    ActivateSubTab(header, m_machine->GetSelectedNode() == this);
    if (deselectHeader)
        m_headerMachine->SetActive(false);
    return true;
}

bool GuiTab::OnInput(GuiInputCode code, const GuiInputDevice& device)
{
    // A key pressed while the pointer rests on a scroll button switches.
    if (m_scrollButtons.m_overNext || m_scrollButtons.m_overPrev)
    {
        SwitchSubTab(m_scrollButtons.m_overNext, false);
        return true;
    }
    if (code == GUI_NAV_INPUT_TAP && m_hoveredNode != nullptr)
    {
        if (m_hoveredNode == m_scrollButtons.m_prevButton || m_hoveredNode == m_scrollButtons.m_nextButton)
        {
            SwitchSubTab(m_hoveredNode == m_scrollButtons.m_nextButton, false);
            return true;
        }
        auto* header = dynamic_cast<GuiTabHeader*>(m_hoveredNode);
        if (header != nullptr && m_headerMachine && m_headerMachine->FindNode(header->GetName()) == header)
        {
            m_headerMachine->SelectNode(header);
            ActivateSubTab(header, true);
            return true;
        }
    }
    if (code == INPUT_RB)
        SwitchSubTab(true, false);
    else if (code == INPUT_LB)
        SwitchSubTab(false, false);
    return m_currentSubTab != nullptr && m_currentSubTab->HandleInput(code, device);
}

bool GuiTab::OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    if (m_scrollButtons.PointerTest(position, view))
        return true;
    if (m_currentSubTab != nullptr && m_currentSubTab->HandlePointer(position, view))
    {
        m_hoveredNode = m_currentSubTab->GetMachine().GetSelectedNode();
        return true;
    }
    if (!m_item->AllowsOverflow() && !m_item->HitTest(position, view))
    {
        if (m_headerMachine)
            m_headerMachine->ForgetHoveredNode();
        return false;
    }
    if (!m_selected || !m_headerMachine)
        return false;
    if (!m_headerMachine->PickNode(position, view))
    {
        m_hoveredNode = nullptr;
        return false;
    }
    m_hoveredNode = m_headerMachine->GetHoveredNode();
    if (dynamic_cast<GuiTabHeader*>(m_hoveredNode) == nullptr)
        return false;
    m_headerMachine->SelectNode(m_hoveredNode);
    return true;
}

void GuiTab::RefreshHeaders()
{
    if (m_headerMachine)
        m_headerMachine->RefreshNodes();
}

void GuiTab::RefreshState()
{
    RefreshHeaders();
    GuiTabHeader* first = nullptr;
    if (m_headerMachine)
        first = dynamic_cast<GuiTabHeader*>(m_headerMachine->FindNode(m_headerMachine->GetDefaultId()));
    ActivateSubTab(first, false);
    for (const auto& entry : m_subTabs)
        entry.second->GetMachine().RefreshNodes();
    m_scrollButtons.Bind(*m_machine, GetName(), *m_item);
    RefreshHeaders();
    GuiNavStateNode::RefreshState();
}

bool GuiTab::HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const
{
    if (m_headerMachine && m_headerMachine->PickNode(position, view))
        return true;
    return m_currentSubTab != nullptr && m_currentSubTab->GetMachine().PickNode(position, view);
}

bool GuiTab::SetSelected(bool selected)
{
    if (selected == m_selected)
        return false;
    if (ChangeState(GetSelectedState(m_state)) && m_listener != nullptr)
        m_listener->OnSelected(*this, selected);
    if (m_currentSubTab != nullptr)
    {
        // The shown sub-tab shows a selection only while the tab has the focus.
        if (!selected)
            m_currentSubTab->Deactivate();
        else if (!m_currentSubTab->GetMachine().GetDefaultId().empty())
            m_currentSubTab->Activate();
    }
    m_selected = selected;
    if (m_listener != nullptr)
        m_listener->OnSelected(*this, selected);
    return true;
}

bool GuiTab::IsCurrentStateDefined(bool forSelection) const
{
    if (!forSelection)
        return true;
    if (m_hoveredNode != nullptr)
        return m_hoveredNode->IsCurrentStateDefined(forSelection);
    return IsSelectedStateDefined();
}

bool GuiTab::ScrollButtons::OnScrollButton(bool next)
{
    m_tab->SwitchSubTab(next, false);
    return true;
}
} // namespace Varn
