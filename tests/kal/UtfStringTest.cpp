#include "varn/UtfString.h"
#include "varn/StringStream.h"

#include <gtest/gtest.h>

#include "support/CountingCore.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using Varn::UtfString;

namespace
{
const UtfString::size_type npos = UtfString::npos;

// a, é, €, U+1F600: 1 + 2 + 3 + 4 bytes.
const char* const MIXED = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
const char* const E_ACUTE = "\xC3\xA9";
const char* const EURO = "\xE2\x82\xAC";
const char* const GRIN = "\xF0\x9F\x98\x80";

std::string Bytes(const UtfString& s)
{
    return std::string(s.data(), s.size());
}

using VarnTest::CountingCore;

Varn::AllocatorCore* CoreOf(const UtfString& s)
{
    return s.get_allocator().GetCore();
}
} // namespace

TEST(UtfString, EmptyStringInvariants)
{
    UtfString made;
    UtfString fromEmpty("");
    UtfString reset("a text long enough to need the heap");
    reset.Reset();
    for (const UtfString* s : {&made, &fromEmpty, &reset})
    {
        EXPECT_EQ(0u, s->size());
        EXPECT_EQ(15u, s->capacity());
        EXPECT_EQ(0, s->Length());
        EXPECT_TRUE(s->empty());
        EXPECT_EQ('\0', s->c_str()[0]);
        EXPECT_EQ(Varn::AllocatorCore::Instance(), CoreOf(*s));
    }
}

TEST(UtfString, CapacityGrowth)
{
    struct Row
    {
        size_t initial;
        size_t grownTo;
        size_t capacity;
    };
    const Row rows[] = {
        {15, 15, 15},   // stays inline
        {16, 16, 31},   // n | 15
        {16, 32, 47},   // 31 -> 32 bytes: 32 | 15
        {32, 48, 70},   // 47 -> 48 bytes: 47 + 47 / 2
        {48, 71, 94},   // 63 -> 71 bytes: 63 + 31
        {0, 100, 111},  // a big step takes n | 15
        {100, 300, 303} // 111 / 2 is not above 303 / 3
    };
    for (const Row& row : rows)
    {
        UtfString s(std::string(row.initial, 'x').c_str());
        s.resize(row.grownTo, 'y');
        EXPECT_EQ(row.capacity, s.capacity()) << row.initial << " -> " << row.grownTo;
        EXPECT_EQ(row.grownTo, s.size());
        EXPECT_EQ('\0', s.c_str()[row.grownTo]);
    }

    // One byte at a time: 15, 31, 47, 70, 105.
    UtfString s;
    std::vector<size_t> capacities{s.capacity()};
    for (int i = 0; i < 71; ++i)
    {
        s.push_back('z');
        if (s.capacity() != capacities.back())
            capacities.push_back(s.capacity());
    }
    EXPECT_EQ((std::vector<size_t>{15, 31, 47, 70, 105}), capacities);

    // Buffers never shrink on their own.
    s.clear();
    s.reserve(3);
    s.erase();
    EXPECT_EQ(105u, s.capacity());
}

TEST(UtfString, HeapBuffersComeFromAndReturnToTheStringsAllocator)
{
    CountingCore core;
    {
        UtfString inlineText("fifteen bytes!!", &core);
        EXPECT_EQ(0, core.allocations);
        UtfString heapText("sixteen bytes!!!", &core);
        EXPECT_EQ(1, core.allocations);
        heapText.append(40, '.');
        EXPECT_EQ(2, core.allocations);
        EXPECT_EQ(1, core.deallocations);
    }
    EXPECT_EQ(core.allocations, core.deallocations);
}

