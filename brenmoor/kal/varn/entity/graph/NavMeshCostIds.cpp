#include "varn/entity/graph/NavMeshCostIds.h"

#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"

#include <mutex>

namespace Varn
{
namespace
{
// Failed checks name the navigation graph's unit, which owns the table.
constexpr const char* REPORT_SOURCE = "engine/varn/graph/NavMeshCostIds";

struct CostTypeTables
{
    std::mutex mutex;
    // Name hash -> id.
    Map<uint32_t, uint32_t> typeIds;
    // Id -> name.
    Map<uint32_t, UtfString> typeNames;
    uint32_t typeCount = 0;
};

CostTypeTables& Tables()
{
    // Never destroyed: cost types are looked up until the very end of the process.
    static CostTypeTables* tables = new CostTypeTables();
    return *tables;
}
} // namespace

uint32_t NavMeshCostIds::GetTypeId(const UtfString& name)
{
    CostTypeTables& tables = Tables();
    const uint32_t hash = HashString(name.data(), name.size());
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto found = tables.typeIds.find(hash);
    if (found != tables.typeIds.end())
        return found->second;
    if (tables.typeCount >= MAX_TYPES)
        ReportFailedCheck("ms_typeCount < 32", REPORT_SOURCE, __LINE__);
    const uint32_t id = tables.typeCount++;
    tables.typeNames.emplace(id, name);
    tables.typeIds.emplace(hash, id);
    return id;
}

uint32_t NavMeshCostIds::FindTypeId(const UtfString& name)
{
    CostTypeTables& tables = Tables();
    const uint32_t hash = HashString(name.data(), name.size());
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto found = tables.typeIds.find(hash);
    return found != tables.typeIds.end() ? found->second : 0;
}

bool NavMeshCostIds::IsRegistered(const UtfString& name)
{
    CostTypeTables& tables = Tables();
    const uint32_t hash = HashString(name.data(), name.size());
    std::lock_guard<std::mutex> lock(tables.mutex);
    return tables.typeIds.find(hash) != tables.typeIds.end();
}

uint32_t NavMeshCostIds::GetTypeCount()
{
    CostTypeTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    return tables.typeCount;
}

const UtfString& NavMeshCostIds::GetTypeName(uint32_t id)
{
    CostTypeTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.typeNames.find(id);
    if (it == tables.typeNames.end())
    {
        ReportFailedCheck("it != ms_typeNames.end()", REPORT_SOURCE, __LINE__);
        static const UtfString empty;
        return empty;
    }
    return it->second;
}
} // namespace Varn
