// The component store (masks, slots, queries, copies, resets) and the
// per-thread scratch lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "EntityCoreTestSupport.h"
#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/ParentComp.h"

using namespace Varn;
using EntityCoreTest::CheckRecorder;
using EntityCoreTest::Probe;
using EntityCoreTest::ProbeIndex;
using EntityCoreTest::ResetLog;

namespace
{
using ResetList = std::vector<std::pair<int, int>>;

class EntitiesStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EntityCoreTest::RegisterProbes();
        ResetLog().clear();
    }

    // The slot of a probe component: its position in the type's storage.
    template <int Kind>
    int32_t SlotOf(const EntitiesState& state, Entity entity)
    {
        Probe<Kind>* element = state.Get<Probe<Kind>>(entity);
        if (element == nullptr)
            return -1;
        auto& list = *static_cast<Vector<Probe<Kind>>*>(state.GetStorage(ProbeIndex<Kind>()).get());
        return static_cast<int32_t>(element - list.data());
    }

    template <int Kind>
    uint64_t StorageCount(const EntitiesState& state)
    {
        return Component<Probe<Kind>>::s_ops.GetCount(state.GetStorage(ProbeIndex<Kind>()));
    }

    std::vector<uint32_t> Ids(const Vector<Entity>& entities)
    {
        std::vector<uint32_t> ids;
        for (Entity entity : entities)
            ids.push_back(entity.id);
        return ids;
    }

    EntitiesState m_state;
};
} // namespace

TEST_F(EntitiesStateTest, ProbesTakeTheIndicesAfterTheProgramsTypes)
{
    EXPECT_EQ(int32_t(COMPONENT_TYPE_COUNT), ProbeIndex<0>());
    EXPECT_EQ(63, ProbeIndex<7>());
}

