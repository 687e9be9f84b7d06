#include "varn/gui/script/GuiScriptRunner.h"

#include "varn/gui/GuiItem.h"

#include <algorithm>

namespace Varn
{
GuiScript::GuiScript(const GuiScriptDef& script, GuiItem* item,
                     const SharedPtr<GuiScriptCommandFactories>& factories)
    : m_root(script.GetRoot().m_children), m_item(item), m_factories(factories), m_event(script.GetEvent()),
      m_path(item != nullptr ? item->GetPath(nullptr) : UtfString())
{
}

GuiScript::~GuiScript() = default;

void GuiScript::StartChildren(const Vector<SharedPtr<GuiScriptNodeDef>>& children, std::vector<Entry>& into)
{
    for (const SharedPtr<GuiScriptNodeDef>& child : children)
    {
        if (!child || !child->m_command)
            continue;
        GuiScriptCommandFactory* factory =
            m_factories ? m_factories->Find(child->m_command->GetName()) : nullptr;
        std::unique_ptr<GuiScriptCommand> command =
            factory != nullptr ? factory->CreateCommand(*child->m_command, m_item) : nullptr;
        // A command no factory makes any more (its factory was replaced by
        // one of another kind) counts as finished, so its children still run.
        into.push_back(Entry{child, std::move(command)});
    }
}

void GuiScript::Update(float dt)
{
    std::vector<Entry> running;
    running.reserve(m_entries.size());
    // Commands may start scripts or change items; the entries are moved out
    // first so that nothing here is touched while they do.
    std::vector<Entry> current;
    current.swap(m_entries);
    for (Entry& entry : current)
    {
        // A command that made the item go aborted this script: the rest is
        // aborted too and the item is not touched any more.
        if (m_state == STATE_FINISHED)
        {
            if (entry.m_command)
                entry.m_command->Abort();
            continue;
        }
        if (entry.m_command && !entry.m_command->Step(dt))
        {
            running.push_back(std::move(entry));
            continue;
        }
        entry.m_command.reset();
        if (m_state != STATE_FINISHING)
            StartChildren(entry.m_node->m_children, running);
    }
    // Abort or Finish from inside a command leave their own result.
    if (m_state == STATE_FINISHED)
    {
        for (Entry& entry : running)
            if (entry.m_command)
                entry.m_command->Abort();
        return;
    }
    m_entries.swap(running);
    if (!m_entries.empty())
        return;
    if (m_state == STATE_NOT_STARTED)
    {
        m_state = STATE_RUNNING;
        StartChildren(m_root, m_entries);
    }
    else
        m_state = STATE_FINISHED;
}

void GuiScript::Finish()
{
    if (m_state == STATE_FINISHED)
        return;
    if (m_state == STATE_NOT_STARTED)
        StartChildren(m_root, m_entries);
    m_state = STATE_FINISHING;
    while (!m_entries.empty())
    {
        std::vector<Entry> current;
        current.swap(m_entries);
        std::vector<Entry> next;
        for (Entry& entry : current)
        {
            if (entry.m_command)
                entry.m_command->Finish();
            StartChildren(entry.m_node->m_children, next);
        }
        current.clear();
        m_entries.swap(next);
    }
    m_state = STATE_FINISHED;
}

void GuiScript::Abort()
{
    std::vector<Entry> current;
    current.swap(m_entries);
    for (Entry& entry : current)
        if (entry.m_command)
            entry.m_command->Abort();
    m_state = STATE_FINISHED;
}

GuiScriptRunner::GuiScriptRunner(const SharedPtr<GuiScriptCommandFactories>& registry, GuiScene* scene)
    : m_registry(registry), m_scene(scene)
{
}

GuiScriptRunner::~GuiScriptRunner()
{
    m_scripts.clear();
    m_registry.Reset();
}

SharedPtr<GuiScript> GuiScriptRunner::Start(const GuiScriptDef& script, GuiItem* item)
{
    SharedPtr<GuiScript> started = MakeShared<GuiScript>(script, item, m_registry);
    if (started)
        m_scripts.push_back(started);
    return started;
}

void GuiScriptRunner::Drop(const GuiScript* script)
{
    m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(),
                                   [script](const SharedPtr<GuiScript>& held)
                                   { return held.get() == script; }),
                    m_scripts.end());
}

void GuiScriptRunner::Finish(const SharedPtr<GuiScript>& script, bool keep)
{
    if (!script || script->IsFinished())
        return;
    // Held while it finishes: its commands may start or drop scripts.
    const SharedPtr<GuiScript> held = script;
    held->Finish();
    if (!keep)
        Drop(held.get());
}

void GuiScriptRunner::Abort(const SharedPtr<GuiScript>& script)
{
    if (!script || script->IsFinished())
        return;
    const SharedPtr<GuiScript> held = script;
    held->Abort();
    Drop(held.get());
}

void GuiScriptRunner::AbortItem(const GuiItem* item)
{
    const Vector<SharedPtr<GuiScript>> scripts = m_scripts;
    for (const SharedPtr<GuiScript>& script : scripts)
        if (script->GetItem() == item && !script->IsFinished())
            script->Abort();
    m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(),
                                   [item](const SharedPtr<GuiScript>& script)
                                   { return script->GetItem() == item; }),
                    m_scripts.end());
}

void GuiScriptRunner::Update(float dt)
{
    // Commands and reports may start, finish or abort scripts (an item that
    // finishes its hide may be deleted by its group), so the walk is over a
    // copy and every script is checked to still be held before it is touched.
    const Vector<SharedPtr<GuiScript>> scripts = m_scripts;
    for (const SharedPtr<GuiScript>& script : scripts)
    {
        if (std::find(m_scripts.begin(), m_scripts.end(), script) == m_scripts.end())
            continue;
        script->Update(dt);
        if (!script->IsFinished())
            continue;
        if (std::find(m_scripts.begin(), m_scripts.end(), script) == m_scripts.end())
            continue;
        Drop(script.get());
        if (script->GetItem() != nullptr)
            script->GetItem()->OnScriptFinished(script->GetEvent());
    }
}
} // namespace Varn
