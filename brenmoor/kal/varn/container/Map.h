#pragma once
// The engine's ordered containers: boost's map, set and multiset bound to the
// engine allocator proxy.
#include <utility>

// Their default order, std::less, comes with boost's own declarations.
#include <boost/container/map.hpp>
#include <boost/container/set.hpp>

#include "varn/Allocator.h"

namespace Varn
{
template <class Key, class Value, class Compare = std::less<Key>,
          class Alloc = StlAllocatorProxy<std::pair<const Key, Value>>>
using Map = boost::container::map<Key, Value, Compare, Alloc>;

template <class Key, class Compare = std::less<Key>, class Alloc = StlAllocatorProxy<Key>>
using Set = boost::container::set<Key, Compare, Alloc>;

template <class Key, class Compare = std::less<Key>, class Alloc = StlAllocatorProxy<Key>>
using MultiSet = boost::container::multiset<Key, Compare, Alloc>;
} // namespace Varn
