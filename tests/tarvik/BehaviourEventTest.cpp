// Behaviour events in a game world: delivered one step after they are
// raised, before any behaviour's update; damage and self-handled destruction
// from the health manager; events fired by class name with default fields;
// the frame arena.
#include <gtest/gtest.h>

#include "tarvik/BehaviourProbes.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <string>
#include <vector>

namespace
{
using VarnTest::Hash;
using VarnTest::ProbeLog;

const char* const EVENT_BLUEPRINTS = R"(
EntityBlueprint
{
	name "probe_unit"
	HealthComp
	{
		health "100"
		max_health "100"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BehaviourTestProbeDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "two_probes"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BehaviourTestProbeDef"
			{
			}
			BehaviourDef "BehaviourTestOtherDef"
			{
			}
		}
	}
}
EntityBlueprint
{
	name "self_destroyer"
	HealthComp
	{
		health "10"
		max_health "10"
	}
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "BehaviourTestProbeDef"
			{
				handles_own_destruction "1"
			}
		}
	}
}
)";

std::string Probe(const std::string& what, Varn::Entity entity)
{
    return "BehaviourTestProbe " + what + " " + std::to_string(entity.id);
}

class BehaviourEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::RegisterBehaviourProbes();
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), EVENT_BLUEPRINTS));
        m_world = m_maker.Make();
        m_behaviours = m_world->GetBehaviourManager();
    }

    Varn::Entity Spawn(const char* blueprint)
    {
        const Varn::Entity entity =
            m_world->CreateRootEntityFromBlueprint(Hash(blueprint), Varn::Math::Transform(), 0);
        ProbeLog().clear();
        return entity;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::BehaviourManager* m_behaviours = nullptr;
};

TEST_F(BehaviourEventTest, DamageRaisedInOneStepIsHandledAtTheStartOfTheNextBeforeAnyUpdate)
{
    const Varn::Entity unit = Spawn("probe_unit");
    m_world->GetHealthManager()->ApplyDamage(unit, 10.0f, Varn::IdString("fire"), 2);
    // The health is down already; the event waits for the next step.
    EXPECT_EQ(90.0f, m_world->GetHealthManager()->GetHealth(unit.id)->m_health);
    EXPECT_TRUE(ProbeLog().empty());
    EXPECT_GT(m_behaviours->GetArenaUsed(), 0u);

    m_behaviours->Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{Probe("damage 10.000000 " + std::to_string(Hash("fire")) + " 2", unit),
                                        Probe("update", unit)}),
              ProbeLog());
    // Delivered events are gone with the arena.
    EXPECT_EQ(0u, m_behaviours->GetArenaUsed());
    ProbeLog().clear();
    m_behaviours->Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{Probe("update", unit)}), ProbeLog());
}

TEST_F(BehaviourEventTest, AnEventAHandlerRaisesDuringDeliveryOutlivesTheArenasReset)
{
    const Varn::Entity unit = Spawn("probe_unit");
    m_behaviours->GetBehaviours(unit.id)->RegisterHandler(
        Varn::GetTypeId<Tarvik::DamageEvent>(),
        [this, unit](Varn::Cms::Message&)
        {
            Tarvik::WindEvent* wind = m_behaviours->NewEvent<Tarvik::WindEvent>();
            wind->m_entity = 42;
            m_behaviours->SendEvent(unit.id, wind);
        });
    m_world->GetHealthManager()->ApplyDamage(unit, 1.0f, Varn::IdString("fire"), 0);
    m_behaviours->Update(0.1f);
    // New events of this step take memory after the delivery.
    for (int i = 0; i < 8; ++i)
        m_behaviours->SendEvent(unit.id + 1000, m_behaviours->NewEvent<Tarvik::WindEvent>());
    ProbeLog().clear();
    m_behaviours->Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{Probe("wind 42", unit), Probe("update", unit)}), ProbeLog());
}

TEST_F(BehaviourEventTest, EveryListenerOfAnEntityGetsTheSameEventAndAnEntityWithoutNoneIsMade)
{
    const Varn::Entity unit = Spawn("two_probes");
    std::vector<const Varn::Cms::Message*> received;
    size_t listeners = 0;
    for (Tarvik::Behaviour* b = m_behaviours->GetBehaviours(unit.id); b != nullptr; b = b->m_next, ++listeners)
        for (const uint64_t type : {static_cast<uint64_t>(Varn::GetTypeId<Tarvik::ShockwaveEvent>()), static_cast<uint64_t>(Varn::GetTypeId<Tarvik::DestroyEvent>())})
            b->RegisterHandler(type, [&received](Varn::Cms::Message& m) { received.push_back(&m); });
    ASSERT_EQ(2u, listeners);

    m_behaviours->SendShockwaveEvent(unit.id, Varn::Math::Vector3<float>(1, 2, 3), 4.0f, 5.0f);
    m_behaviours->Update(0.1f);
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(received[0], received[1]) << "one event object for both";
    received.clear();
    m_behaviours->SendDestroyEvent(unit.id, Varn::IdString("emp"));
    m_behaviours->Update(0.1f);
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(received[0], received[1]);
    EXPECT_EQ(Varn::IdString("emp"), static_cast<const Tarvik::DestroyEvent*>(received[0])->m_kind);

    // Nobody listens to the other entity: no event is made for it.
    const size_t used = m_behaviours->GetArenaUsed();
    m_behaviours->SendShockwaveEvent(unit.id + 1000, Varn::Math::Vector3<float>(), 1.0f, 1.0f);
    m_behaviours->SendDestroyEvent(unit.id + 1000, Varn::IdString("emp"));
    EXPECT_EQ(used, m_behaviours->GetArenaUsed());
}

