#include "tarvik/gameplay/tower/TowerTasks.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/system/path/PathConstants.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/tower/TowerScheduler.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/TowerMsgs.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/physics/Physics.h"

#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
// The navigation flag of a reserved node: the node culler never culls it.
constexpr uint16_t NODE_RESERVED = 0x0080;
// The health flag an upgrade carries over.
constexpr uint32_t HEALTH_FLAG_KEPT_BY_UPGRADE = 2;

void LogTowerError(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

// The entity's scene node; null for an entity that is gone (ids come from
// saves and scripts) or has none.
Varn::Node* LiveNode(const World& world, uint32_t entity)
{
    if (entity == Varn::Entity::INVALID_ID || !world.IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    Varn::Node* node = world.GetNode(Varn::Entity(entity));
    return node != Varn::NodeMemMgr::GetNullNodeIfBuilt() ? node : nullptr;
}

TowerInstance* FindRecord(const TowerScheduler& scheduler)
{
    World* world = scheduler.GetWorld();
    return world != nullptr ? world->FindTower(scheduler.GetEntity()) : nullptr;
}

TowerManager* FindManager(const TowerScheduler& scheduler)
{
    World* world = scheduler.GetWorld();
    return world != nullptr ? world->GetTowerManager() : nullptr;
}

Varn::SparseGraph* FindGraph(const World* world)
{
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    return grid != nullptr ? grid->GetGraph() : nullptr;
}

// The running mission keeps the ground around its core reserved.
void ReserveCoreArea(World& world)
{
    MissionService* service = world.GetMissionService();
    if (Mission* mission = service != nullptr ? service->GetMission() : nullptr)
        mission->ReserveCoreArea();
}
} // namespace

void MarkTowerFootprint(Varn::SparseGraph& graph, const Varn::Math::Vector3<float>& centre, bool reserve)
{
    for (const Varn::Math::Vector3<float>& offset : TOWER_FOOTPRINT_OFFSETS)
    {
        Varn::GraphNode& node = graph.FindNodeAt(centre + offset);
        if (!node.IsValid())
            continue;
        if (reserve)
            node.m_flags = static_cast<uint16_t>(node.m_flags | NODE_RESERVED);
        else
            node.m_flags = static_cast<uint16_t>(node.m_flags & ~NODE_RESERVED);
    }
}

const char* GetTowerCallbackName(int32_t callback)
{
    switch (callback)
    {
    case TOWER_ON_CREATE_ENTER:
        return "OnTowerCreateEnter";
    case TOWER_ON_CREATE_EXIT:
        return "OnTowerCreateExit";
    case TOWER_ON_SELL_ENTER:
        return "OnTowerSellEnter";
    case TOWER_ON_SELL_EXIT:
        return "OnTowerSellExit";
    case TOWER_ON_MOVE_START_ENTER:
        return "OnTowerMoveStartEnter";
    case TOWER_ON_MOVE_START_EXIT:
        return "OnTowerMoveStartExit";
    case TOWER_ON_MOVE_END_ENTER:
        return "OnTowerMoveEndEnter";
    case TOWER_ON_MOVE_END_MIDDLE:
        return "OnTowerMoveEndMiddle";
    case TOWER_ON_MOVE_END_EXIT:
        return "OnTowerMoveEndExit";
    case TOWER_ON_UPGRADE_START_ENTER:
        return "OnTowerUpgradeStartEnter";
    case TOWER_ON_UPGRADE_START_EXIT:
        return "OnTowerUpgradeStartExit";
    case TOWER_ON_UPGRADE_END_ENTER:
        return "OnTowerUpgradeEndEnter";
    case TOWER_ON_UPGRADE_END_EXIT:
        return "OnTowerUpgradeEndExit";
    case TOWER_ON_BONE_RESET:
        return "OnTowerBoneReset";
    default:
        return "";
    }
}

// ---- Script callbacks ----

float TowerCallbackTask::CallScript(TowerScheduler& scheduler)
{
    LuaManager* lua = scheduler.GetWorld()->GetLuaManager();
    return lua->CallForNumber(scheduler.GetEntity(), GetTowerCallbackName(m_callback), nullptr, 0);
}

float TowerMoveCallbackTask::CallScript(TowerScheduler& scheduler)
{
    LuaManager* lua = scheduler.GetWorld()->GetLuaManager();
    const float target[3] = {m_target.x, m_target.y, m_target.z};
    return lua->CallForNumber(scheduler.GetEntity(), GetTowerCallbackName(m_callback), target, 3);
}

bool TowerCallbackTask::Execute(float dt, TowerScheduler& scheduler)
{
    if (!m_started)
    {
        World* world = scheduler.GetWorld();
        LuaManager* lua = world != nullptr ? world->GetLuaManager() : nullptr;
        const LuaInstance* instance = lua != nullptr ? lua->FindInstance(scheduler.GetEntity()) : nullptr;
        if (instance == nullptr || !instance->HasScriptObject())
            return false;
        m_duration = CallScript(scheduler);
        m_elapsed = 0.0f;
        m_started = true;
    }
    m_elapsed += dt;
    return m_elapsed >= m_duration;
}

// ---- State ----

bool TowerChangeStateTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (TowerInstance* record = FindRecord(scheduler))
        record->SetState(m_newState);
    return true;
}