TEST(UtfString, CharactersOfDifferentLengths)
{
    const UtfString s(MIXED);
    EXPECT_EQ(10u, s.size());
    EXPECT_EQ(4, s.Length());
    EXPECT_EQ(2, s.Find(EURO));
    // Character 3 starts at byte 6.
    EXPECT_EQ(GRIN, Bytes(s.Substr(3)));
    EXPECT_EQ(6, s.FindBytes(GRIN));
    EXPECT_EQ(3, s.Find(GRIN));
}

TEST(UtfString, Find)
{
    const UtfString s(MIXED);
    struct Row
    {
        const char* needle;
        size_t start;
        size_t needleCount;
        int64_t expected;
    };
    const std::string euroThenX = std::string(EURO) + "x";
    const Row rows[] = {
        {"zz", 0, npos, -1},              // missing
        {"", 0, npos, 0},                 // empty needle at the start
        {"", 2, npos, 2},                 // empty needle at the start position
        {"", 99, npos, 4},                // a start past the end is clamped to it
        {EURO, 3, npos, -1},              // only at or after the start
        {E_ACUTE, 1, npos, 1},            //
        {euroThenX.c_str(), 0, 1, 2},     // only the needle's first character
        {euroThenX.c_str(), 0, npos, -1}, //
        {"a", 0, npos, 0},                //
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, s.Find(row.needle, row.start, row.needleCount))
            << "needle " << row.needle << " start " << row.start;
}

TEST(UtfString, MalformedBytesCountAsOneCharacter)
{
    // A stray continuation byte and an invalid lead byte are one character each.
    const UtfString stray("a\x80"
                          "b\xFF"
                          "c");
    EXPECT_EQ(5, stray.Length());
    EXPECT_EQ(2, stray.Find("b"));
    EXPECT_EQ(4, stray.Find("c"));
    EXPECT_EQ("b", Bytes(stray.Substr(2, 1)));

    // A sequence cut short by the end of the text ends there.
    const UtfString cut("a\xE2");
    EXPECT_EQ(2, cut.Length());
    EXPECT_EQ("\xE2", Bytes(cut.Substr(1)));
    EXPECT_EQ("", Bytes(cut.Substr(2)));
}

TEST(UtfString, FindFirstOfAndFirstNotOf)
{
    // x é , € ; y
    const UtfString s((std::string("x") + E_ACUTE + "," + EURO + ";y").c_str());
    const std::string seps = std::string(",;");
    EXPECT_EQ(2, s.FindFirstOf(seps.c_str()));
    EXPECT_EQ(4, s.FindFirstOf(UtfString(",;"), 3));
    EXPECT_EQ(3, s.FindFirstOf(EURO));
    EXPECT_EQ(1, s.FindFirstOf(std::string(std::string("q") + E_ACUTE).c_str()));
    EXPECT_EQ(-1, s.FindFirstOf("z"));
    EXPECT_EQ(-1, s.FindFirstOf(",", 99));
    EXPECT_EQ(2, s.FindFirstNotOf((std::string("x") + E_ACUTE).c_str()));
    EXPECT_EQ(5, s.FindFirstNotOf(UtfString((std::string(EURO) + ",;").c_str()), 2));
    EXPECT_EQ(-1, s.FindFirstNotOf(s));
    // The set's multi-byte characters are whole code points, not bytes: the
    // lead byte of é alone is another character.
    EXPECT_EQ(-1, s.FindFirstOf("\xC3"));
}

TEST(UtfString, FindLastOf)
{
    // x é , € ; y
    const UtfString s((std::string("x") + E_ACUTE + "," + EURO + ";y").c_str());
    struct Row
    {
        const char* set;
        size_t pos;
        size_t setCount;
        bool notInSet;
        int64_t expected;
    };
    const Row rows[] = {
        {",;", npos, npos, false, 4},    // from the last character
        {",;", 99, npos, false, 4},      // a position past the end is clamped
        {",;", 5, npos, false, 4},       //
        {",;", 3, npos, false, 2},       // at or before the position
        {",;", npos, 1, false, 2},       // the set's first character only
        {E_ACUTE, npos, npos, false, 1}, // a multi-byte member
        {"x", npos, npos, false, 0},     //
        {",", 1, npos, false, -1},       // nothing before
        {"y", npos, npos, true, 4},      // last character not in the set
        {";y", npos, npos, true, 3},     //
        {"x", 0, npos, true, -1},        //
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, s.FindLastOf(row.set, row.pos, row.setCount, row.notInSet))
            << row.set << " pos " << row.pos << " count " << row.setCount << " not " << row.notInSet;
    EXPECT_EQ(-1, UtfString().FindLastOf(",", npos, npos, true));
}

