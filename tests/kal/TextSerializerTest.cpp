// The text serializer: texts of basic values, records, containers and
// pointers of every holding kind, polymorphic values by type name, reading
// only the first block, and bad data turned into failures.
//
// The golden files in tests/data/serialization/text/ are what the serializer
// writes; each is also read back and written again, which must give the very
// same bytes.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Varn::HoldingKind;
using Varn::IntrusivePtr;
using Varn::MemoryStream;
using Varn::PTree;
using Varn::SerializeResult;
using Varn::SharedPtr;
using Varn::TextSerializer;
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;

const std::string TEXT_DATA = std::string(VARN_TEST_DATA_DIR) + "/serialization/text/";

// ---- Records of the tests. They borrow registered names and live in registries of their own. ----

// A value that is one of each basic type, and an inline part.
struct Place
{
    VARN_TYPE_NAME("PointInfo")
    int32_t row = 0;
    int32_t column = 0;
};

struct Basics
{
    VARN_TYPE_NAME("DataBlock")
    bool flag = false;
    char letter = 'a';
    signed char mark = 'b';
    unsigned char code = 'c';
    int16_t small = 0;
    uint16_t smallUnsigned = 0;
    int32_t whole = 0;
    uint32_t wholeUnsigned = 0;
    int64_t big = 0;
    uint64_t bigUnsigned = 0;
    float single = 0.0f;
    float one = 0.0f;
    double precise = 0.0;
    UtfString name;
    UtfString note;
    // An empty NarrowString has no text form.
    Varn::NarrowString narrow = "word";
    Place place;
};

struct Timer
{
    VARN_TYPE_NAME("Timer")
    float timePassed = 0.0f;
    double timeLimit = 0.0;
};

struct WideHolder
{
    VARN_TYPE_NAME("StringData")
    char16_t letter = u'x';
};

// A polymorphic family: WeaponDef and the two kinds derived from it.
struct WeaponDef : Varn::SelfAwareType, Varn::RefCounter
{
    VARN_SELF_AWARE_TYPE("WeaponDef")
    int32_t damage = 0;
};
struct InstantWeaponDef : WeaponDef
{
    VARN_SELF_AWARE_TYPE("InstantWeaponDef")
    float range = 0.0f;
};
struct BeamWeaponDef : WeaponDef
{
    VARN_SELF_AWARE_TYPE("BeamWeaponDef")
    UtfString beam;
};

template <class T>
T* NewInCore()
{
    return Varn::MakeUnique<T>().release();
}

template <class T>
void DeleteInCore(T* object)
{
    if (object != nullptr)
        Varn::detail::DestroyAndDeallocate(object, Varn::AllocatorCore::Instance());
}

// Fields and containers of every holding kind. Objects held by raw pointer
// are owned and come from the default allocator core, as the reader makes them.
struct Arsenal
{
    VARN_TYPE_NAME("Weapon")
    Arsenal() = default;
    // Copies share the counted objects and own no raw pointer of the original.
    Arsenal(const Arsenal& other)
        : shared(other.shared), owned(other.owned), sharedList(other.sharedList), ownedList(other.ownedList),
          values(other.values), timers(other.timers), ids(other.ids), named(other.named)
    {
    }
    Arsenal& operator=(const Arsenal&) = delete;
    ~Arsenal()
    {
        DeleteInCore(raw);
        for (WeaponDef* weapon : rawList)
            DeleteInCore(weapon);
    }

    WeaponDef* raw = nullptr;
    SharedPtr<WeaponDef> shared;
    IntrusivePtr<WeaponDef> owned;
    Varn::Vector<WeaponDef*> rawList;
    Varn::Vector<SharedPtr<WeaponDef>> sharedList;
    Varn::Vector<IntrusivePtr<WeaponDef>> ownedList;
    Varn::Vector<WeaponDef> values;
    Varn::Vector<Timer> timers;
    Varn::Set<int32_t> ids;
    Varn::Map<UtfString, Timer> named;
};

struct Samples
{
    VARN_TYPE_NAME("FloatData")
    Varn::Vector<float> values;
    Varn::Vector<int32_t> counts;
};

using Vector4 = Varn::Math::Vector4<float>;

// The records above, registered in a registry of their own.
struct Records
{
    TypeRegistry registry;
    TypeDesc* basics;
    TypeDesc* timer;
    TypeDesc* weapon;
    TypeDesc* arsenal;
    TypeDesc* samples;
    TypeDesc* vector4;
    TypeDesc* wide;

