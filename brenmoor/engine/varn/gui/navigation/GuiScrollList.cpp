#include "varn/gui/navigation/GuiScrollList.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/animations/GuiTransformationAnimationDef.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varn
{
namespace
{
constexpr GuiInputCode INPUT_RIGHT = 0;
constexpr GuiInputCode INPUT_LEFT = 2;
constexpr uint32_t SCROLL_FRAMES = 10;
const char* const EXIT_NODE = "#EXIT#";
const char* const LABEL_STATES[] = {"neutral",         "neutral_selected", "active",
                                    "active_selected", "disabled",         "disabled_selected"};

bool Differs(float a, float b)
{
    return std::fabs(a - b) > std::numeric_limits<float>::epsilon();
}

GuiGroup* ChildGroup(const GuiGroup& group, const char* name)
{
    GuiItem* child = group.FindChild(IdString(name));
    return child != nullptr && child->IsGroup() ? static_cast<GuiGroup*>(child) : nullptr;
}

void SetLabel(GuiItem* item, const UtfString& text)
{
    if (auto* line = dynamic_cast<GuiTextLine*>(item))
        line->SetText(text);
}

// The template's "OnShow" commands, started after a wait of delay seconds.
void DelayShowScript(GuiGroupDef& definition, const GuiScriptDef& show, float delay)
{
    SharedPtr<GuiScriptCommandFactories> registry = GuiDatabase::Instance()->GetScriptCommandRegistry();
    const IdString waitName("wait");
    GuiScriptCommandFactory* factory = registry ? registry->Find(waitName) : nullptr;
    IntrusivePtr<GuiScriptCommandDef> wait;
    if (factory != nullptr)
        wait = factory->CreateDef(waitName);
    if (!wait)
        return;
    PTree argument;
    argument.SetValue(FloatToText(delay));
    wait->Parse(argument);
    SharedPtr<GuiScriptNodeDef> waitNode = MakeShared<GuiScriptNodeDef>();
    waitNode->m_command = wait;
    waitNode->m_children = show.GetRoot().m_children;
    const SharedPtr<GuiScriptNodeDef> keep = waitNode;
    definition.RemoveScript("OnShow");
    GuiScriptDef* script = definition.GetScript(IdString("OnShow"));
    script->GetRoot().m_children.clear();
    script->GetRoot().m_children.push_back(keep);
}
} // namespace

GuiScrollList::GuiScrollList(const GuiNavNodeDef& definition, GuiGroup& item, GuiNavMachine& machine,
                             GuiGroup& mask, GuiGroup& content)
    : GuiNavStateNode(definition, item, machine, FOUR_STATES), m_itemsNumber(1), m_spacing(0.0f),
      m_listType(GuiScrollListDef::LIST_CUSTOM), m_framesNumber(30), m_horizontal(false), m_loop(false),
      m_linearAnimation(false), m_buttonDelay(0.0f), m_listMachine(), m_maskGroup(&mask),
      m_contentGroup(&content), m_autoScrollAnim(), m_itemNames(), m_scrollBar(*this), m_focusItem(),
      m_hoveredItem(nullptr), m_contentOrigin(content.GetOffset()), m_firstItemPosition(0.0f, 0.0f),
      m_viewFocus(0.0f, 0.0f)
{
    const auto* list = dynamic_cast<const GuiScrollListDef*>(&definition);
    if (list != nullptr)
    {
        m_listType = list->m_listType;
        m_spacing = list->m_spacing;
        m_itemsNumber = list->m_itemsNumber;
        m_framesNumber = list->m_framesNumber;
        m_horizontal = list->m_horizontal;
        m_loop = list->m_loop;
        m_linearAnimation = list->m_linearAnimation;
        m_buttonDelay = list->m_buttonDelay;
    }
    if ((m_availableStates & GUI_NAV_STATE_NEUTRAL) == 0)
        GuiUtils::LogOptional("Scroll list: missing neutral state: " + item.GetName(), VARN_SOURCE, __LINE__);
    if (list != nullptr && list->GetNavigation().GetNodeCount() > 0)
        m_listMachine = MakeShared<GuiNavMachine>(list->GetNavigation(), machine.GetShortcuts(), content,
                                                  machine.GetOwner());
    if (m_listType == GuiScrollListDef::LIST_AUTO)
        BuildTicker();
}

GuiScrollList::~GuiScrollList()
{
    m_hoveredItem = nullptr;
    m_listMachine.Reset();
}

SharedPtr<GuiNavNode> GuiScrollList::Create(const GuiNavNodeDef& definition, GuiGroup& item,
                                            GuiNavMachine& machine)
{
    GuiGroup* mask = ChildGroup(item, "mask");
    GuiGroup* content = mask != nullptr ? ChildGroup(*mask, "content_group") : nullptr;
    if (content == nullptr)
    {
        Log(("Error: Scroll list " + definition.GetName() + " has no " +
             (mask == nullptr ? "mask" : "mask.content_group") + " group")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return SharedPtr<GuiNavNode>();
    }
    return MakeShared<GuiScrollList>(definition, item, machine, *mask, *content);
}

GuiInputCode GuiScrollList::NextInput() const
{
    return m_horizontal ? INPUT_RIGHT : GUI_NAV_INPUT_DOWN;
}

GuiInputCode GuiScrollList::PrevInput() const
{
    return m_horizontal ? INPUT_LEFT : GUI_NAV_INPUT_UP;
}

bool GuiScrollList::IsAlongAxis(GuiInputCode code) const
{
    return code == NextInput() || code == PrevInput();
}

GuiButtonEventListener* GuiScrollList::GetButtonListener() const
{
    return dynamic_cast<GuiButtonEventListener*>(m_listener);
}

void GuiScrollList::BuildTicker()
{
    const int axis = Axis();
    const float mask = m_maskGroup->GetSize()[axis];
    const float content = m_contentGroup->GetSize()[axis];
    m_autoScrollAnim = MakeShared<GuiTransformationAnimationDef>("autoscroll_anim");
    GuiTransformationAnimFrame* first = m_autoScrollAnim->CreateFrame(0);
    GuiTransformationAnimFrame* last =
        m_autoScrollAnim->CreateFrame(static_cast<uint32_t>(std::max(m_framesNumber, 1)));
    for (GuiTransformationAnimFrame* frame : {first, last})
    {
        frame->m_hasOffsetX = true;
        frame->m_hasOffsetY = true;
    }
    // From the far edge of the mask until the content has left it.
    first->m_offset[axis] = mask;
    last->m_offset[axis] = -content;
    GuiAnimationPlayParams params;
    params.m_loops = -1;
    params.m_timeScale = 1.0f;
    m_contentGroup->StartAnimation(*m_autoScrollAnim, params);
}

float GuiScrollList::ViewOffset(float p, float s) const
{
    const int axis = Axis();
    const float mask = m_maskGroup->GetSize()[axis];
    const float content = m_contentGroup->GetSize()[axis];
    return std::max(mask - content - m_firstItemPosition[axis], std::min(0.0f, mask * 0.5f - (p + s * 0.5f)));
}

void GuiScrollList::PlaceContent(float offset, bool animate)
{
    const int axis = Axis();
    Math::Vector2<float> target = m_contentOrigin;
    target[axis] = offset;
    const Math::Vector2<float> current = m_contentGroup->GetOffset();
    if (!Differs(target.x, current.x) && !Differs(target.y, current.y))
        return;
    if (animate)
    {
        // The content stands at its target at once; the animation offset
        // slides it there from where it was over ten frames.
        m_contentGroup->StopAnimation("scroll");
        GuiTransformationAnimationDef scroll("scroll");
        GuiTransformationAnimFrame* from = scroll.CreateFrame(0);
        GuiTransformationAnimFrame* to = scroll.CreateFrame(SCROLL_FRAMES);
        for (GuiTransformationAnimFrame* frame : {from, to})
        {
            frame->m_hasOffsetX = true;
            frame->m_hasOffsetY = true;
        }
        from->m_offset[0] = current.x - target.x;
        from->m_offset[1] = current.y - target.y;
        GuiAnimationPlayParams params;
        params.m_hold = true;
        m_contentGroup->SetPosition2D(target);
        m_contentGroup->StartAnimation(scroll, params);
    }
    else
        m_contentGroup->SetPosition2D(target);
    const float size = m_contentGroup->GetSize()[axis];
    Math::Vector2<float> ratio(0.0f, 0.0f);
    ratio[axis] = size != 0.0f ? offset / size : 0.0f;
    m_scrollBar.SetThumb(ratio);
    m_contentGroup->RequestRefresh();
}

void GuiScrollList::SetItems(const Vector<UtfString>& names, const Template& buttonTemplate)
{
    SetItems(names, names, Vector<Template>{buttonTemplate});
}

void GuiScrollList::SetItems(const Vector<UtfString>& names, const Vector<UtfString>& labels,
                             const Template& buttonTemplate)
{
    SetItems(names, labels, Vector<Template>{buttonTemplate});
}

void GuiScrollList::SetItems(const Vector<UtfString>& names, const Vector<UtfString>& labels,
                             const Vector<Template>& templates)
{
    if (m_listType != GuiScrollListDef::LIST_BUTTONS)
    {
        GuiUtils::LogOptional("Invalid scrolllist type, scroll list needs to be button type!!!", VARN_SOURCE,
                              __LINE__);
        return;
    }
    if (templates.empty() || templates.front().second == nullptr || labels.size() < names.size())
    {
        Log(("Error: Scroll list " + GetName() + " was given no item template or too few labels").c_str(),
            VARN_SOURCE, __LINE__);
        return;
    }
    // The old machine's nodes go with their items.
    m_hoveredItem = nullptr;
    if (m_listMachine)
        m_listMachine->SetActive(false);
    m_listMachine.Reset();
    if (m_itemNames.empty())
    {
        if (m_contentGroup->FindChild(IdString("button_0")) != nullptr)
            m_contentGroup->RemoveItem("button_0");
    }
    for (const UtfString& name : m_itemNames)
        m_contentGroup->RemoveItem(name);
    m_itemNames.clear();

    // A name repeated at once makes one item; every item keeps the label of
    // its own first name.
    Vector<UtfString> unique;
    Vector<size_t> labelIndices;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (!unique.empty() && unique.back() == names[i])
            continue;
        unique.push_back(names[i]);
        labelIndices.push_back(i);
    }
    BuildItems(unique, labelIndices, labels, templates);
}

void GuiScrollList::BuildItems(const Vector<UtfString>& names, const Vector<size_t>& labelIndices,
                               const Vector<UtfString>& labels, const Vector<Template>& templates)
{
    const bool ownTemplates = templates.size() == names.size();
    auto templateOf = [&](size_t i) -> const Template&
    { return ownTemplates && templates[i].second != nullptr ? templates[i] : templates.front(); };

    // The inner navigation: a chain along the axis, the sides out of the list.
    const GuiNavDirection next = NextInput(), prev = PrevInput();
    const GuiNavDirection side1 = m_horizontal ? GUI_NAV_INPUT_UP : INPUT_RIGHT;
    const GuiNavDirection side2 = m_horizontal ? GUI_NAV_INPUT_DOWN : INPUT_LEFT;
    GuiNavigation navigation;
    PTree exitNode;
    exitNode.SetValue("exit");
    navigation.AddNode(EXIT_NODE, exitNode);
    if (!names.empty())
        navigation.SetDefaultId(names.front());
    for (size_t i = 0; i < names.size(); ++i)
    {
        const UtfString& type = GuiNavNodeDef::TypeName(static_cast<uint8_t>(templateOf(i).first));
        PTree node;
        node.SetValue(type);
        navigation.AddNode(names[i], node);
        if (type != "button" && (i == 0 || ownTemplates))
        {
            PTree button;
            button.SetValue("button");
            navigation.AddNode(names[i] + ".scroll_button_1", button);
            navigation.AddNode(names[i] + ".scroll_button_2", button);
        }
        if (i + 1 < names.size())
        {
            navigation.AddEdge(names[i], next, names[i + 1]);
            navigation.AddEdge(names[i + 1], prev, names[i]);
        }
        navigation.AddEdge(names[i], side1, EXIT_NODE);
        navigation.AddEdge(names[i], side2, EXIT_NODE);
    }
    if (!names.empty())
    {
        if (!m_loop)
        {
            navigation.AddEdge(names.back(), next, EXIT_NODE);
            navigation.AddEdge(names.front(), prev, EXIT_NODE);
        }
        else if (names.size() >= 2)
        {
            navigation.AddEdge(names.back(), next, names.front());
            navigation.AddEdge(names.front(), prev, names.back());
        }
    }

    // Layout along the axis.
    const int axis = Axis();
    const GuiGroupDef& first = *templates.front().second;
    m_contentGroup->SetPosition2D(m_contentOrigin);
    const float step = m_spacing + first.m_size[axis];
    const size_t visible = std::min(names.size(), static_cast<size_t>(std::max(m_itemsNumber, 0)));
    m_firstItemPosition = Math::Vector2<float>(first.m_offset[0], first.m_offset[1]);
    Math::Vector2<float> maskSize = m_maskGroup->GetSize();
    maskSize[axis] = step * static_cast<float>(visible) + m_firstItemPosition[axis] - m_spacing;
    m_maskGroup->SetSize(maskSize);
    Math::Vector2<float> contentSize(first.m_size[0], first.m_size[1]);
    contentSize[axis] = static_cast<float>(names.size()) * step - m_spacing;
    m_contentGroup->SetSize(contentSize);

    Math::Vector2<float> position = m_firstItemPosition;
    float delay = 0.0f;
    for (size_t i = 0; i < names.size(); ++i)
    {
        GuiGroupDef definition(*templateOf(i).second);
        const GuiScriptDef* show = templateOf(i).second->FindScript("OnShow");
        // Items appear one after another: NaN counts as a delay too.
        if (show != nullptr && !(m_buttonDelay == 0.0f))
        {
            DelayShowScript(definition, *show, delay);
            delay += m_buttonDelay;
        }
        GuiItem* item = m_contentGroup->CreateItem(definition, names[i], nullptr);
        if (item == nullptr)
        {
            Log(("Error: Scroll list " + GetName() + " could not make item " + names[i]).c_str(), VARN_SOURCE,
                __LINE__);
            continue;
        }
        item->SetPosition2D(position);
        position[axis] += step;
        const UtfString& label = labels[labelIndices[i]];
        if (item->IsGroup())
        {
            auto& group = static_cast<GuiGroup&>(*item);
            if (GuiItem* own = group.FindChild(IdString("label")))
                SetLabel(own, label);
            else
            {
                for (const char* state : LABEL_STATES)
                {
                    GuiItem* child = group.FindChild(IdString(state));
                    if (child != nullptr && child->IsGroup())
                        SetLabel(static_cast<GuiGroup*>(child)->FindChild(IdString("label")), label);
                }
            }
        }
        m_itemNames.push_back(names[i]);
    }

    m_listMachine = MakeShared<GuiNavMachine>(navigation, m_machine->GetShortcuts(), *m_contentGroup,
                                              m_machine->GetOwner());
    m_scrollBar.Bind(*m_machine, GetName(), *m_item);
    m_scrollBar.SetEnabled(static_cast<int32_t>(names.size()) > m_itemsNumber);
    if (m_state != 0)
    {
        m_listMachine->RefreshNodes();
        // A list refilled while selected goes on with its first item; one
        // emptied has none, and its navigation waits for the next rows.
        if (m_selected && !m_itemNames.empty())
            m_listMachine->SetActive(true);
    }
    m_focusItem = names.empty() ? UtfString() : names.front();
    m_viewFocus = m_firstItemPosition;
    if (GuiItem* bar = m_item->FindChild(IdString("vertical_scroll_bar")))
        m_scrollBar.Setup(bar, m_maskGroup->GetSize(), m_contentGroup->GetSize());
}

bool GuiScrollList::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return false;
    m_scrollBar.SetEnabled(enabled);
    const int32_t target = enabled
                               ? (m_selected ? GUI_NAV_STATE_NEUTRAL_SELECTED : GUI_NAV_STATE_NEUTRAL)
                               : (m_selected ? GUI_NAV_STATE4_DISABLED_SELECTED : GUI_NAV_STATE4_DISABLED);
    if (m_state != 0 && !ChangeState(target))
        return false;
    m_enabled = enabled;
    TellEnabled(enabled);
    return true;
}

