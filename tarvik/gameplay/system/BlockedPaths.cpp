// A search of the path planner that found no way: the player has walled the
// enemies off. What closed the way is found on a relaxed search over the same
// regions and resolved: chunks that came to rest are destroyed, the tower that
// closed it is sold back, or the towers of the laser fence that closed it are
// disconnected. Each case is announced by message and to the scripts
// ("OnPathBlocked"), so that every spawn point keeps a way to its target.
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/system/path/PathSearchCostAStar.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/SparseGraph.h"
#include "varn/math/Sphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
// Chunks within this distance of a chunk region on the relaxed path count as
// blocking it.
constexpr float CHUNK_SEARCH_RADIUS = 15.0f;
// A chunk that came to rest this recently (seconds of logic time) is taken
// for the blocker without a search.
constexpr int32_t RECENT_CHUNK_REST = 5;
// A pending fence connection older than this (seconds) is forgotten when it
// blocks nothing on the relaxed path.
constexpr int32_t CONNECTION_MEMORY = 3;

// The relaxed prices of crossing what the player built.
constexpr int32_t RELAXED_FENCE_COST = 100000;
constexpr int32_t RELAXED_FENCE_MASK_COST = 150000;
constexpr int32_t RELAXED_TOWER_COST = 1000000;
constexpr int32_t RELAXED_CHUNK_COST = 100;
constexpr int32_t RELAXED_SCENERY_COST = 100000;

int32_t BlockedPathSeconds()
{
    return static_cast<int32_t>(GetLogicTime());
}

const Varn::NavMesh* FindRegion(const Varn::SparseGraph& graph, int32_t id)
{
    return id >= 0 && id < graph.GetRegionSlotCount() ? graph.GetRegion(id) : nullptr;
}

// The entity standing on the region's first grid node; -1 when none.
int32_t RegionBlocker(const Varn::SparseGraph& graph, const Varn::NavMesh& region)
{
    if (region.m_nodes.empty() || region.m_nodes[0] < 0 || region.m_nodes[0] >= graph.GetNodeCount())
        return -1;
    const uint32_t owner = graph.GetNode(region.m_nodes[0]).m_obstacleEntity;
    return owner == Varn::Entity::INVALID_ID ? -1 : static_cast<int32_t>(owner);
}

// The failed search's crossing rules, widened so that a search crosses
// towers and laser fences at a high price: pass-through and destroy rules
// take the fence and tower bits, a jump rule jumps towers (and makes the
// search a jumping one), crawling is left out.
PathSearchCostAStar::AbilityList RelaxedAbilities(const PathSearchCostAStar::AbilityList& rules, bool& jump)
{
    const uint32_t fence = NavigationCostTypeBit("laser_fence");
    const uint32_t tower = NavigationCostTypeBit("tower");
    PathSearchCostAStar::AbilityList relaxed;
    jump = false;
    for (const Varn::SharedPtr<MovementIgnore>& rule : rules)
    {
        if (rule == nullptr)
            continue;
        if (rule->m_kind == MovementIgnore::KIND_PASS_THROUGH || rule->m_kind == MovementIgnore::KIND_DESTROY)
        {
            Varn::SharedPtr<MovementIgnore> wide;
            if (rule->m_kind == MovementIgnore::KIND_PASS_THROUGH)
                wide = Varn::MakeShared<MovementPassThrough>();
            else
                wide = Varn::MakeShared<MovementDestroy>();
            wide->m_typeMask = rule->m_typeMask | fence | tower | LASER_FENCE_MASK_BIT;
            wide->m_costs = rule->m_costs;
            if (fence != 0)
                wide->AddCostByBit(static_cast<int32_t>(fence), RELAXED_FENCE_COST);
            wide->AddCostByBit(static_cast<int32_t>(LASER_FENCE_MASK_BIT), RELAXED_FENCE_MASK_COST);
            if (tower != 0)
                wide->AddCostByBit(static_cast<int32_t>(tower), RELAXED_TOWER_COST);
            relaxed.push_back(wide);
        }
        else if (rule->m_kind == MovementIgnore::KIND_JUMP_OVER)
        {
            const auto& jumper = static_cast<const MovementJumpOver&>(*rule);
            Varn::SharedPtr<MovementJumpOver> wide = Varn::MakeShared<MovementJumpOver>();
            wide->m_typeMask = tower;
            wide->m_maxHeight = jumper.m_maxHeight;
            wide->m_maxLength = jumper.m_maxLength;
            wide->m_staticCost = jumper.m_staticCost;
            if (tower != 0)
                wide->AddCostByBit(static_cast<int32_t>(tower), RELAXED_TOWER_COST);
            relaxed.push_back(wide);
            jump = true;
        }
    }
    return relaxed;
}

