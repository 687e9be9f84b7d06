#include "varn/entity/physics/Physics.h"

#include "varn/Containers.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"

#include <mutex>

namespace Varn
{
namespace
{
struct GroupTables
{
    std::mutex mutex;
    // Name hash -> id.
    Map<uint32_t, uint8_t> ids;
    // Id -> name.
    Map<uint8_t, UtfString> names;
    uint32_t count = 0;
};

GroupTables& Tables()
{
    // Never destroyed: groups are looked up until the very end of the process.
    static GroupTables* tables = new GroupTables();
    return *tables;
}
} // namespace

uint8_t Physics::GroupIdFromName(const UtfString& name)
{
    GroupTables& tables = Tables();
    const uint32_t hash = HashString(name.c_str());
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto found = tables.ids.find(hash);
    if (found != tables.ids.end())
        return found->second;
    if (tables.count >= MAX_COLLISION_GROUPS)
    {
        if (enable_logs)
        {
            UtfString message("Error : Too many collision groups, group not registered: ");
            message += name;
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return 0;
    }
    const uint8_t id = static_cast<uint8_t>(tables.count++);
    tables.names[id] = name;
    tables.ids.emplace(hash, id);
    return id;
}

const UtfString& Physics::GroupNameFromId(uint8_t id)
{
    GroupTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    // Map nodes never move, so the reference stays valid after the lock.
    return tables.names[id];
}
} // namespace Varn