void GuiScrollList::ScrollTo(const UtfString& itemPath)
{
    GuiNavNode* node = m_listMachine ? m_listMachine->FindNode(itemPath) : nullptr;
    if (node == nullptr)
        return;
    const GuiGroup& group = node->GetItem();
    const int axis = Axis();
    PlaceContent(ViewOffset(group.GetOffset()[axis], group.GetSize()[axis]), m_linearAnimation);
    if (itemPath != m_focusItem)
    {
        if (GuiNavNode* old = m_listMachine->FindNode(m_focusItem))
            old->FocusLost();
        node->FocusGain();
        m_focusItem = itemPath;
    }
}

void GuiScrollList::ScrollToSelection()
{
    GuiNavNode* selected = m_listMachine ? m_listMachine->GetSelectedNode() : nullptr;
    if (selected == nullptr)
        return;
    const GuiGroup& group = selected->GetItem();
    m_viewFocus = group.GetOffset();
    m_focusItem = group.GetPath(m_contentGroup);
    const int axis = Axis();
    PlaceContent(ViewOffset(group.GetOffset()[axis], group.GetSize()[axis]), m_linearAnimation);
}

bool GuiScrollList::StepView(GuiInputCode direction)
{
    if (!IsAlongAxis(direction) || !m_listMachine)
        return false;
    UtfString target;
    if (!m_listMachine->GetNavigation().GetEdge(m_focusItem, direction, target) || target == EXIT_NODE)
        return false;
    ScrollTo(target);
    return true;
}