// The one rule of the chunk check: chunks are cheap to cross, trees and
// props dear, so the path goes through the chunks when there are any.
PathSearchCostAStar::AbilityList ChunkAbilities()
{
    static const char* const SCENERY[] = {"tree_small", "prop_small", "tree_medium", "prop_medium",
                                          "tree_large", "prop_large"};
    Varn::SharedPtr<MovementIgnore> rule = Varn::MakeShared<MovementPassThrough>();
    const uint32_t chunk = NavigationCostTypeBit("chunk");
    rule->m_typeMask = chunk;
    if (chunk != 0)
        rule->AddCostByBit(static_cast<int32_t>(chunk), RELAXED_CHUNK_COST);
    for (const char* name : SCENERY)
    {
        const uint32_t bit = NavigationCostTypeBit(name);
        rule->m_typeMask |= bit;
        if (bit != 0)
            rule->AddCostByBit(static_cast<int32_t>(bit), RELAXED_SCENERY_COST);
    }
    PathSearchCostAStar::AbilityList rules;
    rules.push_back(rule);
    return rules;
}

bool EntityStands(World& world, int32_t entity)
{
    return entity >= 0 && world.GetEntitiesState()->HasEntity(Varn::Entity(static_cast<uint32_t>(entity)));
}
} // namespace

void PathPlannerSystem::HandleBlockedPath(const PathPlannerSingleData& path, const PathSearchCostAStar& failed,
                                          const Varn::SparseGraph& graph)
{
    // A dynamic path nobody can walk takes its units with it, whatever
    // becomes of the blocker.
    if (PathPlannerHelperLogic::IsDynamicPathName(m_logic.GetCurrentPath()) &&
        path.m_name != PathPlannerData::DEFAULT_PATH_NAME)
    {
        for (const uint32_t unit : path.m_units)
            Post(Varn::GetTypeId<EntitySystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(unit)));
    }
    if (Varn::enable_logs)
    {
        std::string line = "Path " + std::string(path.m_name.c_str(), path.m_name.size()) + " blocked!!!" + " ";
        for (const auto& owner : path.m_owners)
            line += std::string(owner.first.c_str(), owner.first.size()) + "|";
        Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
    bool chunks = false;
    if (m_timeSinceConnection >= m_chunkCheckDelay)
    {
        chunks = CheckChunkBlock(failed, graph);
        Post(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
    }
    if (!chunks)
        FindBlockingTowersAndFences(failed, graph);
}

bool PathPlannerSystem::CheckChunkBlock(const PathSearchCostAStar& failed, const Varn::SparseGraph& graph)
{
    World* world = GetWorld();
    if (world == nullptr)
        return false;
    NodeCullerSystem* culler = world->GetNodeCullerSystem();
    if (culler != nullptr && std::abs(BlockedPathSeconds() - culler->GetLastChunkRestTime()) <= RECENT_CHUNK_REST)
    {
        culler->DestroyBlockingChunks(NodeCullerSystem::PointList());
        return true;
    }

    PathSearchCostAStar search(graph, failed.GetSource(), failed.GetTarget(), ChunkAbilities(), false);
    search.Search();
    const Varn::Vector<int32_t> regions = search.GetPathFromTarget();
    const uint32_t chunkBit = NavigationCostTypeBit("chunk");
    Varn::EntitiesState& state = *world->GetEntitiesState();
    Varn::EntityOctree* octree = world->GetEntityOctree();
    bool blocked = false;
    Varn::Math::Vector3<float> damagedAt(0.0f, 0.0f, 0.0f);
    Varn::Vector<Varn::Entity> nearby;
    for (const int32_t id : regions)
    {
        const Varn::NavMesh* region = FindRegion(graph, id);
        if (region == nullptr || (region->m_costTag & chunkBit) == 0 || chunkBit == 0 ||
            RegionBlocker(graph, *region) < 0 || octree == nullptr)
            continue;
        const Varn::Math::Vector3<float> at = graph.GetNode(region->m_nodes[0]).m_position;
        nearby.clear();
        Varn::Math::Sphere<float> sphere;
        sphere.r = CHUNK_SEARCH_RADIUS;
        sphere.center = at;
        octree->QuerySphere(nearby, sphere);
        for (const Varn::Entity entity : nearby)
        {
            if (!state.HasEntity(entity))
                continue;
            const Varn::NodeCullerComp* culled = state.Get<Varn::NodeCullerComp>(entity);
            if (culled == nullptr)
                continue;
            blocked = true;
            if ((culled->m_costTypes & chunkBit) != 0)
            {
                DamageService(world).AddDamage(entity.id, FLT_MAX, Varn::UtfString("path_blocked"));
                damagedAt = at;
            }
        }
    }
    if (blocked)
        Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PathBlockedChunksMsg(damagedAt)));
    return blocked;
}

