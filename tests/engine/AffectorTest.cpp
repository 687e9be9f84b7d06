// labels: unit
// Affectors: the update pass and removal, creation from descriptors through
// registered accessors, the combine modes and the entity lists.
#include <gtest/gtest.h>

#include "support/CountingCore.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "varn/AllocationRequest.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"

namespace
{
using Varn::AccessorMode;
using Varn::AffectorComp;
using Varn::AffectorDesc;
using Varn::AffectorManager;
using Varn::Entity;
using Varn::TemplatedAffector;
using Varn::World;
using Vector2 = Varn::Math::Vector2<float>;
using Vector3 = Varn::Math::Vector3<float>;
using Vector4 = Varn::Math::Vector4<float>;

// The update pass only hands the world through to the setters; these tests'
// setters never look into it, so any address stands in for one.
World& StandInWorld()
{
    static char token;
    return *reinterpret_cast<World*>(&token);
}

// One value written by a setter.
struct Write
{
    std::string who;
    Entity entity;
    float value;
    const World* world;
};

// Counts the live copies of the callable that holds it, so a test sees when
// an affector (and with it its callables) is destroyed.
struct LiveCount
{
    explicit LiveCount(int* live_) : live(live_) { ++*live; }
    LiveCount(const LiveCount& other) : live(other.live) { ++*live; }
    LiveCount& operator=(const LiveCount&) = delete;
    ~LiveCount() { --*live; }
    int* live;
};

struct Recorder
{
    std::string who;
    std::vector<Write>* writes;
    LiveCount count;

    void operator()(Entity entity, float value, World& world) const
    {
        writes->push_back(Write{who, entity, value, &world});
    }
};

// Adds dt per update and reports its end once the value reaches `end`; it
// keeps running afterwards.
struct Ramp
{
    float value;
    float end;

    std::pair<float, bool> operator()(float dt)
    {
        value += dt;
        return {value, value >= end};
    }
};

class AffectorTest : public testing::Test
{
protected:
    Recorder Setter(const char* who) { return Recorder{who, &writes, LiveCount(&live)}; }

    TemplatedAffector<float>* Create(uint32_t entity, const char* who, float end, bool removeWhenFinished)
    {
        return manager.CreateAffector<float>(Entity(entity), Setter(who), Ramp{0, end}, removeWhenFinished);
    }

    std::vector<float> ValuesOf(const std::string& who) const
    {
        std::vector<float> values;
        for (const Write& w : writes)
        {
            if (w.who == who)
                values.push_back(w.value);
        }
        return values;
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        for (const Write& w : writes)
            order.push_back(w.who);
        return order;
    }

    void Update(float dt) { manager.Update(dt, StandInWorld()); }

    AffectorManager manager;
    std::vector<Write> writes;
    int live = 0;
};

TEST_F(AffectorTest, CreatedAffectorCarriesEntityAndFlag)
{
    TemplatedAffector<float>* removed = Create(7, "a", 1, true);
    TemplatedAffector<float>* kept = Create(8, "b", 1, false);
    ASSERT_NE(nullptr, removed);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(Entity(7), removed->m_entity);
    EXPECT_EQ(Varn::Affector::REMOVE_WHEN_FINISHED, removed->m_flags);
    EXPECT_FALSE(removed->m_finished);
    EXPECT_TRUE(removed->is_linked());
    EXPECT_EQ(Entity(8), kept->m_entity);
    EXPECT_EQ(0u, kept->m_flags);
    EXPECT_EQ(2, live);

    Update(0.5f);
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(Entity(7), writes[0].entity);
    EXPECT_EQ(0.5f, writes[0].value);
    EXPECT_EQ(&StandInWorld(), writes[0].world);
    EXPECT_EQ(Entity(8), writes[1].entity);
}

TEST_F(AffectorTest, FinishedAffectorIsRemovedInTheSamePass)
{
    Create(1, "ramp", 3, true);
    Create(1, "other", 100, true);

    Update(1);
    Update(1);
    EXPECT_EQ(2, live);
    Update(1);
    // The final value arrived, and the affector is gone once the pass is over.
    EXPECT_EQ((std::vector<float>{1, 2, 3}), ValuesOf("ramp"));
    EXPECT_EQ(1, live);

    Update(1);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), ValuesOf("ramp"));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), ValuesOf("other"));
}