void GuiScrollList::ScrollToRatio(const Math::Vector2<float>& ratio)
{
    if (m_horizontal)
        return;
    const float mask = m_maskGroup->GetSize().y;
    const float content = m_contentGroup->GetSize().y;
    const float y = ratio.y * content;
    const float offset = -std::min(std::max(y - mask * 0.5f, 0.0f), content - mask);
    const Math::Vector2<float> current = m_contentGroup->GetOffset();
    if (Differs(current.y, offset))
    {
        m_contentGroup->SetPosition2D(Math::Vector2<float>(current.x, offset));
        m_contentGroup->RequestRefresh();
    }
    m_scrollBar.SetThumb(Math::Vector2<float>(0.0f, content != 0.0f ? offset / content : 0.0f));
}

bool GuiScrollList::OnInput(GuiInputCode code, const GuiInputDevice& device)
{
    if (code == GUI_NAV_INPUT_TAP && m_scrollBar.Tap(device))
        return true;
    const bool handled = m_listMachine && m_listMachine->OnInput(code, device, true);
    bool allowed = true;
    if (GuiButtonEventListener* listener = GetButtonListener())
        allowed = listener->OnAccept(*this, m_state, device);
    if (!handled || !allowed || !m_listMachine || m_listMachine->GetSelectedNode() == nullptr)
        return false;
    if (IsAlongAxis(code))
        ScrollToSelection();
    return true;
}

