#pragma once
// The process-wide registry of reflected types.
//
// Each reflected type has exactly one descriptor for the life of the process,
// whoever asks for it first: GetOrRegister<T> finds it by T's type id, or
// builds it (BuildDescriptor<T>) and adds it. Entries are never replaced or
// removed before exit and never move, so a returned descriptor pointer stays
// valid however many types are registered after it. Registration code then
// goes on to fill the stored descriptor: fields (TypeDesc::AddField), base
// type, flags, differs and custom serialization function.
//
// Two different types must never share an id (one descriptor would then
// construct, copy and destroy values of both with the size and callbacks of
// whichever came first): a request whose registered name or size disagrees
// with the entry already filed under its id is a failed check.
//
// Threads: the registry has NO lock. Every registration (a miss, and every
// change to a stored descriptor) must happen while no other thread uses the
// registry: in static initialisers (VARN_STARTUP_REGISTRATION), which run one
// after another on the main thread before main, or early in the game's
// initialisation before worker threads start. Afterwards the registry is only
// read, and lookups of registered types (GetOrRegister finding its entry,
// Find) may run on any thread, since that path writes nothing.
#include "varn/Allocator.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/container/Map.h"
#include "varn/serialization/ContainerAccessor.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeDesc.h"
#include "varn/serialization/TypeId.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Varn
{
namespace detail
{
enum class ContainerCategory
{
    None,
    Vector,
    SmallVector,
    Set,
    Map,
};

template <class T>
struct ContainerCategoryOf
{
    static constexpr ContainerCategory VALUE = ContainerCategory::None;
};
template <class E, class A, class O>
struct ContainerCategoryOf<boost::container::vector<E, A, O>>
{
    static constexpr ContainerCategory VALUE = ContainerCategory::Vector;
};
template <class E, std::size_t N, class A, class O>
struct ContainerCategoryOf<boost::container::small_vector<E, N, A, O>>
{
    static constexpr ContainerCategory VALUE = ContainerCategory::SmallVector;
};
template <class E, class C, class A>
struct ContainerCategoryOf<std::set<E, C, A>>
{
    static constexpr ContainerCategory VALUE = ContainerCategory::Set;
};
template <class K, class V, class C, class A>
struct ContainerCategoryOf<std::map<K, V, C, A>>
{
    static constexpr ContainerCategory VALUE = ContainerCategory::Map;
};
template <class K, class V, class H, class P, class A>
struct ContainerCategoryOf<boost::unordered::unordered_map<K, V, H, P, A>>
{
    static constexpr ContainerCategory VALUE = ContainerCategory::Map;
};

template <class T>
struct IsMapPair : std::false_type
{
};
template <class K, class V>
struct IsMapPair<map_pair_type_registrar<K, V>> : std::true_type
{
};

// The sizes a registered descriptor of T may show. A map's entry type is
// registered with the size of its empty placeholder class and receives the
// size of the stored pair from the first map accessor built for it.
template <class T>
struct RegisteredSize
{
    static bool Matches(uint64_t size) noexcept { return size == sizeof(T); }
};
template <class K, class V>
struct RegisteredSize<map_pair_type_registrar<K, V>>
{
    static bool Matches(uint64_t size) noexcept
    {
        return size == sizeof(map_pair_type_registrar<K, V>) ||
               size == sizeof(typename map_pair_type_registrar<K, V>::StoredPair);
    }
};

// The byte offset a data member pointer carries (in this ABI it is the offset itself).
template <class C, class M>
uint64_t MemberOffset(M C::*member) noexcept
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "a data member pointer is one offset");
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, &member, sizeof(offset));
    return static_cast<uint64_t>(offset);
}
} // namespace detail

class TypeRegistry
{
public:
    // Type id (compared as an unsigned number) -> the type's descriptor.
    using TypeMap = Map<uint32_t, TypeDesc>;

    // The one registry of the process, created on first use (with the built-in
    // types) and destroyed at exit.
    static TypeRegistry& Get();

    // An empty map over the default allocator core, then the built-in value
    // types. Besides the process-wide one, tests build registries of their own.
    TypeRegistry();
    // Destroys every descriptor (its accessor and fields) and gives back its entry.
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // The descriptor filed under the id, or null.
    TypeDesc* Find(uint32_t id) noexcept;
    const TypeDesc* Find(uint32_t id) const noexcept;
    // Files the descriptor under its own id by moving its contents into a new
    // entry, unless an entry exists (also one made while the argument was being
    // built): that one stays unchanged and the argument is left as it was. The
    // caller destroys its argument afterwards. Returns the filed descriptor.
    // An existing entry under another registered name is a failed check.
    TypeDesc* Add(TypeDesc& desc);