TEST_F(AffectorTest, AffectorKeptAfterItsEndGoesOnReceivingValues)
{
    TemplatedAffector<float>* affector = Create(1, "ramp", 2, false);
    for (int i = 0; i < 4; ++i)
        Update(1);
    EXPECT_TRUE(affector->m_finished);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), ValuesOf("ramp"));
    EXPECT_EQ(1, live);

    // It is still in its entity's list: removing the entity's affectors takes it.
    manager.RemoveEntityAffectors(Entity(1));
    EXPECT_EQ(0, live);
    Update(1);
    EXPECT_EQ(4u, ValuesOf("ramp").size());
}

TEST_F(AffectorTest, AllAffectorsOfAPassAreUpdatedAndTheLastTakesARemovedPlace)
{
    Create(1, "a", 1, true);
    Create(2, "b", 1, false);
    Create(3, "c", 1, true);
    Create(4, "d", 100, false);

    Update(1);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Order());
    EXPECT_EQ(2, live);

    // "a" went first: "d" took its place; then "c" went, already the last.
    writes.clear();
    Update(1);
    EXPECT_EQ((std::vector<std::string>{"d", "b"}), Order());
}

TEST_F(AffectorTest, NewestAffectorOfAnEntityIsFirstInItsList)
{
    TemplatedAffector<float>* first = Create(5, "a", 100, true);
    TemplatedAffector<float>* second = Create(5, "b", 100, true);
    TemplatedAffector<float>* third = Create(5, "c", 100, true);
    const AffectorManager::EntityAffectorList* list = manager.FindEntityAffectors(Entity(5));
    ASSERT_NE(nullptr, list);
    std::vector<const Varn::Affector*> order;
    for (const Varn::Affector& affector : *list)
        order.push_back(&affector);
    EXPECT_EQ((std::vector<const Varn::Affector*>{third, second, first}), order);
    // The update order is the order of creation all the same.
    Update(1);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Order());
}

TEST_F(AffectorTest, RemovingOneAffectorKeepsItsEntityEntry)
{
    TemplatedAffector<float>* a = Create(5, "a", 100, true);
    Create(5, "b", 100, true);
    manager.RemoveAffector(a);
    EXPECT_EQ(1, live);
    manager.RemoveAffector(manager.CreateAffector<float>(Entity(6), Setter("c"), Ramp{0, 1}, true));
    EXPECT_EQ(1, live);
    ASSERT_NE(nullptr, manager.FindEntityAffectors(Entity(6)));
    EXPECT_TRUE(manager.FindEntityAffectors(Entity(6))->empty());
    Update(1);
    EXPECT_EQ((std::vector<std::string>{"b"}), Order());
}

TEST_F(AffectorTest, RemovingAnEntitysAffectorsLeavesOthers)
{
    Create(5, "a", 100, true);
    Create(6, "b", 100, true);
    Create(5, "c", 100, false);
    Create(5, "d", 100, true);

    manager.RemoveEntityAffectors(Entity(5));
    EXPECT_EQ(1, live);
    EXPECT_EQ(nullptr, manager.FindEntityAffectors(Entity(5)));
    manager.RemoveEntityAffectors(Entity(5));
    manager.RemoveEntityAffectors(Entity(99));
    EXPECT_EQ(1, live);

    Update(1);
    EXPECT_EQ((std::vector<std::string>{"b"}), Order());

    // The entity can be given affectors again.
    Create(5, "e", 100, true);
    Update(1);
    EXPECT_EQ((std::vector<std::string>{"b", "b", "e"}), Order());
}

