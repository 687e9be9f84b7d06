#include "tarvik/gameplay/behaviour/BossMoverCommon.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "varn/math/Bezier.h"

#include <luabind/object.hpp>

#include <cmath>
#include <unordered_map>

namespace Tarvik
{
namespace BossMovers
{
namespace
{
// The movers whose functions may run, with the serial each got when it
// bound. Movers live and bind on the simulation thread only.
std::unordered_map<const void*, uint64_t>& LiveBossMovers()
{
    static std::unordered_map<const void*, uint64_t> live;
    return live;
}

uint64_t s_nextBossMoverSerial = 1;

// No argument after the table itself.
void PushNoBossArgument(lua_State*, void*) {}
} // namespace

float SignedAngle(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                  const Varn::Math::Vector3<float>& axis)
{
    const Varn::Math::Vector3<float> cross(from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z,
                                           from.x * to.y - from.y * to.x);
    const float angle = std::atan2(std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z),
                                   from.x * to.x + from.y * to.y + from.z * to.z);
    return cross.x * axis.x + cross.y * axis.y + cross.z * axis.z < 0.0f ? -angle : angle;
}

void BuildCurves(const SplineRecord& spline, Varn::Math::Bezier& curves)
{
    spline.BuildCurves(curves);
}

bool CallScriptFunction(LuaInstance& record, const char* name)
{
    const Varn::LuaObjectRef& script = record.GetScriptRef();
    if (!script.m_object.is_valid())
        return false;
    LuaManager::SetCurrentScriptEntity(record.GetEntityId());
    return script.CallFunction(Varn::UtfString(name), &PushNoBossArgument, nullptr) == 0;
}

bool ReadDebugEnabled(LuaInstance& record)
{
    const luabind::object& table = record.GetScriptRef().m_object;
    if (!table.is_valid() || luabind::type(table) != LUA_TTABLE)
        return false;
    // Raw reads: a metatable of the script cannot run here.
    const luabind::object debug = luabind::rawget(table, "debug");
    if (luabind::type(debug) != LUA_TTABLE)
        return false;
    const luabind::object enabled = luabind::rawget(debug, "enabled");
    if (luabind::type(enabled) != LUA_TBOOLEAN)
        return false;
    enabled.push(enabled.interpreter());
    const bool on = lua_toboolean(enabled.interpreter(), -1) != 0;
    lua_pop(enabled.interpreter(), 1);
    return on;
}

uint64_t RegisterLiveMover(const void* mover)
{
    const uint64_t serial = s_nextBossMoverSerial++;
    LiveBossMovers()[mover] = serial;
    return serial;
}

void UnregisterLiveMover(const void* mover)
{
    LiveBossMovers().erase(mover);
}

bool IsLiveMover(const void* mover, uint64_t serial)
{
    const auto found = LiveBossMovers().find(mover);
    return found != LiveBossMovers().end() && found->second == serial;
}
} // namespace BossMovers
} // namespace Tarvik
