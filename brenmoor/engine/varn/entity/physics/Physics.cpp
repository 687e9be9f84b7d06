#include "varn/entity/physics/Physics.h"

#include "varn/NameIdTable.h"
#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
NameIdTable<uint8_t>& Groups()
{
    // Never destroyed: groups are looked up until the very end of the process.
    static NameIdTable<uint8_t>* groups = new NameIdTable<uint8_t>();
    return *groups;
}
} // namespace

uint8_t Physics::GroupIdFromName(const UtfString& name)
{
    uint8_t id = 0;
    if (!Groups().GetOrAdd(name, MAX_COLLISION_GROUPS, id) && enable_logs)
    {
        UtfString message("Error : Too many collision groups, group not registered: ");
        message += name;
        Log(message.c_str(), VARN_SOURCE, __LINE__);
    }
    return id;
}

const UtfString& Physics::GroupNameFromId(uint8_t id)
{
    static const UtfString empty;
    const UtfString* name = Groups().FindName(id);
    return name != nullptr ? *name : empty;
}
} // namespace Varn
