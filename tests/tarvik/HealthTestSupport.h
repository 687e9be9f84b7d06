#pragma once
// A game world for the health manager's tests: units with health (and, on
// request, a static box body, a team and types), the event channels read
// back record by record, and players with money and statistics.
#include "engine/PhysicsTestSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/cms/Router.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"

#include <cstring>
#include <string>
#include <vector>

namespace VarnTest
{
// Every record of a channel, copied out; the channel keeps them.
template <class Record>
std::vector<Record> ChannelRecords(Varn::EventManager& events, uint32_t channel)
{
    std::vector<Record> records;
    Varn::ForEachEventRecord<Record>(events, channel,
                                     [&records](const Record& record) { records.push_back(record); });
    return records;
}

class HealthWorld
{
public:
    using Vec3 = Varn::Math::Vector3<float>;

    explicit HealthWorld(const char* blueprints = nullptr)
    {
        Tarvik::SetLogicTime(0.0f);
        if (blueprints != nullptr)
        {
            EXPECT_TRUE(LoadBlueprintText(*m_maker.GetBlueprints(), blueprints));
        }
        m_world = m_maker.Make();
        m_router->RegisterNode(m_world.get());
        m_health = m_world->GetHealthManager();
    }
    ~HealthWorld()
    {
        m_router->UnregisterNode(m_world.get());
        m_world = nullptr;
    }
    HealthWorld(const HealthWorld&) = delete;
    HealthWorld& operator=(const HealthWorld&) = delete;

    // An entity at the position with a health record of the component.
    Varn::Entity Unit(const Tarvik::HealthComp& health, const Vec3& at = Vec3(0, 0, 0))
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        // Small bounds, so that the entity octree finds it.
        m_world->GetBoundsMemMgr()->GetOrCreateBounds(entity).SetLocalAabb(
            Varn::Math::Aabb<float>({0, 0, 0}, {0.05f, 0.05f, 0.05f}));
        EXPECT_NE(nullptr, m_health->CreateRecord(entity, health));
        return entity;
    }
    static Tarvik::HealthComp Health(float health, float money = 0.0f)
    {
        Tarvik::HealthComp comp;
        comp.m_health = health;
        comp.m_maxHealth = health;
        comp.m_money = money;
        return comp;
    }
    // A static box body of the full size about the entity's position.
    void Body(Varn::Entity entity, const Vec3& at, const Vec3& size)
    {
        Varn::Physics& physics = *m_world->GetPhysics();
        physics.LockWrite();
        EXPECT_NE(nullptr,
                  physics.CreateObject(entity.id, PhysicsTest::MakeBox(size.x, size.y, size.z), 1,
                                       Varn::PhysicsObject::CREATE_STATIC, physics.GetDefaultMaterial(), at,
                                       Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
        physics.UnlockWrite();
    }
    void Team(Varn::Entity entity, uint32_t team)
    {
        m_world->GetEntitiesState()->GetOrAdd<Tarvik::TeamComp>(entity)->m_team = team;
    }
    // The entity octree sees the entities where they stand now.
    void Settle()
    {
        m_world->RunEnginePass(Tarvik::World::EnginePass::NODE, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::BOUNDS, 0.0f);
        m_world->RunEnginePass(Tarvik::World::EnginePass::OCTREE, 0.0f);
    }
    // A frame of the damage step, then the requests it wrote.
    void Frame(float dt)
    {
        m_health->Events(0);
        m_health->Update(dt, dt, 0);
        m_health->Events(1);
    }
    float HealthOf(Varn::Entity entity) const
    {
        const Tarvik::HealthInstance* record = m_health->GetHealth(entity.id);
        return record != nullptr ? record->m_health : -1.0f;
    }
    Varn::EventManager& Events() const { return *m_world->GetEventManager(); }
    template <class Record>
    std::vector<Record> Channel(uint32_t channel) const
    {
        return ChannelRecords<Record>(Events(), channel);
    }
    uint64_t PendingBytes(uint32_t channel) const
    {
        uint64_t bytes = 0;
        Events().BeginRead(channel, bytes);
        Events().EndRead(channel);
        return bytes;
    }
    // A player whose controller keeps money (it flies no ship).
    Tarvik::Player* AddPlayer(const char* name)
    {
        Varn::User user;
        user.id = name;
        user.name = name;
        Tarvik::Player* player =
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
        player->GetGameController()->BindEntity(Varn::Entity());
        player->CreateStatistics(Varn::UtfString("sample"));
        return player;
    }
    static float MoneyOf(const Tarvik::Player* player) { return player->GetGameController()->GetMoney(); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Tarvik::HealthManager* m_health = nullptr;
};
} // namespace VarnTest