TEST(UtfString, CharacterRanges)
{
    const UtfString s(MIXED);
    EXPECT_EQ(std::string(E_ACUTE) + EURO, Bytes(s.Substr(1, 2)));
    EXPECT_EQ(std::string(EURO) + GRIN, Bytes(s.Substr(2)));
    EXPECT_EQ(MIXED, Bytes(s.Substr(0, npos)));
    EXPECT_EQ("", Bytes(s.Substr(10, 2)));
    EXPECT_EQ(GRIN, Bytes(s.Substr(3, 100)));

    CountingCore core;
    UtfString target("old", &core);
    target.AssignChars(s, 1, 2);
    EXPECT_EQ(std::string(E_ACUTE) + EURO, Bytes(target));
    EXPECT_EQ(&core, CoreOf(target));
    target.AssignChars(target, 1); // from itself
    EXPECT_EQ(EURO, Bytes(target));

    UtfString r(MIXED);
    r.ReplaceChars(1, 2, "XY");
    EXPECT_EQ(std::string("aXY") + GRIN, Bytes(r));
    r.ReplaceChars(4, 0, UtfString("!"));
    EXPECT_EQ(std::string("aXY") + GRIN + "!", Bytes(r));
    r.ReplaceChars(1, npos, "");
    EXPECT_EQ("a", Bytes(r));
    r.ReplaceChars(0, 1, EURO);
    EXPECT_EQ(EURO, Bytes(r));
}

TEST(UtfString, EmbeddedZeroBytes)
{
    const std::string bytes = std::string("a\0b", 3) + EURO;
    const UtfString s(bytes.data(), bytes.size());
    EXPECT_EQ(6u, s.size());
    EXPECT_EQ(bytes, Bytes(s));
    // Length counts past the 0 byte...
    EXPECT_EQ(4, s.Length());
    // ...while converting a character position stops at it.
    EXPECT_EQ("a", Bytes(s.Substr(0)));
    EXPECT_EQ("", Bytes(s.Substr(3)));
    // The byte search itself runs over the whole text.
    EXPECT_EQ(3, s.Find(EURO));
    EXPECT_EQ(3, s.FindBytes(EURO));
    // Byte operations keep the 0 byte.
    UtfString copy(s);
    copy.append(s);
    EXPECT_EQ(12u, copy.size());
    EXPECT_NE(s, UtfString("a"));
    EXPECT_NE(s, "a");
    EXPECT_EQ(0, s.compare(UtfString(bytes.data(), bytes.size())));
}

