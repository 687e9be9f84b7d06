// Registered type names, composed container names and type ids.
#include <gtest/gtest.h>

#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/RegisteredTypeNames.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeId.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
struct Statistics
{
    VARN_TYPE_NAME("Statistics")
    int kills = 0;
};
struct Behaviour : Varn::RefCounter
{
    VARN_TYPE_NAME("Behaviour")
};
struct Behavior
{
    VARN_TYPE_NAME("Behavior")
};
struct Turret
{
    VARN_TYPE_NAME("Turret")
};
struct ChunkDesc
{
    VARN_TYPE_NAME("ChunkDesc")
    bool operator<(const ChunkDesc&) const { return false; }
};
struct SpaceshipParams
{
    VARN_TYPE_NAME("SpaceshipParams")
};
// Derives from a named record without declaring a name of its own.
struct StatisticsVariant : Statistics
{
    int extra = 0;
};
enum InputCode : int32_t
{
    INPUT_NONE = 0,
};

using StringToUint = Varn::Map<Varn::UtfString, unsigned int>;

TEST(TypeIdTest, IdsOfBuiltInAndEngineTypesAreTheHashesOfTheirNames)
{
    struct Case
    {
        uint32_t id;
        const char* name;
        uint32_t expected;
    };
    const Case cases[] = {
        {Varn::GetTypeId<Varn::Math::Vector3<float>>(), Varn::TypeName<Varn::Math::Vector3<float>>(),
         0x840071C3u},
        {Varn::GetTypeId<int8_t>(), Varn::TypeName<int8_t>(), 0x6491FA92u},
        {Varn::GetTypeId<char>(), Varn::TypeName<char>(), 0xA84C031Du},
        {Varn::GetTypeId<double>(), Varn::TypeName<double>(), 0xA0EB0F08u},
        {Varn::GetTypeId<long long>(), Varn::TypeName<long long>(), 0x63BC72A7u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.id);
        EXPECT_EQ(HashString(c.name), c.id);
    }
}

