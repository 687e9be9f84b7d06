// The ammunition manager's store of ammunition instances: one per entity in
// the table, and in the list of its kind.
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoQueryParts.h"
#include "tarvik/gameplay/ammo/BeamInstance.h"
#include "tarvik/gameplay/weapon/TargetSearch.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Frustum.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace Tarvik
{
uint32_t AmmoManager::ListOfKind(int32_t ammoKind)
{
    switch (ammoKind)
    {
    case AMMO_PROJECTILE:
        return LIST_PROJECTILES;
    case AMMO_MISSILE:
        return LIST_MISSILES;
    case AMMO_BEAM:
        return LIST_BEAMS;
    case AMMO_FLAME:
        return LIST_FLAMES;
    case AMMO_INSTANT:
        return LIST_INSTANTS;
    case AMMO_FLAK:
        return LIST_FLAK;
    case AMMO_BOMB:
        return LIST_BOMBS;
    case AMMO_ARTILLERY:
        return LIST_ARTILLERY;
    default:
        return LIST_COUNT;
    }
}

void AmmoManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    // Before the base lets the component leave the store.
    AddAmmo(entity.id, state.Get<AmmoComp>(entity), state.Get<BeamComp>(entity),
            state.Get<FlameComp>(entity));
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void AmmoManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                        int32_t typeIndex)
{
    AddAmmo(entity.id, blueprint.FindComponent<AmmoComp>(), blueprint.FindComponent<BeamComp>(),
            blueprint.FindComponent<FlameComp>());
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

void AmmoManager::Events(uint32_t /*pass*/)
{
    if (Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr)
        Varn::ForEachDestroyedEntity(*events, [this](Varn::Entity entity) { RemoveAmmo(entity.id); });
}

AmmoAbstract* AmmoManager::AddAmmo(uint32_t entity, const AmmoComp* ammo, const BeamComp* beam,
                                   const FlameComp* flame)
{
    // An entity made from a blueprint is registered twice: its first
    // instance stays.
    if (AmmoAbstract* held = GetAmmo(entity))
        return held;
    Varn::SharedPtr<AmmoAbstract> instance;
    uint32_t list = LIST_COUNT;
    if (ammo != nullptr)
    {
        instance = Varn::MakeShared<AmmoInstance>(m_world, this, *ammo, entity);
        list = ammo->m_definition ? ListOfKind(ammo->m_definition->m_ammoKind) : LIST_COUNT;
    }
    else if (beam != nullptr)
    {
        instance = Varn::MakeShared<BeamInstance>(m_world, this, *beam, entity);
        list = LIST_BEAMS;
    }
    else if (flame != nullptr)
    {
        instance = Varn::MakeShared<FlameInstance>(m_world, this, *flame, entity);
        list = LIST_FLAMES;
    }
    else
        return nullptr;
    AmmoAbstract* raw = instance.get();
    if (raw == nullptr)
        return nullptr;
    if (list < LIST_COUNT)
    {
        raw->SetListIndex(static_cast<uint32_t>(m_lists[list].size()));
        m_lists[list].push_back(raw);
    }
    m_instances[entity] = std::move(instance);
    return raw;
}

AmmoAbstract* AmmoManager::GetAmmo(uint32_t entity) const
{
    const auto found = m_instances.find(entity);
    return found == m_instances.end() ? nullptr : found->second.get();
}

bool AmmoManager::RemoveAmmo(uint32_t entity)
{
    const auto found = m_instances.find(entity);
    if (found == m_instances.end())
        return false;
    AmmoAbstract* instance = found->second.get();
    instance->Stop();
    const AmmoDef* definition = instance->GetDefinition();
    const uint32_t list = definition != nullptr ? ListOfKind(definition->m_ammoKind) : LIST_COUNT;
    if (list < LIST_COUNT)
    {
        Varn::Vector<AmmoAbstract*>& items = m_lists[list];
        const uint32_t index = instance->GetListIndex();
        if (index < items.size() && items[index] == instance)
        {
            AmmoAbstract* last = items.back();
            items[index] = last;
            last->SetListIndex(index);
            items.pop_back();
        }
    }
    m_instances.erase(found);
    return true;
}
} // namespace Tarvik

// ---- The frame: flight, queries and hit outcomes of the point-like shots ----

namespace Tarvik
{
namespace
{
using AmmoVec3 = Varn::Math::Vector3<float>;
using AmmoQuat = Varn::Math::Quaternion<float>;

// Query and hit capacities of the five batches, in the order they are made.
constexpr uint32_t AMMO_BATCH_QUERIES[5] = {2200, 500, 500, 500, 500};
constexpr uint32_t AMMO_BATCH_HITS[5] = {2200, 1000, 1000, 1000, 1000};
constexpr int32_t AMMO_BATCH_KINDS[5] = {
    Varn::PhysicsBatchQuery::KIND_RAYCAST, Varn::PhysicsBatchQuery::KIND_SWEEP,
    Varn::PhysicsBatchQuery::KIND_SWEEP, Varn::PhysicsBatchQuery::KIND_RAYCAST,
    Varn::PhysicsBatchQuery::KIND_SWEEP};
constexpr const char* AMMO_BATCH_NAMES[5] = {"single raycasts", "single sweeps", "flame sweeps",
                                             "multi raycasts", "multi sweeps"};
// A shot above the height limit goes after this many seconds.
constexpr float AMMO_HEIGHT_REMOVE_DELAY = 0.6f;
// ... and its visuals fade out over this many.
constexpr float AMMO_HEIGHT_FADE_TIME = 0.3f;
// The neutral team, given to ammunition that has none.
constexpr uint32_t AMMO_NEUTRAL_TEAM = 1;

Varn::PhysicsFilterData AmmoFilter(uint32_t mask, uint32_t ammo, uint32_t firer)
{
    Varn::PhysicsFilterData filter;
    filter.word0 = mask;
    filter.word1 = ammo;
    filter.word2 = firer;
    filter.word3 = 0;
    return filter;
}

bool AmmoHasType(const TypeComp* type, const char* name)
{
    const Varn::UtfString text(name);
    return type != nullptr && TypeIds::IsRegistered(text) &&
           (type->m_types & (uint64_t(1) << (TypeIds::GetId(text) & 63))) != 0;
}

bool AmmoInsideFrustum(Varn::CameraProxy& camera, const AmmoVec3& p)
{
    const Varn::Math::Frustum<float>& frustum = camera.GetFrustum();
    for (const Varn::Math::Plane<float>& plane : frustum.planes)
    {
        if (plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.d < 0.0f)
            return false;
    }
    return true;
}

const ProjectileAmmoDef* AmmoProjectileDef(const AmmoDef& definition)
{
    return definition.m_ammoKind == AMMO_PROJECTILE || definition.m_ammoKind == AMMO_ARTILLERY
               ? static_cast<const ProjectileAmmoDef*>(&definition)
               : nullptr;
}
} // namespace

AmmoManager::AmmoManager(World* world, DamageService* damageService)
    : GameplayManager(world, "AmmoManager"), m_damageService(damageService)
{
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("ammo_height_limit", m_heightLimit, 0.0f);
    m_instances.rehash(16);
    m_instances.max_load_factor(1.0f);
    if (m_damageService == nullptr && world != nullptr)
        m_damageService = world->GetDamageService();
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;
    Varn::PhysicsBatchQuery** batches[5] = {&m_singleRaycasts, &m_singleSweeps, &m_flameSweeps,
                                            &m_multiRaycasts, &m_multiSweeps};
    for (uint32_t i = 0; i < 5; ++i)
        *batches[i] =
            physics->CreateBatchQuery(AMMO_BATCH_QUERIES[i], AMMO_BATCH_HITS[i], AMMO_BATCH_KINDS[i]);
}

AmmoManager::~AmmoManager()
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    Varn::PhysicsBatchQuery* batches[5] = {m_singleRaycasts, m_singleSweeps, m_flameSweeps, m_multiRaycasts,
                                           m_multiSweeps};
    for (Varn::PhysicsBatchQuery* batch : batches)
        if (batch != nullptr && physics != nullptr)
            physics->DestroyBatchQuery(batch);
}

