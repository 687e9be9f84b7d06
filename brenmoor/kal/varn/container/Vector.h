#pragma once
// The engine's vectors: boost's vector and small vector bound to the engine
// allocator proxy. Only these, so that a unit that needs a vector does not
// compile the ordered and hashed containers too (varn/Containers.h has all).
#include <cstddef>

#include <boost/container/options.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/container/vector.hpp>

#include "varn/Allocator.h"

namespace Varn
{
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
} // namespace Varn
