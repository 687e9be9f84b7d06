// labels: unit
// Formations: creation from a description, filling and emptying slots,
// closing up around dead members, placing followers around a rotated leader,
// the clean-up that takes separate leaders with it, the AI system's pass and
// messages, and the leader entity itself.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/cms/Router.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::Formation;
using Tarvik::FormationData;
using Tarvik::FormationDb;
using Tarvik::FormationDef;
using Tarvik::FormationSlot;
using V2 = Varn::Math::Vector2<float>;
using V3 = Varn::Math::Vector3<float>;

constexpr uint32_t NONE = Varn::Entity::INVALID_ID;
const Varn::UtfString NAME("group_0");

// The entities of the slots, slot 0 first.
std::vector<uint32_t> SlotEntities(const Formation& formation)
{
    std::vector<uint32_t> entities;
    for (const FormationSlot& slot : formation.GetSlots())
        entities.push_back(slot.entity);
    return entities;
}

class FormationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_ownsDb = FormationDb::GetInstance() == nullptr;
        FormationDb* db = FormationDb::CreateInstance();
        db->Add(Varn::MakeShared<FormationDef>(Varn::UtfString("single"), Varn::Vector<V2>{V2(1, 1)}));
        db->Add(
            Varn::MakeShared<FormationDef>(Varn::UtfString("pair"), Varn::Vector<V2>{V2(1, 2), V2(3, 4)}));
        db->Add(Varn::MakeShared<FormationDef>(Varn::UtfString("cross"),
                                               Varn::Vector<V2>{V2(0, 0), V2(2, 0), V2(0, 2)}));
        db->Add(Varn::MakeShared<FormationDef>(Varn::UtfString("four"),
                                               Varn::Vector<V2>{V2(0, 0), V2(1, 0), V2(2, 0), V2(3, 0)}));
    }
    void TearDown() override
    {
        if (m_ownsDb)
            FormationDb::DestroyInstance();
    }

    Varn::IntrusivePtr<Tarvik::World>& World()
    {
        if (m_world == nullptr)
            m_world = m_maker.Make();
        return m_world;
    }
    // A unit that exists: a scene node and the components the formation code reads.
    uint32_t Unit(const V3& position = V3(0, 0, 0), bool withAI = true)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = World()->CreateRootNodeEntity(transform);
        Varn::IntrusivePtr<Varn::EntitiesState> state = World()->GetEntitiesState();
        state->GetOrAdd<Tarvik::MovementComp>(entity);
        if (withAI)
            state->GetOrAdd<Tarvik::AIComp>(entity);
        return entity.id;
    }
    void Kill(uint32_t entity) { World()->DestroyEntity(Varn::Entity(entity)); }

    bool m_ownsDb = false;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    FormationData m_store;
};

TEST_F(FormationTest, CreationLaysTheSlotsOutFromTheDescriptionOrLogsWhyItCannot)
{
    struct Case
    {
        const char* description;
        uint32_t leader;
        std::vector<uint32_t> entities;
        std::vector<V2> offsets;
        const char* log;
    };
    const Case cases[] = {
        {"single", NONE, {}, {}, "Formation is to small!!!"},
        {"single", 9, {}, {}, "Formation is to small!!!"},
        {"unknown", NONE, {}, {}, "There is no formation description : unknown"},
        // A separate leader takes slot 0 at the first offset, the first unit slot 1 at the same.
        {"pair", 9, {9, 5, NONE}, {V2(1, 2), V2(1, 2), V2(3, 4)}, nullptr},
        {"cross", NONE, {5, NONE, NONE}, {V2(0, 0), V2(2, 0), V2(0, 2)}, nullptr},
    };
    for (const Case& c : cases)
    {
        FormationData store;
        LogCapture logs;
        store.CreateFormation(NAME, Varn::UtfString(c.description), 5, c.leader, Formation::KIND_GROUND);
        const std::string log = logs.Take();
        const Formation* formation = store.FindFormation(NAME);
        if (c.log != nullptr)
        {
            EXPECT_EQ(nullptr, formation) << c.description;
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
            continue;
        }
        ASSERT_NE(nullptr, formation) << c.description;
        EXPECT_EQ(c.entities, SlotEntities(*formation)) << c.description;
        ASSERT_EQ(c.offsets.size(), formation->GetSlots().size());
        for (size_t i = 0; i < c.offsets.size(); ++i)
        {
            EXPECT_EQ(c.offsets[i].x, formation->GetSlots()[i].offsetX) << c.description << " slot " << i;
            EXPECT_EQ(c.offsets[i].y, formation->GetSlots()[i].offsetY) << c.description << " slot " << i;
        }
        EXPECT_EQ(c.leader != NONE, formation->HasLeader());
        EXPECT_EQ(Formation::KIND_GROUND, formation->GetKind());
        EXPECT_FALSE(formation->IsPlaced());
        EXPECT_FALSE(formation->IsRemoveRequested());
    }
}

