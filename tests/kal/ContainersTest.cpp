// The engine containers: growth, allocator use, hashing and ordering.
#include <gtest/gtest.h>

#include "support/CountingCore.h"

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"

// After the engine's containers, which read boost's map without boost's hash:
// the whole of it (the standard types' hashes too) must still come in here.
#include <boost/container_hash/hash.hpp>

namespace
{
using Varn::AllocatorCore;
using Varn::StlAllocatorProxy;

using VarnTest::CountingCore;

// The library's 64-bit mixing for power-of-two tables.
uint64_t Mix64(uint64_t key)
{
    key = (~key) + (key << 21);
    key = key ^ (key >> 24);
    key = (key + (key << 3)) + (key << 8);
    key = key ^ (key >> 14);
    key = (key + (key << 2)) + (key << 4);
    key = key ^ (key >> 28);
    key = key + (key << 31);
    return key;
}

TEST(VectorTest, SinglePushBacksDoubleTheCapacityFromOne)
{
    CountingCore core;
    {
        Varn::Vector<uint64_t> vector{StlAllocatorProxy<uint64_t>(&core)};
        EXPECT_EQ(0u, vector.capacity());
        EXPECT_EQ(0, core.allocations);

        std::vector<size_t> capacities;
        for (uint64_t i = 0; i < 9; ++i)
        {
            vector.push_back(i);
            capacities.push_back(vector.capacity());
        }
        EXPECT_EQ((std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}), capacities);
        EXPECT_EQ(5, core.allocations);
        EXPECT_EQ(4, core.deallocations);
        for (uint64_t i = 0; i < 9; ++i)
            EXPECT_EQ(i, vector[i]);
    }
    EXPECT_EQ(core.allocations, core.deallocations);
    EXPECT_TRUE(core.live.empty());
}

TEST(VectorTest, InsertingManyGrowsByTheLargerOfCapacityAndNeed)
{
    struct Case
    {
        size_t startSize;
        size_t added;
        size_t expectedCapacity;
    };
    const Case cases[] = {
        {0, 3, 3},   // from empty: exactly what is needed
        {4, 1, 8},   // doubling
        {4, 10, 14}, // need beats doubling
        {5, 3, 10},  // doubling beats need
    };
    for (const Case& c : cases)
    {
        Varn::Vector<uint64_t> vector;
        vector.insert(vector.end(), c.startSize, 7u);
        ASSERT_EQ(c.startSize, vector.capacity());
        vector.insert(vector.end(), c.added, 9u);
        EXPECT_EQ(c.expectedCapacity, vector.capacity()) << c.startSize << " + " << c.added;
        EXPECT_EQ(c.startSize + c.added, vector.size());
    }
}

TEST(VectorTest, CopyTakesTheSourceAllocatorAndAllocatesExactlyTheSize)
{
    CountingCore core;
    Varn::Vector<uint64_t> source{StlAllocatorProxy<uint64_t>(&core)};
    source.reserve(8);
    source.push_back(1);
    source.push_back(2);
    source.push_back(3);
    ASSERT_EQ(8u, source.capacity());

    Varn::Vector<uint64_t> copy(source);
    EXPECT_EQ(3u, copy.capacity());
    EXPECT_EQ(source, copy);
    EXPECT_EQ(&core, copy.get_allocator().GetCore());
    EXPECT_EQ(2, core.allocations);
}

TEST(VectorTest, GrowingPastTheAllocatorLimitThrowsTheLengthError)
{
    Varn::Vector<uint64_t> vector;
    vector.push_back(1);
    EXPECT_EQ(~uint64_t(0) / 8, vector.max_size());
    try
    {
        vector.resize(vector.max_size() + 1);
        FAIL() << "no length error";
    }
    catch (const std::length_error& error)
    {
        EXPECT_STREQ("get_next_capacity, allocator's max size reached", error.what());
    }
    EXPECT_EQ(1u, vector.size());
    EXPECT_EQ(1u, vector[0]);
}

TEST(SmallVectorTest, StaysInsideUntilItsInlineCountIsExceeded)
{
    CountingCore core;
    {
        using Small = Varn::SmallVector<uint64_t, 4>;
        Small vector{Small::allocator_type(StlAllocatorProxy<uint64_t>(&core))};
        for (uint64_t i = 0; i < 4; ++i)
            vector.push_back(i);
        vector.erase(vector.begin());
        vector.insert(vector.begin(), 0u);
        EXPECT_EQ(4u, vector.capacity());
        EXPECT_EQ(0, core.allocations);

        vector.push_back(4);
        EXPECT_EQ(1, core.allocations);
        EXPECT_EQ(8u, vector.capacity()); // 4 + max(4, 1)
        for (uint64_t i = 0; i < 5; ++i)
            EXPECT_EQ(i, vector[i]);
    }
    EXPECT_EQ(1, core.deallocations);
}

