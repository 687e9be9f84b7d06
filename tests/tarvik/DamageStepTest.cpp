// labels: unit
// The health store and the damage step: records kept per entity from their
// first registration and dropped when channel 0 names the entity; queued
// damage applied once per frame with shields, immortality, armour and
// highlights, reported byte for byte on channels 108 and 109; and a kill
// handled once, as a destroy request (102) or a script's notice (107), with
// its reward.
#include <gtest/gtest.h>

#include "tarvik/HealthTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMemMgr.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/cms/Node.h"
#include "varn/entity/component/GameComponents.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
using Tarvik::DamageInstance;
using Tarvik::HealthInstance;
using Vec3 = Varn::Math::Vector3<float>;

struct NoticeBytes
{
    uint32_t entity;
    float damage;
    uint32_t type;
    uint32_t kind;
};
struct HighlightBytes
{
    uint32_t entity;
    float ratio;
    uint8_t continuous;
    uint8_t padding[3];
    float damage;
};
struct RequestBytes
{
    uint32_t entity;
    uint32_t key;
    uint8_t flags;
    uint8_t padding[3];
};
struct ScriptNoticeBytes
{
    uint32_t entity;
    uint32_t type;
    float ratio;
};

// Counts the shield messages posted to every node.
class ShieldListener : public Varn::Cms::Node
{
public:
    ShieldListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ShieldDamageMsg>(), [this](Varn::Cms::Message& message)
                        { entities.push_back(static_cast<Tarvik::ShieldDamageMsg&>(message).m_entityId); });
    }
    std::vector<uint32_t> entities;
};

TEST(HealthStoreTest, TheFirstRegistrationHoldsAndSavesRecreateTheComponent)
{
    VarnTest::HealthWorld w;
    Tarvik::HealthComp first = VarnTest::HealthWorld::Health(100.0f);
    const Varn::Entity unit = w.Unit(first);
    HealthInstance* record = w.m_health->GetHealth(unit.id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, record->m_regenerationDriver);
    EXPECT_EQ(nullptr, record->m_destructionState);
    // A second component for the same entity is not read.
    EXPECT_EQ(record, w.m_health->CreateRecord(unit, VarnTest::HealthWorld::Health(5.0f)));
    EXPECT_EQ(100.0f, record->m_maxHealth);

    // Registration from the store takes the component out of it; the save
    // writes it back, without the fields the record does not keep.
    Varn::EntitiesState& state = *w.m_world->GetEntitiesState();
    const Varn::Entity stored = w.m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Tarvik::HealthComp* comp = state.GetOrAdd<Tarvik::HealthComp>(stored);
    comp->m_health = 30.0f;
    comp->m_maxHealth = 60.0f;
    comp->m_damageVec.push_back(Varn::IdString("fire"));
    comp->m_healthbarMaterial = Varn::IdString("hud/bar");
    w.m_health->RegisterFromStore(stored, state, VarnTest::IndexOf<Tarvik::HealthComp>());
    EXPECT_EQ(nullptr, state.Get<Tarvik::HealthComp>(stored));
    ASSERT_NE(nullptr, w.m_health->GetHealth(stored.id));
    w.m_health->GetHealth(stored.id)->ApplyDamage(10.0f);
    w.m_health->WriteBack(state);
    const Tarvik::HealthComp* saved = state.Get<Tarvik::HealthComp>(stored);
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(20.0f, saved->m_health);
    EXPECT_EQ(60.0f, saved->m_maxHealth);
    EXPECT_TRUE(saved->m_damageVec.empty());
    EXPECT_EQ(0u, saved->m_healthbarMaterial.GetValue());
}

TEST(HealthStoreTest, AnEntityNamedOnChannelZeroLosesItsRecordBeforeTheDamageStep)
{
    VarnTest::HealthWorld w;
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    w.m_health->QueueDamage(unit.id, 10.0f, Varn::IdString());
    const uint32_t id = unit.id;
    std::memcpy(w.Events().BeginWrite(0, 4), &id, 4);
    w.Events().EndWrite(0);
    w.m_health->Events(0);
    EXPECT_EQ(nullptr, w.m_health->GetHealth(unit.id));
    // The queued record meets no record and is dropped.
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(w.m_health->GetHealthMemMgr().GetPendingDamage().empty());
    EXPECT_EQ(0u, w.PendingBytes(108));
}

