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
// Every piece of memory of a tree comes from the default engine allocator.
// A tree has no lock: one writer, or any number of readers, at a time.
#include "varn/Containers.h"
#include "varn/UtfString.h"

#include <boost/container/list.hpp>

#include <cstdint>
#include <utility>

namespace Varn
{
class PTree
{
public:
    // One child entry; `first` is the key, `second` the child node.
    using Child = std::pair<UtfString, PTree>;
    // Entries are allocated one by one, so a child's address stays valid
    // until that entry is erased or the parent is cleared or destroyed.
    using Children = boost::container::list<Child, StlAllocatorProxy<Child>>;
    // Attribute name -> value, kept in bytewise order of the names.
    using Attributes = Map<UtfString, UtfString>;
    using iterator = Children::iterator;
    using const_iterator = Children::const_iterator;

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
    const Attributes& GetAttributes() const { return m_attributes; }
    Attributes& GetAttributes() { return m_attributes; }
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
    // Destroys all children (see PTree.cpp for the order).
    void DropChildren() noexcept;

    Children m_children;
    Attributes m_attributes;
    UtfString m_value;
};
} // namespace Varn
