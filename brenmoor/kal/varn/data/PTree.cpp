#include "varn/data/PTree.h"

#include "varn/base/Errors.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
inline void PrefetchEntry(const PTree::Child& entry)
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

// Numbers are read as the C library reads them. An integer beyond the 32-bit
// range saturates instead of wrapping; a float beyond the float range
// becomes an infinity.
int32_t TextToInt(const UtfString& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float TextToFloat(const UtfString& text)
{
    const double value = std::atof(text.c_str());
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}
} // namespace

PTree::PTree() = default;

PTree::PTree(UtfString&& value) : m_value(std::move(value))
{
    value.clear();
}

PTree::PTree(const PTree& other)
    : m_children(other.m_children), m_attributes(other.m_attributes), m_value(other.m_value)
{
}

PTree::PTree(PTree&& other) noexcept
    : m_children(std::move(other.m_children)), m_attributes(std::move(other.m_attributes)),
      m_value(std::move(other.m_value))
{
}

PTree::~PTree()
{
    DropChildren();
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
    m_attributes = other.m_attributes;
    m_value = other.m_value;
    return *this;
}

PTree& PTree::operator=(PTree&& other) noexcept
{
    if (this != &other)
    {
        m_children = std::move(other.m_children);
        m_attributes = std::move(other.m_attributes);
        m_value = std::move(other.m_value);
    }
    return *this;
}

void PTree::Clear()
{
    DropChildren();
    m_attributes.clear();
    m_value.clear();
}

void PTree::DropChildren() noexcept
{
    // Entries are taken down last to first, so the allocator gets them back
    // in the reverse of the order in which a reader or a copy made them, and
    // a tree built again right after takes the same blocks in the same
    // order. The entry before is requested from memory while the current
    // one's subtree is destroyed, so a large tree is not torn down one cache
    // miss at a time.
    while (!m_children.empty())
    {
        const auto last = std::prev(m_children.end());
        if (last != m_children.begin())
            PrefetchEntry(*std::prev(last));
        m_children.pop_back();
    }
}

PTree& PTree::AddChild(const UtfString& key, const UtfString& value)
{
    // Both texts are copied onto the default allocator, like all of a tree.
    m_children.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                            std::forward_as_tuple(UtfString(value.data(), value.size())));
    return m_children.back().second;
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
    node.m_attributes[name] = value;
}

UtfString PTree::GetAttribute(const UtfString& attributePath, const UtfString& defaultValue) const
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    const PTree* node = childPath.empty() ? this : Walk(childPath);
    if (node == nullptr)
        return defaultValue;
    const auto it = node->m_attributes.find(name);
    return it != node->m_attributes.end() ? it->second : defaultValue;
}

const UtfString& PTree::GetAttribute(const UtfString& attributePath) const
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    const PTree* node = childPath.empty() ? this : Walk(childPath);
    if (node == nullptr)
        return SharedEmptyString();
    const auto it = node->m_attributes.find(name);
    return it != node->m_attributes.end() ? it->second : SharedEmptyString();
}

bool PTree::HasAttribute(const UtfString& attributePath) const
{
    UtfString childPath;
    UtfString name;
    SplitAttributePath(attributePath, childPath, name);
    const PTree* node = childPath.empty() ? this : Walk(childPath);
    return node != nullptr && node->m_attributes.find(name) != node->m_attributes.end();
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