TEST_F(BehaviourEventTest, AnEntityThatFinishesItsOwnDestructionGetsTheKillingDamageType)
{
    const Varn::Entity unit = Spawn("self_destroyer");
    m_world->GetHealthManager()->ApplyDamage(unit, 25.0f, Varn::IdString("gravity"), 0);
    m_behaviours->Update(0.1f);
    // The whole amount is dealt, past what health was left.
    EXPECT_EQ((std::vector<std::string>{Probe("damage 25.000000 " + std::to_string(Hash("gravity")) + " 0", unit),
                                        Probe("destroy " + std::to_string(Hash("gravity")), unit),
                                        Probe("update", unit)}),
              ProbeLog());
    EXPECT_TRUE(m_world->GetHealthManager()->GetHealth(unit.id)->HasFlag(Tarvik::HealthInstance::FLAG_DEAD));
    EXPECT_TRUE(m_world->IsEntityAlive(unit));
}

TEST_F(BehaviourEventTest, EventsFiredByNameCarryTheirDefaultsAndOnlyEventClassesAreAccepted)
{
    const Varn::Entity a = Spawn("probe_unit");
    const Varn::Entity b = Spawn("probe_unit");
    Tarvik::BehaviorService service(m_world.get());
    service.FireEvent(a.id, "WindEvent");
    service.FireEvent(a.id, "ShockwaveEvent");
    service.FireEvent(a.id, "DestroyEvent");
    service.FireEvent(a.id, "DamageEvent");
    service.FireBroadcastEvent("WindEvent");
    const size_t used = m_behaviours->GetArenaUsed();
    // A wrong name is refused with the service's line: nothing is built or sent.
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = true;
    for (const char* refused : {"HealthComp", "TriggerMsg", "Event", "", "windevent"})
    {
        testing::internal::CaptureStdout();
        service.FireEvent(a.id, refused);
        EXPECT_NE(std::string::npos,
                  testing::internal::GetCapturedStdout().find(
                      std::string("FireEvent : There is no such behaviour event class '") + refused + "'"))
            << refused;
    }
    testing::internal::CaptureStdout();
    service.FireBroadcastEvent("BehaviourComp");
    service.FireEvent(a.id, nullptr);
    const std::string refusals = testing::internal::GetCapturedStdout();
    Varn::enable_logs = logs;
    EXPECT_NE(std::string::npos,
              refusals.find("FireBroadcastEvent : There is no such behaviour event class 'BehaviourComp'"));
    EXPECT_NE(std::string::npos, refusals.find("FireEvent : There is no such behaviour event class ''"));
    EXPECT_EQ(used, m_behaviours->GetArenaUsed());

    m_behaviours->Update(0.1f);
    const std::string empty = std::to_string(Hash(""));
    // The broadcast reaches the nodes of one type in address order.
    const bool aFirst = m_behaviours->GetBehaviours(a.id) < m_behaviours->GetBehaviours(b.id);
    EXPECT_EQ((std::vector<std::string>{Probe("wind 4294967295", a), Probe("shockwave 0.000000 0.000000 0.000000", a),
                                        Probe("destroy " + empty, a), Probe("damage 0.000000 " + empty + " 0", a),
                                        Probe("wind 4294967295", aFirst ? a : b),
                                        Probe("wind 4294967295", aFirst ? b : a), Probe("update", a),
                                        Probe("update", b)}),
              ProbeLog());
}

TEST_F(BehaviourEventTest, PastTheArenaEventsComeFromTheHeapAndAreStillDelivered)
{
    const size_t quarter = Tarvik::BehaviourManager::ARENA_SIZE / 4;
    EXPECT_NE(nullptr, m_behaviours->AllocateEvent(quarter));
    EXPECT_NE(nullptr, m_behaviours->AllocateEvent(quarter));
    EXPECT_NE(nullptr, m_behaviours->AllocateEvent(quarter));
    EXPECT_EQ(0u, m_behaviours->GetHeapEventCount());
    // Less than twice its size is left: the heap takes it.
    EXPECT_NE(nullptr, m_behaviours->AllocateEvent(quarter));
    EXPECT_EQ(3 * quarter, m_behaviours->GetArenaUsed());
    EXPECT_EQ(1u, m_behaviours->GetHeapEventCount());

    // Small events still fit until the arena is full.
    const Varn::Entity unit = Spawn("probe_unit");
    while (m_behaviours->GetHeapEventCount() == 1)
        m_behaviours->AllocateEvent(16);
    Tarvik::BehaviorService(m_world.get()).FireEvent(unit.id, "DestroyEvent");
    EXPECT_EQ(3u, m_behaviours->GetHeapEventCount());
    m_behaviours->Update(0.1f);
    const std::string empty = std::to_string(Hash(""));
    EXPECT_EQ((std::vector<std::string>{Probe("destroy " + empty, unit), Probe("update", unit)}), ProbeLog());
    m_behaviours->Update(0.1f);
    EXPECT_EQ(0u, m_behaviours->GetHeapEventCount()) << "freed with their arena";
}
} // namespace
