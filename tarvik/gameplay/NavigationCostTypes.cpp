#include "tarvik/gameplay/NavigationCostTypes.h"

#include "varn/UtfString.h"
#include "varn/graph/NavMeshCostIds.h"

namespace Tarvik
{
void RegisterNavigationCostTypes()
{
    // The order is the ids; "0" is the name of a cost type like the others.
    static const char* const COST_TYPES[] = {
        "nav_blocker", "0",          "laser_fence", "prop_small", "tree_small", "prop_medium",
        "tree_medium", "prop_large", "tree_large",  "tower",      "destructor", "chunk",
    };
    for (const char* name : COST_TYPES)
        Varn::NavMeshCostIds::GetTypeId(Varn::UtfString(name));
}

uint32_t NavigationCostTypeBit(const char* name)
{
    const Varn::UtfString text(name);
    if (!Varn::NavMeshCostIds::IsRegistered(text))
        return 0;
    return 1u << (Varn::NavMeshCostIds::FindTypeId(text) % 32u);
}
} // namespace Tarvik