    Records()
    {
        TypeDesc* place = registry.GetOrRegister<Place>();
        place->AddField("row", &Place::row);
        place->AddField("column", &Place::column);
        place->m_flags |= Varn::TYPE_INLINE;

        basics = registry.GetOrRegister<Basics>();
        basics->AddField("flag", &Basics::flag);
        basics->AddField("letter", &Basics::letter);
        basics->AddField("mark", &Basics::mark);
        basics->AddField("code", &Basics::code);
        basics->AddField("small", &Basics::small);
        basics->AddField("small_unsigned", &Basics::smallUnsigned);
        basics->AddField("whole", &Basics::whole);
        basics->AddField("whole_unsigned", &Basics::wholeUnsigned);
        basics->AddField("big", &Basics::big);
        basics->AddField("big_unsigned", &Basics::bigUnsigned);
        basics->AddField("single", &Basics::single);
        basics->AddField("one", &Basics::one);
        basics->AddField("precise", &Basics::precise);
        basics->AddField("name", &Basics::name);
        basics->AddField("note", &Basics::note);
        basics->AddField("narrow", &Basics::narrow);
        basics->AddField("place", &Basics::place);

        timer = registry.GetOrRegister<Timer>();
        timer->AddField("time_passed", &Timer::timePassed);
        timer->AddField("time_limit", &Timer::timeLimit);

        weapon = registry.GetOrRegister<WeaponDef>();
        weapon->AddField("damage", &WeaponDef::damage);
        weapon->m_flags |= Varn::TYPE_SELF_AWARE;
        registry.GetOrRegisterDerived<InstantWeaponDef, WeaponDef>()->AddField("range",
                                                                               &InstantWeaponDef::range);
        registry.GetOrRegisterDerived<BeamWeaponDef, WeaponDef>()->AddField("beam", &BeamWeaponDef::beam);

        arsenal = registry.GetOrRegister<Arsenal>();
        arsenal->AddField("raw_weapon", &Arsenal::raw);
        arsenal->AddField("shared_weapon", &Arsenal::shared);
        arsenal->AddField("owned_weapon", &Arsenal::owned);
        arsenal->AddField("raw_list", &Arsenal::rawList);
        arsenal->AddField("shared_list", &Arsenal::sharedList);
        arsenal->AddField("owned_list", &Arsenal::ownedList);
        arsenal->AddField("values", &Arsenal::values);
        arsenal->AddField("timers", &Arsenal::timers);
        arsenal->AddField("ids", &Arsenal::ids);
        arsenal->AddField("named", &Arsenal::named);

        samples = registry.GetOrRegister<Samples>();
        samples->AddField("values", &Samples::values);
        samples->AddField("counts", &Samples::counts);

        vector4 = registry.GetOrRegister<Vector4>();
        vector4->AddField("x", &Vector4::x);
        vector4->AddField("y", &Vector4::y);
        vector4->AddField("z", &Vector4::z);
        vector4->AddField("w", &Vector4::w);

        wide = registry.GetOrRegister<WideHolder>();
        wide->AddField("letter", &WideHolder::letter);
    }
};

// ---- Helpers ----