TEST_F(FormationTest, ADuplicateNameKeepsTheFirstFormation)
{
    m_store.CreateFormation(NAME, Varn::UtfString("pair"), 5, NONE, 2);
    LogCapture logs;
    m_store.CreateFormation(NAME, Varn::UtfString("cross"), 6, 7, 1);
    EXPECT_NE(std::string::npos, logs.Take().find("Formation has no unique name!!! Already exist!!!"));
    EXPECT_EQ((std::vector<uint32_t>{5, NONE}), SlotEntities(*m_store.FindFormation(NAME)));
    EXPECT_EQ(1u, m_store.GetFormations().size());
}

TEST_F(FormationTest, AddingPutsUnitKIntoItsSlotAndRefusesTakenOrMissingSlots)
{
    struct Case
    {
        uint32_t leader;
        std::vector<std::pair<uint32_t, int32_t>> adds;
        std::vector<uint32_t> entities;
        const char* log;
    };
    const Case cases[] = {
        {NONE, {{6, 1}, {7, 2}}, {5, 6, 7}, nullptr},
        {9, {{6, 1}, {7, 2}}, {9, 5, 6, 7}, nullptr},
        // k = n: one past the last unit.
        {NONE, {{6, 3}}, {5, NONE, NONE}, "Formation is to small!!! Please create more slots!!!"},
        {9, {{6, 3}}, {9, 5, NONE, NONE}, "Formation is to small!!! Please create more slots!!!"},
        {NONE, {{6, -1}}, {5, NONE, NONE}, "Formation is to small!!! Please create more slots!!!"},
        {NONE, {{6, 1}, {7, 1}}, {5, 6, NONE}, "Slot already taken!!!"},
        // Number 0 is the first unit's own slot.
        {NONE, {{6, 0}}, {5, NONE, NONE}, "Slot already taken!!!"},
    };
    for (const Case& c : cases)
    {
        FormationData store;
        store.CreateFormation(NAME, Varn::UtfString("cross"), 5, c.leader, 2);
        LogCapture logs;
        for (const auto& add : c.adds)
            store.AddToFormation(NAME, add.first, add.second);
        const std::string log = logs.Take();
        EXPECT_EQ(c.entities, SlotEntities(*store.FindFormation(NAME))) << c.adds.back().second;
        if (c.log != nullptr)
            EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("!!!")) << log;
    }

    LogCapture logs;
    m_store.AddToFormation(Varn::UtfString("nobody"), 6, 1);
    EXPECT_NE(std::string::npos,
              logs.Take().find("Formation does not exist!!! Create it first before adding units!!!"));
    EXPECT_TRUE(m_store.GetFormations().empty());
}

