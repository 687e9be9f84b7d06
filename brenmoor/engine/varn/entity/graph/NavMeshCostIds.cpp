#include "varn/entity/graph/NavMeshCostIds.h"

#include "varn/NameIdTable.h"
#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
// Failed checks name the navigation graph's unit, which owns the table.
constexpr const char* REPORT_SOURCE = "engine/varn/graph/NavMeshCostIds";

NameIdTable<uint32_t>& CostTypes()
{
    // Never destroyed: cost types are looked up until the very end of the process.
    static NameIdTable<uint32_t>* types = new NameIdTable<uint32_t>();
    return *types;
}
} // namespace

uint32_t NavMeshCostIds::GetTypeId(const UtfString& name)
{
    uint32_t id = 0;
    if (!CostTypes().GetOrAdd(name, MAX_TYPES, id))
        ReportFailedCheck("ms_typeCount < 32", REPORT_SOURCE, __LINE__);
    return id;
}

uint32_t NavMeshCostIds::FindTypeId(const UtfString& name)
{
    uint32_t id = 0;
    CostTypes().Find(name, id);
    return id;
}

bool NavMeshCostIds::IsRegistered(const UtfString& name)
{
    uint32_t id = 0;
    return CostTypes().Find(name, id);
}

uint32_t NavMeshCostIds::GetTypeCount()
{
    return CostTypes().GetCount();
}

const UtfString& NavMeshCostIds::GetTypeName(uint32_t id)
{
    const UtfString* name = CostTypes().FindName(id);
    if (name == nullptr)
    {
        ReportFailedCheck("it != ms_typeNames.end()", REPORT_SOURCE, __LINE__);
        static const UtfString empty;
        return empty;
    }
    return *name;
}
} // namespace Varn