bool GuiScrollList::OnPointer(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    if (m_scrollBar.PointerTest(position, view))
        return true;
    if (!m_maskGroup->AllowsOverflow() && !m_maskGroup->HitTest(position, view))
    {
        if (m_listMachine)
            m_listMachine->ForgetHoveredNode();
        return false;
    }
    if (m_selected && m_listMachine && m_listMachine->PickNode(position, view))
    {
        GuiNavNode* node = m_listMachine->GetHoveredNode();
        node->OnPointer(position, view);
        if (node != m_listMachine->GetSelectedNode())
        {
            m_listMachine->SelectNode(node);
            return true;
        }
    }
    return false;
}

bool GuiScrollList::OnWheel(int16_t delta, const GuiTransformList& view)
{
    (void)view;
    if (m_listType == GuiScrollListDef::LIST_AUTO)
        return false;
    const int axis = Axis();
    const float move = -static_cast<float>(delta);
    m_viewFocus = Math::Vector2<float>(m_viewFocus.x + move, m_viewFocus.y + move);
    const float content = m_contentGroup->GetSize()[axis];
    m_viewFocus[axis] = std::max(std::min(m_viewFocus[axis], content), m_firstItemPosition[axis]);
    PlaceContent(ViewOffset(m_viewFocus[axis], move), false);
    return true;
}

