#pragma once
// Registered type names and type ids.
//
// Every reflected type carries a registered name, a short ASCII text, and a
// type id, the HashString of that name. The id is the key of the type
// registry, the type of routed messages and routing nodes, and what text data
// files name polymorphic values by, so names and ids are fixed (see
// RegisteredTypeNames.h for the table of all of them).
//
// Where a name comes from:
// - A class declares its name with VARN_TYPE_NAME("Name") (or, when it derives
//   from SelfAwareType, VARN_SELF_AWARE_TYPE("Name")) in a public section. A
//   derived class that declares none carries its nearest base's name and id.
// - Types that cannot declare it themselves (built-in types, the engine's
//   strings, library types) get it through VARN_DECLARE_TYPE_NAME(Type, "Name")
//   at global scope.
// - Enumerations are stored as int and carry "int".
// - Containers compose their names from the element names of what they hold:
//   "Vector_" E, "SmallVector_" E, "Set_" E, "Map_" K V, "UnorderedMap_" K V and,
//   for the entries of a map, "Pair_" K "_" V. An element name is the held
//   type's name followed by the digit of its HoldingKind ("Behaviour3" for an
//   IntrusivePtr to a Behaviour).
//
// Ids and composed names are computed on their first use, under the
// thread-safe initialisation of function-local statics, and kept until exit.
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/serialization/HoldingKind.h"
#include "varn/serialization/RegisteredTypeNames.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// The containers' names need only their templates' declarations: every unit
// that holds ids includes this header, and boost's containers cost a unit
// several times what the rest of it does. The standard ordered containers
// cannot be declared apart from their headers, which are small.
#include <boost/container/container_fwd.hpp>
#include <map>
#include <set>

namespace boost
{
namespace unordered
{
// Declared as boost's unordered_map_fwd.hpp declares it, without the default
// arguments (they come with boost's declaration) and without that header's
// standard-library includes.
template <class K, class T, class H, class P, class A>
class unordered_map;
} // namespace unordered
} // namespace boost

namespace Varn
{
template <class T>
class SharedPtr;
template <class T>
class IntrusivePtr;

// The registered name of T. The primary template asks the class itself.
template <class T, class Enable = void>
struct TypeNaming
{
    static const char* Get() noexcept { return T::GetStaticTypeName(); }
};

// Enumerations are stored and registered as int.
template <class T>
struct TypeNaming<T, std::enable_if_t<std::is_enum<T>::value>>
{
    static_assert(sizeof(T) == sizeof(int32_t), "a reflected enumeration must have the size of int");
    static const char* Get() noexcept { return "int"; }
};

// The registered name of any reflected type: a class's literal, or the name
// composed for a container or a map's entry type. The text stays valid until
// the process exits.
template <class T>
const char* TypeName()
{
    return TypeNaming<std::remove_cv_t<T>>::Get();
}

// The type id of T: the hash of its registered name, computed once.
template <class T>
uint32_t GetTypeId()
{
    static const uint32_t id = HashString(TypeName<T>());
    return id;
}

// How a member or container element of type M holds its value: the held type
// and the holding kind.
template <class M>
struct HoldingTraits
{
    using Held = M;
    static constexpr HoldingKind KIND = HoldingKind::VALUE;
};
template <class T>
struct HoldingTraits<T*>
{
    using Held = std::remove_cv_t<T>;
    static constexpr HoldingKind KIND = HoldingKind::RAW_POINTER;
};
template <class T>
struct HoldingTraits<SharedPtr<T>>
{
    using Held = std::remove_cv_t<T>;
    static constexpr HoldingKind KIND = HoldingKind::SHARED_PTR;
};
template <class T>
struct HoldingTraits<IntrusivePtr<T>>
{
    using Held = std::remove_cv_t<T>;
    static constexpr HoldingKind KIND = HoldingKind::INTRUSIVE_PTR;
};

template <class M>
using HeldType = typename HoldingTraits<std::remove_cv_t<M>>::Held;
template <class M>
inline constexpr HoldingKind HOLDING_KIND_OF = HoldingTraits<std::remove_cv_t<M>>::KIND;

// The element name of a container element of type T: the held type's name and
// the holding-kind digit ("Statistics1" for a raw pointer to Statistics).
template <class T>
const UtfString& ElementTypeName()
{
    static const UtfString name = []
    {
        UtfString text(TypeName<HeldType<T>>());
        text.push_back(static_cast<char>('0' + static_cast<uint32_t>(HOLDING_KIND_OF<T>)));
        return text;
    }();
    return name;
}

// The entry type of a reflected map from K to V. The class is empty: its
// descriptor describes the pair that the map stores (see MapAccessor).
template <class K, class V>
class map_pair_type_registrar
{
public:
    using StoredPair = std::pair<const K, V>;
};

namespace detail
{
inline UtfString ComposeTypeName(const char* prefix, const UtfString& element)
{
    UtfString name(prefix);
    name.append(element);
    return name;
}

inline UtfString ComposeTypeName(const char* prefix, const UtfString& key, const char* separator,
                                 const UtfString& value)
{
    UtfString name(prefix);
    name.append(key);
    name.append(separator);
    name.append(value);
    return name;
}
} // namespace detail

template <class E, class A, class O>
struct TypeNaming<boost::container::vector<E, A, O>>
{
    static const char* Get()
    {
        static const UtfString name = detail::ComposeTypeName("Vector_", ElementTypeName<E>());
        return name.c_str();
    }
};

// The inline capacity is not part of the name.
template <class E, std::size_t N, class A, class O>
struct TypeNaming<boost::container::small_vector<E, N, A, O>>
{
    static const char* Get()
    {
        static const UtfString name = detail::ComposeTypeName("SmallVector_", ElementTypeName<E>());
        return name.c_str();
    }
};

template <class E, class C, class A>
struct TypeNaming<std::set<E, C, A>>
{
    static const char* Get()
    {
        static const UtfString name = detail::ComposeTypeName("Set_", ElementTypeName<E>());
        return name.c_str();
    }
};

template <class K, class V, class C, class A>
struct TypeNaming<std::map<K, V, C, A>>
{
    static const char* Get()
    {
        static const UtfString name =
            detail::ComposeTypeName("Map_", ElementTypeName<K>(), "", ElementTypeName<V>());
        return name.c_str();
    }
};

template <class K, class V, class H, class P, class A>
struct TypeNaming<boost::unordered::unordered_map<K, V, H, P, A>>
{
    static const char* Get()
    {
        static const UtfString name =
            detail::ComposeTypeName("UnorderedMap_", ElementTypeName<K>(), "", ElementTypeName<V>());
        return name.c_str();
    }
};

template <class K, class V>
struct TypeNaming<map_pair_type_registrar<K, V>>
{
    static const char* Get()
    {
        static const UtfString name =
            detail::ComposeTypeName("Pair_", ElementTypeName<K>(), "_", ElementTypeName<V>());
        return name.c_str();
    }
};
} // namespace Varn

