#pragma once
// The engine's ordered containers: the standard map, set and multiset bound to
// the engine allocator proxy, whose allocator gives and takes back their nodes.
// The tree's balancing is compiled once, in the standard library, not in every
// unit that holds a map. Their default order, std::less, comes with <map>.
#include <map>
#include <set>
#include <utility>

#include "varn/Allocator.h"

namespace Varn
{
template <class Key, class Value, class Compare = std::less<Key>,
          class Alloc = StlAllocatorProxy<std::pair<const Key, Value>>>
using Map = std::map<Key, Value, Compare, Alloc>;

template <class Key, class Compare = std::less<Key>, class Alloc = StlAllocatorProxy<Key>>
using Set = std::set<Key, Compare, Alloc>;

template <class Key, class Compare = std::less<Key>, class Alloc = StlAllocatorProxy<Key>>
using MultiSet = std::multiset<Key, Compare, Alloc>;
} // namespace Varn