    // Fills T's descriptor into the uninitialised storage without filing it
    // (BuildDescriptor with this registry). Returns storage.
    template <class T>
    TypeDesc* Register(TypeDesc* storage)
    {
        return BuildDescriptor<std::remove_cv_t<T>>(storage, this);
    }
    // T's descriptor, built and added on the first request; never null. The
    // stored descriptor's TYPE_COMPOUND follows its fields.
    template <class T>
    TypeDesc* GetOrRegister();
    // The registration of a type Derived with the reflected base Base: Derived's
    // descriptor, linked to Base's, which is marked as a base; Derived's values
    // carry their dynamic type.
    template <class Derived, class Base>
    TypeDesc* GetOrRegisterDerived();
    // The field registration of the record T: each reflected record defines
    // its own explicit specialisation (get or register T, link the base, set
    // flags, add the fields) and runs it at start-up, e.g.
    //   template <> void Varn::TypeRegistry::RegisterFields<Foo>() { ... }
    //   VARN_STARTUP_REGISTRATION(Varn::TypeRegistry::RegisterFields<Foo>)
    template <class T>
    static void RegisterFields();

    // All descriptors in ascending order of their ids.
    const TypeMap& GetTypes() const noexcept { return m_types; }
    AllocatorCore* GetAllocatorCore() const noexcept { return m_core; }

    // Builds T's descriptor into the uninitialised storage out, registering the
    // element types a container needs (and a map's entry type with its fields)
    // in registry on the way. Returns out.
    template <class T>
    static TypeDesc* BuildDescriptor(TypeDesc* out, TypeRegistry* registry);

    // The lifecycle callbacks of the descriptors. For a map's entry type
    // (map_pair_type_registrar) construct and destroy work on the stored pair.
    template <class T>
    static void ConstructAt(void* storage);
    template <class T>
    static void CopyAt(void* destination, const void* source);
    template <class T>
    static void DestroyAt(void* object);
    // A SharedPtr owning object, whose last release destroys it and gives its
    // memory back to the default allocator core.
    template <class T>
    static void MakeShared(void* destination, void* object);
    // An IntrusivePtr holding one new reference to object.
    template <class T>
    static void MakeIntrusive(void* destination, void* object);
    // Reads or empties a raw pointer, SharedPtr or IntrusivePtr holding a T.
    template <class T>
    static void* Holder(void* holder, HoldingKind holding, HolderOperation operation);
    // The SelfAwareType base of a T.
    template <class T>
    static SelfAwareType* AsSelfAware(void* object);
    // The holder function of types that are never held by pointer.
    static void* EmptyHolder(void*, HoldingKind, HolderOperation) noexcept { return nullptr; }
    // The self-aware function of types that do not derive from SelfAwareType.
    static SelfAwareType* NotSelfAware(void*) noexcept { return nullptr; }
    // The callback with nothing to do, for every callback signature.
    static void EmptyCallback(void*) noexcept {}
    static void EmptyCallback(void*, const void*) noexcept {}
    static void EmptyCallback(void*, void*) noexcept {}

private:
    template <class T>
    void CheckEntryIsOf(const TypeDesc* entry) const;
    [[noreturn]] static void ReportIdClash(const TypeDesc* entry, const char* name, uint64_t size);

    AllocatorCore* m_core;
    TypeMap m_types;
};

template <class T>
TypeDesc* TypeRegistry::GetOrRegister()
{
    using Type = std::remove_cv_t<T>;
    TypeDesc* entry = Find(GetTypeId<Type>());
    if (entry == nullptr)
    {
        alignas(TypeDesc) unsigned char storage[sizeof(TypeDesc)];
        TypeDesc* built = BuildDescriptor<Type>(reinterpret_cast<TypeDesc*>(storage), this);
        struct DestroyBuilt
        {
            TypeDesc* desc;
            ~DestroyBuilt() { desc->~TypeDesc(); }
        } destroyBuilt{built};
        entry = Add(*built);
    }
    CheckEntryIsOf<Type>(entry);
    entry->UpdateCompoundFlag();
    return entry;
}

template <class Derived, class Base>
TypeDesc* TypeRegistry::GetOrRegisterDerived()
{
    static_assert(std::is_base_of<Base, Derived>::value, "Base must be a base class of Derived");
    TypeDesc* derived = GetOrRegister<Derived>();
    TypeDesc* base = derived->m_registry->template GetOrRegister<Base>();
    base->m_flags |= TYPE_POLYMORPHIC_BASE;
    derived->m_flags |= TYPE_SELF_AWARE;
    derived->m_base = base;
    return derived;
}