TEST(DamageStepTest, AnInstantRecordHitsOnceAndIsReportedByteForByte)
{
    VarnTest::HealthWorld w;
    Tarvik::HealthComp comp = VarnTest::HealthWorld::Health(100.0f);
    comp.m_damageHighlight = true;
    const Varn::Entity unit = w.Unit(comp);
    w.m_health->QueueDamage(unit.id, 10.0f, Varn::IdString("laser"));
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(90.0f, w.HealthOf(unit));
    EXPECT_TRUE(w.m_health->GetHealthMemMgr().GetPendingDamage().empty());
    EXPECT_EQ(0u, w.m_health->GetHealthMemMgr().GetDamagePool().GetLiveCount());

    const auto notices = w.Channel<NoticeBytes>(108);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(unit.id, notices[0].entity);
    EXPECT_EQ(10.0f, notices[0].damage);
    EXPECT_EQ(Varn::IdString("laser").GetValue(), notices[0].type);
    EXPECT_EQ(1u, notices[0].kind);
    const auto highlights = w.Channel<HighlightBytes>(109);
    ASSERT_EQ(1u, highlights.size());
    EXPECT_EQ(unit.id, highlights[0].entity);
    EXPECT_FLOAT_EQ(0.9f, highlights[0].ratio);
    EXPECT_EQ(0u, highlights[0].continuous);
    EXPECT_EQ(10.0f, highlights[0].damage);
    // The next frame starts by emptying the highlights.
    w.m_health->Events(0);
    EXPECT_EQ(0u, w.PendingBytes(109));
}

TEST(DamageStepTest, ARecordOverATimeDealsPerSecondUntilItsTimeIsUpAndTakesItsEffectAlong)
{
    VarnTest::HealthWorld w("EntityBlueprint\n{\n\tname \"fx/burn\"\n}\n");
    Tarvik::HealthComp comp = VarnTest::HealthWorld::Health(100.0f);
    comp.m_isFlammable = true;
    const Varn::Entity unit = w.Unit(comp);
    w.m_health->QueueDamageRecord(unit, DamageInstance::KIND_DAMAGE, 20.0f, 2.0f, Varn::IdString("fire"),
                                  Varn::IdString("fx/burn"), Varn::IntrusivePtr<Varn::RefCounter>());
    Tarvik::EffectManager* effects = w.m_world->GetEffectManager();
    EXPECT_TRUE(effects->HasEffect(unit, Varn::IdString("fx/burn")));
    int frames = 0;
    while (!w.m_health->GetHealthMemMgr().GetPendingDamage().empty() && frames < 100)
    {
        w.m_health->Update(0.25f, 0.25f, 0);
        ++frames;
    }
    // Seven frames of 0.25 s hit; the eighth reaches the end without a hit.
    EXPECT_EQ(8, frames);
    EXPECT_NEAR(100.0f - 7 * 0.25f * 20.0f, w.HealthOf(unit), 1e-3f);
    EXPECT_FALSE(effects->HasEffect(unit, Varn::IdString("fx/burn")));

    // Fire on a target that neither burns nor flashes shows no effect.
    const Varn::Entity stone = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    w.m_health->QueueDamageRecord(stone, DamageInstance::KIND_DAMAGE, 20.0f, 2.0f, Varn::IdString("fire"),
                                  Varn::IdString("fx/burn"), Varn::IntrusivePtr<Varn::RefCounter>());
    EXPECT_FALSE(effects->HasEffect(stone, Varn::IdString("fx/burn")));
    w.m_health->Update(0.5f, 0.5f, 0);
    EXPECT_NEAR(90.0f, w.HealthOf(stone), 1e-3f);
}

TEST(DamageStepTest, ShieldsImmortalsArmourAndGravityReportAsTheyShould)
{
    VarnTest::HealthWorld w;
    Varn::IntrusivePtr<ShieldListener> listener(new ShieldListener());
    w.m_router->RegisterNode(listener.get());

    Tarvik::HealthComp shield = VarnTest::HealthWorld::Health(100.0f);
    shield.m_isShield = true;
    shield.m_isImmortal = true;
    const Varn::Entity wall = w.Unit(shield);
    Tarvik::HealthComp armoured = VarnTest::HealthWorld::Health(100.0f);
    armoured.m_armorMap[Varn::IdString("laser")] = 0.0f;
    armoured.m_damageHighlight = true;
    const Varn::Entity tank = w.Unit(armoured);

    w.m_health->QueueDamage(wall.id, 10.0f, Varn::IdString("laser"));
    w.m_health->QueueDamage(wall.id, 10.0f, Varn::IdString("laser"));
    w.m_health->QueueDamage(tank.id, 10.0f, Varn::IdString("laser"));
    w.m_health->QueueDamage(tank.id, 10.0f, Varn::IdString("gravity"));
    w.m_health->Update(0.1f, 0.1f, 0);
    w.m_router->Update(0.0f);

    EXPECT_EQ(100.0f, w.HealthOf(wall));
    EXPECT_EQ((std::vector<uint32_t>{wall.id, wall.id}), listener->entities)
        << "every hit raises the message";
    const auto notices = w.Channel<NoticeBytes>(108);
    ASSERT_EQ(2u, notices.size()) << "the immortal wall writes none";
    for (const NoticeBytes& notice : notices)
    {
        EXPECT_EQ(tank.id, notice.entity);
        const float expected = notice.type == Varn::IdString("laser").GetValue() ? 0.0f : 10.0f;
        EXPECT_EQ(expected, notice.damage) << "a hit the armour takes whole is still reported";
    }
    EXPECT_EQ(90.0f, w.HealthOf(tank));
    EXPECT_EQ(0u, w.PendingBytes(109)) << "gravity never flashes";
    w.m_router->UnregisterNode(listener.get());
}