Varn::PhysicsBatchQuery* AmmoManager::GetBatch(uint32_t batch) const
{
    switch (batch)
    {
    case BATCH_SINGLE_RAYCASTS:
        return m_singleRaycasts;
    case BATCH_SINGLE_SWEEPS:
        return m_singleSweeps;
    case BATCH_FLAME_SWEEPS:
        return m_flameSweeps;
    case BATCH_MULTI_RAYCASTS:
        return m_multiRaycasts;
    case BATCH_MULTI_SWEEPS:
        return m_multiSweeps;
    default:
        return nullptr;
    }
}

uint32_t AmmoManager::AddQuery(uint32_t kind, uint32_t firer, uint32_t ammo, AmmoAbstract* instance,
                               Varn::CameraProxy* camera)
{
    AmmoQuery query;
    query.m_kind = kind;
    query.m_firer = firer;
    query.m_ammo = ammo;
    query.m_camera = camera;
    query.m_instance = instance;
    m_queries.push_back(query);
    return m_queryCount++;
}

void AmmoManager::ReportOverflow(uint32_t batch)
{
    ++m_overflowCount;
    if (batch < 5)
        ++m_frameOverflows[batch];
}

template <class Add>
bool AmmoManager::QueueQuery(uint32_t batch, uint32_t kind, uint32_t firer, AmmoAbstract* instance,
                             Varn::CameraProxy* camera, const Add& add)
{
    Varn::PhysicsBatchQuery* target = GetBatch(batch);
    if (target == nullptr || instance == nullptr)
        return false;
    const uint32_t index = AddQuery(kind, firer, instance->GetEntity(), instance, camera);
    if (add(*target, AmmoQueryParts::UserValue(index)))
        return true;
    ReportOverflow(batch);
    return false;
}

bool AmmoManager::QueueRaycast(uint32_t batch, uint32_t kind, uint32_t firer, AmmoAbstract* instance,
                               const Vec3& origin, const Vec3& direction, float distance, int32_t maxHits,
                               const Varn::PhysicsFilterData& filter, Varn::CameraProxy* camera)
{
    return QueueQuery(batch, kind, firer, instance, camera,
                      [&](Varn::PhysicsBatchQuery& target, void* user)
                      { return target.AddRaycast(origin, direction, distance, maxHits, filter, user); });
}

bool AmmoManager::QueueSweep(uint32_t batch, uint32_t kind, uint32_t firer, AmmoAbstract* instance,
                             const Varn::PhysicsShape& shape, const Vec3& position, const Quat& orientation,
                             const Vec3& direction, float distance, int32_t maxHits,
                             const Varn::PhysicsFilterData& filter, Varn::CameraProxy* camera)
{
    return QueueQuery(batch, kind, firer, instance, camera,
                      [&](Varn::PhysicsBatchQuery& target, void* user) {
                          return target.AddSweep(shape, position, orientation, direction, distance, maxHits,
                                                 filter, user);
                      });
}

bool AmmoManager::IsWorldGroup(uint8_t group) const
{
    for (const char* name : AmmoQueryParts::WORLD_GROUPS)
    {
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id == group)
            return true;
    }
    return false;
}

AmmoManager::HitRelation AmmoManager::GetHitRelation(uint32_t ammo, uint32_t hit, World& world)
{
    if (hit == Varn::Entity::INVALID_ID || !world.IsEntityAlive(Varn::Entity(hit)))
        return HIT_INVALID;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const TeamComp* ammoTeam = state ? state->Get<TeamComp>(Varn::Entity(ammo)) : nullptr;
    const TeamComp* hitTeam = state ? state->Get<TeamComp>(Varn::Entity(hit)) : nullptr;
    const TypeComp* hitType = state ? state->Get<TypeComp>(Varn::Entity(hit)) : nullptr;
    HealthManager* healthManager = world.GetHealthManager();
    const HealthInstance* health = healthManager != nullptr ? healthManager->GetHealth(hit) : nullptr;
    if (health == nullptr)
    {
        if (AmmoHasType(hitType, "wreck"))
            return HIT_NEUTRAL;
        return AmmoHasType(hitType, "water") ? HIT_WATER : HIT_WORLD;
    }
    const bool shield = health->HasFlag(HealthInstance::FLAG_SHIELD);
    if (hitTeam == nullptr)
        return shield ? HIT_ENEMY_SHIELD : HIT_NEUTRAL;
    const uint32_t team = ammoTeam != nullptr ? ammoTeam->m_team : AMMO_NEUTRAL_TEAM;
    const bool common = (hitTeam->m_team & team) != 0;
    if (shield)
        return common ? HIT_FRIENDLY_SHIELD : HIT_ENEMY_SHIELD;
    return common ? HIT_FRIENDLY : HIT_ENEMY;
}

void AmmoManager::AccumulateClutter(const AmmoDef& definition, const Vec3& position)
{
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        Varn::CameraProxy* camera =
            controller != nullptr ? proxies->GetCameraProxy(controller->GetCameraEntity()) : nullptr;
        if (camera == nullptr || !AmmoInsideFrustum(*camera, position))
            continue;
        ClutterTotal* found = nullptr;
        for (ClutterTotal& total : m_clutterTotals)
            if (total.m_playerKey == controller && total.m_tag == definition.m_clutterTag)
                found = &total;
        if (found == nullptr)
        {
            m_clutterTotals.push_back(ClutterTotal{controller, definition.m_clutterTag, 0.0f});
            found = &m_clutterTotals.back();
        }
        found->m_total += definition.m_clutterPoints;
    }
}