TEST(TypeIdTest, BuiltInTypesCarryTheEngineNamesWhateverThePlatformCallsThem)
{
    struct Case
    {
        const char* actual;
        const char* expected;
    };
    const Case cases[] = {
        {Varn::TypeName<bool>(), "bool"},
        {Varn::TypeName<signed char>(), "int8"},
        {Varn::TypeName<int8_t>(), "int8"},
        {Varn::TypeName<uint8_t>(), "unsigned char"},
        {Varn::TypeName<int16_t>(), "short"},
        {Varn::TypeName<uint16_t>(), "unsigned short"},
        {Varn::TypeName<Varn::WChar>(), "WChar"},
        {Varn::TypeName<int32_t>(), "int"},
        {Varn::TypeName<uint32_t>(), "unsigned int"},
        {Varn::TypeName<long long>(), "long long"},
        {Varn::TypeName<int64_t>(), "long long"},
        {Varn::TypeName<unsigned long long>(), "unsigned long long"},
        {Varn::TypeName<uint64_t>(), "unsigned long long"},
        {Varn::TypeName<float>(), "float"},
        {Varn::TypeName<const double>(), "double"},
        {Varn::TypeName<Varn::UtfString>(), "String"},
        {Varn::TypeName<Varn::NarrowString>(), "NarrowString"},
        {Varn::TypeName<Varn::WideString>(), "WideString"},
        {Varn::TypeName<Varn::IdString>(), "IdString"},
        {Varn::TypeName<Varn::Math::Vector2<float>>(), "Vector2"},
        {Varn::TypeName<Varn::Math::Vector4<float>>(), "Vector4"},
        {Varn::TypeName<Varn::Math::Quaternion<float>>(), "Quaternion"},
        {Varn::TypeName<Varn::Math::Aabb<float>>(), "Aabb"},
        {Varn::TypeName<InputCode>(), "int"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, c.actual);
    // The wide character is 16 bits wide, as in the engine's files and hashes.
    EXPECT_EQ(2u, sizeof(Varn::WChar));
    EXPECT_EQ(Varn::GetTypeId<long long>(), Varn::GetTypeId<int64_t>());
    EXPECT_EQ(Varn::GetTypeId<int>(), Varn::GetTypeId<InputCode>());
}

TEST(TypeIdTest, ContainerNamesAreComposedFromElementNamesAndHoldingKinds)
{
    struct Case
    {
        const char* actual;
        const char* expected;
    };
    const Case cases[] = {
        {Varn::TypeName<Varn::Vector<int>>(), "Vector_int0"},
        {Varn::TypeName<Varn::Vector<InputCode>>(), "Vector_int0"},
        {Varn::TypeName<Varn::Vector<Statistics*>>(), "Vector_Statistics1"},
        {Varn::TypeName<Varn::Vector<Statistics>>(), "Vector_Statistics0"},
        {Varn::TypeName<Varn::Vector<Varn::SharedPtr<Turret>>>(), "Vector_Turret2"},
        {Varn::TypeName<Varn::Vector<Varn::IntrusivePtr<Behaviour>>>(), "Vector_Behaviour3"},
        {Varn::TypeName<Varn::Vector<Behavior>>(), "Vector_Behavior0"},
        {Varn::TypeName<Varn::Vector<Varn::IdString>>(), "Vector_IdString0"},
        {Varn::TypeName<Varn::SmallVector<int, 4>>(), "SmallVector_int0"},
        {Varn::TypeName<Varn::SmallVector<int, 16>>(), "SmallVector_int0"},
        {Varn::TypeName<Varn::Set<ChunkDesc>>(), "Set_ChunkDesc0"},
        {Varn::TypeName<Varn::Map<Varn::UtfString, SpaceshipParams>>(), "Map_String0SpaceshipParams0"},
        {Varn::TypeName<Varn::Map<unsigned int, bool>>(), "Map_unsigned int0bool0"},
        {Varn::TypeName<Varn::UnorderedMap<Varn::IdString, float>>(), "UnorderedMap_IdString0float0"},
        {Varn::TypeName<Varn::UnorderedMap<Varn::IdString, Varn::Math::Aabb<float>>>(),
         "UnorderedMap_IdString0Aabb0"},
        {Varn::TypeName<Varn::map_pair_type_registrar<Varn::UtfString, SpaceshipParams>>(),
         "Pair_String0_SpaceshipParams0"},
        {Varn::TypeName<Varn::map_pair_type_registrar<Varn::IdString, Varn::Math::Aabb<float>>>(),
         "Pair_IdString0_Aabb0"},
        {Varn::TypeName<Varn::map_pair_type_registrar<Varn::UtfString, StringToUint>>(),
         "Pair_String0_Map_String0unsigned int00"},
        {Varn::TypeName<
             Varn::map_pair_type_registrar<Varn::UtfString, Varn::Map<Varn::UtfString, StringToUint>>>(),
         "Pair_String0_Map_String0Map_String0unsigned int000"},
        {Varn::TypeName<Varn::Map<int, Varn::Map<int, Varn::Vector<int>>>>(),
         "Map_int0Map_int0Vector_int000"},
        {Varn::ElementTypeName<StringToUint>().c_str(), "Map_String0unsigned int00"},
        {Varn::ElementTypeName<Varn::IntrusivePtr<Behaviour>>().c_str(), "Behaviour3"},
        {Varn::ElementTypeName<Statistics*>().c_str(), "Statistics1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, c.actual);

    // Equal names, equal ids; a digit or a letter apart, different ids.
    EXPECT_EQ(Varn::GetTypeId<Varn::Vector<int>>(), Varn::GetTypeId<Varn::Vector<InputCode>>());
    const uint32_t smallVectorId = Varn::GetTypeId<Varn::SmallVector<int, 4>>();
    EXPECT_EQ(smallVectorId, (Varn::GetTypeId<Varn::SmallVector<int, 16>>()));
    EXPECT_NE(Varn::GetTypeId<Varn::Vector<Statistics*>>(), Varn::GetTypeId<Varn::Vector<Statistics>>());
    EXPECT_NE(Varn::GetTypeId<Behaviour>(), Varn::GetTypeId<Behavior>());
    EXPECT_EQ(HashString("Vector_Behaviour3"),
              Varn::GetTypeId<Varn::Vector<Varn::IntrusivePtr<Behaviour>>>());
    // The composed names the engine lists are in the table of registered names.
    EXPECT_TRUE(Varn::IsRegisteredTypeName(Varn::TypeName<Varn::Vector<Varn::IntrusivePtr<Behaviour>>>()));
    EXPECT_TRUE(Varn::IsRegisteredTypeName(
        Varn::TypeName<
            Varn::map_pair_type_registrar<Varn::UtfString, Varn::Map<Varn::UtfString, StringToUint>>>()));
}

TEST(TypeIdTest, ComposedNamesStayAtTheSameAddress)
{
    const char* first = Varn::TypeName<Varn::Vector<Statistics*>>();
    EXPECT_EQ(first, Varn::TypeName<Varn::Vector<Statistics*>>());
    EXPECT_EQ(&Varn::ElementTypeName<Statistics*>(), &Varn::ElementTypeName<Statistics*>());
}

TEST(TypeIdTest, ClassesWithoutANameOfTheirOwnCarryTheirBasesName)
{
    EXPECT_STREQ("Statistics", Varn::TypeName<StatisticsVariant>());
    EXPECT_EQ(Varn::GetTypeId<Statistics>(), Varn::GetTypeId<StatisticsVariant>());
}

// Routing-style classes: a base that answers its name, a class that overrides
// the pair, and one that does not.
struct TestMessage : Varn::SelfAwareType
{
    VARN_SELF_AWARE_TYPE("Message")
};
struct TestImpactMsg : TestMessage
{
    VARN_SELF_AWARE_TYPE("ImpactMsg")
};
struct TestQuietMsg : TestMessage
{
};

TEST(TypeIdTest, SelfAwareObjectsAnswerTheNameAndIdOfTheClassThatDeclaredThem)
{
    TestImpactMsg impact;
    TestQuietMsg quiet;
    const Varn::SelfAwareType& asImpact = impact;
    const Varn::SelfAwareType& asQuiet = quiet;
    EXPECT_STREQ("ImpactMsg", asImpact.GetTypeName());
    EXPECT_EQ(HashString("ImpactMsg"), asImpact.GetTypeId());
    EXPECT_EQ(Varn::GetTypeId<TestImpactMsg>(), asImpact.GetTypeId());
    EXPECT_STREQ("Message", asQuiet.GetTypeName());
    EXPECT_EQ(HashString("Message"), asQuiet.GetTypeId());
    EXPECT_EQ(Varn::GetTypeId<TestQuietMsg>(), asQuiet.GetTypeId());
}

// A type whose name function counts its calls.
struct CountedName
{
    static std::atomic<int> calls;
    static const char* GetStaticTypeName()
    {
        calls.fetch_add(1);
        // Keeps the first callers inside the computation while the others arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return "CountedName";
    }
};
std::atomic<int> CountedName::calls{0};

TEST(TypeIdTest, ConcurrentFirstCallsHashTheNameOnceAndAgree)
{
    constexpr int THREADS = 8;
    std::atomic<int> ready{0};
    std::vector<uint32_t> ids(THREADS, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                ready.fetch_add(1);
                while (ready.load() < THREADS)
                    std::this_thread::yield();
                ids[i] = Varn::GetTypeId<CountedName>();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (uint32_t id : ids)
        EXPECT_EQ(HashString("CountedName"), id);
    EXPECT_EQ(1, CountedName::calls.load());
}

TEST(TypeIdTest, RegisteredNamesHaveDistinctIdsThatAreTheirHashes)
{
    std::set<std::string> names;
    std::unordered_map<uint32_t, std::string> byId;
    for (const Varn::RegisteredTypeName& entry : Varn::REGISTERED_TYPE_NAMES)
    {
        EXPECT_EQ(HashString(entry.name), entry.id) << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice: " << entry.name;
        const auto inserted = byId.emplace(entry.id, entry.name);
        EXPECT_TRUE(inserted.second) << entry.name << " and " << inserted.first->second << " share an id";
    }

    // Letter for letter, misspellings included; "Behavior" and "Behaviour" are two types.
    const char* const mustBeListed[] = {"ActiveSpacehipLaserArmorEvent",
                                        "GravityHoleTiggeredEvent",
                                        "DeactiveSpacehipLaserArmorEvent",
                                        "Behavior",
                                        "Behaviour",
                                        "Node",
                                        "Pair_String0_Map_String0Map_String0unsigned int000",
                                        "Vector3",
                                        "WChar"};
    for (const char* name : mustBeListed)
        EXPECT_TRUE(Varn::IsRegisteredTypeName(name)) << name;
    EXPECT_FALSE(Varn::IsRegisteredTypeName("ActiveSpaceshipLaserArmorEvent"));
    EXPECT_FALSE(Varn::IsRegisteredTypeName("vector3"));
    EXPECT_EQ(0x840071C3u, Varn::FindRegisteredTypeName("Vector3")->id);
}
} // namespace