void PathPlannerSystem::FindBlockingTowersAndFences(const PathSearchCostAStar& failed,
                                                    const Varn::SparseGraph& graph)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    bool jump = false;
    const PathSearchCostAStar::AbilityList rules = RelaxedAbilities(failed.GetAbilities(), jump);
    PathSearchCostAStar search(graph, failed.GetSource(), failed.GetTarget(), rules, jump);
    search.Search();
    const Varn::Vector<int32_t> regions = search.GetPathFromTarget();

    const uint32_t fenceBit = NavigationCostTypeBit("laser_fence");
    const uint32_t towerBit = NavigationCostTypeBit("tower");
    TowerManager* towers = world->GetTowerManager();
    bool unreported = true;
    for (const int32_t id : regions)
    {
        const Varn::NavMesh* region = FindRegion(graph, id);
        if (region == nullptr)
            continue;
        const uint32_t mask = region->m_costTag;
        if ((mask & LASER_FENCE_MASK_BIT) != 0 || (fenceBit != 0 && (mask & fenceBit) != 0))
        {
            const int32_t fence = RegionBlocker(graph, *region);
            const LaserFenceComp* pair =
                fence >= 0 && towers != nullptr ? towers->GetLaserFence(static_cast<uint32_t>(fence)) : nullptr;
            if (pair == nullptr || m_connectedTowerA != -1 || m_connectedTowerB != -1)
                continue;
            const int32_t a = static_cast<int32_t>(pair->m_tower1);
            const int32_t b = static_cast<int32_t>(pair->m_tower2);
            const bool aStands = EntityStands(*world, a);
            const bool bStands = EntityStands(*world, b);
            if (aStands && bStands)
            {
                unreported = false;
                ReportFenceBlock(a, b, fence, true);
            }
            else if (aStands || bStands)
                SellBlockingTower(m_lastBuiltTower != -1 ? m_lastBuiltTower : (aStands ? a : b));
        }
        else if (towerBit != 0 && (mask & towerBit) != 0)
        {
            const int32_t blocker = RegionBlocker(graph, *region);
            const TowerInstance* record =
                blocker >= 0 && towers != nullptr ? towers->GetTower(static_cast<uint32_t>(blocker)) : nullptr;
            if (record == nullptr)
                continue;
            const int32_t tower = static_cast<int32_t>(record->GetEntityId());
            if (tower == -1 ||
                std::find(m_reportedTowers.begin(), m_reportedTowers.end(), tower) != m_reportedTowers.end())
                continue;
            SellBlockingTower(tower);
            unreported = false;
            m_reportedTowers.push_back(tower);
        }
    }

    if (m_connectedTowerA != -1 && m_connectedTowerB != -1 && m_connectionTime >= m_lastBuildTime && unreported)
    {
        if (BlockedPathSeconds() - m_connectionTime > CONNECTION_MEMORY)
        {
            m_connectedTowerA = -1;
            m_connectedTowerB = -1;
            m_connectionFence = -1;
            m_connectionTime = 0;
        }
        else
            ReportFenceBlock(m_connectedTowerA, m_connectedTowerB, m_connectionFence, false);
    }
    else if (m_lastBuiltTower != -1 && m_lastBuildTime > m_connectionTime)
        SellBlockingTower(m_lastBuiltTower);
}

void PathPlannerSystem::ReportFenceBlock(int32_t towerA, int32_t towerB, int32_t fence, bool forced)
{
    Send(Varn::GetTypeId<BuildingsInfoKeeper>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(
             new DisconnectTowersMsg(static_cast<uint32_t>(towerA), static_cast<uint32_t>(towerB))));
    CallPathBlockedScript();
    Varn::Math::Vector3<float> at(0.0f, 0.0f, 0.0f);
    World* world = GetWorld();
    if (Varn::Node* node = world != nullptr && fence >= 0 ? world->GetNode(Varn::Entity(static_cast<uint32_t>(fence)))
                                                          : nullptr)
        at = node->UpdateAndGetDerivedPosition();
    const uint32_t a = static_cast<uint32_t>(towerA);
    const uint32_t b = static_cast<uint32_t>(towerB);
    Send(Varn::Cms::ALL_NODES,
         forced ? Varn::IntrusivePtr<Varn::Cms::Message>(new PathBlockedForcedLaserFenceMsg(a, b, at))
                : Varn::IntrusivePtr<Varn::Cms::Message>(new PathBlockedLaserFenceMsg(a, b, at)));
    ResetBlockerBookkeeping();
}

void PathPlannerSystem::SellBlockingTower(int32_t tower)
{
    World* world = GetWorld();
    if (MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr)
        missions->SellTower(static_cast<uint32_t>(tower));
    CallPathBlockedScript();
    Send(Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new PathBlockedTowerMsg(static_cast<uint32_t>(tower))));
    ResetBlockerBookkeeping();
}

void PathPlannerSystem::CallPathBlockedScript()
{
    Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new LuaGlobalMsg("OnPathBlocked", luabind::object())));
}

void PathPlannerSystem::ResetBlockerBookkeeping()
{
    m_lastBuiltTower = -1;
    m_connectedTowerA = -1;
    m_connectedTowerB = -1;
    m_connectionFence = -1;
    m_lastBuildTime = 0;
    m_connectionTime = 0;
}
} // namespace Tarvik
