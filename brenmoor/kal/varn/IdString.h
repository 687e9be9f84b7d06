#pragma once
// Names held as their 32-bit hash.
//
// Building an IdString from a text records the text in the process-wide name
// table, so that the text can be found again from the id for logs, error
// messages and file names. Entries are never removed and an id's text never
// changes after its first registration (for colliding hashes the first text
// wins). Texts handed out by the table stay valid until the process exits.
#include "varn/HashString.h"
#include "varn/UtfString.h"

#include <boost/unordered_map.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace Varn
{
namespace detail
{
// Memory of the name table's entry arena (16-byte aligned, never given back
// while in the arena).
void* AllocateNameEntry(std::size_t size);
void DeallocateNameEntry(void* pointer) noexcept;

// Standard-library allocator over the name table's entry arena.
template <class T>
class NameEntryAllocator
{
public:
    using value_type = T;
    template <class U>
    struct rebind
    {
        using other = NameEntryAllocator<U>;
    };

    NameEntryAllocator() noexcept = default;
    template <class U>
    NameEntryAllocator(const NameEntryAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateNameEntry(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { DeallocateNameEntry(p); }

    template <class U>
    bool operator==(const NameEntryAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const NameEntryAllocator<U>&) const noexcept
    {
        return false;
    }
};
} // namespace detail

class IdString
{
public:
    // id -> the first text registered for it. The texts' heap buffers come
    // from the text arena, the entries from the entry arena.
    using NameTable =
        boost::unordered_map<uint32_t, UtfString, boost::hash<uint32_t>, std::equal_to<uint32_t>,
                             detail::NameEntryAllocator<std::pair<const uint32_t, UtfString>>>;

    constexpr IdString() noexcept : m_value(0) {}
    // An id from a raw hash value (read from a file, say); registers nothing.
    constexpr explicit IdString(uint32_t value) noexcept : m_value(value) {}
    // The hash of the text (its bytes before the first 0 byte); registers the text.
    IdString(const char* text);
    IdString(const UtfString& text);

    constexpr uint32_t GetValue() const noexcept { return m_value; }
    // True for the value 0 and for the hash of the empty text.
    constexpr bool IsEmpty() const noexcept { return IsEmpty(m_value); }
    // The text registered for this id (the empty text when there is none).
    const char* GetString() const noexcept { return GetString(m_value); }

    static constexpr bool IsEmpty(uint32_t id) noexcept { return id == 0 || id == EMPTY_STRING_HASH; }
    // Records the text for the id unless the id already has one; returns the
    // table's text for the id, the first one recorded.
    static const char* Register(uint32_t id, const char* text);
    // The table's text for the id; the empty text for an id never registered.
    static const char* GetString(uint32_t id) noexcept;
    // The table's text for the id, or null when the id was never registered.
    static const char* LookupName(uint32_t id) noexcept;
    // The process-wide table, created on first use. Guarded by the table's
    // reader-writer lock: touch it only through the functions above.
    static NameTable& GetNameTable();

    friend constexpr bool operator==(IdString a, IdString b) noexcept { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(IdString a, IdString b) noexcept { return a.m_value != b.m_value; }
    friend constexpr bool operator<(IdString a, IdString b) noexcept { return a.m_value < b.m_value; }

private:
    uint32_t m_value;
};
} // namespace Varn
