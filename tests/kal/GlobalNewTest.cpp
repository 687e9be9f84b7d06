// The program's global operator new and delete.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "varn/GlobalAllocator.h"

namespace
{
TEST(GlobalNewTest, ZeroBytesGiveDistinctBlocks)
{
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    void* c = ::operator new[](0);
    void* d = ::operator new(0, std::nothrow);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_NE(c, d);
    ::operator delete(a);
    ::operator delete(b);
    ::operator delete[](c);
    ::operator delete(d, std::nothrow);
}

#if defined(VARN_REPLACE_GLOBAL_NEW)
// Keeps the compiler from seeing the sizes.
volatile size_t g_hugeSize = SIZE_MAX / 2;

// Frees a block that should not have been given.
void Release(void* p)
{
    ::operator delete(p);
}
void ReleaseArray(void* p)
{
    ::operator delete[](p);
}

int FindClass(const void* p)
{
    return Varn::GetGlobalAllocator()->GetAllocator().GetPrimary().FindBucket(p);
}

TEST(GlobalNewTest, SmallObjectsComeFromTheSizeClasses)
{
    struct Case
    {
        size_t size;
        int expectedClass;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {33, 1}, {256, 7}, {257, -1}};
    for (const Case& c : cases)
    {
        void* p = ::operator new(c.size);
        EXPECT_EQ(FindClass(p), c.expectedClass) << c.size;
        ::operator delete(p, c.size);
        char* array = new char[c.size + 1];
        EXPECT_EQ(FindClass(array), c.size + 1 <= 256 ? static_cast<int>(c.size / 32) : -1) << c.size;
        delete[] array;
    }
}

TEST(GlobalNewTest, ImpossibleRequestThrowsBadAlloc)
{
    EXPECT_THROW(Release(::operator new(g_hugeSize)), std::bad_alloc);
    EXPECT_THROW(ReleaseArray(::operator new[](g_hugeSize)), std::bad_alloc);
    EXPECT_THROW(::operator delete(::operator new(g_hugeSize, std::align_val_t(64)), std::align_val_t(64)),
                 std::bad_alloc);
    EXPECT_EQ(::operator new(g_hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](g_hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(g_hugeSize, std::align_val_t(16), std::nothrow), nullptr);
    EXPECT_EQ(::operator new(g_hugeSize, std::align_val_t(128), std::nothrow), nullptr);
}

int g_handlerCalls = 0;

TEST(GlobalNewTest, FailureCallsTheNewHandlerFirst)
{
    g_handlerCalls = 0;
    std::set_new_handler(
        []()
        {
            ++g_handlerCalls;
            std::set_new_handler(nullptr);
        });
    EXPECT_THROW(Release(::operator new(g_hugeSize)), std::bad_alloc);
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(std::get_new_handler(), nullptr);
}
#endif

TEST(GlobalNewTest, OverAlignedRequestsKeepTheirAlignment)
{
    struct alignas(64) Line
    {
        char bytes[64];
    };
    struct alignas(256) Page
    {
        char bytes[40];
    };
    std::vector<Line*> lines;
    std::vector<Page*> pages;
    for (int i = 0; i < 20; ++i)
    {
        lines.push_back(new Line());
        pages.push_back(new Page[3]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(lines.back()) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pages.back()) % 256, 0u);
    }
    for (size_t align : {32u, 64u, 4096u})
    {
        void* p = ::operator new(10, std::align_val_t(align));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
        ::operator delete(p, std::align_val_t(align));
        void* q = ::operator new[](100, std::align_val_t(align), std::nothrow);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % align, 0u) << align;
        ::operator delete[](q, 100, std::align_val_t(align));
    }
    for (Line* line : lines)
        delete line;
    for (Page* page : pages)
        delete[] page;

    // Alignment up to 16 is what every block has anyway.
    void* p = ::operator new(24, std::align_val_t(16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
#if defined(VARN_REPLACE_GLOBAL_NEW)
    EXPECT_EQ(FindClass(p), 0);
#endif
    ::operator delete(p, std::align_val_t(16));
}
} // namespace
