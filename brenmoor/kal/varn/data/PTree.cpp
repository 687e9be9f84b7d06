#include "varn/data/PTree.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <tuple>

namespace Varn
{
namespace
{
// The first child of node whose key is the byte range [part, part + count).
template <class Node>
Node* FindKey(Node& node, const char* part, size_t count)
{
    for (auto& entry : node.GetChildren())
    {
        const UtfString& key = entry.first;
        if (key.size() == count && (count == 0 || std::memcmp(key.data(), part, count) == 0))
            return &entry.second;
    }
    return nullptr;
}

// Asks for the memory of an entry (its key, list links and node) ahead of use.
inline void PrefetchEntry(const PTree::Entry& entry)
{
    const char* bytes = reinterpret_cast<const char*>(&entry);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
    __builtin_prefetch(bytes + 128);
}

// Splits an attribute path at its last ".": the child path before it (empty
// when there is no ".") and the attribute name after it.
void SplitAttributePath(const UtfString& attributePath, UtfString& childPath, UtfString& name)
{
    const size_t dot = attributePath.rfind('.');
    if (dot == UtfString::npos)
    {
        childPath.clear();
        name = attributePath;
        return;
    }
    childPath.assign(attributePath.data(), dot);
    name.assign(attributePath.data() + dot + 1, attributePath.size() - dot - 1);
}

} // namespace

namespace detail
{
// Entries carved from chunks that grow with the tree, reused once freed; the
// chunks go back with the last reference.
class PTreeEntryPool
{
public:
    static PTreeEntryPool* Create()
    {
        void* memory = AllocatorCore::Instance()->Allocate(sizeof(PTreeEntryPool));
        if (memory == nullptr)
            throw std::bad_alloc();
        return ::new (memory) PTreeEntryPool();
    }

    void AddReference() noexcept { ++m_references; }
    // Gives back a reference that is known not to be the last one (a child
    // node's, while its parent still holds its own).
    void DropSharedReference() noexcept { --m_references; }
    void Release() noexcept
    {
        if (--m_references != 0)
            return;
        Chunk* chunk = m_chunks;
        this->~PTreeEntryPool();
        while (chunk != nullptr)
        {
            Chunk* next = chunk->next;
            AllocatorCore::Instance()->Deallocate(chunk);
            chunk = next;
        }
        AllocatorCore::Instance()->Deallocate(this);
    }

    void* Allocate()
    {
        if (m_free != nullptr)
        {
            FreeEntry* entry = m_free;
            m_free = entry->next;
            return entry;
        }
        if (m_next == m_end)
            AddChunk();
        void* entry = m_next;
        m_next += STRIDE;
        return entry;
    }

    void Free(void* memory) noexcept
    {
        FreeEntry* entry = static_cast<FreeEntry*>(memory);
        entry->next = m_free;
        m_free = entry;
    }

private:
    static constexpr size_t STRIDE =
        (sizeof(PTree::Entry) + alignof(PTree::Entry) - 1) & ~(alignof(PTree::Entry) - 1);
    // A small tree takes little; a large one soon gets large chunks.
    static constexpr size_t FIRST_CHUNK_ENTRIES = 8;
    static constexpr size_t LAST_CHUNK_ENTRIES = 1024;
    // Keeps the first entry as aligned as the chunk.
    static constexpr size_t CHUNK_HEADER = 16;
    static_assert(alignof(PTree::Entry) <= CHUNK_HEADER, "entries need more alignment than chunks give");

    struct FreeEntry
    {
        FreeEntry* next;
    };
    struct Chunk
    {
        Chunk* next;
    };

    void AddChunk()
    {
        void* memory = AllocatorCore::Instance()->Allocate(CHUNK_HEADER + m_chunkEntries * STRIDE);
        if (memory == nullptr)
            throw std::bad_alloc();
        Chunk* chunk = static_cast<Chunk*>(memory);
        chunk->next = m_chunks;
        m_chunks = chunk;
        m_next = static_cast<char*>(memory) + CHUNK_HEADER;
        m_end = m_next + m_chunkEntries * STRIDE;
        if (m_chunkEntries < LAST_CHUNK_ENTRIES)
            m_chunkEntries *= 2;
    }