// ---- Weapons back to rest ----

bool TowerBoneResetTask::Execute(float dt, TowerScheduler& scheduler)
{
    World* world = scheduler.GetWorld();
    WeaponManager* weapons = world != nullptr ? world->GetWeaponManager() : nullptr;
    TurretManager* turrets = world != nullptr ? world->GetTurretManager() : nullptr;
    if (weapons == nullptr || turrets == nullptr || LiveNode(*world, scheduler.GetEntity()) == nullptr)
        return true;
    Varn::Vector<WeaponManager::EntityWeapon> list;
    weapons->GetEntityWeapons(scheduler.GetEntity(), list);
    // Every weapon whose two bones exist turns back by at most a full turn
    // per second; the tower is at rest once each of them is, so a weapon
    // still on its way keeps the pipeline waiting.
    bool atRest = true;
    for (const WeaponManager::EntityWeapon& weapon : list)
    {
        bool reached = true;
        if (turrets->TurnBonesToRest(scheduler.GetEntity(), weapon.pitch, weapon.yaw, 360.0f * dt, reached) &&
            !reached)
            atRest = false;
    }
    return atRest;
}

// ---- Footprint of a move ----

bool TowerReserveGraphTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (TowerManager* manager = FindManager(scheduler))
    {
        manager->GetBuildingsInfoKeeper().SplitFenceAt(scheduler.GetEntity(), m_target);
        manager->GetBuildingsInfoKeeper().ClearSpot(m_target);
    }
    if (Varn::SparseGraph* graph = FindGraph(scheduler.GetWorld()))
        MarkTowerFootprint(*graph, m_target, true);
    return true;
}

bool TowerUnreserveGraphTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (Varn::SparseGraph* graph = FindGraph(scheduler.GetWorld()))
    {
        MarkTowerFootprint(*graph, m_target, false);
        ReserveCoreArea(*scheduler.GetWorld());
    }
    return true;
}

// ---- The move ----

bool TowerRequestMoveTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (TowerInstance* record = FindRecord(scheduler))
    {
        Varn::Vector<uint32_t>& reconnect = record->GetReconnect();
        reconnect.clear();
        for (const LaserFenceData& fence : record->GetFences())
        {
            if (fence.m_fenceEnt != fence.m_towerEnt)
                reconnect.push_back(fence.m_towerEnt);
        }
    }
    if (TowerManager* manager = FindManager(scheduler))
        manager->GetBuildingsInfoKeeper().StartTowerMove(scheduler.GetEntity());
    return true;
}

