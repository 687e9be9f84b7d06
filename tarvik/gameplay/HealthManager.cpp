// The health manager and its store: health records, destruction states,
// regeneration drivers, the damage step, damage patterns at work, and the
// destroy requests that end in explosions, debris, removal and kill rewards.
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/StepPasses.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/WreckRequest.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Aabb.h"
#include "varn/math/Random.h"
#include "varn/math/Sphere.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"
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
using HealthVec3 = Varn::Math::Vector3<float>;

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

float HealthManagerLength(const HealthVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

HealthVec3 HealthManagerCross(const HealthVec3& a, const HealthVec3& b)
{
    return HealthVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

HealthVec3 HealthManagerNormalised(const HealthVec3& v)
{
    const float length = HealthManagerLength(v);
    return length > 1.1920929e-7f ? HealthVec3(v.x / length, v.y / length, v.z / length) : v;
}

// The owner as the damage code knows it; null for none.
const DamageOwner* HealthManagerOwner(const Varn::RefCounter* owner)
{
    return dynamic_cast<const DamageOwner*>(owner);
}

template <class Record>
void HealthManagerWrite(Varn::EventManager* events, uint32_t channel, const Record& record)
{
    if (events == nullptr)
        return;
    std::memcpy(events->BeginWrite(channel, sizeof(record)), &record, sizeof(record));
    events->EndWrite(channel);
}

// Channel 109: health ratio after the hit, whether it acts over a time.
struct HealthHighlightRecord
{
    uint32_t entity;
    float ratio;
    uint8_t continuous;
    uint8_t padding[3];
    float damage;
};
static_assert(sizeof(HealthHighlightRecord) == 16, "damage highlights are 16 bytes");
static_assert(sizeof(DestroyMsg) == 12, "script destroy notices are 12 bytes");
static_assert(sizeof(DamageMsg) == 16, "damage notices are 16 bytes");

// How far the ray from the centre towards the victim's centre of mass runs
// before it meets one of the victim's own shapes: -1 without a body, 0 at
// the centre of mass itself, the distance to the centre of mass when the ray
// misses.
float HealthManagerDistanceToShape(World& world, Varn::Entity victim, const HealthVec3& centre, float radius)
{
    Varn::Physics* physics = world.GetPhysics();
    if (physics == nullptr)
        return -1.0f;
    physics->LockRead();
    Varn::PhysicsObject* object = physics->GetObject(victim.id);
    if (object == nullptr)
    {
        physics->UnlockRead();
        return -1.0f;
    }
    const Varn::Math::Transform mass = object->GetLocalMassTransform();
    const HealthVec3 massCentre = object->GetPosition() + object->GetOrientation() * mass.position;
    const HealthVec3 towards = massCentre - centre;
    const float distance = HealthManagerLength(towards);
    if (!(distance > 0.0f))
    {
        physics->UnlockRead();
        return 0.0f;
    }
    // Only the victim's own shapes (their query words name the entity).
    Varn::PhysicsRayHit hit;
    Varn::PhysicsQueryResult result;
    result.m_hits = &hit;
    result.m_maxHitsNum = 1;
    physics->RaycastEntity(victim.id, centre, towards * (1.0f / distance), 1.1f * radius, result);
    const float nearest = result.m_hitsNum > 0 ? hit.m_distance : distance;
    physics->UnlockRead();
    return nearest;
}
} // namespace

// ---- records ----

void DamageInstance::Attach(World* world, Varn::Entity target,
                          const Varn::IntrusivePtr<Varn::RefCounter>& owner)
{
    m_target = target;
    m_owner = owner;
    if (world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (const DamageOwner* damageOwner = HealthManagerOwner(owner.get()))
        if (damageOwner->m_playerId == DamageOwner::NO_PLAYER)
        {
            const DamageHandicapComp* handicap =
                HealthManagerFind<DamageHandicapComp>(state.get(), Varn::Entity(damageOwner->m_owner));
            if (handicap != nullptr)
                m_amount *= handicap->m_multiplayer;
        }
    if (m_effect.GetValue() == 0)
        return;
    const HealthInstance* health = world->FindHealth(target);
    EffectManager* effects = world->GetEffectManager();
    if (health == nullptr || effects == nullptr || !world->IsEntityAlive(target))
        return;
    if (m_type == Varn::IdString("fire") && (health->m_flags & HealthInstance::FLAG_DAMAGE_HIGHLIGHT) == 0 &&
        (health->m_flags & HealthInstance::FLAG_FLAMMABLE) == 0)
        return;
    if (effects->HasEffect(target, m_effect))
        return;
    Varn::Entity created;
    effects->CreateEffect(created, target, m_effect, Varn::IdString(), Varn::IdString(),
                          Varn::Math::Transform(), 0);
}

// ---- store ----

HealthMemMgr::HealthMemMgr(World* world)
    : m_world(world),
      m_damagePool(Varn::MakeUnique<DamageRecordPool<DamageInstance>>(Varn::AllocatorCore::Instance())),
      m_areaPool(Varn::MakeUnique<DamageRecordPool<AreaDamageInstance>>(Varn::AllocatorCore::Instance())),
      m_wavePool(Varn::MakeUnique<DamageRecordPool<ShockWaveInstance>>(Varn::AllocatorCore::Instance()))
{
}

HealthMemMgr::~HealthMemMgr()
{
    // The slowdown lists give their records back to the pool: they go first,
    // leaving the effects to the world that goes down with them.
    for (auto& entry : m_slowdowns)
        entry.second->m_world = nullptr;
    m_slowdowns.clear();
    for (DamageInstance* record : m_pendingDamage)
        m_damagePool->Release(record);
    for (AreaDamageInstance* record : m_areas)
        m_areaPool->Release(record);
    for (ShockWaveInstance* record : m_waves)
        m_wavePool->Release(record);
    while (!m_records.empty())
        Remove(m_records.begin()->first);
}

HealthInstance* HealthMemMgr::Add(Varn::Entity entity, const HealthComp& health)
{
    if (HealthInstance* existing = Find(entity.id))
        return existing;
    Varn::UniquePtr<HealthInstance> record =
        Varn::MakeUnique<HealthInstance>(Varn::AllocatorCore::Instance(), nullptr, m_world, entity, health);
    if (!record)
        return nullptr;
    if (health.m_regeneration > 0.0f)
    {
        record->m_regenerationDriver = new RegenerationTracker(record.get(), health);
        m_drivers.push_back(record->m_regenerationDriver);
    }
    if (!health.m_destructionLevels.empty())
    {
        record->m_destructionState = new DestructionLevelTracker(nullptr, record.get(), health);
        m_states.push_back(record->m_destructionState);
    }
    HealthInstance* created = record.get();
    m_records[entity.id] = std::move(record);
    return created;
}

HealthInstance* HealthMemMgr::Create(Varn::Entity entity, const HealthComp& health)
{
    Remove(entity.id);
    return Add(entity, health);
}

HealthInstance* HealthMemMgr::Find(uint32_t entity) const
{
    const auto found = m_records.find(entity);
    return found == m_records.end() ? nullptr : found->second.get();
}

bool HealthMemMgr::Remove(uint32_t entity)
{
    const auto found = m_records.find(entity);
    if (found == m_records.end())
    {
        RemoveSlowdownList(entity);
        return false;
    }
    HealthInstance* record = found->second.get();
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
    RemoveSlowdownList(entity);
    m_records.erase(found);
    return true;
}

SlowdownTracker& HealthMemMgr::GetOrCreateSlowdownList(Varn::Entity entity)
{
    Varn::UniquePtr<SlowdownTracker>& list = m_slowdowns[entity.id];
    if (!list)
        list = Varn::MakeUnique<SlowdownTracker>(Varn::AllocatorCore::Instance(), m_damagePool.get(), m_world,
                                              entity);
    return *list;
}

DamageInstance* HealthMemMgr::AddRecord(Varn::Entity entity, const DamageInstance& values)
{
    DamageInstance* record = m_damagePool->Acquire(values);
    if (record != nullptr)
        GetOrCreateSlowdownList(entity).Add(record);
    return record;
}

SlowdownTracker* HealthMemMgr::FindSlowdownList(uint32_t entity) const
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
    Varn::UniquePtr<SlowdownTracker> list = std::move(found->second);
    m_slowdowns.erase(found);
}

// ---- manager ----

HealthManager::HealthManager(World* world, DebrisManager* debris)
    : GameplayManager(world, "HealthManager"), m_debris(debris),
      m_store(Varn::MakeUnique<HealthMemMgr>(Varn::AllocatorCore::Instance(), world))
{
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetFloat("money_multiplayer_factor", m_moneyMultiplayerFactor, 0.7f);
}

HealthManager::~HealthManager() = default;

void HealthManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    if (const HealthComp* health = state.Get<HealthComp>(entity))
        m_store->Add(entity, *health);
    state.RemoveComponent(entity, typeIndex);
}

void HealthManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    if (const HealthComp* health = blueprint.FindComponent<HealthComp>())
        m_store->Add(entity, *health);
}

HealthInstance* HealthManager::CreateRecord(Varn::Entity entity, const HealthComp& health)
{
    return m_store->Add(entity, health);
}

HealthInstance* HealthManager::GetHealth(uint32_t entity) const
{
    return m_store->Find(entity);
}

void HealthManager::Unregister(uint32_t entity)
{
    m_store->Remove(entity);
}

void HealthManager::WriteBack(Varn::EntitiesState& state) const
{
    for (const auto& entry : m_store->GetRecords())
    {
        const HealthInstance& record = *entry.second;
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

void HealthManager::Events(uint32_t pass)
{
    StepPasses::Events(pass);
    Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    if (pass == 0)
        HandleEvents(*events);
    else if (pass == 1)
        ProcessEvents(*events);
}

void HealthManager::HandleEvents(Varn::EventManager& events)
{
    events.Clear(DamageRenderableSystem::DAMAGE_CHANNEL);
    // Read out first: removing a record may destroy effect entities, which
    // writes the channel again.
    Varn::Vector<uint32_t> destroyed;
    Varn::ForEachEventRecord<uint32_t>(events, 0,
                                       [&destroyed](const uint32_t& entity) { destroyed.push_back(entity); });
    for (const uint32_t entity : destroyed)
        m_store->Remove(entity);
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
        // request of the same step) fails the generation check.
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
        Varn::Math::Vector3<float> position = transform.position;
        const Varn::BoundsHandle bounds = m_world->GetBounds(entity);
        if (!bounds.IsNull())
        {
            Varn::Math::Aabb<float> box;
            bounds.GetWorldAabb(box);
            position = box.center;
        }
        if (effects && pattern->m_explosionEffect.GetValue() != 0)
            SpawnExplosion(entity, pattern->m_explosionEffect, transform);
        if (pattern->m_damagePattern != nullptr)
            ApplyDamagePattern(Varn::Entity(), position, *pattern->m_damagePattern, 1.0f, 1, OwnerRef());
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
        if (m_debris != nullptr)
            m_debris->SpawnDebris(entity, transform, *pattern, effects);
    }
    if (remove && m_world->IsEntityAlive(entity))
        m_world->DestroyEntity(entity);
}

bool HealthManager::IsBlueprintKnown(Varn::IdString blueprint)
{
    if (blueprint.GetValue() == 0 || m_world == nullptr)
        return false;
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    if (blueprints != nullptr && blueprints->FindByHash(blueprint.GetValue()) != nullptr)
        return true;
    if (std::find(m_missingBlueprints.begin(), m_missingBlueprints.end(), blueprint.GetValue()) ==
        m_missingBlueprints.end())
    {
        m_missingBlueprints.push_back(blueprint.GetValue());
        const char* text = blueprint.GetString();
        HealthManagerLog(std::string("HealthManager: no blueprint `") + (text != nullptr ? text : "") +
                             "` is loaded; nothing is created for it",
                         __LINE__);
    }
    return false;
}

void HealthManager::SpawnExplosion(Varn::Entity entity, Varn::IdString effect,
                                   const Varn::Math::Transform& transform)
{
    EffectManager* effects = m_world->GetEffectManager();
    if (effects == nullptr || !IsBlueprintKnown(effect))
        return;
    const Varn::Entity spawned = effects->SpawnEffect(effect, transform);
    if (!spawned.IsValid())
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TeamComp* team = HealthManagerFind<TeamComp>(state.get(), entity);
    if (TeamComp* spawnedTeam = HealthManagerFind<TeamComp>(state.get(), spawned))
        if (team != nullptr)
            spawnedTeam->m_team = team->m_team;
}

void HealthManager::GiveKillReward(float money, Varn::Entity killed)
{
    if (money == 0.0f || m_world == nullptr)
        return;
    const Varn::Node* node = m_world->IsEntityAlive(killed) ? m_world->GetNode(killed) : nullptr;
    if (node == nullptr || node == Varn::NodeMemMgr::GetNullNodeIfBuilt())
        return;
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    const size_t count = players.size();
    if (count == 0)
        return;
    float modifier = m_moneyFromUnitsFactor;
    if (MissionService* missions = m_world->GetMissionService())
        if (Mission* mission = missions->GetMission())
            modifier *= mission->GetMissionFlow().m_moneyFromUnitsMod;
    if (count > 1)
        modifier *= m_moneyMultiplayerFactor;
    const float share = money / static_cast<float>(count) * modifier;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    for (const Varn::IntrusivePtr<Player>& player : players)
    {
        PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr;
        if (controller == nullptr)
            continue;
        if (const SpaceshipCompound* ship = controller->GetSpaceshipCompound())
        {
            const Varn::BlueprintComp* named =
                HealthManagerFind<Varn::BlueprintComp>(state.get(), Varn::Entity(ship->GetEntityId()));
            const Varn::EntityBlueprint* blueprint =
                named != nullptr && blueprints != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
            if (blueprint == nullptr || blueprint->FindComponent<SpaceshipDescComp>() == nullptr)
            {
                HealthManagerLog("Spaceship entity must contatin SpaceshipDescComp", __LINE__);
                return;
            }
        }
        controller->AddMoney(share);
    }
}

void HealthManager::RecordKill(Varn::Entity /*killed*/, Varn::IdString statisticType,
                               const DamageInstance& record)
{
    const DamageOwner* owner = HealthManagerOwner(record.m_owner.get());
    if (statisticType.GetValue() == 0 || owner == nullptr || m_world == nullptr)
        return;
    const char* text = statisticType.GetString();
    const Varn::UtfString name(text != nullptr ? text : "");
    const auto credit = [&](Player* player)
    {
        Statistics* statistics = player != nullptr ? player->GetStatistics() : nullptr;
        if (statistics == nullptr)
            return;
        if (name == Varn::UtfString("prop"))
        {
            statistics->AddPropsDestroyed(1);
            return;
        }
        const char* source = owner->m_sourceName.GetString();
        const char* weapon = owner->m_weapon.GetString();
        statistics->AddKill(Varn::UtfString(source != nullptr ? source : ""),
                            Varn::UtfString(weapon != nullptr ? weapon : ""), name, 1);
    };
    if (owner->m_playerId == DamageOwner::NO_PLAYER)
    {
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
            credit(player.get());
    }
    else
        credit(m_world->FindPlayerById(owner->m_playerId));
}

// ---- damage step ----

void HealthManager::Update(float dt, float realDt, uint32_t pass)
{
    StepPasses::Update(dt, realDt, pass);
    if (pass != 0)
        return;
    UpdatePendingDamage(dt);
    UpdateAreas(dt);
    UpdateWaves(dt);
    // A driver may destroy its effect entity: a copy of the list.
    // Reaching a level writes to the channels only: the list stays as it is.
    for (DestructionLevelTracker* levels : m_store->GetDestructionStates())
        levels->Update(dt);
    const Varn::Vector<RegenerationTracker*> drivers = m_store->GetRegenerationDrivers();
    for (RegenerationTracker* driver : drivers)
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

void HealthManager::FinishRecord(DamageInstance* record)
{
    if (record->m_effect.GetValue() != 0 && m_world != nullptr)
        if (EffectManager* effects = m_world->GetEffectManager())
            if (effects->HasEffect(record->m_target, record->m_effect))
                effects->RemoveEffect(record->m_target, record->m_effect);
    m_store->GetDamagePool().Release(record);
}

void HealthManager::UpdatePendingDamage(float dt)
{
    // Records queued while this runs (a behaviour's answer to a hit) are
    // appended and processed in the same pass.
    Varn::Vector<DamageInstance*>& records = m_store->GetPendingDamage();
    for (size_t i = 0; i < records.size();)
    {
        DamageInstance* record = records[i];
        bool finished = false;
        if (!(record->m_duration > 0.0f))
        {
            ProcessDamage(dt, *record);
            finished = true;
        }
        else
        {
            record->m_elapsed += dt;
            if (record->m_elapsed >= record->m_window)
                finished = true;
            else
                ProcessDamage(dt, *record);
        }
        if (!finished)
        {
            ++i;
            continue;
        }
        // The last record moves into the hole and is visited next. The
        // vector is looked up again: processing may have queued more.
        Varn::Vector<DamageInstance*>& current = m_store->GetPendingDamage();
        DamageInstance* done = current[i];
        current[i] = current.back();
        current.pop_back();
        FinishRecord(done);
    }
}

float HealthManager::ProcessDamage(float dt, const DamageInstance& record)
{
    HealthInstance* health = m_store->Find(record.m_target.id);
    if (health == nullptr || m_world == nullptr)
        return 0.0f;
    const Varn::Entity target = record.m_target;
    if (health->HasFlag(HealthInstance::FLAG_SHIELD))
        m_world->Post(Varn::Cms::ALL_NODES,
                      Varn::IntrusivePtr<Varn::Cms::Message>(new ShieldDamageMsg(target.id)));
    if (health->HasFlag(HealthInstance::FLAG_IMMORTAL))
        return 0.0f;
    const float scale = record.m_duration == 0.0f ? 1.0f : dt;
    const float dealt = health->GetDamageAfterArmor(record.m_amount * scale, record.m_type);
    Varn::EventManager* events = m_world->GetEventManager();
    HealthManagerWrite(events, DamageMsg::CHANNEL, DamageMsg{target.id, dealt, record.m_type, record.m_kind});
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    if (behaviours != nullptr && behaviours->GetBehaviours(target.id) != nullptr)
        behaviours->SendEvent(target.id, behaviours->NewEvent<DamageEvent>(
                                             dealt, record.m_type, static_cast<int32_t>(record.m_kind)));
    if (!(dealt > 0.0f))
        return dealt;
    health->ApplyDamage(dealt);
    const float ratio = health->m_maxHealth != 0.0f ? health->m_health / health->m_maxHealth : 0.0f;
    if (health->m_health > 0.0f && health->HasFlag(HealthInstance::FLAG_DAMAGE_HIGHLIGHT) &&
        record.m_type != m_gravity)
        HealthManagerWrite(
            events, DamageRenderableSystem::DAMAGE_CHANNEL,
            HealthHighlightRecord{
                target.id, ratio, uint8_t(record.m_duration != 0.0f ? 1 : 0), {0, 0, 0}, dealt});
    if (!health->HasFlag(HealthInstance::FLAG_DEAD) && !(health->m_health > 0.0f))
        Kill(*health, record, dealt, dt);
    return dealt;
}

void HealthManager::Kill(HealthInstance& health, const DamageInstance& record, float dealt, float dt)
{
    (void)dt;
    const Varn::Entity target = record.m_target;
    const float ratio = health.m_maxHealth != 0.0f ? dealt / health.m_maxHealth : 0.0f;
    DestructionLevelTracker* levels = health.m_destructionState;
    if (levels != nullptr)
    {
        if (record.m_type == m_emp || record.m_type == m_fallingDown)
            levels->Disable();
        else if (record.m_type == m_gravity)
            levels->DisableEffects();
    }
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    if (behaviours != nullptr && behaviours->HandlesOwnDestruction(target.id))
        behaviours->SendDestroyEvent(target.id, record.m_type);
    else if (levels == nullptr)
        RequestDestroy(target, record.m_type, true, true, ratio);
    else if (health.HasFlag(HealthInstance::FLAG_MANUAL))
    {
        const LuaManager* lua = m_world->GetLuaManager();
        if (lua != nullptr && lua->FindInstance(target.id) != nullptr)
            HealthManagerWrite(m_world->GetEventManager(), DestroyMsg::CHANNEL,
                               DestroyMsg{target.id, record.m_type, ratio});
    }
    else if ((levels->m_flags & DestructionLevelTracker::FLAG_ZERO_LEVEL) != 0)
        // The zero level ends the entity: the entity system removes it.
        m_world->Post(Varn::GetTypeId<EntitySystem>(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(target.id)));
    else
        HealthManagerWrite(
            m_world->GetEventManager(), DestroyRequestRecord::CHANNEL,
            DestroyRequestRecord{target.id, record.m_type.GetValue(),
                                 DestroyRequestRecord::REMOVE | DestroyRequestRecord::EFFECTS});
    health.SetFlag(HealthInstance::FLAG_DEAD);
    GiveKillReward(health.m_money, target);
    RecordKill(target, health.m_statisticType, record);
}

void HealthManager::RequestDestroy(Varn::Entity entity, Varn::IdString type, bool remove, bool effects,
                                   float ratio)
{
    if (m_world == nullptr)
        return;
    const HealthInstance* health = m_store->Find(entity.id);
    if (health != nullptr && health->HasFlag(HealthInstance::FLAG_MANUAL))
    {
        const LuaManager* lua = m_world->GetLuaManager();
        if (lua != nullptr && lua->FindInstance(entity.id) != nullptr)
            HealthManagerWrite(m_world->GetEventManager(), DestroyMsg::CHANNEL,
                               DestroyMsg{entity.id, type, ratio});
        return;
    }
    const uint32_t flags =
        (remove ? DestroyRequestRecord::REMOVE : 0u) | (effects ? DestroyRequestRecord::EFFECTS : 0u);
    HealthManagerWrite(m_world->GetEventManager(), DestroyRequestRecord::CHANNEL,
                       DestroyRequestRecord{entity.id, type.GetValue(), flags});
}

DamageInstance* HealthManager::QueueDamageRecord(Varn::Entity target, uint32_t kind, float amount,
                                               float duration, Varn::IdString type, Varn::IdString effect,
                                               const OwnerRef& owner)
{
    DamageInstance* record = m_store->GetDamagePool().Acquire(kind, amount, duration, type, effect);
    if (record == nullptr)
        return nullptr;
    m_store->GetPendingDamage().push_back(record);
    record->Attach(m_world, target, owner);
    return record;
}

void HealthManager::QueueDamage(uint32_t entity, float amount, Varn::IdString type, const OwnerRef& owner)
{
    QueueDamageRecord(Varn::Entity(entity), DamageInstance::KIND_DAMAGE, amount, 0.0f, type, Varn::IdString(),
                      owner);
}

float HealthManager::ApplyDamage(Varn::Entity entity, float amount, Varn::IdString type, uint32_t kind)
{
    DamageInstance record(kind, amount, 0.0f, type, Varn::IdString());
    record.m_target = entity;
    return ProcessDamage(0.0f, record);
}

// ---- damage patterns, areas and waves ----

void HealthManager::OnDamageRecord(const DamageInstance&) {}
void HealthManager::OnAreaRecord(const AreaDamageInstance&) {}
void HealthManager::OnWaveRecord(const ShockWaveInstance&) {}

void HealthManager::ApplyDamagePattern(Varn::Entity entity, const Varn::Math::Vector3<float>& position,
                                       const DamagePattern& pattern, float factor, uint32_t team,
                                       const OwnerRef& owner)
{
    if (entity.IsValid())
    {
        if (pattern.m_damage != nullptr)
        {
            const DamageInstance made(*pattern.m_damage, factor);
            if (DamageInstance* record = QueueDamageRecord(entity, made.m_kind, made.m_amount, 0.0f,
                                                         made.m_type, made.m_effect, owner))
                OnDamageRecord(*record);
        }
        if (pattern.m_timeDamage != nullptr)
        {
            const DamageInstance made(*pattern.m_timeDamage);
            DamageInstance* running = nullptr;
            for (DamageInstance* candidate : m_store->GetPendingDamage())
                if (candidate->m_target == entity && candidate->m_key == made.m_key)
                {
                    running = candidate;
                    break;
                }
            if (running != nullptr)
            {
                // The burn goes on for longer; nothing more of the hit acts.
                running->m_window =
                    std::max(made.m_duration, std::max(running->m_window - running->m_elapsed, 0.0f));
                running->m_elapsed = 0.0f;
                return;
            }
            if (DamageInstance* record = QueueDamageRecord(entity, made.m_kind, made.m_amount, made.m_duration,
                                                         made.m_type, made.m_effect, owner))
                OnDamageRecord(*record);
        }
        if (pattern.m_slowdown != nullptr)
        {
            if (DamageInstance* record = m_store->AddRecord(entity, DamageInstance(*pattern.m_slowdown)))
            {
                record->Attach(m_world, entity, owner);
                OnDamageRecord(*record);
            }
        }
    }
    const PatternDamageRecords made = MakePatternDamageRecords(pattern, factor, nullptr);
    for (const AreaDamageInstance& area : made.m_areas)
    {
        AreaDamageInstance* record = m_store->GetAreaPool().Acquire(area);
        if (record == nullptr)
            continue;
        record->m_target = StartEffect(record->m_areaEffect, position, team);
        record->m_centre = position;
        record->m_team = team;
        record->m_source = entity;
        record->m_owner = owner;
        OnAreaRecord(*record);
        m_store->GetAreas().push_back(record);
    }
    for (const ShockWaveInstance& wave : made.m_waves)
    {
        ShockWaveInstance* record = m_store->GetWavePool().Acquire(wave);
        if (record == nullptr)
            continue;
        record->m_target = StartEffect(record->m_waveEffect, position, team);
        record->m_centre = position;
        record->m_team = team;
        record->m_source = entity;
        record->m_owner = owner;
        OnWaveRecord(*record);
        m_store->GetWaves().push_back(record);
    }
}

Varn::Entity HealthManager::StartEffect(Varn::IdString blueprint, const Vec3& position, uint32_t team)
{
    // An area or wave without a loaded visual still acts, about its start.
    if (!IsBlueprintKnown(blueprint))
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

bool HealthManager::MayHit(Varn::Entity candidate, Varn::Entity centre, Varn::Entity excluded, uint32_t team,
                           const TargetMask& targets) const
{
    if (candidate == centre || candidate == excluded || m_store->Find(candidate.id) == nullptr)
        return false;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!targets.IsEmpty())
    {
        const TypeComp* types = HealthManagerFind<TypeComp>(state.get(), candidate);
        if (types == nullptr || !targets.Intersects(types->m_types))
            return false;
    }
    // The same side: both carry a team and the masks share a bit. Without a
    // centre entity the team it was started with stands in.
    bool centreHasTeam = false;
    uint32_t centreTeam = team;
    if (const TeamComp* own = HealthManagerFind<TeamComp>(state.get(), centre))
    {
        centreHasTeam = true;
        centreTeam = own->m_team;
    }
    else
        centreHasTeam = !centre.IsValid();
    const TeamComp* other = HealthManagerFind<TeamComp>(state.get(), candidate);
    return !(centreHasTeam && other != nullptr && (other->m_team & centreTeam) != 0);
}

void HealthManager::DamageFromInstance(Varn::Entity victim, const DamageInstance& instance, float scale)
{
    if (instance.m_kind == DamageInstance::KIND_SLOWDOWN)
    {
        DamageInstance* record =
            m_store->AddRecord(victim, DamageInstance(DamageInstance::KIND_SLOWDOWN, instance.m_amount * scale,
                                                    instance.m_duration, instance.m_type, instance.m_effect));
        if (record == nullptr)
            return;
        record->Attach(m_world, victim, instance.m_owner);
        return;
    }
    const float amount = instance.m_amount * scale;
    if (instance.m_duration > 0.0f)
    {
        const uint64_t key = DamageInstance::MakeKey(amount, instance.m_type);
        for (DamageInstance* running : m_store->GetPendingDamage())
            if (running->m_target == victim && running->m_key == key)
            {
                running->m_window =
                    std::max(instance.m_duration, std::max(running->m_window - running->m_elapsed, 0.0f));
                running->m_elapsed = 0.0f;
                return;
            }
    }
    QueueDamageRecord(victim, instance.m_kind, amount, instance.m_duration, instance.m_type,
                      instance.m_effect, instance.m_owner);
}

void HealthManager::SpawnSplashEffect(Varn::IdString effect, const Vec3& position, const Vec3& direction)
{
    if (effect.GetValue() == 0 || m_world == nullptr)
        return;
    const Vec3 d = HealthManagerNormalised(direction);
    const Vec3 u = HealthManagerNormalised(HealthManagerCross(d, Vec3(1.0f, 0.0f, 0.0f)));
    const Vec3 w = HealthManagerNormalised(HealthManagerCross(u, d));
    // Rows (w, u, d) of the rotation.
    const float m[3][3] = {{w.x, w.y, w.z}, {u.x, u.y, u.z}, {d.x, d.y, d.z}};
    Varn::Math::Quaternion<float> q;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m[2][1] - m[1][2]) / s;
        q.y = (m[0][2] - m[2][0]) / s;
        q.z = (m[1][0] - m[0][1]) / s;
    }
    else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
    {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q.w = (m[2][1] - m[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
    }
    else if (m[1][1] > m[2][2])
    {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q.w = (m[0][2] - m[2][0]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q.w = (m[1][0] - m[0][1]) / s;
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    m_world->Post(Varn::GetTypeId<Varn::Cms::Node>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new SpawnEffectMsg(effect.GetValue(), position, q)));
}

void HealthManager::UpdateAreas(float dt)
{
    Varn::Vector<AreaDamageInstance*>& areas = m_store->GetAreas();
    for (size_t i = 0; i < areas.size();)
    {
        AreaDamageInstance* area = areas[i];
        area->m_tickTimer += dt;
        area->m_areaElapsed += dt;
        if (area->m_tickTimer < area->m_tickInterval)
        {
            ++i;
            continue;
        }
        TickArea(*area);
        if (area->m_areaElapsed < area->m_lifetime)
        {
            area->m_tickTimer = 0.0f;
            ++i;
            continue;
        }
        if (area->m_target.IsValid() && m_world->IsEntityAlive(area->m_target))
            m_world->DestroyEntity(area->m_target);
        m_store->GetAreaPool().Release(area);
        areas[i] = areas.back();
        areas.pop_back();
    }
}

void HealthManager::TickArea(AreaDamageInstance& area)
{
    if (m_world == nullptr || m_world->GetEntityOctree() == nullptr)
        return;
    const Varn::Node* node = area.m_target.IsValid() && m_world->IsEntityAlive(area.m_target)
                                 ? m_world->GetNode(area.m_target)
                                 : nullptr;
    const Vec3 centre = node != nullptr ? node->GetDerivedPosition() : area.m_centre;
    Varn::Math::Sphere<float> sphere;
    sphere.center = centre;
    sphere.r = area.m_radius;
    m_scratch.clear();
    m_world->GetEntityOctree()->QuerySphere(m_scratch, sphere);
    // A copy: damage may come back and query again.
    const Varn::Vector<Varn::Entity> found = m_scratch;
    for (const Varn::Entity victim : found)
    {
        if (!MayHit(victim, area.m_target, area.m_source, area.m_team, area.m_targetMask))
            continue;
        const Varn::Node* victimNode = m_world->GetNode(victim);
        const Vec3 at = victimNode != nullptr ? victimNode->GetDerivedPosition() : centre;
        const Vec3 dir = HealthManagerNormalised(at - centre);
        const float distance = HealthManagerDistanceToShape(*m_world, victim, centre, area.m_radius);
        if (distance < 0.0f)
            continue;
        float scale = 1.0f;
        if (area.m_areaType == AREA_EXPLOSION && area.m_radius > 0.0f)
        {
            const float share = distance / area.m_radius;
            scale = std::max(1.0f - share * share, 0.0f);
        }
        if (area.m_areaDuration > 0.0f && area.m_duration == 0.0f)
            scale *= AREA_TICK;
        DamageFromInstance(victim, area, scale);
        SpawnSplashEffect(area.m_splashEffect, at, Vec3(-dir.x, -dir.y, -dir.z));
    }
}

void HealthManager::UpdateWaves(float dt)
{
    Varn::Vector<ShockWaveInstance*>& waves = m_store->GetWaves();
    for (size_t i = 0; i < waves.size();)
    {
        ShockWaveInstance* wave = waves[i];
        const bool finished =
            wave->m_type == m_emp ? UpdateEmpShockWave(dt, *wave) : UpdateShockWave(dt, *wave);
        // A wave that cannot grow would never end.
        if (!finished && wave->m_speed > 0.0f)
        {
            ++i;
            continue;
        }
        if (wave->m_target.IsValid() && m_world->IsEntityAlive(wave->m_target))
            m_world->DestroyEntity(wave->m_target);
        m_store->GetWavePool().Release(wave);
        waves[i] = waves.back();
        waves.pop_back();
    }
}

namespace
{
// The world box of an entity for the wave: its first body's, else its
// bounds', else a point at its node.
bool HealthManagerWaveBox(World& world, Varn::Entity entity, Varn::Math::Aabb<float>& box)
{
    if (Varn::Physics* physics = world.GetPhysics())
    {
        physics->LockRead();
        Varn::PhysicsObject* object = physics->GetObject(entity.id);
        if (object != nullptr)
            box = object->GetWorldBounds();
        physics->UnlockRead();
        if (object != nullptr)
            return true;
    }
    const Varn::BoundsHandle bounds = world.GetBounds(entity);
    if (!bounds.IsNull())
    {
        bounds.GetWorldAabb(box);
        return true;
    }
    const Varn::Node* node = world.GetNode(entity);
    if (node == nullptr)
        return false;
    box.center = node->GetDerivedPosition();
    box.halfExtent = HealthVec3(0.0f, 0.0f, 0.0f);
    return true;
}

float HealthManagerDistanceToBox(const HealthVec3& point, const Varn::Math::Aabb<float>& box)
{
    const auto outside = [](float p, float c, float h) { return std::max(std::fabs(p - c) - h, 0.0f); };
    const float dx = outside(point.x, box.center.x, box.halfExtent.x);
    const float dy = outside(point.y, box.center.y, box.halfExtent.y);
    const float dz = outside(point.z, box.center.z, box.halfExtent.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

bool HealthManager::GrowShockWave(float dt, ShockWaveInstance& wave, Vec3& centre,
                                  Varn::Vector<Varn::Entity>& found)
{
    wave.m_previousRadius = wave.m_currentRadius;
    wave.m_currentRadius += wave.m_speed * dt;
    if (m_world == nullptr || m_world->GetEntityOctree() == nullptr)
        return false;
    const Varn::Node* node = wave.m_target.IsValid() && m_world->IsEntityAlive(wave.m_target)
                                 ? m_world->GetNode(wave.m_target)
                                 : nullptr;
    centre = node != nullptr ? node->GetDerivedPosition() : wave.m_centre;
    Varn::Math::Sphere<float> sphere;
    sphere.center = centre;
    sphere.r = wave.m_currentRadius;
    m_scratch.clear();
    m_world->GetEntityOctree()->QuerySphere(m_scratch, sphere);
    found = m_scratch;
    return true;
}

bool HealthManager::UpdateShockWave(float dt, ShockWaveInstance& wave)
{
    Vec3 centre;
    Varn::Vector<Varn::Entity> found;
    if (!GrowShockWave(dt, wave, centre, found))
        return wave.m_previousRadius >= wave.m_radius;
    for (const Varn::Entity victim : found)
    {
        if (victim == wave.m_target || victim == wave.m_source)
            continue;
        Varn::Math::Aabb<float> box;
        if (!HealthManagerWaveBox(*m_world, victim, box))
            continue;
        const float distance = HealthManagerLength(box.center - centre);
        const bool inRing = (wave.m_previousRadius <= distance || distance >= wave.m_currentRadius - 10.0f) &&
                            distance <= wave.m_currentRadius;
        if (!inRing || !MayHit(victim, wave.m_target, wave.m_source, wave.m_team, wave.m_targetMask) ||
            std::find(wave.m_hitEntities.begin(), wave.m_hitEntities.end(), victim) !=
                wave.m_hitEntities.end())
            continue;
        float scale = 1.0f;
        if (wave.m_waveType == AREA_EXPLOSION && wave.m_radius > 0.0f)
        {
            const float share = HealthManagerDistanceToBox(centre, box) / wave.m_radius;
            scale = std::max(1.0f - share * share, 0.0f);
        }
        DamageFromInstance(victim, wave, scale);
        wave.m_hitEntities.push_back(victim);
    }
    return wave.m_previousRadius >= wave.m_radius;
}

bool HealthManager::UpdateEmpShockWave(float dt, ShockWaveInstance& wave)
{
    // The ring as the players see it: the entities the growing ring passes
    // over this step, each hit once; one hit in four takes at most three
    // quarters of the victim's maximum health.
    Vec3 centre;
    Varn::Vector<Varn::Entity> found;
    if (!GrowShockWave(dt, wave, centre, found))
        return wave.m_previousRadius >= wave.m_radius;
    for (const Varn::Entity victim : found)
    {
        const Varn::Node* victimNode = m_world->GetNode(victim);
        if (victimNode == nullptr)
            continue;
        const Vec3 offset = victimNode->GetDerivedPosition() - centre;
        const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        if (!(distance <= wave.m_currentRadius &&
              (distance >= wave.m_previousRadius || distance >= wave.m_currentRadius - 10.0f)))
            continue;
        if (!MayHit(victim, wave.m_target, wave.m_source, wave.m_team, wave.m_targetMask) ||
            std::find(wave.m_hitEntities.begin(), wave.m_hitEntities.end(), victim) !=
                wave.m_hitEntities.end())
            continue;
        float scale = 1.0f;
        if (Varn::Math::RandomUnitFloat(Varn::Random::GetEngine()) > 0.75f && wave.m_amount > 0.0f)
        {
            const HealthInstance* health = m_store->Find(victim.id);
            const float most = health != nullptr ? 0.75f * health->m_maxHealth : wave.m_amount;
            scale = std::min(most, wave.m_amount) / wave.m_amount;
        }
        DamageFromInstance(victim, wave, scale);
        wave.m_hitEntities.push_back(victim);
    }
    return wave.m_previousRadius >= wave.m_radius;
}

void RequestWreck(World& world, uint32_t entity)
{
    WreckRequestRecord request{};
    request.entity = entity;
    request.mass = 400.0f;
    request.material = Varn::IdString("wreck").GetValue();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(entity)) : nullptr;
    if (movement != nullptr && (movement->m_types & MovementComp::MOVE_WRECK) == 0)
    {
        request.velocity[0] = movement->m_velocity.x;
        request.velocity[1] = movement->m_velocity.y;
        request.velocity[2] = movement->m_velocity.z;
        movement->m_types = MovementComp::MOVE_WRECK;
        movement->m_velocity = Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f);
    }
    if (Varn::EventManager* events = world.GetEventManager())
    {
        if (void* out = events->BeginWrite(WreckRequestRecord::CHANNEL, sizeof(request)))
            std::memcpy(out, &request, sizeof(request));
        events->EndWrite(WreckRequestRecord::CHANNEL);
    }
}

bool IsOnDeathSlide(Varn::PhysicsObject& object)
{
    static const Varn::IdString slide("att_death_slide");
    return object.bone != nullptr && object.bone->GetName() == slide;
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
        // The wreck tumbles: a triangle mesh serves as the hull of its points.
        shape->m_hullOnMovingBody = true;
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
        weapons->RemoveEntityWeapons(entity.id);
    if (TurretManager* turrets = m_world->GetTurretManager())
        turrets->RemoveTurrets(entity.id);
    // No damage flash survives on the wreck.
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        Varn::Vector<Varn::RenderableProxy*> flashes;
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
             proxy = proxy->GetNext())
            if (HealthManagerIsHighlight(proxy->GetMaterialParam(0)) ||
                (proxy->GetRenderableType() == Varn::RenderableProxy::TYPE_MESH &&
                 HealthManagerIsHighlight(
                     static_cast<const Varn::MeshRenderableProxy&>(*proxy).GetSubMeshMaterial(0))))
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

} // namespace Tarvik
