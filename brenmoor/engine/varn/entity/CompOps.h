#pragma once
// Component operations: how the entity store, which knows no component type,
// creates, grows, resets and copies the list of one component type.
//
// A component type T keeps its components in one Vector<T> (slot i is element
// i), held through a type-erased shared handle whose deleter knows T. One
// stateless Component<T>::Ops object per type does every type-specific step;
// the component registry files its address under the type's index.
#include "varn/Allocator.h"
#include "varn/Containers.h"
#include "varn/entity/ComponentRegistry.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <new>
#include <type_traits>

namespace Varn
{
// A shared handle to one component list; the deleter destroys the list.
using CompListPtr = boost::shared_ptr<void>;

class CompOps
{
public:
    constexpr CompOps() noexcept = default;
    virtual ~CompOps() = default;
    CompOps(const CompOps&) = delete;
    CompOps& operator=(const CompOps&) = delete;

    // Runs the component's destructor in place; its storage stays in the list.
    virtual void Release(void* element) const = 0;
    // Gives the element at index (below the count) the type's default value.
    virtual void ResetAt(uint32_t index, void* list) const = 0;
    // A new list holding copies of every element of list, in order.
    virtual CompListPtr CloneList(CompListPtr list) const = 0;
    // The element at index, or null when index is not below the count.
    virtual void* GetAt(CompListPtr list, uint32_t index) const = 0;
    virtual uint64_t GetCount(CompListPtr list) const = 0;
    // destination = source (the type's copy assignment).
    virtual void CopyElement(void* destination, const void* source) const = 0;
    // A new empty list on the default allocator core.
    virtual CompListPtr CreateList() const = 0;
    // The element at index; when index is the count, one default element is
    // appended first. Callers pass an index no greater than the count.
    virtual void* EnsureAt(CompListPtr list, uint32_t index) const = 0;
};

template <class T>
struct Component
{
    using List = Vector<T>;

    // Ends a list when its last handle goes: every element, then the buffer,
    // then the list object itself.
    struct ListDeleter
    {
        void operator()(void* pointer) const noexcept
        {
            if (pointer == nullptr)
                return;
            List* list = static_cast<List*>(pointer);
            list->~List();
            AllocatorCore::Instance()->Deallocate(list);
        }
    };

    class Ops final : public CompOps
    {
    public:
        constexpr Ops() noexcept = default;

        void Release(void* element) const override { static_cast<T*>(element)->~T(); }
        void ResetAt(uint32_t index, void* list) const override { (*static_cast<List*>(list))[index] = T(); }
        CompListPtr CloneList(CompListPtr list) const override
        {
            CompListPtr copy = CreateList();
            *static_cast<List*>(copy.get()) = *static_cast<const List*>(list.get());
            return copy;
        }
        void* GetAt(CompListPtr list, uint32_t index) const override
        {
            List& elements = *static_cast<List*>(list.get());
            return index < elements.size() ? &elements[index] : nullptr;
        }
        uint64_t GetCount(CompListPtr list) const override { return static_cast<List*>(list.get())->size(); }
        void CopyElement(void* destination, const void* source) const override
        {
            *static_cast<T*>(destination) = *static_cast<const T*>(source);
        }
        CompListPtr CreateList() const override
        {
            void* storage = AllocatorCore::Instance()->Allocate(sizeof(List), alignof(List));
            if (storage == nullptr)
                return CompListPtr();
            List* list = ::new (storage) List(typename List::allocator_type(AllocatorCore::Instance()));
            return CompListPtr(static_cast<void*>(list), ListDeleter());
        }
        void* EnsureAt(CompListPtr list, uint32_t index) const override
        {
            List& elements = *static_cast<List*>(list.get());
            if (index < elements.size())
                return &elements[index];
            elements.push_back(T());
            return &elements.back();
        }
    };

    // The one operation table of T; constant-initialised, so it exists before
    // any registration runs.
    static const Ops s_ops;
    // T's index and mask, filled by the registration (ComponentTypes.cpp).
    static ComponentType s_type;
};

template <class T>
const typename Component<T>::Ops Component<T>::s_ops{};
template <class T>
ComponentType Component<T>::s_type = {0, 0};
} // namespace Varn
