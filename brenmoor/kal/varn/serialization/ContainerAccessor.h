#pragma once
// Type-agnostic access to the reflected containers: the descriptor of a
// container owns one accessor, which knows the element's descriptor and how
// the container holds its elements.
//
// Element addresses are those of what the container stores: the value itself
// for HoldingKind::VALUE, otherwise the raw pointer, SharedPtr or IntrusivePtr
// that holds it. The element of a map is its stored pair (key, value),
// described by the descriptor of map_pair_type_registrar<K, V>.
#include "varn/serialization/HoldingKind.h"
#include "varn/serialization/TypeDesc.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace Varn
{
class ContainerAccessor
{
public:
    ContainerAccessor(TypeDesc* elementType, HoldingKind elementHolding) noexcept
        : m_elementType(elementType), m_elementHolding(elementHolding)
    {
    }
    virtual ~ContainerAccessor() = default;
    ContainerAccessor(const ContainerAccessor&) = delete;
    ContainerAccessor& operator=(const ContainerAccessor&) = delete;

    virtual size_t GetCount(const void* container) const = 0;
    // The element at index (in the container's iteration order); index < count.
    virtual const void* GetAt(const void* container, size_t index) const = 0;
    // Moves the element at element (of the container's stored element type)
    // into the container. The element is left moved-from and stays the caller's
    // to destroy. A set or map that already holds its key is left unchanged.
    virtual void Add(void* container, void* element) const = 0;
    virtual void Clear(void* container) const = 0;

    // The element's descriptor (for pointer elements the pointee's) and how each element is held.
    TypeDesc* const m_elementType;
    const HoldingKind m_elementHolding;
};

namespace detail
{
// What Vector and SmallVector accessors share: elements appended in order.
template <class Container>
class SequenceAccessor : public ContainerAccessor
{
public:
    using Element = typename Container::value_type;

    using ContainerAccessor::ContainerAccessor;

    size_t GetCount(const void* container) const override { return Get(container).size(); }
    const void* GetAt(const void* container, size_t index) const override { return &Get(container)[index]; }
    void Add(void* container, void* element) const override
    {
        static_cast<Container*>(container)->push_back(std::move(*static_cast<Element*>(element)));
    }
    void Clear(void* container) const override { static_cast<Container*>(container)->clear(); }

private:
    static const Container& Get(const void* container) { return *static_cast<const Container*>(container); }
};
} // namespace detail

// A Vector of one element type.
template <class Container>
class VectorAccessor final : public detail::SequenceAccessor<Container>
{
public:
    using detail::SequenceAccessor<Container>::SequenceAccessor;
};

// A SmallVector of one element type (whatever its inline capacity).
template <class Container>
class SmallVectorAccessor final : public detail::SequenceAccessor<Container>
{
public:
    using detail::SequenceAccessor<Container>::SequenceAccessor;
};

// A Set of one element type.
template <class Container>
class SetAccessor final : public ContainerAccessor
{
public:
    using Element = typename Container::value_type;

    using ContainerAccessor::ContainerAccessor;

    size_t GetCount(const void* container) const override { return Get(container).size(); }
    const void* GetAt(const void* container, size_t index) const override
    {
        return &*std::next(Get(container).begin(), static_cast<std::ptrdiff_t>(index));
    }
    void Add(void* container, void* element) const override
    {
        static_cast<Container*>(container)->insert(std::move(*static_cast<Element*>(element)));
    }
    void Clear(void* container) const override { static_cast<Container*>(container)->clear(); }

private:
    static const Container& Get(const void* container) { return *static_cast<const Container*>(container); }
};

// A Map or UnorderedMap. Its element type is the map's entry type,
// map_pair_type_registrar<K, V>: the constructor registers it, gives it the
// fields "key" and "value" and the size of the stored pair. Defined in
// TypeRegistry.h.
template <class Container>
class MapAccessor final : public ContainerAccessor
{
public:
    using Element = typename Container::value_type;

    explicit MapAccessor(TypeRegistry* registry);

    size_t GetCount(const void* container) const override { return Get(container).size(); }
    const void* GetAt(const void* container, size_t index) const override
    {
        return &*std::next(Get(container).begin(), static_cast<std::ptrdiff_t>(index));
    }
    void Add(void* container, void* element) const override
    {
        static_cast<Container*>(container)->insert(std::move(*static_cast<Element*>(element)));
    }
    void Clear(void* container) const override { static_cast<Container*>(container)->clear(); }

private:
    static const Container& Get(const void* container) { return *static_cast<const Container*>(container); }
};
} // namespace Varn