    size_t m_references = 1;
    FreeEntry* m_free = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    Chunk* m_chunks = nullptr;
    size_t m_chunkEntries = FIRST_CHUNK_ENTRIES;
};
} // namespace detail

// ---- Children ----

PTree::Children::~Children()
{
    clear();
    ReleasePool();
}

void* PTree::Children::AllocateEntry()
{
    if (m_pool == nullptr)
        m_pool = detail::PTreeEntryPool::Create();
    return m_pool->Allocate();
}

void PTree::Children::FreeEntry(void* entry) noexcept
{
    m_pool->Free(entry);
}

PTree::Entry* PTree::Children::Link(Entry* entry) noexcept
{
    entry->previous = m_last;
    entry->next = nullptr;
    if (m_last != nullptr)
        m_last->next = entry;
    else
        m_first = entry;
    m_last = entry;
    ++m_size;
    Children& grandchildren = entry->child.second.m_children;
    if (grandchildren.m_pool == nullptr)
    {
        m_pool->AddReference();
        grandchildren.m_pool = m_pool;
    }
    return entry;
}

void PTree::Children::Unlink(Entry* entry) noexcept
{
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        m_first = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else
        m_last = entry->previous;
    --m_size;
}

void PTree::Children::Destroy(Entry* entry) noexcept
{
    entry->~Entry();
    m_pool->Free(entry);
}

void PTree::Children::push_back(const Child& entry)
{
    Child& copy =
        emplace_back(std::piecewise_construct, std::forward_as_tuple(entry.first), std::forward_as_tuple());
    copy.second = entry.second;
}

PTree::iterator PTree::Children::erase(const_iterator position)
{
    Entry* entry = position.m_entry;
    Entry* next = entry->next;
    Unlink(entry);
    Destroy(entry);
    return iterator(next, this);
}

PTree::iterator PTree::Children::erase(const_iterator first, const_iterator last)
{
    iterator position(first.m_entry, this);
    while (position.m_entry != last.m_entry)
        position = erase(position);
    return position;
}

void PTree::Children::pop_back()
{
    Entry* entry = m_last;
    Unlink(entry);
    Destroy(entry);
}

void PTree::Children::clear() noexcept
{
    // Entries are taken down last to first, so the pool gets them back in
    // the reverse of the order in which a reader or a copy made them, and a
    // tree built again right after takes the same memory in the same order.
    // The entry before is requested from memory while the current one's
    // subtree is destroyed, so a large tree is not torn down one cache miss
    // at a time.
    while (m_last != nullptr)
    {
        Entry* entry = m_last;
        if (entry->previous != nullptr)
            PrefetchEntry(*entry->previous);
        m_last = entry->previous;
        // A leaf that owns nothing beyond its entry (no children, no
        // attributes, texts short enough to live inside their strings, this
        // node's pool) is taken down by giving back its pool reference and
        // its memory: its destructors would find nothing else to release.
        const PTree& node = entry->child.second;
        if (node.m_children.m_first == nullptr && node.m_attributes == nullptr &&
            node.m_children.m_pool == m_pool && entry->child.first.capacity() <= UtfString::INLINE_CAPACITY &&
            node.m_value.capacity() <= UtfString::INLINE_CAPACITY)
        {
            m_pool->DropSharedReference();
            m_pool->Free(entry);
        }
        else
        {
            Destroy(entry);
        }
    }
    m_first = nullptr;
    m_size = 0;
}

void PTree::Children::Steal(Children& other) noexcept
{
    m_first = other.m_first;
    m_last = other.m_last;
    m_size = other.m_size;
    m_pool = other.m_pool;
    other.m_first = nullptr;
    other.m_last = nullptr;
    other.m_size = 0;
    other.m_pool = nullptr;
}

void PTree::Children::ReleasePool() noexcept
{
    if (m_pool != nullptr)
        m_pool->Release();
    m_pool = nullptr;
}

// ---- PTree ----

PTree::PTree() = default;

PTree::PTree(UtfString&& value) : m_value(std::move(value))
{
    value.clear();
}

PTree::PTree(const PTree& other) : m_value(other.m_value)
{
    if (other.m_attributes != nullptr && !other.m_attributes->empty())
        SetAttributes(other.m_attributes);
    AppendCopies(other);
}

PTree::PTree(PTree&& other) noexcept : m_attributes(other.m_attributes), m_value(std::move(other.m_value))
{
    other.m_attributes = nullptr;
    m_children.Steal(other.m_children);
}

PTree::~PTree()
{
    DropAttributes();
}

const PTree::Attributes& PTree::SharedEmptyAttributes()
{
    static const Attributes attributes;
    return attributes;
}

PTree::Attributes& PTree::GetAttributes()
{
    if (m_attributes == nullptr)
        SetAttributes(&SharedEmptyAttributes());
    return *m_attributes;
}

void PTree::SetAttributes(const Attributes* source)
{
    if (source == nullptr)
    {
        DropAttributes();
        return;
    }
    if (m_attributes != nullptr)
    {
        *m_attributes = *source;
        return;
    }
    void* memory = AllocatorCore::Instance()->Allocate(sizeof(Attributes), alignof(Attributes));
    if (memory == nullptr)
        throw std::bad_alloc();
    m_attributes = ::new (memory) Attributes(*source);
}

void PTree::DropAttributes() noexcept
{
    if (m_attributes == nullptr)
        return;
    m_attributes->~Attributes();
    AllocatorCore::Instance()->Deallocate(m_attributes);
    m_attributes = nullptr;
}

void PTree::AppendCopies(const PTree& other)
{
    for (const Child& entry : other.m_children)
        m_children.push_back(entry);
}

PTree& PTree::operator=(const PTree& other)
{
    if (this == &other)
        return *this;
    // Reuse the entries both trees have, then trim or extend.
    auto target = m_children.begin();
    auto source = other.m_children.begin();
    for (; target != m_children.end() && source != other.m_children.end(); ++target, ++source)
    {
        target->first = source->first;
        target->second = source->second;
    }
    if (target != m_children.end())
        m_children.erase(target, m_children.end());
    for (; source != other.m_children.end(); ++source)
        m_children.push_back(*source);
    if (other.m_attributes != nullptr && !other.m_attributes->empty())
        SetAttributes(other.m_attributes);
    else if (m_attributes != nullptr)
        m_attributes->clear();
    m_value = other.m_value;
    return *this;
}

PTree& PTree::operator=(PTree&& other) noexcept
{
    if (this != &other)
    {
        // Taken out first: other may be a node of this very tree.
        Children children;
        children.Steal(other.m_children);
        Attributes* attributes = other.m_attributes;
        other.m_attributes = nullptr;
        UtfString value(std::move(other.m_value));
        m_children.clear();
        m_children.ReleasePool();
        m_children.Steal(children);
        DropAttributes();
        m_attributes = attributes;
        m_value = std::move(value);
    }
    return *this;
}

void PTree::Clear()
{
    m_children.clear();
    if (m_attributes != nullptr)
        m_attributes->clear();
    m_value.clear();
}

PTree& PTree::AddChild(const UtfString& key, const UtfString& value)
{
    // Both texts are copied onto the default allocator, like all of a tree;
    // the value straight into the new node.
    PTree& child = m_children
                       .emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                                     std::forward_as_tuple())
                       .second;
    if (!value.empty())
        child.m_value.assign(value.data(), value.size());
    return child;
}