TEST(SmallVectorTest, InlineOnlyVectorFreesNothing)
{
    CountingCore core;
    {
        using Small = Varn::SmallVector<uint64_t, 4>;
        Small vector{Small::allocator_type(StlAllocatorProxy<uint64_t>(&core))};
        vector.push_back(1);
        Small copy(vector);
        copy.clear();
    }
    EXPECT_EQ(0, core.allocations);
    EXPECT_EQ(0, core.deallocations);
}

TEST(UnorderedMapTest, BucketsStayAtSixteenForSixteenEntriesAndDoubleAtTheSeventeenth)
{
    CountingCore core;
    {
        using Map = Varn::UnorderedMap<Varn::UtfString, int>;
        Map map{Map::allocator_type(&core)};
        EXPECT_EQ(16u, map.bucket_count());
        EXPECT_EQ(1.0f, map.max_load_factor());
        EXPECT_EQ(0, core.allocations) << "no bucket array before the first insertion";

        for (int i = 0; i < 16; ++i)
            map[Varn::UtfString::FromInt(i)] = i;
        EXPECT_EQ(16u, map.bucket_count());
        map[Varn::UtfString("seventeen")] = 17;
        EXPECT_EQ(32u, map.bucket_count());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i, map.at(Varn::UtfString::FromInt(i)));
        EXPECT_EQ(17, map.at(Varn::UtfString("seventeen")));
        EXPECT_GT(core.allocations, 17);
    }
    EXPECT_EQ(core.allocations, core.deallocations);
}

TEST(UnorderedMapTest, InitialiserListSizesTheTableToItsEntries)
{
    const Varn::UnorderedMap<Varn::UtfString, int> small{{"a", 1}, {"b", 2}, {"c", 3}};
    EXPECT_EQ(16u, small.bucket_count());

    Varn::UnorderedMap<Varn::UtfString, int> large{{"0", 0},  {"1", 1},  {"2", 2},  {"3", 3},  {"4", 4},
                                                   {"5", 5},  {"6", 6},  {"7", 7},  {"8", 8},  {"9", 9},
                                                   {"10", 0}, {"11", 1}, {"12", 2}, {"13", 3}, {"14", 4},
                                                   {"15", 5}, {"16", 6}, {"17", 7}, {"18", 8}, {"19", 9}};
    EXPECT_EQ(32u, large.bucket_count());
    EXPECT_EQ(20u, large.size());
}

TEST(UnorderedMapTest, BucketIsTheMixedEngineHashInTheLowBits)
{
    Varn::UnorderedMap<Varn::UtfString, int> texts;
    Varn::UnorderedMap<Varn::IdString, int> ids;
    for (const char* name : {"alpha", "beta", "gamma", "Tower", "\xC3\xA9"})
    {
        texts[Varn::UtfString(name)] = 1;
        ids[Varn::IdString(name)] = 1;
        const uint64_t expected = Mix64(HashString(name)) & 15u;
        EXPECT_EQ(expected, texts.bucket(Varn::UtfString(name))) << name;
        EXPECT_EQ(expected, ids.bucket(Varn::IdString(name))) << name;
    }
}

TEST(StlHashTest, IdIsItsValueWidenedWithoutSign)
{
    const Varn::StlHash<Varn::IdString> hash;
    EXPECT_EQ(size_t(0xFFFFFFFFu), hash(Varn::IdString(0xFFFFFFFFu)));
    EXPECT_EQ(size_t(0x80000000u), hash(Varn::IdString(0x80000000u)));
    EXPECT_EQ(size_t(0x1A47E90Bu), hash(Varn::IdString("abc")));
}

TEST(StlHashTest, TextHashIsTheNameHashUpToTheFirstZeroByte)
{
    const Varn::StlHash<Varn::UtfString> hash;
    EXPECT_EQ(size_t(0x811C9DC5u), hash(Varn::UtfString()));
    EXPECT_EQ(size_t(0x1A47E90Bu), hash(Varn::UtfString("abc")));
    EXPECT_EQ(size_t(0x3CFA68C1u), hash(Varn::UtfString("\xC3\xA9")));

    const Varn::UtfString first("ab\0cd", 5);
    const Varn::UtfString second("ab\0xy", 5);
    EXPECT_EQ(hash(Varn::UtfString("ab")), hash(first));
    EXPECT_EQ(hash(first), hash(second));

    Varn::UnorderedMap<Varn::UtfString, int> map;
    map[first] = 1;
    map[second] = 2;
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ(1, map.at(first));
    EXPECT_EQ(2, map.at(second));
}

enum class ContainersTestKind : uint8_t
{
    LOW = 3,
    HIGH = 250
};
enum ContainersTestPlainKind
{
    CONTAINERS_TEST_NEGATIVE = -7,
    CONTAINERS_TEST_POSITIVE = 9
};

