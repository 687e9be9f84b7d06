// Whether the level's navigation graph needs jump links, asked once by the
// level's load right after the flow started.
#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include <deque>

namespace Tarvik
{
bool MissionFlow::HasJumpingUnits() const
{
    if (m_activeChunks.empty())
        return false;
    // Every block reachable over child links from the first running block,
    // visited in id order.
    Varn::Map<Varn::UtfString, const MissionChunk*> reachable;
    std::deque<const MissionChunk*> pending{m_activeChunks.begin()->second};
    reachable.emplace(m_activeChunks.begin()->first, m_activeChunks.begin()->second);
    while (!pending.empty())
    {
        const MissionChunk* chunk = pending.front();
        pending.pop_front();
        for (const Varn::UtfString& childId : chunk->m_childIds)
        {
            const MissionChunk* child = FindChunk(childId);
            if (child != nullptr && reachable.emplace(childId, child).second)
                pending.push_back(child);
        }
    }
    for (const auto& entry : reachable)
    {
        // Survival intermissions open jump routes for the waves they call.
        // Ground, air and air-transport waves answer through their enemies'
        // movement types once those waves carry enemies.
        if (entry.second->GetType() == INTERMISSION_SURVIVAL)
            return true;
    }
    return false;
}
} // namespace Tarvik
