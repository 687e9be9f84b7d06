#pragma once
// The engine's hashed map: boost's unordered map bound to the engine
// allocator proxy and the engine's hash functor.
#include <functional>
#include <utility>

#include <boost/unordered_map.hpp>

#include "varn/Allocator.h"
#include "varn/container/Hash.h"

namespace Varn
{
// The table mixes the hash once more before taking its low bits as the bucket
// (power-of-two bucket counts); integral keys use prime bucket counts.
template <class Key, class Value, class Hash = StlHash<Key>, class Equal = std::equal_to<Key>,
          class Alloc = StlAllocatorProxy<std::pair<const Key, Value>>>
using UnorderedMap = boost::unordered_map<Key, Value, Hash, Equal, Alloc>;
} // namespace Varn
