// The health manager in a world: records made at registration with their
// destruction states and regeneration drivers, written back for a save, the
// regeneration effects, damage patterns' records and slowdowns, the look of
// a destruction level, and the wreck and destroy requests of its channels.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Tarvik::DamageInstance;
using Tarvik::HealthInstance;
using VarnTest::Hash;

const char* const HEALTH_BLUEPRINTS = R"(
EntityBlueprint
{
	name "tower"
	HealthComp
	{
		health "100"
		max_health "200"
		regeneration "10"
		regeneration_cooldown "1"
		regeneration_effect "fx/regen"
		regeneration_end_effect "fx/regen_end"
		override_only_first_submesh "1"
		DestructionLevels
		{
			DestructionLevel
			{
				health "0"
				destrucion_level_name "wreck"
			}
		}
	}
}
EntityBlueprint
{
	name "crate"
	HealthComp
	{
		health "50"
		max_health "50"
		regeneration "0"
		regeneration_cooldown "5"
	}
}
EntityBlueprint
{
	name "fx/regen"
}
EntityBlueprint
{
	name "fx/regen_end"
}
EntityBlueprint
{
	name "fx/slow"
}
EntityBlueprint
{
	name "fx/area"
}
)";

// Records every record a damage pattern hands the manager.
class RecordingHealthManager : public Tarvik::HealthManager
{
public:
    using HealthManager::HealthManager;
    std::vector<DamageInstance> direct;
    std::vector<Tarvik::AreaDamageInstance> areas;
    std::vector<Tarvik::ShockWaveInstance> waves;

protected:
    void OnDamageRecord(const DamageInstance& record) override { direct.push_back(record); }
    void OnAreaRecord(const Tarvik::AreaDamageInstance& record) override { areas.push_back(record); }
    void OnWaveRecord(const Tarvik::ShockWaveInstance& record) override { waves.push_back(record); }
};

class HealthManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), HEALTH_BLUEPRINTS));
        m_world = m_maker.Make();
        Tarvik::SetLogicTime(0.0f);
        m_health = m_world->GetHealthManager();
    }
    Varn::Entity Spawn(const char* blueprint)
    {
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), Varn::Math::Transform(), 0);
    }
    uint32_t CountEffects(Varn::Entity entity, const char* blueprint) const
    {
        return m_world->GetEffectManager()->CountEffects(entity, Varn::IdString(blueprint));
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::HealthManager* m_health = nullptr;
};

TEST_F(HealthManagerTest, RegistrationMakesStateAndDriverOnlyWhereTheComponentAsksAndSavesWriteThemBack)
{
    const Varn::Entity tower = Spawn("tower");
    const Varn::Entity crate = Spawn("crate");
    HealthInstance* towerHealth = m_health->GetHealth(tower.id);
    HealthInstance* crateHealth = m_health->GetHealth(crate.id);
    ASSERT_NE(nullptr, towerHealth);
    ASSERT_NE(nullptr, crateHealth);
    EXPECT_EQ(towerHealth, m_world->FindHealth(tower));
    ASSERT_NE(nullptr, towerHealth->m_destructionState);
    ASSERT_NE(nullptr, towerHealth->m_regenerationDriver);
    // Regeneration 0 makes no driver, whatever the cooldown.
    EXPECT_EQ(nullptr, crateHealth->m_destructionState);
    EXPECT_EQ(nullptr, crateHealth->m_regenerationDriver);
    EXPECT_EQ(1u, m_health->GetHealthMemMgr().GetRegenerationDrivers().size());
    EXPECT_EQ(1u, m_health->GetHealthMemMgr().GetDestructionStates().size());
    // CreateRecord keeps a record the entity has.
    EXPECT_EQ(crateHealth, m_health->CreateRecord(crate, Tarvik::HealthComp()));

    towerHealth->ApplyDamage(40.0f);
    towerHealth->m_destructionState->m_entries[0].m_state[0] = 1;
    towerHealth->m_destructionState->m_entries[0].m_flags &= static_cast<uint8_t>(~0x1);
    Varn::EntitiesState saved;
    m_health->WriteBack(saved);
    const Tarvik::HealthComp* written = saved.Get<Tarvik::HealthComp>(tower);
    ASSERT_NE(nullptr, written);
    EXPECT_FLOAT_EQ(60.0f, written->m_health);
    EXPECT_FLOAT_EQ(200.0f, written->m_maxHealth);
    EXPECT_EQ(Varn::IdString("fx/regen"), written->m_regenerationEffect);
    EXPECT_EQ(Varn::IdString("fx/regen_end"), written->m_regenerationEndEffect);
    EXPECT_TRUE(written->m_overrideOnlyFirstSubmesh);
    ASSERT_EQ(1u, written->m_destructionLevels.size());
    const Tarvik::DestructionLevel& level = *written->m_destructionLevels[0];
    EXPECT_EQ(1, level.m_state);
    EXPECT_FALSE(level.m_trackingFlag1);
    EXPECT_EQ(Varn::UtfString("wreck"), level.m_name);
    // A copy: the tracked level keeps its own state.
    EXPECT_NE(towerHealth->m_destructionState->m_entries[0].m_level.get(), &level);
    EXPECT_EQ(0, towerHealth->m_destructionState->m_entries[0].m_level->m_state);
    EXPECT_NE(nullptr, saved.Get<Tarvik::HealthComp>(crate));

    m_world->DestroyEntity(tower);
    EXPECT_EQ(nullptr, m_health->GetHealth(tower.id));
    EXPECT_TRUE(m_health->GetHealthMemMgr().GetRegenerationDrivers().empty());
    EXPECT_TRUE(m_health->GetHealthMemMgr().GetDestructionStates().empty());
}