bool AmmoManager::UpdateProjectileVisuals(AmmoInstance& shot, Varn::Node& node, bool fixedSize)
{
    Varn::OwnershipManager* ownership = m_world->GetOwnershipManager();
    if (ownership == nullptr)
        return true;
    const Varn::Entity entity(shot.GetEntity());
    m_ownedScratch.clear();
    ownership->GetOwnershipMemMgr().GetOwnedEntities(entity, m_ownedScratch, false);
    if (m_ownedScratch.empty())
        return true;
    if (!fixedSize)
    {
        // One copy, on the shot itself.
        if (Varn::Node* copy = m_world->GetNode(m_ownedScratch.front()))
        {
            copy->SetPosition(Vec3::ZERO);
            copy->Update();
        }
        return true;
    }
    const Vec3 position = node.GetDerivedPosition();
    const Quat orientation = node.GetDerivedOrientation();
    // A copy per camera, one more each frame until every camera has one.
    if (m_ownedScratch.size() < m_activeCameras.size())
    {
        const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        const Varn::BlueprintComp* named =
            state ? state->Get<Varn::BlueprintComp>(m_ownedScratch.front()) : nullptr;
        if (named != nullptr)
        {
            const Varn::Entity copy = m_world->CreateRootEntityFromBlueprint(
                Varn::HashString(named->m_blueprint.c_str()), Varn::Math::Transform(), 0);
            if (copy.IsValid())
            {
                m_world->AddNoSaveEntity(copy);
                m_world->SetParentEntity(entity, copy);
                ownership->GetOwnershipMemMgr().SetOwner(entity, copy);
                m_ownedScratch.push_back(copy);
            }
        }
    }
    // Each copy sits on its camera's line of sight through the shot, as far
    // from the camera as the player's aim point, and only that camera sees it.
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    float highestAim = 0.0f;
    const size_t placed = std::min(m_cameraAims.size(), m_ownedScratch.size());
    for (size_t k = 0; k < placed; ++k)
    {
        const Vec3 eye = m_cameraAims[k].m_camera->GetDerivedPosition();
        const Vec3 aim = m_cameraAims[k].m_aim;
        const Vec3 onSight = eye + AmmoQueryParts::Unit(position - eye) * (aim - eye).Length();
        if (Varn::Node* copy = m_world->GetNode(m_ownedScratch[k]))
        {
            copy->SetPosition(orientation.Conjugate() * (onSight - position));
            copy->Update();
        }
        const uint32_t mask = 1u << (m_cameraAims[k].m_camera->GetVisibilityLayer() & 31u);
        for (Varn::RenderableProxy* proxy =
                 proxies != nullptr ? proxies->GetRenderableProxy(m_ownedScratch[k]) : nullptr;
             proxy != nullptr; proxy = proxy->GetNext())
            proxy->SetVisibilityMask(mask);
        highestAim = std::max(highestAim, aim.z);
    }
    if (m_cameraAims.empty() || !(m_heightLimit > 0.0f) || !(position.z > m_heightLimit + highestAim))
        return true;
    // Far above the play: it fades, is taken away shortly (asked again every
    // frame until it is gone) and no longer hits anything.
    for (const Varn::Entity copy : m_ownedScratch)
        for (Varn::RenderableProxy* proxy = proxies != nullptr ? proxies->GetRenderableProxy(copy) : nullptr;
             proxy != nullptr; proxy = proxy->GetNext())
            if (proxy->GetRenderableType() == Varn::RenderableProxy::TYPE_PARTICLE)
                static_cast<Varn::ParticleRenderableProxy*>(proxy)->FadeOut(AMMO_HEIGHT_FADE_TIME);
    m_world->Post(Varn::GetTypeId<EntitySystem>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(shot.GetEntity())),
                  AMMO_HEIGHT_REMOVE_DELAY);
    return false;
}

void AmmoManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    if (m_world == nullptr)
        return;
    m_clutterTotals.clear();
    for (uint32_t& overflows : m_frameOverflows)
        overflows = 0;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();

    // The cameras that render this frame.
    m_activeCameras.clear();
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        Varn::Vector<const Varn::CameraProxy*> cameras;
        proxies->GetCameraProxies(cameras);
        for (const Varn::CameraProxy* listed : cameras)
            if (listed != nullptr && listed->IsActive())
                if (Varn::CameraProxy* camera = proxies->GetCameraProxy(listed->GetEntity()))
                    m_activeCameras.push_back(camera);
    }
    // What each player sees: a camera that shows a player with a ship gets
    // the ship's aim point; a camera of nobody turns the fixed-size shots
    // off for the frame.
    bool fixedSize = true;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("ammo_fixed_size", fixedSize, true);
    m_cameraAims.clear();
    for (Varn::CameraProxy* camera : m_activeCameras)
    {
        bool owned = false;
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            if (controller == nullptr || controller->GetCameraEntity() != camera->GetEntity())
                continue;
            owned = true;
            if (SpaceshipCompound* ship = controller->GetSpaceshipCompound())
                m_cameraAims.push_back(CameraAim{ship->GetAimPosition(), camera});
            break;
        }
        if (!owned)
            fixedSize = false;
    }

    m_queries.clear();
    m_queries.reserve(m_instances.size() * 2);
    m_queryCount = 0;

    // Lists may change while they are walked (a shot destroyed at once):
    // each walk goes over a copy. A shot counts once it has a node and a
    // definition; it gets the neutral team when it has none. Flames update
    // before that check, every one of them.
    Varn::Vector<AmmoAbstract*> walk;
    const auto walkLive = [this, &state, &walk, dt](uint32_t list, bool updateFirst, const auto& body)
    {
        walk = m_lists[list];
        for (AmmoAbstract* abstract : walk)
        {
            if (updateFirst)
                abstract->Update(dt);
            Varn::Node* node = m_world->GetNode(Varn::Entity(abstract->GetEntity()));
            if (node == nullptr || abstract->GetDefinition() == nullptr)
                continue;
            const Varn::Entity entity(abstract->GetEntity());
            if (state && state->Get<TeamComp>(entity) == nullptr)
                if (TeamComp* team = state->Add<TeamComp>(entity))
                    team->m_team = AMMO_NEUTRAL_TEAM;
            body(*abstract, *node);
        }
    };
    // A flying shot's way since the last frame: from its last position to
    // the node's, which becomes its last.
    struct Flight
    {
        Vec3 last;
        Vec3 direction;
        float length;
    };
    const auto fly = [](AmmoInstance& shot, const Vec3& position)
    {
        Flight flight{shot.GetLastPosition(), Vec3(), 0.0f};
        flight.direction = position - flight.last;
        flight.length = flight.direction.Normalise();
        shot.SetLastPosition(position);
        return flight;
    };

    // Projectiles and artillery shells.
    for (uint32_t list : {uint32_t(LIST_PROJECTILES), uint32_t(LIST_ARTILLERY)})
        walkLive(list, false,
                 [&](AmmoAbstract& abstract, Varn::Node& node)
                 {
                     AmmoInstance& shot = static_cast<AmmoInstance&>(abstract);
                     const Vec3 position = node.GetDerivedPosition();
                     if (list == LIST_PROJECTILES && !UpdateProjectileVisuals(shot, node, fixedSize))
                         return;
                     const AmmoDef& definition = *shot.GetDefinition();
                     AccumulateClutter(definition, position);
                     const Flight flight = fly(shot, position);
                     if (flight.length > 0.0f)
                         QueueProjectileQueries(shot.GetEntity(), shot.GetParent(), flight.last,
                                                flight.direction, flight.length, definition, shot);
                 });

    // Missiles.
    walkLive(LIST_MISSILES, false,
             [&](AmmoAbstract& abstract, Varn::Node& node)
             {
                 AmmoInstance& shot = static_cast<AmmoInstance&>(abstract);
                 const Vec3 position = node.GetDerivedPosition();
                 const AmmoDef& definition = *shot.GetDefinition();
                 AccumulateClutter(definition, position);
                 const Flight flight = fly(shot, position);
                 if (flight.length > 0.0f)
                 {
                     QueueMissileQueries(shot.GetEntity(), shot.GetParent(), flight.last, flight.direction,
                                         flight.length, definition, shot);
                     RetargetMissile(dt, shot.GetEntity(), static_cast<const MissileAmmoDef&>(definition),
                                     shot);
                 }
             });

    // Instant shots: one query along the shot's heading.
    m_handledInstants.clear();
    walkLive(LIST_INSTANTS, false,
             [&](AmmoAbstract& abstract, Varn::Node& node)
             {
                 AmmoInstance& shot = static_cast<AmmoInstance&>(abstract);
                 const Vec3 position = node.GetDerivedPosition();
                 const Quat orientation = node.GetDerivedOrientation();
                 AccumulateClutter(*shot.GetDefinition(), position);
                 QueueInstantQueries(shot.GetEntity(), shot.GetParent(), position, orientation,
                                     orientation * Vec3(1.0f, 0.0f, 0.0f), *shot.GetDefinition(), shot);
                 m_handledInstants.push_back(shot.GetEntity());
             });

    // Flak bursts at its target at once.
    walkLive(LIST_FLAK, false,
             [&](AmmoAbstract& abstract, Varn::Node& node)
             {
                 AmmoInstance& shot = static_cast<AmmoInstance&>(abstract);
                 const uint32_t entity = shot.GetEntity();
                 AccumulateClutter(*shot.GetDefinition(), node.GetDerivedPosition());
                 BurstFlak(entity, shot.GetTarget(), static_cast<const FlakAmmoDef&>(*shot.GetDefinition()),
                           shot);
                 m_world->DestroyEntity(Varn::Entity(entity));
             });

    // Bombs wait for their fuse.
    m_explodedBombs.clear();
    LifeTimeManager* lifeTimes = m_world->GetLifeTimeManager();
    walkLive(LIST_BOMBS, false,
             [&](AmmoAbstract& abstract, Varn::Node& node)
             {
                 AmmoInstance& shot = static_cast<AmmoInstance&>(abstract);
                 const uint32_t entity = shot.GetEntity();
                 AccumulateClutter(*shot.GetDefinition(), node.GetDerivedPosition());
                 if (!UpdateBomb(dt, entity, static_cast<const BombAmmoDef&>(*shot.GetDefinition()), shot))
                     return;
                 m_explodedBombs.push_back(entity);
                 if (lifeTimes == nullptr || lifeTimes->Find(entity) == nullptr)
                     m_world->DestroyEntity(Varn::Entity(entity));
             });

    if (WeaponManager* weapons = m_world->GetWeaponManager())
    {
        weapons->ResetClutterTotals();
        for (const ClutterTotal& total : m_clutterTotals)
            weapons->SetClutterTotal(total.m_playerKey, total.m_tag, total.m_total);
    }

    // Beams and flames.
    walkLive(LIST_BEAMS, false,
             [&](AmmoAbstract& abstract, Varn::Node& node)
             {
                 BeamInstance& beam = static_cast<BeamInstance&>(abstract);
                 const Quat orientation = node.GetDerivedOrientation();
                 QueueBeamQueries(beam.GetEntity(), beam.GetParent(), node.GetDerivedPosition(), orientation,
                                  orientation * Vec3(1.0f, 0.0f, 0.0f),
                                  static_cast<const BeamAmmoDef&>(*beam.GetDefinition()), beam);
                 UpdateDamageFactor(dt, beam);
             });
    walkLive(LIST_FLAMES, true,
             [&](AmmoAbstract& abstract, Varn::Node& node)
             {
                 FlameInstance& flame = static_cast<FlameInstance&>(abstract);
                 const Quat orientation = node.GetDerivedOrientation();
                 QueueFlameQueries(flame.GetEntity(), flame.GetParent(), node.GetDerivedPosition(),
                                   orientation, orientation * Vec3(1.0f, 0.0f, 0.0f),
                                   static_cast<const FlameAmmoDef&>(*flame.GetDefinition()), flame);
             });

    for (uint32_t batch = 0; batch < 5; ++batch)
    {
        if (m_frameOverflows[batch] != 0 && Varn::enable_logs)
            Varn::Log(Varn::UtfString::Format("AmmoManager: the %s batch overflowed, %u queries dropped",
                                              AMMO_BATCH_NAMES[batch], m_frameOverflows[batch])
                          .c_str(),
                      VARN_SOURCE, __LINE__);
    }

    ProcessFirstHits();
    ProcessMultiHits(dt);
    ProcessFlameHits(dt);

    for (uint32_t entity : m_explodedBombs)
        RemoveAmmo(entity);
    for (uint32_t entity : m_handledInstants)
    {
        // A shot whose visual has a life time of its own stays until it ends.
        if (lifeTimes != nullptr && lifeTimes->Find(entity) != nullptr)
            RemoveAmmo(entity);
        else
            m_world->DestroyEntity(Varn::Entity(entity));
    }

    walk = m_lists[LIST_BEAMS];
    for (AmmoAbstract* abstract : walk)
        abstract->Update(dt);
}
} // namespace Tarvik

namespace Tarvik
{
namespace
{
// What a shock wave of ammunition hands the world effects over the event
// channels: one that is there at once, or one that travels outwards.
uint32_t AmmoTeamOf(World& world, uint32_t entity)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const TeamComp* team = state ? state->Get<TeamComp>(Varn::Entity(entity)) : nullptr;
    return team != nullptr ? team->m_team : AMMO_NEUTRAL_TEAM;
}

Varn::IdString AmmoShieldEffect(const AmmoDef& definition)
{
    return definition.m_onShieldHitEffect.GetValue() != 0 ? definition.m_onShieldHitEffect
                                                          : definition.m_onEnemyHitEffect;
}
} // namespace

