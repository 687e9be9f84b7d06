// The shared serializer walk and the big-endian binary serializer: golden
// bytes, field order, polymorphic values, every holding kind, containers, and
// reading damaged or hostile streams.
#include <gtest/gtest.h>

#include "support/TestEnv.h"

#include "support/TestPaths.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Varn::BinarySerializer;
using Varn::IdString;
using Varn::NarrowString;
using Varn::Serializer;
using Varn::SerializeResult;
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;
using Bytes = std::vector<uint8_t>;

struct Inner
{
    VARN_TYPE_NAME("SerialTestInner")
    Inner() { ++live; }
    Inner(const Inner& other) : a(other.a), text(other.text) { ++live; }
    Inner& operator=(const Inner&) = default;
    ~Inner() { --live; }

    int16_t a = 0;
    UtfString text;
    static int live;
};
int Inner::live = 0;

struct Shape : Varn::SelfAwareType, Varn::RefCounter
{
    VARN_SELF_AWARE_TYPE("SerialTestShape")
    float size = 0.0f;
};

struct Circle : Shape
{
    VARN_SELF_AWARE_TYPE("SerialTestCircle")
    int32_t radius = 0;
};

struct Square : Shape
{
    VARN_SELF_AWARE_TYPE("SerialTestSquare")
    int32_t side = 0;
    UtfString label;
    Varn::IntrusivePtr<Shape> nested;
};

Inner* NewInner(int16_t a, const char* text)
{
    void* memory = Varn::AllocatorCore::Instance()->Allocate(sizeof(Inner));
    Inner* inner = ::new (memory) Inner();
    inner->a = a;
    inner->text = text;
    return inner;
}

void FreeInner(Inner* inner)
{
    if (inner != nullptr)
        Varn::detail::DestroyAndDeallocate(inner, Varn::AllocatorCore::Instance());
}

// Values held by every pointer kind. The raw pointers are owned.
struct Loose
{
    VARN_TYPE_NAME("SerialTestLoose")
    Loose() = default;
    Loose(const Loose& other)
        : before(other.before), raw(other.raw ? NewInner(other.raw->a, other.raw->text.c_str()) : nullptr),
          optionalRaw(other.optionalRaw ? NewInner(other.optionalRaw->a, other.optionalRaw->text.c_str())
                                        : nullptr),
          shared(other.shared), shape(other.shape), shapes(other.shapes), after(other.after)
    {
    }
    Loose& operator=(const Loose&) = delete;
    ~Loose()
    {
        FreeInner(raw);
        FreeInner(optionalRaw);
    }

    int32_t before = 0;
    Inner* raw = nullptr;
    Inner* optionalRaw = nullptr;
    Varn::SharedPtr<Inner> shared;
    Varn::IntrusivePtr<Shape> shape;
    Varn::Vector<Varn::IntrusivePtr<Shape>> shapes;
    int32_t after = 0;
};

struct Record
{
    VARN_TYPE_NAME("SerialTestRecord")
    int32_t number = 0;
    uint64_t big = 0;
    int64_t signedBig = 0;
    bool flag = false;
    float ratio = 0.0f;
    double precise = 0.0;
    char16_t letter = 0;
    int8_t tiny = 0;
    UtfString text;
    NarrowString narrow;
    IdString id;
    Inner inner;
    Varn::Vector<short> shorts;
    Varn::Vector<UtfString> names;
    Varn::SmallVector<int, 2> small;
    Varn::Set<int> set;
    Varn::Map<UtfString, Inner> map;
    Loose loose;
};

// Two fields whose name hashes sort differently as signed and unsigned numbers.
struct Order
{
    VARN_TYPE_NAME("SerialTestOrder")
    uint8_t type = 0;
    uint8_t areaEffect = 0;
    Varn::WideString wide;
};

