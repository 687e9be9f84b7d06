#pragma once
// The one way game code calls a script's handler with a game message: entity
// scripts (LuaManager) and mission-flow blocks (LuaChunk) alike.
//
// A handler's message is the game's object, valid while the handler runs: a
// routed message goes back to its router, an event record with its channel's
// copy. A script may keep the Lua object all the same (in a global, an
// upvalue, a coroutine), so once the handler has returned the object lets go
// of the message and answers every use with a Lua error.
#include "varn/UtfString.h"

#include <luabind/lua_state_fwd.hpp>

namespace Varn
{
class LuaObjectRef;
}

namespace Tarvik
{
// Pushes a message as the Lua object of its class (PushScriptMessage).
using ScriptMessagePush = void (*)(lua_State* state, const void* message);

// Calls object[name](object, message) in a protected call on the object's
// state, under the state's time budget and naming the script for the error
// reports; with no push, the function gets the object alone. With fallback,
// an object without the field gets the call in its "OnGlobalMsg". Any value
// under the name counts as the function: calling a number is the script's
// Lua error, reported with its traceback. False when nothing was there to
// call (nothing reported); true otherwise, also when the call failed.
bool CallScriptHandler(const Varn::LuaObjectRef& script, const Varn::UtfString& name, bool fallback,
                       ScriptMessagePush push, const void* message);
} // namespace Tarvik