TEST_F(HealthManagerTest, RegenerationShowsItsEffectWhileHealingAndPlaysTheEndEffectOnceWhenFull)
{
    const Varn::Entity tower = Spawn("tower");
    HealthInstance& health = *m_health->GetHealth(tower.id);
    // 10 percent of 200 per second: 20 per second.
    m_health->Update(1.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(120.0f, health.m_health);
    EXPECT_EQ(1u, CountEffects(tower, "fx/regen"));
    const Varn::Entity shown = health.m_regenerationDriver->m_effectEntity;
    EXPECT_TRUE(m_world->IsEntityAlive(shown));
    m_health->Update(1.0f, 1.0f, 0);
    EXPECT_EQ(shown, health.m_regenerationDriver->m_effectEntity) << "one effect while health keeps growing";

    // A hit: the cooldown step does not heal, the effect goes, no end effect.
    health.ApplyDamage(10.0f);
    m_health->Update(0.5f, 0.5f, 0);
    EXPECT_FALSE(health.m_regenerationDriver->m_effectEntity.IsValid());
    EXPECT_FALSE(m_world->IsEntityAlive(shown));
    EXPECT_EQ(0u, CountEffects(tower, "fx/regen_end"));

    for (int i = 0; i < 12; ++i)
        m_health->Update(1.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(200.0f, health.m_health);
    EXPECT_EQ(1u, CountEffects(tower, "fx/regen_end"));
    EXPECT_FALSE(health.m_regenerationDriver->m_effectEntity.IsValid());

    // A dead record does not regenerate.
    health.ApplyDamage(50.0f);
    health.SetFlag(HealthInstance::FLAG_DEAD);
    for (int i = 0; i < 5; ++i)
        m_health->Update(1.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(150.0f, health.m_health);
}

TEST_F(HealthManagerTest, APatternsRecordsReachTheManagerTypedDefaultWhereThePatternNamesNone)
{
    std::unique_ptr<RecordingHealthManager> manager(
        new RecordingHealthManager(m_world.get(), m_world->GetDebrisManager()));
    const Varn::Entity crate = Spawn("crate");
    manager->GetHealthMemMgr().Create(crate,
                                      []
                                      {
                                          Tarvik::HealthComp health;
                                          health.m_health = 100.0f;
                                          health.m_maxHealth = 100.0f;
                                          health.m_armorMap[Varn::IdString("default")] = 0.5f;
                                          return health;
                                      }());
    Tarvik::DamagePattern pattern;
    ASSERT_TRUE(VarnTest::ReadText(R"(DamagePattern
{
	Damage
	{
		value "10"
	}
	TimeDamage
	{
		value "4"
		duration "2"
		type "fire"
	}
	Slowdown
	{
		value "0.25"
		duration "1"
	}
	Area
	{
		duration "1"
		radius "5"
		area_effect "fx/area"
	}
	ShockWave
	{
		speed "10"
		radius "2"
	}
}
)",
                                   pattern));
    manager->ApplyDamagePattern(crate, Varn::Math::Vector3<float>(1, 2, 3), pattern, 2.0f, 4, nullptr);
    ASSERT_EQ(3u, manager->direct.size());
    EXPECT_EQ(Varn::IdString("default"), manager->direct[0].m_type);
    EXPECT_FLOAT_EQ(20.0f, manager->direct[0].m_amount);
    EXPECT_EQ(Varn::IdString("fire"), manager->direct[1].m_type);
    EXPECT_EQ(DamageInstance::KIND_SLOWDOWN, manager->direct[2].m_kind);
    for (const DamageInstance& record : manager->direct)
        EXPECT_EQ(crate, record.m_target);
    ASSERT_EQ(3u, manager->areas.size());
    ASSERT_EQ(3u, manager->waves.size());
    EXPECT_EQ(Varn::IdString("default"), manager->areas[0].m_type);
    EXPECT_EQ(crate, manager->areas[0].m_source);
    // The area's effect entity stands at the impact with the pattern's team.
    const Varn::Entity effect = manager->areas[0].m_target;
    ASSERT_TRUE(m_world->IsEntityAlive(effect));
    const Tarvik::TeamComp* team = m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(effect);
    ASSERT_NE(nullptr, team);
    EXPECT_EQ(4u, team->m_team);
    // The wave names no effect blueprint: it has no effect entity.
    EXPECT_FALSE(manager->waves[0].m_target.IsValid());

    // The direct damage waits for the damage step, beside the burn.
    EXPECT_FLOAT_EQ(100.0f, manager->GetHealth(crate.id)->m_health);
    Tarvik::HealthMemMgr& store = manager->GetHealthMemMgr();
    EXPECT_EQ(2u, store.GetPendingDamage().size());
    ASSERT_NE(nullptr, store.FindSlowdownList(crate.id));
    EXPECT_EQ(3u, store.GetAreas().size());
    EXPECT_EQ(3u, store.GetWaves().size());

    // Everything runs out and goes back to its pool.
    for (int i = 0; i < 20; ++i)
        manager->Update(0.25f, 0.25f, 0);
    EXPECT_TRUE(store.GetPendingDamage().empty());
    EXPECT_EQ(nullptr, store.FindSlowdownList(crate.id));
    EXPECT_TRUE(store.GetAreas().empty());
    EXPECT_TRUE(store.GetWaves().empty());
    EXPECT_EQ(0u, store.GetDamagePool().GetLiveCount());
    EXPECT_EQ(0u, store.GetAreaPool().GetLiveCount());
    EXPECT_EQ(0u, store.GetWavePool().GetLiveCount());
    EXPECT_FALSE(m_world->IsEntityAlive(effect));
    // 20 at once, and 4 "fire" a second for the seven steps inside its 2 s,
    // both halved by the "default" armour.
    EXPECT_NEAR(100.0f - 10.0f - 3.5f, manager->GetHealth(crate.id)->m_health, 1e-3f);
}

TEST_F(HealthManagerTest, TimeDamageOfTheSameKeyStartsAgainWithTheLongerWindow)
{
    const Varn::Entity crate = Spawn("crate");
    Tarvik::DamagePattern pattern;
    ASSERT_TRUE(VarnTest::ReadText(R"(DamagePattern
{
	TimeDamage
	{
		value "10"
		duration "2"
	}
}
)",
                                   pattern));
    m_health->ApplyDamagePattern(crate, Varn::Math::Vector3<float>(), pattern, 1.0f, 0, nullptr);
    m_health->Update(1.5f, 1.5f, 0);
    // 10 a second.
    EXPECT_FLOAT_EQ(35.0f, m_health->GetHealth(crate.id)->m_health);
    m_health->ApplyDamagePattern(crate, Varn::Math::Vector3<float>(), pattern, 1.0f, 0, nullptr);
    Varn::Vector<DamageInstance*>& running = m_health->GetHealthMemMgr().GetPendingDamage();
    ASSERT_EQ(1u, running.size());
    EXPECT_FLOAT_EQ(2.0f, running[0]->m_window);
    EXPECT_EQ(0.0f, running[0]->m_elapsed);
    m_health->Update(1.0f, 1.0f, 0);
    m_health->Update(1.0f, 1.0f, 0);
    EXPECT_TRUE(running.empty());
    // The step that reaches the end of the window deals nothing.
    EXPECT_FLOAT_EQ(25.0f, m_health->GetHealth(crate.id)->m_health);
}

TEST_F(HealthManagerTest, SlowdownsSetTheSpeedFactorAndTheirEndRemovesOnlyALoneEffect)
{
    Tarvik::HealthMemMgr& store = m_health->GetHealthMemMgr();
    for (const uint32_t effects : {1u, 2u})
    {
        SCOPED_TRACE(effects);
        const Varn::Entity unit = Spawn("crate");
        Tarvik::MovementComp* movement = m_world->GetEntitiesState()->Add<Tarvik::MovementComp>(unit);
        ASSERT_NE(nullptr, movement);
        Tarvik::SlowdownTracker& list = store.GetOrCreateSlowdownList(unit);
        list.Add(store.GetDamagePool().Acquire(DamageInstance(DamageInstance::KIND_SLOWDOWN, 0.25f, 3.0f,
                                                            Varn::IdString(), Varn::IdString("fx/slow"))));
        list.Add(store.GetDamagePool().Acquire(
            DamageInstance(DamageInstance::KIND_SLOWDOWN, 0.5f, 1.0f, Varn::IdString(), Varn::IdString())));
        EXPECT_FLOAT_EQ(0.5f, movement->m_speedFactor);
        EXPECT_EQ(1u, CountEffects(unit, "fx/slow")) << "one effect for the blueprint";
        if (effects == 2)
        {
            Varn::Entity second;
            ASSERT_TRUE(m_world->GetEffectManager()->CreateEffect(second, unit, Varn::IdString("fx/slow"),
                                                                  Varn::IdString(), Varn::IdString(),
                                                                  Varn::Math::Transform(), 0));
        }
        // The stronger slowdown runs out first.
        m_health->Update(1.5f, 1.5f, 0);
        EXPECT_FLOAT_EQ(0.75f, movement->m_speedFactor);
        m_health->Update(2.0f, 2.0f, 0);
        EXPECT_EQ(nullptr, store.FindSlowdownList(unit.id));
        EXPECT_FLOAT_EQ(1.0f, movement->m_speedFactor);
        EXPECT_EQ(effects == 1 ? 0u : 2u, CountEffects(unit, "fx/slow"));
    }
    EXPECT_EQ(0u, store.GetDamagePool().GetLiveCount());
}

TEST_F(HealthManagerTest, TimedRecordsGoToOneListPerEntityKeptInEntityOrder)
{
    Tarvik::HealthMemMgr& store = m_health->GetHealthMemMgr();
    const Varn::Entity first = Spawn("crate");
    const Varn::Entity second = Spawn("crate");
    const DamageInstance slow(DamageInstance::KIND_SLOWDOWN, 0.3f, 2.0f, Varn::IdString(), Varn::IdString());
    DamageInstance* a = store.AddRecord(second, slow);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0.3f, a->m_amount);
    const Tarvik::SlowdownTracker* list = store.FindSlowdownList(second.id);
    ASSERT_NE(nullptr, list) << "the first record makes the list";
    DamageInstance* b = store.AddRecord(second, slow);
    EXPECT_EQ(list, store.FindSlowdownList(second.id)) << "the second joins it";
    EXPECT_EQ((Varn::Vector<DamageInstance*>{a, b}), list->m_records);
    store.AddRecord(first, slow);
    std::vector<uint32_t> order;
    for (const auto& entry : store.GetSlowdownLists())
        order.push_back(entry.first);
    EXPECT_EQ((std::vector<uint32_t>{std::min(first.id, second.id), std::max(first.id, second.id)}), order);
    store.RemoveSlowdownList(second.id);
    EXPECT_EQ(nullptr, store.FindSlowdownList(second.id));
    EXPECT_EQ(1u, store.GetDamagePool().GetLiveCount()) << "its records went back to the pool";
}

