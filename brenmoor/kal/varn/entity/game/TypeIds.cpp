#include "varn/entity/game/TypeIds.h"

#include "varn/HashString.h"
#include "varn/base/Errors.h"

#include <mutex>

namespace Tarvik
{
namespace
{
// Failed checks name the game's unit, which owns the table.
constexpr const char* REPORT_SOURCE = "tarvik/gameplay/TypeIds";

struct TypeTables
{
    std::mutex mutex;
    Varn::Map<uint32_t, uint32_t> typeIds;
    Varn::Map<uint32_t, Varn::UtfString> typeNames;
    uint32_t typeCount = 0;
};

TypeTables& Tables()
{
    // Never destroyed: type names are looked up until the very end of the process.
    static TypeTables* tables = new TypeTables();
    return *tables;
}
} // namespace

uint32_t TypeIds::GetId(const Varn::UtfString& name)
{
    TypeTables& tables = Tables();
    const uint32_t hash = HashString(name.data(), name.size());
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto found = tables.typeIds.find(hash);
    if (found != tables.typeIds.end())
        return found->second;
    if (tables.typeCount >= MAX_TYPES)
        Varn::ReportFailedCheck("ms_typeCount < 64", REPORT_SOURCE, 57);
    const uint32_t id = tables.typeCount++;
    tables.typeNames.emplace(id, name);
    tables.typeIds.emplace(hash, id);
    return id;
}

bool TypeIds::IsRegistered(const Varn::UtfString& name)
{
    TypeTables& tables = Tables();
    const uint32_t hash = HashString(name.data(), name.size());
    std::lock_guard<std::mutex> lock(tables.mutex);
    return tables.typeIds.find(hash) != tables.typeIds.end();
}

uint32_t TypeIds::GetTypeCount()
{
    TypeTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    return tables.typeCount;
}

const Varn::UtfString& TypeIds::GetName(uint32_t id)
{
    TypeTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.typeNames.find(id);
    if (it == tables.typeNames.end())
    {
        Varn::ReportFailedCheck("it != ms_typeNames.end()", REPORT_SOURCE, 76);
        static const Varn::UtfString empty;
        return empty;
    }
    return it->second;
}

Varn::UtfString TypeIds::ListToText(const Varn::Vector<uint32_t>& ids)
{
    Varn::UtfString text;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i != 0)
            text += "|";
        text += GetName(ids[i]);
    }
    return text;
}
} // namespace Tarvik
