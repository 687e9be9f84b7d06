// The script record's Lua class "LuaComp".
#include "tarvik/gameplay/lua/LuaInstance.h"

#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/lua/LuaCountedRef.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace Tarvik
{
namespace
{
// The script sees no result: a skeleton to listen to is the entity's own
// business.
void LuaCompCreateSkeletonListener(LuaInstance& instance, const Varn::UtfString& function)
{
    instance.CreateSkeletonListener(function);
}

// The handle answers a Lua error once the script record is gone.
Varn::IntrusivePtr<Varn::LuaDatabaseHandle> LuaCompGetData(LuaInstance& instance)
{
    return instance.GetDatabase().GetScriptHandle();
}
} // namespace

void RegisterLuaComp(lua_State* state)
{
    if (state == nullptr)
        return;
    luabind::class_<LuaInstance> type = BeginScriptClass<LuaInstance>("LuaComp");
    type.def("CreateStateMachine",
             static_cast<Varn::LuaStateMachine* (LuaInstance::*)()>(&LuaInstance::CreateStateMachine));
    type.def("CreateStateMachine",
             static_cast<Varn::LuaStateMachine* (LuaInstance::*)(const luabind::object&)>(
                 &LuaInstance::CreateStateMachine));
    type.def("CreateSequence",
             static_cast<Varn::LuaTimer* (LuaInstance::*)(bool, float)>(&LuaInstance::CreateSequence));
    type.def("CreateSequence",
             static_cast<Varn::LuaTimer* (LuaInstance::*)(bool, float, const luabind::object&)>(
                 &LuaInstance::CreateSequence));
    type.def("CreateSkeletonListener", &LuaCompCreateSkeletonListener);
    type.def("DestroySkeletonListener", &LuaInstance::DestroySkeletonListener);
    type.def("GetData", &LuaCompGetData);
    AddScriptClass(state, type);
}
} // namespace Tarvik