TEST_F(HealthManagerTest, DeathByEmpOrGravityTurnsTheDestructionStateOff)
{
    const struct
    {
        const char* type;
        bool enabled;
        bool effects;
    } cases[] = {
        {"emp", false, true}, {"falling_down", false, true}, {"gravity", true, false}, {"fire", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        const Varn::Entity tower = Spawn("tower");
        HealthInstance& health = *m_health->GetHealth(tower.id);
        // The damage after armour is what was dealt.
        EXPECT_FLOAT_EQ(500.0f, m_health->ApplyDamage(tower, 500.0f, Varn::IdString(c.type), 1));
        EXPECT_EQ(0.0f, health.m_health);
        const uint8_t flags = health.m_destructionState->m_flags;
        EXPECT_EQ(c.enabled, (flags & Tarvik::DestructionLevelTracker::FLAG_ENABLED) != 0);
        EXPECT_EQ(c.effects, (flags & Tarvik::DestructionLevelTracker::FLAG_EFFECTS) != 0);
    }
}

TEST_F(HealthManagerTest, ADestroyedStateMeshKeepsARunningDamageHighlight)
{
    Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
    const Varn::Entity plain = Spawn("crate");
    const Varn::Entity highlighted = Spawn("crate");
    proxies.CreateMeshProxy(plain, Varn::IdString("meshes/tower.mesh"));
    proxies.CreateMeshProxy(highlighted, Varn::IdString("meshes/tower.mesh"))
        ->SetSubMeshMaterial(0, Varn::IdString("base/damage_highlight"));
    Tarvik::DestructionLevelEntry entry;
    entry.m_level = Varn::IntrusivePtr<Tarvik::DestructionLevel>(new Tarvik::DestructionLevel());
    entry.m_level->m_destroyedStateMesh = Varn::IdString("meshes/tower_ruin.mesh");
    entry.m_level->m_destroyedStateMaterial = Varn::IdString("ruin");

    entry.ApplyLook(plain, m_world.get());
    const auto* shown = static_cast<Varn::MeshRenderableProxy*>(proxies.GetRenderableProxy(plain));
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(nullptr, shown->GetNext());
    EXPECT_EQ(Varn::IdString("meshes/tower_ruin.mesh"), shown->GetMesh());
    EXPECT_EQ(55, shown->GetQueueGroup());
    EXPECT_EQ(Varn::IdString("ruin"), shown->GetMaterial());

    entry.ApplyLook(highlighted, m_world.get());
    const auto* first = static_cast<Varn::MeshRenderableProxy*>(proxies.GetRenderableProxy(highlighted));
    ASSERT_NE(nullptr, first);
    const auto* copy = static_cast<const Varn::MeshRenderableProxy*>(first->GetNext());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->GetNext());
    EXPECT_EQ(Varn::IdString("meshes/tower_ruin.mesh"), copy->GetMesh());
    EXPECT_EQ(Varn::IdString("base/damage_highlight"), copy->GetSubMeshMaterial(0));
    EXPECT_FALSE(copy->GetCastShadows());
    // The material goes on the new mesh, not on the highlight.
    EXPECT_EQ(Varn::IdString("ruin"), first->GetMaterial());
    EXPECT_EQ(0u, copy->GetMaterial().GetValue());

    // Only the first sub-mesh when the entry says so.
    entry.m_level->m_destroyedStateMesh = Varn::IdString();
    entry.m_flags = Tarvik::DestructionLevelEntry::FLAG_FIRST_SUBMESH_ONLY;
    entry.m_level->m_destroyedStateMaterial = Varn::IdString("ash");
    entry.ApplyLook(plain, m_world.get());
    EXPECT_EQ(Varn::IdString("ash"), shown->GetSubMeshMaterial(0));
    EXPECT_EQ(Varn::IdString("ruin"), shown->GetMaterial());
}
TEST_F(HealthManagerTest, ServiceDamageThatEmptiesTheHealthDestroysTheTargetAtTheNextUpdate)
{
    struct Case
    {
        float amount;
        const char* type;
        bool destroyed;
    };
    // The crate has 50 points.
    const Case cases[] = {{3.4028235e38f, "melee", true}, {50.0f, nullptr, true}, {49.0f, nullptr, false},
                          {10.0f, "melee", false}};
    for (const Case& c : cases)
    {
        const Varn::Entity crate = Spawn("crate");
        Tarvik::DamageService damage(m_world.get());
        if (c.type != nullptr)
            damage.AddDamage(crate.id, c.amount, Varn::UtfString(c.type));
        else
            damage.AddDamage(crate.id, c.amount);
        EXPECT_TRUE(m_world->IsEntityAlive(crate));
        m_health->Update(0.1f, 0.1f, 0);
        // The kill's destroy request is carried out after the behaviours.
        EXPECT_TRUE(m_world->IsEntityAlive(crate));
        m_health->Events(1);
        EXPECT_EQ(c.destroyed, !m_world->IsEntityAlive(crate)) << c.amount;
    }
    // Damage to an entity already gone, or to one without health, changes nothing.
    const Varn::Entity gone = Spawn("crate");
    const Varn::Entity effect = Spawn("fx/area");
    Tarvik::DamageService damage(m_world.get());
    damage.AddDamage(gone.id, 60.0f);
    damage.AddDamage(gone.id, 60.0f);
    damage.AddDamage(effect.id, 60.0f);
    m_health->Update(0.1f, 0.1f, 0);
    m_health->Events(1);
    EXPECT_FALSE(m_world->IsEntityAlive(gone));
    EXPECT_TRUE(m_world->IsEntityAlive(effect));
}
// ---- Wreck and destroy requests ----

