#include "tarvik/gameplay/behaviour/BossMoverCommon.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Bezier.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <lua.hpp>
#include <luabind/object.hpp>

#include <cmath>
#include <string>
#include <unordered_map>

namespace Tarvik
{
BossMover::~BossMover()
{
    if (m_serial != 0)
        BossMovers::UnregisterLiveMover(this);
}

bool BossMover::Bind()
{
    if (m_script != nullptr)
        return true;
    if (m_world == nullptr)
        return false;
    LuaInstance* record = m_world->FindLuaInstance(m_entity);
    // Methods go into the script's table: a record whose script object is
    // not made yet is waited for like a missing one.
    if (record == nullptr || !record->HasScriptObject())
        return false;
    m_script = record;
    m_serial = BossMovers::RegisterLiveMover(this);
    if (!BindScriptMethodsGuarded(record->GetScriptRef().m_object) && Varn::enable_logs)
        Varn::Log((std::string("The ") + GetBossName() + "'s script methods could not be bound").c_str(),
                  VARN_SOURCE, __LINE__);
    m_node = m_world->GetNode(Varn::Entity(m_entity));
    OnBound(*record);
    return true;
}

MovementComp* BossMover::GetMovement() const
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        m_world != nullptr ? m_world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    return state ? state->Get<MovementComp>(Varn::Entity(m_entity)) : nullptr;
}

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

struct BossDebugRead
{
    const luabind::object* table;
    bool enabled;
};

// Inside a protected call: table.debug.enabled when it is a boolean.
int ReadBossDebugBody(lua_State* state)
{
    BossDebugRead& read = *static_cast<BossDebugRead*>(lua_touserdata(state, 1));
    read.table->push(state);
    if (!lua_istable(state, -1))
        return 0;
    lua_getfield(state, -1, "debug");
    if (!lua_istable(state, -1))
        return 0;
    lua_getfield(state, -1, "enabled");
    read.enabled = lua_isboolean(state, -1) && lua_toboolean(state, -1) != 0;
    return 0;
}
} // namespace

Varn::Math::Quaternion<float> Blend(const Varn::Math::Quaternion<float>& a,
                                    const Varn::Math::Quaternion<float>& b, float t)
{
    return Varn::Math::Quaternion<float>((1.0f - t) * a.w + t * b.w, (1.0f - t) * a.x + t * b.x,
                                         (1.0f - t) * a.y + t * b.y, (1.0f - t) * a.z + t * b.z);
}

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
    lua_State* state = table.interpreter();
    if (state == nullptr || !table.is_valid())
        return false;
    // Protected: the script's own lookups (its class's __index) may run.
    BossDebugRead read{&table, false};
    const int top = lua_gettop(state);
    const int status = Varn::Lua::ProtectedCall(state, &ReadBossDebugBody, &read);
    lua_settop(state, top);
    return status == 0 && read.enabled;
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
