#include "varn/gui/definition/GuiRootGroupDef.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiDatabase.h"

namespace Varn
{
namespace
{
UtfString Replaced(const UtfString& text, char from, char to)
{
    UtfString result = text;
    for (char& c : result)
    {
        if (c == from)
            c = to;
    }
    return result;
}
} // namespace

GuiRootGroupDef::GuiRootGroupDef(const UtfString& name)
    : GuiGroupDef(name), m_priority(0.0f), m_fullScreen(true)
{
}

const UtfString& GuiRootGroupDef::GetType() const
{
    static const UtfString type("root_group");
    return type;
}

SharedPtr<GuiDef> GuiRootGroupDef::Clone() const
{
    return MakeShared<GuiRootGroupDef>(*this);
}

void GuiRootGroupDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiGroupDef::CopyFrom(other);
    const GuiRootGroupDef& root = static_cast<const GuiRootGroupDef&>(other);
    m_prototypeName = root.m_prototypeName;
    m_fullScreen = root.m_fullScreen;
    m_priority = root.m_priority;
    m_scene = root.m_scene;
    m_navigation = root.m_navigation;
    m_shortcuts = root.m_shortcuts;
    m_events = root.m_events;
}

bool GuiRootGroupDef::CheckRequiredFields(const PTree& block)
{
    bool ok = true;
    for (const char* field : {"id", "width", "height"})
    {
        if (!block.HasChild(field))
        {
            GuiUtils::LogOptional(UtfString("Corrupted GUI file: Missing requiered field: GUI.") + field,
                                  VARN_SOURCE, __LINE__);
            ok = false;
        }
    }
    return ok;
}

bool GuiRootGroupDef::Load(const PTree& block)
{
    LoadCommon(block);
    bool ok = LoadGroup(block);
    // A file without its required fields is a fault of the data: logged,
    // and the load reports it.
    ok = CheckRequiredFields(block) && ok;
    m_name = block.GetValue("id", "");
    m_prototypeName = block.GetValue("template_id", "");
    m_fullScreen = block.GetInt("full_screen", 0) != 0;
    m_priority = block.GetFloat("priority", 0.0f);
    m_scene = block.GetValue("scene", "");
    if (const PTree* layout = block.FindChild("layout"))
    {
        for (const PTree::Child& child : *layout)
        {
            if (!child.second.HasChild("type"))
            {
                GuiUtils::LogOptional("Warning: missing type of item " + child.first + " at " + m_name,
                                      VARN_SOURCE, __LINE__);
                continue;
            }
            if (child.second.Value().empty() && !child.second.Empty())
                ok = LoadChild(child.first, child.second) && ok;
        }
    }
    if (const PTree* navigation = block.FindChild("navigation"))
    {
        m_navigation.Load(*navigation);
        if (const PTree* events = navigation->FindChild("events"))
            LoadEvents(*events);
    }
    if (const PTree* shortcuts = block.FindChild("shortcuts"))
        LoadShortcuts(*shortcuts);
    if (const PTree* scripts = block.FindChild("scripts"))
        m_scripts->Load(*scripts);
    return ok;
}

void GuiRootGroupDef::LoadEvents(const PTree& events)
{
    for (const PTree::Child& item : events)
    {
        // A dot would separate nested blocks, so files write "`" for it.
        const UtfString path = Replaced(item.first, '`', '.');
        for (const PTree::Child& entry : item.second)
        {
            GuiEvent event = 0;
            if (!ParseGuiEvent(entry.first, event))
            {
                GuiUtils::LogOptional("Invalid event name: " + entry.first, VARN_SOURCE, __LINE__);
                continue;
            }
            if (const PTree* commands = entry.second.FindChild("script.cmds"))
                m_events[path][event] = commands->Value();
        }
    }
}

void GuiRootGroupDef::LoadShortcuts(const PTree& shortcuts)
{
    for (const PTree::Child& entry : shortcuts)
    {
        GuiNavInput input = 0;
        if (!ParseGuiNavInput(entry.first, input))
        {
            GuiUtils::LogOptional("Error: Invalid shortcut input: " + entry.first, VARN_SOURCE, __LINE__);
            continue;
        }
        m_shortcuts[input] = entry.second.Value();
    }
}

