#pragma once
// The engine's hash functor, the one its hashed containers use by default.
//
// Integers, enumerations and pointers hash here, to the values boost::hash
// gives them, so that a unit hashing its keys does not compile boost's hash
// header (about 90,000 preprocessed lines: the standard library's function
// objects, floating-point hashing and the hashes of every standard
// container). Any other key type hashes through boost::hash, which only the
// units using such a key include (<boost/container_hash/hash.hpp>); without
// it, the key's hash is an incomplete type and the unit does not compile.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <boost/container_hash/hash_fwd.hpp>

namespace Varn
{
class UtfString;
class IdString;

namespace detail
{
// boost::hash's own rule for the keys it hashes without mixing: integers of
// up to 64 bits and enumerations are their value, widened to size_t.
template <class T>
constexpr bool HashesAsItsValue = (std::is_integral<T>::value && sizeof(T) <= sizeof(std::size_t)) ||
                                  std::is_enum<T>::value;

template <class T, class Enable = void>
struct StlHashOf
{
    std::size_t operator()(const T& value) const { return boost::hash<T>()(value); }
};

template <class T>
struct StlHashOf<T, typename std::enable_if<HashesAsItsValue<T>>::type>
{
    std::size_t operator()(T value) const noexcept { return static_cast<std::size_t>(value); }
};

// A pointer is its address plus the address shifted right by three bits.
template <class T>
struct StlHashOf<T*, void>
{
    std::size_t operator()(T* pointer) const noexcept
    {
        const std::size_t address = static_cast<std::size_t>(reinterpret_cast<std::ptrdiff_t>(pointer));
        return address + (address >> 3);
    }
};
} // namespace detail

// Everything without a rule of its own hashes as boost does (integers are
// their own value, pointers their address).
template <class T>
struct StlHash : detail::StlHashOf<T>
{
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