TEST_F(FormationTest, QueriesByUnitNeverTakeSlotZeroAndAnswerAnEmptyFormationForStrangers)
{
    // [leader 9, 5, 6, 7]
    m_store.CreateFormation(NAME, Varn::UtfString("cross"), 5, 9, 2);
    m_store.AddToFormation(NAME, 6, 1);
    m_store.AddToFormation(NAME, 7, 2);

    EXPECT_EQ(3u, m_store.CountOtherMembers(5));
    EXPECT_EQ(3u, m_store.CountOtherMembers(9));
    EXPECT_EQ(0u, m_store.CountOtherMembers(42));
    EXPECT_EQ(NAME, m_store.FindFormationOfUnit(6).GetName());
    Formation& stranger = m_store.FindFormationOfUnit(42);
    EXPECT_TRUE(stranger.GetSlots().empty());
    EXPECT_TRUE(stranger.GetName().empty());

    // The leader's slot is never searched.
    m_store.RemoveUnit(9);
    EXPECT_EQ((std::vector<uint32_t>{9, 5, 6, 7}), SlotEntities(*m_store.FindFormation(NAME)));
    m_store.RemoveUnit(6);
    EXPECT_EQ((std::vector<uint32_t>{9, 5, NONE, 7}), SlotEntities(*m_store.FindFormation(NAME)));

    EXPECT_EQ(7u, m_store.TakeLastUnit(NAME));
    EXPECT_EQ(5u, m_store.TakeLastUnit(NAME));
    EXPECT_EQ(NONE, m_store.TakeLastUnit(NAME));
    EXPECT_EQ(NONE, m_store.TakeLastUnit(Varn::UtfString("nobody")));
    EXPECT_EQ((std::vector<uint32_t>{9, NONE, NONE, NONE}), SlotEntities(*m_store.FindFormation(NAME)));

    // Empty slots hold no entity: "no entity" is a member of nothing.
    EXPECT_EQ(0u, m_store.CountOtherMembers(NONE));
    EXPECT_TRUE(m_store.FindFormationOfUnit(NONE).GetSlots().empty());
    m_store.MarkFormationOfUnitForRemoval(NONE);
    EXPECT_FALSE(m_store.FindFormation(NAME)->IsRemoveRequested());

    // Slot 0 counts for the removal by unit.
    m_store.MarkFormationOfUnitForRemoval(9);
    EXPECT_TRUE(m_store.FindFormation(NAME)->IsRemoveRequested());
}

TEST_F(FormationTest, CompactClosesTheLivingMembersUpInOrder)
{
    const uint32_t a = Unit();
    const uint32_t b = Unit();
    const uint32_t deadFirst = Unit();
    const uint32_t deadThird = Unit();
    m_store.CreateFormation(NAME, Varn::UtfString("four"), deadFirst, NONE, 2);
    m_store.AddToFormation(NAME, a, 1);
    m_store.AddToFormation(NAME, deadThird, 2);
    m_store.AddToFormation(NAME, b, 3);
    Kill(deadFirst);
    Kill(deadThird);

    m_store.CompactFormation(NAME, *World());
    EXPECT_EQ((std::vector<uint32_t>{a, b, NONE, NONE}), SlotEntities(*m_store.FindFormation(NAME)));
    // The offsets stay with the slots.
    EXPECT_EQ(1.0f, m_store.FindFormation(NAME)->GetSlots()[1].offsetX);
}

TEST_F(FormationTest, FollowersStandAtTheirOffsetsAroundALeaderTurnedAboutZ)
{
    const V3 p(10.0f, 20.0f, 3.0f);
    const uint32_t leader = Unit(p);
    const float half = std::sqrt(0.5f);
    World()->GetNode(Varn::Entity(leader))->SetOrientation(Varn::Math::Quaternion<float>(half, 0, 0, half));
    Varn::IntrusivePtr<Varn::EntitiesState> state = World()->GetEntitiesState();
    state->Get<Tarvik::MovementComp>(Varn::Entity(leader))->m_currentPathPoint = 4;
    const uint32_t ahead = Unit(V3(0, 0, 9));
    const uint32_t left = Unit(V3(0, 0, 9));
    m_store.CreateFormation(NAME, Varn::UtfString("cross"), leader, NONE, 2);
    m_store.AddToFormation(NAME, ahead, 1);
    m_store.AddToFormation(NAME, left, 2);

    m_store.ValidateFormationAtSpawn(NAME, *World());
    const struct
    {
        uint32_t unit;
        V3 position;
    } expected[] = {{ahead, V3(10, 22, 3)}, {left, V3(8, 20, 3)}};
    for (const auto& e : expected)
    {
        const V3 at = World()->GetNode(Varn::Entity(e.unit))->GetPosition();
        EXPECT_NEAR(e.position.x, at.x, 1e-4f) << e.unit;
        EXPECT_NEAR(e.position.y, at.y, 1e-4f) << e.unit;
        EXPECT_EQ(e.position.z, at.z) << e.unit;
        const Tarvik::MovementComp* movement = state->Get<Tarvik::MovementComp>(Varn::Entity(e.unit));
        EXPECT_EQ(p, movement->m_targetPosition);
        EXPECT_EQ(4u, movement->m_currentPathPoint);
    }
    EXPECT_EQ(p, World()->GetNode(Varn::Entity(leader))->GetPosition());
}

