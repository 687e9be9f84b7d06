#include "tarvik/gameplay/tower/TowerInstance.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerScheduler.h"
#include "tarvik/gameplay/tower/TowerTasks.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/graph/Grid.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
void LogTower(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

template <class Task, class... Args>
void Queue(TowerScheduler& scheduler, Args&&... args)
{
    scheduler.PushTask(Varn::IntrusivePtr<TowerTask>(new Task(std::forward<Args>(args)...)));
}
} // namespace

void EnsureDamageHandicap(World& world, uint32_t entity)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    if (!state || state->Get<DamageHandicapComp>(Varn::Entity(entity)) != nullptr)
        return;
    const MissionService* service = world.GetMissionService();
    Mission* mission = service != nullptr ? service->GetMission() : nullptr;
    if (mission == nullptr)
        return;
    if (DamageHandicapComp* handicap = state->Add<DamageHandicapComp>(Varn::Entity(entity)))
        handicap->m_multiplayer = mission->GetMissionFlow().m_currentDamageHandicap;
}

void PointWeaponsAtTower(World& world, uint32_t entity, uint32_t blueprint)
{
    WeaponManager* weapons = world.GetWeaponManager();
    const WeaponMemMgr::Weapons* held = weapons != nullptr ? weapons->GetWeaponMemMgr().Find(entity) : nullptr;
    if (held == nullptr)
        return;
    for (const Varn::IntrusivePtr<WeaponInstance>& instance : *held)
    {
        if (!instance)
            continue;
        const Varn::IntrusivePtr<Weapon> weapon = instance->GetWeapon();
        const Varn::IdString name = weapon ? Varn::IdString(weapon->m_name.c_str()) : Varn::IdString();
        instance->SetDamageOwner(new DamageOwner(DamageOwner::NO_PLAYER, name, instance->GetWeaponKind(),
                                                 instance->GetOwner(), Varn::IdString(blueprint)));
    }
}

TowerInstance::TowerInstance(uint32_t entity, TowerManager* manager, World* world, const Varn::UtfString& blueprint)
    : m_entity(entity), m_manager(manager), m_world(world)
{
    const Varn::Entity id(entity);
    // Hidden until its script shows it.
    if (Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager())
    {
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(id); proxy != nullptr;
             proxy = proxy->GetNext())
            proxy->SetVisible(false);
    }
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    // Its kills count for every player, under its blueprint.
    if (const Varn::BlueprintComp* named = state ? state->Get<Varn::BlueprintComp>(id) : nullptr)
        PointWeaponsAtTower(*world, entity, Varn::IdString(named->m_blueprint).GetValue());
    // The node culler takes the tower's nodes at its next update.
    if (Varn::NodeCullerComp* culler = state ? state->Get<Varn::NodeCullerComp>(id) : nullptr)
    {
        culler->m_elapsed = 0.0f;
        culler->m_period = 0.0f;
    }
    EnsureDamageHandicap(*world, entity);

    m_scheduler = Varn::IntrusivePtr<TowerScheduler>(new TowerScheduler(entity, world));
    Queue<TowerCallbackTask>(*m_scheduler, TOWER_ON_CREATE_ENTER);
    Queue<TowerCallbackTask>(*m_scheduler, TOWER_ON_CREATE_EXIT);
    Queue<TowerCreateInfluenceTask>(*m_scheduler);
    Queue<TowerChangeStateTask>(*m_scheduler, TOWER_STATE_READY);

    const Varn::Node* node = world->IsEntityAlive(id) ? world->GetNode(id) : nullptr;
    if (world->GetGrid() != nullptr && world->GetGrid()->GetGraph() != nullptr && node != nullptr &&
        node != Varn::NodeMemMgr::GetNullNodeIfBuilt())
    {
        const Varn::Math::Vector3<float> position = node->GetDerivedPosition();
        manager->GetBuildingsInfoKeeper().SplitFenceAt(entity, position);
        manager->GetBuildingsInfoKeeper().ClearSpot(position);
    }

    Varn::UtfString blueprintName = blueprint;
    if (blueprintName.empty())
    {
        if (const Varn::BlueprintComp* named = state ? state->Get<Varn::BlueprintComp>(id) : nullptr)
            blueprintName = named->m_blueprint;
    }
    if (TowerDb* towers = TowerDb::GetInstance())
        m_def = towers->GetTowerDefByBlueprint(blueprintName);

    manager->GetBuildingsInfoKeeper().Post(Varn::GetTypeId<Varn::Cms::Node>(),
                                           Varn::IntrusivePtr<Varn::Cms::Message>(new LastBuildTowerMsg(entity)));

    // The laser-fence length rewards of the campaign that are bought.
    m_connectRange = GetMaxLaserFenceLength(*world);
}

TowerInstance::~TowerInstance()
{
    if (m_scheduler)
        m_scheduler->Clear();
}

void TowerInstance::Teardown()
{
    m_manager->GetBuildingsInfoKeeper().RemoveTowerFences(m_entity);
    m_manager->RemoveInfluence(m_entity);
    m_manager->GetBuildingsInfoKeeper().Post(
        Varn::GetTypeId<Varn::Cms::Node>(),
        Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveTowerFromDangerZoneMsg(m_entity)));
    if (m_scheduler)
        m_scheduler->Clear();
}

void TowerInstance::Update(float dt)
{
    const LuaManager* lua = m_world->GetLuaManager();
    const LuaInstance* instance = lua != nullptr ? lua->FindInstance(m_entity) : nullptr;
    if (instance == nullptr || !instance->HasScriptObject())
        return;
    // Held while it runs: the script may drop this record.
    const Varn::IntrusivePtr<TowerScheduler> scheduler = m_scheduler;
    scheduler->Step(dt);
}