PTree& PTree::GetOrAddChild(const UtfString& path)
{
    PTree* node = this;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = path.find('.', start);
        const size_t end = dot == UtfString::npos ? path.size() : dot;
        const char* part = path.data() + start;
        PTree* next = FindKey(*node, part, end - start);
        if (next == nullptr)
            next = &node->AddChild(UtfString(part, end - start), UtfString());
        node = next;
        if (dot == UtfString::npos)
            return *node;
        start = dot + 1;
    }
}

const PTree* PTree::Walk(const UtfString& path) const
{
    const PTree* node = this;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = path.find('.', start);
        const size_t end = dot == UtfString::npos ? path.size() : dot;
        node = FindKey(*node, path.data() + start, end - start);
        if (node == nullptr || dot == UtfString::npos)
            return node;
        start = dot + 1;
    }
}

const PTree& PTree::GetChild(const UtfString& path) const
{
    const PTree* node = Walk(path);
    if (node != nullptr)
        return *node;
    // The path comes from data as often as from code, so a missing node is
    // an error of the caller's input, not a reason to stop the program.
    const UtfString message =
        UtfString::Concat(UtfString::Concat("Could not find child node \"", path), "\"");
    Log(message.c_str(), VARN_SOURCE, __LINE__);
    return SharedEmptyTree();
}

const PTree* PTree::FindChild(const UtfString& path) const
{
    return Walk(path);
}

PTree* PTree::FindChild(const UtfString& path)
{
    return const_cast<PTree*>(Walk(path));
}

bool PTree::HasChild(const UtfString& path) const
{
    return Walk(path) != nullptr;
}