TEST_F(EntitiesStateTest, NewStoreIsEmpty)
{
    for (uint32_t id : {0u, 5u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(nullptr, m_state.GetComponent(Entity(id), 0));
        EXPECT_EQ(0u, m_state.GetComponentMask(Entity(id)));
        EXPECT_FALSE(m_state.HasEntity(Entity(id)));
    }
    EXPECT_EQ(0u, m_state.GetEntityCount());
    EXPECT_FALSE(m_state.GetStorage(3));
    Vector<Entity> all;
    m_state.GetAllEntities(all);
    EXPECT_TRUE(all.empty());
}

TEST_F(EntitiesStateTest, MaskFollowsAddsAndRemovals)
{
    const Entity entity(42);
    EXPECT_NE(nullptr, m_state.AddComponent(entity, 3));
    EXPECT_NE(nullptr, m_state.AddComponent(entity, 5));
    EXPECT_EQ(0x28u, m_state.GetComponentMask(entity));
    EXPECT_EQ(1u, m_state.GetEntityCount());

    m_state.RemoveComponent(entity, 3);
    EXPECT_EQ(0x20u, m_state.GetComponentMask(entity));
    EXPECT_EQ(nullptr, m_state.GetComponent(entity, 3));
    m_state.RemoveComponent(entity, 3); // absent: nothing happens
    m_state.RemoveComponent(entity, 7); // type without storage
    EXPECT_EQ(0x20u, m_state.GetComponentMask(entity));

    m_state.RemoveComponent(entity, 5);
    EXPECT_FALSE(m_state.HasEntity(entity));
    EXPECT_EQ(0u, m_state.GetEntityCount());
    // The storages stay once made.
    EXPECT_TRUE(m_state.GetStorage(3));
}

TEST_F(EntitiesStateTest, SlotsAreReusedLowestFirstAndTrailingFreeSlotsTrimmed)
{
    struct Case
    {
        std::vector<int> removed;       // of the entities holding slots 0, 1, 2
        std::vector<int32_t> nextSlots; // of three new components afterwards
        uint64_t storageCount;          // elements the storage ends with
    };
    const Case cases[] = {
        {{1}, {1, 3, 4}, 5},    {{2}, {2, 3, 4}, 5},       {{2, 1}, {1, 2, 3}, 4},    {{1, 2}, {1, 2, 3}, 4},
        {{0, 2}, {0, 2, 3}, 4}, {{0, 1, 2}, {0, 1, 2}, 3}, {{2, 0, 1}, {0, 1, 2}, 3}, {{}, {3, 4, 5}, 6},
    };
    for (const Case& c : cases)
    {
        EntitiesState state;
        for (uint32_t id = 0; id < 3; ++id)
            state.Add<Probe<2>>(Entity(100 + id));
        for (uint32_t id = 0; id < 3; ++id)
            ASSERT_EQ(int32_t(id), SlotOf<2>(state, Entity(100 + id)));
        for (int removed : c.removed)
            state.RemoveComponent(Entity(100 + removed), ProbeIndex<2>());
        std::vector<int32_t> slots;
        for (uint32_t id = 0; id < 3; ++id)
        {
            state.Add<Probe<2>>(Entity(200 + id));
            slots.push_back(SlotOf<2>(state, Entity(200 + id)));
        }
        EXPECT_EQ(c.nextSlots, slots) << "case " << &c - cases;
        EXPECT_EQ(c.storageCount, StorageCount<2>(state)) << "case " << &c - cases;
    }
}

TEST_F(EntitiesStateTest, RemovalResetsTheComponentAndReuseHandsOutTheResetValue)
{
    const Entity a(1), b(2);
    m_state.Add<Probe<0>>(a)->value = 5;
    m_state.Add<Probe<0>>(b)->value = 6;
    m_state.RemoveComponent(a, ProbeIndex<0>());
    EXPECT_EQ((ResetList{{0, 5}}), ResetLog());
    EXPECT_EQ(0, m_state.Add<Probe<0>>(Entity(3))->value);
    EXPECT_EQ(6, m_state.Get<Probe<0>>(b)->value);
}

TEST_F(EntitiesStateTest, AddingATypeTheEntityHasResetsItInItsOwnSlot)
{
    const Entity entity(9);
    m_state.Add<Probe<1>>(entity)->value = 31;
    m_state.Add<Probe<1>>(Entity(10))->value = 32;

    Probe<1>* again = m_state.Add<Probe<1>>(entity);
    EXPECT_EQ(m_state.Get<Probe<1>>(entity), again);
    EXPECT_EQ(0, SlotOf<1>(m_state, entity));
    EXPECT_EQ(0, again->value);
    EXPECT_EQ(32, m_state.Get<Probe<1>>(Entity(10))->value);
    EXPECT_EQ((ResetList{{1, 31}}), ResetLog());
    EXPECT_EQ(2u, StorageCount<1>(m_state)) << "no slot was taken";

    // Removing it frees the one slot; the next component takes it.
    m_state.RemoveComponent(entity, ProbeIndex<1>());
    m_state.Add<Probe<1>>(Entity(11));
    EXPECT_EQ(0, SlotOf<1>(m_state, Entity(11)));
    EXPECT_EQ(2u, StorageCount<1>(m_state));
}

TEST_F(EntitiesStateTest, GetOrAddSetAndAddFromCopyTheSource)
{
    const Entity entity(4);
    IdComp source;
    source.m_name = UtfString("tower");
    source.m_group = UtfString("defence");
    const int32_t idIndex = Component<IdComp>::s_type.index;

    IdComp* added = static_cast<IdComp*>(m_state.AddComponentFrom(entity, idIndex, &source));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ("tower", std::string(added->m_name.c_str()));
    EXPECT_EQ(added, m_state.GetOrAdd<IdComp>(entity));
    EXPECT_EQ(added, m_state.Get<IdComp>(entity));

    source.m_name = UtfString("wall");
    EXPECT_EQ(added, m_state.SetComponent(entity, idIndex, &source));
    EXPECT_EQ("wall", std::string(added->m_name.c_str()));

    ParentComp parent;
    parent.m_parent = 77;
    ParentComp* set =
        static_cast<ParentComp*>(m_state.SetComponent(entity, Component<ParentComp>::s_type.index, &parent));
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(77u, set->m_parent);
    EXPECT_EQ(Component<IdComp>::s_type.mask | Component<ParentComp>::s_type.mask,
              m_state.GetComponentMask(entity));
}

TEST_F(EntitiesStateTest, CopiesFromAComponentOfTheSameStorageSurviveItsGrowth)
{
    // One element fills the storage; the second one moves it.
    m_state.Add<Probe<6>>(Entity(1))->value = 42;
    const Probe<6>* source = m_state.Get<Probe<6>>(Entity(1));
    auto* copy = static_cast<Probe<6>*>(m_state.AddComponentFrom(Entity(2), ProbeIndex<6>(), source));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(42, copy->value);

    m_state.Get<Probe<6>>(Entity(2))->value = 43;
    auto* set = static_cast<Probe<6>*>(
        m_state.SetComponent(Entity(3), ProbeIndex<6>(), m_state.Get<Probe<6>>(Entity(2))));
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(43, set->value);
    EXPECT_EQ(42, m_state.Get<Probe<6>>(Entity(1))->value);
}

TEST_F(EntitiesStateTest, QueriesSelectByMasksInAscendingUnsignedOrder)
{
    // Mask bits 3, 5 and 9 per id.
    const std::map<uint32_t, uint64_t> entities = {
        {0x10000, 0x28}, {0xFFFE, 0x08}, {5, 0x228}, {0x80000000, 0x200}, {0, 0x20},
    };
    for (const auto& [id, mask] : entities)
        for (int32_t type : {3, 5, 9})
            if (mask & (uint64_t(1) << type))
                m_state.AddComponent(Entity(id), type);

    struct Case
    {
        uint64_t include;
        uint64_t exclude;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0, {0, 5, 0xFFFE, 0x10000, 0x80000000}},
        {0x08, 0, {5, 0xFFFE, 0x10000}},
        {0x28, 0, {5, 0x10000}},
        {0x28, 0x200, {0x10000}},
        {0, 0x08, {0, 0x80000000}},
        {0x400, 0, {}},
    };
    for (const Case& c : cases)
    {
        Vector<Entity> out;
        out.push_back(Entity(777)); // queries append
        m_state.GetEntities(out, c.include, c.exclude);
        std::vector<uint32_t> expected = {777};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(expected, Ids(out)) << std::hex << c.include << "/" << c.exclude;
    }

    const Case anyCases[] = {
        {0, 0, {}},
        {0x208, 0, {5, 0xFFFE, 0x10000, 0x80000000}},
        {0x208, 0x20, {0xFFFE, 0x80000000}},
        {~uint64_t(0), 0, {0, 5, 0xFFFE, 0x10000, 0x80000000}},
    };
    for (const Case& c : anyCases)
    {
        Vector<Entity> out;
        m_state.GetEntitiesWithAny(out, c.include, c.exclude);
        EXPECT_EQ(c.expected, Ids(out)) << std::hex << c.include << "/" << c.exclude;
    }

    Vector<Entity> all;
    m_state.GetAllEntities(all);
    EXPECT_EQ((std::vector<uint32_t>{0, 5, 0xFFFE, 0x10000, 0x80000000}), Ids(all));
}