const char* const REQUEST_BLUEPRINTS = R"(
EntityBlueprint
{
	name "flyer"
	TeamComp
	{
		team "4"
	}
	MovementComp
	{
	}
	HealthComp
	{
		health "50"
		max_health "50"
	}
}
EntityBlueprint
{
	name "boxed"
}
EntityBlueprint
{
	name "shapeless"
}
EntityBlueprint
{
	name "bare"
}
EntityBlueprint
{
	name "fx/boom"
	TeamComp
	{
	}
}
)";

// Hears the scripts' messages in place of the Lua bridge.
class ScriptListener : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    ScriptListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::FallingDownMsg>(), [this](Varn::Cms::Message& message)
                        { fallen.push_back(static_cast<Tarvik::FallingDownMsg&>(message).GetEntityId()); });
    }
    std::vector<uint32_t> fallen;
};

// A world whose blueprints carry physics: "flyer" a box and two meshes of
// the test fixtures (its wreck is made of the second), "boxed" a box only,
// "shapeless" a body without shapes, "bare" no physics at all.
class HealthRequestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = new Varn::ResourceLoadWorker(1);
        Varn::PhysxMeshManager::CreateInstance(m_worker);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("WreckBodies");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/physics", "FileSystem", "WreckBodies");
        groups.initialiseResourceGroup("WreckBodies");
        for (const char* name : {"unit_cube.nxs", "ground_quad.nxs"})
        {
            ASSERT_TRUE(Varn::PhysxMeshManager::CreateMesh(Varn::UtfString(name)));
            ASSERT_TRUE(Varn::PhysxMeshManager::LoadMesh(Varn::IdString(name).GetValue()));
        }
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), REQUEST_BLUEPRINTS));
        Varn::EntitiesState& store = *m_maker.GetBlueprints()->GetState();
        const auto body = [&store, this](const char* name, std::vector<const char*> meshes, bool box)
        {
            Varn::PhysicsObjectDesc object;
            object.m_groupId = Varn::Physics::GroupIdFromName(Varn::UtfString("air_unit"));
            object.m_createFlags = Varn::PHYSICS_CREATE_KINEMATIC;
            if (box)
                object.m_shapes.push_back(
                    Varn::SharedPtr<Varn::PhysicsShape>(Varn::MakeShared<Varn::PhysicsBoxShape>()));
            for (const char* mesh : meshes)
                ASSERT_TRUE(object.AddMeshShape(Varn::IdString(mesh).GetValue()));
            Varn::PhysicsDescComp* desc =
                store.Add<Varn::PhysicsDescComp>(m_maker.GetBlueprints()->Find(name)->GetId());
            ASSERT_NE(nullptr, desc);
            desc->m_objects.push_back(object);
        };
        body("flyer", {"ground_quad.nxs", "unit_cube.nxs"}, true);
        body("boxed", {}, true);
        body("shapeless", {}, false);
        m_world = m_maker.Make();
        m_health = m_world->GetHealthManager();
        m_router->RegisterNode(m_world->GetLuaManager());
        m_router->RegisterNode(m_scripts.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_scripts.get());
        m_router->UnregisterNode(m_world->GetLuaManager());
        m_world = nullptr;
        Varn::PhysxMeshManager::DestroyInstance();
        m_worker = nullptr;
    }
    Varn::Entity Spawn(const char* blueprint, const Varn::Math::Vector3<float>& at = {0, 0, 10})
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), transform, 0);
    }
    // A wreck request as the movement code writes it, byte by byte.
    void RequestWreck(uint32_t entity, float vx, float vy, float vz, uint8_t flag, const char* material)
    {
        uint8_t record[28] = {};
        const float velocity[3] = {vx, vy, vz};
        const float mass = 400.0f;
        const uint32_t id = Hash(material);
        std::memcpy(record, &entity, 4);
        std::memcpy(record + 4, velocity, 12);
        record[16] = flag;
        record[17] = 0xAB; // the padding is never read
        std::memcpy(record + 20, &mass, 4);
        std::memcpy(record + 24, &id, 4);
        Write(101, record, sizeof(record));
    }
    void RequestDestroy(uint32_t entity, const char* key, uint32_t flags)
    {
        const uint32_t record[3] = {entity, Hash(key), flags};
        Write(102, record, sizeof(record));
    }
    void Write(uint32_t channel, const void* record, uint64_t bytes)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        std::memcpy(events.BeginWrite(channel, bytes), record, bytes);
        events.EndWrite(channel);
    }
    uint64_t Pending(uint32_t channel)
    {
        uint64_t bytes = 0;
        m_world->GetEventManager()->BeginRead(channel, bytes);
        m_world->GetEventManager()->EndRead(channel);
        return bytes;
    }
    Varn::PhysicsObject* Body(Varn::Entity entity) { return m_world->GetPhysics()->GetObject(entity.id); }
    // A "default" destroy pattern that explodes into "fx/boom".
    void GiveDestroyPattern(Varn::Entity entity)
    {
        struct NothingLoaded : Tarvik::LoadedResourceLookup
        {
            bool IsMeshLoaded(uint32_t) const override { return false; }
            bool IsPhysicsMeshLoaded(uint32_t) const override { return false; }
        };
        Tarvik::DestroyComp* destroy = m_world->GetEntitiesState()->GetOrAdd<Tarvik::DestroyComp>(entity);
        ASSERT_NE(nullptr, destroy);
        Tarvik::DestroyPattern pattern;
        pattern.m_explosionEffect = Varn::IdString("fx/boom");
        destroy->m_destroyPatterns[Varn::IdString("default")] = pattern;
        destroy->RebuildCache(Varn::Math::Vector3<float>(), nullptr, NothingLoaded());
    }
    std::vector<Varn::Entity> Booms()
    {
        Varn::Vector<Varn::Entity> all;
        m_world->GetEntitiesState()->GetAllEntities(all);
        std::vector<Varn::Entity> booms;
        for (const Varn::Entity entity : all)
        {
            const Varn::BlueprintComp* named = m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(entity);
            if (named != nullptr && named->m_blueprint == Varn::UtfString("fx/boom"))
                booms.push_back(entity);
        }
        return booms;
    }
    size_t CountBooms() { return Booms().size(); }

    VarnTest::HeadlessOgre m_ogre;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::HealthManager* m_health = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<ScriptListener> m_scripts{new ScriptListener()};
};