TEST(UtfString, ByteOperations)
{
    UtfString s("hello");
    s.append(" world").append(UtfString("!")).append(3, '.');
    EXPECT_EQ("hello world!...", Bytes(s));
    s.insert(0, ">> ");
    s.erase(s.size() - 3);
    s.replace(3, 5, "HELLO");
    EXPECT_EQ(">> HELLO world!", Bytes(s));
    s += 'x';
    s += UtfString("yz");
    EXPECT_EQ(">> HELLO world!xyz", Bytes(s));
    s.assign("abc");
    EXPECT_EQ(31u, s.capacity());
    EXPECT_EQ("abc", Bytes(s));

    EXPECT_EQ(1, s.FindBytes("bc"));
    EXPECT_EQ(-1, s.FindBytes("bc", 2));
    EXPECT_EQ(3, s.FindBytes("", 3));
    EXPECT_EQ(-1, s.FindBytes("x"));
    EXPECT_EQ(1u, s.find("b"));
    EXPECT_EQ(npos, s.find("x"));
    EXPECT_EQ("bc", Bytes(s.SubstrBytes(1)));
    EXPECT_EQ("b", Bytes(s.SubstrBytes(1, 1)));
    EXPECT_EQ("", Bytes(s.SubstrBytes(3)));

    // Sources inside the string itself, with and without growth.
    UtfString self("0123456789");
    self.append(self.data() + 2, 3);
    EXPECT_EQ("0123456789234", Bytes(self));
    self.append(self);
    EXPECT_EQ("01234567892340123456789234", Bytes(self));
    self.insert(0, self.data() + 10, 3);
    EXPECT_EQ("23401234567892340123456789234", Bytes(self));
}

// Short texts are copied by their own code, by length class: each length up
// to past the inline capacity, made and assigned (also from inside the
// string itself), keeps exactly its bytes.
TEST(UtfString, TextsOfEveryShortLengthKeepTheirBytes)
{
    std::string pattern;
    for (int i = 0; i < 48; ++i)
        pattern += static_cast<char>('A' + i);
    for (size_t n = 0; n <= 40; ++n)
    {
        const std::string expected = pattern.substr(0, n);
        const UtfString made(pattern.data(), n);
        EXPECT_EQ(expected, Bytes(made)) << n;
        EXPECT_EQ(0, made.c_str()[n]) << n;

        UtfString shorter("x");
        shorter.assign(pattern.data(), n);
        EXPECT_EQ(expected, Bytes(shorter)) << n;
        EXPECT_EQ(0, shorter.c_str()[n]) << n;
        UtfString longer(pattern.data() + 1, 44);
        longer.assign(pattern.data(), n);
        EXPECT_EQ(expected, Bytes(longer)) << n;
        EXPECT_EQ(0, longer.c_str()[n]) << n;

        // Overlapping sources: the text from one byte on, and the text moved one byte on.
        UtfString forward(pattern.data(), n + 1);
        forward.assign(forward.data() + 1, n);
        EXPECT_EQ(pattern.substr(1, n), Bytes(forward)) << n;
        UtfString inPlace(pattern.data(), n);
        inPlace.assign(inPlace.data(), n);
        EXPECT_EQ(expected, Bytes(inPlace)) << n;
    }
}

TEST(UtfString, Comparison)
{
    struct Row
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Row rows[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "abc", 0},
        {"", "a", -1},      {E_ACUTE, "z", 1}, // bytes compare unsigned
    };
    for (const Row& row : rows)
    {
        const UtfString a(row.a);
        const UtfString b(row.b);
        const int c = a.compare(b);
        EXPECT_EQ(row.sign, (c > 0) - (c < 0)) << row.a << " vs " << row.b;
        EXPECT_EQ(row.sign < 0, a < b);
        EXPECT_EQ(row.sign < 0, a < row.b);
        EXPECT_EQ(row.sign > 0, row.a > b);
        EXPECT_EQ(row.sign == 0, a == row.b);
        EXPECT_EQ(row.sign <= 0, a <= b);
        EXPECT_EQ(row.sign >= 0, a >= row.b);
    }
}

TEST(UtfString, OutOfRangeAndTooLong)
{
    UtfString s("abc");
    const auto expectRange = [](auto&& call)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ("invalid string position", e.what());
        }
    };
    expectRange([&] { s.erase(4); });
    expectRange([&] { s.insert(4, "x"); });
    expectRange([&] { s.replace(4, 1, "x"); });
    expectRange([&] { (void)s.SubstrBytes(4); });
    expectRange([&] { (void)s.at(3); });
    EXPECT_EQ("abc", Bytes(s));

    const auto expectLength = [](auto&& call)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::length_error& e)
        {
            EXPECT_STREQ("string too long", e.what());
        }
    };
    expectLength([&] { s.resize(UtfString::max_size() + 1); });
    expectLength([&] { s.append(UtfString::max_size() - 2, 'x'); });
    expectLength([&] { s.reserve(UtfString::npos); });
    EXPECT_EQ(UtfString::npos - 1, UtfString::max_size());
    EXPECT_EQ("abc", Bytes(s));
}