TEST_F(EntitiesStateTest, FilterKeepsInputOrderAndDropsIdsWithoutComponents)
{
    m_state.AddComponent(Entity(1), 3);
    m_state.AddComponent(Entity(2), 3);
    m_state.AddComponent(Entity(2), 5);
    m_state.AddComponent(Entity(3), 5);
    Vector<Entity> input;
    for (uint32_t id : {3u, 99u, 2u, 1u, 2u, 0xFFFFFFFFu})
        input.push_back(Entity(id));

    struct Case
    {
        uint64_t include;
        uint64_t exclude;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0, {3, 2, 1, 2}},
        {0x08, 0, {2, 1, 2}},
        {0, 0x08, {3}},
        {0x28, 0, {2, 2}},
    };
    for (const Case& c : cases)
    {
        Vector<Entity> out;
        m_state.FilterEntities(out, input, c.include, c.exclude);
        EXPECT_EQ(c.expected, Ids(out)) << std::hex << c.include << "/" << c.exclude;
    }
}

TEST_F(EntitiesStateTest, RemoveAllResetsInAscendingTypeOrderAndDropsTheEntity)
{
    const Entity entity(0x10003);
    m_state.Add<Probe<7>>(entity)->value = 63;
    m_state.Add<Probe<1>>(entity)->value = 57;
    m_state.Add<Probe<4>>(entity)->value = 60;
    m_state.AddComponent(entity, 1);
    m_state.Add<Probe<4>>(Entity(8))->value = 8;

    m_state.RemoveAllComponents(entity);
    EXPECT_EQ((ResetList{{1, 57}, {4, 60}, {7, 63}}), ResetLog());
    EXPECT_FALSE(m_state.HasEntity(entity));
    EXPECT_EQ(nullptr, m_state.GetComponent(entity, 1));
    EXPECT_EQ(1u, m_state.GetEntityCount());
    EXPECT_EQ(8, m_state.Get<Probe<4>>(Entity(8))->value);

    m_state.RemoveAllComponents(entity); // nothing left: nothing happens
    EXPECT_EQ(3u, ResetLog().size());

    // RemoveComponents removes the masked types, lowest first.
    const Entity other(12);
    m_state.Add<Probe<2>>(other)->value = 2;
    m_state.Add<Probe<3>>(other)->value = 3;
    m_state.Add<Probe<5>>(other)->value = 5;
    ResetLog().clear();
    m_state.RemoveComponents(other, Component<Probe<5>>::s_type.mask | Component<Probe<2>>::s_type.mask);
    EXPECT_EQ((ResetList{{2, 2}, {5, 5}}), ResetLog());
    EXPECT_EQ(Component<Probe<3>>::s_type.mask, m_state.GetComponentMask(other));
}