TEST_F(HealthRequestTest, AWreckRequestMakesADynamicBodyOfTheLastMeshThatFalls)
{
    using Vec3 = Varn::Math::Vector3<float>;
    for (const uint8_t spin : {uint8_t(0), uint8_t(1)})
    {
        const Varn::Entity flyer = Spawn("flyer");
        ASSERT_NE(nullptr, Body(flyer));
        Tarvik::MovementComp* movement = m_world->GetEntitiesState()->Get<Tarvik::MovementComp>(flyer);
        ASSERT_NE(nullptr, movement);
        movement->m_velocity = Vec3(3, 0, 0);
        Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
        proxies.CreateMeshProxy(flyer, Varn::IdString("meshes/flyer.mesh"));
        proxies.CreateMeshProxy(flyer, Varn::IdString("meshes/flyer.mesh"))
            ->SetSubMeshMaterial(0, Varn::IdString("base/damage_highlight"));

        RequestWreck(flyer.id, 400, 0, 0, spin, "wreck_falling_down");
        m_health->Events(1);
        EXPECT_EQ(0u, Pending(101));

        Varn::PhysicsObject* wreck = Body(flyer);
        ASSERT_NE(nullptr, wreck);
        EXPECT_EQ(nullptr, m_world->GetPhysics()->GetObjectAt(flyer.id, 1));
        EXPECT_EQ(Varn::PhysicsObject::CREATE_DYNAMIC, wreck->GetCreateFlags());
        EXPECT_EQ(Varn::Physics::GroupIdFromName(Varn::UtfString("wreck")), wreck->GetGroupId());
        // No material file here: the default one.
        EXPECT_EQ(m_world->GetPhysics()->GetDefaultMaterial(), wreck->GetMaterial());
        EXPECT_FLOAT_EQ(400.0f, wreck->GetMass());
        EXPECT_EQ(1, wreck->GetDominanceGroup());
        ASSERT_EQ(1u, wreck->GetShapeCount());
        const Varn::SharedPtr<Varn::PhysicsShape> shape = wreck->GetShape(0);
        ASSERT_EQ(Varn::PhysicsShape::SHAPE_MESH, shape->m_type);
        EXPECT_EQ(Hash("unit_cube.nxs"), static_cast<const Varn::PhysicsMeshShape&>(*shape).m_mesh);
        EXPECT_GT(wreck->GetLinearVelocity().x, 0.0f);
        EXPECT_EQ(spin != 0, wreck->GetAngularVelocity().x != 0.0f) << int(spin);

        EXPECT_EQ(Vec3(0, 0, 0), movement->m_velocity);
        EXPECT_TRUE(m_world->GetNoSaveManager()->Contains(flyer.id));
        // Only the damage flash goes.
        const Varn::RenderableProxy* left = proxies.GetRenderableProxy(flyer);
        ASSERT_NE(nullptr, left);
        EXPECT_EQ(nullptr, left->GetNext());
        m_router->Update(0.0f);
        EXPECT_EQ(std::vector<uint32_t>{flyer.id}, m_scripts->fallen);
        m_scripts->fallen.clear();
    }
}