template <class T>
void TypeRegistry::CheckEntryIsOf(const TypeDesc* entry) const
{
    static const char* const name = TypeName<T>();
    if (!detail::RegisteredSize<T>::Matches(entry->m_size) ||
        (entry->m_name != name && std::strcmp(entry->m_name, name) != 0))
        ReportIdClash(entry, name, sizeof(T));
}

template <class T>
TypeDesc* TypeRegistry::BuildDescriptor(TypeDesc* out, TypeRegistry* registry)
{
    static_assert(!std::is_reference<T>::value && !std::is_pointer<T>::value,
                  "pointers are holding kinds of their pointee, not reflected types");
    constexpr detail::ContainerCategory category = detail::ContainerCategoryOf<T>::VALUE;
    constexpr bool isMapPair = detail::IsMapPair<T>::value;

    ConstructFunction construct = &TypeRegistry::ConstructAt<T>;
    DestroyFunction destroy = &TypeRegistry::DestroyAt<T>;
    if constexpr (std::is_arithmetic<T>::value || std::is_enum<T>::value)
        construct = &TypeRegistry::EmptyCallback;
    if constexpr (isMapPair)
    {
        if constexpr (std::is_trivially_destructible<typename T::StoredPair>::value)
            destroy = &TypeRegistry::EmptyCallback;
    }
    else if constexpr (std::is_trivially_destructible<T>::value)
        destroy = &TypeRegistry::EmptyCallback;

    const char* name = TypeName<T>();
    TypeDesc* desc =
        ::new (static_cast<void*>(out)) TypeDesc(registry, TypeIdentity{HashString(name), name}, sizeof(T),
                                                 construct, &TypeRegistry::MakeShared<T>, destroy);
    // From here on the descriptor is whole: should building the accessor throw,
    // it is destroyed before the exception leaves.
    struct DestroyOnThrow
    {
        TypeDesc* desc;
        ~DestroyOnThrow()
        {
            if (desc != nullptr)
                desc->~TypeDesc();
        }
    } destroyOnThrow{desc};

    if constexpr (category == detail::ContainerCategory::Vector ||
                  category == detail::ContainerCategory::SmallVector ||
                  category == detail::ContainerCategory::Set)
    {
        using Element = typename T::value_type;
        TypeDesc* elementType = registry->GetOrRegister<HeldType<Element>>();
        if constexpr (category == detail::ContainerCategory::Vector)
            desc->m_accessor = MakeUnique<VectorAccessor<T>>(AllocatorCore::Instance(), elementType,
                                                             HOLDING_KIND_OF<Element>);
        else if constexpr (category == detail::ContainerCategory::SmallVector)
            desc->m_accessor = MakeUnique<SmallVectorAccessor<T>>(AllocatorCore::Instance(), elementType,
                                                                  HOLDING_KIND_OF<Element>);
        else
            desc->m_accessor =
                MakeUnique<SetAccessor<T>>(AllocatorCore::Instance(), elementType, HOLDING_KIND_OF<Element>);
    }
    else if constexpr (category == detail::ContainerCategory::Map)
    {
        desc->m_accessor = MakeUnique<MapAccessor<T>>(AllocatorCore::Instance(), registry);
    }

    if constexpr (std::is_base_of<RefCounter, T>::value)
        desc->m_assignIntrusive = &TypeRegistry::MakeIntrusive<T>;
    else
        desc->m_assignIntrusive = &TypeRegistry::EmptyCallback;
    if constexpr (isMapPair)
        desc->m_copy = &TypeRegistry::EmptyCallback;
    else
    {
        desc->m_copy = &TypeRegistry::CopyAt<T>;
        desc->m_holder = &TypeRegistry::Holder<T>;
    }
    if constexpr (std::is_base_of<SelfAwareType, T>::value)
        desc->m_asSelfAware = &TypeRegistry::AsSelfAware<T>;

    destroyOnThrow.desc = nullptr;
    return desc;
}

template <class T>
void TypeRegistry::ConstructAt(void* storage)
{
    if (storage == nullptr)
        return;
    if constexpr (detail::IsMapPair<T>::value)
        ::new (storage) typename T::StoredPair();
    else
        ::new (storage) T();
}

template <class T>
void TypeRegistry::CopyAt(void* destination, const void* source)
{
    if (destination != nullptr)
        ::new (destination) T(*static_cast<const T*>(source));
}