TEST_F(AffectorTest, DestroyedEntitiesLoseTheirAffectorsAfterTheUpdatePass)
{
    Varn::IntrusivePtr<Varn::EventManager> events(new Varn::EventManager());
    Create(3, "a", 100, true);
    Create(4, "b", 100, true);
    Create(3, "c", 100, true);
    const uint32_t destroyed[] = {3, 42};
    void* at = events->BeginWrite(0, sizeof(destroyed));
    std::memcpy(at, destroyed, sizeof(destroyed));
    events->EndWrite(0);

    Update(1);
    manager.OnEntitiesDestroyed(*events);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Order());
    EXPECT_EQ(1, live);
    writes.clear();
    Update(1);
    EXPECT_EQ((std::vector<std::string>{"b"}), Order());
}

TEST_F(AffectorTest, ManagerDestroysItsAffectors)
{
    {
        AffectorManager local;
        local.CreateAffector<float>(Entity(1), Setter("a"), Ramp{0, 1}, false);
        local.CreateAffector<float>(Entity(2), Setter("b"), Ramp{0, 1}, true);
        EXPECT_EQ(2, live);
    }
    EXPECT_EQ(0, live);
}

// A setter too large for the callable holder's own buffer.
struct ColourBlend
{
    float from[6];
    float to[6];
    float* target;
    LiveCount count;

    void operator()(Entity, float t, World&) const
    {
        for (int i = 0; i < 6; ++i)
            target[i] = from[i] + (to[i] - from[i]) * t;
    }
};
static_assert(sizeof(ColourBlend) == 64, "the blend setter is meant to be 64 bytes");

