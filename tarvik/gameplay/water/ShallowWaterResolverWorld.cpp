// The solver's set-up from the level: the water's regions are the walkable
// regions of a navigation grid made from the world's physics.
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "tarvik/gameplay/World.h"
#include "varn/graph/Grid.h"
#include "varn/graph/NavMesh.h"
#include "varn/graph/SparseGraph.h"
#include "varn/physics/Physics.h"

#include <cstdint>

namespace Tarvik
{
bool ShallowWaterResolver::Initialise(World* world, const SimulationParams& params)
{
    Varn::Vector<Varn::Math::Aabb<float>> boxes;
    Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr;
    if (physics != nullptr && CheckParams(params).empty())
    {
        Varn::Grid grid;
        uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        groups[Varn::Grid::GROUP_WORLD_BLOCKER] = Varn::Physics::GetGroupId(Varn::UtfString("world_blocker"));
        groups[Varn::Grid::GROUP_WORLD] = Varn::Physics::GetGroupId(Varn::UtfString("world"));
        groups[Varn::Grid::GROUP_ROAD] = groups[Varn::Grid::GROUP_WORLD];
        groups[Varn::Grid::GROUP_WATER] = Varn::Physics::GetGroupId(Varn::UtfString("water"));
        groups[Varn::Grid::GROUP_CHUNK_BUILDER] = groups[Varn::Grid::GROUP_WORLD];
        grid.GenerateGraph(4, physics, groups, world->GetEntityManager(), false);
        if (const Varn::SparseGraph* graph = grid.GetGraph())
        {
            for (int32_t id = 0; id < graph->GetRegionSlotCount(); ++id)
            {
                const Varn::NavMesh* region = graph->GetRegion(id);
                if (region == nullptr)
                    continue;
                boxes.push_back(Varn::Math::Aabb<float>(
                    region->m_centre, Varn::Math::Vector3<float>(region->m_sizeX * 0.5f, region->m_sizeY * 0.5f, 0.0f)));
            }
        }
    }
    return Initialise(world, params, boxes);
}
} // namespace Tarvik
