#include "varn/IdString.h"
#include "varn/HashString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Varn::IdString;

namespace
{
const char* const E_ACUTE = "\xC3\xA9";

// Type ids are computed from names at compile time.
static_assert(HashString("abc") == 0x1A47E90Bu, "HashString is usable in constant expressions");
} // namespace

TEST(HashString, KnownValues)
{
    struct Row
    {
        const char* text;
        uint32_t hash;
    };
    const Row rows[] = {
        {"", 0x811C9DC5u},
        {"a", 0xE40C292Cu},
        {"abc", 0x1A47E90Bu},
        // Bytes of 0x80 and above are sign-extended: not the standard FNV-1a 0x1E9DE8C1.
        {E_ACUTE, 0x3CFA68C1u},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.hash, HashString(row.text)) << row.text;
        EXPECT_EQ(row.hash, Varn::HashString(row.text)) << row.text;
    }
    EXPECT_EQ(0x811C9DC5u, Varn::EMPTY_STRING_HASH);
}

TEST(HashString, FirstCharacters)
{
    const std::string eAcuteThen1 = std::string(E_ACUTE) + "1";
    struct Row
    {
        const char* text;
        uint64_t n;
        const char* prefix;
    };
    const Row rows[] = {
        {"abcDef", 3, "abc"},
        {"abcDef", 100, "abcDef"},
        {"abcDef", UINT64_MAX, "abcDef"},
        {"abcDef", 0, ""},
        {eAcuteThen1.c_str(), 1, E_ACUTE}, // n counts characters, not bytes
        {eAcuteThen1.c_str(), 2, eAcuteThen1.c_str()},
        // A definition's type name minus "Def" is its behaviour's name.
        {"TurretBehaviourDef", std::strlen("TurretBehaviourDef") - 3, "TurretBehaviour"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HashString(row.prefix), HashString(row.text, row.n)) << row.text << " n " << row.n;
}

TEST(IdString, RegistersItsText)
{
    const IdString id("IdStringTest.Behaviour");
    EXPECT_EQ(HashString("IdStringTest.Behaviour"), id.GetValue());
    EXPECT_STREQ("IdStringTest.Behaviour", id.GetString());
    EXPECT_STREQ("IdStringTest.Behaviour", IdString::GetString(id.GetValue()));
    EXPECT_STREQ("IdStringTest.Behaviour", IdString::LookupName(id.GetValue()));
    EXPECT_FALSE(id.IsEmpty());

    // The table's copy: the same text every time, not the caller's buffer.
    std::string caller = "IdStringTest.Mutable";
    const char* stored = IdString::Register(HashString(caller.c_str()), caller.c_str());
    EXPECT_NE(caller.c_str(), stored);
    caller[0] = 'X';
    EXPECT_STREQ("IdStringTest.Mutable", stored);
    EXPECT_EQ(stored, IdString(Varn::UtfString("IdStringTest.Mutable")).GetString());

    // From a UtfString: the bytes before the first 0 byte.
    const Varn::UtfString withZero("IdStringTest.Zero\0tail", 22);
    const IdString fromString(withZero);
    EXPECT_EQ(HashString("IdStringTest.Zero"), fromString.GetValue());
    EXPECT_STREQ("IdStringTest.Zero", fromString.GetString());

    // A long text (heap storage in the table) and a non-ASCII one.
    const std::string longName(300, 'L');
    EXPECT_STREQ(longName.c_str(), IdString(longName.c_str()).GetString());
    const std::string accented = std::string("caf") + E_ACUTE;
    EXPECT_STREQ(accented.c_str(), IdString(accented.c_str()).GetString());
}

TEST(IdString, ComparesByValue)
{
    const IdString a("IdStringTest.A");
    const IdString b("IdStringTest.B");
    EXPECT_EQ(a, IdString("IdStringTest.A"));
    EXPECT_EQ(a, IdString(HashString("IdStringTest.A")));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.GetValue() < b.GetValue(), a < b);
    EXPECT_EQ(b.GetValue() < a.GetValue(), b < a);
}

