#include "varn/gui/script/GuiScriptDef.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiUtils.h"

#include <algorithm>

namespace Varn
{
namespace
{
void ParseNode(GuiScriptNodeDef& target, const PTree& node, const GuiScriptCommandFactories* factories)
{
    for (const PTree::Child& child : node)
    {
        const IdString name(child.first);
        GuiScriptCommandFactory* factory = factories != nullptr ? factories->Find(name) : nullptr;
        IntrusivePtr<GuiScriptCommandDef> command = factory != nullptr ? factory->CreateDef(name) : nullptr;
        if (!command)
        {
            // The commands nested under an unknown one stay in the script, in its place.
            GuiUtils::LogOptional("Error: Undefined gui script command: " + child.first, VARN_SOURCE,
                                  __LINE__);
            ParseNode(target, child.second, factories);
            continue;
        }
        command->Parse(child.second);
        SharedPtr<GuiScriptNodeDef> added = MakeShared<GuiScriptNodeDef>();
        added->m_command = command;
        ParseNode(*added, child.second, factories);
        target.m_children.push_back(added);
    }
}

void WriteNode(const GuiScriptNodeDef& source, PTree& node)
{
    for (const SharedPtr<GuiScriptNodeDef>& child : source.m_children)
    {
        if (!child->m_command)
        {
            WriteNode(*child, node);
            continue;
        }
        PTree& written = node.AddChild(child->m_command->GetName().GetString(), UtfString());
        child->m_command->Write(written);
        WriteNode(*child, written);
    }
}
} // namespace

void GuiScriptCommandFactories::Register(IdString name, const SharedPtr<GuiScriptCommandFactory>& factory)
{
    m_factories[name.GetValue()] = factory;
}

GuiScriptCommandFactory* GuiScriptCommandFactories::Find(IdString name) const
{
    const auto found = m_factories.find(name.GetValue());
    return found != m_factories.end() ? found->second.get() : nullptr;
}

void GuiScriptDef::Parse(const PTree& node, const GuiScriptCommandFactories* factories)
{
    ParseNode(m_root, node, factories);
}

void GuiScriptDef::Write(PTree& node) const
{
    WriteNode(m_root, node);
}

GuiScriptDefMap::GuiScriptDefMap(const GuiScriptDefMap& other) : RefCounter()
{
    m_scripts.reserve(other.m_scripts.size());
    for (const auto& entry : other.m_scripts)
        m_scripts.emplace_back(entry.first, IntrusivePtr<GuiScriptDef>(new GuiScriptDef(*entry.second)));
}

GuiScriptDef* GuiScriptDefMap::Find(IdString id) const
{
    const auto found =
        std::lower_bound(m_scripts.begin(), m_scripts.end(), id.GetValue(),
                         [](const auto& entry, uint32_t value) { return entry.first < value; });
    return found != m_scripts.end() && found->first == id.GetValue() ? found->second.get() : nullptr;
}

GuiScriptDef* GuiScriptDefMap::GetOrCreate(IdString id)
{
    auto found = std::lower_bound(m_scripts.begin(), m_scripts.end(), id.GetValue(),
                                  [](const auto& entry, uint32_t value) { return entry.first < value; });
    if (found != m_scripts.end() && found->first == id.GetValue())
        return found->second.get();
    found = m_scripts.emplace(found, id.GetValue(), IntrusivePtr<GuiScriptDef>(new GuiScriptDef(id)));
    return found->second.get();
}

void GuiScriptDefMap::Remove(IdString id)
{
    const auto found =
        std::lower_bound(m_scripts.begin(), m_scripts.end(), id.GetValue(),
                         [](const auto& entry, uint32_t value) { return entry.first < value; });
    if (found != m_scripts.end() && found->first == id.GetValue())
        m_scripts.erase(found);
}

void GuiScriptDefMap::Load(const PTree& scripts)
{
    GuiDatabase* database = GuiDatabase::Instance();
    SharedPtr<GuiScriptCommandFactories> factories;
    if (database != nullptr)
        factories = database->GetScriptCommandRegistry();
    Load(scripts, factories.get());
}

void GuiScriptDefMap::Load(const PTree& scripts, const GuiScriptCommandFactories* factories)
{
    for (const PTree::Child& child : scripts)
    {
        const IdString id(child.first);
        IntrusivePtr<GuiScriptDef> script(new GuiScriptDef(id));
        script->Parse(child.second, factories);
        Remove(id);
        auto at = std::lower_bound(m_scripts.begin(), m_scripts.end(), id.GetValue(),
                                   [](const auto& entry, uint32_t value) { return entry.first < value; });
        m_scripts.emplace(at, id.GetValue(), script);
    }
}

void GuiScriptDefMap::Save(PTree& node) const
{
    if (m_scripts.empty())
        return;
    PTree& scripts = node.AddChild("scripts", UtfString());
    for (const auto& entry : m_scripts)
    {
        PTree& script = scripts.AddChild(IdString::GetString(entry.first), UtfString());
        entry.second->Write(script);
    }
}
} // namespace Varn