std::string Contents(MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

void Fill(MemoryStream& stream, const std::string& text)
{
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
}

// The text the serializer writes for the object.
std::string WriteText(const TypeDesc* type, void* object, bool* ok = nullptr)
{
    MemoryStream stream;
    {
        TextSerializer writer(stream, Varn::Serializer::MODE_WRITE, true);
        const bool written = writer.Serialize(type, object);
        if (ok != nullptr)
            *ok = written;
    }
    return Contents(stream);
}

bool ReadText(const std::string& text, const TypeDesc* type, void* object, bool firstBlockOnly = true)
{
    MemoryStream stream;
    Fill(stream, text);
    TextSerializer reader(stream, Varn::Serializer::MODE_READ, firstBlockOnly);
    return reader.Serialize(type, object);
}

PTree ParseKvp(const std::string& text)
{
    MemoryStream stream;
    Fill(stream, text);
    PTree tree;
    Varn::PTreeReaderKvp(tree).Read(stream);
    return tree;
}

// The walk's own result (with its message) for reading the text into the object.
SerializeResult ReadResult(const std::string& text, const TypeDesc* type, void* object)
{
    PTree tree = ParseKvp(text);
    TextSerializer reader(tree, Varn::Serializer::MODE_READ);
    return reader.SerializeValue(type, type->m_fields, type->m_name, object, Varn::HoldingKind::VALUE, false);
}

// What the object's basic field is written as, from the written tree.
UtfString WrittenValue(const TypeDesc* type, void* object, const char* field)
{
    PTree tree;
    {
        TextSerializer writer(tree, Varn::Serializer::MODE_WRITE);
        EXPECT_TRUE(writer.Serialize(type, object));
    }
    const PTree* node = tree.FindChild(UtfString(type->m_name) + "." + field);
    return node != nullptr ? node->Value() : UtfString("<missing>");
}

std::string Describe(const WeaponDef* weapon)
{
    if (weapon == nullptr)
        return "null";
    std::string text = std::string(weapon->GetTypeName()) + "(" + std::to_string(weapon->damage);
    if (const auto* instant = dynamic_cast<const InstantWeaponDef*>(weapon))
        text += "," + std::string(TextSerializer::FloatToText(instant->range).c_str());
    if (const auto* beam = dynamic_cast<const BeamWeaponDef*>(weapon))
        text += "," + std::string(beam->beam.c_str());
    return text + ")";
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// ---- Basic values ----

Basics FilledBasics()
{
    Basics basics;
    basics.flag = true;
    basics.letter = 'Z';
    basics.mark = '#';
    basics.code = '~';
    basics.small = -300;
    basics.smallUnsigned = 65535;
    basics.whole = -2;
    basics.wholeUnsigned = 4000000000u;
    basics.big = -9000000000LL;
    basics.bigUnsigned = (1ULL << 32) + 5;
    basics.single = 0.1f;
    basics.one = 1.0f;
    basics.precise = 0.1;
    basics.name = "two words";
    basics.note = "";
    basics.narrow = "narrow";
    basics.place.row = 7;
    basics.place.column = -1;
    return basics;
}

TEST(TextSerializerTest, BasicValuesGiveTheGoldenTextAndReadBack)
{
    Records records;
    Basics written = FilledBasics();
    const std::string golden = VarnTest::ReadFile(TEXT_DATA + "basics.kvp");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, WriteText(records.basics, &written));

    Basics read;
    read.note = "old note";
    ASSERT_TRUE(ReadText(golden, records.basics, &read));
    EXPECT_TRUE(read.flag);
    EXPECT_EQ('Z', read.letter);
    EXPECT_EQ('#', read.mark);
    EXPECT_EQ('~', read.code);
    EXPECT_EQ(-300, read.small);
    EXPECT_EQ(65535, read.smallUnsigned);
    EXPECT_EQ(-2, read.whole);
    EXPECT_EQ(4000000000u, read.wholeUnsigned);
    EXPECT_EQ(-9000000000LL, read.big);
    // All 64 bits, not the low 32 the binary form keeps.
    EXPECT_EQ((1ULL << 32) + 5, read.bigUnsigned);
    EXPECT_EQ(Bits(0.1f), Bits(read.single));
    EXPECT_EQ(1.0f, read.one);
    EXPECT_EQ(Bits(0.1), Bits(read.precise));
    EXPECT_EQ(UtfString("two words"), read.name);
    // Written empty, read back empty: the old text does not survive.
    EXPECT_EQ(UtfString(""), read.note);
    EXPECT_EQ(Varn::NarrowString("narrow"), read.narrow);
    EXPECT_EQ(7, read.place.row);
    EXPECT_EQ(-1, read.place.column);

    EXPECT_EQ(golden, WriteText(records.basics, &read));
}

TEST(TextSerializerTest, FloatAndDoubleTexts)
{
    Records records;
    struct Case
    {
        double value;
        const char* floatText;
        const char* doubleText;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.1, "0.100000001", "0.10000000000000001"},
        {1.0, "1", "1"},
        {2.5, "2.5", "2.5"},
        {-0.0004, "-0.00039999999", "-0.00040000000000000002"},
        {1e20, "1.00000002e+20", "1e+20"},
        {-0.0, "-0", "-0"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
        {nan, "nan", "nan"},
        {-nan, "-nan", "-nan"},
    };
    for (const Case& c : cases)
    {
        Timer timer;
        timer.timePassed = static_cast<float>(c.value);
        timer.timeLimit = c.value;
        EXPECT_EQ(UtfString(c.floatText), WrittenValue(records.timer, &timer, "time_passed")) << c.floatText;
        EXPECT_EQ(UtfString(c.doubleText), WrittenValue(records.timer, &timer, "time_limit")) << c.doubleText;
        EXPECT_EQ(UtfString(c.floatText), TextSerializer::FloatToText(static_cast<float>(c.value)));
        EXPECT_EQ(UtfString(c.doubleText), TextSerializer::DoubleToText(c.value));
    }
}

// Every float and double comes back bit for bit, not just to the few digits a
// shorter form would keep.
TEST(TextSerializerTest, FloatsAndDoublesReadBackBitForBit)
{
    Records records;
    std::vector<Vector4> vectors = {Vector4(1.0f, 2.5f, -0.0004f, 3.0f),
                                    Vector4(1.0f / 3.0f, 16777215.0f, std::numeric_limits<float>::max(),
                                            std::numeric_limits<float>::denorm_min()),
                                    Vector4(-std::numeric_limits<float>::min(), 1e-7f, 123456.789f, -0.0f)};
    std::vector<Timer> timers;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 300; ++i)
    {
        float f[4];
        for (float& component : f)
        {
            uint32_t bits = 0;
            do
            {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                bits = static_cast<uint32_t>(state >> 32);
                std::memcpy(&component, &bits, sizeof(component));
            } while (std::isnan(component));
        }
        vectors.emplace_back(f[0], f[1], f[2], f[3]);
        Timer timer;
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::memcpy(&timer.timeLimit, &state, sizeof(state));
        if (std::isnan(timer.timeLimit))
            timer.timeLimit = 0.5;
        timers.push_back(timer);
    }

    MemoryStream stream;
    {
        TextSerializer writer(stream, Varn::Serializer::MODE_WRITE, true);
        for (Vector4& vector : vectors)
            ASSERT_TRUE(writer.Serialize(records.vector4, &vector));
        for (Timer& timer : timers)
            ASSERT_TRUE(writer.Serialize(records.timer, &timer));
    }
    stream.Seek(0, 0);
    TextSerializer reader(stream, Varn::Serializer::MODE_READ, false);
    for (const Vector4& expected : vectors)
    {
        Vector4 read(9.0f, 9.0f, 9.0f, 9.0f);
        ASSERT_TRUE(reader.Serialize(records.vector4, &read));
        EXPECT_EQ(Bits(expected.x), Bits(read.x));
        EXPECT_EQ(Bits(expected.y), Bits(read.y));
        EXPECT_EQ(Bits(expected.z), Bits(read.z));
        EXPECT_EQ(Bits(expected.w), Bits(read.w));
    }
    for (const Timer& expected : timers)
    {
        Timer read;
        ASSERT_TRUE(reader.Serialize(records.timer, &read));
        EXPECT_EQ(Bits(expected.timeLimit), Bits(read.timeLimit));
    }
}