void RegisterRecords()
{
    static const bool once = []
    {
        TypeRegistry& registry = TypeRegistry::Get();
        TypeDesc* inner = registry.GetOrRegister<Inner>();
        inner->AddField("a", &Inner::a);
        inner->AddField("text", &Inner::text);

        TypeDesc* shape = registry.GetOrRegister<Shape>();
        shape->m_flags |= Varn::TYPE_SELF_AWARE;
        shape->AddField("size", &Shape::size);
        registry.GetOrRegisterDerived<Circle, Shape>()->AddField("radius", &Circle::radius);
        TypeDesc* square = registry.GetOrRegisterDerived<Square, Shape>();
        square->AddField("side", &Square::side);
        square->AddField("label", &Square::label);
        square->AddField("nested", &Square::nested);

        TypeDesc* loose = registry.GetOrRegister<Loose>();
        loose->AddField("before", &Loose::before);
        loose->AddField("raw", &Loose::raw);
        loose->AddField("optional_raw", &Loose::optionalRaw).m_flags |= Varn::FIELD_OPTIONAL;
        loose->AddField("shared", &Loose::shared);
        loose->AddField("shape", &Loose::shape);
        loose->AddField("shapes", &Loose::shapes);
        loose->AddField("after", &Loose::after);

        TypeDesc* record = registry.GetOrRegister<Record>();
        record->AddField("number", &Record::number);
        record->AddField("big", &Record::big);
        record->AddField("signed_big", &Record::signedBig);
        record->AddField("flag", &Record::flag);
        record->AddField("ratio", &Record::ratio);
        record->AddField("precise", &Record::precise);
        record->AddField("letter", &Record::letter);
        record->AddField("tiny", &Record::tiny);
        record->AddField("text", &Record::text);
        record->AddField("narrow", &Record::narrow);
        record->AddField("id", &Record::id);
        record->AddField("inner", &Record::inner);
        record->AddField("shorts", &Record::shorts);
        record->AddField("names", &Record::names);
        record->AddField("small", &Record::small);
        record->AddField("set", &Record::set);
        record->AddField("map", &Record::map);
        record->AddField("loose", &Record::loose);

        TypeDesc* order = registry.GetOrRegister<Order>();
        order->AddField("type", &Order::type);
        order->AddField("area_effect", &Order::areaEffect);
        order->AddField("wide", &Order::wide).m_flags |= Varn::FIELD_SKIP;
        return true;
    }();
    (void)once;
}

Bytes Contents(Varn::MemoryStream& stream)
{
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

std::string Hex(const Bytes& bytes)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes)
    {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 15]);
    }
    return text;
}

// Hex digits of a text, with "#" comments and white space left out.
Bytes ParseHex(const std::string& text)
{
    std::string digits;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        line = line.substr(0, line.find('#'));
        for (char c : line)
        {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                digits.push_back(c);
        }
    }
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The golden cases of the fixture file: name -> bytes.
std::map<std::string, Bytes> GoldenCases()
{
    std::map<std::string, Bytes> cases;
    std::istringstream lines(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/serialization/binary_values.txt"));
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        cases[line.substr(0, space)] = ParseHex(line.substr(space + 1));
    }
    return cases;
}

// Writes value as a value named name of T's registered type.
template <class T>
SerializeResult WriteValue(T& value, Bytes& out, const char* name = "value")
{
    RegisterRecords();
    Varn::MemoryStream stream;
    BinarySerializer writer(Serializer::MODE_WRITE, stream);
    const TypeDesc* type = TypeRegistry::Get().GetOrRegister<T>();
    SerializeResult result =
        writer.SerializeValue(type, type->m_fields, name, &value, Varn::HoldingKind::VALUE, false);
    out = Contents(stream);
    return result;
}

template <class T>
Bytes Write(T& value)
{
    Bytes bytes;
    const SerializeResult result = WriteValue(value, bytes);
    EXPECT_TRUE(result.m_ok) << result.m_error.c_str();
    return bytes;
}

template <class T>
SerializeResult Read(const Bytes& bytes, T& value, const char* name = "value")
{
    RegisterRecords();
    Varn::MemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
    BinarySerializer reader(Serializer::MODE_READ, stream);
    const TypeDesc* type = TypeRegistry::Get().GetOrRegister<T>();
    return reader.SerializeValue(type, type->m_fields, name, &value, Varn::HoldingKind::VALUE, false);
}