void AmmoManager::QueueProjectileQueries(uint32_t ammo, uint32_t firer, const Vec3& start,
                                         const Vec3& direction, float length, const AmmoDef& definition,
                                         AmmoInstance& instance)
{
    const ProjectileAmmoDef* projectile = AmmoProjectileDef(definition);
    const float screenDiameter = projectile != nullptr ? projectile->m_collision2dDiameter : 0.0f;
    const float worldDiameter = projectile != nullptr ? projectile->m_collision3dDiameter : 0.0f;
    if (definition.m_collision2d != 0)
    {
        for (Varn::CameraProxy* camera : m_activeCameras)
        {
            if (!AmmoInsideFrustum(*camera, start))
                continue;
            const Vec3 eye = camera->GetDerivedPosition();
            if (screenDiameter == 0.0f)
            {
                const Varn::PhysicsFilterData filter = AmmoFilter(definition.m_collision2d, ammo, firer);
                for (int j = 1; j <= 3; ++j)
                {
                    const Vec3 point = start + direction * (length * static_cast<float>(j) / 3.0f);
                    QueueRaycast(BATCH_SINGLE_RAYCASTS, QUERY_SCREEN, firer, &instance, eye,
                                 AmmoQueryParts::Unit(point - eye), AmmoQueryParts::SCREEN_RAY_LENGTH, 1,
                                 filter);
                }
                continue;
            }
            if (ScreenBoxTest(ammo, firer, start, direction, length, screenDiameter, eye, definition,
                              instance))
                return;
        }
    }
    const Varn::PhysicsFilterData filter = AmmoFilter(definition.m_collision3d, ammo, firer);
    if (worldDiameter != 0.0f)
    {
        Varn::PhysicsSphereShape sphere;
        sphere.m_r = worldDiameter * 0.5f;
        QueueSweep(BATCH_SINGLE_SWEEPS, QUERY_WORLD, firer, &instance, sphere, start, Quat(), direction,
                   2.0f * length, 1, filter);
    }
    else
        QueueRaycast(BATCH_SINGLE_RAYCASTS, QUERY_WORLD, firer, &instance, start, direction, 2.0f * length, 1,
                     filter);
}

bool AmmoManager::ScreenBoxTest(uint32_t ammo, uint32_t firer, const Vec3& start, const Vec3& direction,
                                float length, float diameter, const Vec3& eye, const AmmoDef& definition,
                                AmmoInstance& instance)
{
    Varn::Physics* physics = m_world->GetPhysics();
    if (physics == nullptr)
        return false;
    const Vec3 ray = AmmoQueryParts::Unit(start - eye);
    uint32_t worldMask = 0;
    for (const char* name : AmmoQueryParts::WORLD_GROUPS)
    {
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(name), id))
            worldMask |= 1u << id;
    }
    Varn::PhysicsRayHit occluderHit;
    Varn::PhysicsQueryResult occluder{&occluderHit, 0, 1, nullptr};
    const Vec3 towardsCamera = AmmoQueryParts::Unit(eye - start);
    const Vec3 side = AmmoQueryParts::Unit(AmmoQueryParts::Cross(towardsCamera, direction));
    const Vec3 onScreen = AmmoQueryParts::Unit(AmmoQueryParts::Cross(side, towardsCamera));
    Varn::PhysicsBoxShape box;
    box.m_x = length;
    box.m_y = diameter;
    box.m_z = 1.0f;
    Varn::PhysicsRayHit hits[AmmoQueryParts::MAX_MULTI_HITS];
    Varn::PhysicsQueryResult swept{hits, 0, static_cast<int32_t>(AmmoQueryParts::MAX_MULTI_HITS), nullptr};
    physics->LockRead();
    physics->Raycast(eye, ray, AmmoQueryParts::SCREEN_RAY_LENGTH,
                     AmmoFilter(worldMask, 0, Varn::Entity::INVALID_ID), occluder);
    physics->Sweep(box, eye, Varn::Math::QuaternionFromAxes(onScreen, side, towardsCamera), ray,
                   AmmoQueryParts::SCREEN_RAY_LENGTH,
                   AmmoFilter(definition.m_collision2d, ammo, Varn::Entity::INVALID_ID), swept);
    physics->UnlockRead();
    const float occluderDistance = occluder.m_hitsNum > 0 ? occluderHit.m_distance : -1.0f;
    for (int32_t i = 0; i < swept.m_hitsNum; ++i)
    {
        const Varn::PhysicsRayHit& hit = hits[i];
        if (hit.m_object == nullptr)
            continue;
        const uint32_t entity = hit.m_object->GetEntity();
        if (entity == firer || IsWorldGroup(hit.m_object->GetGroupId()))
            continue;
        const Vec3 offset = hit.m_object->GetPosition() - start;
        if (occluderDistance != -1.0f && occluderDistance < offset.Length())
            continue;
        if (ProcessHit(entity, ammo, QUERY_SCREEN, hit, instance))
            return true;
    }
    return false;
}

void AmmoManager::QueueMissileQueries(uint32_t ammo, uint32_t firer, const Vec3& start, const Vec3& direction,
                                      float length, const AmmoDef& definition, AmmoInstance& instance)
{
    if (definition.m_collision2d != 0)
    {
        const Varn::PhysicsFilterData filter = AmmoFilter(definition.m_collision2d, ammo, firer);
        for (Varn::CameraProxy* camera : m_activeCameras)
        {
            if (!AmmoInsideFrustum(*camera, start))
                continue;
            const Vec3 eye = camera->GetDerivedPosition();
            for (int j = 1; j <= 3; ++j)
            {
                const Vec3 point = start + direction * (length * static_cast<float>(j) / 3.0f);
                QueueRaycast(BATCH_SINGLE_RAYCASTS, QUERY_SCREEN, firer, &instance, eye,
                             AmmoQueryParts::Unit(point - eye), AmmoQueryParts::SCREEN_RAY_LENGTH, 1, filter);
            }
        }
    }
    QueueRaycast(BATCH_SINGLE_RAYCASTS, QUERY_WORLD, firer, &instance, start, direction, 2.0f * length, 1,
                 AmmoFilter(definition.m_collision3d, ammo, firer));
}

