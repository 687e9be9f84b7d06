#pragma once
// Size classes over a range of request sizes: the range Min..Max is cut into
// classes of Step bytes; class i serves Min + i*Step .. Min + (i+1)*Step - 1
// and has blocks of the class maximum. The creator makes each class's block
// allocator, in class order.
#include <cstddef>
#include <new>

#include "varn/Allocator.h"
#include "varn/PageIndex.h"

namespace Varn
{
template <size_t Min, size_t Max, size_t Step, class Creator>
class BucketizerAllocator
{
public:
    using Bucket = typename Creator::AllocatorType;
    static constexpr size_t BUCKET_COUNT = (Max - Min + 1) / Step;
    static_assert(BUCKET_COUNT * Step == Max - Min + 1, "the range must split into whole classes");

    template <class... Args>
    explicit BucketizerAllocator(const Args&... args) : m_creator(args...)
    {
        for (size_t i = 0; i < BUCKET_COUNT; ++i)
            new (&m_buckets[i]) Bucket(m_creator.Create(GetBucketBlockSize(i)));
    }

    BucketizerAllocator(const BucketizerAllocator&) = delete;
    BucketizerAllocator& operator=(const BucketizerAllocator&) = delete;

    ~BucketizerAllocator()
    {
        for (size_t i = BUCKET_COUNT; i-- > 0;)
            GetBucket(i).~Bucket();
    }

    static constexpr size_t GetBucketBlockSize(size_t index) { return Min - 1 + (index + 1) * Step; }

    // Null for sizes outside the range and when the class has no block.
    void* Allocate(size_t size, size_t /*alignment*/ = 16, const AllocationInfo* /*info*/ = nullptr)
    {
        if (size < Min || size > Max)
            return nullptr;
        return GetBucket((size - Min) / Step).Allocate(size);
    }

    // False when no class contains the pointer. The page index is read once
    // for all classes.
    bool Deallocate(void* pointer)
    {
        const PageIndex::Slots slots = PageIndex::Find(pointer);
        for (size_t i = 0; i < BUCKET_COUNT; ++i)
        {
            if (GetBucket(i).Deallocate(pointer, slots))
                return true;
        }
        return false;
    }

    bool Owns(const void* pointer) const { return FindBucket(pointer) >= 0; }

    // The class whose pages contain the pointer, or -1.
    int FindBucket(const void* pointer) const
    {
        const PageIndex::Slots slots = PageIndex::Find(pointer);
        for (size_t i = 0; i < BUCKET_COUNT; ++i)
        {
            if (GetBucket(i).Owns(pointer, slots))
                return static_cast<int>(i);
        }
        return -1;
    }

    Bucket& GetBucket(size_t index) { return *std::launder(reinterpret_cast<Bucket*>(&m_buckets[index])); }
    const Bucket& GetBucket(size_t index) const
    {
        return *std::launder(reinterpret_cast<const Bucket*>(&m_buckets[index]));
    }

private:
    struct alignas(Bucket) BucketStorage
    {
        unsigned char bytes[sizeof(Bucket)];
    };

    Creator m_creator;
    BucketStorage m_buckets[BUCKET_COUNT];
};
} // namespace Varn