Record MakeRecord()
{
    Record record;
    record.number = -2;
    record.big = (uint64_t(1) << 32) + 5;
    record.signedBig = -3;
    record.flag = true;
    record.ratio = 1.0f;
    record.precise = 0.5;
    record.letter = u'\u00E9';
    record.tiny = -1;
    record.text = "abc";
    record.narrow = "xy";
    record.id = IdString("tower_laser");
    record.inner.a = 7;
    record.inner.text = "in";
    record.shorts = {1, 2, 3};
    record.names.push_back(UtfString());
    record.names.push_back(UtfString("n"));
    record.small = {4, 5, 6};
    record.set = {9, 8};
    Inner mapped;
    mapped.a = 1;
    mapped.text = "v";
    record.map.emplace(UtfString("k"), mapped);
    record.loose.before = 11;
    record.loose.raw = NewInner(2, "r");
    Circle* circle = new Circle();
    circle->size = 2.0f;
    circle->radius = 3;
    record.loose.shape = circle;
    Square* square = new Square();
    square->size = 1.0f;
    square->side = 4;
    square->label = "sq";
    record.loose.shapes.push_back(Varn::IntrusivePtr<Shape>(square));
    record.loose.shapes.push_back(Varn::IntrusivePtr<Shape>());
    record.loose.after = 12;
    return record;
}

TEST(BinarySerializerTest, TheBytesOfBasicValuesStringsAndContainers)
{
    const std::map<std::string, Bytes> golden = GoldenCases();
    const auto expect = [&golden](const char* name, const Bytes& bytes)
    {
        ASSERT_EQ(1u, golden.count(name)) << name;
        EXPECT_EQ(Hex(golden.at(name)), Hex(bytes)) << name;
    };

    int32_t minusTwo = -2;
    expect("int_minus_2", Write(minusTwo));
    float one = 1.0f;
    expect("float_1", Write(one));
    bool yes = true;
    expect("bool_true", Write(yes));
    UtfString empty;
    expect("string_empty", Write(empty));
    UtfString abc("abc");
    expect("string_abc", Write(abc));
    NarrowString narrow("xy");
    expect("narrow_string_xy", Write(narrow));
    // All 64 bits of a 64-bit value reach the stream.
    uint64_t big = (uint64_t(1) << 32) + 5;
    expect("unsigned_long_long_2p32_plus_5", Write(big));
    Varn::Vector<short> shorts = {1, -2, 3};
    expect("vector_of_3_shorts", Write(shorts));
    double half = 0.5;
    expect("double_0_5", Write(half));
    char16_t letter = u'\u00E9';
    expect("wchar_e_acute", Write(letter));
    IdString id("tower_laser");
    expect("idstring_tower_laser", Write(id));

    // And each reads back to the value it came from.
    int32_t intBack = 0;
    ASSERT_TRUE(Read(golden.at("int_minus_2"), intBack).m_ok);
    EXPECT_EQ(-2, intBack);
    float floatBack = 0.0f;
    ASSERT_TRUE(Read(golden.at("float_1"), floatBack).m_ok);
    EXPECT_EQ(1.0f, floatBack);
    uint64_t bigBack = 0;
    ASSERT_TRUE(Read(golden.at("unsigned_long_long_2p32_plus_5"), bigBack).m_ok);
    EXPECT_EQ(big, bigBack);
    UtfString stringBack("old");
    ASSERT_TRUE(Read(golden.at("string_abc"), stringBack).m_ok);
    EXPECT_EQ(UtfString("abc"), stringBack);
    IdString idBack;
    ASSERT_TRUE(Read(golden.at("idstring_tower_laser"), idBack).m_ok);
    EXPECT_EQ(Varn::HashString("tower_laser"), idBack.GetValue());
}

