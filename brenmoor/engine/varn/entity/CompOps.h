#pragma once
// Component operations: how the entity store, which knows no component type,
// creates, grows, resets and copies the list of one component type.
//
// A component type T keeps its components in one Vector<T> (slot i is element
// i), held through a type-erased shared handle whose deleter knows T. One
// stateless Component<T>::Ops object per type does every type-specific step;
// the component registry files its address under the type's index.
#include "varn/Allocator.h"
#include "varn/container/Vector.h"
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

    // Gives up what the element holds (its destructor runs in place); the
    // element stays in the list, holding the type's default value.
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

    // Ends a list when its last handle goes: every element first to last
    // (freed slots too, they hold reset values), then the buffer back to the
    // list's own core, then the list object back to the default core.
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

    // A handle that holds no list (what the store answers for a type it has
    // no list of) reads as an empty list: no element, count 0, nothing to
    // clone or append to.
    class Ops final : public CompOps
    {
    public:
        constexpr Ops() noexcept = default;

        // The element's storage stays in the list and the deleter will destroy
        // it with the others, so a default T takes its place at once: what the
        // element held is given up and nothing is destroyed twice.
        void Release(void* element) const override
        {
            T* released = static_cast<T*>(element);
            released->~T();
            ::new (static_cast<void*>(released)) T();
        }
        void ResetAt(uint32_t index, void* list) const override
        {
            if (list != nullptr)
                (*static_cast<List*>(list))[index] = T();
        }
        CompListPtr CloneList(CompListPtr list) const override
        {
            const List* source = static_cast<const List*>(list.get());
            if (source == nullptr)
                return CompListPtr();
            CompListPtr copy = CreateList();
            if (List* target = static_cast<List*>(copy.get()))
                target->assign(source->begin(), source->end());
            return copy;
        }
        void* GetAt(CompListPtr list, uint32_t index) const override
        {
            List* elements = static_cast<List*>(list.get());
            return elements != nullptr && index < elements->size() ? elements->data() + index : nullptr;
        }
        uint64_t GetCount(CompListPtr list) const override
        {
            const List* elements = static_cast<const List*>(list.get());
            return elements != nullptr ? elements->size() : 0;
        }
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
            List* elements = static_cast<List*>(list.get());
            if (elements == nullptr)
                return nullptr;
            if (index < elements->size())
                return elements->data() + index;
            elements->push_back(T());
            return &elements->back();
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