template <class T>
void ExpectHashesAsTheLibrary(T value)
{
    EXPECT_EQ(boost::hash<T>()(value), Varn::StlHash<T>()(value)) << "a key of " << sizeof(T) << " bytes";
}

TEST(StlHashTest, OtherKeysHashAsTheLibraryDoes)
{
    EXPECT_EQ(size_t(42), Varn::StlHash<int>()(42));
    int value = 0;
    EXPECT_EQ(boost::hash<int*>()(&value), Varn::StlHash<int*>()(&value));

    // The hashed maps' order follows these values: every integer width, sign
    // and extreme, enumerations and pointers hash as the library hashes them.
    for (const long long number : {0LL, 1LL, -1LL, 255LL, -129LL, 65536LL, -5000000000LL, 0x7fffffffffffffffLL,
                                   -0x7fffffffffffffffLL - 1})
    {
        ExpectHashesAsTheLibrary(static_cast<bool>(number));
        ExpectHashesAsTheLibrary(static_cast<char>(number));
        ExpectHashesAsTheLibrary(static_cast<signed char>(number));
        ExpectHashesAsTheLibrary(static_cast<unsigned char>(number));
        ExpectHashesAsTheLibrary(static_cast<char16_t>(number));
        ExpectHashesAsTheLibrary(static_cast<char32_t>(number));
        ExpectHashesAsTheLibrary(static_cast<wchar_t>(number));
        ExpectHashesAsTheLibrary(static_cast<short>(number));
        ExpectHashesAsTheLibrary(static_cast<unsigned short>(number));
        ExpectHashesAsTheLibrary(static_cast<int32_t>(number));
        ExpectHashesAsTheLibrary(static_cast<uint32_t>(number));
        ExpectHashesAsTheLibrary(static_cast<long>(number));
        ExpectHashesAsTheLibrary(static_cast<unsigned long>(number));
        ExpectHashesAsTheLibrary(number);
        ExpectHashesAsTheLibrary(static_cast<unsigned long long>(number));
    }
    ExpectHashesAsTheLibrary(ContainersTestKind::HIGH);
    ExpectHashesAsTheLibrary(CONTAINERS_TEST_NEGATIVE);
    ExpectHashesAsTheLibrary(static_cast<const int*>(&value));
    ExpectHashesAsTheLibrary(static_cast<void*>(&value));
    ExpectHashesAsTheLibrary(static_cast<const char*>(nullptr));
    // Keys without a rule here go to the library itself.
    ExpectHashesAsTheLibrary(std::string("texture"));
    ExpectHashesAsTheLibrary(-0.5f);
    ExpectHashesAsTheLibrary(std::make_pair(3, -4));

    Varn::UnorderedMap<int, int> map;
    for (int i = 0; i < 100; ++i)
        map[i] = i * i;
    EXPECT_EQ(100u, map.size());
    EXPECT_EQ(81, map.at(9));
}

TEST(MapTest, TextKeysAreOrderedByteWiseShorterFirst)
{
    Varn::Map<Varn::UtfString, int> map;
    for (const char* key : {"b", "\xC3\xA9", "ab", "B", "a", ""})
        map[Varn::UtfString(key)] = 0;
    map[Varn::UtfString("a\0z", 3)] = 0;

    std::vector<std::string> order;
    for (const auto& entry : map)
        order.emplace_back(entry.first.data(), entry.first.size());
    EXPECT_EQ((std::vector<std::string>{"", "B", "a", std::string("a\0z", 3), "ab", "b", "\xC3\xA9"}), order);
}

TEST(MapTest, NodesComeFromAndReturnToTheAllocator)
{
    CountingCore core;
    {
        using Map = Varn::Map<int, Varn::UtfString>;
        Map map{Map::allocator_type(&core)};
        map[3] = "three";
        map[1] = "one";
        map[2];
        map.erase(1);
        EXPECT_EQ(3, core.allocations);
        EXPECT_EQ(1, core.deallocations);
        EXPECT_TRUE(map.at(2).empty());
        EXPECT_EQ(Varn::UtfString("three"), map.at(3));
    }
    EXPECT_EQ(3, core.deallocations);
}

TEST(SetTest, SetsAndMultiSetsFollowTheirComparison)
{
    Varn::Set<int> set{3, 1, 2, 3};
    EXPECT_EQ((std::vector<int>{1, 2, 3}), std::vector<int>(set.begin(), set.end()));

    Varn::MultiSet<int, std::greater<int>> descending{3, 1, 2, 3};
    EXPECT_EQ((std::vector<int>{3, 3, 2, 1}), std::vector<int>(descending.begin(), descending.end()));

    CountingCore core;
    {
        Varn::MultiSet<int> counted{std::less<int>(), StlAllocatorProxy<int>(&core)};
        counted.insert(5);
        counted.insert(5);
        EXPECT_EQ(2u, counted.count(5));
        EXPECT_EQ(2, core.allocations);
    }
    EXPECT_EQ(2, core.deallocations);
}
} // namespace