TEST(BinarySerializerTest, AWholeRecordMatchesItsFixtureAndRoundTripsByteForByte)
{
    const Bytes fixture = ParseHex(VarnTest::ReadFile(VARN_TEST_DATA_DIR "/serialization/record.hex"));
    ASSERT_FALSE(fixture.empty());
    Record record = MakeRecord();
    const Bytes written = Write(record);
    EXPECT_EQ(Hex(fixture), Hex(written));

    Record back;
    const SerializeResult result = Read(written, back);
    ASSERT_TRUE(result.m_ok) << result.m_error.c_str();
    EXPECT_EQ(Hex(written), Hex(Write(back)));

    EXPECT_EQ(record.big, back.big);
    EXPECT_EQ(-3, back.signedBig);
    EXPECT_EQ(u'\u00E9', back.letter);
    EXPECT_EQ(-1, back.tiny);
    EXPECT_EQ(UtfString("xy"), UtfString(back.narrow.c_str()));
    EXPECT_EQ(record.id.GetValue(), back.id.GetValue());
    ASSERT_EQ(2u, back.names.size());
    EXPECT_TRUE(back.names[0].empty());
    EXPECT_EQ(3u, back.small.size());
    EXPECT_EQ(2u, back.set.size());
    ASSERT_EQ(1u, back.map.count(UtfString("k")));
    EXPECT_EQ(UtfString("v"), back.map.at(UtfString("k")).text);
    ASSERT_NE(nullptr, back.loose.raw);
    EXPECT_EQ(UtfString("r"), back.loose.raw->text);
    EXPECT_EQ(nullptr, back.loose.optionalRaw);
    EXPECT_EQ(nullptr, back.loose.shared.get());
    ASSERT_NE(nullptr, dynamic_cast<Circle*>(back.loose.shape.get()));
    EXPECT_EQ(3, static_cast<Circle*>(back.loose.shape.get())->radius);
    ASSERT_EQ(2u, back.loose.shapes.size());
    ASSERT_NE(nullptr, dynamic_cast<Square*>(back.loose.shapes[0].get()));
    EXPECT_EQ(UtfString("sq"), static_cast<Square*>(back.loose.shapes[0].get())->label);
    EXPECT_EQ(nullptr, back.loose.shapes[1].get());
    EXPECT_EQ(12, back.loose.after);
}

TEST(BinarySerializerTest, FieldsGoInAscendingUnsignedOrderOfTheirNameHashes)
{
    // "type" hashes to 0x5127F14D, "area_effect" to 0x8B51AA38: a signed
    // comparison would put area_effect first. "wide" is skipped.
    Order order;
    order.type = 1;
    order.areaEffect = 2;
    order.wide = u"not written";
    EXPECT_EQ("0102", Hex(Write(order)));
}

TEST(BinarySerializerTest, FailuresNameEachEnclosingValue)
{
    // A WideString has no binary form.
    Varn::WideString wide = u"x";
    Bytes bytes;
    SerializeResult result = WriteValue(wide, bytes, "title");
    EXPECT_FALSE(result.m_ok);
    EXPECT_STREQ("Undefined basic type\nSerialization error, field name: title, type name: WideString",
                 result.m_error.c_str());

    // A stream that ends inside a value names the path from the value outwards.
    Record record = MakeRecord();
    const Bytes written = Write(record);
    const Bytes cut(written.begin(), written.end() - 1);
    Record back;
    result = Read(cut, back, "SerialTestRecord");
    EXPECT_FALSE(result.m_ok);
    EXPECT_STREQ("\nSerialization error, field name: signed_big, type name: long long"
                 "\nSerialization error, field name: SerialTestRecord, type name: SerialTestRecord",
                 result.m_error.c_str());
    const Bytes cutInside(written.begin(), written.begin() + 27 + 4 + 4 + 8 + 1 + 4 + 2);
    result = Read(cutInside, back, "SerialTestRecord");
    EXPECT_STREQ("\nSerialization error, field name: radius, type name: int"
                 "\nSerialization error, field name: shape, type name: SerialTestCircle"
                 "\nSerialization error, field name: loose, type name: SerialTestLoose"
                 "\nSerialization error, field name: SerialTestRecord, type name: SerialTestRecord",
                 result.m_error.c_str());
}

TEST(BinarySerializerTest, APolymorphicValueIsReadAsTheTypeItsTypeHashNames)
{
    Loose loose;
    Square* square = new Square();
    square->size = 5.0f;
    square->side = 6;
    square->label = "big";
    loose.shape = square;
    const Bytes written = Write(loose);

    // Empty holder: a new object of the stream's type.
    Loose empty;
    ASSERT_TRUE(Read(written, empty).m_ok);
    Square* read = dynamic_cast<Square*>(empty.shape.get());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(5.0f, read->size);
    EXPECT_EQ(UtfString("big"), read->label);

    // A holder with an object of that very type keeps it; one of another type gets a new object.
    Loose sameType;
    Square* kept = new Square();
    sameType.shape = kept;
    ASSERT_TRUE(Read(written, sameType).m_ok);
    EXPECT_EQ(kept, sameType.shape.get());
    EXPECT_EQ(6, kept->side);

    Loose otherType;
    otherType.shape = new Circle();
    ASSERT_TRUE(Read(written, otherType).m_ok);
    EXPECT_NE(nullptr, dynamic_cast<Square*>(otherType.shape.get()));
}

