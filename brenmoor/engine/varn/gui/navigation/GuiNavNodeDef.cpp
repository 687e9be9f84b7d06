#include "varn/gui/navigation/GuiNavNodeDef.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"

namespace Varn
{
namespace
{
const UtfString TYPE_NAMES[GuiNavNodeDef::TYPE_COUNT] = {"button", "scroll_list", "slider",
                                                         "tab",    "tab_header",  "exit"};
const UtfString LIST_TYPE_NAMES[3] = {"auto", "buttons", "custom"};

// The text is "1", "linear", "horizontal" exactly.
bool IsText(const PTree& tree, const char* key, const char* defaultValue, const char* expected)
{
    return tree.GetValue(key, defaultValue) == expected;
}

int32_t ParseListType(const UtfString& name, const UtfString& text)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        if (LIST_TYPE_NAMES[i] == text)
            return i;
    }
    // A type this engine does not know: the list keeps its navigation from
    // the file, as a "custom" one.
    GuiUtils::LogOptional("Error: Incorrect scroll list type: " + text + " of " + name, VARN_SOURCE,
                          __LINE__);
    return GuiScrollListDef::LIST_CUSTOM;
}
} // namespace

// Only the text "1" turns default effects on.
GuiNavNodeDef::GuiNavNodeDef(uint8_t type, const UtfString& name, const PTree& tree)
    : m_type(type), m_name(name), m_defaultEffects(tree.GetValue("default_effects", "1") == "1"),
      m_scripts(new GuiScriptDefMap())
{
    if (const PTree* scripts = tree.FindChild("scripts"))
        m_scripts->Load(*scripts);
    for (const PTree::Child& child : tree)
    {
        if (child.first != "default_effects" && child.first != "scripts" && child.first != "navigation")
            m_properties.GetChildren().push_back(child);
    }
}

SharedPtr<GuiNavNodeDef> GuiNavNodeDef::Create(const UtfString& name, const PTree& tree)
{
    uint8_t type = 0;
    if (!ParseType(tree.Value(), type))
        return SharedPtr<GuiNavNodeDef>();
    switch (type)
    {
    case BUTTON:
        return MakeShared<GuiButtonDef>(name, tree);
    case SCROLL_LIST:
        return MakeShared<GuiScrollListDef>(name, tree);
    case SLIDER:
        return MakeShared<GuiSliderNodeDef>(name, tree);
    case TAB:
        return MakeShared<GuiTabDef>(name, tree);
    case TAB_HEADER:
        return MakeShared<GuiTabHeaderDef>(name, tree);
    default:
        return MakeShared<GuiExitNodeDef>(name, tree);
    }
}

bool GuiNavNodeDef::ParseType(const UtfString& text, uint8_t& out)
{
    for (uint8_t i = 0; i < TYPE_COUNT; ++i)
    {
        if (TYPE_NAMES[i] == text)
        {
            out = i;
            return true;
        }
    }
    return false;
}

const UtfString& GuiNavNodeDef::TypeName(uint8_t type)
{
    return TYPE_NAMES[type < TYPE_COUNT ? type : static_cast<uint8_t>(EXIT)];
}

void GuiNavNodeDef::Save(PTree& tree) const
{
    tree.SetValue(TypeName(m_type));
    if (!m_defaultEffects)
        tree.PutValue("default_effects", "0");
    m_scripts->Save(tree);
    for (const PTree::Child& child : m_properties)
        tree.GetChildren().push_back(child);
}

GuiButtonDef::GuiButtonDef(const UtfString& name, const PTree& tree) : GuiButtonDef(BUTTON, name, tree) {}

GuiButtonDef::GuiButtonDef(uint8_t type, const UtfString& name, const PTree& tree)
    : GuiNavNodeDef(type, name, tree), m_popupGuiId(tree.GetValue("popup_gui_id", "")),
      m_popupConfirmationNode(tree.GetValue("popup_confirmation_node", ""))
{
}

SharedPtr<GuiNavNodeDef> GuiButtonDef::Clone() const
{
    return MakeShared<GuiButtonDef>(*this);
}

GuiNestedNavNodeDef::GuiNestedNavNodeDef(uint8_t type, const UtfString& name, const PTree& tree)
    : GuiNavNodeDef(type, name, tree), m_hasNavigation(false)
{
    // Lists and tabs play default effects only when their block asks for them.
    m_defaultEffects = tree.GetValue("default_effects", "0") == "1";
    if (const PTree* navigation = tree.FindChild("navigation"))
    {
        m_navigation.Load(*navigation);
        m_hasNavigation = true;
    }
}

void GuiNestedNavNodeDef::Save(PTree& tree) const
{
    GuiNavNodeDef::Save(tree);
    if (m_hasNavigation)
        m_navigation.Save(tree.AddChild("navigation", UtfString()));
}