TEST_F(HealthRequestTest, AWreckThatCannotBeMadeIsLoggedAndRemovedOnlyForWantOfShapesOrMesh)
{
    struct Case
    {
        const char* blueprint;
        bool dead;
        const char* log;
        bool removed;
    };
    const Case cases[] = {
        {"flyer", true, "Entity is dead!!!", true},
        {"bare", false, "blueprint: `bare` does NOT have PhysicsDescComp, but is required!", false},
        {"shapeless", false, "Error: No shapes in change to wreck, removing entity", true},
        {"boxed", false, "Error: No physxMesh, wreck not created!! ", true},
    };
    for (const Case& c : cases)
    {
        const Varn::Entity entity = Spawn(c.blueprint);
        Varn::PhysicsObject* before = Body(entity);
        if (c.dead)
            m_world->DestroyEntity(entity);
        LogCapture log;
        RequestWreck(entity.id, 0, 0, -5, 0, "wreck_falling_down");
        m_health->Events(1);
        EXPECT_NE(std::string::npos, log.Take().find(c.log)) << c.blueprint;
        EXPECT_EQ(c.removed, !m_world->IsEntityAlive(entity)) << c.blueprint;
        if (!c.removed)
        {
            EXPECT_EQ(before, Body(entity)) << c.blueprint;
        }
    }
    // A blueprint name the registry does not know.
    const Varn::Entity renamed = Spawn("boxed");
    m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(renamed)->m_blueprint = Varn::UtfString("gone");
    LogCapture log;
    RequestWreck(renamed.id, 0, 0, -5, 0, "wreck");
    m_health->Events(1);
    EXPECT_NE(std::string::npos, log.Take().find("trying to use non-existing blueprint `gone`"));
    EXPECT_TRUE(m_world->IsEntityAlive(renamed));
}