TEST(DamageStepTest, TwoKillingHitsKillOnceWithOneRequestAndOneReward)
{
    VarnTest::HealthWorld w;
    Tarvik::Player* player = w.AddPlayer("pilot");
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(30.0f, 50.0f));
    w.m_health->QueueDamage(unit.id, 40.0f, Varn::IdString("plasma"));
    w.m_health->QueueDamage(unit.id, 40.0f, Varn::IdString("laser"));
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(w.m_health->GetHealth(unit.id)->HasFlag(HealthInstance::FLAG_DEAD));
    const auto requests = w.Channel<RequestBytes>(102);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(unit.id, requests[0].entity);
    EXPECT_EQ(Varn::IdString("plasma").GetValue(), requests[0].key);
    EXPECT_EQ(3u, requests[0].flags);
    EXPECT_EQ(50.0f, VarnTest::HealthWorld::MoneyOf(player));
    EXPECT_EQ(2u, w.Channel<NoticeBytes>(108).size()) << "the dead still hear of hits";
    w.m_health->Events(1);
    EXPECT_FALSE(w.m_world->IsEntityAlive(unit));
}

TEST(DamageStepTest, ScriptsThatDestroyTheirOwnEntityHearOfTheKillInstead)
{
    VarnTest::HealthWorld w;
    Tarvik::Player* player = w.AddPlayer("pilot");
    Tarvik::HealthComp manual = VarnTest::HealthWorld::Health(10.0f, 20.0f);
    manual.m_isManual = true;
    // Without a script nothing is written: the entity is dead and paid for.
    const Varn::Entity orphan = w.Unit(manual);
    // With a script and destruction levels, the script's notice on 107.
    Tarvik::HealthComp levels = manual;
    levels.m_destructionLevels.push_back(
        Varn::IntrusivePtr<Tarvik::DestructionLevel>(new Tarvik::DestructionLevel()));
    levels.m_destructionLevels.back()->m_health = 50;
    const Varn::Entity scripted = w.Unit(levels);
    w.m_world->GetLuaManager()->GetInstances().GetOrCreate(scripted.id);

    w.m_health->QueueDamage(orphan.id, 40.0f, Varn::IdString("laser"));
    w.m_health->QueueDamage(scripted.id, 40.0f, Varn::IdString("emp"));
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(w.m_health->GetHealth(orphan.id)->HasFlag(HealthInstance::FLAG_DEAD));
    EXPECT_EQ(40.0f, VarnTest::HealthWorld::MoneyOf(player));
    EXPECT_EQ(0u, w.PendingBytes(102));
    const auto notices = w.Channel<ScriptNoticeBytes>(107);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(scripted.id, notices[0].entity);
    EXPECT_EQ(Varn::IdString("emp").GetValue(), notices[0].type);
    EXPECT_FLOAT_EQ(4.0f, notices[0].ratio) << "the killing damage over the maximum";
    EXPECT_FALSE(w.m_health->GetHealth(scripted.id)->m_destructionState->IsEnabled())
        << "emp stops the levels";
}

TEST(DamageStepTest, ATowersDamageTakesItsHandicapAndAPlayersDoesNot)
{
    VarnTest::HealthWorld w;
    const Varn::Entity tower = w.m_world->CreateRootNodeEntity(Varn::Math::Transform());
    w.m_world->GetEntitiesState()->GetOrAdd<Tarvik::DamageHandicapComp>(tower)->m_multiplayer = 0.5f;
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    const Varn::IntrusivePtr<Varn::RefCounter> towerOwner(
        new Tarvik::DamageOwner(Tarvik::DamageOwner::NO_PLAYER, Varn::IdString("laser"), 0, tower.id));
    const Varn::IntrusivePtr<Varn::RefCounter> playerOwner(
        new Tarvik::DamageOwner(7, Varn::IdString("laser"), 0, tower.id));
    w.m_health->QueueDamage(unit.id, 10.0f, Varn::IdString("laser"), towerOwner);
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(95.0f, w.HealthOf(unit));
    w.m_health->QueueDamage(unit.id, 10.0f, Varn::IdString("laser"), playerOwner);
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(85.0f, w.HealthOf(unit));
    EXPECT_EQ(1, towerOwner->GetRefCount()) << "the records gave their references back";
}