TEST(UtfString, FromIntegers)
{
    struct Row
    {
        int32_t value;
        const char* text;
    };
    const Row rows[] = {{INT_MIN, "-2147483648"}, {0, "0"}, {42, "42"}, {-7, "-7"}, {INT_MAX, "2147483647"}};
    for (const Row& row : rows)
        EXPECT_EQ(row.text, Bytes(UtfString::FromInt(row.value)));
    EXPECT_EQ(11u, UtfString::FromInt(INT_MIN).size());
    EXPECT_EQ("4294967295", Bytes(UtfString::FromUInt(UINT32_MAX)));
    EXPECT_EQ("0", Bytes(UtfString::FromUInt(0)));
    EXPECT_EQ("1000", Bytes(UtfString::FromUInt(1000)));
}

TEST(UtfString, FromWideEncodesEachUnitOnItsOwn)
{
    // a é € and U+1F600 as the surrogate pair D83D DE00: each half becomes a
    // three-byte sequence of its own.
    const Varn::WChar text[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0};
    const UtfString s = UtfString::FromWide(text);
    EXPECT_EQ(std::string("a") + E_ACUTE + EURO + "\xED\xA0\xBD\xED\xB8\x80", Bytes(s));
    EXPECT_EQ(5, s.Length());
    EXPECT_EQ(Bytes(s), Bytes(UtfString::FromWide(Varn::WideString(text))));
    EXPECT_EQ(std::string("x\0y", 3), Bytes(UtfString::FromWide(u"x\0y", 3)));
    EXPECT_EQ("", Bytes(UtfString::FromWide(u"")));
}

TEST(UtfString, Format)
{
    const UtfString small = UtfString::Format("%d", 42);
    EXPECT_EQ("42", Bytes(small));
    EXPECT_EQ(2u, small.size());
    EXPECT_EQ(15u, small.capacity());

    EXPECT_EQ("wall_c3.nxs", Bytes(UtfString::Format("%s_c%d.nxs", "wall", 3)));
    EXPECT_EQ("0.250", Bytes(UtfString::Format("%.3f", 0.25f)));
    EXPECT_EQ("a\\b", Bytes(UtfString::Format("%s\\%s", "a", "b")));
    EXPECT_EQ("-9000000000", Bytes(UtfString::Format("%lld", -9000000000LL)));
    const std::string longText(200, 'q');
    EXPECT_EQ("file:12 - " + longText, Bytes(UtfString::Format("%s:%d - %s", "file", 12, longText.c_str())));

    CountingCore core;
    UtfString target("previous text that lives on the heap", &core);
    target.AssignFormatted("%i:%s", 7, "seven");
    EXPECT_EQ("7:seven", Bytes(target));
    EXPECT_EQ(&core, CoreOf(target));
}