void GuiRootGroupDef::Save(PTree& parent) const
{
    if (m_prototypeName.empty())
        SaveDefinition(parent);
    else
        SaveInstance(parent);
}

void GuiRootGroupDef::SaveProperties(PTree& block) const
{
    (void)block;
    VARN_CHECK(!"Not expected to be called");
}

void GuiRootGroupDef::SaveDefinition(PTree& parent) const
{
    PTree& block = parent.AddChild("GUI", UtfString());
    block.PutValue("id", m_name);
    PutValue(block, "width", m_size[0]);
    PutValue(block, "height", m_size[1]);
    block.PutValue("full_screen", m_fullScreen ? "1" : "0");
    PutValue(block, "priority", m_priority);
    PTree& navigation = block.AddChild("navigation", UtfString());
    m_navigation.Save(navigation);
    if (!m_shortcuts.empty())
    {
        PTree& shortcuts = block.AddChild("shortcuts", UtfString());
        for (const auto& shortcut : m_shortcuts)
            shortcuts.PutValue(GuiNavInputName(shortcut.first), shortcut.second);
    }
    PTree& events = navigation.AddChild("events", UtfString());
    for (const auto& item : m_events)
    {
        PTree* itemBlock = nullptr;
        for (const auto& event : item.second)
        {
            if (event.second.empty())
                continue;
            if (itemBlock == nullptr)
                itemBlock = &events.AddChild(Replaced(item.first, '.', '`'), UtfString());
            itemBlock->PutValue(GuiEventName(event.first) + ".script.cmds", event.second);
        }
    }
    SaveChildren(block.AddChild("layout", UtfString()));
    m_scripts->Save(block);
}

void GuiRootGroupDef::SaveInstance(PTree& parent) const
{
    PTree& block = parent.AddChild("GUI_Instance", UtfString());
    block.PutValue("id", m_name);
    block.PutValue("template_id", m_prototypeName);
    PTree& overrides = block.AddChild("override", UtfString());
    PTree& layout = overrides.AddChild("layout", UtfString());
    PTree& navigation = overrides.AddChild("navigation", UtfString());

    GuiDatabase* database = GuiDatabase::Instance();
    const GuiRootGroupDef* prototype = nullptr;
    if (database != nullptr && database->HasDefinition(m_prototypeName))
        prototype = dynamic_cast<const GuiRootGroupDef*>(database->GetDefinition(m_prototypeName));
    static const GuiRootGroupDef empty("");
    if (prototype == nullptr)
    {
        // The whole screen then counts as overrides of an empty template.
        GuiUtils::LogOptional("Unable to find gui definition by name: " + m_prototypeName, VARN_SOURCE,
                              __LINE__);
        prototype = &empty;
    }
    // The priority goes where the instance reader looks for it: the top level
    // of the instance block.
    if (m_priority != prototype->m_priority)
        PutValue(block, "priority", m_priority);

    PTree mine;
    PTree base;
    SaveChildren(mine);
    prototype->SaveChildren(base);
    layout = PTree::Difference(mine, base);
    PTree myNavigation;
    PTree baseNavigation;
    m_navigation.Save(myNavigation);
    prototype->m_navigation.Save(baseNavigation);
    navigation = PTree::Difference(myNavigation, baseNavigation);
}

void GuiRootGroupDef::ApplyInstanceOverrides(PTree& guiBlock, const PTree& instanceBlock)
{
    guiBlock.PutValue("id", instanceBlock.GetValue("id", ""));
    if (const PTree* priority = instanceBlock.FindChild("priority"))
        guiBlock.PutValue("priority", priority->Value());
    if (const PTree* layout = instanceBlock.FindChild("override.layout"))
        guiBlock.GetOrAddChild("layout").Merge(*layout);
    if (const PTree* navigation = instanceBlock.FindChild("override.navigation"))
        guiBlock.GetOrAddChild("navigation").Merge(*navigation);
}
} // namespace Varn
