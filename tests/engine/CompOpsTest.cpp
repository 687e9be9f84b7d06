// Component lists and their operations: every element is built once and
// destroyed once, whatever the list goes through (appends, growth, resets,
// clones, the end of the list) and whatever the store does with it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/ComponentTypes.h"
#include "varn/entity/EntitiesState.h"

using namespace Varn;

namespace
{
// What happened to the Tracked objects of the process: every build, copy and
// destruction, the objects alive now, and every misuse seen.
struct Ledger
{
    int defaults = 0;
    int copies = 0;
    int moves = 0;
    int assignments = 0;
    int destructions = 0;
    std::set<const void*> live;
    std::vector<std::string> faults;

    int Built() const { return defaults + copies + moves; }
};

Ledger& TheLedger()
{
    static Ledger ledger;
    return ledger;
}

// A component that books its whole life in the ledger. Its text is long
// enough to live on the heap, so a lost element also shows as a leak.
struct Tracked
{
    int value = 0;
    std::string text;

    Tracked() { Born(++TheLedger().defaults); }
    Tracked(const Tracked& other) : value(other.value), text(other.text)
    {
        Touch(&other, "copied from a dead object");
        Born(++TheLedger().copies);
    }
    Tracked(Tracked&& other) noexcept : value(other.value), text(std::move(other.text))
    {
        Touch(&other, "moved from a dead object");
        Born(++TheLedger().moves);
    }
    Tracked& operator=(const Tracked& other)
    {
        Touch(this, "assigned to a dead object");
        Touch(&other, "assigned from a dead object");
        ++TheLedger().assignments;
        value = other.value;
        text = other.text;
        return *this;
    }
    ~Tracked()
    {
        ++TheLedger().destructions;
        if (TheLedger().live.erase(this) != 1)
            TheLedger().faults.push_back("destroyed twice or never built");
    }

    void Set(int newValue)
    {
        value = newValue;
        text = "component number " + std::to_string(newValue) + ", long enough for the heap";
    }

private:
    void Born(int)
    {
        if (!TheLedger().live.insert(this).second)
            TheLedger().faults.push_back("built over a live object");
    }
    static void Touch(const Tracked* object, const char* fault)
    {
        if (TheLedger().live.count(object) == 0)
            TheLedger().faults.push_back(fault);
    }
};

// A component without a destructor of its own.
struct Plain
{
    int32_t count = 7;
    float weight = 0.5f;
};
static_assert(std::is_trivially_destructible<Plain>::value, "Plain must stay trivial");

using TrackedList = Component<Tracked>::List;

TrackedList& ListOf(const CompListPtr& handle)
{
    return *static_cast<TrackedList*>(handle.get());
}

Tracked& At(const CompOps& ops, const CompListPtr& handle, uint32_t index)
{
    return *static_cast<Tracked*>(ops.GetAt(handle, index));
}

class CompOpsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registered by this test program alone, after the program's own types.
        static const bool registered = []
        {
            ComponentRegistry::Register(Component<Tracked>::s_type, &Component<Tracked>::s_ops, 0x7E5700A0u);
            ComponentRegistry::Register(Component<Plain>::s_type, &Component<Plain>::s_ops, 0x7E5700A1u);
            return true;
        }();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(TheLedger().live.empty()) << "a previous test left objects alive";
        TheLedger() = Ledger();
    }

    void TearDown() override
    {
        EXPECT_TRUE(TheLedger().faults.empty()) << TheLedger().faults.front();
        EXPECT_TRUE(TheLedger().live.empty()) << TheLedger().live.size() << " objects never destroyed";
        EXPECT_EQ(TheLedger().Built(), TheLedger().destructions);
    }

    // Objects alive = objects built - objects destroyed, without a misuse.
    static void ExpectBalanced(size_t alive)
    {
        EXPECT_TRUE(TheLedger().faults.empty()) << TheLedger().faults.front();
        EXPECT_EQ(alive, TheLedger().live.size());
        EXPECT_EQ(TheLedger().Built() - TheLedger().destructions, int(alive));
    }

    const CompOps& m_ops = Component<Tracked>::s_ops;
    const CompOps& m_plainOps = Component<Plain>::s_ops;
};
} // namespace

