#pragma once
// Timed calls of an owner script's functions (scripts call a timer a
// sequence).
//
// A script registers interrupts, each a time in seconds after the start and
// the name of a function of the owner's object, and starts the timer; the
// owner advances it once per simulation step. At most one interrupt fires
// per step, in the first step whose time has passed it. A looping timer waits
// for its pause after the last interrupt and starts over.
//
// The owner keeps the timer by a counted reference, and so does every Lua
// value that a script was handed of it (LuaCountedRef.h); the owner detaches
// it when it lets it go (Detach).
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <luabind/lua_state_fwd.hpp>

#include <cstdint>

namespace Varn
{
class LuaTimer : public RefCounter
{
public:
    struct Interrupt
    {
        float m_time = 0.0f;
        UtfString m_function;
    };

    // Stopped, without interrupts, no loop.
    explicit LuaTimer(const LuaObjectRef& script);
    ~LuaTimer() override;

    LuaTimer(const LuaTimer&) = delete;
    LuaTimer& operator=(const LuaTimer&) = delete;

    void SetLoop(bool loop) { m_loop = loop; }
    void SetLoopDelay(float seconds) { m_loopDelay = seconds; }

    // Keeps the interrupts sorted by time, equal times in the order they came.
    // The position of the next interrupt stays as it is.
    void RegisterInterrupt(float time, const UtfString& function);
    void Start() { m_running = true; }
    // Keeps time and position: Start resumes.
    void Stop() { m_running = false; }
    // Back to the start; running or not, and a pause, stay as they are.
    void Reset();
    void ResetAndStop();

    // One step: during a pause only the pause counts down; otherwise the
    // time advances and the next interrupt fires once the time is past it.
    // A step after the last interrupt starts a looping timer over.
    void Update(float dt);

    // Called by the owner as it lets the timer go: the timer lets go of the
    // owner's object. A script keeps its timer in the very object the timer
    // calls, and the registry reference to that object would otherwise keep
    // both alive for the life of the Lua state. The timer stays usable from
    // Lua and calls nothing.
    void Detach();
    // Pushes the value the timer's interrupts receive: made on the first call
    // and handed to every later one until the timer is detached, so that an
    // interrupt every step makes no new Lua value (and no garbage) of it.
    void PushValue(lua_State* state);

    // The class "LuaTimer" in the state's global table, without constructor.
    static void RegisterLua(lua_State* state);

    Vector<Interrupt> m_interrupts;
    uint32_t m_nextInterrupt = 0;
    float m_loopDelay = 0.0f;
    float m_delay = 0.0f;
    bool m_running = false;
    bool m_loop = false;
    float m_time = 0.0f;
    LuaObjectRef m_script;

private:
    bool m_detached = false;
    luabind::object m_value;
};
} // namespace Varn
