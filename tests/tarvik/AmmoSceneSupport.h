#pragma once
// A game world with a physics scene for ammunition tests: shots spawned from
// the test's blueprints, units with a body of radius 1 and a health record,
// bare bodies of the level, and a frame of flight followed by the damage
// and request steps of the health manager.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"

#include "varn/app/config/Config.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace VarnTest
{
// Sets a configuration value for the scope and puts the old one back (the
// key's default when it had none). Holds the configuration, so a setting
// may come before the world.
class ScopedAmmoSetting
{
public:
    ScopedAmmoSetting(const char* key, const char* value, const char* unset)
        : m_config(Varn::Config::Acquire()), m_key(key)
    {
        Varn::Config::Instance()->GetString(key, m_old, unset);
        Varn::Config::Instance()->Set(key, value);
    }
    ~ScopedAmmoSetting() { Varn::Config::Instance()->Set(m_key.c_str(), m_old); }

private:
    Varn::IntrusivePtr<Varn::Config> m_config;
    std::string m_key;
    Varn::UtfString m_old;
};

class AmmoScene : public ::testing::Test
{
protected:
    using Vec3 = Varn::Math::Vector3<float>;
    using Quat = Varn::Math::Quaternion<float>;

    explicit AmmoScene(const char* blueprints) : m_blueprints(blueprints) {}

    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), m_blueprints));
        PrepareDefinitions();
        m_world = m_maker.Make();
        m_ammo = m_world->GetAmmoManager();
    }
    void TearDown() override
    {
        Tarvik::GameplayCallTrace::SetListener(nullptr);
        m_world = nullptr;
    }
    // The blueprints are loaded, the world is not made yet.
    virtual void PrepareDefinitions() {}

    Tarvik::AmmoDef& Definition(const char* blueprint)
    {
        Varn::EntityBlueprints& blueprints = *m_maker.GetBlueprints();
        return *blueprints.GetState()
                    ->Get<Tarvik::AmmoComp>(blueprints.Find(blueprint)->GetId())
                    ->m_definition;
    }

    Tarvik::AmmoInstance& Spawn(const char* blueprint, const Vec3& position = Vec3::ZERO)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity entity =
            m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), at, 0);
        Tarvik::AmmoInstance* instance = static_cast<Tarvik::AmmoInstance*>(m_ammo->GetAmmo(entity.id));
        EXPECT_NE(nullptr, instance);
        // As a weapon fires it: its flight starts where it was made.
        instance->SetLastPosition(position);
        return *instance;
    }

    void SetTeam(uint32_t entity, uint32_t team)
    {
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(Varn::Entity(entity))->m_team = team;
    }

    // A static sphere of radius 1 in the physics group (queries of mask
    // 1 << group find it), without a health record: part of the level.
    Varn::Entity Body(const Vec3& position, uint8_t group = 1)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity body = m_world->CreateRootNodeEntity(at);
        Varn::Physics& physics = *m_world->GetPhysics();
        Varn::SharedPtr<Varn::PhysicsSphereShape> sphere = Varn::MakeShared<Varn::PhysicsSphereShape>();
        sphere->m_r = 1.0f;
        EXPECT_NE(nullptr, physics.CreateObject(body.id, sphere, group, Varn::PhysicsObject::CREATE_STATIC,
                                                physics.GetDefaultMaterial(), position, Quat(), Vec3(1, 1, 1),
                                                0xFFFFFFFFu));
        return body;
    }

    // A unit of the team with a body and a health record.
    Varn::Entity Unit(const Vec3& position, uint32_t team, float health, uint8_t group = 1)
    {
        const Varn::Entity unit = Body(position, group);
        SetTeam(unit.id, team);
        Tarvik::HealthComp record;
        record.m_health = health;
        record.m_maxHealth = health;
        m_world->GetHealthMemMgr()->Create(unit, record);
        return unit;
    }

    // The manager's frame, then the damage step deals the hits and the
    // request step removes what they killed.
    void Frame(float dt = 1.0f / 30.0f)
    {
        m_ammo->Update(dt, dt, 0);
        m_world->GetHealthManager()->Update(dt, dt, 0);
        m_world->GetHealthManager()->Events(1);
    }

    // Between two frames: the entities destroyed so far are published,
    // their bodies and ammunition instances go.
    void PublishDestroyed()
    {
        m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
        m_world->GetPhysics()->ProcessDestroyedEntities();
        m_ammo->Events(0);
        m_world->GetEventManager()->Clear(0);
    }

    // The shot moves to the position since its last frame; a frame follows.
    void FlyTo(Tarvik::AmmoInstance& shot, const Vec3& position)
    {
        Varn::Node* node = m_world->GetNode(Varn::Entity(shot.GetEntity()));
        node->SetPosition(position);
        node->Update();
        Frame();
    }

    bool Alive(uint32_t entity) const { return m_world->IsEntityAlive(Varn::Entity(entity)); }

    // The calls of the decal manager while the trace is listened to.
    void ListenToDecals()
    {
        Tarvik::GameplayCallTrace::SetListener(
            [this](const Varn::UtfString& call)
            {
                if (std::string(call.c_str()).rfind("DecalManager.", 0) == 0)
                    m_decalCalls.push_back(call.c_str());
            });
    }
    size_t DecalCalls(const char* call) const
    {
        return static_cast<size_t>(std::count(m_decalCalls.begin(), m_decalCalls.end(), call));
    }

    // 0 once the record is gone with its unit.
    float Health(Varn::Entity unit)
    {
        const Tarvik::HealthInstance* record = m_world->GetHealthManager()->GetHealth(unit.id);
        return record != nullptr ? record->m_health : 0.0f;
    }

    const char* m_blueprints;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::AmmoManager* m_ammo = nullptr;
    std::vector<std::string> m_decalCalls;
};
} // namespace VarnTest
