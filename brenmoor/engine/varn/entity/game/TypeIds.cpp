#include "varn/entity/game/TypeIds.h"

#include "varn/NameIdTable.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
namespace
{
// Failed checks name the game's unit, which owns the table.
constexpr const char* REPORT_SOURCE = "tarvik/gameplay/TypeIds";

Varn::NameIdTable<uint32_t>& Types()
{
    // Never destroyed: type names are looked up until the very end of the process.
    static Varn::NameIdTable<uint32_t>* types = new Varn::NameIdTable<uint32_t>();
    return *types;
}
} // namespace

uint32_t TypeIds::GetId(const Varn::UtfString& name)
{
    uint32_t id = 0;
    if (!Types().GetOrAdd(name, MAX_TYPES, id))
        Varn::ReportFailedCheck("ms_typeCount < 64", REPORT_SOURCE, 57);
    return id;
}

bool TypeIds::IsRegistered(const Varn::UtfString& name)
{
    uint32_t id = 0;
    return Types().Find(name, id);
}

uint32_t TypeIds::GetTypeCount()
{
    return Types().GetCount();
}

const Varn::UtfString& TypeIds::GetName(uint32_t id)
{
    const Varn::UtfString* name = Types().FindName(id);
    if (name == nullptr)
    {
        Varn::ReportFailedCheck("it != ms_typeNames.end()", REPORT_SOURCE, 76);
        static const Varn::UtfString empty;
        return empty;
    }
    return *name;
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