bool PTree::EraseChild(const PTree* node)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
    {
        if (&it->second == node)
        {
            m_children.erase(it);
            return true;
        }
    }
    return false;
}

const UtfString& PTree::GetValue(const UtfString& path, const UtfString& defaultValue) const
{
    const PTree* node = Walk(path);
    return node != nullptr ? node->m_value : defaultValue;
}

UtfString PTree::GetValue(const UtfString& path, const char* defaultValue) const
{
    const PTree* node = Walk(path);
    return node != nullptr ? node->m_value : UtfString(defaultValue);
}

bool PTree::TryGetValue(const UtfString& path, UtfString& out, const UtfString& defaultValue) const
{
    const PTree* node = Walk(path);
    out = node != nullptr ? node->m_value : defaultValue;
    return node != nullptr;
}

int32_t PTree::GetInt(const UtfString& path, int32_t defaultValue) const
{
    // The default goes through its decimal text and back, which gives it
    // back unchanged; only a stored value is converted.
    const PTree* node = Walk(path);
    return node != nullptr ? TextToInt(node->m_value) : defaultValue;
}

float PTree::GetFloat(const UtfString& path, float defaultValue) const
{
    const PTree* node = Walk(path);
    return node != nullptr ? TextToFloat(node->m_value) : defaultValue;
}

void PTree::PutValue(const UtfString& path, const UtfString& value)
{
    GetOrAddChild(path).m_value = value;
}

void PTree::PutValue(const UtfString& path, const char* value)
{
    GetOrAddChild(path).m_value = value;
}

void PTree::PutAttribute(const UtfString& attributePath, const UtfString& value)
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    PTree& node = childPath.empty() ? *this : GetOrAddChild(childPath);
    node.GetAttributes()[name] = value;
}

UtfString PTree::GetAttribute(const UtfString& attributePath, const UtfString& defaultValue) const
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    const PTree* node = childPath.empty() ? this : Walk(childPath);
    if (node == nullptr)
        return defaultValue;
    const Attributes& attributes = node->GetAttributes();
    const auto it = attributes.find(name);
    return it != attributes.end() ? it->second : defaultValue;
}

const UtfString& PTree::GetAttribute(const UtfString& attributePath) const
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    const PTree* node = childPath.empty() ? this : Walk(childPath);
    if (node == nullptr)
        return SharedEmptyString();
    const Attributes& attributes = node->GetAttributes();
    const auto it = attributes.find(name);
    return it != attributes.end() ? it->second : SharedEmptyString();
}

bool PTree::HasAttribute(const UtfString& attributePath) const
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    const PTree* node = childPath.empty() ? this : Walk(childPath);
    return node != nullptr && node->GetAttributes().count(name) != 0;
}

void PTree::CollectLeafPaths(Vector<UtfString>& out, const UtfString& prefix) const
{
    for (const Child& entry : m_children)
    {
        UtfString path =
            prefix.empty() ? entry.first : UtfString::Concat(UtfString::Concat(prefix, "."), entry.first);
        if (entry.second.m_children.empty())
            out.push_back(std::move(path));
        else
            entry.second.CollectLeafPaths(out, path);
    }
}

PTree& PTree::Merge(const PTree& source)
{
    Vector<UtfString> paths;
    source.CollectLeafPaths(paths, UtfString());
    for (const UtfString& path : paths)
    {
        // Looked up again by path: a leaf under a duplicated key takes the
        // value of the first node the path reaches.
        const PTree* node = source.Walk(path);
        UtfString value = node != nullptr ? node->m_value : UtfString();
        GetOrAddChild(path).m_value = std::move(value);
    }
    return *this;
}

PTree PTree::Difference(const PTree& a, const PTree& base)
{
    PTree result;
    Vector<UtfString> paths;
    a.CollectLeafPaths(paths, UtfString());
    const UtfString empty;
    for (const UtfString& path : paths)
    {
        const PTree* nodeA = a.Walk(path);
        const PTree* nodeB = base.Walk(path);
        const UtfString& valueA = nodeA != nullptr ? nodeA->m_value : empty;
        const UtfString& valueB = nodeB != nullptr ? nodeB->m_value : empty;
        if (valueA != valueB)
            result.GetOrAddChild(path).m_value = valueA;
    }
    return result;
}

const PTree& PTree::SharedEmptyTree()
{
    static const PTree tree;
    return tree;
}

const UtfString& PTree::SharedEmptyString()
{
    static const UtfString text;
    return text;
}
} // namespace Varn