TEST_F(EntitiesStateTest, CopyEntityToReplacesTheDestinationsComponents)
{
    EntitiesState destination;
    const Entity entity(6);
    m_state.Add<Probe<0>>(entity)->value = 9;
    m_state.Add<Probe<1>>(entity)->value = 10;
    m_state.Add<Probe<2>>(entity)->value = 11;
    destination.Add<Probe<0>>(entity)->value = 1;
    destination.Add<Probe<3>>(entity)->value = 3;

    const uint64_t mask = Component<Probe<0>>::s_type.mask | Component<Probe<1>>::s_type.mask;
    m_state.CopyEntityTo(destination, entity, mask);
    EXPECT_EQ(9, destination.Get<Probe<0>>(entity)->value);
    EXPECT_EQ(10, destination.Get<Probe<1>>(entity)->value);
    EXPECT_EQ(nullptr, destination.Get<Probe<2>>(entity)) << "outside the mask";
    EXPECT_EQ(3, destination.Get<Probe<3>>(entity)->value);
    EXPECT_EQ((ResetList{{0, 1}}), ResetLog()) << "the replaced component was removed first";
    EXPECT_EQ(9, m_state.Get<Probe<0>>(entity)->value);

    // Into itself a copy changes nothing.
    m_state.CopyEntityTo(m_state, entity, ~uint64_t(0));
    EXPECT_EQ(9, m_state.Get<Probe<0>>(entity)->value);
    EXPECT_EQ(11, m_state.Get<Probe<2>>(entity)->value);

    // CopyAllTo: every entity with the masked types.
    m_state.Add<Probe<2>>(Entity(2))->value = 22;
    EntitiesState all;
    m_state.CopyAllTo(all, Component<Probe<2>>::s_type.mask);
    Vector<Entity> ids;
    all.GetAllEntities(ids);
    EXPECT_EQ((std::vector<uint32_t>{2, 6}), Ids(ids));
    EXPECT_EQ(22, all.Get<Probe<2>>(Entity(2))->value);
    EXPECT_EQ(11, all.Get<Probe<2>>(entity)->value);
}

TEST_F(EntitiesStateTest, ClearDropsEverythingAndSlotsStartOver)
{
    for (uint32_t id = 0; id < 4; ++id)
        m_state.Add<Probe<0>>(Entity(id));
    m_state.RemoveComponent(Entity(1), ProbeIndex<0>());
    m_state.Clear();
    EXPECT_EQ(0u, m_state.GetEntityCount());
    EXPECT_FALSE(m_state.HasEntity(Entity(0)));
    EXPECT_FALSE(m_state.GetStorage(ProbeIndex<0>()));
    m_state.Add<Probe<0>>(Entity(50));
    m_state.Add<Probe<0>>(Entity(51));
    EXPECT_EQ(0, SlotOf<0>(m_state, Entity(50)));
    EXPECT_EQ(1, SlotOf<0>(m_state, Entity(51)));
}

