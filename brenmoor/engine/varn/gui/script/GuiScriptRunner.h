#pragma once
// Runs the GUI scripts of one scene. A script plays its definition's command
// tree on one item: the first level starts on the script's first update, and
// the children of a command start when it has finished. The runner advances
// every script once per frame and tells the item when its script has ended
// (OnScriptFinished), which is what the show and hide life cycle of the
// items waits for.
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/gui/script/GuiScriptDef.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Varn
{
class GuiItem;
class GuiScene;

class GuiScript
{
public:
    static constexpr int32_t STATE_NOT_STARTED = 0;
    static constexpr int32_t STATE_RUNNING = 1;
    // Finishing: commands that end start no children.
    static constexpr int32_t STATE_FINISHING = 2;
    static constexpr int32_t STATE_FINISHED = 3;

    // The command nodes are shared with the definition, so the script does
    // not depend on the definition outliving it.
    GuiScript(const GuiScriptDef& script, GuiItem* item,
              const SharedPtr<GuiScriptCommandFactories>& factories);
    ~GuiScript();
    GuiScript(const GuiScript&) = delete;
    GuiScript& operator=(const GuiScript&) = delete;

    // Steps the running commands and starts the children of those that
    // finished; the first update starts the first level.
    void Update(float dt);
    // Runs the rest of the script at once: every command jumps to its end
    // and its children start, level by level, until none is left.
    void Finish();
    // Stops every running command without completing it.
    void Abort();

    bool IsFinished() const { return m_state == STATE_FINISHED; }
    int32_t GetState() const { return m_state; }
    IdString GetEvent() const { return m_event; }
    GuiItem* GetItem() const { return m_item; }
    const UtfString& GetPath() const { return m_path; }
    size_t GetRunningCount() const { return m_entries.size(); }

private:
    struct Entry
    {
        SharedPtr<GuiScriptNodeDef> m_node;
        std::unique_ptr<GuiScriptCommand> m_command;
    };

    // One entry per child node, each command made (and started) in order.
    void StartChildren(const Vector<SharedPtr<GuiScriptNodeDef>>& children, std::vector<Entry>& into);

    Vector<SharedPtr<GuiScriptNodeDef>> m_root;
    std::vector<Entry> m_entries;
    int32_t m_state = STATE_NOT_STARTED;
    GuiItem* m_item;
    SharedPtr<GuiScriptCommandFactories> m_factories;
    IdString m_event;
    UtfString m_path;
};

class GuiScriptRunner
{
public:
    GuiScriptRunner(const SharedPtr<GuiScriptCommandFactories>& registry, GuiScene* scene);
    ~GuiScriptRunner();
    GuiScriptRunner(const GuiScriptRunner&) = delete;
    GuiScriptRunner& operator=(const GuiScriptRunner&) = delete;

    // A new script for the item; nothing runs before the next update.
    SharedPtr<GuiScript> Start(const GuiScriptDef& script, GuiItem* item);
    // Finishes an unfinished script. Without keep it is dropped at once and
    // its item hears nothing; with it, the next update reports its end.
    void Finish(const SharedPtr<GuiScript>& script, bool keep);
    // Aborts an unfinished script and drops it without a report.
    void Abort(const SharedPtr<GuiScript>& script);
    // Aborts and drops every script of the item without a report: the item
    // is going.
    void AbortItem(const GuiItem* item);
    // Advances every script in start order; each one that ends is dropped
    // and reported to its item.
    void Update(float dt);

    size_t GetRunCount() const { return m_scripts.size(); }
    const SharedPtr<GuiScriptCommandFactories>& GetRegistry() const { return m_registry; }
    GuiScene* GetScene() const { return m_scene; }

private:
    void Drop(const GuiScript* script);

    SharedPtr<GuiScriptCommandFactories> m_registry;
    GuiScene* m_scene;
    Vector<SharedPtr<GuiScript>> m_scripts;
};
} // namespace Varn
