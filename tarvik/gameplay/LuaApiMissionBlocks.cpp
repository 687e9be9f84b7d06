// The Lua classes of the scripted mission-flow blocks, and the input and
// formation constants their scripts test.
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/Observer.h"

#include "varn/script/lua/LuaCountedRef.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <string>

namespace Tarvik
{
namespace
{
// "class Tarvik::<run-time type name>:<address>".
template <class T>
Varn::UtfString MissionBlockText(const T& block)
{
    const std::string name = std::string("Tarvik::") + block.GetTypeName();
    return ClassObjectText(name.c_str(), &block);
}

template <class T>
void MissionBlockSetFinished(T& block)
{
    block.SetFinished();
}

// Machines and sequences reach scripts as counted references: a script that
// keeps one after its block went holds a detached object, not freed memory.
template <class T>
Varn::IntrusivePtr<Varn::LuaStateMachine> MissionBlockCreateStateMachine(T& block)
{
    return Varn::ScriptRef(block.CreateStateMachine());
}

template <class T>
Varn::IntrusivePtr<Varn::LuaTimer> MissionBlockCreateSequence(T& block)
{
    return Varn::ScriptRef(block.CreateSequence());
}

template <class T>
Varn::IntrusivePtr<Varn::LuaTimer> MissionBlockCreateLoopSequence(T& block, bool loop)
{
    return Varn::ScriptRef(block.CreateSequence(loop));
}

template <class T>
Varn::IntrusivePtr<Varn::LuaTimer> MissionBlockCreateDelayedLoopSequence(T& block, bool loop, float loopDelay)
{
    return Varn::ScriptRef(block.CreateSequence(loop, loopDelay));
}

// The handle answers a Lua error once the block is gone.
template <class T>
Varn::IntrusivePtr<Varn::LuaDatabaseHandle> MissionBlockGetData(T& block)
{
    return block.GetData().GetScriptHandle();
}

template <class T>
void MissionBlockRegisterHandler(T& block, const Varn::UtfString& name)
{
    block.RegisterScriptHandler(name);
}

template <class T>
void MissionBlockUnregisterHandler(T& block, const Varn::UtfString& name)
{
    block.UnregisterScriptHandler(name);
}

template <class T>
luabind::class_<T> MissionBlockClass(const char* name, bool canFinish)
{
    luabind::class_<T> type(name);
    type.def("__tostring", &MissionBlockText<T>);
    if (canFinish)
        type.def("SetFinished", &MissionBlockSetFinished<T>);
    type.def("CreateStateMachine", &MissionBlockCreateStateMachine<T>);
    type.def("CreateSequence", &MissionBlockCreateSequence<T>);
    type.def("CreateSequence", &MissionBlockCreateLoopSequence<T>);
    type.def("CreateSequence", &MissionBlockCreateDelayedLoopSequence<T>);
    type.def("GetData", &MissionBlockGetData<T>);
    type.def("RegisterHandler", &MissionBlockRegisterHandler<T>);
    type.def("UnregisterHandler", &MissionBlockUnregisterHandler<T>);
    return type;
}

template <class T>
void AddMissionBlockClass(lua_State* state, const char* name, bool canFinish)
{
    luabind::class_<T> type = MissionBlockClass<T>(name, canFinish);
    AddScriptClass(state, type);
}
} // namespace

namespace LuaApi
{
void RegisterMissionBlockClasses(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    AddMissionBlockClass<MissionStart>(state, "MissionStart", true);
    AddMissionBlockClass<MissionEnd>(state, "MissionEnd", true);
    AddMissionBlockClass<Observer>(state, "Observer", true);
    const struct
    {
        const char* name;
        GameInputCode code;
    } inputs[] = {{"INPUT_SHOOT", INPUT_SHOOT},
                  {"INPUT_BUILD", INPUT_BUILD},
                  {"INPUT_CHARGE", INPUT_CHARGE},
                  {"INPUT_SPECIAL", INPUT_SPECIAL},
                  {"INPUT_SWITCH", INPUT_SWITCH},
                  {"INPUT_CANCEL", INPUT_CANCEL},
                  {"INPUT_WAVE", INPUT_WAVE},
                  {"INPUT_PAUSE", INPUT_PAUSE},
                  {"INPUT_WEAPON_1", INPUT_WEAPON_1},
                  {"INPUT_WEAPON_2", INPUT_WEAPON_2},
                  {"INPUT_WEAPON_3", INPUT_WEAPON_3},
                  {"INPUT_WEAPON_4", INPUT_WEAPON_4},
                  {"INPUT_MOVE_RIGHT", INPUT_MOVE_RIGHT},
                  // Spelled so in the scripts' interface.
                  {"INPUT_MOVE_LIGHT", INPUT_MOVE_LEFT},
                  {"INPUT_MOVE_UP", INPUT_MOVE_UP},
                  {"INPUT_MOVE_DOWN", INPUT_MOVE_DOWN},
                  {"INPUT_MINIMAP", INPUT_MINIMAP},
                  {"INPUT_NEXT_WEAPON", INPUT_NEXT_WEAPON},
                  {"INPUT_PREV_WEAPON", INPUT_PREV_WEAPON}};
    for (const auto& input : inputs)
        SetGlobalNumber(state, input.name, static_cast<lua_Number>(input.code));
    SetGlobalString(state, "NO_FORMATION", NO_FORMATION.c_str());
    AddMissionBlockClass<Intermission>(state, "Intermission", false);
    AddMissionBlockClass<IntermissionSurvival>(state, "IntermissionSurvival", false);
}
} // namespace LuaApi
} // namespace Tarvik
