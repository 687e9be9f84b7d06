#pragma once
// The engine's document model: a tree of named nodes, each with a text value,
// an ordered list of keyed children (duplicate keys allowed, insertion order
// kept) and a set of named attributes.
//
// Callers address nodes by dotted child paths ("a.b.c"): at every level the
// first child whose key equals the part is taken, and an empty part matches
// only a child with an empty key. An attribute path is split at its last "."
// into a child path and the attribute name.
//
// The entries of a tree come from a pool that the tree's nodes share: a
// tree is built and taken down without a trip to the general allocator per
// entry, and its entries lie next to each other in memory. The pool goes when
// the last node that uses it goes (a subtree moved out of a tree keeps its
// pool). Keys, values and attributes come from the default engine allocator.
// A tree has no lock: one writer, or any number of readers, at a time.
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace Varn
{
namespace detail
{
class PTreeEntryPool;
}

class PTree
{
public:
    // One child entry; `first` is the key, `second` the child node.
    using Child = std::pair<UtfString, PTree>;
    struct Entry;
    class Children;

    template <bool IsConst>
    class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Child;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<IsConst, const Child*, Child*>;
        using reference = std::conditional_t<IsConst, const Child&, Child&>;

        Iterator() noexcept = default;
        // An iterator converts to a const_iterator.
        template <bool WasConst, class = std::enable_if_t<IsConst && !WasConst>>
        Iterator(const Iterator<WasConst>& other) noexcept : m_entry(other.m_entry), m_owner(other.m_owner)
        {
        }

        reference operator*() const;
        pointer operator->() const { return &**this; }
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--();
        Iterator operator--(int)
        {
            Iterator before = *this;
            --*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept
        {
            return a.m_entry == b.m_entry;
        }
        friend bool operator!=(const Iterator& a, const Iterator& b) noexcept
        {
            return a.m_entry != b.m_entry;
        }

    private:
        friend class PTree;
        friend class Children;
        friend class Iterator<!IsConst>;
        Iterator(Entry* entry, const Children* owner) noexcept : m_entry(entry), m_owner(owner) {}

        // Null at the end; the owner gives the last entry to step back from there.
        Entry* m_entry = nullptr;
        const Children* m_owner = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    // The children of a node, in insertion order. Entries are allocated one
    // by one, so a child's address stays valid until that entry is erased or
    // the parent is cleared or destroyed.
    class Children
    {
    public:
        using value_type = Child;
        using reference = Child&;
        using const_reference = const Child&;
        using iterator = PTree::iterator;
        using const_iterator = PTree::const_iterator;
        using size_type = std::size_t;
        using difference_type = std::ptrdiff_t;

        Children() noexcept = default;
        Children(const Children&) = delete;
        Children& operator=(const Children&) = delete;
        ~Children();

        iterator begin() noexcept { return iterator(m_first, this); }
        iterator end() noexcept { return iterator(nullptr, this); }
        const_iterator begin() const noexcept { return const_iterator(m_first, this); }
        const_iterator end() const noexcept { return const_iterator(nullptr, this); }
        const_iterator cbegin() const noexcept { return begin(); }
        const_iterator cend() const noexcept { return end(); }
        size_type size() const noexcept { return m_size; }
        bool empty() const noexcept { return m_size == 0; }
        Child& front();
        const Child& front() const;
        Child& back();
        const Child& back() const;

        // Appends an entry made from args (as std::pair's constructors take
        // them). A child node made empty shares this node's pool.
        template <class... Args>
        Child& emplace_back(Args&&... args);
        // Appends a copy of the entry, its subtree copied into this node's pool.
        void push_back(const Child& entry);
        iterator erase(const_iterator position);
        iterator erase(const_iterator first, const_iterator last);
        void pop_back();
        // Last entry first (see PTree.cpp).
        void clear() noexcept;

    private:
        friend class PTree;
        template <bool>
        friend class Iterator;

        // Memory for one entry, from the pool (made on first use); throws
        // std::bad_alloc without memory, as the containers do.
        void* AllocateEntry();
        void FreeEntry(void* entry) noexcept;
        // Appends the entry; a child node without children of its own joins this node's pool.
        Entry* Link(Entry* entry) noexcept;
        void Unlink(Entry* entry) noexcept;
        // Destroys the entry and gives its memory back.
        void Destroy(Entry* entry) noexcept;
        // Takes over other's entries and pool; this one holds none.
        void Steal(Children& other) noexcept;
        void ReleasePool() noexcept;

        Entry* m_first = nullptr;
        Entry* m_last = nullptr;
        size_type m_size = 0;
        detail::PTreeEntryPool* m_pool = nullptr;
    };

    // Attribute name -> value, kept in bytewise order of the names.
    using Attributes = Map<UtfString, UtfString>;

    PTree();
    // A node holding value; the caller's string is taken over and left empty.
    explicit PTree(UtfString&& value);
    PTree(const PTree& other);
    PTree(PTree&& other) noexcept;
    ~PTree();
    // Deep copy; the target's existing entries are reused in place.
    PTree& operator=(const PTree& other);
    PTree& operator=(PTree&& other) noexcept;

    // Drops all children and attributes and empties the value.
    void Clear();

    // ---- This node ----
    const UtfString& Value() const { return m_value; }
    UtfString& Value() { return m_value; }
    void SetValue(const UtfString& value) { m_value = value; }

    // ---- Children ----
    const Children& GetChildren() const { return m_children; }
    Children& GetChildren() { return m_children; }
    size_t ChildCount() const { return m_children.size(); }
    bool Empty() const { return m_children.empty(); }
    iterator begin() { return m_children.begin(); }
    iterator end() { return m_children.end(); }
    const_iterator begin() const { return m_children.begin(); }
    const_iterator end() const { return m_children.end(); }

    // Appends a child (key stored unchanged, never split at ".") and returns it.
    PTree& AddChild(const UtfString& key, const UtfString& value);
    // The node at path; every missing part is appended with an empty value.
    PTree& GetOrAddChild(const UtfString& path);
    // The node at path, which the caller knows to exist. A missing part is
    // logged (with the path) and the shared empty tree is returned; callers
    // that need to tell a missing path apart use FindChild or HasChild.
    const PTree& GetChild(const UtfString& path) const;
    // The node at path, or null when a part is missing. Never logs.
    const PTree* FindChild(const UtfString& path) const;
    PTree* FindChild(const UtfString& path);
    bool HasChild(const UtfString& path) const;
    // Removes the direct child whose node is `node` (by address); false when
    // no direct child is that node.
    bool EraseChild(const PTree* node);

    // ---- Values at a path ----
    // The value at path when it exists, else the caller's default object.
    const UtfString& GetValue(const UtfString& path, const UtfString& defaultValue) const;
    UtfString GetValue(const UtfString& path, const char* defaultValue) const;
    // Copies the value (or the default) into out; false when path is missing.
    bool TryGetValue(const UtfString& path, UtfString& out, const UtfString& defaultValue) const;
    // atoi/atof of the value: a non-numeric value gives its leading numeric
    // part or 0; the default only stands in for a missing path.
    int32_t GetInt(const UtfString& path, int32_t defaultValue) const;
    float GetFloat(const UtfString& path, float defaultValue) const;
    void PutValue(const UtfString& path, const UtfString& value);
    void PutValue(const UtfString& path, const char* value);

    // ---- Attributes ----
    const Attributes& GetAttributes() const
    {
        return m_attributes != nullptr ? *m_attributes : SharedEmptyAttributes();
    }
    // Makes the (empty) set when the node has none yet.
    Attributes& GetAttributes();
    // Creates the node (and the attribute) when missing, then sets the value.
    void PutAttribute(const UtfString& attributePath, const UtfString& value);
    // A copy of the attribute's value, or of the default when missing.
    UtfString GetAttribute(const UtfString& attributePath, const UtfString& defaultValue) const;
    // The stored value, or the shared empty string when missing.
    const UtfString& GetAttribute(const UtfString& attributePath) const;
    bool HasAttribute(const UtfString& attributePath) const;

    // ---- Whole trees ----
    // Appends the path of every leaf below this node, depth first, in order.
    void CollectLeafPaths(Vector<UtfString>& out, const UtfString& prefix) const;
    // Copies every leaf value of source into this tree at the same path.
    PTree& Merge(const PTree& source);
    // The leaf values of a that differ from base at the same path (a path
    // missing in a tree counts as the empty text).
    static PTree Difference(const PTree& a, const PTree& base);

    // The process-wide empty tree and empty string behind the failed lookups.
    static const PTree& SharedEmptyTree();
    static const UtfString& SharedEmptyString();

private:
    const PTree* Walk(const UtfString& path) const;
    // Copies other's children after this node's own, into this node's pool.
    void AppendCopies(const PTree& other);
    static const Attributes& SharedEmptyAttributes();
    void SetAttributes(const Attributes* source);
    void DropAttributes() noexcept;

    Children m_children;
    // Made on first use: most nodes have no attribute.
    Attributes* m_attributes = nullptr;
    UtfString m_value;
};

struct PTree::Entry
{
    template <class... Args>
    explicit Entry(Args&&... args) : child(std::forward<Args>(args)...)
    {
    }

    Entry* previous = nullptr;
    Entry* next = nullptr;
    Child child;
};

template <bool IsConst>
typename PTree::Iterator<IsConst>::reference PTree::Iterator<IsConst>::operator*() const
{
    return m_entry->child;
}

template <bool IsConst>
PTree::Iterator<IsConst>& PTree::Iterator<IsConst>::operator++()
{
    m_entry = m_entry->next;
    return *this;
}

template <bool IsConst>
PTree::Iterator<IsConst>& PTree::Iterator<IsConst>::operator--()
{
    m_entry = m_entry != nullptr ? m_entry->previous : m_owner->m_last;
    return *this;
}

inline PTree::Child& PTree::Children::front()
{
    return m_first->child;
}
inline const PTree::Child& PTree::Children::front() const
{
    return m_first->child;
}
inline PTree::Child& PTree::Children::back()
{
    return m_last->child;
}
inline const PTree::Child& PTree::Children::back() const
{
    return m_last->child;
}

template <class... Args>
PTree::Child& PTree::Children::emplace_back(Args&&... args)
{
    void* memory = AllocateEntry();
    Entry* entry;
    try
    {
        entry = ::new (memory) Entry(std::forward<Args>(args)...);
    }
    catch (...)
    {
        FreeEntry(memory);
        throw;
    }
    return Link(entry)->child;
}
} // namespace Varn