void AmmoManager::QueueInstantQueries(uint32_t ammo, uint32_t firer, const Vec3& position,
                                      const Quat& /*orientation*/, const Vec3& direction,
                                      const AmmoDef& definition, AmmoInstance& instance)
{
    if (definition.m_ammoKind != AMMO_INSTANT)
        return;
    const InstantAmmoDef& instant = static_cast<const InstantAmmoDef&>(definition);
    const Varn::PhysicsFilterData filter =
        AmmoFilter(definition.m_collision3d, ammo, Varn::Entity::INVALID_ID);
    const int32_t maxHits =
        static_cast<int32_t>(std::min<uint32_t>(instant.m_maxHits, AmmoQueryParts::MAX_MULTI_HITS));
    if (!(instant.m_width > 0.0f) && instant.m_height == 0.0f)
    {
        QueueRaycast(BATCH_MULTI_RAYCASTS, QUERY_WORLD, firer, &instance, position, direction,
                     instant.m_range, maxHits, filter);
        return;
    }
    const Vec3 up(0.0f, 0.0f, 1.0f);
    const Vec3 side = AmmoQueryParts::Unit(AmmoQueryParts::Cross(up, direction));
    const Vec3 ahead = AmmoQueryParts::Unit(AmmoQueryParts::Cross(side, up));
    Varn::Node* node = m_world->GetNode(Varn::Entity(ammo));
    if (node != nullptr)
        node->SetScale(Vec3(1.0f, 1.0f, 1.0f));
    float length = instant.m_range;
    Varn::Physics* physics = m_world->GetPhysics();
    if (instant.m_collisionBlock != 0 && physics != nullptr)
    {
        Varn::PhysicsRayHit blockHit;
        Varn::PhysicsQueryResult block{&blockHit, 0, 1, nullptr};
        physics->LockRead();
        physics->Raycast(position, direction, instant.m_range,
                         AmmoFilter(instant.m_collisionBlock, 0, Varn::Entity::INVALID_ID), block);
        physics->UnlockRead();
        if (block.m_hitsNum > 0)
        {
            length = blockHit.m_distance + 0.1f;
            if (node != nullptr && instant.m_range > 0.0f)
                node->SetScale(Vec3(length / instant.m_range, 1.0f, 1.0f));
            SpawnHitEffect(instant.m_onBlockHitEffect, blockHit.m_position, blockHit.m_normal);
        }
    }
    if (node != nullptr)
        node->Update();
    Varn::PhysicsBoxShape box;
    box.m_x = 1.0f;
    box.m_y = instant.m_width;
    box.m_z = instant.m_height;
    QueueSweep(BATCH_MULTI_SWEEPS, QUERY_WORLD, firer, &instance, box, position,
               Varn::Math::QuaternionFromAxes(ahead, side, up), direction, length,
               static_cast<int32_t>(instant.m_maxHits), filter);
}

void AmmoManager::ProcessFirstHits()
{
    for (Varn::PhysicsBatchQuery* batch : {m_singleRaycasts, m_singleSweeps})
    {
        if (batch == nullptr)
            continue;
        batch->Execute();
        const Varn::PhysicsQueryResult* results = batch->GetResults();
        uint32_t consumed = Varn::Entity::INVALID_ID;
        for (uint32_t i = 0; i < batch->GetResultCount(); ++i)
        {
            const Varn::PhysicsQueryResult& result = results[i];
            const uint32_t index = AmmoQueryParts::QueryIndex(result.m_userData);
            if (result.m_hitsNum <= 0 || index >= m_queries.size())
                continue;
            const Varn::PhysicsRayHit& hit = result.m_hits[0];
            if (hit.m_object == nullptr)
                continue;
            const AmmoQuery& query = m_queries[index];
            if (query.m_kind == QUERY_SCREEN && IsWorldGroup(hit.m_object->GetGroupId()))
                continue;
            const uint32_t entity = hit.m_object->GetEntity();
            // A shot used up earlier this frame (by another batch too) hits nothing more.
            if (entity == query.m_firer || query.m_ammo == consumed ||
                !m_world->IsEntityAlive(Varn::Entity(query.m_ammo)))
                continue;
            if (ProcessHit(entity, query.m_ammo, query.m_kind, hit,
                           *static_cast<AmmoInstance*>(query.m_instance)))
                consumed = query.m_ammo;
        }
    }
}

bool AmmoManager::ProcessHit(uint32_t hitEntity, uint32_t ammo, uint32_t queryKind,
                             const Varn::PhysicsRayHit& hit, AmmoInstance& instance)
{
    const AmmoDef* definition = instance.GetDefinition();
    if (definition == nullptr)
        return false;
    const uint32_t team = AmmoTeamOf(*m_world, ammo);
    const Vec3 position = hit.m_position;
    const Vec3 direction = definition->m_hitEffectDirection == 1 ? Vec3(0.0f, 0.0f, 1.0f) : hit.m_normal;
    const HitRelation relation = GetHitRelation(ammo, hitEntity, *m_world);
    bool consumed = false;
    switch (relation)
    {
    case HIT_INVALID:
        return false;
    case HIT_ENEMY:
    case HIT_NEUTRAL:
    case HIT_ENEMY_SHIELD:
    {
        if (definition->m_damagePattern != nullptr)
        {
            ApplyHitDamage(hitEntity, hit, instance, team);
            if (definition->m_distribution == DISTRIBUTION_DISSIPATION &&
                (definition->m_dissipationCount == 0 || instance.GetDissipationCount() > 0) &&
                instance.GetDamage() > 0.0f)
                break;
        }
        const Varn::IdString effect = relation == HIT_ENEMY     ? definition->m_onEnemyHitEffect
                                      : relation == HIT_NEUTRAL ? definition->m_onWorldHitEffect
                                                                : AmmoShieldEffect(*definition);
        SpawnHitEffect(effect, position, direction);
        AddHitDecal(*definition, position, hit.m_normal);
        consumed = true;
        break;
    }
    default:
    {
        if (queryKind == QUERY_SCREEN)
            return false;
        const bool friendly = relation == HIT_FRIENDLY || relation == HIT_FRIENDLY_SHIELD;
        if (friendly && definition->m_friendlyFire == FRIENDLY_FIRE_PASS)
            return false;
        if (definition->m_damagePattern != nullptr)
            ApplyHitDamage(definition->m_friendlyFire == FRIENDLY_FIRE_DAMAGE ? hitEntity
                                                                              : Varn::Entity::INVALID_ID,
                           hit, instance, team);
        if (relation == HIT_WATER)
            SpawnHitEffect(m_world->GetSceneParams().GetWaterParams().m_isLava
                               ? definition->m_onLavaHitEffect
                               : definition->m_onWaterHitEffect,
                           position, direction);
        else if (relation == HIT_FRIENDLY_SHIELD)
            SpawnHitEffect(AmmoShieldEffect(*definition), position, direction);
        else
        {
            SpawnHitEffect(definition->m_onWorldHitEffect, position, direction);
            AddHitDecal(*definition, position, hit.m_normal);
        }
        consumed = true;
        break;
    }
    }
    if (definition->m_shockWavePattern != nullptr)
        EmitShockWave(position, *definition->m_shockWavePattern);
    if (!consumed)
        return false;
    m_world->DestroyEntity(Varn::Entity(ammo));
    return true;
}