TEST(IdString, CollidingTextsKeepTheFirst)
{
    // Two names with the same hash.
    const char* const first = "collide_139599";
    const char* const second = "collide_322382";
    ASSERT_EQ(HashString(first), HashString(second));
    ASSERT_EQ(0x1237C4C2u, HashString(first));

    const IdString a(first);
    const IdString b(second);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(first, a.GetString());
    EXPECT_STREQ(first, b.GetString());
    EXPECT_STREQ(first, IdString::Register(HashString(second), second));
}

TEST(IdString, EmptyIds)
{
    const IdString fromEmptyText("");
    const IdString zero;
    struct Row
    {
        IdString id;
        uint32_t value;
    };
    const Row rows[] = {{zero, 0u}, {fromEmptyText, 0x811C9DC5u}, {IdString(0u), 0u}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.value, row.id.GetValue());
        EXPECT_TRUE(row.id.IsEmpty());
        EXPECT_TRUE(IdString::IsEmpty(row.value));
        EXPECT_STREQ("", row.id.GetString());
        // Registered at start-up, not just answered by the fallback.
        ASSERT_NE(nullptr, IdString::LookupName(row.value));
        EXPECT_STREQ("", IdString::LookupName(row.value));
    }
    EXPECT_FALSE(IdString::IsEmpty(1u));
}

TEST(IdString, UnregisteredIdsReadAsTheEmptyText)
{
    // An id read from a file whose name was never registered.
    const uint32_t raw = HashString("IdStringTest.NeverRegistered");
    EXPECT_EQ(nullptr, IdString::LookupName(raw));
    EXPECT_STREQ("", IdString::GetString(raw));
    EXPECT_STREQ("", IdString(raw).GetString());
}

TEST(IdString, RegistersAndLooksUpFromManyThreads)
{
    constexpr int THREADS = 8;
    constexpr int NAMES = 2000;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [t, &mismatches]
            {
                for (int i = 0; i < NAMES; ++i)
                {
                    // Names of this thread and names every thread registers.
                    const std::string own =
                        "IdStringTest.thread" + std::to_string(t) + "." + std::to_string(i);
                    const std::string shared = "IdStringTest.shared." + std::to_string(i);
                    const IdString ownId(own.c_str());
                    const IdString sharedId(shared.c_str());
                    if (own != ownId.GetString() || shared != IdString::GetString(sharedId.GetValue()))
                        ++mismatches;
                    const std::string earlier = "IdStringTest.shared." + std::to_string(i / 2);
                    if (earlier != IdString::GetString(HashString(earlier.c_str())))
                        ++mismatches;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
    for (int t = 0; t < THREADS; ++t)
    {
        for (int i = 0; i < NAMES; i += 97)
        {
            const std::string own = "IdStringTest.thread" + std::to_string(t) + "." + std::to_string(i);
            EXPECT_STREQ(own.c_str(), IdString::GetString(HashString(own.c_str())));
        }
    }
}

TEST(IdString, KeepsRegisteringWhenTheArenasAreFull)
{
    // Each name is a table entry and a 64-byte text on the heap: 60,000 of
    // them need more than 3 MiB of entries and of texts.
    constexpr int COUNT = 60000;
    std::vector<const char*> stored;
    std::vector<std::string> expected;
    stored.reserve(COUNT);
    expected.reserve(COUNT);
    const auto name = [](int i)
    {
        std::string text = "IdStringTest.arena." + std::to_string(i) + ".";
        text.resize(64, 'p');
        return text;
    };
    for (int i = 0; i < COUNT; ++i)
    {
        // These names collide with none of this test's others; should a name
        // registered elsewhere share a hash, its text is the one kept.
        const std::string text = name(i);
        const char* earlier = IdString::LookupName(HashString(text.c_str()));
        expected.push_back(earlier != nullptr ? earlier : text);
        stored.push_back(IdString(text.c_str()).GetString());
    }
    for (int i = 0; i < COUNT; ++i)
    {
        ASSERT_STREQ(expected[i].c_str(), stored[i]) << i;
        ASSERT_STREQ(expected[i].c_str(), IdString::GetString(HashString(name(i).c_str()))) << i;
    }
    EXPECT_GE(IdString::GetNameTable().size(), static_cast<size_t>(COUNT));
}