void TowerInstance::StartMove(const Varn::Math::Vector3<float>& target, bool connectToAll)
{
    TowerScheduler& tasks = *m_scheduler;
    Queue<TowerReserveGraphTask>(tasks, target);
    Queue<TowerChangeStateTask>(tasks, TOWER_STATE_MOVING);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_BONE_RESET);
    Queue<TowerBoneResetTask>(tasks);
    Queue<TowerRemoveInfluenceTask>(tasks);
    Queue<TowerMoveCallbackTask>(tasks, TOWER_ON_MOVE_START_ENTER, target);
    Queue<TowerRequestMoveTask>(tasks);
    Queue<TowerFinalizeMoveTask>(tasks, target, connectToAll);
    Queue<TowerMoveCallbackTask>(tasks, TOWER_ON_MOVE_START_EXIT, target);
    Queue<TowerMoveCallbackTask>(tasks, TOWER_ON_MOVE_END_ENTER, target);
    Queue<TowerMoveCallbackTask>(tasks, TOWER_ON_MOVE_END_MIDDLE, target);
    Queue<TowerMoveCallbackTask>(tasks, TOWER_ON_MOVE_END_EXIT, target);
    Queue<TowerCreateInfluenceTask>(tasks);
    Queue<TowerChangeStateTask>(tasks, TOWER_STATE_READY);
    Queue<TowerUnreserveGraphTask>(tasks, target);
}

void TowerInstance::StartSell()
{
    m_upgradeLock = true;
    TowerScheduler& tasks = *m_scheduler;
    Queue<TowerPrepareSell>(tasks);
    Queue<TowerChangeStateTask>(tasks, TOWER_STATE_SELLING);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_BONE_RESET);
    Queue<TowerBoneResetTask>(tasks);
    Queue<TowerRemoveInfluenceTask>(tasks);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_SELL_ENTER);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_SELL_EXIT);
}

bool TowerInstance::CheckUpgradeTarget(const TowerDef* target) const
{
    if (target == nullptr)
    {
        LogTower("Tower upgrade of " + std::to_string(m_entity) + " not started: no such tower definition");
        return false;
    }
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    if (blueprints == nullptr || blueprints->FindByHash(target->m_blueprint.GetValue()) == nullptr)
    {
        const char* name = target->m_blueprint.GetString();
        LogTower("Tower upgrade of " + std::to_string(m_entity) + " to \"" + target->m_name.c_str() +
                 "\" not started: no entity blueprint \"" + (name != nullptr ? name : "") + "\"");
        return false;
    }
    return true;
}

bool TowerInstance::StartUpgrade(const TowerDef* target)
{
    if (!CheckUpgradeTarget(target))
        return false;
    const uint32_t blueprint = target->m_blueprint.GetValue();
    m_def = target;
    TowerScheduler& tasks = *m_scheduler;
    Queue<TowerChangeStateTask>(tasks, TOWER_STATE_UPGRADING);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_BONE_RESET);
    Queue<TowerBoneResetTask>(tasks);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_UPGRADE_START_ENTER);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_UPGRADE_START_EXIT);
    Queue<TowerUpgradeTask>(tasks, blueprint);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_UPGRADE_END_ENTER);
    Queue<TowerPostprocessTask>(tasks, blueprint);
    Queue<TowerCallbackTask>(tasks, TOWER_ON_UPGRADE_END_EXIT);
    Queue<TowerUpdateInfluenceTask>(tasks);
    Queue<TowerChangeStateTask>(tasks, TOWER_STATE_READY);
    return true;
}

const Varn::UtfString& TowerInstance::GetDefName() const noexcept
{
    return m_def != nullptr ? m_def->m_name : m_savedDefName;
}

// ---- Laser-fence connections ----

void TowerInstance::AddFence(uint32_t partner, uint32_t fence)
{
    SetFence(partner, fence, BuildingsInfoKeeper::CONNECTION_ESTABLISHED);
}

void TowerInstance::AddPendingFence(uint32_t partner, uint32_t fence)
{
    SetFence(partner, fence, BuildingsInfoKeeper::CONNECTION_BEING_BUILT);
}

void TowerInstance::SetFence(uint32_t partner, uint32_t fence, int32_t state)
{
    // One entry per partner: a request's pending entry becomes the fence.
    for (LaserFenceData& entry : m_fences)
    {
        if (entry.m_towerEnt == partner)
        {
            entry.m_fenceEnt = fence;
            entry.m_fenceStatus = state;
            return;
        }
    }
    LaserFenceData entry;
    entry.m_fenceEnt = fence;
    entry.m_towerEnt = partner;
    entry.m_fenceStatus = state;
    m_fences.push_back(entry);
}

void TowerInstance::RemoveFence(uint32_t fence)
{
    const auto at = std::find_if(m_fences.begin(), m_fences.end(),
                                 [fence](const LaserFenceData& entry) { return entry.m_fenceEnt == fence; });
    if (at != m_fences.end())
        m_fences.erase(at);
}

int32_t TowerInstance::FindFence(uint32_t partner, uint32_t& fence) const
{
    for (const LaserFenceData& entry : m_fences)
    {
        if (entry.m_towerEnt == partner)
        {
            fence = entry.m_fenceEnt;
            return entry.m_fenceStatus;
        }
    }
    return NO_FENCE;
}

bool TowerInstance::IsConnectedTo(uint32_t partner) const
{
    return std::any_of(m_fences.begin(), m_fences.end(),
                       [partner](const LaserFenceData& entry) { return entry.m_towerEnt == partner; });
}
} // namespace Tarvik
