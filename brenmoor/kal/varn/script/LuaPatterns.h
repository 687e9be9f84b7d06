#pragma once
// string.find, string.match, string.gmatch and string.gsub for script
// states: Lua 5.1's patterns, matched by a matcher that looks at the call's
// time budget as it goes. LuaJIT's own matcher runs inside one C call, where no
// hook can stop a pattern that backtracks for ever.
struct lua_State;

namespace Varn
{
// Called every few thousand matching steps; raises a Lua error when the
// running call is out of time.
using LuaPatternCheck = void (*)(lua_State* state);

// Replaces the four functions in the string table of the state's globals.
void InstallLuaPatterns(lua_State* state, LuaPatternCheck check);

// table.sort for script states: Lua 5.1's quicksort, comparing through the
// same calls in the same order, with a look at the clock every few thousand
// comparisons. LuaJIT's own sort runs inside one C call, and a C function as
// the comparator runs no Lua instruction that a hook could see. Replaces
// sort in the table library of the state's globals.
void InstallLuaSort(lua_State* state, LuaPatternCheck check);
} // namespace Varn