GuiScrollListDef::GuiScrollListDef(const UtfString& name, const PTree& tree)
    : GuiNestedNavNodeDef(SCROLL_LIST, name, tree),
      m_horizontal(IsText(tree, "direction", "vertical", "horizontal")),
      m_loop(IsText(tree, "loop", "0", "1")),
      m_linearAnimation(IsText(tree, "animation_type", "none", "linear")),
      m_autoScroll(IsText(tree, "auto_scroll", "0", "1")), m_spacing(tree.GetFloat("spacing", 0.0f)),
      m_itemsNumber(tree.GetInt("items_number", 1)), m_framesNumber(tree.GetInt("frames_number", 30)),
      m_buttonDelay(tree.GetFloat("button_delay", 0.0f)),
      m_listType(ParseListType(name, tree.GetValue("list_type", "custom")))
{
}

const UtfString& GuiScrollListDef::ListTypeName(int32_t type)
{
    return LIST_TYPE_NAMES[type >= 0 && type < 3 ? type : LIST_CUSTOM];
}

void GuiScrollListDef::Save(PTree& tree) const
{
    GuiNestedNavNodeDef::Save(tree);
    tree.PutValue("direction", m_horizontal ? "horizontal" : "vertical");
    tree.PutValue("loop", m_loop ? "1" : "0");
    tree.PutValue("animation_type", m_linearAnimation ? "linear" : "none");
    tree.PutValue("auto_scroll", m_autoScroll ? "1" : "0");
    tree.PutValue("list_type", ListTypeName(m_listType));
    PutValue(tree, "spacing", m_spacing);
    PutValue(tree, "items_number", m_itemsNumber);
    PutValue(tree, "frames_number", m_framesNumber);
    PutValue(tree, "button_delay", m_buttonDelay);
}

SharedPtr<GuiNavNodeDef> GuiScrollListDef::Clone() const
{
    return MakeShared<GuiScrollListDef>(*this);
}

GuiSliderNodeDef::GuiSliderNodeDef(const UtfString& name, const PTree& tree)
    : GuiNavNodeDef(SLIDER, name, tree), m_horizontal(IsText(tree, "direction", "vertical", "horizontal")),
      m_min(tree.GetFloat("min", 0.0f)), m_max(tree.GetFloat("max", 1.0f)),
      m_change(tree.GetFloat("change", 0.1f)), m_default(tree.GetFloat("default", m_min))
{
}

void GuiSliderNodeDef::Save(PTree& tree) const
{
    GuiNavNodeDef::Save(tree);
    tree.PutValue("direction", m_horizontal ? "horizontal" : "vertical");
    PutValue(tree, "max", m_max);
    PutValue(tree, "min", m_min);
    PutValue(tree, "change", m_change);
    PutValue(tree, "default", m_default);
}

SharedPtr<GuiNavNodeDef> GuiSliderNodeDef::Clone() const
{
    return MakeShared<GuiSliderNodeDef>(*this);
}

GuiTabDef::GuiTabDef(const UtfString& name, const PTree& tree)
    : GuiNestedNavNodeDef(TAB, name, tree), m_headerNavigation(), m_subTabDefs()
{
    if (const PTree* navigation = tree.FindChild("buttons.navigation"))
        m_headerNavigation.Load(*navigation);
    if (const PTree* subTabs = tree.FindChild("subtabs"))
    {
        for (const PTree::Child& child : *subTabs)
        {
            if (child.second.Value() != "subtab")
                continue;
            GuiSubTabDef& subTab = m_subTabDefs[static_cast<int32_t>(IdString(child.first).GetValue())];
            subTab.m_name = child.first;
            subTab.m_navigation = GuiNavigation();
            if (const PTree* navigation = child.second.FindChild("navigation"))
                subTab.m_navigation.Load(*navigation);
        }
    }
}

SharedPtr<GuiNavNodeDef> GuiTabDef::Clone() const
{
    return MakeShared<GuiTabDef>(*this);
}

GuiTabHeaderDef::GuiTabHeaderDef(const UtfString& name, const PTree& tree)
    : GuiButtonDef(TAB_HEADER, name, tree), m_subTab(tree.GetValue("subtab", "ERROR_MISSING_NODE"))
{
}

SharedPtr<GuiNavNodeDef> GuiTabHeaderDef::Clone() const
{
    return MakeShared<GuiTabHeaderDef>(*this);
}

void GuiTabHeaderDef::Save(PTree& tree) const
{
    GuiNavNodeDef::Save(tree);
    // A "subtab" key read with the block is written back with the other keys.
    if (tree.FindChild("subtab") == nullptr)
        tree.PutValue("subtab", m_subTab);
}

GuiExitNodeDef::GuiExitNodeDef(const UtfString& name, const PTree& tree) : GuiNavNodeDef(EXIT, name, tree) {}

SharedPtr<GuiNavNodeDef> GuiExitNodeDef::Clone() const
{
    return MakeShared<GuiExitNodeDef>(*this);
}
} // namespace Varn