TEST(TextSerializerTest, BoolAndNumberTextsThatReadOrFail)
{
    Records records;
    struct Case
    {
        const char* field;
        const char* text;
        bool ok;
        const char* expected; // the field's value afterwards, as written back
    };
    const Case cases[] = {
        {"flag", "1", true, "1"},
        {"flag", "+0001", true, "1"},
        {"flag", "0", true, "0"},
        {"flag", "-0", true, "0"},
        {"flag", "true", false, "1"},
        {"flag", "2", false, "1"},
        {"flag", "", true, "1"}, // an empty value leaves a number as it was
        {"small", "-32768", true, "-32768"},
        {"small", "70000", false, "5"},
        {"whole", "12x", false, "5"},
        {"whole", " 12", false, "5"},
        {"whole_unsigned", "-1", true, "4294967295"},
        {"big_unsigned", "18446744073709551615", true, "18446744073709551615"},
        {"letter", "ab", false, "5"},
        {"letter", "q", true, "q"},
        {"single", "1e3", true, "1000"},
        {"single", "1e50", false, "5"},
        {"single", "1,5", false, "5"},
        {"single", "-INF", true, "-inf"},
        {"precise", ".25", true, "0.25"},
    };
    for (const Case& c : cases)
    {
        Basics basics;
        basics.flag = true;
        basics.small = 5;
        basics.whole = 5;
        basics.letter = '5';
        basics.single = 5.0f;
        const std::string text = std::string("DataBlock\n{\n") + c.field + " \"" + c.text + "\"\n}\n";
        const SerializeResult result = ReadResult(text, records.basics, &basics);
        EXPECT_EQ(c.ok, result.m_ok) << c.field << " " << c.text;
        if (!c.ok)
        {
            const TypeDesc* fieldType = records.basics->m_fields.at(HashString(c.field)).m_type;
            const std::string expectedError =
                std::string("Cannot convert '") + c.text + "' to '" + fieldType->m_name +
                "' for field: " + c.field + "\nSerialization error, field name: " + c.field +
                ", type name: " + fieldType->m_name +
                "\nSerialization error, field name: DataBlock, type name: DataBlock";
            EXPECT_EQ(expectedError, result.m_error.c_str());
        }
        EXPECT_EQ(UtfString(c.expected), WrittenValue(records.basics, &basics, c.field)) << c.field << c.text;
    }
}