void AmmoManager::ApplyHitDamage(uint32_t target, const Varn::PhysicsRayHit& hit, AmmoInstance& instance,
                                 uint32_t team)
{
    const AmmoDef* definition = instance.GetDefinition();
    if (definition == nullptr || definition->m_damagePattern == nullptr || m_damageService == nullptr)
        return;
    const DamagePattern& pattern = *definition->m_damagePattern;
    switch (definition->m_distribution)
    {
    case DISTRIBUTION_NORMAL:
        m_damageService->ApplyDamagePattern(target, hit.m_position, pattern, 1.0f, team, instance.GetOwner());
        return;
    case DISTRIBUTION_DISTANCE:
    {
        if (definition->m_ammoKind != AMMO_INSTANT)
            return;
        const float range = static_cast<const InstantAmmoDef*>(definition)->m_range;
        const float factor = range > 0.0f ? 1.0f - hit.m_distance / range : 0.0f;
        m_damageService->ApplyDamagePattern(target, hit.m_position, pattern, factor, team,
                                            instance.GetOwner());
        return;
    }
    case DISTRIBUTION_DISSIPATION:
    {
        const float remaining = instance.GetDamage();
        const float direct = pattern.m_damage != nullptr ? pattern.m_damage->m_value : remaining;
        // A direct damage of 0 cannot be divided by: the pattern acts as it is.
        const float factor = direct != 0.0f ? remaining / direct : 1.0f;
        // What the target could take before this hit is what the shot spends on it.
        HealthManager* healthManager = m_world->GetHealthManager();
        const HealthInstance* health = healthManager != nullptr && target != Varn::Entity::INVALID_ID
                                         ? healthManager->GetHealth(target)
                                         : nullptr;
        // Read before the damage: a record emptied by it may go with its entity.
        const bool hasHealth = health != nullptr;
        const float healthBefore = hasHealth ? health->m_health : 0.0f;
        const float armour = hasHealth && pattern.m_damage != nullptr
                                 ? health->GetArmorFactor(pattern.m_damage->m_type)
                                 : 1.0f;
        m_damageService->ApplyDamagePattern(target, hit.m_position, pattern, factor, team,
                                            instance.GetOwner());
        if (pattern.m_damage == nullptr ||
            (definition->m_ammoKind != AMMO_PROJECTILE && definition->m_ammoKind != AMMO_INSTANT))
            return;
        const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        const TypeComp* type = state && target != Varn::Entity::INVALID_ID
                                   ? state->Get<TypeComp>(Varn::Entity(target))
                                   : nullptr;
        const bool infantry = AmmoHasType(type, "ground_unit_infantry");
        const bool missile = AmmoHasType(type, "missile");
        const bool boss =
            AmmoHasType(type, "boss_ground_primary") || AmmoHasType(type, "boss_ground_secondary");
        const bool wreck = AmmoHasType(type, "wreck");
        if (hasHealth && !missile)
        {
            // A target the damage type cannot hurt stops the shot.
            instance.TakeDamage(armour > 0.0f ? healthBefore / armour : remaining);
        }
        if (boss)
            instance.SetDissipationCount(0);
        else if (target != Varn::Entity::INVALID_ID && GetAmmo(target) == nullptr && !infantry && !missile &&
                 !wreck)
            instance.RecordHit(target);
        return;
    }
    default:
        return;
    }
}

void AmmoManager::ProcessInstantHits(uint32_t ammo, Varn::Vector<AmmoHit>& hits)
{
    AmmoInstance* instance = hits.empty() ? nullptr : static_cast<AmmoInstance*>(hits.front().m_instance);
    const AmmoDef* definition = instance != nullptr ? instance->GetDefinition() : nullptr;
    if (definition == nullptr)
        return;
    const uint32_t team = AmmoTeamOf(*m_world, ammo);
    for (const AmmoHit& entry : hits)
    {
        if (entry.m_hit == nullptr)
            continue;
        const Varn::PhysicsRayHit& hit = *entry.m_hit;
        const HitRelation relation = GetHitRelation(ammo, entry.m_entity, *m_world);
        if (relation == HIT_INVALID)
            continue;
        const bool ownSide = relation == HIT_WORLD || relation == HIT_FRIENDLY || relation == HIT_WATER ||
                             relation == HIT_FRIENDLY_SHIELD;
        if (entry.m_kind == QUERY_SCREEN && ownSide)
            continue;
        if (definition->m_shockWavePattern != nullptr)
            EmitShockWave(hit.m_position, *definition->m_shockWavePattern);
        if (relation == HIT_ENEMY || relation == HIT_NEUTRAL || relation == HIT_ENEMY_SHIELD)
        {
            const Varn::IdString effect = relation == HIT_ENEMY     ? definition->m_onEnemyHitEffect
                                          : relation == HIT_NEUTRAL ? definition->m_onWorldHitEffect
                                                                    : AmmoShieldEffect(*definition);
            SpawnHitEffect(effect, hit.m_position, hit.m_normal);
            if (definition->m_damagePattern != nullptr)
            {
                ApplyHitDamage(entry.m_entity, hit, *instance, team);
                if (definition->m_distribution == DISTRIBUTION_DISSIPATION && instance->GetDamage() <= 0.0f)
                    return;
            }
            continue;
        }
        if (relation == HIT_FRIENDLY_SHIELD)
            continue;
        if (relation == HIT_FRIENDLY && definition->m_friendlyFire == FRIENDLY_FIRE_PASS)
            return;
        if (definition->m_damagePattern != nullptr)
            ApplyHitDamage(definition->m_friendlyFire == FRIENDLY_FIRE_DAMAGE ? entry.m_entity
                                                                              : Varn::Entity::INVALID_ID,
                           hit, *instance, team);
        if (relation == HIT_WATER)
            SpawnHitEffect(m_world->GetSceneParams().GetWaterParams().m_isLava
                               ? definition->m_onLavaHitEffect
                               : definition->m_onWaterHitEffect,
                           hit.m_position, hit.m_normal);
        else
        {
            SpawnHitEffect(definition->m_onWorldHitEffect, hit.m_position, hit.m_normal);
            AddHitDecal(*definition, hit.m_position, hit.m_normal);
        }
    }
}

bool AmmoManager::UpdateBomb(float dt, uint32_t entity, const BombAmmoDef& definition, AmmoInstance& instance)
{
    instance.SetTimerElapsed(instance.GetTimerElapsed() + dt);
    if (instance.GetTimerElapsed() < definition.m_explosionDelay)
        return false;
    Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return true;
    const Vec3 position = node->GetDerivedPosition();
    if (definition.m_damagePattern != nullptr && m_damageService != nullptr)
        m_damageService->ApplyDamagePattern(Varn::Entity::INVALID_ID, position, *definition.m_damagePattern,
                                            1.0f, AmmoTeamOf(*m_world, entity), instance.GetOwner());
    if (definition.m_shockWavePattern != nullptr)
        EmitShockWave(position, *definition.m_shockWavePattern);
    SpawnHitEffect(definition.m_explosionEffect, position, Vec3(0.0f, 0.0f, 1.0f));
    return true;
}

