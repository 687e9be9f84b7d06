#pragma once
// A direct-mapped cache of pointers found under integer ids, kept beside the
// ordered map that owns the mapping so that repeated look-ups of the same
// ids skip the tree walk: each id has one slot (its low bits), a newer id of
// the same slot replaces the older one. Ids given out in sequence (node ids,
// entity indices) fill distinct slots until SLOTS of them are live.
//
// The cache only remembers: whoever changes the map says so (Store or
// Forget). Its slots are allocated on the first Store, so an owner that never
// looks anything up pays one empty vector.
#include "varn/container/Vector.h"

#include <cstddef>
#include <type_traits>

namespace Varn
{
template <class Id, class Pointer, size_t SLOTS>
class IdCache
{
    static_assert(std::is_integral<Id>::value, "ids are integers");
    static_assert(std::is_pointer<Pointer>::value, "a null value marks an empty slot");
    static_assert(SLOTS != 0 && (SLOTS & (SLOTS - 1)) == 0, "a power of two of slots");

public:
    // The pointer remembered under the id, or null when it is not (which says
    // nothing of the map: look there).
    Pointer Find(Id id) const
    {
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[Index(id)];
        return slot.id == id ? slot.value : nullptr;
    }
    // Remembers the pointer under the id (a null pointer forgets the id).
    void Store(Id id, Pointer value)
    {
        if (m_slots.empty())
            m_slots.resize(SLOTS);
        m_slots[Index(id)] = Slot{id, value};
    }
    // Forgets the id, if it is remembered.
    void Forget(Id id)
    {
        if (m_slots.empty())
            return;
        Slot& slot = m_slots[Index(id)];
        if (slot.id == id)
            slot = Slot();
    }
    void Clear()
    {
        for (Slot& slot : m_slots)
            slot = Slot();
    }

private:
    struct Slot
    {
        Id id = 0;
        Pointer value = nullptr;
    };
    static size_t Index(Id id) { return static_cast<size_t>(id) & (SLOTS - 1); }

    Vector<Slot> m_slots;
};
} // namespace Varn
