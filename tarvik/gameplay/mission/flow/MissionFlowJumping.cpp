// Whether the level's navigation graph needs jump links, asked once by the
// level's load right after the flow started.
#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "varn/container/Map.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/GameComponents.h"

#include <deque>

namespace Tarvik
{
namespace
{
// Whether some enemy of the wave is made from a blueprint (its own movement
// or a parent's) that moves by jumping. Unknown blueprints and blueprints
// without movement do not jump.
bool WaveHasJumpingEnemy(const BaseWave& wave, const World* world)
{
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    if (blueprints == nullptr)
        return false;
    for (const Enemy& enemy : wave.m_enemies)
    {
        const Varn::EntityBlueprint* blueprint = blueprints->FindByHash(enemy.GetBlueprint().GetValue());
        const MovementComp* movement = blueprint != nullptr ? blueprint->FindComponent<MovementComp>() : nullptr;
        if (movement != nullptr && (movement->m_types & MovementComp::MOVE_JUMP) != 0)
            return true;
    }
    return false;
}
} // namespace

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
        // Survival intermissions open jump routes for the waves they call;
        // ground, air and air-transport waves (not their survival or boss
        // kinds) answer through their enemies' movement types.
        switch (entry.second->GetType())
        {
        case INTERMISSION_SURVIVAL:
            return true;
        case WAVE_GROUND:
        case WAVE_AIR:
        case WAVE_AIR_TRANSPORT:
            if (WaveHasJumpingEnemy(static_cast<const BaseWave&>(*entry.second), m_world))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}
} // namespace Tarvik