template <class T>
void TypeRegistry::DestroyAt(void* object)
{
    // T's own destructor, not a virtual call: the callback belongs to T.
    if constexpr (detail::IsMapPair<T>::value)
    {
        using StoredPair = typename T::StoredPair;
        static_cast<StoredPair*>(object)->~StoredPair();
    }
    else if constexpr (std::is_class<T>::value)
        static_cast<T*>(object)->T::~T();
}

template <class T>
void TypeRegistry::MakeShared(void* destination, void* object)
{
    SharedPtr<T>* pointer = ::new (destination) SharedPtr<T>();
    *pointer = SharedPtr<T>(static_cast<T*>(object), AllocatorCore::Instance());
}

template <class T>
void TypeRegistry::MakeIntrusive(void* destination, void* object)
{
    IntrusivePtr<T>* pointer = ::new (destination) IntrusivePtr<T>();
    *pointer = static_cast<T*>(object);
}

template <class T>
void* TypeRegistry::Holder(void* holder, HoldingKind holding, HolderOperation operation)
{
    switch (holding)
    {
    case HoldingKind::RAW_POINTER:
    {
        T*& pointer = *static_cast<T**>(holder);
        if (operation == HOLDER_GET)
            return pointer;
        T* object = pointer;
        pointer = nullptr;
        if (object != nullptr)
            detail::DestroyAndDeallocate(object, AllocatorCore::Instance());
        return nullptr;
    }
    case HoldingKind::SHARED_PTR:
    {
        SharedPtr<T>& pointer = *static_cast<SharedPtr<T>*>(holder);
        if (operation == HOLDER_GET)
            return pointer.get();
        pointer.Reset();
        return nullptr;
    }
    case HoldingKind::INTRUSIVE_PTR:
        if constexpr (std::is_base_of<RefCounter, T>::value)
        {
            IntrusivePtr<T>& pointer = *static_cast<IntrusivePtr<T>*>(holder);
            if (operation == HOLDER_GET)
                return pointer.get();
            pointer.ResetToNull();
        }
        return nullptr;
    default:
        return operation == HOLDER_GET ? holder : nullptr;
    }
}

template <class T>
SelfAwareType* TypeRegistry::AsSelfAware(void* object)
{
    return object != nullptr ? static_cast<SelfAwareType*>(static_cast<T*>(object)) : nullptr;
}

template <class C, class M>
FieldDesc& TypeDesc::AddField(const char* fieldName, M C::*member)
{
    static_assert(!std::is_function<M>::value, "a field is a data member");
    // The registry this descriptor belongs to, not the process-wide one.
    TypeDesc* fieldType = m_registry->GetOrRegister<HeldType<M>>();
    const uint32_t key = HashString(fieldName);
    auto result = m_fields.emplace(
        key, FieldDesc(this, fieldName, fieldType, detail::MemberOffset(member), HOLDING_KIND_OF<M>));
    return result.first->second;
}

template <class Container>
MapAccessor<Container>::MapAccessor(TypeRegistry* registry)
    : ContainerAccessor(
          registry->GetOrRegister<
              map_pair_type_registrar<typename Container::key_type, typename Container::mapped_type>>(),
          HoldingKind::VALUE)
{
    using Pair = map_pair_type_registrar<typename Container::key_type, typename Container::mapped_type>;
    using StoredPair = typename Pair::StoredPair;
    static_assert(std::is_same<StoredPair, Element>::value, "a map stores std::pair<const K, V>");
    TypeDesc* pairType = registry->GetOrRegister<Pair>();
    pairType->AddField("key", &StoredPair::first);
    pairType->AddField("value", &StoredPair::second);
    pairType->m_size = sizeof(StoredPair);
}
} // namespace Varn

#define VARN_PP_CONCAT_INNER(a, b) a##b
#define VARN_PP_CONCAT(a, b) VARN_PP_CONCAT_INNER(a, b)

// Runs function() while this translation unit's statics are initialised, on
// the main thread before main: the place for registrations of reflected types.
// The layers are linked as object libraries, so no registration is dropped.
// Each use gets a name of its own in the translation unit (__COUNTER__), so
// sources compiled in one batch may register on the same line.
#define VARN_STARTUP_REGISTRATION(function)                                                                  \
    namespace                                                                                                \
    {                                                                                                        \
    [[maybe_unused]] const bool VARN_PP_CONCAT(varnStartupRegistration, __COUNTER__) = ((function)(), true); \
    }
