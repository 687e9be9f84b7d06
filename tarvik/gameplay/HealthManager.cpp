// The health manager and its store: health records, destruction states,
// regeneration drivers, and the damage records of damage patterns at work.
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "tarvik/gameplay/behaviour/BehaviourManager.h"
#include "tarvik/gameplay/component/DamageRecord.h"
#include "tarvik/gameplay/component/HealthRecord.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Aabb.h"
#include "varn/math/Sphere.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace Tarvik
{
namespace
{
template <class Record>
void HealthStoreErase(Varn::Vector<Record*>& list, const Record* record)
{
    const auto found = std::find(list.begin(), list.end(), record);
    if (found != list.end())
        list.erase(found);
}

template <class T>
T* HealthManagerFind(Varn::EntitiesState* state, Varn::Entity entity)
{
    if (state == nullptr || Varn::EntitiesState::TypeIndexOf<T>() < 0)
        return nullptr;
    return state->Get<T>(entity);
}

void HealthManagerLog(const std::string& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), "tarvik/gameplay/HealthManager", line);
}

bool HealthManagerIsHighlight(Varn::IdString material)
{
    return material == Varn::IdString("base/damage_highlight") ||
           material == Varn::IdString("base/damage_highlight_skinned");
}

// Whether the physics mesh is loaded, never loading it.
bool HealthManagerPhysicsMeshLoaded(uint32_t mesh)
{
    const Varn::ResourceManager* manager = Varn::PhysxMeshManager::Instance();
    if (manager == nullptr || mesh == 0)
        return false;
    const Varn::IntrusivePtr<Varn::Resource> resource = manager->Find(mesh);
    return resource != nullptr && resource->IsLoaded();
}

float HealthManagerDistance(const Varn::Math::Vector3<float>& a, const Varn::Math::Vector3<float>& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

// ---- store ----

HealthMemMgr::HealthMemMgr(World* world)
    : m_world(world),
      m_damagePool(Varn::MakeUnique<DamageRecordPool<DamageRecord>>(Varn::AllocatorCore::Instance())),
      m_areaPool(Varn::MakeUnique<DamageRecordPool<AreaDamageRecord>>(Varn::AllocatorCore::Instance())),
      m_wavePool(Varn::MakeUnique<DamageRecordPool<ShockWaveDamageRecord>>(Varn::AllocatorCore::Instance()))
{
}

HealthMemMgr::~HealthMemMgr()
{
    // The slowdown lists give their records back to the pool: they go first,
    // leaving the effects to the world that goes down with them.
    for (auto& entry : m_slowdowns)
        entry.second->m_world = nullptr;
    m_slowdowns.clear();
    for (DamageRecord* record : m_timeDamage)
        m_damagePool->Release(record);
    for (AreaDamageRecord* record : m_areas)
        m_areaPool->Release(record);
    for (ShockWaveDamageRecord* record : m_waves)
        m_wavePool->Release(record);
    while (!m_records.empty())
        Remove(m_records.begin()->first);
}

HealthRecord* HealthMemMgr::Create(Varn::Entity entity, const HealthComp& health)
{
    Remove(entity.id);
    Varn::UniquePtr<HealthRecord> record =
        Varn::MakeUnique<HealthRecord>(Varn::AllocatorCore::Instance(), nullptr, m_world, entity, health);
    if (!record)
        return nullptr;
    if (!health.m_destructionLevels.empty())
    {
        record->m_destructionState = new DestructionState(nullptr, record.get(), health);
        m_states.push_back(record->m_destructionState);
    }
    if (health.m_regeneration > 0.0f)
    {
        record->m_regenerationDriver = new RegenerationDriver(record.get(), health);
        m_drivers.push_back(record->m_regenerationDriver);
    }
    HealthRecord* created = record.get();
    m_records[entity.id] = std::move(record);
    return created;
}

HealthRecord* HealthMemMgr::Find(uint32_t entity) const
{
    const auto found = m_records.find(entity);
    return found == m_records.end() ? nullptr : found->second.get();
}

bool HealthMemMgr::Remove(uint32_t entity)
{
    RemoveSlowdownList(entity);
    const auto found = m_records.find(entity);
    if (found == m_records.end())
        return false;
    HealthRecord* record = found->second.get();
    if (record->m_destructionState != nullptr)
    {
        HealthStoreErase(m_states, record->m_destructionState);
        delete record->m_destructionState;
    }
    if (record->m_regenerationDriver != nullptr)
    {
        HealthStoreErase(m_drivers, record->m_regenerationDriver);
        delete record->m_regenerationDriver;
    }
    m_records.erase(found);
    return true;
}

SlowdownList& HealthMemMgr::GetOrCreateSlowdownList(Varn::Entity entity)
{
    Varn::UniquePtr<SlowdownList>& list = m_slowdowns[entity.id];
    if (!list)
        list = Varn::MakeUnique<SlowdownList>(Varn::AllocatorCore::Instance(), m_damagePool.get(), m_world,
                                              entity);
    return *list;
}

SlowdownList* HealthMemMgr::FindSlowdownList(uint32_t entity) const
{
    const auto found = m_slowdowns.find(entity);
    return found == m_slowdowns.end() ? nullptr : found->second.get();
}

void HealthMemMgr::RemoveSlowdownList(uint32_t entity)
{
    // Out of the map before it goes: its effects' removal may come back here.
    const auto found = m_slowdowns.find(entity);
    if (found == m_slowdowns.end())
        return;
    Varn::UniquePtr<SlowdownList> list = std::move(found->second);
    m_slowdowns.erase(found);
}

// ---- manager ----

HealthManager::HealthManager(World* world, DebrisManager* debris)
    : GameplayManager(world, "HealthManager"), m_debris(debris),
      m_store(Varn::MakeUnique<HealthMemMgr>(Varn::AllocatorCore::Instance(), world))
{
}

HealthManager::~HealthManager() = default;

void HealthManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    if (const HealthComp* health = state.Get<HealthComp>(entity))
        m_store->Create(entity, *health);
    state.RemoveComponent(entity, typeIndex);
}

void HealthManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    if (const HealthComp* health = blueprint.FindComponent<HealthComp>())
        m_store->Create(entity, *health);
}

HealthRecord* HealthManager::CreateRecord(Varn::Entity entity, const HealthComp& health)
{
    if (HealthRecord* record = m_store->Find(entity.id))
        return record;
    return m_store->Create(entity, health);
}

HealthRecord* HealthManager::GetHealth(uint32_t entity) const
{
    return m_store->Find(entity);
}

void HealthManager::Unregister(uint32_t entity)
{
    // Damage on its way to the entity goes with it.
    Varn::Vector<DamageRecord*>& timeDamage = m_store->GetTimeDamage();
    for (size_t i = 0; i < timeDamage.size();)
    {
        if (timeDamage[i]->m_target.id == entity)
        {
            m_store->GetDamagePool().Release(timeDamage[i]);
            timeDamage.erase(timeDamage.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
    m_store->Remove(entity);
}

void HealthManager::StoreToComponents(Varn::EntitiesState& state) const
{
    for (const auto& entry : m_store->GetRecords())
    {
        const HealthRecord& record = *entry.second;
        HealthComp* health = state.GetOrAdd<HealthComp>(record.m_entity);
        if (health == nullptr)
            continue;
        record.WriteBack(*health);
        if (record.m_regenerationDriver != nullptr)
        {
            health->m_regenerationEffect = record.m_regenerationDriver->m_regenerationEffect;
            health->m_regenerationEndEffect = record.m_regenerationDriver->m_endEffect;
        }
        if (record.m_destructionState != nullptr)
            record.m_destructionState->WriteBack(*health);
    }
}

void HealthManager::QueueDamage(uint32_t entity, float amount, Varn::IdString type,
                                const Varn::IntrusivePtr<Varn::RefCounter>& owner)
{
    m_queuedDamage.push_back(QueuedDamage{entity, amount, type, owner});
}

void HealthManager::OnDamageRecord(const DamageRecord&) {}
void HealthManager::OnAreaRecord(const AreaDamageRecord&) {}
void HealthManager::OnWaveRecord(const ShockWaveDamageRecord&) {}

float HealthManager::ApplyDamage(Varn::Entity entity, float amount, Varn::IdString type, uint32_t kind)
{
    HealthRecord* record = m_store->Find(entity.id);
    if (record == nullptr || record->HasFlag(HealthRecord::FLAG_DEAD))
        return 0.0f;
    const float dealt = record->GetDamageAfterArmor(amount, type);
    BehaviourManager* behaviours = m_world != nullptr ? m_world->GetBehaviourManager() : nullptr;
    const bool hasBehaviours = behaviours != nullptr && behaviours->GetBehaviours(entity.id) != nullptr;
    if (dealt == 0.0f)
    {
        // The behaviours hear of a hit their armour took whole as well.
        if (hasBehaviours)
            behaviours->SendEvent(entity.id,
                                  behaviours->NewEvent<DamageEvent>(dealt, type, static_cast<int32_t>(kind)));
        return 0.0f;
    }
    const bool wasAlive = record->m_health > 0.0f;
    record->ApplyDamage(dealt);
    if (hasBehaviours)
    {
        behaviours->SendEvent(entity.id, behaviours->NewEvent<DamageEvent>(dealt, type, static_cast<int32_t>(kind)));
        // A behaviour that finishes the entity's destruction itself is told
        // instead; the entity stays until it does.
        if (wasAlive && !(record->m_health > 0.0f) && behaviours->HandlesOwnDestruction(entity.id))
        {
            behaviours->SendDestroyEvent(entity.id, type);
            record->SetFlag(HealthRecord::FLAG_DEAD);
        }
    }
    if (Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr)
    {
        const DamageMsg message{entity.id, dealt, type, kind};
        std::memcpy(events->BeginWrite(DamageMsg::CHANNEL, sizeof(message)), &message, sizeof(message));
        events->EndWrite(DamageMsg::CHANNEL);
        // The hit makes the entity flash (the damage renderable system).
        if (wasAlive && record->m_maxHealth > 0.0f)
        {
            const DamageFlashEvent flash{entity.id, record->m_health / record->m_maxHealth, 0u, dealt};
            std::memcpy(events->BeginWrite(DamageRenderableSystem::DAMAGE_CHANNEL, sizeof(flash)), &flash,
                        sizeof(flash));
            events->EndWrite(DamageRenderableSystem::DAMAGE_CHANNEL);
        }
    }
    if (wasAlive && !(record->m_health > 0.0f) && record->m_destructionState != nullptr)
    {
        // Entities downed by these keep (or never show) their destruction looks.
        if (type == Varn::IdString("emp") || type == Varn::IdString("falling_down"))
            record->m_destructionState->Disable();
        else if (type == Varn::IdString("gravity"))
            record->m_destructionState->DisableEffects();
    }
    return dealt;
}

void HealthManager::ApplyDamagePattern(Varn::Entity entity, const Varn::Math::Vector3<float>& position,
                                       const DamagePattern& pattern, float factor, uint32_t team,
                                       const Varn::IntrusivePtr<Varn::RefCounter>& owner)
{
    if (entity.IsValid())
    {
        if (pattern.m_damage != nullptr)
        {
            DamageRecord record(*pattern.m_damage, factor);
            record.m_target = entity;
            record.m_owner = owner;
            OnDamageRecord(record);
            ApplyDamage(entity, record.m_amount, record.m_type, record.m_kind);
        }
        if (pattern.m_timeDamage != nullptr)
        {
            DamageRecord incoming(*pattern.m_timeDamage);
            incoming.m_target = entity;
            incoming.m_owner = owner;
            OnDamageRecord(incoming);
            DamageRecord* running = nullptr;
            for (DamageRecord* candidate : m_store->GetTimeDamage())
            {
                if (candidate->m_target == entity && candidate->m_key == incoming.m_key)
                    running = candidate;
            }
            if (running != nullptr)
            {
                const float remaining = running->m_window - running->m_elapsed;
                running->m_window = std::max(incoming.m_duration, remaining);
                running->m_elapsed = 0.0f;
            }
            else if (DamageRecord* record = m_store->GetDamagePool().Acquire(incoming))
                m_store->GetTimeDamage().push_back(record);
        }
        if (pattern.m_slowdown != nullptr)
        {
            DamageRecord incoming(*pattern.m_slowdown);
            incoming.m_target = entity;
            incoming.m_owner = owner;
            OnDamageRecord(incoming);
            if (DamageRecord* record = m_store->GetDamagePool().Acquire(incoming))
                m_store->GetOrCreateSlowdownList(entity).Add(record);
        }
    }
    const PatternDamageRecords made = MakePatternDamageRecords(pattern, factor, nullptr);
    for (const AreaDamageRecord& area : made.m_areas)
    {
        AreaDamageRecord* record = m_store->GetAreaPool().Acquire(area);
        if (record == nullptr)
            continue;
        record->m_target = StartEffect(record->m_areaEffect, position, team);
        record->m_source = entity;
        record->m_owner = owner;
        OnAreaRecord(*record);
        m_store->GetAreas().push_back(record);
    }
    for (const ShockWaveDamageRecord& wave : made.m_waves)
    {
        ShockWaveDamageRecord* record = m_store->GetWavePool().Acquire(wave);
        if (record == nullptr)
            continue;
        record->m_target = StartEffect(record->m_waveEffect, position, team);
        record->m_source = entity;
        record->m_owner = owner;
        OnWaveRecord(*record);
        m_store->GetWaves().push_back(record);
    }
}

Varn::Entity HealthManager::StartEffect(Varn::IdString blueprint, const Varn::Math::Vector3<float>& position,
                                        uint32_t team) const
{
    if (m_world == nullptr || blueprint.GetValue() == 0)
        return Varn::Entity();
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    if (blueprints == nullptr || blueprints->FindByHash(blueprint.GetValue()) == nullptr)
        return Varn::Entity();
    Varn::Math::Transform transform;
    transform.position = position;
    const Varn::Entity effect = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (!effect.IsValid())
        return effect;
    if (TeamComp* teamComp = m_world->GetEntitiesState()->GetOrAdd<TeamComp>(effect))
        teamComp->m_team = team;
    m_world->AddNoSaveEntity(effect);
    return effect;
}

void HealthManager::Events(uint32_t pass)
{
    StepPasses::Events(pass);
    if (pass == 0 && m_world != nullptr && m_world->GetEventManager() != nullptr)
        ProcessEvents(*m_world->GetEventManager());
}

void HealthManager::ProcessEvents(Varn::EventManager& events)
{
    // Both channels are copied out first: turning an entity into a wreck or
    // destroying it may write new requests, which wait for the next step.
    Varn::Vector<WreckRequestRecord> wrecks;
    Varn::ForEachEventRecord<WreckRequestRecord>(events, WreckRequestRecord::CHANNEL,
                                                 [&wrecks](const WreckRequestRecord& request)
                                                 { wrecks.push_back(request); });
    events.Clear(WreckRequestRecord::CHANNEL);
    for (const WreckRequestRecord& request : wrecks)
        ChangeToWreck(
            Varn::Entity(request.entity),
            Varn::Math::Vector3<float>(request.velocity[0], request.velocity[1], request.velocity[2]),
            (request.flags & WreckRequestRecord::SPIN) != 0, request.mass, Varn::IdString(request.material));

    Varn::Vector<DestroyRequestRecord> requests;
    Varn::ForEachEventRecord<DestroyRequestRecord>(events, DestroyRequestRecord::CHANNEL,
                                                   [&requests](const DestroyRequestRecord& request)
                                                   { requests.push_back(request); });
    events.Clear(DestroyRequestRecord::CHANNEL);
    for (const DestroyRequestRecord& request : requests)
    {
        // A request for an entity that died meanwhile (also by an earlier
        // request of the same step) is dropped.
        const Varn::Entity target(request.entity);
        if (m_world == nullptr || request.entity == Varn::Entity::INVALID_ID ||
            !m_world->IsEntityAlive(target))
            continue;
        const uint32_t flags = request.flags & 0xFFu;
        DestroyEntity(target, Varn::IdString(request.key), (flags & DestroyRequestRecord::REMOVE) != 0,
                      (flags & DestroyRequestRecord::EFFECTS) != 0);
    }
}

void HealthManager::DestroyEntity(Varn::Entity entity, Varn::IdString key, bool remove, bool effects)
{
    if (m_world == nullptr || !m_world->IsEntityAlive(entity))
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const DestroyComp* destroy = HealthManagerFind<DestroyComp>(state.get(), entity);
    const Varn::IntrusivePtr<CachedDestroyPattern> pattern =
        destroy != nullptr ? destroy->FindCached(key) : Varn::IntrusivePtr<CachedDestroyPattern>();
    if (pattern)
    {
        Varn::Math::Transform transform;
        Varn::Node* node = m_world->GetNode(entity);
        if (node != nullptr && node != Varn::NodeMemMgr::GetNullNodeIfBuilt())
            transform = node->GetDerivedTransform();
        const Varn::BoundsHandle bounds = m_world->GetBounds(entity);
        if (!bounds.IsNull())
        {
            Varn::Math::Aabb<float> box;
            bounds.GetWorldAabb(box);
            transform.position = box.center;
        }
        if (effects && pattern->m_explosionEffect.GetValue() != 0)
            SpawnExplosion(entity, pattern->m_explosionEffect, transform);
        if (pattern->m_damagePattern != nullptr)
            ApplyDamagePattern(Varn::Entity(), transform.position, *pattern->m_damagePattern, 1.0f, 1,
                               Varn::IntrusivePtr<Varn::RefCounter>());
        BehaviourManager* behaviours = m_world->GetBehaviourManager();
        if (remove && (behaviours == nullptr || !behaviours->HandlesOwnDestruction(entity.id)))
        {
            if (Varn::Physics* physics = m_world->GetPhysics())
            {
                physics->LockWrite();
                physics->DestroyObjects(entity.id);
                physics->UnlockWrite();
            }
        }
    }
    if (remove && m_world->IsEntityAlive(entity))
        m_world->DestroyEntity(entity);
}

void HealthManager::SpawnExplosion(Varn::Entity entity, Varn::IdString effect,
                                   const Varn::Math::Transform& transform) const
{
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    if (blueprints == nullptr || blueprints->FindByHash(effect.GetValue()) == nullptr)
        return;
    const Varn::Entity spawned = m_world->CreateRootEntityFromBlueprint(effect.GetValue(), transform, 0);
    if (!spawned.IsValid())
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TeamComp* team = HealthManagerFind<TeamComp>(state.get(), entity);
    if (TeamComp* spawnedTeam = HealthManagerFind<TeamComp>(state.get(), spawned))
        if (team != nullptr)
            spawnedTeam->m_team = team->m_team;
}

void HealthManager::ChangeToWreck(Varn::Entity entity, const Varn::Math::Vector3<float>& velocity, bool spin,
                                  float mass, Varn::IdString material)
{
    if (m_world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const bool alive = m_world->IsEntityAlive(entity);
    Varn::Node* node = alive ? m_world->GetNode(entity) : nullptr;
    const Varn::BlueprintComp* named =
        alive ? HealthManagerFind<Varn::BlueprintComp>(state.get(), entity) : nullptr;
    if (node == nullptr || node == Varn::NodeMemMgr::GetNullNodeIfBuilt() || named == nullptr)
    {
        HealthManagerLog("Entity is dead!!!", __LINE__);
        return;
    }
    const Varn::UtfString name = named->m_blueprint;
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->Find(name) : nullptr;
    if (blueprint == nullptr)
    {
        HealthManagerLog(std::string("HealthManager::ChangeToWreck: trying to use non-existing blueprint `") +
                             name.c_str() + "`",
                         __LINE__);
        return;
    }
    const Varn::PhysicsDescComp* desc = blueprint->FindComponent<Varn::PhysicsDescComp>();
    if (desc == nullptr)
    {
        HealthManagerLog(std::string("HealthManager::ChangeToWreck: blueprint: `") + name.c_str() +
                             "` does NOT have PhysicsDescComp, but is required!",
                         __LINE__);
        return;
    }
    Varn::Physics* physics = m_world->GetPhysics();
    if (physics == nullptr)
        return;
    // The shapes of all the description's bodies, in order; the wreck is
    // made of the last mesh among them.
    bool anyShape = false;
    uint32_t mesh = 0;
    for (const Varn::PhysicsObjectDesc& object : desc->m_objects)
        for (const Varn::SharedPtr<Varn::PhysicsShape>& shape : object.m_shapes)
        {
            if (shape == nullptr)
                continue;
            anyShape = true;
            if (shape->m_type == Varn::PhysicsShape::SHAPE_MESH)
                mesh = static_cast<const Varn::PhysicsMeshShape&>(*shape).m_mesh;
        }
    physics->LockWrite();
    if (!anyShape)
    {
        physics->UnlockWrite();
        m_world->DestroyEntity(entity);
        HealthManagerLog("Error: No shapes in change to wreck, removing entity" + std::to_string(entity.id) +
                             ":" + name.c_str(),
                         __LINE__);
        return;
    }
    if (!HealthManagerPhysicsMeshLoaded(mesh))
    {
        physics->UnlockWrite();
        m_world->DestroyEntity(entity);
        HealthManagerLog(std::string("Error: No physxMesh, wreck not created!! ") +
                             Varn::IdString::GetString(mesh),
                         __LINE__);
        return;
    }
    physics->DestroyObjectAt(entity.id, 0);
    const uint8_t group = Varn::Physics::GroupIdFromName(Varn::UtfString("wreck"));
    const uint32_t materialId = Varn::Physics::MaterialIdOrNull(material.GetValue());
    Varn::SharedPtr<Varn::PhysicsMeshShape> shape = Varn::MakeShared<Varn::PhysicsMeshShape>();
    Varn::PhysicsObject* wreck = nullptr;
    if (shape != nullptr)
    {
        shape->m_mesh = mesh;
        shape->m_flags = 0;
        shape->m_groupId = Varn::PhysicsShape::BODY_GROUP;
        const Varn::Math::Transform placed = node->UpdateAndGetDerivedTransform();
        wreck = physics->CreateObject(entity.id, shape, group, Varn::PhysicsObject::CREATE_DYNAMIC,
                                      materialId != 0 ? materialId : physics->GetDefaultMaterial(),
                                      placed.position, placed.orientation, placed.scale, 0xFFFFFFFFu);
    }
    if (wreck != nullptr)
    {
        wreck->AddForce(velocity, Varn::FORCE_MODE_IMPULSE);
        wreck->SetDominanceGroup(1);
        wreck->SetMass(mass);
        if (spin)
            wreck->AddTorque(velocity * 0.1f, Varn::FORCE_MODE_IMPULSE);
    }
    physics->UnlockWrite();

    // Its weapons stop firing and its turrets stop aiming.
    if (WeaponManager* weapons = m_world->GetWeaponManager())
        weapons->GetWeaponMemMgr().Release(entity.id);
    if (TurretManager* turrets = m_world->GetTurretManager())
        turrets->RemoveTurrets(entity.id);
    // No damage flash survives on the wreck.
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        Varn::Vector<Varn::RenderableProxy*> flashes;
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
             proxy = proxy->GetNext())
            if (proxy->GetRenderableType() == Varn::RenderableProxy::TYPE_MESH &&
                HealthManagerIsHighlight(
                    static_cast<const Varn::MeshRenderableProxy&>(*proxy).GetSubMeshMaterial(0)))
                flashes.push_back(proxy);
        for (Varn::RenderableProxy* proxy : flashes)
            proxies->DestroyRenderableProxy(proxy);
    }
    if (LuaManager* lua = m_world->GetLuaManager())
        lua->Post(Varn::GetTypeId<LuaManager>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new FallingDownMsg(entity.id)));
    if (MovementComp* movement = HealthManagerFind<MovementComp>(state.get(), entity))
        movement->m_velocity = Varn::Math::Vector3<float>();
    m_world->AddNoSaveEntity(entity);
}

void HealthManager::Update(float dt, float realDt, uint32_t pass)
{
    StepPasses::Update(dt, realDt, pass);
    if (pass != 0)
        return;
    // Applying may queue more (a behaviour's answer): those wait for the next step.
    Varn::Vector<QueuedDamage> queued;
    queued.swap(m_queuedDamage);
    for (const QueuedDamage& damage : queued)
    {
        const Varn::Entity target(damage.entity);
        const HealthRecord* before = m_store->Find(damage.entity);
        const bool wasAlive = before != nullptr && before->m_health > 0.0f;
        ApplyDamage(target, damage.amount, damage.type, DamageRecord::KIND_DAMAGE);
        // A behaviour that destroys its entity itself has flagged the record dead.
        const HealthRecord* record = m_store->Find(damage.entity);
        if (wasAlive && record != nullptr && !(record->m_health > 0.0f) && !record->HasFlag(HealthRecord::FLAG_DEAD) &&
            m_world != nullptr && m_world->IsEntityAlive(target))
            m_world->DestroyEntity(target);
    }
    UpdateTimeDamage(dt);
    UpdateAreas(dt);
    UpdateWaves(dt);
    // A driver may destroy its effect entity: a copy of the list.
    const Varn::Vector<RegenerationDriver*> drivers = m_store->GetRegenerationDrivers();
    for (RegenerationDriver* driver : drivers)
        driver->Update(dt);
    Varn::Vector<uint32_t> emptied;
    for (const auto& entry : m_store->GetSlowdownLists())
    {
        entry.second->Update(dt);
        if (entry.second->IsEmpty())
            emptied.push_back(entry.first);
    }
    for (const uint32_t entity : emptied)
        m_store->RemoveSlowdownList(entity);
}

void HealthManager::UpdateTimeDamage(float dt)
{
    Varn::Vector<DamageRecord*>& records = m_store->GetTimeDamage();
    for (size_t i = 0; i < records.size();)
    {
        DamageRecord* record = records[i];
        // The part's damage spread over its duration, for the part of the
        // step still inside the window.
        const float inside = std::max(0.0f, std::min(dt, record->m_window - record->m_elapsed));
        if (record->m_duration > 0.0f && inside > 0.0f)
            ApplyDamage(record->m_target, record->m_amount * inside / record->m_duration, record->m_type,
                        record->m_kind);
        record->m_elapsed += dt;
        if (record->m_elapsed >= record->m_window || m_store->Find(record->m_target.id) == nullptr)
        {
            m_store->GetDamagePool().Release(record);
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

bool HealthManager::MayHit(Varn::Entity candidate, Varn::Entity effect, Varn::Entity source, uint32_t team,
                           const TargetMask& mask) const
{
    if (candidate == effect || candidate == source || m_store->Find(candidate.id) == nullptr)
        return false;
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (team != 0)
    {
        const TeamComp* candidateTeam = state->Get<TeamComp>(candidate);
        if (candidateTeam != nullptr && (candidateTeam->m_team & team) != 0)
            return false;
    }
    if (mask.IsEmpty())
        return true;
    const TypeComp* types = state->Get<TypeComp>(candidate);
    if (types == nullptr)
        return false;
    for (const uint32_t id : mask.m_ids)
        if ((types->m_types & (uint64_t(1) << (id & 63))) != 0)
            return true;
    return false;
}

void HealthManager::UpdateAreas(float dt)
{
    Varn::Vector<AreaDamageRecord*>& areas = m_store->GetAreas();
    Varn::Vector<Varn::Entity> found;
    for (size_t i = 0; i < areas.size();)
    {
        AreaDamageRecord* area = areas[i];
        bool ended = false;
        if (area->m_tickTimer >= area->m_tickInterval)
        {
            area->m_tickTimer = 0.0f;
            const Varn::Node* node =
                m_world->IsEntityAlive(area->m_target) ? m_world->GetNode(area->m_target) : nullptr;
            if (node != nullptr && m_world->GetEntityOctree() != nullptr)
            {
                const Varn::Math::Vector3<float> centre = node->GetDerivedPosition();
                const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
                const TeamComp* effectTeam = state->Get<TeamComp>(area->m_target);
                const uint32_t team = effectTeam != nullptr ? effectTeam->m_team : 0u;
                Varn::Math::Sphere<float> sphere;
                sphere.center = centre;
                sphere.r = area->m_radius;
                found.clear();
                m_world->GetEntityOctree()->QuerySphere(found, sphere);
                for (const Varn::Entity candidate : found)
                {
                    if (!MayHit(candidate, area->m_target, area->m_source, team, area->m_targetMask))
                        continue;
                    float share = 1.0f;
                    if (area->m_areaType == AREA_EXPLOSION && area->m_radius > 0.0f)
                    {
                        const Varn::Node* hit = m_world->GetNode(candidate);
                        const float distance =
                            hit != nullptr ? HealthManagerDistance(hit->GetDerivedPosition(), centre) : 0.0f;
                        share = std::max(0.0f, 1.0f - distance / area->m_radius);
                    }
                    if (area->m_kind == DamageRecord::KIND_SLOWDOWN)
                    {
                        DamageRecord slowdown(area->m_kind, area->m_amount, area->m_duration, area->m_type,
                                              area->m_effect);
                        slowdown.m_target = candidate;
                        slowdown.m_owner = area->m_owner;
                        if (DamageRecord* record = m_store->GetDamagePool().Acquire(slowdown))
                            m_store->GetOrCreateSlowdownList(candidate).Add(record);
                    }
                    else if (area->m_duration > 0.0f)
                        ApplyDamage(candidate,
                                    area->m_amount * share * area->m_tickInterval / area->m_duration,
                                    area->m_type, area->m_kind);
                    else
                        ApplyDamage(candidate, area->m_amount * share, area->m_type, area->m_kind);
                }
            }
            ended = area->m_areaElapsed >= area->m_lifetime;
        }
        area->m_tickTimer += dt;
        area->m_areaElapsed += dt;
        if (ended)
        {
            if (m_world->IsEntityAlive(area->m_target))
                m_world->DestroyEntity(area->m_target);
            m_store->GetAreaPool().Release(area);
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

void HealthManager::UpdateWaves(float dt)
{
    Varn::Vector<ShockWaveDamageRecord*>& waves = m_store->GetWaves();
    Varn::Vector<Varn::Entity> found;
    for (size_t i = 0; i < waves.size();)
    {
        ShockWaveDamageRecord* wave = waves[i];
        wave->m_previousRadius = wave->m_currentRadius;
        wave->m_currentRadius = std::min(wave->m_radius, wave->m_currentRadius + wave->m_speed * dt);
        const Varn::Node* node =
            m_world->IsEntityAlive(wave->m_target) ? m_world->GetNode(wave->m_target) : nullptr;
        if (node != nullptr && m_world->GetEntityOctree() != nullptr)
        {
            const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
            const TeamComp* effectTeam = state->Get<TeamComp>(wave->m_target);
            const uint32_t team = effectTeam != nullptr ? effectTeam->m_team : 0u;
            Varn::Math::Sphere<float> sphere;
            sphere.center = node->GetDerivedPosition();
            sphere.r = wave->m_currentRadius;
            found.clear();
            m_world->GetEntityOctree()->QuerySphere(found, sphere);
            for (const Varn::Entity candidate : found)
            {
                if (std::find(wave->m_hitEntities.begin(), wave->m_hitEntities.end(), candidate) !=
                        wave->m_hitEntities.end() ||
                    !MayHit(candidate, wave->m_target, wave->m_source, team, wave->m_targetMask))
                    continue;
                wave->m_hitEntities.push_back(candidate);
                if (wave->m_kind == DamageRecord::KIND_SLOWDOWN)
                {
                    DamageRecord slowdown(wave->m_kind, wave->m_amount, wave->m_duration, wave->m_type,
                                          wave->m_effect);
                    slowdown.m_target = candidate;
                    slowdown.m_owner = wave->m_owner;
                    if (DamageRecord* record = m_store->GetDamagePool().Acquire(slowdown))
                        m_store->GetOrCreateSlowdownList(candidate).Add(record);
                }
                else
                    ApplyDamage(candidate, wave->m_amount, wave->m_type, wave->m_kind);
            }
        }
        // A wave that cannot grow would never end.
        if (wave->m_currentRadius >= wave->m_radius || !(wave->m_speed > 0.0f))
        {
            if (m_world->IsEntityAlive(wave->m_target))
                m_world->DestroyEntity(wave->m_target);
            m_store->GetWavePool().Release(wave);
            waves.erase(waves.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}
} // namespace Tarvik
