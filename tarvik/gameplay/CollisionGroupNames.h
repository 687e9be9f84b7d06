#pragma once

// Collision groups by the names the physics data gives them.

#include "varn/UtfString.h"
#include "varn/physics/Physics.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace Tarvik
{
// The mask of the named groups; names no data registered add nothing.
inline uint32_t CollisionGroupMask(std::initializer_list<const char*> names)
{
    uint32_t mask = 0;
    for (const char* name : names)
    {
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id < 32)
            mask |= 1u << id;
    }
    return mask;
}

// Whether the group is the one of that name.
inline bool IsCollisionGroup(uint8_t group, const char* name)
{
    uint8_t id = 0;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id == group;
}

// A group name for lookups on a hot path: a registered name keeps its id for
// the life of the process, so the id is kept once found; a name not found is
// looked up again only once more names are registered. Meant for statics;
// any thread may use one.
class CollisionGroupName
{
public:
    explicit constexpr CollisionGroupName(const char* name) : m_name(name), m_id(-1), m_missedAt(-1) {}
    CollisionGroupName(const CollisionGroupName&) = delete;
    CollisionGroupName& operator=(const CollisionGroupName&) = delete;

    // False (id unchanged) while no data registered the name.
    bool Find(uint8_t& id) const
    {
        int32_t known = m_id.load(std::memory_order_relaxed);
        if (known < 0)
        {
            // Read before the look-up: a name registered meanwhile shows in
            // a higher count, and the next call looks again.
            const int64_t count = Varn::Physics::GetGroupCount();
            if (m_missedAt.load(std::memory_order_relaxed) == count)
                return false;
            uint8_t found = 0;
            if (!Varn::Physics::FindGroupId(Varn::UtfString(m_name), found))
            {
                m_missedAt.store(count, std::memory_order_relaxed);
                return false;
            }
            known = found;
            m_id.store(known, std::memory_order_relaxed);
        }
        id = static_cast<uint8_t>(known);
        return true;
    }
    // Whether the group is the one of this name.
    bool Is(uint8_t group) const
    {
        uint8_t id = 0;
        return Find(id) && id == group;
    }
    // The group's bit in a query mask; nothing for a name not registered.
    uint32_t Bit() const
    {
        uint8_t id = 0;
        return Find(id) && id < 32 ? 1u << id : 0u;
    }

private:
    const char* m_name;
    mutable std::atomic<int32_t> m_id;
    // The group count at the last look-up that found nothing; -1 before.
    mutable std::atomic<int64_t> m_missedAt;
};
} // namespace Tarvik