TEST(BinarySerializerTest, ADerivedFieldThatFailsStopsBeforeTheBaseFields)
{
    Square square;
    square.size = 9.0f;
    square.side = 1;
    square.label = "abcdef";
    const Bytes written = Write(square);
    // typeHash, then the derived fields (side, nested, label by hash), then "size".
    ASSERT_EQ(4u + 4u + 6u + 4u + 1u + 4u, written.size());

    Square back;
    back.size = -1.0f;
    const Bytes cut(written.begin(), written.begin() + 4 + 4 + 3);
    EXPECT_FALSE(Read(cut, back).m_ok);
    EXPECT_EQ(-1.0f, back.size);
}

TEST(BinarySerializerTest, TypeHashesThatNameNoFittingTypeAreErrors)
{
    Square square;
    Bytes bytes = Write(square);

    struct Case
    {
        uint32_t id;
        const char* error;
    };
    const Case cases[] = {
        {0x12345678u, "The type hash 0x12345678 names no registered type"},
        {Varn::GetTypeId<Inner>(), "The type \"SerialTestInner\" does not derive from \"SerialTestSquare\""},
        // A sibling of the declared type.
        {Varn::GetTypeId<Circle>(),
         "The type \"SerialTestCircle\" does not derive from \"SerialTestSquare\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(c.id >> (24 - 8 * i));
        Square back;
        const SerializeResult result = Read(bytes, back);
        EXPECT_FALSE(result.m_ok);
        EXPECT_EQ(0, std::strncmp(c.error, result.m_error.c_str(), std::strlen(c.error)))
            << result.m_error.c_str();
    }

    // A base value held in place whose stream names a derived type.
    Shape shape;
    Circle circle;
    const Bytes circleBytes = Write(circle);
    const SerializeResult result = Read(circleBytes, shape);
    EXPECT_FALSE(result.m_ok);
    EXPECT_NE(nullptr, std::strstr(result.m_error.c_str(), "cannot become a \"SerialTestCircle\""));
}

TEST(BinarySerializerTest, ReadingAContainerReplacesWhatItHeld)
{
    Varn::Vector<short> three = {7, 8, 9};
    const Bytes written = Write(three);
    Varn::Vector<short> five = {1, 2, 3, 4, 5};
    ASSERT_TRUE(Read(written, five).m_ok);
    EXPECT_EQ(three, five);

    Varn::Set<int> set = {1};
    Varn::Set<int> source = {3, 4};
    ASSERT_TRUE(Read(Write(source), set).m_ok);
    EXPECT_EQ(source, set);
}

TEST(BinarySerializerTest, EmptyValuesAndNullPointersSurviveARoundTrip)
{
    // An empty string read over a non-empty one leaves it empty.
    UtfString empty;
    UtfString target("keep me?");
    ASSERT_TRUE(Read(Write(empty), target).m_ok);
    EXPECT_TRUE(target.empty());

    // Null pointers of every kind, the optional one included, stay null and
    // leave the values after them in place, even over objects held before.
    Loose loose;
    loose.before = 1;
    loose.after = 2;
    const Bytes written = Write(loose);
    Loose back;
    back.raw = NewInner(5, "old");
    back.optionalRaw = NewInner(6, "old");
    back.shared = Varn::SharedPtr<Inner>(NewInner(7, "old"), Varn::AllocatorCore::Instance());
    back.shape = new Circle();
    back.shapes.push_back(Varn::IntrusivePtr<Shape>(new Circle()));
    const int liveBefore = Inner::live;
    ASSERT_TRUE(Read(written, back).m_ok);
    EXPECT_EQ(nullptr, back.raw);
    EXPECT_EQ(nullptr, back.optionalRaw);
    EXPECT_EQ(nullptr, back.shared.get());
    EXPECT_EQ(nullptr, back.shape.get());
    EXPECT_TRUE(back.shapes.empty());
    EXPECT_EQ(1, back.before);
    EXPECT_EQ(2, back.after);
    EXPECT_EQ(liveBefore - 3, Inner::live);
}

TEST(BinarySerializerTest, ReadingOverAHeldRawObjectFreesIt)
{
    Loose source;
    source.raw = NewInner(3, "new");
    source.shared = Varn::SharedPtr<Inner>(NewInner(4, "shared"), Varn::AllocatorCore::Instance());
    const Bytes written = Write(source);

    Loose target;
    target.raw = NewInner(1, "old");
    Inner* heldShared = NewInner(2, "old");
    target.shared = Varn::SharedPtr<Inner>(heldShared, Varn::AllocatorCore::Instance());
    const int liveBefore = Inner::live;
    ASSERT_TRUE(Read(written, target).m_ok);
    EXPECT_EQ(liveBefore, Inner::live);
    ASSERT_NE(nullptr, target.raw);
    EXPECT_EQ(UtfString("new"), target.raw->text);
    // A shared holder keeps its object of the right type and fills it.
    EXPECT_EQ(heldShared, target.shared.get());
    EXPECT_EQ(UtfString("shared"), heldShared->text);
}

// A stream that cannot tell its size: reads deliver what is there.
class UnsizedStream : public Varn::IOStream
{
public:
    explicit UnsizedStream(Bytes bytes) : m_bytes(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        const size_t n = std::min(m_bytes.size() - m_position, static_cast<size_t>(count));
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }

private:
    Bytes m_bytes;
    size_t m_position = 0;
};

TEST(BinarySerializerTest, DamagedLengthsAndShortStreamsAreErrors)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"a length that ends early", {0x00, 0x00, 0x00}, "\nSerialization error"},
        {"characters that end early", {0x00, 0x00, 0x00, 0x05, 'a', 'b'}, "The string length 5 exceeds"},
        {"a huge length", {0xFF, 0xFF, 0xFF, 0xF0, 'a'}, "The string length 4294967280 exceeds"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UtfString text("old");
        const SerializeResult result = Read(c.bytes, text);
        EXPECT_FALSE(result.m_ok);
        EXPECT_EQ(0, std::strncmp(c.error, result.m_error.c_str(), std::strlen(c.error)))
            << result.m_error.c_str();
    }

    // Element counts are bounded by the bytes left, too.
    Varn::Vector<int> ints = {1};
    const SerializeResult counted = Read(Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}, ints);
    EXPECT_FALSE(counted.m_ok);
    EXPECT_NE(nullptr, std::strstr(counted.m_error.c_str(), "The element count 2147483647 exceeds"));

    // Where the stream cannot tell its size, a string grows only with the
    // bytes that arrive: a claimed terabyte fails without being allocated.
    NarrowString narrow;
    UnsizedStream stream(Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c'});
    BinarySerializer reader(Serializer::MODE_READ, stream);
    const TypeDesc* type = TypeRegistry::Get().GetOrRegister<NarrowString>();
    const SerializeResult unsized =
        reader.SerializeValue(type, type->m_fields, "narrow", &narrow, Varn::HoldingKind::VALUE, false);
    EXPECT_FALSE(unsized.m_ok);
    EXPECT_NE(nullptr, std::strstr(unsized.m_error.c_str(), "The stream ends inside a string"));
    EXPECT_LT(narrow.capacity(), size_t(1) << 20);
}

