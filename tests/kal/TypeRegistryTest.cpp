// The type registry: built-in types, descriptors and their callbacks,
// get-or-register, container accessors, the string compares and the refusal
// to let two types share one id.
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
#include "varn/serialization/TypeRegistry.h"

#include <sys/resource.h>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <utility>

namespace
{
using Varn::TypeDesc;
using Varn::TypeRegistry;

const Varn::ConstructFunction EMPTY_CONSTRUCT = &TypeRegistry::EmptyCallback;
const Varn::CopyFunction EMPTY_COPY = &TypeRegistry::EmptyCallback;
const Varn::MakeIntrusiveFunction EMPTY_MAKE_INTRUSIVE = &TypeRegistry::EmptyCallback;

void NoCoreFiles()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// Raw storage for one value, filled with a marker byte.
template <class T>
struct Storage
{
    alignas(T) unsigned char bytes[sizeof(T)];
    explicit Storage(unsigned char fill = 0xCD) { std::memset(bytes, fill, sizeof(bytes)); }
    T& Get() { return *reinterpret_cast<T*>(bytes); }
    void* Address() { return bytes; }
};

struct Progress
{
    VARN_TYPE_NAME("Progress")
    float value = 2.5f;
    int32_t steps = 3;
};

struct GravityCharge
{
    VARN_TYPE_NAME("GravityCharge")
    static int destroyed;
    Varn::UtfString label = "charge";
    ~GravityCharge() { ++destroyed; }
};
int GravityCharge::destroyed = 0;

struct Behavior
{
    VARN_TYPE_NAME("Behavior")
    virtual ~Behavior() = default;
    virtual int Kind() const { return 1; }
    int weight = 4;
};

struct Behaviour : Varn::RefCounter
{
    VARN_TYPE_NAME("Behaviour")
    int power = 7;
};

struct TarvikBehaviour : Behaviour
{
    VARN_TYPE_NAME("TarvikBehaviour")
    float range = 1.0f;
};

struct SpaceshipParams
{
    VARN_TYPE_NAME("SpaceshipParams")
    float speed = 0.0f;
};

struct ChunkDesc
{
    VARN_TYPE_NAME("ChunkDesc")
    int32_t index = 0;
    bool operator<(const ChunkDesc& other) const { return index < other.index; }
};

// Counts how often its registered name is asked for.
struct BuildProbe
{
    static int nameCalls;
    static const char* GetStaticTypeName()
    {
        ++nameCalls;
        return "BuildProbe";
    }
    int32_t value = 0;
};
int BuildProbe::nameCalls = 0;

// Registers itself again while its descriptor is being built.
struct NestProbe
{
    static TypeRegistry* nestInto;
    static TypeDesc* inner;
    static const char* GetStaticTypeName()
    {
        if (nestInto != nullptr)
        {
            TypeRegistry* registry = nestInto;
            nestInto = nullptr;
            inner = registry->GetOrRegister<NestProbe>();
        }
        return "NestProbe";
    }
    int32_t value = 0;
};
TypeRegistry* NestProbe::nestInto = nullptr;
TypeDesc* NestProbe::inner = nullptr;

// Two different types under one name.
struct SmallNode
{
    VARN_TYPE_NAME("Node")
    int32_t a = 0;
};
struct LargeNode
{
    VARN_TYPE_NAME("Node")
    double a[4] = {};
};

// Registers count more types, each under a name and id of its own, through
// the registry's Add as GetOrRegister does. names keeps the names' text (the
// descriptors point at it): it must outlive the registry.
void RegisterMany(TypeRegistry& registry, std::deque<std::string>& names, int count)
{
    for (int n = 0; n < count; ++n)
    {
        names.push_back("ManyProbe" + std::to_string(n));
        const char* name = names.back().c_str();
        TypeDesc desc(&registry, Varn::TypeIdentity{HashString(name), name}, sizeof(Progress),
                      &TypeRegistry::ConstructAt<Progress>, &TypeRegistry::MakeShared<Progress>,
                      &TypeRegistry::EmptyCallback);
        registry.Add(desc);
    }
}

TEST(TypeRegistryTest, ANewRegistryHoldsTheThirteenBuiltInTypes)
{
    TypeRegistry registry;
    struct Case
    {
        const char* name;
        uint64_t size;
    };
    const Case cases[] = {{"bool", 1},          {"char", 1},      {"int8", 1},
                          {"unsigned char", 1}, {"short", 2},     {"unsigned short", 2},
                          {"WChar", 2},         {"int", 4},       {"unsigned int", 4},
                          {"float", 4},         {"long long", 8}, {"unsigned long long", 8},
                          {"double", 8}};
    EXPECT_EQ(13u, registry.GetTypes().size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeDesc* desc = registry.Find(HashString(c.name));
        ASSERT_NE(nullptr, desc);
        EXPECT_STREQ(c.name, desc->m_name);
        EXPECT_EQ(HashString(c.name), desc->m_id);
        EXPECT_EQ(c.size, desc->m_size);
        EXPECT_EQ(&registry, desc->m_registry);
        EXPECT_TRUE(desc->m_fields.empty());
        EXPECT_EQ(nullptr, desc->m_base);
        EXPECT_EQ(nullptr, desc->m_accessor.get());
        EXPECT_EQ(0u, desc->m_flags);
        EXPECT_EQ(nullptr, desc->m_customFunction);
        EXPECT_EQ(&TypeDesc::CompareBytes, desc->m_differs);
        EXPECT_EQ(EMPTY_CONSTRUCT, desc->m_construct);
        EXPECT_EQ(EMPTY_CONSTRUCT, desc->m_destroy);
        EXPECT_EQ(EMPTY_MAKE_INTRUSIVE, desc->m_assignIntrusive);
        EXPECT_NE(EMPTY_COPY, desc->m_copy);
    }
    // Keys ascend as unsigned numbers.
    uint32_t previous = 0;
    for (const auto& entry : registry.GetTypes())
    {
        EXPECT_LE(previous, entry.first);
        EXPECT_EQ(entry.first, entry.second.m_id);
        previous = entry.first;
    }
}

TEST(TypeRegistryTest, ArithmeticCallbacksCopyButLeaveConstructedStorageAlone)
{
    TypeRegistry registry;
    const TypeDesc* ushortDesc = registry.GetOrRegister<unsigned short>();
    Storage<unsigned short> value(0xAB);
    ushortDesc->m_construct(value.Address());
    EXPECT_EQ(0xABABu, value.Get());

    const unsigned short source = 0x1234;
    ushortDesc->m_copy(value.Address(), &source);
    EXPECT_EQ(0x1234u, value.Get());
    ushortDesc->m_copy(nullptr, &source);

    const TypeDesc* wcharDesc = registry.GetOrRegister<Varn::WChar>();
    const Varn::WChar wide = u'\u00E9';
    Storage<Varn::WChar> wideCopy(0);
    wcharDesc->m_copy(wideCopy.Address(), &wide);
    EXPECT_EQ(wide, wideCopy.Get());
    wcharDesc->m_copy(nullptr, &wide);
}

TEST(TypeRegistryTest, RecordCallbacksFollowTheKindOfType)
{
    TypeRegistry registry;

    // Trivially destructible record: default constructor, copy constructor, nothing to destroy.
    const TypeDesc* progress = registry.GetOrRegister<Progress>();
    EXPECT_EQ(sizeof(Progress), progress->m_size);
    EXPECT_EQ(EMPTY_CONSTRUCT, progress->m_destroy);
    EXPECT_EQ(EMPTY_MAKE_INTRUSIVE, progress->m_assignIntrusive);
    Storage<Progress> made;
    progress->m_construct(made.Address());
    EXPECT_EQ(2.5f, made.Get().value);
    EXPECT_EQ(3, made.Get().steps);
    Progress source;
    source.steps = 9;
    Storage<Progress> copied;
    progress->m_copy(copied.Address(), &source);
    EXPECT_EQ(9, copied.Get().steps);
    progress->m_construct(nullptr);
    progress->m_copy(nullptr, &source);

    // A record with a destructor gets it as its destroy callback.
    const TypeDesc* charge = registry.GetOrRegister<GravityCharge>();
    EXPECT_NE(EMPTY_CONSTRUCT, charge->m_destroy);
    Storage<GravityCharge> chargeStorage;
    charge->m_construct(chargeStorage.Address());
    EXPECT_STREQ("charge", chargeStorage.Get().label.c_str());
    const int destroyedBefore = GravityCharge::destroyed;
    charge->m_destroy(chargeStorage.Address());
    EXPECT_EQ(destroyedBefore + 1, GravityCharge::destroyed);

    // Polymorphic, not reference-counted: a real object with its virtual table.
    const TypeDesc* behavior = registry.GetOrRegister<Behavior>();
    EXPECT_NE(EMPTY_CONSTRUCT, behavior->m_destroy);
    EXPECT_EQ(EMPTY_MAKE_INTRUSIVE, behavior->m_assignIntrusive);
    Storage<Behavior> behaviorStorage;
    behavior->m_construct(behaviorStorage.Address());
    EXPECT_EQ(1, behaviorStorage.Get().Kind());
    behavior->m_destroy(behaviorStorage.Address());
}

TEST(TypeRegistryTest, ReferenceCountedRecordsStartUncountedAndGainOneIntrusiveReference)
{
    TypeRegistry registry;
    const TypeDesc* desc = registry.GetOrRegister<Behaviour>();
    const Varn::MakeIntrusiveFunction makeIntrusive = &TypeRegistry::MakeIntrusive<Behaviour>;
    EXPECT_EQ(makeIntrusive, desc->m_assignIntrusive);

    Storage<Behaviour> made;
    desc->m_construct(made.Address());
    EXPECT_EQ(0, made.Get().GetRefCount());
    desc->m_destroy(made.Address());

    Varn::IntrusivePtr<Behaviour> source(new Behaviour);
    Varn::IntrusivePtr<Behaviour> second = source;
    source->power = 11;
    Storage<Behaviour> copied;
    desc->m_copy(copied.Address(), source.get());
    EXPECT_EQ(0, copied.Get().GetRefCount());
    EXPECT_EQ(11, copied.Get().power);
    EXPECT_EQ(2, source->GetRefCount());
    desc->m_destroy(copied.Address());

    // make-intrusive adds exactly one reference; the pointer's release frees the object.
    Behaviour* object = new Behaviour;
    Storage<Varn::IntrusivePtr<Behaviour>> holder;
    desc->m_assignIntrusive(holder.Address(), object);
    EXPECT_EQ(object, holder.Get().get());
    EXPECT_EQ(1, object->GetRefCount());
    holder.Get().~IntrusivePtr();
}

TEST(TypeRegistryTest, MakeSharedHandsTheObjectToTheDefaultAllocator)
{
    TypeRegistry registry;
    const TypeDesc* desc = registry.GetOrRegister<GravityCharge>();
    void* memory = Varn::AllocatorCore::Instance()->Allocate(desc->m_size);
    ASSERT_NE(nullptr, memory);
    desc->m_construct(memory);

    const int destroyedBefore = GravityCharge::destroyed;
    Storage<Varn::SharedPtr<GravityCharge>> holder;
    desc->m_makeShared(holder.Address(), memory);
    {
        Varn::SharedPtr<GravityCharge>& shared = holder.Get();
        EXPECT_EQ(memory, shared.get());
        EXPECT_EQ(Varn::AllocatorCore::Instance(), shared.GetCore());
        Varn::SharedPtr<GravityCharge> another = shared;
        EXPECT_EQ(2, another.UseCount());
        shared.~SharedPtr();
        EXPECT_EQ(destroyedBefore, GravityCharge::destroyed);
    }
    // The last reference went with the copy.
    EXPECT_EQ(destroyedBefore + 1, GravityCharge::destroyed);
}

TEST(TypeRegistryTest, MathValuesConstructToTheirDefaults)
{
    TypeRegistry registry;
    Storage<Varn::Math::Vector3<float>> vector3;
    registry.GetOrRegister<Varn::Math::Vector3<float>>()->m_construct(vector3.Address());
    EXPECT_EQ(0.0f, vector3.Get().x);
    EXPECT_EQ(0.0f, vector3.Get().y);
    EXPECT_EQ(0.0f, vector3.Get().z);

    Storage<Varn::Math::Vector4<float>> vector4;
    registry.GetOrRegister<Varn::Math::Vector4<float>>()->m_construct(vector4.Address());
    EXPECT_EQ(0.0f, vector4.Get().w);

    Storage<Varn::Math::Quaternion<float>> quaternion;
    const TypeDesc* quaternionDesc = registry.GetOrRegister<Varn::Math::Quaternion<float>>();
    quaternionDesc->m_construct(quaternion.Address());
    EXPECT_EQ(1.0f, quaternion.Get().w);
    EXPECT_EQ(0.0f, quaternion.Get().x);
    EXPECT_EQ(EMPTY_CONSTRUCT, quaternionDesc->m_destroy);

    Storage<Varn::Math::Aabb<float>> box;
    registry.GetOrRegister<Varn::Math::Aabb<float>>()->m_construct(box.Address());
    EXPECT_TRUE(box.Get().IsEmpty());
    EXPECT_EQ(HashString("Vector3"), registry.GetOrRegister<Varn::Math::Vector3<float>>()->m_id);
}

TEST(TypeRegistryTest, CompareBytesComparesTheValuesBytes)
{
    TypeRegistry registry;
    const TypeDesc* desc = registry.GetOrRegister<Progress>();
    Progress a;
    Progress b;
    EXPECT_EQ(0, desc->m_differs(&a, &b, desc));
    b.steps = 4;
    EXPECT_NE(0, desc->m_differs(&a, &b, desc));
    const unsigned char low[2] = {0x01, 0x80};
    const unsigned char high[2] = {0x01, 0x7F};
    const TypeDesc* ushortDesc = registry.GetOrRegister<unsigned short>();
    EXPECT_GT(TypeDesc::CompareBytes(low, high, ushortDesc), 0);
    EXPECT_LT(TypeDesc::CompareBytes(high, low, ushortDesc), 0);
}

TEST(TypeRegistryTest, AskingTwiceReturnsTheSameDescriptorBuiltOnce)
{
    TypeRegistry registry;
    TypeDesc* first = registry.GetOrRegister<BuildProbe>();
    const int callsAfterFirst = BuildProbe::nameCalls;
    TypeDesc* second = registry.GetOrRegister<BuildProbe>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(callsAfterFirst, BuildProbe::nameCalls);
    EXPECT_EQ(14u, registry.GetTypes().size());

    // Another registry builds its own descriptor: one more build, one more name lookup.
    TypeRegistry other;
    TypeDesc* own = other.GetOrRegister<BuildProbe>();
    EXPECT_NE(first, own);
    EXPECT_EQ(callsAfterFirst + 1, BuildProbe::nameCalls);
}

TEST(TypeRegistryTest, DescriptorsStayPutWhileManyMoreAreRegistered)
{
    std::deque<std::string> names;
    TypeRegistry registry;
    TypeDesc* progress = registry.GetOrRegister<Progress>();
    progress->m_flags = 0x40;
    RegisterMany(registry, names, 120);
    EXPECT_EQ(13u + 1u + 120u, registry.GetTypes().size());
    EXPECT_EQ(progress, registry.GetOrRegister<Progress>());
    EXPECT_EQ(progress, registry.Find(HashString("Progress")));
    EXPECT_STREQ("Progress", progress->m_name);
    EXPECT_EQ(0x40u, progress->m_flags);
}

TEST(TypeRegistryTest, AnEntryMadeWhileTheTypeIsBeingBuiltIsKept)
{
    // Let the id and the check's name be computed before the nesting starts.
    TypeRegistry warmUp;
    warmUp.GetOrRegister<NestProbe>();

    TypeRegistry registry;
    NestProbe::nestInto = &registry;
    TypeDesc* outer = registry.GetOrRegister<NestProbe>();
    ASSERT_NE(nullptr, NestProbe::inner);
    EXPECT_EQ(NestProbe::inner, outer);
    EXPECT_EQ(outer, registry.Find(HashString("NestProbe")));
    EXPECT_EQ(14u, registry.GetTypes().size());
}

TEST(TypeRegistryTest, AddKeepsAnExistingEntryAndLeavesTheArgumentAsItWas)
{
    TypeRegistry registry;
    TypeDesc* stored = registry.GetOrRegister<Varn::Vector<int>>();
    const Varn::ContainerAccessor* storedAccessor = stored->m_accessor.get();

    alignas(TypeDesc) unsigned char storage[sizeof(TypeDesc)];
    TypeDesc* again =
        TypeRegistry::BuildDescriptor<Varn::Vector<int>>(reinterpret_cast<TypeDesc*>(storage), &registry);
    ASSERT_NE(nullptr, again->m_accessor.get());
    EXPECT_EQ(stored, registry.Add(*again));
    EXPECT_NE(nullptr, again->m_accessor.get());
    EXPECT_EQ(storedAccessor, stored->m_accessor.get());
    again->~TypeDesc();

    // A new id: the contents move into the registry's entry.
    TypeDesc fresh(&registry, Varn::TypeIdentity{HashString("Progress"), "Progress"}, sizeof(Progress),
                   &TypeRegistry::ConstructAt<Progress>, &TypeRegistry::MakeShared<Progress>,
                   &TypeRegistry::EmptyCallback);
    fresh.m_fields.emplace(1u, Varn::FieldDesc(&fresh, "x", stored, 0, Varn::HoldingKind::VALUE));
    TypeDesc* added = registry.Add(fresh);
    EXPECT_NE(&fresh, added);
    EXPECT_EQ(registry.Find(HashString("Progress")), added);
    ASSERT_EQ(1u, added->m_fields.size());
    EXPECT_EQ(added, added->m_fields.begin()->second.m_owner);
}

TEST(TypeRegistryTest, TypesSharingANameOfTheSameSizeShareTheDescriptor)
{
    enum InputCode : int32_t
    {
        INPUT_NONE,
    };
    TypeRegistry registry;
    EXPECT_EQ(registry.GetOrRegister<int>(), registry.GetOrRegister<InputCode>());
    EXPECT_EQ(registry.GetOrRegister<Varn::Vector<int>>(), registry.GetOrRegister<Varn::Vector<InputCode>>());
    EXPECT_EQ(registry.GetOrRegister<long long>(), registry.GetOrRegister<int64_t>());
}

TEST(TypeRegistryDeathTest, TwoTypesOfDifferentSizeCannotShareAnId)
{
    EXPECT_DEATH(
        {
            NoCoreFiles();
            TypeRegistry registry;
            registry.GetOrRegister<SmallNode>();
            registry.GetOrRegister<LargeNode>();
        },
        "Type id 0x3468032D of \"Node\" \\(size 32\\) is already registered for \"Node\" \\(size 4\\)");
}

TEST(TypeRegistryDeathTest, TwoNamesWithOneIdCannotShareADescriptor)
{
    EXPECT_DEATH(
        {
            NoCoreFiles();
            TypeRegistry registry;
            registry.GetOrRegister<Progress>();
            TypeDesc impostor(&registry, Varn::TypeIdentity{HashString("Progress"), "Impostor"},
                              sizeof(Progress), &TypeRegistry::EmptyCallback,
                              &TypeRegistry::MakeShared<Progress>, &TypeRegistry::EmptyCallback);
            registry.Add(impostor);
        },
        "of \"Impostor\" \\(size 8\\) is already registered for \"Progress\"");
}

TEST(TypeRegistryTest, VectorsRegisterTheirElementFirstWithItsHoldingKind)
{
    TypeRegistry registry;
    const TypeDesc* vector = registry.GetOrRegister<Varn::Vector<Varn::IntrusivePtr<Behaviour>>>();
    const TypeDesc* element = registry.Find(Varn::GetTypeId<Behaviour>());
    ASSERT_NE(nullptr, element);
    EXPECT_STREQ("Vector_Behaviour3", vector->m_name);
    EXPECT_EQ(HashString("Vector_Behaviour3"), vector->m_id);
    ASSERT_NE(nullptr, vector->m_accessor.get());
    EXPECT_EQ(element, vector->m_accessor->m_elementType);
    EXPECT_EQ(Varn::HoldingKind::INTRUSIVE_PTR, vector->m_accessor->m_elementHolding);
    EXPECT_EQ(Varn::AllocatorCore::Instance(), vector->m_accessor.get_deleter().GetCore());
    EXPECT_EQ(EMPTY_MAKE_INTRUSIVE, vector->m_assignIntrusive);
    EXPECT_NE(EMPTY_MAKE_INTRUSIVE, element->m_assignIntrusive);
    EXPECT_NE(EMPTY_CONSTRUCT, vector->m_destroy);

    // The vector of values is another type over the same element descriptor.
    const TypeDesc* values = registry.GetOrRegister<Varn::Vector<Behaviour>>();
    EXPECT_STREQ("Vector_Behaviour0", values->m_name);
    EXPECT_NE(vector, values);
    EXPECT_EQ(element, values->m_accessor->m_elementType);
    EXPECT_EQ(Varn::HoldingKind::VALUE, values->m_accessor->m_elementHolding);
    EXPECT_EQ(13u + 3u, registry.GetTypes().size());

    // Raw and shared pointers.
    EXPECT_EQ(Varn::HoldingKind::RAW_POINTER,
              registry.GetOrRegister<Varn::Vector<Progress*>>()->m_accessor->m_elementHolding);
    EXPECT_EQ(
        Varn::HoldingKind::SHARED_PTR,
        registry.GetOrRegister<Varn::Vector<Varn::SharedPtr<Progress>>>()->m_accessor->m_elementHolding);
}

TEST(TypeRegistryTest, AMapsEntryTypeHasExactlyKeyAndValueAndTheStoredPairsSize)
{
    using ShipMap = Varn::Map<Varn::UtfString, SpaceshipParams>;
    using StoredPair = std::pair<const Varn::UtfString, SpaceshipParams>;
    TypeRegistry registry;
    const TypeDesc* map = registry.GetOrRegister<ShipMap>();
    const TypeDesc* pair =
        registry.Find(Varn::GetTypeId<Varn::map_pair_type_registrar<Varn::UtfString, SpaceshipParams>>());
    ASSERT_NE(nullptr, pair);
    EXPECT_STREQ("Map_String0SpaceshipParams0", map->m_name);
    EXPECT_STREQ("Pair_String0_SpaceshipParams0", pair->m_name);
    EXPECT_EQ(sizeof(StoredPair), pair->m_size);
    EXPECT_EQ(pair, map->m_accessor->m_elementType);
    EXPECT_EQ(Varn::HoldingKind::VALUE, map->m_accessor->m_elementHolding);

    ASSERT_EQ(2u, pair->m_fields.size());
    const Varn::FieldDesc& key = pair->m_fields.at(HashString("key"));
    const Varn::FieldDesc& value = pair->m_fields.at(HashString("value"));
    StoredPair sample;
    EXPECT_EQ(0u, key.m_offset);
    EXPECT_EQ(static_cast<uint64_t>(reinterpret_cast<const char*>(&sample.second) -
                                    reinterpret_cast<const char*>(&sample)),
              value.m_offset);
    EXPECT_EQ(registry.Find(HashString("String")), key.m_type);
    EXPECT_EQ(registry.Find(HashString("SpaceshipParams")), value.m_type);

    // The entry's callbacks work on the stored pair; copy has nothing to do.
    EXPECT_EQ(EMPTY_COPY, pair->m_copy);
    EXPECT_NE(EMPTY_CONSTRUCT, pair->m_destroy);
    Storage<StoredPair> entry;
    pair->m_construct(entry.Address());
    EXPECT_TRUE(entry.Get().first.empty());
    pair->m_destroy(entry.Address());

    // Arithmetic keys and values start at zero; nothing to destroy.
    const TypeDesc* flags =
        registry.GetOrRegister<Varn::Map<unsigned int, bool>>()->m_accessor->m_elementType;
    EXPECT_STREQ("Pair_unsigned int0_bool0", flags->m_name);
    EXPECT_EQ(EMPTY_CONSTRUCT, flags->m_destroy);
    Storage<std::pair<const unsigned int, bool>> zeroed(0xFF);
    flags->m_construct(zeroed.Address());
    EXPECT_EQ(0u, zeroed.Get().first);
    EXPECT_FALSE(zeroed.Get().second);

    // An ordered and a hash map of the same key and value share the entry type.
    const TypeDesc* floats = registry.GetOrRegister<Varn::UnorderedMap<Varn::IdString, float>>();
    const TypeDesc* orderedFloats = registry.GetOrRegister<Varn::Map<Varn::IdString, float>>();
    EXPECT_EQ(floats->m_accessor->m_elementType, orderedFloats->m_accessor->m_elementType);
    EXPECT_EQ(2u, floats->m_accessor->m_elementType->m_fields.size());
}

TEST(TypeRegistryTest, AccessorsCountReadAddAndClearElements)
{
    TypeRegistry registry;

    Varn::Vector<int> ints;
    const Varn::ContainerAccessor& intAccess = *registry.GetOrRegister<Varn::Vector<int>>()->m_accessor;
    int five = 5;
    int six = 6;
    intAccess.Add(&ints, &five);
    intAccess.Add(&ints, &six);
    ASSERT_EQ(2u, intAccess.GetCount(&ints));
    EXPECT_EQ(6, *static_cast<const int*>(intAccess.GetAt(&ints, 1)));
    intAccess.Clear(&ints);
    EXPECT_EQ(0u, intAccess.GetCount(&ints));

    // Pointer elements move in: the caller's pointer is left empty.
    Varn::Vector<Varn::IntrusivePtr<Behaviour>> behaviours;
    const Varn::ContainerAccessor& behaviourAccess =
        *registry.GetOrRegister<Varn::Vector<Varn::IntrusivePtr<Behaviour>>>()->m_accessor;
    Varn::IntrusivePtr<Behaviour> one(new Behaviour);
    behaviourAccess.Add(&behaviours, &one);
    EXPECT_EQ(nullptr, one.get());
    ASSERT_EQ(1u, behaviours.size());
    EXPECT_EQ(1, behaviours[0]->GetRefCount());
    EXPECT_EQ(&behaviours[0], behaviourAccess.GetAt(&behaviours, 0));

    Varn::Set<ChunkDesc> chunks;
    const Varn::ContainerAccessor& chunkAccess = *registry.GetOrRegister<Varn::Set<ChunkDesc>>()->m_accessor;
    for (int32_t index : {3, 1, 3})
    {
        ChunkDesc chunk;
        chunk.index = index;
        chunkAccess.Add(&chunks, &chunk);
    }
    ASSERT_EQ(2u, chunkAccess.GetCount(&chunks));
    EXPECT_EQ(1, static_cast<const ChunkDesc*>(chunkAccess.GetAt(&chunks, 0))->index);
    EXPECT_EQ(3, static_cast<const ChunkDesc*>(chunkAccess.GetAt(&chunks, 1))->index);

    using ShipMap = Varn::Map<Varn::UtfString, SpaceshipParams>;
    ShipMap ships;
    const Varn::ContainerAccessor& shipAccess = *registry.GetOrRegister<ShipMap>()->m_accessor;
    std::pair<const Varn::UtfString, SpaceshipParams> entry{"fighter", SpaceshipParams{}};
    shipAccess.Add(&ships, &entry);
    ASSERT_EQ(1u, shipAccess.GetCount(&ships));
    const auto* stored =
        static_cast<const std::pair<const Varn::UtfString, SpaceshipParams>*>(shipAccess.GetAt(&ships, 0));
    EXPECT_STREQ("fighter", stored->first.c_str());
    shipAccess.Clear(&ships);
    EXPECT_TRUE(ships.empty());

    Varn::UnorderedMap<Varn::IdString, float> weights;
    const Varn::ContainerAccessor& weightAccess =
        *registry.GetOrRegister<Varn::UnorderedMap<Varn::IdString, float>>()->m_accessor;
    std::pair<const Varn::IdString, float> weight{Varn::IdString(7u), 0.5f};
    weightAccess.Add(&weights, &weight);
    EXPECT_EQ(0.5f, weights.at(Varn::IdString(7u)));
}

TEST(TypeRegistryTest, ARegisteredBaseIsMarkedAndLinked)
{
    TypeRegistry registry;
    TypeDesc* derived = registry.GetOrRegisterDerived<TarvikBehaviour, Behaviour>();
    TypeDesc* base = registry.Find(HashString("Behaviour"));
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(base, derived->m_base);
    EXPECT_EQ(Varn::TYPE_POLYMORPHIC_BASE, base->m_flags);
    EXPECT_EQ(Varn::TYPE_SELF_AWARE, derived->m_flags);
    EXPECT_EQ(nullptr, base->m_base);
    // The base's own registration later finds the same descriptor.
    EXPECT_EQ(base, registry.GetOrRegister<Behaviour>());
}

TEST(TypeRegistryTest, TheProcessRegistryComparesStringsByTheirTexts)
{
    TypeRegistry& registry = TypeRegistry::Get();
    EXPECT_EQ(&registry, &TypeRegistry::Get());

    TypeDesc* string = registry.GetOrRegister<Varn::UtfString>();
    TypeDesc* narrow = registry.GetOrRegister<Varn::NarrowString>();
    TypeDesc* wide = registry.GetOrRegister<Varn::WideString>();
    EXPECT_EQ(&TypeDesc::CompareStrings<Varn::UtfString>, string->m_differs);
    EXPECT_EQ(&TypeDesc::CompareStrings<Varn::NarrowString>, narrow->m_differs);
    EXPECT_EQ(&TypeDesc::CompareWideStrings, wide->m_differs);

    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {{"", "", 0},    {"ab", "ab", 0}, {"a", "ab", -1},      {"ab", "a", 1},
                          {"b", "ab", 1}, {"ab", "b", -1}, {"\xC3\xA9", "z", 1}, {"", "a", -1}};
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        Varn::UtfString a(c.a);
        Varn::UtfString b(c.b);
        // Equal texts compare equal whatever their storage holds.
        b.reserve(200);
        EXPECT_EQ(c.sign, sign(string->m_differs(&a, &b, string)));
        const Varn::NarrowString narrowA(c.a);
        Varn::NarrowString narrowB(c.b);
        narrowB.reserve(300);
        EXPECT_EQ(c.sign, sign(narrow->m_differs(&narrowA, &narrowB, narrow)));
        // The prefix rule answers exactly -1 or 1.
        if (std::strlen(c.a) != std::strlen(c.b) &&
            std::strncmp(c.a, c.b, std::min(std::strlen(c.a), std::strlen(c.b))) == 0)
        {
            EXPECT_EQ(c.sign, string->m_differs(&a, &b, string));
        }
    }

    struct WideCase
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    const WideCase wideCases[] = {
        {u"", u"", 0},    {u"ab", u"ab", 0},    {u"a", u"ab", -1},         {u"ab", u"a", 1},
        {u"b", u"ab", 1}, {u"\u00E9", u"z", 1}, {u"\uFFFF", u"\u0001", 1}, {u"\u0001", u"\uFFFF", -1}};
    for (const WideCase& c : wideCases)
    {
        const Varn::WideString a(c.a);
        Varn::WideString b(c.b);
        b.reserve(100);
        EXPECT_EQ(c.expected, wide->m_differs(&a, &b, wide));
    }
}

TEST(TypeRegistryTest, TheProcessRegistryWritesIdStringsWithoutATypeHash)
{
    const TypeDesc* id = TypeRegistry::Get().GetOrRegister<Varn::IdString>();
    EXPECT_EQ(Varn::TYPE_INLINE, id->m_flags & Varn::TYPE_INLINE);
    EXPECT_EQ(&TypeDesc::CompareBytes, id->m_differs);
}
} // namespace