TEST_F(FormationTest, PlacingSkipsFollowersWithoutAIAndNeedsALeaderNode)
{
    const uint32_t leader = Unit(V3(1, 2, 3));
    const uint32_t noAI = Unit(V3(7, 7, 7), false);
    m_store.CreateFormation(NAME, Varn::UtfString("pair"), leader, NONE, 2);
    m_store.AddToFormation(NAME, noAI, 1);
    m_store.ValidateFormationAtSpawn(NAME, *World());
    EXPECT_EQ(V3(7, 7, 7), World()->GetNode(Varn::Entity(noAI))->GetPosition());

    // A leader without a scene node: a logged error, nothing moves.
    const uint32_t follower = Unit(V3(5, 5, 5));
    FormationData store;
    store.CreateFormation(NAME, Varn::UtfString("pair"), 12345, NONE, 2);
    store.AddToFormation(NAME, follower, 1);
    LogCapture logs;
    store.ValidateFormationAtSpawn(NAME, *World());
    EXPECT_NE(std::string::npos, logs.Take().find("ValidateFormationAtSpawn critical error!!!!!!"));
    EXPECT_EQ(V3(5, 5, 5), World()->GetNode(Varn::Entity(follower))->GetPosition());
}

TEST_F(FormationTest, TheCleanUpErasesDeadOrRemovedFormationsAndDestroysTheirLeaders)
{
    // Only its separate leader is left: erased, the leader destroyed with it.
    const uint32_t deadLeader = Unit();
    const uint32_t member = Unit();
    m_store.CreateFormation(Varn::UtfString("dead"), Varn::UtfString("pair"), member, deadLeader, 2);
    Kill(member);
    // A living member keeps the formation and its leader.
    const uint32_t livingLeader = Unit();
    const uint32_t living = Unit();
    m_store.CreateFormation(Varn::UtfString("living"), Varn::UtfString("pair"), living, livingLeader, 2);
    // A requested removal goes whatever lives.
    const uint32_t removedLeader = Unit();
    const uint32_t removedMember = Unit();
    m_store.CreateFormation(Varn::UtfString("removed"), Varn::UtfString("pair"), removedMember, removedLeader,
                            2);
    m_store.MarkForRemoval(Varn::UtfString("removed"));

    m_store.RemoveDeadFormations(*World());
    EXPECT_EQ(nullptr, m_store.FindFormation(Varn::UtfString("dead")));
    EXPECT_EQ(nullptr, m_store.FindFormation(Varn::UtfString("removed")));
    ASSERT_NE(nullptr, m_store.FindFormation(Varn::UtfString("living")));
    EXPECT_FALSE(World()->IsEntityAlive(Varn::Entity(deadLeader)));
    EXPECT_FALSE(World()->IsEntityAlive(Varn::Entity(removedLeader)));
    EXPECT_TRUE(World()->IsEntityAlive(Varn::Entity(removedMember)));
    EXPECT_TRUE(World()->IsEntityAlive(Varn::Entity(livingLeader)));

    // Without a separate leader the first unit is a member like the others.
    m_store.CreateFormation(Varn::UtfString("plain"), Varn::UtfString("pair"), living, NONE, 2);
    m_store.RemoveDeadFormations(*World());
    EXPECT_NE(nullptr, m_store.FindFormation(Varn::UtfString("plain")));
    Kill(living);
    m_store.RemoveDeadFormations(*World());
    EXPECT_TRUE(m_store.GetFormations().empty());
    EXPECT_FALSE(World()->IsEntityAlive(Varn::Entity(livingLeader)));
}

