// labels: unit
// The text forms of the basic types, as one table of writes and one of
// reads, and the stopwatch's interval.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "varn/math/PerfTimer.h"
#include "varn/serialization/BasicValueText.h"
#include "varn/serialization/TypeRegistry.h"

namespace
{
using Varn::NarrowString;
using Varn::TypeDesc;
using Varn::UtfString;

template <class T>
const TypeDesc& Type()
{
    return *Varn::TypeRegistry::Get().GetOrRegister<T>();
}

// Writes value as type T; "<refused>" when there is no text form.
template <class T>
std::string Write(const T& value)
{
    UtfString text("unchanged");
    if (!Varn::BasicValueToString(text, Type<T>(), &value))
        return "<refused:" + std::string(text.c_str()) + ">";
    return std::string(text.data(), text.size());
}

TEST(BasicValueTextTest, ValuesWriteTheirTextForms)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::string written;
        const char* expected;
    };
    const Case cases[] = {
        {Write(0.1f), "0.100000001"},
        {Write(0.1), "0.10000000000000001"},
        {Write(1.0f), "1"},
        {Write(1e10f), "1e+10"},
        {Write(1.5e-7f), "1.50000005e-07"},
        {Write(inf), "inf"},
        {Write(-inf), "-inf"},
        {Write(std::numeric_limits<float>::quiet_NaN()), "nan"},
        {Write(-std::numeric_limits<double>::quiet_NaN()), "-nan"},
        {Write(char('A')), "A"},
        {Write(static_cast<unsigned char>(65)), "A"},
        {Write(static_cast<signed char>('#')), "#"},
        // NUL ends the word: the empty text; white space has no text form.
        {Write(char(0)), ""},
        {Write(char(' ')), "<refused:unchanged>"},
        {Write(static_cast<unsigned char>('\t')), "<refused:unchanged>"},
        {Write(static_cast<signed char>('\r')), "<refused:unchanged>"},
        {Write(int16_t(-32768)), "-32768"},
        {Write(uint16_t(65535)), "65535"},
        {Write(int32_t(-2)), "-2"},
        {Write(uint32_t(4000000000u)), "4000000000"},
        {Write(int64_t(-9000000000LL)), "-9000000000"},
        {Write(uint64_t(18446744073709551615ULL)), "18446744073709551615"},
        {Write(true), "1"},
        {Write(false), "0"},
        {Write(UtfString("two words ")), "two words "},
        {Write(UtfString("")), ""},
        {Write(NarrowString("word")), "word"},
        {Write(NarrowString(std::string("cut\0off", 7).c_str(), 7)), "cut"},
        {Write(NarrowString("two words")), "<refused:unchanged>"},
        {Write(NarrowString("")), "<refused:unchanged>"},
        {Write(NarrowString(std::string("\0x", 2).c_str(), 2)), "<refused:unchanged>"},
        {Write(u'x'), "<refused:unchanged>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected);
}

// Reads text as type T; "<refused>" (with the old value) or the value.
template <class T>
std::string Read(const std::string& text, T old = T())
{
    T value = old;
    const bool ok = Varn::StringToBasicValue(&value, Type<T>(), UtfString(text.data(), text.size()));
    std::string shown;
    if constexpr (std::is_same_v<T, UtfString> || std::is_same_v<T, NarrowString>)
        shown = std::string(value.data(), value.size());
    else if constexpr (sizeof(T) == 1 && !std::is_same_v<T, bool>)
        shown = std::to_string(static_cast<int>(static_cast<unsigned char>(value)));
    else if constexpr (std::is_floating_point_v<T>)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
        shown = buffer;
    }
    else if constexpr (std::is_same_v<T, char16_t>)
        shown = std::to_string(static_cast<int>(value));
    else
        shown = std::to_string(value);
    return ok ? shown : "<refused:" + shown + ">";
}

TEST(BasicValueTextTest, TextsReadAsTheirTypesOrAreRefused)
{
    struct Case
    {
        std::string read;
        const char* expected;
    };
    const Case cases[] = {
        {Read<float>("1e5"), "100000"},
        {Read<float>("0.100000001"), "0.100000001"},
        {Read<float>("1e", 7.0f), "<refused:7>"},
        {Read<float>("2.5E+", 7.0f), "<refused:7>"},
        {Read<float>(" 1", 7.0f), "<refused:7>"},
        {Read<float>("1 ", 7.0f), "<refused:7>"},
        {Read<float>("INF"), "inf"},
        {Read<double>("-Infinity"), "-inf"},
        {Read<float>("nan(1)"), "nan"},
        {Read<float>("+2.5"), "2.5"},
        {Read<unsigned int>("-1"), "4294967295"},
        {Read<unsigned int>("4294967296", 3u), "<refused:3>"},
        {Read<unsigned short>("-1"), "65535"},
        {Read<unsigned long long>("18446744073709551615"), "18446744073709551615"},
        {Read<short>("32768", short(3)), "<refused:3>"},
        {Read<short>("-32768"), "-32768"},
        {Read<int>("+17"), "17"},
        {Read<int>("", 3), "<refused:3>"},
        {Read<int>("-", 3), "<refused:3>"},
        {Read<int>("12a", 3), "<refused:3>"},
        {Read<long long>("-9223372036854775808"), "-9223372036854775808"},
        {Read<char>("A"), "65"},
        {Read<char>("\xC3\xA9", 'x'), "<refused:120>"},
        {Read<char>("", 'x'), "<refused:120>"},
        {Read<unsigned char>("~"), "126"},
        {Read<signed char>("#"), "35"},
        {Read<bool>("1"), "1"},
        {Read<bool>("+01"), "1"},
        {Read<bool>("001"), "1"},
        {Read<bool>("-0", true), "0"},
        {Read<bool>("0"), "0"},
        {Read<bool>("-1"), "<refused:0>"},
        {Read<bool>("10"), "<refused:0>"},
        {Read<bool>("true"), "<refused:0>"},
        {Read<bool>("false"), "<refused:0>"},
        {Read<UtfString>("two words "), "two words "},
        {Read<UtfString>(""), ""},
        {Read<NarrowString>("two words"), "two words"},
        {Read<NarrowString>(std::string("cut\0off", 7)), "cut"},
        {Read<char16_t>("x", u'y'), "<refused:121>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read, c.expected);
    // A String keeps what follows a NUL.
    UtfString text;
    EXPECT_TRUE(Varn::StringToBasicValue(&text, Type<UtfString>(), UtfString("a\0b", 3)));
    EXPECT_EQ(3u, text.size());
}

TEST(BasicValueTextTest, TheIntervalLiesBetweenTheStartAndStopMarks)
{
    const Varn::PerfTimer timer(1000, 1000, 4000);
    EXPECT_EQ(3.0f, timer.GetIntervalSeconds());
    EXPECT_EQ(3.0f, timer.GetIntervalSeconds());
    EXPECT_FLOAT_EQ(0.5f, Varn::PerfTimer(1000000000, 0, 500000000).GetIntervalSeconds());
}
} // namespace
