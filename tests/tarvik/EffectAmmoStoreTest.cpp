// labels: unit
// The effect manager's records of the effects hung on entities, and the
// ammunition manager's instances of ammunition entities, in a game world.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/gameplay/weapon/AmmoInstance.h"

#include "varn/entity/EventManager.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <cstring>

namespace
{
const char* const STORE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "carrier"
}
EntityBlueprint
{
	name "fx/spark"
}
EntityBlueprint
{
	name "fx/smoke"
}
EntityBlueprint
{
	name "shell"
}
)";

class EffectAmmoStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), STORE_BLUEPRINTS));
        m_world = m_maker.Make();
    }

    Varn::Entity Spawn(const char* blueprint)
    {
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), Varn::Math::Transform(),
                                                      0);
    }

    Varn::Entity Hang(Varn::Entity parent, const char* blueprint)
    {
        Varn::Entity effect;
        EXPECT_TRUE(m_world->GetEffectManager()->CreateEffect(effect, parent, Varn::IdString(blueprint),
                                                              Varn::IdString(), Varn::IdString("tag"),
                                                              Varn::Math::Transform(), 0));
        return effect;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(EffectAmmoStoreTest, RemovingAnEffectTakesTheFirstOfItsBlueprintAndTheRestStayInOrder)
{
    Tarvik::EffectManager& effects = *m_world->GetEffectManager();
    const Varn::Entity carrier = Spawn("carrier");
    const Varn::Entity first = Hang(carrier, "fx/spark");
    const Varn::Entity smoke = Hang(carrier, "fx/smoke");
    const Varn::Entity second = Hang(carrier, "fx/spark");
    EXPECT_EQ(2u, effects.CountEffects(carrier, Varn::IdString("fx/spark")));
    EXPECT_TRUE(effects.HasEffect(carrier, Varn::IdString("fx/smoke")));

    effects.RemoveEffect(carrier, Varn::IdString("fx/spark"));
    EXPECT_FALSE(m_world->IsEntityAlive(first));
    EXPECT_TRUE(m_world->IsEntityAlive(second));
    const Varn::Vector<Tarvik::EffectManager::Effect>* listed = effects.GetEffects(carrier);
    ASSERT_NE(nullptr, listed);
    ASSERT_EQ(2u, listed->size());
    EXPECT_EQ(smoke, (*listed)[0].entity);
    EXPECT_EQ(second, (*listed)[1].entity);

    effects.RemoveEntityEffects(carrier);
    EXPECT_EQ(nullptr, effects.GetEffects(carrier));
    EXPECT_FALSE(m_world->IsEntityAlive(smoke));
    EXPECT_FALSE(m_world->IsEntityAlive(second));
    EXPECT_EQ(0u, effects.CountEffects(carrier, Varn::IdString("fx/spark")));
    effects.RemoveEffect(carrier, Varn::IdString("fx/spark"));

    Varn::Entity none;
    EXPECT_FALSE(effects.CreateEffect(none, carrier, Varn::IdString("fx/missing"), Varn::IdString(),
                                      Varn::IdString(), Varn::Math::Transform(), 0));
    EXPECT_FALSE(none.IsValid());
}

TEST_F(EffectAmmoStoreTest, AnAmmunitionEntityHasOneInstanceUntilItIsRemovedOrDestroyed)
{
    Varn::IntrusivePtr<Tarvik::AmmoDef> definition(new Tarvik::AmmoDef());
    m_maker.GetBlueprints()
        ->GetState()
        ->Add<Tarvik::AmmoComp>(m_maker.GetBlueprints()->Find("shell")->GetId())
        ->m_definition = definition;
    Tarvik::AmmoManager& ammo = *m_world->GetAmmoManager();
    const Varn::Entity shell = Spawn("shell");
    const Varn::Entity other = Spawn("shell");
    const Varn::Entity carrier = Spawn("carrier");

    Tarvik::AmmoAbstract* instance = ammo.GetAmmo(shell.id);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(shell.id, instance->GetEntity());
    EXPECT_EQ(definition.get(), instance->GetDefinition());
    EXPECT_EQ(nullptr, ammo.GetAmmo(carrier.id));
    instance->SetParent(carrier.id);
    EXPECT_EQ(carrier.id, ammo.GetAmmo(shell.id)->GetParent());

    EXPECT_TRUE(ammo.RemoveAmmo(shell.id));
    EXPECT_EQ(nullptr, ammo.GetAmmo(shell.id));
    EXPECT_FALSE(ammo.RemoveAmmo(shell.id));

    // The destroyed entities of event channel 0.
    Varn::EventManager& events = *m_world->GetEventManager();
    std::memcpy(events.BeginWrite(0, sizeof(uint32_t)), &other.id, sizeof(uint32_t));
    events.EndWrite(0);
    ammo.Events(0);
    EXPECT_EQ(nullptr, ammo.GetAmmo(other.id));
    EXPECT_EQ(0u, ammo.GetSize());
}
} // namespace