TEST_F(CompOpsTest, TypesTakeTheIndicesAfterTheProgramsOwn)
{
    EXPECT_EQ(int32_t(COMPONENT_TYPE_COUNT), Component<Tracked>::s_type.index);
    EXPECT_EQ(int32_t(COMPONENT_TYPE_COUNT) + 1, Component<Plain>::s_type.index);
    EXPECT_EQ(&m_ops, ComponentRegistry::GetOps(COMPONENT_TYPE_COUNT));
}

TEST_F(CompOpsTest, AppendReadResetAndCopyOneElement)
{
    CompListPtr list = m_ops.CreateList();
    ASSERT_NE(nullptr, list.get());
    EXPECT_EQ(0u, m_ops.GetCount(list));
    EXPECT_EQ(nullptr, m_ops.GetAt(list, 0));
    EXPECT_EQ(0u, ListOf(list).capacity());
    EXPECT_EQ(AllocatorCore::Instance(), ListOf(list).get_allocator().GetCore());

    // One default temporary, one copy of it in the list; the temporary is gone.
    Tracked* first = static_cast<Tracked*>(m_ops.EnsureAt(list, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, m_ops.GetCount(list));
    EXPECT_EQ(1, TheLedger().defaults);
    ExpectBalanced(1);
    EXPECT_EQ(0, first->value);
    first->Set(5);

    // Below the count: the element as it is, nothing appended or built.
    EXPECT_EQ(first, m_ops.EnsureAt(list, 0));
    EXPECT_EQ(5, first->value);
    EXPECT_EQ(first, m_ops.GetAt(list, 0));
    EXPECT_EQ(nullptr, m_ops.GetAt(list, 1));
    EXPECT_EQ(nullptr, m_ops.GetAt(list, 0xFFFFFFFFu));

    Tracked* second = static_cast<Tracked*>(m_ops.EnsureAt(list, 1));
    first = &At(m_ops, list, 0); // the append may have moved it
    m_ops.CopyElement(second, first);
    EXPECT_EQ(5, second->value);
    EXPECT_EQ(first->text, second->text);
    EXPECT_EQ(second, m_ops.GetAt(list, 1));

    m_ops.ResetAt(1, list.get());
    EXPECT_EQ(0, second->value);
    EXPECT_TRUE(second->text.empty());
    EXPECT_EQ(5, first->value);
    EXPECT_EQ(2u, m_ops.GetCount(list));
    ExpectBalanced(2);
}

TEST_F(CompOpsTest, GrowthDoublesTheBufferAndMovesEveryElementOnce)
{
    CompListPtr list = m_ops.CreateList();
    const size_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (uint32_t i = 0; i < 9; ++i)
    {
        const Tracked* oldBuffer = ListOf(list).data();
        const bool grows = ListOf(list).size() == ListOf(list).capacity();
        static_cast<Tracked*>(m_ops.EnsureAt(list, i))->Set(int(i) + 1);
        EXPECT_EQ(capacities[i], ListOf(list).capacity()) << "append " << i;
        if (grows && oldBuffer != nullptr)
        {
            EXPECT_NE(oldBuffer, ListOf(list).data()) << "append " << i;
        }
        ExpectBalanced(i + 1);
    }
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(int(i) + 1, At(m_ops, list, i).value);

    Plain* plain = nullptr;
    CompListPtr plains = m_plainOps.CreateList();
    for (uint32_t i = 0; i < 5; ++i)
        plain = static_cast<Plain*>(m_plainOps.EnsureAt(plains, i));
    EXPECT_EQ(5u, m_plainOps.GetCount(plains));
    EXPECT_EQ(7, plain->count);
    EXPECT_EQ(0.5f, plain->weight);
}

TEST_F(CompOpsTest, LastHandleEndsEveryElementOnceFreedSlotsIncluded)
{
    CompListPtr list = m_ops.CreateList();
    for (uint32_t i = 0; i < 5; ++i)
        static_cast<Tracked*>(m_ops.EnsureAt(list, i))->Set(int(i));
    m_ops.ResetAt(1, list.get());
    m_ops.ResetAt(4, list.get());

    CompListPtr other = list;
    CompListPtr third = other;
    const int destroyedBefore = TheLedger().destructions;
    list.reset();
    other.reset();
    EXPECT_EQ(destroyedBefore, TheLedger().destructions) << "a handle but the last one ended elements";
    ExpectBalanced(5);
    third.reset();
    EXPECT_EQ(destroyedBefore + 5, TheLedger().destructions);
    ExpectBalanced(0);

    Component<Tracked>::ListDeleter()(nullptr);
    ExpectBalanced(0);
}

TEST_F(CompOpsTest, CloneCopiesEveryElementAndSharesNothing)
{
    CompListPtr source = m_ops.CreateList();
    for (uint32_t i = 0; i < 4; ++i)
        static_cast<Tracked*>(m_ops.EnsureAt(source, i))->Set(10 + int(i));
    m_ops.ResetAt(1, source.get()); // a freed slot is copied like any other

    const Ledger before = TheLedger();
    CompListPtr clone = m_ops.CloneList(source);
    ASSERT_NE(nullptr, clone.get());
    EXPECT_NE(source.get(), clone.get());
    EXPECT_EQ(1, source.use_count());
    EXPECT_EQ(4u, m_ops.GetCount(clone));
    EXPECT_EQ(before.copies + 4, TheLedger().copies) << "each element is copy-built into the clone";
    EXPECT_EQ(before.defaults, TheLedger().defaults);
    EXPECT_EQ(before.assignments, TheLedger().assignments);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(At(m_ops, source, i).value, At(m_ops, clone, i).value);
        EXPECT_EQ(At(m_ops, source, i).text, At(m_ops, clone, i).text);
    }
    EXPECT_EQ(0, At(m_ops, clone, 1).value);

    At(m_ops, clone, 2).Set(99);
    EXPECT_EQ(12, At(m_ops, source, 2).value);
    ExpectBalanced(8);

    source.reset();
    ExpectBalanced(4);
    EXPECT_EQ(99, At(m_ops, clone, 2).value);
    EXPECT_EQ(13, At(m_ops, clone, 3).value);
    // The clone is a list like any other: it grows on its own.
    static_cast<Tracked*>(m_ops.EnsureAt(clone, 4))->Set(14);
    ExpectBalanced(5);

    CompListPtr empty = m_ops.CloneList(m_ops.CreateList());
    ASSERT_NE(nullptr, empty.get());
    EXPECT_EQ(0u, m_ops.GetCount(empty));

    CompListPtr plains = m_plainOps.CreateList();
    static_cast<Plain*>(m_plainOps.EnsureAt(plains, 0))->count = 3;
    CompListPtr plainClone = m_plainOps.CloneList(plains);
    EXPECT_EQ(3, static_cast<Plain*>(m_plainOps.GetAt(plainClone, 0))->count);
}