TEST_F(EntitiesStateTest, InvalidEntityAndTypeIndicesAreReported)
{
    CheckRecorder checks;
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(nullptr, m_state.AddComponent(Entity(Entity::INVALID_ID), 3));
    ASSERT_EQ(1u, checks.Count());
    EXPECT_EQ("false", checks.Get()[0].message);
    EXPECT_EQ("engine/varn/entity/EntitiesState", checks.Get()[0].file);
    EXPECT_EQ(123, checks.Get()[0].line);
    EXPECT_NE(
        std::string::npos,
        VarnTest::LogSince(before).find(
            "engine/varn/entity/EntitiesState:122 - Do not add any component to invalid entity id!!!!"));
    EXPECT_FALSE(m_state.HasEntity(Entity(Entity::INVALID_ID)));
    EXPECT_EQ(0u, m_state.GetEntityCount());

    for (int32_t type : {-1, 64, 1000})
    {
        const size_t reported = checks.Count();
        EXPECT_EQ(nullptr, m_state.AddComponent(Entity(1), type));
        EXPECT_EQ(nullptr, m_state.GetComponent(Entity(1), type));
        EXPECT_EQ(nullptr, m_state.GetOrAddComponent(Entity(1), type));
        m_state.RemoveComponent(Entity(1), type);
        EXPECT_EQ(reported + 5, checks.Count()) << type;
    }
    EXPECT_EQ(0u, m_state.GetEntityCount());

    // A type that was never registered has no index.
    struct Unregistered
    {
        int x;
    };
    const size_t reported = checks.Count();
    EXPECT_EQ(nullptr, m_state.Add<Unregistered>(Entity(1)));
    EXPECT_EQ(nullptr, m_state.Get<Unregistered>(Entity(1)));
    EXPECT_EQ(reported + 2, checks.Count());
    EXPECT_EQ(0u, m_state.GetEntityCount());
}

// Random adds and removals against a plain model: values, masks, queries and
// the packing of the slots must agree throughout.
TEST_F(EntitiesStateTest, AgreesWithAPlainModelUnderRandomUse)
{
    std::mt19937 random(1234);
    std::map<uint32_t, std::map<int, int>> model; // id -> kind -> value
    int nextValue = 1;
    for (int step = 0; step < 20000; ++step)
    {
        const uint32_t id = random() % 300 * 0x1001;
        const int kind = static_cast<int>(random() % 3);
        const int32_t type = kind == 0 ? ProbeIndex<0>() : kind == 1 ? ProbeIndex<1>() : ProbeIndex<2>();
        switch (random() % 5)
        {
        case 0:
        case 1:
        {
            auto* element = static_cast<Probe<0>*>(m_state.GetOrAddComponent(Entity(id), type));
            element->value = nextValue; // the three probe types share the layout
            model[id][kind] = nextValue++;
            break;
        }
        case 2:
            m_state.RemoveComponent(Entity(id), type);
            if (model.count(id) && model[id].erase(kind) && model[id].empty())
                model.erase(id);
            break;
        case 3:
            if (random() % 10 == 0)
            {
                m_state.RemoveAllComponents(Entity(id));
                model.erase(id);
            }
            break;
        default:
        {
            auto* element = static_cast<Probe<0>*>(m_state.GetComponent(Entity(id), type));
            const bool present = model.count(id) && model[id].count(kind);
            ASSERT_EQ(present, element != nullptr) << step;
            if (present)
            {
                ASSERT_EQ(model[id][kind], element->value) << step;
            }
        }
        }
    }

    Vector<Entity> all;
    m_state.GetAllEntities(all);
    std::vector<uint32_t> expectedIds;
    size_t perKind[3] = {};
    for (const auto& [id, kinds] : model)
    {
        expectedIds.push_back(id);
        uint64_t mask = 0;
        for (const auto& [kind, value] : kinds)
        {
            ++perKind[kind];
            mask |= uint64_t(1) << (kind == 0   ? ProbeIndex<0>()
                                    : kind == 1 ? ProbeIndex<1>()
                                                : ProbeIndex<2>());
        }
        EXPECT_EQ(mask, m_state.GetComponentMask(Entity(id)));
    }
    EXPECT_EQ(expectedIds, Ids(all));
    // Slots stay packed: every slot in use is below the count of components in use
    // plus the free slots, and free slots are handed out first.
    std::set<int32_t> slots;
    for (uint32_t id : expectedIds)
        if (model[id].count(0))
            slots.insert(SlotOf<0>(m_state, Entity(id)));
    for (size_t i = 0; i < perKind[0]; ++i)
        m_state.Add<Probe<0>>(Entity(0x7000000 + i));
    for (size_t i = 0; i < perKind[0]; ++i)
        slots.insert(SlotOf<0>(m_state, Entity(0x7000000 + i)));
    EXPECT_EQ(2 * perKind[0], slots.size());
    EXPECT_EQ(int32_t(2 * perKind[0] - 1), *slots.rbegin()) << "the free slots were filled first";
}