TEST_F(AffectorTest, LargeSetterIsHeld)
{
    float target[6] = {};
    manager.CreateAffector<float>(
        Entity(1), ColourBlend{{0, 0, 0, 1, 2, 3}, {1, 2, 4, 1, 0, 3}, target, LiveCount(&live)}, Ramp{0, 1},
        true);
    EXPECT_EQ(1, live);
    Update(0.5f);
    const float halfway[6] = {0.5f, 1, 2, 1, 1, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(halfway[i], target[i]) << i;
    Update(0.5f);
    const float end[6] = {1, 2, 4, 1, 0, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(end[i], target[i]) << i;
    EXPECT_EQ(0, live);
}

// ---- Affectors made from descriptors ----

// A property of every value type, per entity, that the test accessors write.
template <class V>
std::map<uint32_t, V>& Properties()
{
    static std::map<uint32_t, V> properties;
    return properties;
}

int& LiveAccessors()
{
    static int live = 0;
    return live;
}

template <class V>
constexpr const char* AccessorNameOf()
{
    if constexpr (std::is_same<V, float>::value)
        return "AffectorTestScalarAccessor";
    else if constexpr (std::is_same<V, Vector2>::value)
        return "AffectorTestVector2Accessor";
    else if constexpr (std::is_same<V, Vector3>::value)
        return "AffectorTestVector3Accessor";
    else
        return "AffectorTestVector4Accessor";
}

// Writes into Properties<V>() of entities that have an entry there.
template <class V>
class PropertyAccessor : public Varn::TemplatedAccessor<V>
{
public:
    static_assert(Varn::IsRegisteredTypeName(AccessorNameOf<V>()), "listed test name");
    static constexpr const char* GetStaticTypeName() noexcept { return AccessorNameOf<V>(); }

    PropertyAccessor() { ++LiveAccessors(); }
    PropertyAccessor(const PropertyAccessor& other) : Varn::TemplatedAccessor<V>(other) { ++LiveAccessors(); }
    ~PropertyAccessor() override { --LiveAccessors(); }

    void Set(Entity entity, const V& value, World&) override
    {
        const auto property = Properties<V>().find(entity.GetId());
        if (property != Properties<V>().end())
            property->second = Varn::CombineAccessorValue(this->m_mode, value, property->second);
    }
};

class AffectorDescTest : public AffectorTest
{
protected:
    static void SetUpTestSuite()
    {
        Varn::RegisterEntityTypes();
        Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
        Varn::RegisterAccessorType<PropertyAccessor<float>>(registry);
        Varn::RegisterAccessorType<PropertyAccessor<Vector2>>(registry);
        Varn::RegisterAccessorType<PropertyAccessor<Vector3>>(registry);
        Varn::RegisterAccessorType<PropertyAccessor<Vector4>>(registry);
    }

    void SetUp() override
    {
        Varn::enable_logs = true;
        Properties<float>().clear();
        Properties<Vector2>().clear();
        Properties<Vector3>().clear();
        Properties<Vector4>().clear();
    }

    void TearDown() override
    {
        manager.RemoveEntityAffectors(Entity(1));
        manager.RemoveEntityAffectors(Entity(2));
        EXPECT_EQ(0, LiveAccessors());
    }

    static AffectorDesc Desc(const char* accessor, const char* function,
                             AccessorMode mode = AccessorMode::SET)
    {
        AffectorDesc desc;
        desc.m_accessor = Varn::IdString(accessor);
        desc.m_function = Varn::IdString(function);
        desc.m_accessorMode = static_cast<int32_t>(mode);
        return desc;
    }

    void CreateFrom(std::vector<AffectorDesc> descs, uint32_t entity = 1)
    {
        AffectorComp comp;
        for (const AffectorDesc& desc : descs)
            comp.m_affectorDescVec.push_back(desc);
        manager.CreateAffectors(Entity(entity), &comp);
    }
};

TEST_F(AffectorDescTest, LinearDescriptorRampsFromStartPlusConstToEndPlusConst)
{
    Properties<float>()[1] = -1;
    AffectorDesc desc = Desc("AffectorTestScalarAccessor", "linear");
    desc.m_startValue = Vector4(0, 9, 9, 9);
    desc.m_endValue = Vector4(10, 9, 9, 9);
    desc.m_constValue = Vector4(1, 9, 9, 9);
    desc.m_duration = 2;
    CreateFrom({desc});
    ASSERT_EQ(1u, manager.GetAffectorCount());
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i)
    {
        Update(0.5f);
        seen.push_back(Properties<float>()[1]);
    }
    EXPECT_EQ((std::vector<float>{3.5f, 6, 8.5f, 11, 11}), seen);
    // Descriptor-made affectors go once finished, and their accessor with them.
    EXPECT_EQ(0u, manager.GetAffectorCount());
    EXPECT_EQ(0, LiveAccessors());
}

TEST_F(AffectorDescTest, EveryKindDrivesEveryValueTypeThroughItsLeadingComponents)
{
    struct Case
    {
        const char* function;
        float duration;
        // The first component after one update of 0.25 s, and whether the
        // affector is gone after it.
        float expected;
        bool gone;
    };
    const Case cases[] = {
        {"linear", 1.0f, 0.25f * 4 + 2, false}, // start 2, end 6 (const 0 + 2 added to both)
        {"const", 1.0f, 2.0f, false},           {"const", 0.0f, 2.0f, true},
        {"const_mul_dt", 1.0f, 0.5f, false},    {"sine", 1.0f, 3.0f, false},
        {"linear", 0.0f, 6.0f, true},
    };
    for (const Case& c : cases)
    {
        Properties<float>()[1] = 0;
        Properties<Vector2>()[1] = Vector2();
        Properties<Vector3>()[1] = Vector3();
        Properties<Vector4>()[1] = Vector4();
        std::vector<AffectorDesc> descs;
        for (const char* accessor : {"AffectorTestScalarAccessor", "AffectorTestVector2Accessor",
                                     "AffectorTestVector3Accessor", "AffectorTestVector4Accessor"})
        {
            AffectorDesc desc = Desc(accessor, c.function);
            desc.m_startValue = Vector4(0, 1, 2, 3);
            desc.m_endValue = Vector4(4, 5, 6, 7);
            desc.m_constValue = Vector4(2, 2, 2, 2);
            desc.m_scale = Vector4(3, 3, 3, 3);
            desc.m_frequency = 1;
            desc.m_duration = c.duration;
            descs.push_back(desc);
        }
        CreateFrom(descs);
        ASSERT_EQ(4u, manager.GetAffectorCount()) << c.function;
        Update(0.25f);
        EXPECT_NEAR(c.expected, Properties<float>()[1], 1e-5f) << c.function;
        EXPECT_NEAR(c.expected, Properties<Vector2>()[1].x, 1e-5f) << c.function;
        EXPECT_NEAR(c.expected, Properties<Vector3>()[1].x, 1e-5f) << c.function;
        EXPECT_NEAR(c.expected, Properties<Vector4>()[1].x, 1e-5f) << c.function;
        // Each type takes as many components as it has.
        EXPECT_NE(0.0f, Properties<Vector2>()[1].y) << c.function;
        EXPECT_NE(0.0f, Properties<Vector4>()[1].w) << c.function;
        EXPECT_EQ(c.gone ? 0u : 4u, manager.GetAffectorCount()) << c.function;
        manager.RemoveEntityAffectors(Entity(1));
    }
}

TEST_F(AffectorDescTest, PerlinDescriptorAddsTheBaseToTheScaledNoise)
{
    Properties<Vector2>()[1] = Vector2();
    AffectorDesc desc = Desc("AffectorTestVector2Accessor", "perlin");
    desc.m_constValue = Vector4(10, 20, 0, 0);
    desc.m_scale = Vector4(2, 0, 0, 0);
    desc.m_frequency = 1;
    desc.m_persistance = 0.5f;
    desc.m_steps = 2;
    CreateFrom({desc});
    Update(0.25f);
    const double n = 0.0275428 * 0.75 + -0.1102260 * 0.25;
    EXPECT_NEAR(10 + 2 * 1.5 * n, Properties<Vector2>()[1].x, 1e-5);
    EXPECT_NEAR(20, Properties<Vector2>()[1].y, 1e-5);
}

TEST_F(AffectorDescTest, DescriptorWithoutDurationHardlyMovesAndNeverFinishes)
{
    Properties<float>()[1] = 0;
    AffectorDesc desc = Desc("AffectorTestScalarAccessor", "linear");
    desc.m_endValue = Vector4(10, 0, 0, 0);
    CreateFrom({desc});
    for (int i = 0; i < 100; ++i)
        Update(1);
    EXPECT_NEAR(0.0f, Properties<float>()[1], 1e-5f);
    EXPECT_EQ(1u, manager.GetAffectorCount());
}

TEST_F(AffectorDescTest, ModesCombineWithTheCurrentValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int32_t mode;
        float current;
        float value;
        float expected;
    };
    const Case cases[] = {
        {0, 5, 2, 2},
        {1, 5, 2, 10},
        {2, 5, 2, 7},
        // The value is taken away from the current one.
        {3, 5, 2, 3},
        // Numbers outside the four set.
        {4, 5, 2, 2},
        {-1, 5, 2, 2},
        // NaN goes through every mode.
        {0, 5, nan, nan},
        {1, 5, nan, nan},
        {2, 5, nan, nan},
        {3, 5, nan, nan},
        {2, nan, 2, nan},
    };
    for (const Case& c : cases)
    {
        Properties<float>()[1] = c.current;
        AffectorDesc desc = Desc("AffectorTestScalarAccessor", "const");
        desc.m_accessorMode = c.mode;
        desc.m_constValue = Vector4(c.value, 0, 0, 0);
        desc.m_duration = 10;
        CreateFrom({desc});
        Update(0.1f);
        const float written = Properties<float>()[1];
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(written)) << c.mode << " " << c.current << " " << c.value;
        else
            EXPECT_EQ(c.expected, written) << c.mode << " " << c.current << " " << c.value;
        manager.RemoveEntityAffectors(Entity(1));
    }
}

