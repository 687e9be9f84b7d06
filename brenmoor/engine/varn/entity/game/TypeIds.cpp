#include "varn/entity/game/TypeIds.h"

#include "varn/HashString.h"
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
    uint32_t id = INVALID_ID;
    if (!Types().GetOrAdd(name, MAX_TYPES, id))
    {
        if (Varn::enable_logs)
        {
            Varn::UtfString message("ms_typeCount < 64: too many unit types, type ignored: ");
            message += name;
            Varn::Log(message.c_str(), REPORT_SOURCE, 57);
        }
        return INVALID_ID;
    }
    return id;
}

uint64_t TypeIds::GetMask(const Varn::UtfString& name)
{
    const uint32_t id = GetId(name);
    return id < MAX_TYPES ? uint64_t(1) << id : 0;
}

uint64_t TypeIds::GetMaskOfHash(uint32_t hash)
{
    for (uint32_t id = 0; id < GetTypeCount() && id < MAX_TYPES; ++id)
        if (HashString(GetName(id).c_str()) == hash)
            return uint64_t(1) << id;
    return 0;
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
        if (Varn::enable_logs)
            Varn::Log(Varn::UtfString::Format("it != ms_typeNames.end(): no unit type %u", id).c_str(),
                      REPORT_SOURCE, 76);
        static const Varn::UtfString empty;
        return empty;
    }
    return *name;
}

Varn::UtfString TypeIds::MaskToText(uint64_t mask)
{
    Varn::UtfString text;
    for (uint32_t id = 0; mask != 0; ++id, mask >>= 1)
    {
        if ((mask & 1u) == 0)
            continue;
        const Varn::UtfString& name = GetName(id);
        if (name.empty())
            continue;
        if (!text.empty())
            text += "|";
        text += name;
    }
    return text;
}

Varn::UtfString TypeIds::ListToText(const Varn::Vector<uint32_t>& ids)
{
    Varn::UtfString text;
    for (const uint32_t id : ids)
    {
        const Varn::UtfString& name = GetName(id);
        if (name.empty())
            continue;
        if (!text.empty())
            text += "|";
        text += name;
    }
    return text;
}
} // namespace Tarvik
