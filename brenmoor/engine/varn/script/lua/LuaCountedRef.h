#pragma once
// Counted objects handed to scripts.
//
// A state machine, a state or a timer that a script receives is pushed as a
// counted reference (an IntrusivePtr inside the Lua value), never as a bare
// pointer: a script may keep what it was given in a table or an upvalue
// long after its owner let it go, and the object then lives on, detached,
// until the script's value is collected. luabind finds the object inside
// through get_pointer; include this header in every source that pushes or
// returns such a reference to Lua.
#include "varn/RefCounter.h"

namespace Varn
{
template <class T>
T* get_pointer(const IntrusivePtr<T>& pointer) noexcept
{
    return pointer.get();
}

// The reference a script holds of the object (null stays null: nil).
template <class T>
IntrusivePtr<T> ScriptRef(T* object) noexcept
{
    return IntrusivePtr<T>(object);
}
} // namespace Varn
