// Type descriptors as the serializers see them: ids against their fixture,
// the built-in types, the compound flag, base links, small-vector accessors,
// pointer holders, and the serialized form of interned names.
#include <gtest/gtest.h>

#include "support/TestEnv.h"

#include "support/TestPaths.h"
#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/StringTypeRegistration.h"
#include "varn/serialization/TypeRegistry.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Varn::TypeDesc;
using Varn::TypeRegistry;
using Varn::UtfString;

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

struct Inner
{
    VARN_TYPE_NAME("SerialTestInner")
    int16_t a = 0;
};

// Lines of a fixture without its comments: each split at its first blank
// (at its last one when lastBlank is set).
std::vector<std::pair<std::string, std::string>> FixtureLines(const char* name, bool lastBlank = false)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream text(VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR "/serialization/") + name));
    std::string line;
    while (std::getline(text, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t blank = lastBlank ? line.rfind(' ') : line.find(' ');
        lines.emplace_back(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
    }
    return lines;
}

TEST(TypeRegistryDescTest, IdsAreTheSignExtendingHashesOfTheFixture)
{
    const auto lines = FixtureLines("type_ids.txt");
    ASSERT_EQ(8u, lines.size());
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.second);
        EXPECT_EQ(std::stoul(line.first, nullptr, 16), Varn::HashString(line.second.c_str()));
    }
    const TypeRegistry& registry = TypeRegistry::Get();
    EXPECT_EQ(0x6491FA92u, Varn::GetTypeId<int8_t>());
    EXPECT_EQ(0xA84C031Du, Varn::GetTypeId<char>());
    EXPECT_EQ(0x95E97E5Eu, Varn::GetTypeId<int>());
    EXPECT_EQ(0x604F4858u, Varn::GetTypeId<UtfString>());
    EXPECT_EQ(0x8F788E00u, Varn::GetTypeId<Varn::BinarySerializer>());
    EXPECT_STREQ("String", registry.Find(0x604F4858u)->m_name);
}

TEST(TypeRegistryDescTest, ANewRegistryHoldsTheBuiltInTypesOfTheFixture)
{
    const auto lines = FixtureLines("builtin_types.txt", true);
    ASSERT_EQ(13u, lines.size());
    TypeRegistry registry;
    EXPECT_EQ(lines.size(), registry.GetTypes().size());
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.first);
        const TypeDesc* desc = registry.Find(Varn::HashString(line.first.c_str()));
        ASSERT_NE(nullptr, desc);
        EXPECT_EQ(std::stoull(line.second), desc->m_size);
        EXPECT_EQ(0u, desc->m_flags);
    }
    EXPECT_EQ(registry.Find(Varn::HashString("char")), registry.GetOrRegister<char>());
}

TEST(TypeRegistryDescTest, TheCompoundFlagFollowsTheFields)
{
    TypeRegistry registry;
    TypeDesc* inner = registry.GetOrRegister<Inner>();
    EXPECT_EQ(0u, inner->m_flags & Varn::TYPE_COMPOUND);
    inner->AddField("a", &Inner::a);
    EXPECT_EQ(0u, inner->m_flags & Varn::TYPE_COMPOUND); // adding a field alone does not set it
    inner->UpdateCompoundFlag();
    EXPECT_EQ(Varn::TYPE_COMPOUND, inner->m_flags & Varn::TYPE_COMPOUND);

    // Add and GetOrRegister set it on the stored descriptor.
    TypeRegistry other;
    TypeDesc* stored = other.GetOrRegister<Inner>();
    stored->AddField("a", &Inner::a);
    EXPECT_EQ(Varn::TYPE_COMPOUND, other.GetOrRegister<Inner>()->m_flags & Varn::TYPE_COMPOUND);
}

TEST(TypeRegistryDescTest, ADerivedTypeRegisteredFirstCreatesAndMarksItsBase)
{
    TypeRegistry registry;
    TypeDesc* circle = registry.GetOrRegisterDerived<Circle, Shape>();
    const TypeDesc* shape = registry.Find(Varn::GetTypeId<Shape>());
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(shape, circle->m_base);
    EXPECT_EQ(Varn::TYPE_POLYMORPHIC_BASE, shape->m_flags & Varn::TYPE_POLYMORPHIC_BASE);
    EXPECT_TRUE(circle->ChainHasFlag(Varn::TYPE_SELF_AWARE));
    EXPECT_FALSE(shape->ChainHasFlag(Varn::TYPE_SELF_AWARE));
}

TEST(TypeRegistryDescTest, SmallVectorsHaveTheirOwnAccessor)
{
    TypeRegistry registry;
    using Small = Varn::SmallVector<int, 2>;
    const TypeDesc* desc = registry.GetOrRegister<Small>();
    EXPECT_STREQ("SmallVector_int0", desc->m_name);
    ASSERT_NE(nullptr, dynamic_cast<const Varn::SmallVectorAccessor<Small>*>(desc->m_accessor.get()));
    const Varn::ContainerAccessor& accessor = *desc->m_accessor;
    EXPECT_EQ(registry.GetOrRegister<int>(), accessor.m_elementType);
    Small values;
    for (int value : {4, 5, 6})
    {
        int element = value;
        accessor.Add(&values, &element);
    }
    EXPECT_EQ(3u, accessor.GetCount(&values));
    EXPECT_EQ(6, *static_cast<const int*>(accessor.GetAt(&values, 2)));
    accessor.Clear(&values);
    EXPECT_EQ(0u, accessor.GetCount(&values));
}