TEST_F(FormationTest, TheCursorVisitsEachFormationOnceThenAnswersTheDummy)
{
    for (const char* name : {"a", "b", "c"})
        m_store.CreateFormation(Varn::UtfString(name), Varn::UtfString("pair"), 1, NONE, 2);
    std::vector<std::string> seen;
    for (Formation f = m_store.FirstFormation(); m_store.HasCursor(); f = m_store.NextFormation())
        seen.push_back(f.GetName().c_str());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), seen);
    EXPECT_STREQ("dummy", m_store.NextFormation().GetName().c_str());
    EXPECT_TRUE(m_store.NextFormation().GetSlots().empty());

    // A new formation ends an iteration under way (the map may rehash).
    m_store.FirstFormation();
    m_store.CreateFormation(Varn::UtfString("d"), Varn::UtfString("pair"), 1, NONE, 2);
    EXPECT_FALSE(m_store.HasCursor());

    FormationData empty;
    EXPECT_STREQ("dummy", empty.FirstFormation().GetName().c_str());
    EXPECT_FALSE(empty.HasCursor());
}

TEST_F(FormationTest, TheAISystemAppliesTheFormationMessagesAndCleansUpAfterItsPass)
{
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<Tarvik::AISystem> ai(new Tarvik::AISystem(World().get()));
    Varn::IntrusivePtr<Varn::Cms::Node> wave(new Varn::Cms::Node());
    router->RegisterNode(ai.get());
    router->RegisterNode(wave.get());
    const Varn::Cms::NodeId systems = Varn::GetTypeId<Varn::Cms::Node>();
    auto send = [&](Varn::Cms::Message* message)
    { wave->Send(systems, Varn::IntrusivePtr<Varn::Cms::Message>(message)); };

    // Before the store arrives the messages change nothing and break nothing.
    send(new Tarvik::CreateFormationMsg(NAME, Varn::UtfString("cross"), 1, NONE, 2));
    send(new Tarvik::RegisterFormationsMsg(&m_store));
    EXPECT_EQ(&m_store, ai->GetFormations());
    EXPECT_TRUE(m_store.GetFormations().empty());

    const uint32_t first = Unit();
    const uint32_t second = Unit();
    const uint32_t third = Unit();
    send(new Tarvik::CreateFormationMsg(NAME, Varn::UtfString("cross"), first, NONE, 2));
    send(new Tarvik::AddToFormationMsg(NAME, second, 1));
    send(new Tarvik::AddToFormationMsg(NAME, third, 2));
    EXPECT_EQ((std::vector<uint32_t>{first, second, third}), SlotEntities(*m_store.FindFormation(NAME)));
    send(new Tarvik::RemoveUnitFromFormationMsg(second));
    EXPECT_EQ((std::vector<uint32_t>{first, NONE, third}), SlotEntities(*m_store.FindFormation(NAME)));
    send(new Tarvik::ValidateFormationAtSpawnMsg(NAME));
    EXPECT_EQ(World()->GetNode(Varn::Entity(first))->GetPosition(),
              World()->GetEntitiesState()->Get<Tarvik::MovementComp>(Varn::Entity(third))->m_targetPosition);

    ai->Update(0.1f, 0.1f, 0);
    ASSERT_NE(nullptr, m_store.FindFormation(NAME));
    EXPECT_TRUE(m_store.FindFormation(NAME)->IsPlaced());
    send(new Tarvik::RemoveFormationMsg(third));
    ai->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(nullptr, m_store.FindFormation(NAME));
    router->UnregisterNode(ai.get());
    router->UnregisterNode(wave.get());
}

