#pragma once
// Shared ownership with a separate control block.
//
// The object's memory comes from an allocator core and goes back to it: the
// deleter in the control block records the core. The control block itself is
// made by the global allocation functions (the global allocator).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "varn/Allocator.h"
#include "varn/UniquePtr.h"

namespace Varn
{
class SharedPtrBase
{
public:
    // Destroys the object, then hands its memory (from the complete object on)
    // back to the core it came from.
    class Deleter
    {
    public:
        explicit Deleter(AllocatorCore* core) noexcept : m_core(core) {}

        template <class T>
        void operator()(T* object) const noexcept
        {
            if (object != nullptr)
                detail::DestroyAndDeallocate(object, m_core);
        }

        AllocatorCore* GetCore() const noexcept { return m_core; }

    private:
        AllocatorCore* m_core;
    };
};

template <class T>
class SharedPtr : public SharedPtrBase
{
public:
    using element_type = T;

    SharedPtr() noexcept = default;
    SharedPtr(std::nullptr_t) noexcept {}
    // Takes ownership of an object whose memory came from core.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    SharedPtr(U* object, AllocatorCore* core) : m_pointer(object, Deleter(core))
    {
    }
    SharedPtr(const SharedPtr& other) noexcept = default;
    SharedPtr(SharedPtr&& other) noexcept = default;
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    SharedPtr(const SharedPtr<U>& other) noexcept : m_pointer(other.m_pointer)
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    SharedPtr(SharedPtr<U>&& other) noexcept : m_pointer(std::move(other.m_pointer))
    {
    }

    SharedPtr& operator=(const SharedPtr& other) noexcept
    {
        CopyAssign(other);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept = default;
    SharedPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // The source's block gains its reference before the old block loses this
    // one, so assigning a pointer to itself is safe.
    void CopyAssign(const SharedPtr& other) noexcept { m_pointer = other.m_pointer; }

    // Drops this reference; the last one destroys the object.
    void Reset() noexcept { m_pointer.reset(); }

    T* get() const noexcept { return m_pointer.get(); }
    T& operator*() const noexcept { return *m_pointer; }
    T* operator->() const noexcept { return m_pointer.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_pointer); }

    // Number of SharedPtr objects sharing the object (0 when null).
    long UseCount() const noexcept { return m_pointer.use_count(); }
    // The core the object goes back to, or null when there is no object.
    AllocatorCore* GetCore() const noexcept
    {
        const Deleter* deleter = std::get_deleter<Deleter>(m_pointer);
        return deleter != nullptr ? deleter->GetCore() : nullptr;
    }

    void Swap(SharedPtr& other) noexcept { m_pointer.swap(other.m_pointer); }

    template <class U>
    bool operator==(const SharedPtr<U>& other) const noexcept
    {
        return get() == other.get();
    }
    template <class U>
    bool operator!=(const SharedPtr<U>& other) const noexcept
    {
        return get() != other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return get() == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return get() != nullptr; }
    // Orders by address, compared as integers: a total order (see IntrusivePtr's).
    bool operator<(const SharedPtr& other) const noexcept
    {
        return reinterpret_cast<std::uintptr_t>(get()) < reinterpret_cast<std::uintptr_t>(other.get());
    }

private:
    template <class U>
    friend class SharedPtr;

    std::shared_ptr<T> m_pointer;
};

// Allocates the object from the default core and shares it; an empty pointer
// when the core has no memory.
template <class T, class... Args>
SharedPtr<T> MakeShared(Args&&... args)
{
    static_assert(alignof(T) <= 16, "engine allocators align to 16 bytes");
    AllocatorCore* core = AllocatorCore::Instance();
    void* memory = core->Allocate(sizeof(T));
    if (memory == nullptr)
        return SharedPtr<T>();
    struct Guard
    {
        AllocatorCore* core;
        void* memory;
        ~Guard()
        {
            if (memory != nullptr)
                core->Deallocate(memory);
        }
    } guard{core, memory};
    T* object = ::new (memory) T(std::forward<Args>(args)...);
    guard.memory = nullptr;
    // Should the control block fail to allocate, the pointer runs the deleter before rethrowing.
    return SharedPtr<T>(object, core);
}
} // namespace Varn
