// The spot request at the end of a path: a unit that nears the core asks the
// path planner for a spot around it (and tells its script, or its
// formation's followers' scripts, that it searches one: once for each
// search); a unit that nears the end of any other path asks for a spot on
// the map there. A unit hung under another entity asks for none.
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"

namespace Tarvik
{
namespace
{
// Nodes of the core's area carry this flag.
constexpr uint16_t SPOTS_CORE_NODE_FLAG = 0x80;
constexpr float SPOTS_CORE_REACH = 38.0f;
constexpr float SPOTS_MAP_REACH = 8.0f;
} // namespace

void MoveSystem::RequestSpotAtPathEnd(MovementComp& movement, const Vec3& position, uint32_t unit,
                                      const Varn::Node* node)
{
    if (movement.m_pathPoints.empty() || movement.m_jumping ||
        (movement.m_types & MovementComp::MOVE_LOOK_FOR_SPOT) == 0)
        return;
    // A unit hung under another entity (a transport's cargo at its hook)
    // stands nowhere near its path: its position is in its carrier's frame.
    // A spot taken now would stay held while the carrier's script keeps the
    // unit still, and once dropped the unit would walk its path to the core
    // asking in vain, as it holds one already.
    World* world = GetWorld();
    const Varn::NodeManager* nodes = world != nullptr ? world->GetNodeManager() : nullptr;
    if (node != nullptr && nodes != nullptr && node->m_parent != nullptr &&
        node->m_parent != nodes->GetRootNode())
        return;
    const Vec3 end = movement.m_pathPoints.back().m_position;
    const float distance = (position - end).Length();
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    const bool atCore = graph != nullptr && (graph->FindNodeAt(end).m_flags & SPOTS_CORE_NODE_FLAG) != 0;

    if (atCore && distance < SPOTS_CORE_REACH && movement.m_updateOrientation)
    {
        Send(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new FindSpotAtCoreMsg(unit)));
        // The script hears of a search once: while no spot is free the unit
        // keeps its path and asks again every frame.
        const bool told = movement.m_searchingCoreSpot;
        movement.m_searchingCoreSpot = (movement.m_types & MovementComp::MOVE_PATH_FOLLOW) != 0;
        const uint32_t others = CountFormationOthers(unit);
        if (movement.m_crawling)
        {
            movement.m_crawling = false;
            if (others == 0)
                PostToScript<CrawlEndMsg>(unit);
            else
            {
                for (const uint32_t follower : FormationFollowers(unit))
                {
                    MovementComp* followerMovement = FindMovement(follower);
                    if (followerMovement == nullptr)
                        continue;
                    followerMovement->m_crawling = false;
                    PostToScript<CrawlEndMsg>(follower);
                }
            }
        }
        if (told)
            return;
        if (others == 0)
        {
            PostToScript<SearchingCoreSpotMsg>(unit);
            return;
        }
        for (const uint32_t follower : FormationFollowers(unit))
            PostToScript<SearchingCoreSpotMsg>(follower);
        return;
    }
    movement.m_searchingCoreSpot = false;
    if (distance < SPOTS_MAP_REACH)
        Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new FindSpotOnMapMsg(
                                                     unit, true, 0, Varn::Entity::INVALID_ID)));
}
} // namespace Tarvik