// An entity may carry every type at once; its slots then no longer fit the
// record and move out, and back when it drops below that again.
TEST_F(EntitiesStateTest, EveryTypeOnOneEntityKeepsEachComponentInPlace)
{
    std::vector<int32_t> types;
    for (int32_t type = 0; type < 64; ++type)
        types.push_back(type);
    std::shuffle(types.begin(), types.end(), std::mt19937(7));

    const Entity entity(0x20005);
    std::map<int32_t, void*> elements;
    for (int32_t type : types)
    {
        // Neighbours' components of the same type first, so slots differ per type.
        for (uint32_t k = 0; k < uint32_t(type % 7); ++k)
            m_state.AddComponent(Entity(k), type);
        elements[type] = m_state.AddComponent(entity, type);
        ASSERT_NE(nullptr, elements[type]) << type;
    }
    m_state.Get<Probe<3>>(entity)->value = 33;
    EXPECT_EQ(~uint64_t(0), m_state.GetComponentMask(entity));

    uint64_t mask = ~uint64_t(0);
    std::shuffle(types.begin(), types.end(), std::mt19937(8));
    for (int32_t removed : types)
    {
        for (const auto& [type, element] : elements)
            ASSERT_EQ(element, m_state.GetComponent(entity, type))
                << "type " << type << ", " << std::hex << mask;
        if (mask & (uint64_t(1) << ProbeIndex<3>()))
        {
            ASSERT_EQ(33, m_state.Get<Probe<3>>(entity)->value);
        }
        m_state.RemoveComponent(entity, removed);
        elements.erase(removed);
        mask &= ~(uint64_t(1) << removed);
        ASSERT_EQ(mask, m_state.GetComponentMask(entity));
    }
    EXPECT_FALSE(m_state.HasEntity(entity));
    EXPECT_EQ(6u, m_state.GetEntityCount());

    // Taken down all at once from the full set as well.
    for (int32_t type = 0; type < 64; ++type)
        m_state.AddComponent(entity, type);
    m_state.RemoveAllComponents(entity);
    EXPECT_FALSE(m_state.HasEntity(entity));
    Vector<Entity> all;
    m_state.GetAllEntities(all);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Ids(all));
}