TEST_F(AffectorDescTest, RepeatedModesAccumulateInsteadOfOscillating)
{
    // An "add" rate of 0.5 per second raises the property by 0.5 per second.
    Properties<Vector4>()[1] = Vector4(1, 1, 1, 1);
    AffectorDesc rise = Desc("AffectorTestVector4Accessor", "const_mul_dt", AccessorMode::ADD);
    rise.m_constValue = Vector4(0.5f, 0, 0, 0);
    CreateFrom({rise});
    for (int i = 0; i < 4; ++i)
        Update(0.5f);
    EXPECT_EQ(Vector4(2, 1, 1, 1), Properties<Vector4>()[1]);
    manager.RemoveEntityAffectors(Entity(1));

    // "subtract" takes the value away on every update: 2, 1.5, 1, 0.5.
    AffectorDesc fall = Desc("AffectorTestVector4Accessor", "const", AccessorMode::SUBTRACT);
    fall.m_constValue = Vector4(0.5f, 0.5f, 0.5f, 1);
    CreateFrom({fall});
    std::vector<float> xs;
    for (int i = 0; i < 3; ++i)
    {
        Update(0.1f);
        xs.push_back(Properties<Vector4>()[1].x);
    }
    EXPECT_EQ((std::vector<float>{1.5f, 1.0f, 0.5f}), xs);
    EXPECT_EQ(-2.0f, Properties<Vector4>()[1].w);
}

