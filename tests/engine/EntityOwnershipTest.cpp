// Ownership records: owned lists, names, groups, destroyed entities and the
// ownership component in both directions.
#include <gtest/gtest.h>

#include "EntityCoreTestSupport.h"

#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/OwnershipComp.h"

using namespace Varn;
using EntityCoreTest::IdsOf;

namespace
{
const Entity A = Entity::Make(1, 0), B = Entity::Make(2, 0), C = Entity::Make(3, 0), D = Entity::Make(4, 0),
             E = Entity::Make(5, 0), F = Entity::Make(6, 0);

class EntityOwnershipTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    // A owns [B, C], B owns [D, E], D owns [F]; D is "d" under B, F is "f" under D.
    void BuildTree()
    {
        Records().SetOwner(A, B);
        Records().SetOwner(A, C);
        Records().SetNamedOwner(B, D, IdString("d"));
        Records().SetOwner(B, E);
        Records().SetNamedOwner(D, F, IdString("f"));
    }

    void Destroy(Entity e)
    {
        void* at = m_events.BeginWrite(0, sizeof(uint32_t));
        *static_cast<uint32_t*>(at) = e.GetId();
        m_events.EndWrite(0);
        m_ownership.ProcessDestroyedEntities(m_events);
        m_events.Clear(0);
    }

    OwnershipMemMgr& Records() { return m_ownership.GetOwnershipMemMgr(); }

    OwnershipManager m_ownership;
    EventManager m_events;
};

TEST_F(EntityOwnershipTest, OwnershipLoopsFromDataEndTheWalk)
{
    // Read from a level: D owns its owner's owner, F (taken from D) owns itself.
    BuildTree();
    Records().SetOwner(D, A);
    Records().SetOwner(F, F);
    Vector<Entity> owned;
    Records().GetOwnedEntities(A, owned, true);
    EXPECT_EQ((std::vector<uint32_t>{B.id, C.id, D.id, E.id}), IdsOf(owned));
    owned.clear();
    Records().GetOwnedEntities(D, owned, true);
    EXPECT_EQ((std::vector<uint32_t>{A.id, B.id, C.id, E.id}), IdsOf(owned));
    owned.clear();
    Records().GetOwnedEntities(F, owned, true);
    EXPECT_TRUE(owned.empty());
}

TEST_F(EntityOwnershipTest, WalksAndFindsOwnedEntities)
{
    BuildTree();
    Vector<Entity> owned;
    Records().GetOwnedEntities(A, owned, true);
    EXPECT_EQ((std::vector<uint32_t>{B.id, C.id, D.id, E.id, F.id}), IdsOf(owned));
    owned.clear();
    Records().GetOwnedEntities(A, owned, false);
    EXPECT_EQ((std::vector<uint32_t>{B.id, C.id}), IdsOf(owned));

    EXPECT_EQ(F, Records().FindOwnedByName(A, IdString("f"))) << "found on a grandchild's child";
    EXPECT_EQ(D, Records().FindOwnedByName(A, IdString("d")));
    EXPECT_FALSE(Records().FindOwnedByName(C, IdString("d")).IsValid());
    EXPECT_EQ(B, Records().GetOwner(D));
    EXPECT_FALSE(Records().GetOwner(A).IsValid());

    EXPECT_EQ(A.GetId(), Records().GetEntityGroup(A)) << "no group: its own";
    Records().SetEntityGroup(A, 77);
    EXPECT_EQ(77u, Records().GetEntityGroup(A));
}

TEST_F(EntityOwnershipTest, DestroyedEntitiesLeaveTheRecords)
{
    BuildTree();
    // An owned entity leaves its owner's list (order kept) and names.
    Records().SetOwner(B, C);
    Destroy(D);
    Vector<Entity> owned;
    Records().GetOwnedEntities(B, owned, false);
    EXPECT_EQ((std::vector<uint32_t>{E.id, C.id}), IdsOf(owned));
    EXPECT_FALSE(Records().FindOwnedByName(B, IdString("d")).IsValid());
    EXPECT_FALSE(Records().GetOwner(F).IsValid()) << "D's entities are ownerless";

    // An owner: its entities live on without an owner.
    Destroy(B);
    EXPECT_FALSE(Records().GetOwner(E).IsValid());
    EXPECT_FALSE(Records().GetOwner(C).IsValid());
    owned.clear();
    Records().GetOwnedEntities(A, owned, true);
    EXPECT_TRUE(owned.empty()) << "C moved to B earlier, and B is gone";
}

TEST_F(EntityOwnershipTest, ReowningMovesTheEntity)
{
    Records().SetOwner(A, C);
    Records().SetOwner(B, C);
    Vector<Entity> owned;
    Records().GetOwnedEntities(A, owned, false);
    EXPECT_TRUE(owned.empty());
    // The earlier owner's end does not cut the new link.
    Destroy(A);
    EXPECT_EQ(B, Records().GetOwner(C));

    // The same pair twice lists the entity twice.
    Records().SetOwner(B, C);
    owned.clear();
    Records().GetOwnedEntities(B, owned, false);
    EXPECT_EQ((std::vector<uint32_t>{C.id, C.id}), IdsOf(owned));
}

TEST_F(EntityOwnershipTest, ComponentsGoBothWays)
{
    EntitiesState state;
    OwnershipComp* component = state.Add<OwnershipComp>(A);
    component->m_children = {B, C, D};
    component->m_names = {"b", "", "d"};
    m_ownership.ApplyComponent(A, state);
    EXPECT_EQ(nullptr, state.Get<OwnershipComp>(A));
    EXPECT_EQ(B, Records().FindOwnedByName(A, IdString("b")));
    EXPECT_EQ(D, Records().FindOwnedByName(A, IdString("d")));
    EXPECT_EQ(A, Records().GetOwner(C));

    // Broken data: two names for three children is logged, the rest unnamed.
    OwnershipComp broken;
    broken.m_children = {D, E, F};
    broken.m_names = {"x", "y"};
    const std::string before = VarnTest::LogText();
    m_ownership.ApplyOwnershipComp(&broken, B);
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("names.empty() || names.size() == children.size()"));
    EXPECT_EQ(B, Records().GetOwner(F));
    EXPECT_EQ(E, Records().FindOwnedByName(B, IdString("y")));

    // Storing: every owner with a list, names as many as children.
    Destroy(C);
    EntitiesState stored;
    m_ownership.StoreComponents(stored);
    const OwnershipComp* a = stored.Get<OwnershipComp>(A);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ((std::vector<uint32_t>{B.id}), IdsOf(a->m_children)) << "D moved to B";
    ASSERT_EQ(1u, a->m_names.size());
    EXPECT_EQ(UtfString("b"), a->m_names[0]);
    const OwnershipComp* b = stored.Get<OwnershipComp>(B);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ((std::vector<uint32_t>{D.id, E.id, F.id}), IdsOf(b->m_children));
    ASSERT_EQ(3u, b->m_names.size());
    EXPECT_EQ(UtfString("x"), b->m_names[0]);
    EXPECT_EQ(UtfString(""), b->m_names[2]);
}
} // namespace