struct LevelBytes
{
    uint32_t entity;
    uint32_t name;
};

// Destruction levels follow the health ratio every frame: a level is
// reached once (its name on channel 110), completes when its delay has run
// (its event as a destroy request with effects only, on channel 102), is
// left when the health rises above it again, and goes quiet once an "emp"
// kill switches the levels off.
TEST(DamageStepTest, DestructionLevelsAreReachedOnTheirRatioAndCompleteAfterTheirDelay)
{
    VarnTest::HealthWorld w;
    Tarvik::HealthComp health = VarnTest::HealthWorld::Health(100.0f);
    const auto level = [&health](const char* name, int32_t percent, float delay, const char* event)
    {
        Varn::IntrusivePtr<Tarvik::DestructionLevel> made(new Tarvik::DestructionLevel());
        made->m_name = name;
        made->m_health = percent;
        made->m_destroyCompDelay = delay;
        made->m_destroyCompEvent = Varn::IdString(event);
        health.m_destructionLevels.push_back(made);
    };
    level("smoking", 75, 0.5f, "smoke");
    level("scorched", 50, 0.0f, "");
    level("wrecked", 25, 0.0f, "wreck");
    const Varn::Entity unit = w.Unit(health);
    HealthInstance* record = w.m_health->GetHealth(unit.id);
    ASSERT_NE(nullptr, record->m_destructionState);
    const auto frame = [&w](float dt, std::vector<LevelBytes>& reached, std::vector<RequestBytes>& requests)
    {
        w.m_health->Update(dt, dt, 0);
        reached = w.Channel<LevelBytes>(110);
        requests = w.Channel<RequestBytes>(102);
        w.Events().Clear(110);
        w.Events().Clear(102);
    };
    std::vector<LevelBytes> reached;
    std::vector<RequestBytes> requests;

    frame(0.1f, reached, requests);
    EXPECT_TRUE(reached.empty() && requests.empty()) << "full health reaches nothing";

    record->m_health = 75.0f;
    frame(0.1f, reached, requests);
    ASSERT_EQ(1u, reached.size()) << "75 % is at the first level's threshold";
    EXPECT_EQ(unit.id, reached[0].entity);
    EXPECT_EQ(Varn::HashString("smoking"), reached[0].name);
    EXPECT_TRUE(requests.empty());
    frame(0.3f, reached, requests);
    EXPECT_TRUE(reached.empty() && requests.empty()) << "0.3 s of the 0.5 s delay";
    frame(0.25f, reached, requests);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(unit.id, requests[0].entity);
    EXPECT_EQ(Varn::IdString("smoke").GetValue(), requests[0].key);
    EXPECT_EQ(2u, requests[0].flags) << "effects only: the entity stays";
    frame(1.0f, reached, requests);
    EXPECT_TRUE(reached.empty() && requests.empty()) << "a level completes once";

    // Without a delay a level completes in the frame that reaches it; one
    // without an event asks for no destroy pattern.
    record->m_health = 10.0f;
    frame(0.1f, reached, requests);
    ASSERT_EQ(2u, reached.size());
    EXPECT_EQ(Varn::HashString("scorched"), reached[0].name);
    EXPECT_EQ(Varn::HashString("wrecked"), reached[1].name);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(Varn::IdString("wreck").GetValue(), requests[0].key);
    EXPECT_TRUE(record->m_destructionState->m_entries[1].IsCompleted());

    // Healed above both, then down again: both are reached anew.
    record->m_health = 90.0f;
    frame(0.1f, reached, requests);
    EXPECT_TRUE(reached.empty() && requests.empty());
    EXPECT_FALSE(record->m_destructionState->m_entries[0].IsReached());
    record->m_health = 20.0f;
    frame(0.1f, reached, requests);
    EXPECT_EQ(3u, reached.size());

    // A kill by "emp" switches the levels off: healing and falling again
    // reach nothing.
    record->m_health = 100.0f;
    frame(0.1f, reached, requests);
    w.m_health->QueueDamage(unit.id, 100.0f, Varn::IdString("emp"));
    frame(0.1f, reached, requests);
    EXPECT_TRUE(reached.empty());
    EXPECT_FALSE(record->m_destructionState->IsEnabled());
}
} // namespace
