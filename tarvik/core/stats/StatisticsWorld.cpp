// The keeper's filing of a finished mission from the world's players; apart
// from the records themselves, so that readers of saves need no world.
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/World.h"

namespace Tarvik
{
void StatisticsKeeper::UpdateStatistics(const World& world, const Statistics& lead)
{
    Varn::Vector<const Statistics*> players;
    for (const Varn::IntrusivePtr<Player>& player : world.GetPlayers())
    {
        if (player)
            players.push_back(player->GetStatistics());
    }
    UpdateStatistics(players, lead);
}
} // namespace Tarvik
