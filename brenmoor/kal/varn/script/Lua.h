#pragma once
// The engine's Lua state: one LuaJIT interpreter joined to the engine.
//
// Every state gets the standard libraries (without the parts that reach the
// shell, files, native code or the JIT compiler: scripts may come from
// downloaded scenarios), luabind, the globals "Assert", "RandFloat",
// "RandInt" and "ShutdownApp", and the engine's error reports. Every error
// status Lua returns to the engine is reported once, through CheckResult.
//
// A state is a sandbox: its heap has a memory budget, every call the engine
// makes into it has a time budget, and recursion through C functions or
// nested coroutines ends in a Lua error before the thread's stack runs out.
// Past a budget the call fails with a logged error and the state stays
// usable. The C functions that can run long without a Lua instruction (the
// string searches, table.sort) look at the clock themselves; the finalizers
// scripts give luabind objects (__finalize) run after the collection, inside
// the engine's call and its budget, never from the collector, and not at all
// once the state closes. A state's error reports reach the log at a bounded
// pace.
//
// This header stays light: luabind's own headers are included only by the
// sources that bind or call through it.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <luabind/lua_state_fwd.hpp>
#include <luabind/object_fwd.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Varn
{
class MemoryStream;
struct LuaSandbox;
class SeekableStream;

class Lua : public RefCounter
{
public:
    // Creates the state, opens the libraries and luabind, installs the error
    // hooks and registers the globals. GetState() is null when LuaJIT gave no
    // state; every operation then fails with status 4 (LUA_ERRMEM).
    Lua();
    ~Lua() override;

    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    lua_State* GetState() const noexcept { return m_state; }

    // Generous for the game's own scripts; a scenario's scripts get less.
    static constexpr size_t DEFAULT_MEMORY_BUDGET = size_t(512) << 20;
    static constexpr uint32_t DEFAULT_TIME_BUDGET_MS = 5000;

    // The most bytes the state's heap may hold; an allocation past it fails
    // with Lua's memory error. The engine's own report of that error may go
    // a little past it.
    void SetMemoryBudget(size_t bytes);
    size_t GetMemoryUsed() const;
    // How long one call into the state may run, in milliseconds. 0 turns the
    // budget off and lets LuaJIT compile traces again: compiled loops never
    // see the check that ends an overlong call.
    void SetTimeBudget(uint32_t milliseconds);

    // Gives a call into the state made through luabind (call_function, a
    // luabind object called from C++) the state's time budget. Compile, Run
    // and LoadChunk set up their own.
    class TimedCall
    {
    public:
        explicit TimedCall(lua_State* state);
        ~TimedCall();
        TimedCall(const TimedCall&) = delete;
        TimedCall& operator=(const TimedCall&) = delete;

    private:
        LuaSandbox* m_sandbox;
    };

    // Compiles the whole source stream (read from position 0) to bytecode with
    // debug information, appends it to output and loads it back. Returns the
    // status of the last load (0 on success), or the first failing status.
    // Like every call into the state, it leaves the stack as it found it.
    int32_t Compile(SeekableStream& source, MemoryStream& output, IdString chunkId);
    // Loads the chunk (source or bytecode) and calls it without arguments.
    // Returns the load status when the load failed, else the call status.
    int32_t Run(MemoryStream& chunk, IdString chunkId);
    // Loads the chunk and calls it for one result, which output refers to
    // afterwards (typically the chunk's table). On any failure output is the
    // empty object (no state). Returns output.
    luabind::object& LoadChunk(luabind::object& output, MemoryStream& chunk, IdString chunkId);

    // The single reporting point of Lua status codes: 0 is returned at once;
    // any other status is reported by the flags show_assert_dialog,
    // show_crash_dialog and enable_logs, then returned unchanged. The error
    // value at the top of the stack stays there.
    static int32_t CheckResult(lua_State* state, int32_t status);
    // debug.traceback() of the state; empty when there is no such function or
    // it fails or gives no string.
    static UtfString GetTraceback(lua_State* state);

    // lua_dump writer into a MemoryStream: 0 when all count bytes were written.
    static int DumpWriter(lua_State* state, const void* bytes, std::size_t count, void* output);
    // Message handler of the protected calls luabind makes (calls of Lua
    // functions through luabind objects and call_function): reports through
    // OnError and returns the error value, which luabind hands to the caller
    // as a luabind::error.
    static int ErrorHandler(lua_State* state);
    // Pushes ErrorHandler as the message handler of a lua_pcall. The C
    // function is made once per state and kept (lua_pushcfunction makes a
    // new closure every time, garbage for calls made every frame); the first
    // push allocates, so push it inside a protected call.
    static void PushErrorHandler(lua_State* state);
    // lua_cpcall without its garbage: runs body as a protected call with data
    // as its one argument (a light userdata), drops what it returns and gives
    // the status, with the error value on top when it failed. The body's C
    // function is made on its first call in the state and kept.
    static int32_t ProtectedCall(lua_State* state, int (*body)(lua_State*), void* data);
    // An error of a Lua function called through luabind: logs the chunk, the
    // error and the traceback (and shows them in the developer box when
    // show_crash_dialog is on). A script's error never ends the program.
    static void OnError(lua_State* state);
    // A Lua value that a bound function cannot take as the native type it
    // needs: logs the chunk and the type's name (and shows them in the
    // developer box when show_crash_dialog is on).
    static void OnCastFailed(lua_State* state, const char* typeName);

    // The globals' C++ side.
    static float RandFloat(float a, float b);
    static int32_t RandInt(int32_t a, int32_t b);
    static int32_t ShutdownApp();

    // The chunk last compiled, run or loaded by any state; error reports and
    // the developer box name it. Written whole by every Compile, Run and
    // LoadChunk, on any thread (states on several threads share it); never
    // reset.
    static std::atomic<IdString> ms_currentChunkId;

private:
    lua_State* m_state;
    LuaSandbox* m_sandbox;
};
} // namespace Varn