TEST_F(HealthRequestTest, DestroyRequestsRemoveAndExplodeByTheirFlagsOncePerEntity)
{
    struct Case
    {
        uint32_t flags;
        bool pattern;
        bool removed;
        size_t booms;
    };
    const Case cases[] = {
        {3, true, true, 1},  {1, true, true, 0},   {2, true, false, 1},
        {1, false, true, 0}, {2, false, false, 0},
    };
    for (const Case& c : cases)
    {
        const Varn::Entity flyer = Spawn("flyer");
        if (c.pattern)
            GiveDestroyPattern(flyer);
        const size_t before = CountBooms();
        RequestDestroy(flyer.id, "melee", c.flags);
        m_health->Events(1);
        EXPECT_EQ(0u, Pending(102));
        EXPECT_EQ(c.removed, !m_world->IsEntityAlive(flyer)) << c.flags << c.pattern;
        EXPECT_EQ(c.booms, CountBooms() - before) << c.flags << c.pattern;
    }
    // The explosion takes the destroyed entity's team.
    const Varn::Entity flyer = Spawn("flyer");
    GiveDestroyPattern(flyer);
    RequestDestroy(flyer.id, "default", 3);
    // A second request for the same entity finds it gone; one for an entity
    // that was never there is dropped.
    RequestDestroy(flyer.id, "default", 3);
    RequestDestroy(Varn::Entity::INVALID_ID, "default", 3);
    const size_t before = CountBooms();
    m_health->Events(1);
    EXPECT_FALSE(m_world->IsEntityAlive(flyer));
    EXPECT_EQ(1u, CountBooms() - before);
    for (const Varn::Entity boom : Booms())
        EXPECT_EQ(4u, m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(boom)->m_team);
}
} // namespace