TEST_F(AffectorDescTest, InvalidAccessorsAreLoggedAndSkipped)
{
    Properties<float>()[1] = 0;
    AffectorDesc good = Desc("AffectorTestScalarAccessor", "const");
    good.m_constValue = Vector4(4, 0, 0, 0);
    const std::string before = VarnTest::LogText();
    // Unknown, and registered but no accessor (it would be built and called as one).
    CreateFrom({Desc("NoSuchAccessor", "const"), Desc("PositionComp", "const"), good});
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("Invalid affector accessor: NoSuchAccessor")) << log;
    EXPECT_NE(std::string::npos, log.find("Invalid affector accessor: PositionComp")) << log;
    EXPECT_NE(std::string::npos, log.find("engine/varn/entity/AffectorManager")) << log;
    EXPECT_EQ(1u, manager.GetAffectorCount());
    Update(0.1f);
    EXPECT_EQ(4.0f, Properties<float>()[1]);

    Varn::enable_logs = false;
    const std::string quiet = VarnTest::LogText();
    CreateFrom({Desc("NoSuchAccessor", "const")});
    EXPECT_EQ("", VarnTest::LogSince(quiet));
}

TEST_F(AffectorDescTest, UnknownKindsAndValueTypesCreateNothing)
{
    CreateFrom({Desc("AffectorTestScalarAccessor", "bounce"), Desc("Accessor", "const")});
    CreateFrom({});
    manager.CreateAffectors(Entity(1), nullptr);
    EXPECT_EQ(0u, manager.GetAffectorCount());
    // The accessors made for them are gone again.
    EXPECT_EQ(0, LiveAccessors());
}

TEST_F(AffectorDescTest, AccessorLivesAsLongAsItsAffector)
{
    CreateFrom({Desc("AffectorTestVector3Accessor", "const")}, 2);
    EXPECT_EQ(1, LiveAccessors());
    manager.RemoveEntityAffectors(Entity(2));
    EXPECT_EQ(0, LiveAccessors());
}