void GuiScrollList::RefreshState()
{
    if (m_listType != GuiScrollListDef::LIST_BUTTONS && m_listMachine)
        m_listMachine->RefreshNodes();
    m_scrollBar.Bind(*m_machine, GetName(), *m_item);
    if (m_listMachine)
        m_listMachine->RefreshNodes();
    GuiNavStateNode::RefreshState();
}

bool GuiScrollList::HitTest(const Math::Vector2<float>& position, const GuiTransformList& view) const
{
    if (!m_listMachine)
        return false;
    if (!m_maskGroup->AllowsOverflow())
        return m_maskGroup->HitTest(position, view);
    const bool found = m_listMachine->PickNode(position, view);
    m_hoveredItem = found ? m_listMachine->GetHoveredNode() : nullptr;
    return found;
}

bool GuiScrollList::SetSelected(bool selected)
{
    if (selected == m_selected)
        return false;
    if (ChangeState(GetSelectedState(m_state)) && m_listener != nullptr)
        m_listener->OnSelected(*this, selected);
    m_selected = selected;
    if (m_listMachine)
    {
        if (selected)
        {
            if (m_hoveredItem != nullptr)
                m_listMachine->SelectNode(m_hoveredItem);
            else if (!m_focusItem.empty())
                m_listMachine->SelectNode(m_listMachine->FindNode(m_focusItem));
            m_hoveredItem = nullptr;
        }
        else
        {
            GuiNavNode* inner = m_listMachine->GetSelectedNode();
            m_focusItem = inner != nullptr ? inner->GetItem().GetPath(m_contentGroup) : UtfString();
        }
        m_listMachine->SetActive(selected);
    }
    if (m_listener != nullptr)
        m_listener->OnSelected(*this, selected);
    return true;
}

