#pragma once
// The engine's hash functor, the one its hashed containers use by default.
#include <cstddef>

#include <boost/functional/hash.hpp>

namespace Varn
{
class UtfString;
class IdString;

// Everything without a rule of its own hashes as boost does (integers are
// their own value, pointers their address).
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
} // namespace Varn
