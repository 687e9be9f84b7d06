#pragma once
// Names numbered in the order they are first seen (collision groups,
// navigation cost types, unit types). Names are found by their hash; ids run
// from 0 and are never reused. Safe from any thread.
#include <cstdint>
#include <mutex>

#include "varn/HashString.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"

namespace Varn
{
template <class Id>
class NameIdTable
{
public:
    // The id of a known name; a new name gets the next id unless the table
    // already holds `limit` names. False (id unchanged) when it is full.
    bool GetOrAdd(const UtfString& name, uint32_t limit, Id& id)
    {
        const uint32_t hash = HashString(name.c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_ids.find(hash);
        if (found != m_ids.end())
        {
            id = found->second;
            return true;
        }
        if (m_count >= limit)
            return false;
        id = static_cast<Id>(m_count++);
        m_names.emplace(id, name);
        m_ids.emplace(hash, id);
        return true;
    }

    // False (id unchanged) when the name is not known.
    bool Find(const UtfString& name, Id& id) const
    {
        const uint32_t hash = HashString(name.c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_ids.find(hash);
        if (found == m_ids.end())
            return false;
        id = found->second;
        return true;
    }

    // The name of an id, or null when no name has it. Entries never move or
    // go away, so the text stays valid.
    const UtfString* FindName(Id id) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_names.find(id);
        return found != m_names.end() ? &found->second : nullptr;
    }

    uint32_t GetCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    Map<uint32_t, Id> m_ids;
    Map<Id, UtfString> m_names;
    uint32_t m_count = 0;
};
} // namespace Varn