TEST(TextSerializerTest, EmptyStringIsAValuelessNodeAndReadsBackEmpty)
{
    Records records;
    Basics basics;
    basics.name = "";
    PTree tree;
    {
        TextSerializer writer(tree, Varn::Serializer::MODE_WRITE);
        ASSERT_TRUE(writer.Serialize(records.basics, &basics));
    }
    const PTree* node = tree.FindChild("DataBlock.name");
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(node->Value().empty());

    Basics read;
    read.name = "old name";
    read.note = "kept";
    PTree input = ParseKvp("DataBlock\n{\n\tname\n}\n");
    TextSerializer reader(input, Varn::Serializer::MODE_READ);
    ASSERT_TRUE(reader.Serialize(records.basics, &read));
    EXPECT_EQ(UtfString(""), read.name);
    // A field without a node keeps its value.
    EXPECT_EQ(UtfString("kept"), read.note);
}

TEST(TextSerializerTest, WideCharacterCannotBeWritten)
{
    Records records;
    WideHolder holder;
    PTree tree;
    TextSerializer writer(tree, Varn::Serializer::MODE_WRITE);
    const SerializeResult result = writer.SerializeValue(records.wide, records.wide->m_fields, "StringData",
                                                         &holder, Varn::HoldingKind::VALUE, false);
    EXPECT_FALSE(result.m_ok);
    EXPECT_STREQ("Cannot convert 'WChar' value to 'String' for field: letter"
                 "\nSerialization error, field name: letter, type name: WChar"
                 "\nSerialization error, field name: StringData, type name: StringData",
                 result.m_error.c_str());
    // The value's node stays, without a value.
    const PTree* node = tree.FindChild("StringData.letter");
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(node->Value().empty());
}

// ---- Containers, pointers and polymorphic values ----

TEST(TextSerializerTest, FloatContainerTakesItsChildrenInOrderAndConsumesThem)
{
    Records records;
    Samples samples;
    samples.values = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    samples.counts = {4};
    PTree tree =
        ParseKvp("FloatData\n{\n\tvalues\n\t{\n\t\tfloat \"1\"\n\t\tfloat \"2\"\n\t\tfloat \"3\"\n\t}\n"
                 "\tignored \"x\"\n}\nleft \"over\"\n");
    TextSerializer reader(tree, Varn::Serializer::MODE_READ);
    ASSERT_TRUE(reader.Serialize(records.samples, &samples));
    EXPECT_EQ((Varn::Vector<float>{1.0f, 2.0f, 3.0f}), samples.values);
    // No node: the container keeps its elements.
    EXPECT_EQ((Varn::Vector<int32_t>{4}), samples.counts);
    // The record's node went with what it consumed; the rest of the tree stays.
    ASSERT_EQ(1u, tree.ChildCount());
    EXPECT_EQ(UtfString("left"), tree.begin()->first);
}