TEST_F(AffectorDescTest, AccessorTypesAreRegisteredUnderTheirBase)
{
    const Varn::TypeDesc* base = Varn::TypeRegistry::Get().Find(Varn::HashString("Accessor"));
    ASSERT_NE(nullptr, base);
    EXPECT_NE(0u, base->m_flags & Varn::TYPE_POLYMORPHIC_BASE);
    const Varn::TypeDesc* scalar =
        Varn::TypeRegistry::Get().Find(Varn::HashString("AffectorTestScalarAccessor"));
    ASSERT_NE(nullptr, scalar);
    EXPECT_EQ(base, scalar->m_base);
    EXPECT_TRUE(Varn::IsAccessorType(scalar));
    EXPECT_FALSE(Varn::IsAccessorType(Varn::TypeRegistry::Get().Find(Varn::HashString("PositionComp"))));
    PropertyAccessor<Vector2> accessor;
    EXPECT_EQ(Varn::HashString("Vector2"), accessor.GetValueType());
    EXPECT_EQ(0u, Varn::Accessor().GetValueType());
}

TEST_F(AffectorDescTest, StateDescriptorsAreUsedUp)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state(new Varn::EntitiesState());
    const Entity entity(1);
    AffectorComp* comp = state->Add<AffectorComp>(entity);
    ASSERT_NE(nullptr, comp);
    comp->m_affectorDescVec.push_back(Desc("AffectorTestScalarAccessor", "const"));
    comp->m_affectorDescVec.push_back(Desc("AffectorTestScalarAccessor", "linear"));
    manager.CreateAffectorsFromState(*state, entity);
    EXPECT_EQ(2u, manager.GetAffectorCount());
    EXPECT_EQ(nullptr, state->Get<AffectorComp>(entity));
    // Nothing left to use: a second call creates nothing.
    manager.CreateAffectorsFromState(*state, entity);
    EXPECT_EQ(2u, manager.GetAffectorCount());
}

TEST_F(AffectorDescTest, BlueprintDescriptorsReachDerivedBlueprints)
{
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    Varn::MemoryStream stream;
    VarnTest::Fill(
        stream,
        "EntityBlueprint\n{\n name \"pulse\"\n AffectorComp\n {\n  affector_desc_vec\n  {\n"
        "   AffectorDesc\n   {\n    accessor \"AffectorTestScalarAccessor\"\n"
        "    accessor_mode \"add\"\n    function \"const\"\n    const_value \"0.5\"\n"
        "    duration \"2\"\n   }\n  }\n }\n}\n"
        "EntityBlueprint\n{\n name \"pulse_child\"\n BlueprintComp\n {\n  blueprint \"pulse\"\n }\n}\n");
    ASSERT_TRUE(blueprints->LoadStream(stream));
    const Varn::EntityBlueprint* child = blueprints->Find("pulse_child");
    ASSERT_NE(nullptr, child);
    Properties<float>()[1] = 1;
    manager.CreateAffectorsFromBlueprint(*child, Entity(1));
    ASSERT_EQ(1u, manager.GetAffectorCount());
    Update(1);
    Update(1);
    EXPECT_EQ(2.0f, Properties<float>()[1]);
}

TEST(AllocationRequestTest, ConstructsFromTheRequestsAllocator)
{
    struct Thing
    {
        Thing(int a_, const std::string& b_) : a(a_), b(b_) {}
        int a;
        std::string b;
    };
    VarnTest::CountingCore core;
    const Varn::AllocationRequest request(&core, 12, "Thing", "tests/kal/AffectorTest");
    Thing* thing = request.Construct<Thing>(4, "four");
    ASSERT_NE(nullptr, thing);
    EXPECT_EQ(1, core.allocations);
    EXPECT_EQ(1u, core.live.count(thing));
    EXPECT_EQ(4, thing->a);
    EXPECT_EQ("four", thing->b);
    thing->~Thing();
    core.Deallocate(thing);

    core.failing = true;
    int constructed = 0;
    struct Counted
    {
        explicit Counted(int* c) { ++*c; }
    };
    EXPECT_EQ(nullptr, request.Construct<Counted>(&constructed));
    EXPECT_EQ(0, constructed);
}
} // namespace
