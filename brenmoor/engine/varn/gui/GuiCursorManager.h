#pragma once
// The GUI's own pointer images: registered cursor shapes, each a child group
// of one cursor screen, of which the requested shape with the highest
// priority is shown and follows the pointer. Any thread may register shapes
// and ask for them to be shown, hidden or released; the requests are queued
// and applied once per frame on the thread that updates the cursor scene.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Varn
{
class GuiGroup;
class GuiItem;
class GuiScene;

class GuiCursorManager
{
public:
    // Shapes at or below this priority are never chosen.
    static constexpr float PRIORITY_FLOOR = -6666.0f;
    static constexpr float ROOT_PRIORITY = 2100.0f;

    struct Entry
    {
        int32_t m_id;
        float m_priority;
        UtfString m_name;
        uint32_t m_refCount;
        uint32_t m_showCount;
        GuiItem* m_item;
        // The cursor screen has no such shape: reported once, never shown.
        bool m_missing;
    };

    GuiCursorManager();
    // Frees the requests and the entries; the items and the root belong to
    // the scene.
    ~GuiCursorManager() = default;
    GuiCursorManager(const GuiCursorManager&) = delete;
    GuiCursorManager& operator=(const GuiCursorManager&) = delete;

    // Any thread. The same priority and name share one entry and id.
    int32_t Register(float priority, const UtfString& name);
    // Any thread: queued for the next ProcessCommands.
    void Show(int32_t id);
    void Hide(int32_t id);
    void Release(int32_t id);
    void ShowAll();
    void HideAll();
    bool IsVisible() const { return m_visible.load(std::memory_order_acquire); }

    // The cursor root becomes a new empty root of the scene named after the
    // definition. Items made in an earlier scene are dropped with it, and
    // made again in the new root when next shown.
    void Attach(GuiScene* scene, const UtfString& definitionName);
    // On the thread that updates the cursor scene, once per frame.
    void ProcessCommands();
    // pointer: fractions 0..1 of the screen from the top left.
    void UpdatePositions(const Math::Vector2<float>& pointer);

    // Copies of the entries, for the owner's diagnostics and tests.
    Vector<Entry> GetEntries() const;
    GuiGroup* GetRoot() const { return m_root; }

private:
    enum CommandKind : int32_t
    {
        SHOW = 0,
        HIDE = 1,
        RELEASE = 2
    };
    struct Command
    {
        int32_t m_kind;
        int32_t m_id;
    };

    void Push(int32_t kind, int32_t id);
    // Under the entry lock.
    Entry* FindLocked(int32_t id);
    Entry* ChooseBestLocked();
    void ActivateLocked(Entry& entry);
    void ShowRequestLocked(int32_t id);
    void HideRequestLocked(int32_t id);
    void ReleaseLocked(int32_t id);

    UtfString m_definitionName;
    GuiScene* m_scene;
    int32_t m_nextId;
    std::atomic<bool> m_visible;
    std::mutex m_commandLock;
    Vector<Command> m_commands;
    Vector<Entry> m_entries;
    GuiGroup* m_root;
    mutable std::mutex m_entryLock;
};
} // namespace Varn