// Hand-written data keys polymorphic elements by their type names; the system
// writes them keyed by the element type with the derived type as the value.
TEST(TextSerializerTest, PolymorphicValuesByTypeNameReadWriteAndReadBack)
{
    Records records;
    const std::string handWritten = VarnTest::ReadFile(TEXT_DATA + "weapons_by_type_name.kvp");
    const std::string golden = VarnTest::ReadFile(TEXT_DATA + "weapons_written.kvp");
    ASSERT_FALSE(handWritten.empty());
    ASSERT_FALSE(golden.empty());

    Arsenal read;
    ASSERT_TRUE(ReadText(handWritten, records.arsenal, &read));
    EXPECT_EQ("InstantWeaponDef(1,2.5)", Describe(read.raw));
    EXPECT_EQ("BeamWeaponDef(2,red)", Describe(read.shared.get()));
    EXPECT_EQ("WeaponDef(3)", Describe(read.owned.get()));
    ASSERT_EQ(2u, read.rawList.size());
    EXPECT_EQ("BeamWeaponDef(0,blue)", Describe(read.rawList[0]));
    EXPECT_EQ("InstantWeaponDef(4,0)", Describe(read.rawList[1]));
    ASSERT_EQ(3u, read.sharedList.size());
    EXPECT_EQ("InstantWeaponDef(0,7)", Describe(read.sharedList[0].get()));
    EXPECT_EQ("WeaponDef(5)", Describe(read.sharedList[1].get()));
    EXPECT_EQ("BeamWeaponDef(6,)", Describe(read.sharedList[2].get()));
    ASSERT_EQ(1u, read.ownedList.size());
    EXPECT_EQ("BeamWeaponDef(8,green)", Describe(read.ownedList[0].get()));
    ASSERT_EQ(1u, read.values.size());
    EXPECT_EQ("WeaponDef(9)", Describe(&read.values[0]));
    ASSERT_EQ(2u, read.timers.size());
    EXPECT_EQ(0.5f, read.timers[1].timePassed);
    EXPECT_EQ((Varn::Set<int32_t>{-1, 4, 10}), read.ids);
    ASSERT_EQ(2u, read.named.size());
    EXPECT_EQ(2.0, read.named.at(UtfString("slow")).timeLimit);

    const std::string written = WriteText(records.arsenal, &read);
    EXPECT_EQ(golden, written);

    Arsenal again;
    ASSERT_TRUE(ReadText(written, records.arsenal, &again));
    EXPECT_EQ(Describe(read.raw), Describe(again.raw));
    EXPECT_EQ(Describe(read.sharedList[2].get()), Describe(again.sharedList[2].get()));
    EXPECT_EQ(golden, WriteText(records.arsenal, &again));
}

TEST(TextSerializerTest, NullPointersStayNullAndPresentNodesMakeObjects)
{
    Records records;
    Arsenal empty;
    const std::string text = WriteText(records.arsenal, &empty);
    EXPECT_EQ(std::string::npos, text.find("_weapon")) << text;

    Arsenal read;
    ASSERT_TRUE(ReadText(text, records.arsenal, &read));
    EXPECT_EQ(nullptr, read.raw);
    EXPECT_EQ(nullptr, read.shared.get());
    EXPECT_EQ(nullptr, read.owned.get());

    // A node that is present, even empty, gives each kind of pointer a new default object.
    Arsenal filled;
    ASSERT_TRUE(
        ReadText("Weapon\n{\n\traw_weapon\n\tshared_weapon\n\towned_weapon\n}\n", records.arsenal, &filled));
    EXPECT_EQ("WeaponDef(0)", Describe(filled.raw));
    EXPECT_EQ("WeaponDef(0)", Describe(filled.shared.get()));
    EXPECT_EQ("WeaponDef(0)", Describe(filled.owned.get()));

    // Without a node the held object stays the very same one.
    Arsenal kept;
    kept.shared = SharedPtr<WeaponDef>(NewInCore<InstantWeaponDef>(), Varn::AllocatorCore::Instance());
    WeaponDef* before = kept.shared.get();
    ASSERT_TRUE(ReadText("Weapon\n{\n}\n", records.arsenal, &kept));
    EXPECT_EQ(before, kept.shared.get());
}

