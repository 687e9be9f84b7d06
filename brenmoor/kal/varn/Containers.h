#pragma once
// The engine's container templates: the boost containers bound to the engine
// allocator proxy, so every element, node and bucket array comes from (and
// returns to) an engine allocator core.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include <boost/container/map.hpp>
#include <boost/container/options.hpp>
#include <boost/container/set.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/container/vector.hpp>
#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include "varn/Allocator.h"

namespace Varn
{
class UtfString;
class IdString;

// Vectors grow to capacity + max(capacity, needed): 0, 1, 2, 4, 8 under single
// push-backs. The library's own default grows by 60 %.
using VectorOptions =
    boost::container::vector_options_t<boost::container::growth_factor<boost::container::growth_factor_100>>;
using SmallVectorOptions = boost::container::small_vector_options_t<
    boost::container::growth_factor<boost::container::growth_factor_100>>;

template <class T, class Alloc = StlAllocatorProxy<T>>
using Vector = boost::container::vector<T, Alloc, VectorOptions>;

// Keeps up to InlineCount elements inside the object; storage beyond that
// comes from the allocator.
template <class T, std::size_t InlineCount, class Alloc = StlAllocatorProxy<T>>
using SmallVector = boost::container::small_vector<T, InlineCount, Alloc, SmallVectorOptions>;

template <class Key, class Value, class Compare = std::less<Key>,
          class Alloc = StlAllocatorProxy<std::pair<const Key, Value>>>
using Map = boost::container::map<Key, Value, Compare, Alloc>;

template <class Key, class Compare = std::less<Key>, class Alloc = StlAllocatorProxy<Key>>
using Set = boost::container::set<Key, Compare, Alloc>;

template <class Key, class Compare = std::less<Key>, class Alloc = StlAllocatorProxy<Key>>
using MultiSet = boost::container::multiset<Key, Compare, Alloc>;

// The engine's hash functor. Everything without a rule of its own hashes as
// boost does (integers are their own value, pointers their address).
template <class T>
struct StlHash
{
    std::size_t operator()(const T& value) const { return boost::hash<T>()(value); }
};

// An id already is a hash of its name: its 32-bit value, widened without sign.
template <>
struct StlHash<IdString>
{
    std::size_t operator()(const IdString& id) const noexcept;
};

// The name hash of the bytes before the first zero byte, so texts that differ
// only after an embedded zero land on the same hash (they stay different keys).
template <>
struct StlHash<UtfString>
{
    std::size_t operator()(const UtfString& text) const noexcept;
};

// The table mixes the hash once more before taking its low bits as the bucket
// (power-of-two bucket counts); integral keys use prime bucket counts.
template <class Key, class Value, class Hash = StlHash<Key>, class Equal = std::equal_to<Key>,
          class Alloc = StlAllocatorProxy<std::pair<const Key, Value>>>
using UnorderedMap = boost::unordered_map<Key, Value, Hash, Equal, Alloc>;
} // namespace Varn