// Declares the registered name of a class inside its definition (in a public
// section). The name must be listed in RegisteredTypeNames.h.
#define VARN_TYPE_NAME(text)                                                                                 \
    static_assert(::Varn::IsRegisteredTypeName(text),                                                        \
                  "the name \"" text "\" is not listed in varn/serialization/RegisteredTypeNames.h");        \
    static constexpr const char* GetStaticTypeName() noexcept                                                \
    {                                                                                                        \
        return text;                                                                                         \
    }

// Declares the registered name of a type that cannot declare it itself. Use at
// global scope; Type must be one token or an alias (no commas).
#define VARN_DECLARE_TYPE_NAME(Type, text)                                                                   \
    template <>                                                                                              \
    struct Varn::TypeNaming<Type>                                                                            \
    {                                                                                                        \
        static_assert(::Varn::IsRegisteredTypeName(text),                                                    \
                      "the name \"" text "\" is not listed in varn/serialization/RegisteredTypeNames.h");    \
        static const char* Get() noexcept { return text; }                                                   \
    }

// The built-in value types. The 64-bit integers keep the names they have where
// they are spelled long long, also where the platform spells them long.
static_assert(sizeof(long) == sizeof(long long), "long is a 64-bit integer on this platform");
VARN_DECLARE_TYPE_NAME(bool, "bool");
VARN_DECLARE_TYPE_NAME(char, "char");
VARN_DECLARE_TYPE_NAME(signed char, "int8");
VARN_DECLARE_TYPE_NAME(unsigned char, "unsigned char");
VARN_DECLARE_TYPE_NAME(short, "short");
VARN_DECLARE_TYPE_NAME(unsigned short, "unsigned short");
VARN_DECLARE_TYPE_NAME(char16_t, "WChar");
VARN_DECLARE_TYPE_NAME(int, "int");
VARN_DECLARE_TYPE_NAME(unsigned int, "unsigned int");
VARN_DECLARE_TYPE_NAME(long, "long long");
VARN_DECLARE_TYPE_NAME(long long, "long long");
VARN_DECLARE_TYPE_NAME(unsigned long, "unsigned long long");
VARN_DECLARE_TYPE_NAME(unsigned long long, "unsigned long long");
VARN_DECLARE_TYPE_NAME(float, "float");
VARN_DECLARE_TYPE_NAME(double, "double");

// The engine's strings and names.
VARN_DECLARE_TYPE_NAME(Varn::UtfString, "String");
VARN_DECLARE_TYPE_NAME(Varn::NarrowString, "NarrowString");
VARN_DECLARE_TYPE_NAME(Varn::WideString, "WideString");
VARN_DECLARE_TYPE_NAME(Varn::IdString, "IdString");

// The math value types carry names too; every user of type names sees them.
#include "varn/serialization/MathTypeNames.h"
