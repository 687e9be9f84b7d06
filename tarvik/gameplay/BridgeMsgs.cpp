#include "tarvik/gameplay/BridgeMsgs.h"

#include "tarvik/gameplay/LuaBindingSupport.h"
#include "varn/math/MathUtils.h"

namespace Tarvik
{
namespace
{
// The class under its registered type name (or another Lua name), with
// "__tostring" first; the caller adds the getters in their order.
template <class T>
luabind::class_<T> MessageClass(const char* luaName)
{
    return BeginScriptClass<T>(luaName);
}

template <class T>
void Finish(Varn::Lua& lua, luabind::class_<T>& type)
{
    AddScriptClass(lua.GetState(), type);
}
} // namespace

TARVIK_DEFINE_MSG_LUA(ActivateActiveArmorMsg, TARVIK_ACTIVATE_ACTIVE_ARMOR_FIELDS)
TARVIK_DEFINE_MSG_LUA(AttachCargoMsg, TARVIK_ATTACH_CARGO_FIELDS)
TARVIK_DEFINE_MSG_LUA(HealReceiveMsg, TARVIK_HEAL_RECEIVE_FIELDS)
TARVIK_DEFINE_MSG_LUA(TowerConnectedMsg, TARVIK_TOWER_CONNECTED_FIELDS)
TARVIK_DEFINE_MSG_LUA(TowerDisconnectedMsg, TARVIK_TOWER_DISCONNECTED_FIELDS)

TARVIK_DEFINE_MSG_LUA(TowerSelectorEventMsg, TARVIK_TOWER_SELECTOR_EVENT_FIELDS)
TARVIK_DEFINE_MSG_LUA(TriggerMsg, TARVIK_TRIGGER_FIELDS)

int32_t PathBossDataMsg::GetBossDistance() const
{
    // A float-to-int conversion out of range (or of NaN) has no defined
    // result; the distance comes from the movement data.
    return Varn::Math::TruncateToInt32(m_bossDistance);
}

void PathBossDataMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<PathBossDataMsg> type = MessageClass<PathBossDataMsg>("PathBossDataMsg");
    type.def("GetEntityId", &PathBossDataMsg::GetEntityId)
        .def("GetAngle", &PathBossDataMsg::GetAngle)
        .def("GetDistance", &PathBossDataMsg::GetDistance)
        .def("GetDirection", &PathBossDataMsg::GetDirection)
        .def("GetBossDistance", &PathBossDataMsg::GetBossDistance)
        .def("GetUpdateType", &PathBossDataMsg::GetUpdateType);
    Finish(lua, type);
}

void TurretMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<TurretMsg> type = MessageClass<TurretMsg>("TurretMsg");
    type.def("GetEntityId", &TurretMsg::GetEntityId)
        .def("GetTurretStatus", &TurretMsg::GetTurretStatus)
        .def("GetTargetId", &TurretMsg::GetTargetId)
        .def("GetTurretName", &TurretMsg::GetTurretName);
    Finish(lua, type);
}

void TurretResetMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<TurretResetMsg> type = MessageClass<TurretResetMsg>("TurretResetMsg");
    type.def("GetEntityId", &TurretResetMsg::GetEntityId)
        .def("GetTurretName", &TurretResetMsg::GetTurretName);
    Finish(lua, type);
}

void DestroyMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<DestroyMsg> type = MessageClass<DestroyMsg>("RequestDestroyMsg");
    type.def("GetEntityId", &DestroyMsg::GetEntityId)
        .def("GetDamageType", &DestroyMsg::GetDamageType)
        .def("GetDamagePercentage", &DestroyMsg::GetDamagePercentage);
    Finish(lua, type);
}

void DamageMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<DamageMsg> type = MessageClass<DamageMsg>("DamageMsg");
    type.def("GetEntityId", &DamageMsg::GetEntityId)
        .def("GetDamageValue", &DamageMsg::GetDamageValue)
        .def("GetDamageType", &DamageMsg::GetDamageType)
        .def("GetType", &DamageMsg::GetType);
    Finish(lua, type);
}

void DestructionLevelChangedMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<DestructionLevelChangedMsg> type =
        MessageClass<DestructionLevelChangedMsg>("DestructionLevelChangedMsg");
    type.def("GetEntityId", &DestructionLevelChangedMsg::GetEntityId)
        .def("GetDestructionLevelName", &DestructionLevelChangedMsg::GetDestructionLevelName);
    Finish(lua, type);
}
} // namespace Tarvik
