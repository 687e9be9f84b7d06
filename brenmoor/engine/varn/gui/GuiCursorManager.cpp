#include "varn/gui/GuiCursorManager.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
using Lock = std::lock_guard<std::mutex>;

GuiCursorManager::GuiCursorManager()
    : m_definitionName(), m_scene(nullptr), m_nextId(0), m_visible(false), m_commandLock(), m_commands(),
      m_entries(), m_root(nullptr), m_entryLock()
{
}

int32_t GuiCursorManager::Register(float priority, const UtfString& name)
{
    Lock lock(m_entryLock);
    for (Entry& entry : m_entries)
        if (entry.m_priority == priority && entry.m_name == name)
        {
            ++entry.m_refCount;
            return entry.m_id;
        }
    const int32_t id = m_nextId++;
    const Entry entry{id, priority, name, 1, 0, nullptr, false};
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const Entry& held, int32_t wanted) { return held.m_id < wanted; });
    m_entries.insert(at, entry);
    return id;
}

void GuiCursorManager::Push(int32_t kind, int32_t id)
{
    Lock lock(m_commandLock);
    m_commands.push_back(Command{kind, id});
}

void GuiCursorManager::Show(int32_t id)
{
    Push(SHOW, id);
}

void GuiCursorManager::Hide(int32_t id)
{
    Push(HIDE, id);
}

void GuiCursorManager::Release(int32_t id)
{
    Push(RELEASE, id);
}

void GuiCursorManager::ShowAll()
{
    m_visible.store(true, std::memory_order_release);
    Push(SHOW, -1);
}

void GuiCursorManager::HideAll()
{
    m_visible.store(false, std::memory_order_release);
    Push(HIDE, -1);
}

void GuiCursorManager::Attach(GuiScene* scene, const UtfString& definitionName)
{
    if (scene == nullptr || (m_root != nullptr && scene == m_scene))
        return;
    {
        // The items of an earlier root belong to its scene, which may be
        // gone already: they are never touched again.
        Lock lock(m_entryLock);
        for (Entry& entry : m_entries)
            entry.m_item = nullptr;
    }
    m_scene = scene;
    m_definitionName = definitionName;
    m_root = scene->CreateEmptyInstance(definitionName, scene->GetScreenSize(), ROOT_PRIORITY);
    if (m_root != nullptr)
        m_root->SetVisible(IsVisible());
}

void GuiCursorManager::ProcessCommands()
{
    Vector<Command> commands;
    {
        Lock lock(m_commandLock);
        commands.swap(m_commands);
    }
    for (const Command& command : commands)
    {
        if (command.m_id == -1)
        {
            if (m_root == nullptr)
                continue;
            if (command.m_kind == SHOW)
                m_root->SetVisible(true);
            else if (command.m_kind == HIDE && m_root->IsVisible())
                m_root->Hide();
            continue;
        }
        Lock lock(m_entryLock);
        if (command.m_kind == SHOW)
            ShowRequestLocked(command.m_id);
        else if (command.m_kind == HIDE)
            HideRequestLocked(command.m_id);
        else if (command.m_kind == RELEASE)
            ReleaseLocked(command.m_id);
    }
}

GuiCursorManager::Entry* GuiCursorManager::FindLocked(int32_t id)
{
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const Entry& held, int32_t wanted) { return held.m_id < wanted; });
    return at != m_entries.end() && at->m_id == id ? &*at : nullptr;
}

GuiCursorManager::Entry* GuiCursorManager::ChooseBestLocked()
{
    Entry* best = nullptr;
    float bestPriority = PRIORITY_FLOOR;
    for (Entry& entry : m_entries)
        if (entry.m_showCount != 0 && !entry.m_missing && entry.m_priority > bestPriority)
        {
            best = &entry;
            bestPriority = entry.m_priority;
        }
    return best;
}

void GuiCursorManager::ActivateLocked(Entry& entry)
{
    if (entry.m_item == nullptr)
    {
        if (m_root == nullptr)
            return;
        GuiDatabase* database = GuiDatabase::Instance();
        const GuiDef* shape = nullptr;
        if (database != nullptr && database->HasDefinition(m_definitionName))
            if (const auto* screen =
                    dynamic_cast<const GuiGroupDef*>(database->GetDefinition(m_definitionName)))
                shape = screen->GetChildDef(entry.m_name);
        if (shape == nullptr)
        {
            // A shape the data lacks is reported once and left out of the
            // choice, so that the next best shape shows in its place.
            Log(("GUI Error: cursor screen " + m_definitionName + " has no cursor " + entry.m_name).c_str(),
                VARN_SOURCE, __LINE__);
            entry.m_missing = true;
            if (Entry* other = ChooseBestLocked())
                ActivateLocked(*other);
            return;
        }
        entry.m_item = m_root->CreateAutoNamedItem(*shape, nullptr);
        if (entry.m_item == nullptr)
            return;
        entry.m_item->SetRefresh(GuiItem::REFRESH_ALWAYS);
    }
    for (Entry& other : m_entries)
    {
        if (other.m_item == nullptr)
            continue;
        if (&other == &entry)
            other.m_item->SetVisible(true);
        else if (other.m_item->IsVisible())
            other.m_item->Hide();
    }
}

void GuiCursorManager::ShowRequestLocked(int32_t id)
{
    Entry* entry = FindLocked(id);
    if (entry == nullptr)
        return;
    ++entry->m_showCount;
    // A shape of higher priority that is shown already stays.
    if (ChooseBestLocked() == entry)
        ActivateLocked(*entry);
}

void GuiCursorManager::HideRequestLocked(int32_t id)
{
    Entry* entry = FindLocked(id);
    if (entry == nullptr || entry->m_showCount == 0)
        return;
    if (--entry->m_showCount != 0)
        return;
    if (entry->m_item != nullptr && entry->m_item->IsVisible())
        entry->m_item->Hide();
    if (Entry* best = ChooseBestLocked())
        ActivateLocked(*best);
}

void GuiCursorManager::ReleaseLocked(int32_t id)
{
    Entry* entry = FindLocked(id);
    if (entry == nullptr || --entry->m_refCount != 0)
        return;
    if (entry->m_item != nullptr)
        entry->m_item->Destroy();
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
}

void GuiCursorManager::UpdatePositions(const Math::Vector2<float>& pointer)
{
    Lock lock(m_entryLock);
    for (Entry& entry : m_entries)
        if (entry.m_item != nullptr)
            entry.m_item->SetRelativePosition(pointer);
    if (m_root == nullptr || m_scene == nullptr)
        return;
    const Math::Vector2<float>& screen = m_scene->GetScreenSize();
    const Math::Vector2<float>& size = m_root->GetSize();
    constexpr float EPSILON = 1.1920929e-7f;
    if (std::fabs(size.x - screen.x) > EPSILON || std::fabs(size.y - screen.y) > EPSILON)
        m_root->SetSize(screen);
}

Vector<GuiCursorManager::Entry> GuiCursorManager::GetEntries() const
{
    Lock lock(m_entryLock);
    return m_entries;
}
} // namespace Varn