TEST(BinarySerializerTest, AStreamCannotNestValuesWithoutEnd)
{
    // Squares inside squares: typeHash, "side" 0, "nested" present, and so on.
    Bytes level = {0x2B, 0x6D, 0x20, 0x02, 0, 0, 0, 0, 0x01};
    ASSERT_EQ(Varn::GetTypeId<Square>(), 0x2B6D2002u);
    Bytes bytes;
    for (uint32_t i = 0; i < BinarySerializer::MAX_DEPTH + 10; ++i)
        bytes.insert(bytes.end(), level.begin(), level.end());
    Square square;
    const SerializeResult result = Read(bytes, square);
    EXPECT_FALSE(result.m_ok);
    EXPECT_EQ(0, std::strncmp("Values nest too deeply\n", result.m_error.c_str(), 23));

    // Nesting within the limit reads.
    Square outer;
    Square* inner = new Square();
    inner->side = 5;
    outer.nested = inner;
    Square back;
    ASSERT_TRUE(Read(Write(outer), back).m_ok);
    ASSERT_NE(nullptr, dynamic_cast<Square*>(back.nested.get()));
    EXPECT_EQ(5, static_cast<Square*>(back.nested.get())->side);
}

TEST(BinarySerializerTest, CustomFunctionsTakeOverTheirValueAndReportFailures)
{
    RegisterRecords();
    TypeDesc* order = TypeRegistry::Get().GetOrRegister<Order>();
    Varn::FieldDesc& typeField = order->m_fields.at(Varn::HashString("type"));
    struct Restore
    {
        TypeDesc* order;
        Varn::FieldDesc& field;
        ~Restore()
        {
            order->m_customFunction = nullptr;
            field.m_function = nullptr;
        }
    } restore{order, typeField};

    // The field function writes the byte as a 32-bit number under the field's name.
    typeField.m_function = [](Serializer* serializer, void* member, const char* name)
    {
        int32_t widened = *static_cast<uint8_t*>(member);
        const bool ok = serializer->SerializeValue(name, widened);
        *static_cast<uint8_t*>(member) = static_cast<uint8_t>(widened);
        return ok;
    };
    Order value;
    value.type = 5;
    value.areaEffect = 6;
    EXPECT_EQ("0000000506", Hex(Write(value)));
    Order back;
    ASSERT_TRUE(Read(ParseHex("0000000706"), back).m_ok);
    EXPECT_EQ(7, back.type);

    typeField.m_function = [](Serializer*, void*, const char*) { return false; };
    Bytes bytes;
    SerializeResult result = WriteValue(value, bytes);
    EXPECT_STREQ("Custom serialization function has failed\n"
                 "Serialization error, field name: value, type name: SerialTestOrder",
                 result.m_error.c_str());

    // A type function replaces the whole walk.
    order->m_customFunction = [](Serializer*, void*, const char*, const TypeDesc*) { return false; };
    result = WriteValue(value, bytes);
    EXPECT_STREQ("Custom type serialization function has failed\n"
                 "Serialization error, field name: value, type name: SerialTestOrder",
                 result.m_error.c_str());
    EXPECT_TRUE(bytes.empty());
}