bool TowerFinalizeMoveTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    World* world = scheduler.GetWorld();
    TowerManager* manager = FindManager(scheduler);
    const uint32_t tower = scheduler.GetEntity();
    if (manager == nullptr)
        return true;
    BuildingsInfoKeeper& keeper = manager->GetBuildingsInfoKeeper();
    keeper.FinishTowerMove(tower, m_target);
    TowerInstance* record = manager->GetTower(tower);
    const Varn::Node* node = LiveNode(*world, tower);
    if (record == nullptr || node == nullptr)
        return true;
    const Varn::Math::Vector3<float> from = node->GetDerivedPosition();

    Varn::Vector<uint32_t> candidates;
    if (m_connectToAll)
    {
        const TowerMemMgr& records = manager->GetTowerMemMgr();
        for (size_t i = 0; i < records.GetSize(); ++i)
        {
            if (records.GetAt(i)->GetEntityId() != tower)
                candidates.push_back(records.GetAt(i)->GetEntityId());
        }
    }
    else
    {
        candidates = record->GetReconnect();
    }
    for (uint32_t partner : candidates)
    {
        const Varn::Node* other = LiveNode(*world, partner);
        if (other == nullptr)
            continue;
        const Varn::Math::Vector3<float> to = other->GetDerivedPosition();
        const float dx = from.x - to.x;
        const float dy = from.y - to.y;
        const float dz = from.z - to.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance > 0.0f && distance <= record->GetConnectRange() &&
            CanPlaceLaserFence(*world, from, to, distance, partner, tower, 0))
        {
            Varn::IntrusivePtr<ConnectTowersMsg> message(new ConnectTowersMsg());
            message->m_firstBuilding = tower;
            message->m_secondBuilding = partner;
            message->m_previewLaser = 0xFFFFFFFFu;
            message->m_status = 0;
            keeper.Post(Varn::GetTypeId<BuildingsInfoKeeper>(), message);
        }
    }
    record->GetReconnect().clear();
    return true;
}

// ---- The sale ----

bool TowerPrepareSell::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    World* world = scheduler.GetWorld();
    if (HealthManager* health = world != nullptr ? world->GetHealthManager() : nullptr)
        health->Unregister(scheduler.GetEntity());
    if (TowerManager* manager = FindManager(scheduler))
    {
        manager->GetBuildingsInfoKeeper().RemoveTowerFences(scheduler.GetEntity());
        manager->GetBuildingsInfoKeeper().RestoreAllFences();
    }
    return true;
}

// ---- Influence ----

bool TowerCreateInfluenceTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (TowerManager* manager = FindManager(scheduler))
        manager->CreateInfluence(scheduler.GetEntity());
    return true;
}

bool TowerUpdateInfluenceTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (TowerManager* manager = FindManager(scheduler))
        manager->UpdateInfluence(scheduler.GetEntity());
    return true;
}

bool TowerRemoveInfluenceTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    if (TowerManager* manager = FindManager(scheduler))
        manager->RemoveInfluence(scheduler.GetEntity());
    return true;
}

// ---- The upgrade ----

