#include "varn/user/Workshop.h"

namespace Varn
{
namespace
{
// One empty item for each of the two iteration calls.
const WorkshopItemDescription* EmptyItem(int32_t which)
{
    static const WorkshopItemDescription first(0);
    static const WorkshopItemDescription next(0);
    return which == 0 ? &first : &next;
}
} // namespace

Workshop::Workshop() : m_cursor(0), m_searchFailed(false) {}

Workshop::~Workshop()
{
    ClearItems();
    ClearSearchResults();
}

bool Workshop::AddItem(UniquePtr<WorkshopItemDescription>& description)
{
    if (!description || m_items.count(description->id) != 0)
        return false;
    const uint64_t id = description->id;
    m_items[id] = std::move(description);
    return true;
}

bool Workshop::AddSearchResult(UniquePtr<WorkshopItemDescription>& description)
{
    if (!description || m_searchResults.count(description->id) != 0)
        return false;
    const uint64_t id = description->id;
    m_resultOrder.push_back(description.get());
    m_searchResults[id] = std::move(description);
    return true;
}

WorkshopItemDescription* Workshop::FindItem(uint64_t itemId) const
{
    auto found = m_items.find(itemId);
    return found != m_items.end() ? found->second.get() : nullptr;
}

WorkshopItemDescription* Workshop::FindSearchResult(uint64_t itemId) const
{
    auto found = m_searchResults.find(itemId);
    return found != m_searchResults.end() ? found->second.get() : nullptr;
}

const WorkshopItemDescription* Workshop::GetFirstSearchResult()
{
    m_cursor = 0;
    return m_resultOrder.empty() ? EmptyItem(0) : m_resultOrder.front();
}

const WorkshopItemDescription* Workshop::GetNextSearchResult()
{
    if (m_cursor < m_resultOrder.size())
        ++m_cursor;
    return m_cursor < m_resultOrder.size() ? m_resultOrder[m_cursor] : EmptyItem(1);
}

void Workshop::ClearItems()
{
    m_items.clear();
}

void Workshop::ClearSearchResults()
{
    m_resultOrder.clear();
    m_cursor = 0;
    m_searchResults.clear();
}
} // namespace Varn