bool GuiScrollList::IsCurrentStateDefined(bool forSelection) const
{
    if (!forSelection)
        return true;
    if (m_hoveredItem != nullptr)
        return m_hoveredItem->IsCurrentStateDefined(forSelection);
    return IsSelectedStateDefined();
}

GuiScrollList::ScrollBar::ScrollBar(GuiScrollList& list)
    : m_list(&list), m_overBar(false), m_grabPoint(0.0f, 0.0f), m_barItem(nullptr)
{
}

void GuiScrollList::ScrollBar::Setup(GuiItem* barItem, const Math::Vector2<float>& maskSize,
                                     const Math::Vector2<float>& contentSize)
{
    m_barItem = barItem;
    const float ratio = contentSize.y != 0.0f ? maskSize.y / contentSize.y : 1.0f;
    barItem->SetVisible(ratio < 1.0f);
    GuiItem* thumb =
        barItem->IsGroup() ? static_cast<GuiGroup*>(barItem)->FindChild(IdString("bar")) : nullptr;
    if (thumb != nullptr && thumb->IsGroup())
        static_cast<GuiGroup*>(thumb)->SetSize(
            Math::Vector2<float>(thumb->GetSize().x, barItem->GetSize().y * std::min(ratio, 1.0f)));
}

void GuiScrollList::ScrollBar::SetThumb(const Math::Vector2<float>& ratio)
{
    if (m_barItem == nullptr || !m_barItem->IsGroup())
        return;
    if (GuiItem* thumb = static_cast<GuiGroup*>(m_barItem)->FindChild(IdString("bar")))
        thumb->SetPosition2D(Math::Vector2<float>(thumb->GetOffset().x, -(m_barItem->GetSize().y * ratio.y)));
}

bool GuiScrollList::ScrollBar::PointerTest(const Math::Vector2<float>& position, const GuiTransformList& view)
{
    const bool overButton = GuiScrollButtons::PointerTest(position, view);
    m_overBar = false;
    if (m_barItem != nullptr && m_barItem->IsVisible())
        m_overBar = m_barItem->HitTest(position, m_grabPoint, view);
    return overButton;
}

bool GuiScrollList::ScrollBar::Tap(const GuiInputDevice& device)
{
    if (m_overNext)
    {
        m_list->OnInput(m_list->NextInput(), device);
        return true;
    }
    if (m_overPrev)
    {
        m_list->OnInput(m_list->PrevInput(), device);
        return true;
    }
    if (m_overBar && m_barItem != nullptr)
    {
        const Math::Vector2<float> size = m_barItem->GetSize();
        m_list->ScrollToRatio(Math::Vector2<float>(size.x != 0.0f ? m_grabPoint.x / size.x : 0.0f,
                                                   size.y != 0.0f ? m_grabPoint.y / size.y : 0.0f));
    }
    return false;
}

bool GuiScrollList::ScrollBar::OnScrollButton(bool next)
{
    return m_list->StepView(next ? m_list->NextInput() : m_list->PrevInput());
}
} // namespace Varn