bool TowerUpgradeTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    World* world = scheduler.GetWorld();
    const Varn::Entity entity(scheduler.GetEntity());
    Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(m_blueprint) : nullptr;
    if (blueprint == nullptr)
    {
        // Checked when the upgrade was asked for; the blueprints may have
        // changed since. The tower stays as it is.
        LogTowerError("Tower upgrade: no entity blueprint " + std::to_string(m_blueprint) + " for tower " +
                      std::to_string(entity.id));
        return true;
    }
    const Varn::IntrusivePtr<Varn::EntitiesState> held = world->GetEntitiesState();
    Varn::EntitiesState& state = *held;

    // 1. What the tower keeps across the swap.
    TeamComp team;
    Varn::NodeCullerComp culler;
    const TeamComp* oldTeam = state.Get<TeamComp>(entity);
    const Varn::NodeCullerComp* oldCuller = state.Get<Varn::NodeCullerComp>(entity);
    if (oldTeam != nullptr)
        team = *oldTeam;
    if (oldCuller != nullptr)
        culler = *oldCuller;
    // 2. Effects go.
    if (EffectManager* effects = world->GetEffectManager())
        effects->RemoveEntityEffects(entity);
    // 3. The transform, brought up to date.
    Varn::Node* node = LiveNode(*world, entity.id);
    const bool hasNode = node != nullptr;
    Varn::Math::Transform transform;
    if (hasNode)
        transform = node->UpdateAndGetDerivedTransform();
    // 4. Every component but the team.
    state.RemoveComponents(entity, ~Varn::Component<TeamComp>::s_type.mask);
    // 5. The health flag the upgrade carries over.
    HealthManager* health = world->GetHealthManager();
    const HealthInstance* oldHealth = health != nullptr ? health->GetHealth(entity.id) : nullptr;
    const bool keptFlag = oldHealth != nullptr && oldHealth->HasFlag(HEALTH_FLAG_KEPT_BY_UPGRADE);
    // 6. Physics, weapons and turrets, health record, renderables.
    if (Varn::Physics* physics = world->GetPhysics())
        physics->DestroyObjects(entity.id);
    if (WeaponManager* weapons = world->GetWeaponManager())
        weapons->RemoveEntityWeapons(entity.id);
    // The turrets steer those weapons: they go with them, and the new
    // blueprint brings its own.
    if (TurretManager* turrets = world->GetTurretManager())
        turrets->RemoveTurrets(entity.id);
    if (health != nullptr)
        health->Unregister(entity.id);
    if (Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager())
        proxies->DestroyEntityProxies(entity);
    // 7. and 8. The new blueprint's components, the tower's team and node
    // culler over them, without a script of its own (the tower keeps its
    // script record); then the parts the new components describe and the
    // managers and systems they select.
    blueprint->ApplyTo(state, entity, Varn::Component<LuaDescComp>::s_type.mask);
    if (TeamComp* newTeam = state.GetOrAdd<TeamComp>(entity))
        *newTeam = team;
    if (Varn::NodeCullerComp* newCuller = state.GetOrAdd<Varn::NodeCullerComp>(entity))
        *newCuller = culler;
    world->RegisterEntity(entity, blueprint);
    // 9. The transform back.
    node = LiveNode(*world, entity.id);
    if (hasNode && node != nullptr)
        node->SetTransform(transform);
    // 10. The health flag.
    if (keptFlag && health != nullptr)
    {
        if (HealthInstance* newHealth = health->GetHealth(entity.id))
            newHealth->SetFlag(HEALTH_FLAG_KEPT_BY_UPGRADE);
    }
    // 11. Hidden until the script shows the new tower.
    if (Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager())
    {
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
             proxy = proxy->GetNext())
            proxy->SetVisible(false);
    }
    // 12. Counted as built by every player.
    const char* name = Varn::IdString(m_blueprint).GetString();
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        if (Statistics* statistics = player != nullptr ? player->GetStatistics() : nullptr)
            statistics->AddEvent(Varn::UtfString(name != nullptr ? name : ""), 1);
    }
    return true;
}

bool TowerPostprocessTask::Execute(float /*dt*/, TowerScheduler& scheduler)
{
    // The new parts joined the world's managers and systems with the swap;
    // the new weapons are credited to the tower, and it keeps a damage
    // handicap as a new tower does.
    PointWeaponsAtTower(*scheduler.GetWorld(), scheduler.GetEntity(), m_blueprint);
    EnsureDamageHandicap(*scheduler.GetWorld(), scheduler.GetEntity());
    return true;
}
} // namespace Tarvik