TEST_F(FormationTest, TheLeaderCarriesCopiesOfTheTemplatesAtTheSpawnTransform)
{
    Varn::IntrusivePtr<Tarvik::AISystem> ai(new Tarvik::AISystem(World().get()));
    Varn::IntrusivePtr<Tarvik::MoveSystem> moves(
        new Tarvik::MoveSystem(World()->GetEntitiesState().get(), World().get()));
    World()->SetAISystem(ai.get());
    World()->SetMoveSystem(moves.get());

    Tarvik::MovementComp movement;
    movement.m_speed = 7.5f;
    movement.m_unitSize = 10;
    Tarvik::AIComp aiTemplate;
    aiTemplate.m_behaviors.resize(2);
    aiTemplate.m_enabled = false;
    aiTemplate.m_currentBehavior = 1;
    Tarvik::TeamComp team;
    team.m_team = 4;
    const Varn::Math::Quaternion<float> turned(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
    const uint32_t leader =
        Tarvik::SpawnFormationLeader(&movement, &aiTemplate, &team, turned, V3(1, 2, 3), *World());

    Varn::IntrusivePtr<Varn::EntitiesState> state = World()->GetEntitiesState();
    ASSERT_NE(nullptr, World()->GetNode(Varn::Entity(leader)));
    EXPECT_EQ(V3(1, 2, 3), World()->GetNode(Varn::Entity(leader))->GetPosition());
    EXPECT_EQ(turned.z, World()->GetNode(Varn::Entity(leader))->GetOrientation().z);
    ASSERT_NE(nullptr, state->Get<Tarvik::MovementComp>(Varn::Entity(leader)));
    EXPECT_EQ(7.5f, state->Get<Tarvik::MovementComp>(Varn::Entity(leader))->m_speed);
    EXPECT_EQ(10, state->Get<Tarvik::MovementComp>(Varn::Entity(leader))->m_unitSize);
    const Tarvik::AIComp* copy = state->Get<Tarvik::AIComp>(Varn::Entity(leader));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2u, copy->m_behaviors.size());
    EXPECT_FALSE(copy->m_enabled);
    EXPECT_EQ(1u, copy->m_currentBehavior);
    ASSERT_NE(nullptr, state->Get<Tarvik::TeamComp>(Varn::Entity(leader)));
    EXPECT_EQ(4u, state->Get<Tarvik::TeamComp>(Varn::Entity(leader))->m_team);
    EXPECT_TRUE(ai->GetRegistered().Contains(leader));
    EXPECT_TRUE(moves->HasUnit(leader));

    // No AI and no team given: the leader has neither.
    const uint32_t bare = Tarvik::SpawnFormationLeader(&movement, nullptr, nullptr, turned, V3(), *World());
    EXPECT_EQ(nullptr, state->Get<Tarvik::AIComp>(Varn::Entity(bare)));
    EXPECT_EQ(nullptr, state->Get<Tarvik::TeamComp>(Varn::Entity(bare)));
    World()->SetAISystem(nullptr);
    World()->SetMoveSystem(nullptr);
}

TEST_F(FormationTest, AFormationFileGivesItsNameAndOffsetsInOrder)
{
    struct Case
    {
        const char* text;
        const char* name;
        std::vector<V2> offsets;
    };
    const Case cases[] = {
        {R"(<formation name="wedge"><offset x="1.5" y="-2"/><other x="9"/><offset y="3"/></formation>)",
         "wedge",
         {V2(1.5f, -2.0f), V2(0.0f, 3.0f)}},
        {R"(<formation><offset x="abc" y="4"/></formation>)", "dummy", {V2(0.0f, 4.0f)}},
        {R"(<squad name="x"><offset x="1" y="1"/></squad>)", "dummy", {}},
        {"not xml at all <", "dummy", {}},
    };
    for (const Case& c : cases)
    {
        FormationDb db;
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, c.text);
        db.ReadFormationFile(stream);
        ASSERT_EQ(1u, db.GetFormations().size()) << c.text;
        const Varn::SharedPtr<FormationDef> read = db.GetFormationDesc(Varn::UtfString(c.name));
        ASSERT_TRUE(read) << c.text;
        ASSERT_EQ(c.offsets.size(), read->GetOffsets().size()) << c.text;
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_EQ(c.offsets[i], read->GetOffsets()[i]) << c.text << " offset " << i;
    }
}
} // namespace
