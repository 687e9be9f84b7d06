// The spot request at the end of a path: a unit that nears the core asks the
// path planner for a spot around it (and tells its script, or its
// formation's followers' scripts, that it searches one); a unit that nears
// the end of any other path asks for a spot on the map there.
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystem.h"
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

void MoveSystem::RequestSpotAtPathEnd(MovementComp& movement, const Vec3& position, uint32_t unit)
{
    if (movement.m_pathPoints.empty() || movement.m_jumping ||
        (movement.m_types & MovementComp::MOVE_LOOK_FOR_SPOT) == 0)
        return;
    const Vec3 end = movement.m_pathPoints.back().m_position;
    const float distance = (position - end).Length();
    World* world = GetWorld();
    Varn::Grid* grid = world != nullptr ? world->GetGrid() : nullptr;
    Varn::SparseGraph* graph = grid != nullptr ? grid->GetGraph() : nullptr;
    const bool atCore = graph != nullptr && (graph->FindNodeAt(end).m_flags & SPOTS_CORE_NODE_FLAG) != 0;

    if (atCore && distance < SPOTS_CORE_REACH && movement.m_updateOrientation)
    {
        Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new FindSpotAtCoreMsg(unit)));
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
        if (others == 0)
        {
            PostToScript<SearchingCoreSpotMsg>(unit);
            return;
        }
        for (const uint32_t follower : FormationFollowers(unit))
            PostToScript<SearchingCoreSpotMsg>(follower);
        return;
    }
    if (distance < SPOTS_MAP_REACH)
        Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new FindSpotOnMapMsg(
                                                     unit, true, 0, Varn::Entity::INVALID_ID)));
}
} // namespace Tarvik