// A missile with an aim pattern looks for its own target: "normal" once, on
// its first step in flight, "continuously" every tenth of a second. What it
// finds it homes in on; a search that finds nothing keeps the old target.
void AmmoManager::RetargetMissile(float dt, uint32_t entity, const MissileAmmoDef& definition,
                                  AmmoInstance& instance)
{
    constexpr float RETARGET_INTERVAL = 0.1f;
    constexpr float ALL_AROUND_FOV = 179.0f;
    const AimPattern* pattern = definition.m_aimPattern;
    if (pattern == nullptr || pattern->m_trackingType == AimPattern::TRACKING_MANUAL)
        return;
    instance.SetTimerElapsed(instance.GetTimerElapsed() + dt);
    if (instance.GetTimerElapsed() < instance.GetTimerInterval())
        return;
    // A normal missile searches no more after its first look.
    instance.SetTimerInterval(pattern->m_trackingType == AimPattern::TRACKING_CONTINUOUSLY
                                  ? RETARGET_INTERVAL
                                  : std::numeric_limits<float>::infinity());
    instance.SetTimerElapsed(0.0f);

    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(entity)) : nullptr;
    Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    if (movement == nullptr || node == nullptr)
        return;
    Varn::Math::Transform from;
    from.position = node->GetDerivedPosition();
    from.orientation = node->GetDerivedOrientation();

    TargetSearchSettings settings;
    settings.rangeMin = pattern->m_rangeMin;
    settings.rangeMax = pattern->m_rangeMax;
    settings.horizonFov = pattern->m_horizonFov;
    settings.verticalFov = pattern->m_verticalFov;
    settings.checkVisibility = pattern->m_checkTargetVisibility;
    settings.targets = &pattern->m_target;
    // A view wider than a half turn is a sphere between the ranges.
    const bool inView = !(pattern->m_horizonFov > ALL_AROUND_FOV || pattern->m_verticalFov > ALL_AROUND_FOV);
    const uint32_t target = FindBestTarget(*m_world, settings, AmmoTeamOf(*m_world, entity), from, inView);
    if (target == Varn::Entity::INVALID_ID)
        return;
    movement->m_types = MovementComp::MOVE_HOMING;
    movement->m_targetEntity = static_cast<int32_t>(target);
}

bool AmmoManager::FindFlakBurst(uint32_t target, Vec3& point, Vec3& direction) const
{
    if (target == Varn::Entity::INVALID_ID || !m_world->IsEntityAlive(Varn::Entity(target)))
        return false;
    // A body or a box gives no facing of its own: the burst's decal lies flat.
    direction = Vec3(0.0f, 0.0f, 1.0f);
    Varn::Physics* physics = m_world->GetPhysics();
    if (Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(target) : nullptr)
    {
        point = body->GetPosition();
        return true;
    }
    if (!m_world->GetBounds(Varn::Entity(target)).IsNull())
    {
        Varn::Math::Aabb<float> box;
        m_world->GetBounds(Varn::Entity(target)).GetWorldAabb(box);
        point = box.center;
        return true;
    }
    if (Varn::Node* node = m_world->GetNode(Varn::Entity(target)))
    {
        point = node->GetDerivedPosition();
        direction = node->GetDerivedOrientation() * Vec3(0.0f, 0.0f, 1.0f);
        return true;
    }
    return false;
}

void AmmoManager::BurstFlak(uint32_t entity, uint32_t target, const FlakAmmoDef& definition,
                            AmmoInstance& instance)
{
    Vec3 point;
    Vec3 direction;
    if (!FindFlakBurst(target, point, direction))
        return;
    const float d = definition.m_dispersion;
    Varn::Random::Engine& engine = Varn::Random::GetEngine();
    point.x += Varn::Math::RandomUnitFloat(engine) * d - d / 2.0f;
    point.y += Varn::Math::RandomUnitFloat(engine) * d - d / 2.0f;
    point.z += Varn::Math::RandomUnitFloat(engine) * (d / 2.0f) - d / 4.0f;
    if (definition.m_damagePattern != nullptr && m_damageService != nullptr)
        m_damageService->ApplyDamagePattern(Varn::Entity::INVALID_ID, point, *definition.m_damagePattern,
                                            1.0f, AmmoTeamOf(*m_world, entity), instance.GetOwner());
    if (definition.m_shockWavePattern != nullptr)
        EmitShockWave(point, *definition.m_shockWavePattern);
    SpawnHitEffect(definition.m_onEnemyHitEffect, point, Vec3(0.0f, 0.0f, 1.0f));

    DecalManager* decals = m_world->GetDecalManager();
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    if (decals == nullptr || blueprints == nullptr || definition.m_onDecalHitEffect.IsEmpty())
        return;
    const Varn::EntityBlueprint* blueprint = blueprints->FindByHash(definition.m_onDecalHitEffect.GetValue());
    const DecalDescComp* described =
        blueprint != nullptr ? blueprint->FindComponent<DecalDescComp>() : nullptr;
    if (described == nullptr)
        return;
    const Decal picked = described->PickRandom();
    if (picked.m_blueprint.IsEmpty())
        return;
    decals->AddDecal(picked.m_blueprint, point, direction,
                     Vec3(picked.m_scale, picked.m_scale, picked.m_scale), described->m_scaleTime);
}

void AmmoManager::EmitShockWave(const Vec3& position, const ShockWavePattern& pattern)
{
    Varn::EventManager* events = m_world->GetEventManager();
    if (events == nullptr)
        return;
    if (pattern.m_speed > 0.0f)
    {
        TravellingShockwaveRecord record;
        record.position = position;
        record.power = pattern.m_power;
        record.radius = pattern.m_radius;
        record.speed = pattern.m_speed;
        const uint32_t channel = WorldFxManager::SHOCKWAVE_TRAVELLING_CHANNEL;
        std::memcpy(events->BeginWrite(channel, sizeof(record)), &record, sizeof(record));
        events->EndWrite(channel);
        return;
    }
    InstantShockwave record;
    record.position = position;
    record.power = pattern.m_power;
    record.radius = pattern.m_radius;
    const uint32_t channel = WorldFxManager::SHOCKWAVE_INSTANT_CHANNEL;
    std::memcpy(events->BeginWrite(channel, sizeof(record)), &record, sizeof(record));
    events->EndWrite(channel);
}

void AmmoManager::AddHitDecal(const AmmoDef& definition, const Vec3& position, const Vec3& normal)
{
    if (DecalManager* decals = m_world->GetDecalManager())
        decals->AddHitDecal(definition.m_onDecalHitEffect, position, normal);
}

void AmmoManager::SpawnHitEffect(Varn::IdString effect, const Vec3& position, const Vec3& normal)
{
    if (effect.GetValue() == 0 || effect == Varn::IdString(""))
        return;
    const Vec3 n = AmmoQueryParts::Unit(normal);
    Vec3 side = AmmoQueryParts::Cross(n, Vec3(1.0f, 0.0f, 0.0f));
    // A normal along X has no side from X: take it from Y.
    if (side.Normalise() <= 1.1920929e-7f)
    {
        side = AmmoQueryParts::Cross(n, Vec3(0.0f, 1.0f, 0.0f));
        side.Normalise();
    }
    const Vec3 x = AmmoQueryParts::Unit(AmmoQueryParts::Cross(side, n));
    Varn::Math::Transform transform;
    transform.position = position;
    transform.orientation = Varn::Math::NormalisedQuaternion(Varn::Math::QuaternionFromAxes(x, side, n));
    // The effect service makes it, within the effect budget.
    m_world->Post(Varn::GetTypeId<Varn::Cms::Node>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(
                      new SpawnEffectMsg(effect.GetValue(), transform.position, transform.orientation)));
}
} // namespace Tarvik