TEST(BinarySerializerTest, AnyNonZeroByteReadsAsTrue)
{
    bool flag = false;
    ASSERT_TRUE(Read(Bytes{0x02}, flag).m_ok);
    EXPECT_EQ(1, *reinterpret_cast<const uint8_t*>(&flag));
}

TEST(BinarySerializerTest, TheEntryPointsReportSuccessAndFailure)
{
    RegisterRecords();
    Varn::MemoryStream stream;
    BinarySerializer writer(Serializer::MODE_WRITE, stream);
    EXPECT_STREQ("BinarySerializer", writer.GetTypeName());
    EXPECT_EQ(0x8F788E00u, writer.GetTypeId());
    Order order;
    order.type = 3;
    const TypeDesc* type = TypeRegistry::Get().GetOrRegister<Order>();
    EXPECT_TRUE(writer.Serialize(type, &order));

    // A field subset: only "area_effect".
    TypeDesc::FieldMap subset(type->m_fields.get_allocator());
    subset.emplace(Varn::HashString("area_effect"), type->m_fields.at(Varn::HashString("area_effect")));
    order.areaEffect = 4;
    EXPECT_TRUE(writer.Serialize(type, subset, &order));
    EXPECT_EQ("030004", Hex(Contents(stream)));

    stream.Seek(0, 0);
    BinarySerializer reader(Serializer::MODE_READ, stream);
    Order back;
    back.areaEffect = 9;
    EXPECT_TRUE(reader.Serialize(type, &back));
    EXPECT_EQ(3, back.type);
    EXPECT_EQ(0, back.areaEffect);
    back.type = 7;
    EXPECT_TRUE(reader.Serialize(type, subset, &back));
    EXPECT_EQ(7, back.type);
    EXPECT_EQ(4, back.areaEffect);
    Square square;
    const TypeDesc* squareType = TypeRegistry::Get().GetOrRegister<Square>();
    EXPECT_FALSE(reader.Serialize(squareType, &square)); // one byte left: no typeHash
}
} // namespace
