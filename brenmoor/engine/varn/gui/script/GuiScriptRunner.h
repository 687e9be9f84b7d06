#pragma once
// Runs the GUI scripts of one scene. A run belongs to the item that started
// it and reports its end to that item (OnScriptFinished) from the scene's
// update. Commands are not executed yet: a run lasts as long as its longest
// chain of "wait" commands, which is what the show and hide life cycle of
// the items depends on.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/gui/script/GuiScriptDef.h"

#include <cstdint>

namespace Varn
{
class GuiItem;
class GuiScene;

class GuiScriptRun
{
public:
    static constexpr int32_t STATE_WAITING = 0;
    static constexpr int32_t STATE_RUNNING = 1;
    static constexpr int32_t STATE_FINISHED = 3;

    GuiScriptRun(const GuiScriptDef& script, GuiItem* item, const UtfString& path);

    bool IsFinished() const { return m_state == STATE_FINISHED; }
    int32_t GetState() const { return m_state; }
    IdString GetEvent() const { return m_event; }
    const UtfString& GetPath() const { return m_path; }

private:
    friend class GuiScriptRunner;

    GuiItem* m_item;
    IdString m_event;
    UtfString m_path;
    float m_duration;
    float m_elapsed = 0.0f;
    int32_t m_state = STATE_WAITING;
    bool m_cancelled = false;
};

class GuiScriptRunner
{
public:
    GuiScriptRunner(const SharedPtr<GuiScriptCommandFactories>& registry, GuiScene* scene);
    ~GuiScriptRunner();
    GuiScriptRunner(const GuiScriptRunner&) = delete;
    GuiScriptRunner& operator=(const GuiScriptRunner&) = delete;

    // A new run of the script for the item; it starts at the next update.
    SharedPtr<GuiScriptRun> Run(const GuiScriptDef& script, GuiItem* item);
    // Cancels an unfinished run. Without keepReport it is dropped at once and
    // its item hears nothing; with it, the next update reports its end.
    void Stop(const SharedPtr<GuiScriptRun>& run, bool keepReport);
    // Cancels an unfinished run and drops it without a report.
    void Abort(const SharedPtr<GuiScriptRun>& run);
    // Drops every run of the item without a report: the item is going
    // (runs replaced by PlayShowScript are no longer in its handles).
    void AbortItem(const GuiItem* item);
    // Advances every run; each run that ends is dropped and reported to its item.
    void Update(float dt);

    size_t GetRunCount() const { return m_runs.size(); }
    const SharedPtr<GuiScriptCommandFactories>& GetRegistry() const { return m_registry; }
    GuiScene* GetScene() const { return m_scene; }

private:
    void Drop(const GuiScriptRun* run);

    SharedPtr<GuiScriptCommandFactories> m_registry;
    GuiScene* m_scene;
    Vector<SharedPtr<GuiScriptRun>> m_runs;
};
} // namespace Varn
