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

#include <cstddef>
#include <cstdint>

namespace Varn
{
class IdString
{
public:
    // id -> the first text registered for it. Its map lives in IdString.cpp,
    // so that the many units that hold ids do not compile boost's hashed
    // containers; from outside only its size can be read.
    class NameTable
    {
    public:
        // The ids that have a text (the two empty ids among them).
        std::size_t size() const noexcept;

    protected:
        NameTable() = default;
        ~NameTable() = default;
    };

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
