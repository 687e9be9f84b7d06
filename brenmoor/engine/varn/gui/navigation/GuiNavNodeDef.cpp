#include "varn/gui/navigation/GuiNavNodeDef.h"

namespace Varn
{
namespace
{
const UtfString TYPE_NAMES[GuiNavNodeDef::TYPE_COUNT] = {"button", "scroll_list", "slider",
                                                         "tab",    "tab_header",  "exit"};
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
    : GuiNestedNavNodeDef(SCROLL_LIST, name, tree)
{
}

SharedPtr<GuiNavNodeDef> GuiScrollListDef::Clone() const
{
    return MakeShared<GuiScrollListDef>(*this);
}

GuiSliderNodeDef::GuiSliderNodeDef(const UtfString& name, const PTree& tree)
    : GuiNavNodeDef(SLIDER, name, tree)
{
}

SharedPtr<GuiNavNodeDef> GuiSliderNodeDef::Clone() const
{
    return MakeShared<GuiSliderNodeDef>(*this);
}

GuiTabDef::GuiTabDef(const UtfString& name, const PTree& tree) : GuiNestedNavNodeDef(TAB, name, tree) {}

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
