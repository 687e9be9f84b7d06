#include "tarvik/gameplay/LuaMsgs.h"

#include "tarvik/gameplay/LuaClassBinding.h"

namespace Tarvik
{
namespace
{
template <class T>
luabind::class_<T> MessageClass()
{
    return ScriptClass<T>(T::GetStaticTypeName());
}

template <class T>
void RegisterBare(Varn::Lua& lua)
{
    luabind::class_<T> type = MessageClass<T>();
    RegisterScriptClass(lua, type);
}

template <class T, class Getter>
void RegisterOneGetter(Varn::Lua& lua, const char* name, Getter getter)
{
    luabind::class_<T> type = MessageClass<T>();
    type.def(name, getter);
    RegisterScriptClass(lua, type);
}

// The five getters of the two path-blocked-by-a-fence messages, taking the
// message class itself (Lua sees no base class).
template <class T>
uint32_t FirstTowerId(const T& message)
{
    return message.GetFirstTowerId();
}
template <class T>
uint32_t SecondTowerId(const T& message)
{
    return message.GetSecondTowerId();
}
template <class T>
int32_t FenceX(const T& message)
{
    return message.GetX();
}
template <class T>
int32_t FenceY(const T& message)
{
    return message.GetY();
}
template <class T>
int32_t FenceZ(const T& message)
{
    return message.GetZ();
}

template <class T>
void RegisterFenceMessage(Varn::Lua& lua)
{
    luabind::class_<T> type = MessageClass<T>();
    type.def("GetFirstTowerId", &FirstTowerId<T>)
        .def("GetSecondTowerId", &SecondTowerId<T>)
        .def("GetX", &FenceX<T>)
        .def("GetY", &FenceY<T>)
        .def("GetZ", &FenceZ<T>);
    RegisterScriptClass(lua, type);
}

luabind::object StoredObject(const LuaGlobalMsg& message)
{
    return message.GetObject();
}
} // namespace

void CameraAnimationEndedMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<CameraAnimationEndedMsg>(lua, "GetNodeAnimationName",
                                               &CameraAnimationEndedMsg::GetNodeAnimationName);
}

void CameraSplineEndedMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<CameraSplineEndedMsg>(lua, "GetSplineName", &CameraSplineEndedMsg::GetSplineName);
}

void DialogEndMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<DialogEndMsg>(lua, "GetDialogId", &DialogEndMsg::GetDialogId);
}

void HudControlsClosedMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterBare<HudControlsClosedMsg>(lua);
}

void InputMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<InputMsg>(lua, "GetInput", &InputMsg::GetInput);
}

void LuaEntityMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<LuaEntityMsg> type = MessageClass<LuaEntityMsg>();
    type.def("GetMsgName", &LuaEntityMsg::GetMsgName).def("GetEntityId", &LuaEntityMsg::GetEntityId);
    RegisterScriptClass(lua, type);
}

void LuaGlobalMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<LuaGlobalMsg> type = MessageClass<LuaGlobalMsg>();
    type.def("GetMsgName", &LuaGlobalMsg::GetMsgName).def("GetObject", &StoredObject);
    RegisterScriptClass(lua, type);
}

void PathBlockedLaserFenceMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterFenceMessage<PathBlockedLaserFenceMsg>(lua);
}

void PathBlockedForcedLaserFenceMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterFenceMessage<PathBlockedForcedLaserFenceMsg>(lua);
}

void PathBlockedTowerMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<PathBlockedTowerMsg>(lua, "GetTowerId", &PathBlockedTowerMsg::GetTowerId);
}

void PathLengthMsg::RegisterLua(Varn::Lua& lua)
{
    luabind::class_<PathLengthMsg> type = MessageClass<PathLengthMsg>();
    type.def("GetPathName", &PathLengthMsg::GetPathName).def("GetLength", &PathLengthMsg::GetLength);
    RegisterScriptClass(lua, type);
}

void PlayerAttakersEscapeMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterBare<PlayerAttakersEscapeMsg>(lua);
}

void PathBlockedChunksMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterBare<PathBlockedChunksMsg>(lua);
}

void TowerInDangerMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterBare<TowerInDangerMsg>(lua);
}

void TowerBuildNoMoneyMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<TowerBuildNoMoneyMsg>(lua, "GetPlayerId", &TowerBuildNoMoneyMsg::GetPlayerId);
}

void WaveEndedMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<WaveEndedMsg>(lua, "GetWaveName", &WaveEndedMsg::GetWaveName);
}

void WaveStartedMsg::RegisterLua(Varn::Lua& lua)
{
    RegisterOneGetter<WaveStartedMsg>(lua, "GetWaveName", &WaveStartedMsg::GetWaveName);
}
} // namespace Tarvik
