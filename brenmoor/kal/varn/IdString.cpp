#include "varn/IdString.h"

#include <boost/container_hash/hash.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/unordered_map.hpp>

#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

namespace Varn
{
namespace
{
// Registering a name must not cost a heap call on the common path, so the
// table's entries and texts come from two bump arenas. Nothing handed out is
// ever given back: entries are never removed and texts stay valid until exit.
class BumpArena
{
public:
    static constexpr std::size_t BLOCK_SIZE = 3 * 1024 * 1024;
    static constexpr std::size_t ALIGNMENT = 16;

    BumpArena() : m_block(static_cast<char*>(std::aligned_alloc(ALIGNMENT, BLOCK_SIZE))), m_used(0) {}

    void* Allocate(std::size_t size)
    {
        const std::size_t rounded = (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        if (m_block != nullptr && rounded <= BLOCK_SIZE - m_used)
        {
            char* p = m_block + m_used;
            m_used += rounded;
            return p;
        }
        // The block is used up: the rest comes from the general heap.
        return std::aligned_alloc(ALIGNMENT, rounded == 0 ? ALIGNMENT : rounded);
    }

    // Blocks of the arena stay where they are; heap blocks (bucket arrays
    // replaced by a rehash after the arena filled up) go back to the heap.
    void Deallocate(void* pointer) noexcept
    {
        if (!Owns(pointer))
            std::free(pointer);
    }

    bool Owns(const void* pointer) const noexcept
    {
        const char* p = static_cast<const char*>(pointer);
        return m_block != nullptr && p >= m_block && p < m_block + BLOCK_SIZE;
    }

private:
    char* m_block;
    std::size_t m_used;
};

// The allocator core of the table's texts: a UtfString over it takes its heap
// buffer from the text arena.
class TextArenaCore : public AllocatorCore
{
public:
    void* Allocate(std::size_t size, std::size_t, const AllocationInfo*) override
    {
        return m_arena.Allocate(size);
    }
    void Deallocate(void* pointer) override { m_arena.Deallocate(pointer); }
    bool Owns(const void* pointer) const override { return m_arena.Owns(pointer); }

private:
    BumpArena m_arena;
};

// The table, its arenas and its lock are created on first use (thread-safe
// function-local statics) and never destroyed, so that names stay readable
// from destructors that run at exit, in whatever order those run.
BumpArena& EntryArena()
{
    static BumpArena* const arena = new BumpArena();
    return *arena;
}

TextArenaCore& TextArena()
{
    static TextArenaCore* const core = new TextArenaCore();
    return *core;
}

boost::shared_mutex& TableLock()
{
    static boost::shared_mutex* const lock = new boost::shared_mutex();
    return *lock;
}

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

    T* allocate(std::size_t n)
    {
        void* p = EntryArena().Allocate(n * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { EntryArena().Deallocate(p); }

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

// The texts' heap buffers come from the text arena, the entries from the
// entry arena.
using NameTableMap = boost::unordered_map<uint32_t, UtfString, boost::hash<uint32_t>, std::equal_to<uint32_t>,
                                          NameEntryAllocator<std::pair<const uint32_t, UtfString>>>;

struct NameTableStore final : IdString::NameTable
{
    NameTableMap map;
};

NameTableMap& NameTableOf(IdString::NameTable& table)
{
    return static_cast<NameTableStore&>(table).map;
}

NameTableStore* CreateNameTable()
{
    EntryArena();
    auto* table = new NameTableStore();
    // The empty ids read back as the empty text. Registered here rather than
    // by a separate initialiser so that it holds whichever static initialiser
    // reaches the table first. Nobody else can see the table yet.
    table->map.try_emplace(0u, "", &TextArena());
    table->map.try_emplace(EMPTY_STRING_HASH, "", &TextArena());
    return table;
}

// Creates the table among the start-up statics.
const struct NameTableStartup
{
    NameTableStartup()
    {
        boost::unique_lock<boost::shared_mutex> lock(TableLock());
        IdString::GetNameTable();
    }
} nameTableStartup;
} // namespace

std::size_t IdString::NameTable::size() const noexcept
{
    return static_cast<const NameTableStore*>(this)->map.size();
}

IdString::IdString(const char* text) : m_value(HashString(text))
{
    Register(m_value, text);
}

IdString::IdString(const UtfString& text) : m_value(HashString(text.c_str()))
{
    Register(m_value, text.c_str());
}

IdString::NameTable& IdString::GetNameTable()
{
    static NameTableStore* const table = CreateNameTable();
    return *table;
}

const char* IdString::Register(uint32_t id, const char* text)
{
    TextArenaCore* core = &TextArena();
    // The first text recorded for an id stays: a colliding text gets the first one back.
    // Nearly every id is made again and again from a text that is in the table
    // already: readers share the lock, only a new id takes it alone.
    if (const char* known = LookupName(id))
        return known;
    boost::unique_lock<boost::shared_mutex> lock(TableLock());
    auto result = NameTableOf(GetNameTable()).try_emplace(id, text, core);
    return result.first->second.c_str();
}

const char* IdString::LookupName(uint32_t id) noexcept
{
    boost::shared_lock<boost::shared_mutex> lock(TableLock());
    const NameTableMap& table = NameTableOf(GetNameTable());
    const auto it = table.find(id);
    return it != table.end() ? it->second.c_str() : nullptr;
}

const char* IdString::GetString(uint32_t id) noexcept
{
    // Ids read from files may never have been registered; they read as the empty text.
    const char* name = LookupName(id);
    return name != nullptr ? name : "";
}
} // namespace Varn