TEST_F(CompOpsTest, ReleasedElementHoldsTheDefaultAndIsEndedOnceByTheList)
{
    CompListPtr list = m_ops.CreateList();
    m_ops.EnsureAt(list, 0);
    Tracked* element = static_cast<Tracked*>(m_ops.EnsureAt(list, 1));
    element->Set(8);
    const int destroyedBefore = TheLedger().destructions;

    m_ops.Release(element);
    EXPECT_EQ(destroyedBefore + 1, TheLedger().destructions);
    EXPECT_EQ(0, element->value);
    EXPECT_TRUE(element->text.empty());
    EXPECT_EQ(2u, m_ops.GetCount(list));
    ExpectBalanced(2);

    list.reset();
    ExpectBalanced(0);
}

TEST_F(CompOpsTest, HandleWithoutListReadsAsEmpty)
{
    const CompListPtr none;
    EXPECT_EQ(0u, m_ops.GetCount(none));
    EXPECT_EQ(nullptr, m_ops.GetAt(none, 0));
    EXPECT_EQ(nullptr, m_ops.EnsureAt(none, 0));
    EXPECT_EQ(nullptr, m_ops.CloneList(none).get());
    m_ops.ResetAt(0, nullptr);
    // The store answers such a handle for a type it has no list of.
    EntitiesState state;
    EXPECT_EQ(0u, m_ops.GetCount(state.GetStorage(Component<Tracked>::s_type.index)));
    ExpectBalanced(0);
}

