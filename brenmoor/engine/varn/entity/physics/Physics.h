#pragma once
// The physics layer's collision groups: every group has a name in data files
// and a small id (0 to 31, a row of the collision matrix) in memory. A group
// exists as soon as some data names it; ids are handed out in first-use order.
//
// Physics materials are named too: a material's id is the IdString of its
// name, and text data name materials while memory and binary streams keep the
// id. Only the group and material name tables live here yet; the rest of the
// physics facade (and the material file's reader) comes with the physics
// subsystem.
#include "varn/UtfString.h"

#include <cstdint>
#include <shared_mutex>

namespace Varn
{
class Physics
{
public:
    // The collision matrix has this many rows.
    static constexpr uint32_t MAX_COLLISION_GROUPS = 32;

    // The id of the group name, registering the name under the next id when it
    // is new (two names with the same hash share one id). When all ids are
    // taken a new name is logged as an error and answers group 0.
    static uint8_t GroupIdFromName(const UtfString& name);
    // The name of the group id; the empty text for an id without a name (which
    // is then kept in the table with the empty text).
    static const UtfString& GroupNameFromId(uint8_t id);

    // Records a loaded physics material under the IdString of its name (what
    // the reader of the material file does for each material it reads).
    static void RegisterMaterialName(const UtfString& name);
    // The IdString of the name when a material of that id is recorded, else
    // the empty id 0.
    static uint32_t MaterialIdFromName(const UtfString& name);
    // The name of a recorded material; for any other id the table records the
    // id with the empty name, which is returned.
    static const UtfString& MaterialNameFromId(uint32_t id);

    // The scene's write lock: held while a change that the scene's queries
    // must not see halfway is made (the navigation grid loading its graph).
    void LockWrite() { m_sceneLock.lock(); }
    void UnlockWrite() { m_sceneLock.unlock(); }

private:
    std::shared_mutex m_sceneLock;
};
} // namespace Varn