// Ids that come and go in waves (ascending, descending, generations that wrap
// back to low ids, scattered ones) must come out of every query ascending,
// each once, whatever the store went through.
TEST_F(EntitiesStateTest, QueriesStayAscendingThroughWavesOfIds)
{
    std::mt19937 random(99);
    std::map<uint32_t, uint64_t> model;
    const uint64_t a = Component<Probe<0>>::s_type.mask, b = Component<Probe<1>>::s_type.mask;
    const auto add = [&](uint32_t id)
    {
        const bool withB = random() % 2 == 0;
        m_state.Add<Probe<0>>(Entity(id));
        if (withB)
            m_state.Add<Probe<1>>(Entity(id));
        model[id] |= a | (withB ? b : 0);
    };
    const auto remove = [&](uint32_t id)
    {
        m_state.RemoveAllComponents(Entity(id));
        model.erase(id);
    };
    const auto check = [&](int wave)
    {
        std::vector<uint32_t> all, withB;
        for (const auto& [id, mask] : model)
        {
            all.push_back(id);
            if (mask & b)
                withB.push_back(id);
        }
        Vector<Entity> out;
        m_state.GetAllEntities(out);
        ASSERT_EQ(all, Ids(out)) << "wave " << wave;
        out.clear();
        m_state.GetEntities(out, b);
        ASSERT_EQ(withB, Ids(out)) << "wave " << wave;
        out.clear();
        m_state.GetEntitiesWithAny(out, b);
        ASSERT_EQ(withB, Ids(out)) << "wave " << wave;
        ASSERT_EQ(all.size(), m_state.GetEntityCount()) << "wave " << wave;
    };

    for (int wave = 0; wave < 12; ++wave)
    {
        const uint32_t generation = uint32_t(wave % 4) << 16; // back to 0 every fourth wave
        switch (wave % 3)
        {
        case 0: // ascending, then every other one removed
            for (uint32_t index = 0; index < 5000; ++index)
                add(generation | index);
            for (uint32_t index = 0; index < 5000; index += 2)
                remove(generation | index);
            break;
        case 1: // descending, below what is there
            for (uint32_t index = 3000; index-- > 0;)
                add(generation | (index * 3 + 1));
            break;
        default: // scattered, and some of what is there removed again
            for (int i = 0; i < 3000; ++i)
                add(random());
            for (int i = 0; i < 4000 && !model.empty(); ++i)
            {
                auto it = model.lower_bound(random());
                remove(it != model.end() ? it->first : model.begin()->first);
            }
            break;
        }
        check(wave);
        if (wave % 4 == 3)
        {
            // Everything goes: the next wave starts over at low ids.
            while (!model.empty())
                remove(model.rbegin()->first);
            check(wave);
        }
    }
}

TEST(TempEntityListTest, NestedBorrowsOnOneThread)
{
    Vector<Entity>& first = TempEntityList::Acquire();
    first.push_back(Entity(1));
    Vector<Entity>& second = TempEntityList::Acquire();
    EXPECT_NE(&first, &second);
    EXPECT_TRUE(second.empty());
    for (uint32_t i = 0; i < 100; ++i)
        second.push_back(Entity(i));
    const size_t capacity = second.capacity();
    TempEntityList::Release();

    Vector<Entity>& again = TempEntityList::Acquire();
    EXPECT_EQ(&second, &again);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(capacity, again.capacity());
    // Deeper borrows never move the vectors already lent.
    Vector<Entity>& third = TempEntityList::Acquire();
    EXPECT_NE(&third, &first);
    EXPECT_EQ(1u, first.size());
    TempEntityList::Release();
    TempEntityList::Release();
    TempEntityList::Release();
}

TEST(TempEntityListTest, ThreadsBorrowTheirOwnVectors)
{
    constexpr int THREADS = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [t, &failures]
            {
                for (int round = 0; round < 300; ++round)
                {
                    Vector<Entity>* lent[3];
                    for (int depth = 0; depth < 3; ++depth)
                    {
                        lent[depth] = &TempEntityList::Acquire();
                        if (!lent[depth]->empty())
                            ++failures;
                        for (int i = 0; i < 20; ++i)
                            lent[depth]->push_back(Entity(uint32_t(t * 1000 + depth)));
                    }
                    std::this_thread::yield();
                    for (int depth = 2; depth >= 0; --depth)
                    {
                        for (Entity entity : *lent[depth])
                            if (entity.id != uint32_t(t * 1000 + depth))
                                ++failures;
                        TempEntityList::Release();
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

TEST(TempEntityListTest, ReleaseWithoutBorrowIsReported)
{
    CheckRecorder checks;
    std::thread([] { TempEntityList::Release(); }).join();
    TempEntityList::Acquire();
    TempEntityList::Release();
    TempEntityList::Release();
    EXPECT_EQ(2u, checks.Count());
    // The failed release took nothing away: the next borrow is the first vector again.
    Vector<Entity>& first = TempEntityList::Acquire();
    Vector<Entity>& second = TempEntityList::Acquire();
    EXPECT_NE(&first, &second);
    TempEntityList::Release();
    TempEntityList::Release();
    EXPECT_EQ(2u, checks.Count());
}

TEST(TempEntityListTest, ShutdownFreesEverythingAndBorrowingStartsOver)
{
    TempEntityList::Acquire().push_back(Entity(3));
    TempEntityList::Release();
    TempEntityList::Shutdown();
    Vector<Entity>& list = TempEntityList::Acquire();
    EXPECT_TRUE(list.empty());
    TempEntityList::Release();
    TempEntityList::Shutdown();
}
