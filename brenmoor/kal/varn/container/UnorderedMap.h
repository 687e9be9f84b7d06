#pragma once
// The engine's hashed map: boost's unordered map bound to the engine
// allocator proxy and the engine's hash functor.
#include <functional>
#include <utility>

#include <boost/container_hash/hash_fwd.hpp>

// boost's map header includes boost's hash header only for the default hash
// argument, which the engine's map always replaces by StlHash: keep that
// header (and its extensions for the standard containers) out of the units
// that only use the map, about 30,000 preprocessed lines each. Skipped only
// where it was not included before, and only while the map header is read, so
// a later include of it in the same unit still brings all of it.
#if !defined(BOOST_FUNCTIONAL_HASH_HASH_HPP)
#define BOOST_FUNCTIONAL_HASH_HASH_HPP
#define VARN_UNORDERED_MAP_SKIPS_BOOST_HASH
#if !defined(BOOST_HASH_NO_EXTENSIONS)
#define BOOST_HASH_NO_EXTENSIONS
#define VARN_UNORDERED_MAP_SKIPS_BOOST_HASH_EXTENSIONS
#endif
#endif

#include <boost/unordered_map.hpp>

#if defined(VARN_UNORDERED_MAP_SKIPS_BOOST_HASH)
#undef BOOST_FUNCTIONAL_HASH_HASH_HPP
#undef VARN_UNORDERED_MAP_SKIPS_BOOST_HASH
#endif
#if defined(VARN_UNORDERED_MAP_SKIPS_BOOST_HASH_EXTENSIONS)
#undef BOOST_HASH_NO_EXTENSIONS
#undef VARN_UNORDERED_MAP_SKIPS_BOOST_HASH_EXTENSIONS
#endif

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
