#include "varn/gui/script/GuiScriptRunner.h"

#include "varn/gui/GuiItem.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"

#include <algorithm>

namespace Varn
{
namespace
{
// The time a command tree takes: its own wait, then its longest child.
float TreeDuration(const GuiScriptNodeDef& node)
{
    float own = 0.0f;
    if (const auto* wait = dynamic_cast<const GuiScriptCommandWaitDef*>(node.m_command.get()))
        own = std::max(wait->m_seconds, 0.0f);
    float longest = 0.0f;
    for (const SharedPtr<GuiScriptNodeDef>& child : node.m_children)
        if (child)
            longest = std::max(longest, TreeDuration(*child));
    return own + longest;
}
} // namespace

GuiScriptRun::GuiScriptRun(const GuiScriptDef& script, GuiItem* item, const UtfString& path)
    : m_item(item), m_event(script.GetEvent()), m_path(path), m_duration(TreeDuration(script.GetRoot()))
{
}

GuiScriptRunner::GuiScriptRunner(const SharedPtr<GuiScriptCommandFactories>& registry, GuiScene* scene)
    : m_registry(registry), m_scene(scene)
{
}

GuiScriptRunner::~GuiScriptRunner()
{
    m_runs.clear();
    m_registry.Reset();
}

SharedPtr<GuiScriptRun> GuiScriptRunner::Run(const GuiScriptDef& script, GuiItem* item)
{
    SharedPtr<GuiScriptRun> run =
        MakeShared<GuiScriptRun>(script, item, item != nullptr ? item->GetPath(nullptr) : UtfString());
    if (run)
        m_runs.push_back(run);
    return run;
}

void GuiScriptRunner::Drop(const GuiScriptRun* run)
{
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(),
                                [run](const SharedPtr<GuiScriptRun>& held) { return held.get() == run; }),
                 m_runs.end());
}

void GuiScriptRunner::Stop(const SharedPtr<GuiScriptRun>& run, bool keepReport)
{
    if (!run || run->IsFinished())
        return;
    run->m_cancelled = true;
    if (!keepReport)
    {
        run->m_state = GuiScriptRun::STATE_FINISHED;
        Drop(run.get());
    }
}

void GuiScriptRunner::Abort(const SharedPtr<GuiScriptRun>& run)
{
    Stop(run, false);
}

void GuiScriptRunner::AbortItem(const GuiItem* item)
{
    for (const SharedPtr<GuiScriptRun>& run : m_runs)
    {
        if (run->m_item == item)
        {
            run->m_cancelled = true;
            run->m_state = GuiScriptRun::STATE_FINISHED;
        }
    }
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(),
                                [item](const SharedPtr<GuiScriptRun>& run) { return run->m_item == item; }),
                 m_runs.end());
}

void GuiScriptRunner::Update(float dt)
{
    // Reports may start, stop or abort runs (an item that finishes its hide
    // may be deleted by its group), so the walk is over a copy and every run
    // is checked to still be held before it is touched.
    const Vector<SharedPtr<GuiScriptRun>> runs = m_runs;
    for (const SharedPtr<GuiScriptRun>& run : runs)
    {
        if (run->IsFinished())
            continue;
        if (std::find(m_runs.begin(), m_runs.end(), run) == m_runs.end())
            continue;
        if (run->m_state == GuiScriptRun::STATE_WAITING)
            run->m_state = GuiScriptRun::STATE_RUNNING;
        else
            run->m_elapsed += dt;
        if (!run->m_cancelled && run->m_elapsed < run->m_duration)
            continue;
        run->m_state = GuiScriptRun::STATE_FINISHED;
        Drop(run.get());
        if (run->m_item != nullptr)
            run->m_item->OnScriptFinished(run->m_event);
    }
}
} // namespace Varn