TEST(TypeRegistryDescTest, HolderFunctionsReadAndEmptyEveryPointerKind)
{
    TypeRegistry registry;
    const TypeDesc* shape = registry.GetOrRegister<Shape>();

    void* memory = Varn::AllocatorCore::Instance()->Allocate(sizeof(Circle));
    Shape* raw = ::new (memory) Circle();
    EXPECT_EQ(raw, shape->m_holder(&raw, Varn::HoldingKind::RAW_POINTER, Varn::HOLDER_GET));
    EXPECT_EQ(nullptr, shape->m_holder(&raw, Varn::HoldingKind::RAW_POINTER, Varn::HOLDER_RELEASE));
    EXPECT_EQ(nullptr, raw); // destroyed and freed (the sanitizer build sees a leak otherwise)

    Varn::SharedPtr<Shape> shared(new Circle(), Varn::AllocatorCore::Instance());
    EXPECT_EQ(shared.get(), shape->m_holder(&shared, Varn::HoldingKind::SHARED_PTR, Varn::HOLDER_GET));
    shape->m_holder(&shared, Varn::HoldingKind::SHARED_PTR, Varn::HOLDER_RELEASE);
    EXPECT_EQ(nullptr, shared.get());

    Varn::IntrusivePtr<Shape> intrusive(new Circle());
    Varn::IntrusivePtr<Shape> second = intrusive;
    EXPECT_EQ(2, intrusive->GetRefCount());
    shape->m_holder(&intrusive, Varn::HoldingKind::INTRUSIVE_PTR, Varn::HOLDER_RELEASE);
    EXPECT_EQ(nullptr, intrusive.get());
    EXPECT_EQ(1, second->GetRefCount());

    // Objects answer their dynamic type through the descriptor of their static one.
    Circle circle;
    EXPECT_EQ(Varn::GetTypeId<Circle>(), shape->m_asSelfAware(&circle)->GetTypeId());
    Inner inner;
    EXPECT_EQ(nullptr, registry.GetOrRegister<Inner>()->m_asSelfAware(&inner));
}

// A serializer over named texts, standing for a text medium.
class NamedTextSerializer : public Varn::Serializer
{
public:
    using Serializer::SerializeValue;
    explicit NamedTextSerializer(uint32_t mode) : Serializer(mode) {}
    const char* GetTypeName() const override { return "NamedTextSerializer"; }
    uint32_t GetTypeId() const override { return Varn::HashString("NamedTextSerializer"); }
    bool SerializeTypeHash(const char*, uint32_t, uint32_t&, bool) override { return true; }
    void EndObject(const char*) override {}
    Varn::SerializeResult SerializeBasic(const TypeDesc* type, const char* name, void* value) override
    {
        if (type->m_id != Varn::GetTypeId<UtfString>())
            return Varn::SerializeResult::Failure("not a text");
        UtfString& text = *static_cast<UtfString*>(value);
        if (IsWriting())
            m_texts[name] = text.c_str();
        else if (m_texts.count(name) != 0)
            text = m_texts[name].c_str();
        return Varn::SerializeResult::Success();
    }
    Varn::SerializeResult SerializeCount(size_t&) override { return Varn::SerializeResult::Success(); }

    std::map<std::string, std::string> m_texts;
};

TEST(TypeRegistryDescTest, InternedNamesAreTextsInTextMediaAndHashesInBinary)
{
    const TypeDesc* desc = TypeRegistry::Get().Find(Varn::GetTypeId<Varn::IdString>());
    ASSERT_NE(nullptr, desc);
    EXPECT_EQ(Varn::TYPE_INLINE, desc->m_flags & Varn::TYPE_INLINE);
    EXPECT_EQ(&Varn::SerializeIdString, desc->m_customFunction);

    NamedTextSerializer writer(Varn::Serializer::MODE_WRITE);
    Varn::IdString laser("tower_laser");
    Varn::IdString none;
    EXPECT_TRUE(writer.SerializeValue("blueprint", laser));
    EXPECT_TRUE(writer.SerializeValue("empty", none));
    EXPECT_EQ("tower_laser", writer.m_texts["blueprint"]);
    EXPECT_EQ("", writer.m_texts["empty"]);

    NamedTextSerializer reader(Varn::Serializer::MODE_READ);
    reader.m_texts = writer.m_texts;
    reader.m_texts["fresh"] = "never_seen_before";
    Varn::IdString read("old"), cleared("old"), missing("old"), fresh;
    EXPECT_TRUE(reader.SerializeValue("blueprint", read));
    EXPECT_TRUE(reader.SerializeValue("empty", cleared));
    EXPECT_TRUE(reader.SerializeValue("absent", missing));
    EXPECT_TRUE(reader.SerializeValue("fresh", fresh));
    EXPECT_EQ(laser.GetValue(), read.GetValue());
    // Written empty, read back empty; not written at all, left alone.
    EXPECT_EQ(0u, cleared.GetValue());
    EXPECT_EQ(Varn::HashString("old"), missing.GetValue());
    EXPECT_STREQ("never_seen_before", fresh.GetString());
}
} // namespace