TEST(TextSerializerTest, BadTypeNamesFailWithoutTouchingTheValue)
{
    Records records;
    struct Case
    {
        const char* text;
        const char* errorStart; // null: reading succeeds
    };
    const Case cases[] = {
        {"Weapon\n{\n\traw_weapon \"LaserWeaponDef\"\n}\n",
         "Unknown type name 'LaserWeaponDef' for field: raw_weapon"
         "\nSerialization error, field name: raw_weapon, type name: WeaponDef"},
        {"Weapon\n{\n\towned_list\n\t{\n\t\tWeaponDef \"Nope\"\n\t}\n}\n",
         "Unknown type name 'Nope' for field: WeaponDef"},
        // A registered type that is not a weapon.
        {"Weapon\n{\n\tshared_weapon \"Timer\"\n}\n", ""},
        // A weapon held in place cannot become a derived kind.
        {"Weapon\n{\n\tvalues\n\t{\n\t\tInstantWeaponDef\n\t}\n}\n", ""},
        // A non-polymorphic record ignores a value, and a free key is read as the element type.
        {"Weapon\n{\n\ttimers\n\t{\n\t\tTimer "
         "\"junk\"\n\t}\n\towned_list\n\t{\n\t\tentry\n\t\tTimer\n\t}\n}\n",
         nullptr},
    };
    for (const Case& c : cases)
    {
        Arsenal arsenal;
        const SerializeResult result = ReadResult(c.text, records.arsenal, &arsenal);
        if (c.errorStart == nullptr)
        {
            EXPECT_TRUE(result.m_ok) << c.text << result.m_error.c_str();
            continue;
        }
        EXPECT_FALSE(result.m_ok) << c.text;
        EXPECT_EQ(0u, result.m_error.find(c.errorStart)) << result.m_error.c_str();
        EXPECT_EQ(nullptr, arsenal.raw);
        EXPECT_EQ(nullptr, arsenal.shared.get());
    }

    // Through the entry point: the failure is a false result.
    Arsenal arsenal;
    EXPECT_FALSE(ReadText("Weapon\n{\n\traw_weapon \"LaserWeaponDef\"\n}\n", records.arsenal, &arsenal));
    Arsenal freeKeys;
    ASSERT_TRUE(ReadText(cases[4].text, records.arsenal, &freeKeys));
    ASSERT_EQ(2u, freeKeys.ownedList.size());
    EXPECT_EQ("WeaponDef(0)", Describe(freeKeys.ownedList[1].get()));
}

// ---- Streams ----

TEST(TextSerializerTest, FirstBlockOnlyLeavesTheSecondBlockInTheStream)
{
    Records records;
    const std::string text = VarnTest::ReadFile(TEXT_DATA + "two_blocks.kvp");
    ASSERT_FALSE(text.empty());

    MemoryStream stream;
    Fill(stream, text);
    {
        TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
        Timer first;
        Timer second;
        second.timePassed = -1.0f;
        ASSERT_TRUE(reader.Serialize(records.timer, &first));
        ASSERT_TRUE(reader.Serialize(records.timer, &second));
        EXPECT_EQ(1.5f, first.timePassed);
        EXPECT_EQ(-1.0f, second.timePassed);
    }
    // The stream stands right behind the first block: the next reader gets the second.
    {
        TextSerializer reader(stream, Varn::Serializer::MODE_READ, true);
        Timer second;
        ASSERT_TRUE(reader.Serialize(records.timer, &second));
        EXPECT_EQ(2.5f, second.timePassed);
    }

    stream.Seek(0, 0);
    TextSerializer whole(stream, Varn::Serializer::MODE_READ, false);
    Timer first;
    Timer second;
    ASSERT_TRUE(whole.Serialize(records.timer, &first));
    ASSERT_TRUE(whole.Serialize(records.timer, &second));
    EXPECT_EQ(1.5f, first.timePassed);
    EXPECT_EQ(2.5f, second.timePassed);
}

// Above 128 KiB the text is parsed from the stream itself instead of a copy.
TEST(TextSerializerTest, LargeTextsReadTheSameFromTheStream)
{
    Records records;
    Samples written;
    for (int32_t i = 0; i < 20000; ++i)
        written.counts.push_back(i * 7 - 5000);
    const std::string text = WriteText(records.samples, &written);
    ASSERT_GT(text.size(), static_cast<size_t>(TextSerializer::IN_MEMORY_PARSE_LIMIT));

    for (bool firstBlockOnly : {false, true})
    {
        Samples read;
        ASSERT_TRUE(ReadText(text, records.samples, &read, firstBlockOnly));
        EXPECT_EQ(written.counts, read.counts);
    }
}

TEST(TextSerializerTest, MalformedTextGivesWhatCouldBeRead)
{
    Records records;
    Timer timer;
    timer.timeLimit = 4.0;
    // The reader reports the stray brace and the missing one; the values before them still arrive.
    EXPECT_TRUE(ReadText("}\nTimer\n{\n\ttime_passed \"3\"\n", records.timer, &timer, false));
    EXPECT_EQ(3.0f, timer.timePassed);
    EXPECT_EQ(4.0, timer.timeLimit);
}
} // namespace