TEST_F(CompOpsTest, StoreBuildsAndEndsEachComponentOnce)
{
    const int32_t tracked = Component<Tracked>::s_type.index;
    const int32_t plain = Component<Plain>::s_type.index;
    auto source = std::make_unique<EntitiesState>();
    auto target = std::make_unique<EntitiesState>();
    auto trackedCount = [&](const EntitiesState& state) { return m_ops.GetCount(state.GetStorage(tracked)); };

    // Add, remove, add again: the same slot comes back holding the default.
    static_cast<Tracked*>(source->AddComponent(Entity(1), tracked))->Set(41);
    static_cast<Plain*>(source->AddComponent(Entity(1), plain))->count = 2;
    Tracked* before = source->Get<Tracked>(Entity(1));
    source->RemoveComponent(Entity(1), tracked);
    ExpectBalanced(1);
    Tracked* again = static_cast<Tracked*>(source->AddComponent(Entity(1), tracked));
    EXPECT_EQ(before, again);
    EXPECT_EQ(0, again->value);
    EXPECT_TRUE(again->text.empty());
    EXPECT_EQ(1u, trackedCount(*source));
    ExpectBalanced(1);
    again->Set(1);

    // Growth past the capacity: entities 2-10 take slots 1-9.
    for (uint32_t id = 2; id <= 10; ++id)
    {
        static_cast<Tracked*>(source->AddComponent(Entity(id), tracked))->Set(int(id));
        ExpectBalanced(id);
    }
    EXPECT_EQ(16u, ListOf(source->GetStorage(tracked)).capacity());
    for (uint32_t id = 1; id <= 10; ++id)
        EXPECT_EQ(int(id), source->Get<Tracked>(Entity(id))->value);

    // Freed slots stay built; re-adding takes them lowest first, reset.
    source->RemoveAllComponents(Entity(3));
    source->RemoveComponent(Entity(7), tracked);
    ExpectBalanced(10);
    static_cast<Tracked*>(source->AddComponent(Entity(11), tracked))->Set(11);
    EXPECT_EQ(10u, trackedCount(*source));
    ExpectBalanced(10);

    // A copy into a second store builds that store's own elements.
    static_cast<Tracked*>(target->AddComponent(Entity(2), tracked))->Set(-2);
    source->CopyAllTo(*target, ~uint64_t(0));
    // Nine entities carry one; entity 2's replaced component goes and its slot is taken again.
    EXPECT_EQ(9u, trackedCount(*target));
    EXPECT_EQ(2, target->Get<Tracked>(Entity(2))->value);
    EXPECT_EQ(11, target->Get<Tracked>(Entity(11))->value);
    EXPECT_EQ(2, target->Get<Plain>(Entity(1))->count);
    ExpectBalanced(10 + trackedCount(*target));

    source->Clear();
    EXPECT_EQ(0u, trackedCount(*source));
    ExpectBalanced(trackedCount(*target));
    // A cleared store starts its lists afresh.
    static_cast<Tracked*>(source->AddComponent(Entity(5), tracked))->Set(5);
    ExpectBalanced(1 + trackedCount(*target));

    source.reset();
    target.reset();
    ExpectBalanced(0);
}
