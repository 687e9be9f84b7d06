#pragma once
// The parts of the game's Lua set-up that do not depend on the logic stage:
// the globals every gameplay script may use and the framework scripts.
#include "varn/UtfString.h"

namespace Varn
{
class Lua;
}

namespace Tarvik
{
namespace LuaApi
{
// A framework script is one whose resource name has a folder named
// "framework" below its top folder ("scripts/framework/x.lua").
bool IsFrameworkScript(const Varn::UtfString& name);
// Loads (waiting) and runs every framework script of the Lua script manager
// in the state, in the manager's order, named "@<resource name>". A script
// that fails is reported through the state's error report; the others
// still run.
void RunFrameworkScripts(Varn::Lua& lua);
// "GetLogicTime" (the logic clock in seconds) and "INVALID_ID" (the invalid
// entity id as the unsigned number 4294967295).
void BindClockAndInvalidId(Varn::Lua& lua);
// The classes of the scripted mission-flow blocks: MissionStart, MissionEnd,
// Observer (with the INPUT_ globals and NO_FORMATION), Intermission. Each
// wraps a block its script reaches under the kind's name; none can be made
// from Lua. Needs LuaStateMachine, LuaTimer and LuaDatabase bound first.
void RegisterMissionBlockClasses(Varn::Lua& lua);
} // namespace LuaApi
} // namespace Tarvik
