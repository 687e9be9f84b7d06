#pragma once
// The function names entity scripts registered with the script bridge
// (LuaManager::RegisterHandler) and the script objects they are called on.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <cstdint>

namespace Tarvik
{
// One registered function name of an entity and the script object it is
// called on.
struct LuaHandler
{
    Varn::UtfString m_name;
    Varn::LuaObjectRef m_ref;
    // The script had no function of that name when it was last dispatched;
    // reported once, until the name is registered again.
    bool m_missingReported = false;
};

// An entity's handlers, sorted by name (bytes compared as unsigned, a name
// before every longer name it begins).
struct LuaEntityHandlers
{
    uint32_t m_entity;
    // When the record was made: a global dispatch does not visit the records
    // made while it runs.
    uint64_t m_serial;
    Varn::Vector<LuaHandler> m_handlers;
};
} // namespace Tarvik
