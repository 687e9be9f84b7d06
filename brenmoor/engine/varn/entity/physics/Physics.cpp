#include "varn/entity/physics/Physics.h"

#include "varn/IdString.h"
#include "varn/NameIdTable.h"
#include "varn/base/Errors.h"

#include <mutex>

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

struct MaterialNames
{
    std::mutex mutex;
    // Material id -> name; entries never move or go away.
    Map<uint32_t, UtfString> names;
};

MaterialNames& Materials()
{
    // Never destroyed, like the groups.
    static MaterialNames* materials = new MaterialNames();
    return *materials;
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

void Physics::RegisterMaterialName(const UtfString& name)
{
    const uint32_t id = IdString(name).GetValue();
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    materials.names[id] = name;
}

uint32_t Physics::MaterialIdFromName(const UtfString& name)
{
    const uint32_t id = IdString(name).GetValue();
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    return materials.names.find(id) != materials.names.end() ? id : 0;
}

const UtfString& Physics::MaterialNameFromId(uint32_t id)
{
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    // A map node stays where it is, so the reference outlives the lock.
    return materials.names[id];
}
} // namespace Varn
