// Affector creation, the update pass and removal.
#include <gtest/gtest.h>

#include "support/CountingCore.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "varn/AllocationRequest.h"
#include "varn/entity/AffectorManager.h"

namespace
{
using Varn::AffectorManager;
using Varn::Entity;
using Varn::TemplatedAffector;
using Varn::UpdateContext;

// One value written by an accessor.
struct Write
{
    std::string who;
    Entity entity;
    float value;
    const UpdateContext* context;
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

    void operator()(Entity entity, float value, UpdateContext& context) const
    {
        writes->push_back(Write{who, entity, value, &context});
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
    Recorder Accessor(const char* who) { return Recorder{who, &writes, LiveCount(&live)}; }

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

    AffectorManager manager;
    UpdateContext context;
    std::vector<Write> writes;
    int live = 0;
};

TEST_F(AffectorTest, CreatedAffectorCarriesEntityAndFlag)
{
    TemplatedAffector<float>* removed = manager.CreateAffector(Entity(7), Accessor("a"), Ramp{0, 1}, true);
    TemplatedAffector<float>* kept = manager.CreateAffector(Entity(8), Accessor("b"), Ramp{0, 1}, false);
    ASSERT_NE(nullptr, removed);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(Entity(7), removed->m_entity);
    EXPECT_EQ(Varn::Affector::REMOVE_WHEN_FINISHED, removed->m_flags);
    EXPECT_FALSE(removed->m_finished);
    EXPECT_TRUE(removed->is_linked());
    EXPECT_EQ(Entity(8), kept->m_entity);
    EXPECT_EQ(0u, kept->m_flags);
    EXPECT_EQ(2, live);

    manager.Update(0.5f, context);
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(Entity(7), writes[0].entity);
    EXPECT_EQ(0.5f, writes[0].value);
    EXPECT_EQ(&context, writes[0].context);
    EXPECT_EQ(Entity(8), writes[1].entity);
}

TEST_F(AffectorTest, FinishedAffectorIsRemovedInTheSamePass)
{
    manager.CreateAffector(Entity(1), Accessor("ramp"), Ramp{0, 3}, true);
    manager.CreateAffector(Entity(1), Accessor("other"), Ramp{0, 100}, true);

    manager.Update(1, context);
    manager.Update(1, context);
    EXPECT_EQ(2, live);
    manager.Update(1, context);
    // The final value arrived, and the affector is gone once the pass is over.
    EXPECT_EQ((std::vector<float>{1, 2, 3}), ValuesOf("ramp"));
    EXPECT_EQ(1, live);

    manager.Update(1, context);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), ValuesOf("ramp"));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), ValuesOf("other"));
}

TEST_F(AffectorTest, AffectorKeptAfterItsEndGoesOnReceivingValues)
{
    TemplatedAffector<float>* affector = manager.CreateAffector(Entity(1), Accessor("ramp"), Ramp{0, 2}, false);
    for (int i = 0; i < 4; ++i)
        manager.Update(1, context);
    EXPECT_TRUE(affector->m_finished);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), ValuesOf("ramp"));
    EXPECT_EQ(1, live);

    // It is still in its entity's list: removing the entity's affectors takes it.
    manager.RemoveEntityAffectors(Entity(1));
    EXPECT_EQ(0, live);
    manager.Update(1, context);
    EXPECT_EQ(4u, ValuesOf("ramp").size());
}

TEST_F(AffectorTest, AllAffectorsOfAPassAreUpdatedAndTheLastTakesARemovedPlace)
{
    manager.CreateAffector(Entity(1), Accessor("a"), Ramp{0, 1}, true);
    manager.CreateAffector(Entity(2), Accessor("b"), Ramp{0, 1}, false);
    manager.CreateAffector(Entity(3), Accessor("c"), Ramp{0, 1}, true);
    manager.CreateAffector(Entity(4), Accessor("d"), Ramp{0, 100}, false);

    manager.Update(1, context);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Order());
    EXPECT_EQ(2, live);

    // "a" went first: "d" took its place; then "c" went, already the last.
    writes.clear();
    manager.Update(1, context);
    EXPECT_EQ((std::vector<std::string>{"d", "b"}), Order());
}

TEST_F(AffectorTest, RemovingAnEntitysAffectorsLeavesOthers)
{
    manager.CreateAffector(Entity(5), Accessor("a"), Ramp{0, 100}, true);
    manager.CreateAffector(Entity(6), Accessor("b"), Ramp{0, 100}, true);
    manager.CreateAffector(Entity(5), Accessor("c"), Ramp{0, 100}, false);
    manager.CreateAffector(Entity(5), Accessor("d"), Ramp{0, 100}, true);

    manager.RemoveEntityAffectors(Entity(5));
    EXPECT_EQ(1, live);
    manager.RemoveEntityAffectors(Entity(5));
    manager.RemoveEntityAffectors(Entity(99));
    EXPECT_EQ(1, live);

    manager.Update(1, context);
    EXPECT_EQ((std::vector<std::string>{"b"}), Order());

    // The entity can be given affectors again.
    manager.CreateAffector(Entity(5), Accessor("e"), Ramp{0, 100}, true);
    manager.Update(1, context);
    EXPECT_EQ((std::vector<std::string>{"b", "b", "e"}), Order());
}

TEST_F(AffectorTest, ManagerDestroysItsAffectors)
{
    {
        AffectorManager local;
        local.CreateAffector(Entity(1), Accessor("a"), Ramp{0, 1}, false);
        local.CreateAffector(Entity(2), Accessor("b"), Ramp{0, 1}, true);
        EXPECT_EQ(2, live);
    }
    EXPECT_EQ(0, live);
}

// An accessor too large for the callable holder's own buffer.
struct ColourBlend
{
    float from[6];
    float to[6];
    float* target;
    LiveCount count;

    void operator()(Entity, float t, UpdateContext&) const
    {
        for (int i = 0; i < 6; ++i)
            target[i] = from[i] + (to[i] - from[i]) * t;
    }
};
static_assert(sizeof(ColourBlend) == 64, "the blend accessor is meant to be 64 bytes");

TEST_F(AffectorTest, LargeAccessorIsHeld)
{
    float target[6] = {};
    manager.CreateAffector(Entity(1), ColourBlend{{0, 0, 0, 1, 2, 3}, {1, 2, 4, 1, 0, 3}, target, LiveCount(&live)},
                           Ramp{0, 1}, true);
    EXPECT_EQ(1, live);
    manager.Update(0.5f, context);
    const float halfway[6] = {0.5f, 1, 2, 1, 1, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(halfway[i], target[i]) << i;
    manager.Update(0.5f, context);
    const float end[6] = {1, 2, 4, 1, 0, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(end[i], target[i]) << i;
    EXPECT_EQ(0, live);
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