TEST(UtfString, AllocatorOfCopiesMovesAndConcatenations)
{
    CountingCore core;
    Varn::AllocatorCore* const defaultCore = Varn::AllocatorCore::Instance();
    {
        const UtfString source("a text that needs a heap buffer", &core);

        const UtfString copy(source);
        EXPECT_EQ(&core, CoreOf(copy));
        EXPECT_EQ(source, copy);

        UtfString assigned("other");
        assigned = source; // assignment keeps the target's allocator
        EXPECT_EQ(defaultCore, CoreOf(assigned));
        EXPECT_EQ(source, assigned);

        const UtfString plain = source.CopyWithDefaultAllocator();
        EXPECT_EQ(defaultCore, CoreOf(plain));
        EXPECT_EQ(source, plain);

        UtfString onto("x", &core);
        onto.CopyWithDefaultAllocator(source);
        EXPECT_EQ(defaultCore, CoreOf(onto));
        EXPECT_EQ(source, onto);

        UtfString self("kept", &core);
        self.CopyWithDefaultAllocator(self);
        EXPECT_EQ(&core, CoreOf(self));
        EXPECT_EQ("kept", self);

        const UtfString other("right");
        EXPECT_EQ(&core, CoreOf(source + other));
        EXPECT_EQ(&core, CoreOf(source + "right"));
        EXPECT_EQ(defaultCore, CoreOf(other + source));
        EXPECT_EQ(defaultCore, CoreOf("left" + source));
        EXPECT_EQ(Bytes(source) + "right", Bytes(source + "right"));
        EXPECT_EQ("left" + Bytes(source), Bytes("left" + source));
        EXPECT_EQ(defaultCore, CoreOf(source.Substr(1)));
        EXPECT_EQ(defaultCore, CoreOf(source.SubstrBytes(1)));
    }
    EXPECT_EQ(core.allocations, core.deallocations);
}

TEST(UtfString, MoveTakesTheBuffer)
{
    CountingCore core;
    {
        UtfString source("a text that needs a heap buffer", &core);
        const char* buffer = source.data();
        UtfString moved(std::move(source));
        EXPECT_EQ(buffer, moved.data());
        EXPECT_EQ(&core, CoreOf(moved));
        EXPECT_EQ(0u, source.size());
        EXPECT_EQ(15u, source.capacity());
        EXPECT_EQ('\0', source.c_str()[0]);

        UtfString target("another heap text of some length");
        target = std::move(moved);
        EXPECT_EQ(buffer, target.data());
        EXPECT_EQ(&core, CoreOf(target));
        EXPECT_EQ(15u, moved.capacity());
        EXPECT_EQ(1, core.allocations);

        UtfString small("inline");
        small.swap(target);
        EXPECT_EQ(buffer, small.data());
        EXPECT_EQ(&core, CoreOf(small));
        EXPECT_EQ("inline", target);
    }
    EXPECT_EQ(1, core.deallocations);
}

TEST(UtfString, Utf8AndUtf32Conversions)
{
    struct Row
    {
        uint32_t codePoint;
        std::string bytes;
    };
    const Row rows[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, GRIN},
        {0x80, "\x80"}, // a stray continuation byte decodes to its own value
    };
    for (const Row& row : rows)
    {
        uint32_t decoded[4] = {};
        const uint32_t* end =
            Varn::Utf8ToUtf32(row.bytes.data(), row.bytes.data() + row.bytes.size(), decoded);
        EXPECT_EQ(1, end - decoded) << row.bytes;
        EXPECT_EQ(row.codePoint, decoded[0]) << row.bytes;
    }
    for (const Row& row : rows)
    {
        if (row.bytes == "\x80")
            continue;
        char encoded[4];
        char* end = Varn::Utf32ToUtf8(&row.codePoint, &row.codePoint + 1, encoded);
        EXPECT_EQ(row.bytes, std::string(encoded, end - encoded)) << std::hex << row.codePoint;
    }
}

TEST(StringStream, ComposesTextIntoAUtfString)
{
    Varn::StringStream stream;
    stream << "x=" << 42 << ' ' << UtfString(E_ACUTE) << ' ' << 1.5;
    const UtfString text = stream.Str();
    EXPECT_EQ(std::string("x=42 ") + E_ACUTE + " 1.5", Bytes(text));
    EXPECT_EQ(Varn::AllocatorCore::Instance(), CoreOf(text));

    const std::string withZero("a\0b", 3);
    stream << UtfString(withZero.data(), withZero.size());
    EXPECT_EQ(Bytes(text) + withZero, Bytes(stream.Str()));
}
