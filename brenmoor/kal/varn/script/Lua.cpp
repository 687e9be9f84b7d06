#include "varn/script/Lua.h"

#include "varn/Allocator.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/LogLimiter.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/Streams.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/math/Random.h"
#include "varn/script/LuaPatterns.h"

#include <lua.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/error.hpp>
#include <luabind/function.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <mutex>

// The engine speaks the Lua 5.1 language of LuaJIT 2.1; luabind's headers
// adapt to whichever lua.h they see, so make sure it is LuaJIT's.
static_assert(LUA_VERSION_NUM == 501 && LUAJIT_VERSION_NUM >= 20100, "the engine's Lua is LuaJIT 2.1");

namespace Varn
{
std::atomic<IdString> Lua::ms_currentChunkId{IdString()};

namespace
{
// Reports of this unit name it the way the log names sources.
constexpr const char* LUA_SOURCE = "kal/varn/script/Lua";

// The "@name" under which a chunk is loaded, so that messages and tracebacks
// show the chunk's name followed by the line.
UtfString ChunkName(IdString id)
{
    UtfString name("@");
    name.append(id.GetString());
    return name;
}

// Appends the text of the error value at the top of the stack: strings and
// numbers as Lua writes them, anything else adds nothing. Nothing is pushed
// or allocated on the state: a report may be made outside any protected
// call, where an allocation could run a finalizer that fails.
void AppendErrorValue(lua_State* state, UtfString& text)
{
    if (state == nullptr || lua_gettop(state) == 0)
        return;
    if (lua_type(state, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* value = lua_tolstring(state, -1, &length);
        text.append(value, length);
    }
    else if (lua_type(state, -1) == LUA_TNUMBER)
    {
        char number[64];
        std::snprintf(number, sizeof(number), LUA_NUMBER_FMT, lua_tonumber(state, -1));
        text.append(number);
    }
}

// The texts for the status codes of Lua 5.1.
const char* KindText(int32_t status)
{
    switch (status)
    {
    case LUA_ERRSYNTAX:
        return " SyntaxError";
    case LUA_ERRMEM:
        return " Memory allocation error";
    case LUA_ERRERR:
        return " Error while handling error";
    default:
        return " Unknown error";
    }
}

// ---------------------------------------------------------------------------
// The sandbox around a state: its heap budget, the time budget of the call
// that runs, and the guard that keeps recursion through C functions off the
// end of the thread's stack.

// The engine's own report of an error may go this far past the memory
// budget, so that an error caused by the budget can still be reported.
constexpr size_t REPORT_RESERVE = size_t(1) << 20;
// Error reports of one state that reach the log in one second.
constexpr uint32_t ERROR_REPORTS_PER_SECOND = 100;
// Instructions between two looks at the clock.
constexpr int HOOK_INSTRUCTIONS = 1000;
// A call's budget starts at its first look at the clock, at most
// HOOK_INSTRUCTIONS instructions in: most of the engine's calls into a state
// (a handler, a state's step) end before that and never read the clock.
constexpr int64_t DEADLINE_AT_FIRST_LOOK = -1;
// Stack kept free below the deepest call a script may make: room for one
// more level of C frames (luabind's are large) and for raising the error.
#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t STACK_MARGIN = uintptr_t(256) << 10;
#else
constexpr uintptr_t STACK_MARGIN = uintptr_t(64) << 10;
#endif
} // namespace

struct LuaSandbox
{
    lua_State* state = nullptr;
    lua_Alloc allocate = nullptr;
    void* allocateContext = nullptr;
    size_t used = 0;
    size_t usedAfterCollect = 0;
    size_t budget = Lua::DEFAULT_MEMORY_BUDGET;
    bool reporting = false;
    // The engine collects: the protected call that runs the collection
    // needs a little memory, and a script's error report (a replaced
    // debug.traceback) may have used the whole reserve.
    bool collecting = false;
    // From the start of a call until its first Lua function runs: the pushes
    // of the function and its arguments (luabind's among them) happen outside
    // any protected call, where a failed allocation would end the process.
    bool preparing = false;
    uint32_t timeBudgetMs = Lua::DEFAULT_TIME_BUDGET_MS;
    // Steady nanoseconds; 0 while no call runs (or without a budget),
    // DEADLINE_AT_FIRST_LOOK while the running call has not looked at the
    // clock yet.
    int64_t deadline = 0;
    bool expired = false;
    int32_t depth = 0;
    int32_t entries = 0; // the engine's protected calls running
    // Objects whose script finalizers wait for a call to run them in.
    bool finalizersPending = false;
    // lua_close runs: no script finalizer runs any more.
    bool closing = false;
    // A script can fail as often as it likes (a handler that fails for
    // every message, a loop around a bound call that fails): its error
    // reports reach the log at this pace at most.
    LogLimiter reports{ERROR_REPORTS_PER_SECOND, 1000};
};

namespace
{
int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void* SandboxAlloc(void* context, void* block, size_t oldSize, size_t newSize)
{
    LuaSandbox* sandbox = static_cast<LuaSandbox*>(context);
    const size_t old = block != nullptr ? oldSize : 0;
    if (newSize > old)
    {
        const size_t limit = sandbox->budget + (sandbox->collecting ? 2 * REPORT_RESERVE
                                                : sandbox->reporting || sandbox->preparing ? REPORT_RESERVE
                                                                                           : 0);
        if (sandbox->used > limit || newSize - old > limit - sandbox->used)
            return nullptr;
    }
    void* result = sandbox->allocate(sandbox->allocateContext, block, oldSize, newSize);
    if (result != nullptr || newSize == 0)
        sandbox->used = sandbox->used - old + newSize;
    return result;
}

// The sandbox of a state this unit made; null for any other state.
LuaSandbox* GetSandbox(lua_State* state)
{
    if (state == nullptr)
        return nullptr;
    void* context = nullptr;
    return lua_getallocf(state, &context) == &SandboxAlloc ? static_cast<LuaSandbox*>(context) : nullptr;
}

// The lowest stack address a script's call may reach on this thread: the
// thread's own stack, whatever size it was given, less the margin.
uintptr_t StackLimit()
{
    thread_local const uintptr_t limit = []
    {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return uintptr_t(0);
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
        return reinterpret_cast<uintptr_t>(low) + std::min<uintptr_t>(size / 2, STACK_MARGIN);
    }();
    return limit;
}

void SandboxHook(lua_State* state, lua_Debug* event);

// Raises the error that ends a call past its time budget.
void CheckTime(lua_State* state, LuaSandbox& sandbox)
{
    if (sandbox.deadline == 0)
        return;
    const int64_t now = NowNs();
    if (sandbox.deadline == DEADLINE_AT_FIRST_LOOK)
    {
        // The budget may have been turned off since the call began.
        sandbox.deadline = sandbox.timeBudgetMs != 0 ? now + int64_t(sandbox.timeBudgetMs) * 1000000 : 0;
        return;
    }
    if (now < sandbox.deadline)
        return;
    // From now on every instruction fails, so that a script catching the
    // error with pcall cannot go on.
    sandbox.expired = true;
    lua_sethook(state, &SandboxHook, LUA_MASKCALL | LUA_MASKCOUNT, 1);
    luaL_error(state, "time budget of %d ms exceeded", static_cast<int>(sandbox.timeBudgetMs));
}

void SandboxHook(lua_State* state, lua_Debug* event)
{
    // Every call into a Lua function passes here, so recursion through C
    // functions (sort, gsub, tostring, load, coroutines, luabind) is caught
    // one level at a time.
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < StackLimit())
        luaL_error(state, "stack overflow (C calls nested too deep)");
    LuaSandbox* sandbox = GetSandbox(state);
    if (sandbox == nullptr)
        return;
    sandbox->preparing = false;
    if (event->event != LUA_HOOKCOUNT)
        return;
    // LuaJIT collects by pace, not when an allocation fails: near the budget
    // a script holding little but making much garbage would run out.
    if (sandbox->used > sandbox->budget / 4 * 3 &&
        sandbox->used > sandbox->usedAfterCollect + sandbox->budget / 16)
    {
        lua_gc(state, LUA_GCCOLLECT, 0);
        sandbox->usedAfterCollect = sandbox->used;
    }
    CheckTime(state, *sandbox);
}

// The pattern functions' look at the clock, between matching steps.
void CheckPatternTime(lua_State* state)
{
    LuaSandbox* sandbox = GetSandbox(state);
    if (sandbox != nullptr)
        CheckTime(state, *sandbox);
}

void InstallHook(LuaSandbox& sandbox)
{
    sandbox.expired = false;
    if (sandbox.timeBudgetMs != 0)
        lua_sethook(sandbox.state, &SandboxHook, LUA_MASKCALL | LUA_MASKCOUNT, HOOK_INSTRUCTIONS);
    else
        lua_sethook(sandbox.state, &SandboxHook, LUA_MASKCALL, 0);
}

// While the engine reports an error the heap may use the reserve.
class ReportScope
{
public:
    explicit ReportScope(lua_State* state) : m_sandbox(GetSandbox(state))
    {
        if (m_sandbox != nullptr)
        {
            m_previous = m_sandbox->reporting;
            m_sandbox->reporting = true;
        }
    }
    ~ReportScope()
    {
        if (m_sandbox != nullptr)
            m_sandbox->reporting = m_previous;
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    LuaSandbox* m_sandbox;
    bool m_previous = false;
};

// Whether the state's error report may reach the log (the location names
// the report); a state of another maker's is not limited.
bool ReportAllowed(lua_State* state, int32_t line)
{
    LuaSandbox* sandbox = GetSandbox(state);
    return sandbox == nullptr || sandbox->reports.Allow(LUA_SOURCE, line);
}

// Reports that a state-less Lua cannot do anything.
int32_t ReportNoState()
{
    return Lua::CheckResult(nullptr, LUA_ERRMEM);
}

const char* ChunkBytes(const MemoryStream& chunk)
{
    const uint8_t* data = chunk.GetData();
    return data != nullptr ? reinterpret_cast<const char*>(data) : "";
}

size_t ChunkSize(MemoryStream& chunk)
{
    const int32_t size = chunk.GetSize();
    return chunk.GetData() != nullptr && size > 0 ? static_cast<size_t>(size) : 0;
}

// luabind's collector of its objects calls the object's __finalize, which a
// script may define, from inside the garbage collector, where LuaJIT turns
// every hook off: no time budget could end a finalizer that never returns,
// neither in collectgarbage() nor in the state's close. So the collector only
// queues an object that has one (the object lives on in the queue); the
// queue runs from a call of the engine's, under that call's time budget
// (RunQueuedFinalizers), and the C++ object is destroyed after its
// finalizer, whatever the finalizer did. An error there is reported and goes
// no further. The state's close destroys the objects without their
// finalizers.
char PENDING_FINALIZERS_KEY = 0;

// What luabind's collector does after __finalize.
void DestroyInstanceNow(lua_State* state, int index)
{
    auto* instance = static_cast<luabind::detail::object_rep*>(lua_touserdata(state, index));
    instance->release_dependency_refs(state);
    instance->~object_rep();
    lua_pushnil(state);
    lua_setmetatable(state, index);
}

// Appends argument 1 to the queue of pending finalizers.
int QueueFinalizerBody(lua_State* state)
{
    lua_pushlightuserdata(state, &PENDING_FINALIZERS_KEY);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushlightuserdata(state, &PENDING_FINALIZERS_KEY);
        lua_pushvalue(state, -2);
        lua_rawset(state, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(state, 1);
    lua_rawseti(state, -2, static_cast<int>(lua_objlen(state, -2)) + 1);
    return 0;
}

int DestroyInstance(lua_State* state)
{
    LuaSandbox* sandbox = GetSandbox(state);
    if (sandbox != nullptr && !sandbox->closing)
    {
        // The lookup luabind's collector makes: the object's own members,
        // then its class's, without metamethods.
        lua_pushliteral(state, "__finalize");
        lua_gettable(state, 1);
        const bool finalizer = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (finalizer)
        {
            // The queue is the engine's bookkeeping: it may use the reserve.
            const ReportScope reserve(state);
            lua_pushcfunction(state, &QueueFinalizerBody);
            lua_pushvalue(state, 1);
            if (lua_pcall(state, 1, 0, 0) == 0)
            {
                sandbox->finalizersPending = true;
                return 0;
            }
            // No room even for the queue: the object goes without its finalizer.
            lua_pop(state, 1);
        }
    }
    DestroyInstanceNow(state, 1);
    return 0;
}

void GuardInstanceCollector(lua_State* state)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX,
                luabind::detail::class_registry::get_registry(state)->cpp_instance());
    if (lua_istable(state, -1))
    {
        lua_pushliteral(state, "__gc");
        lua_pushcfunction(state, &DestroyInstance);
        lua_rawset(state, -3);
    }
    lua_pop(state, 1);
}

// Runs the queued finalizers (each in a protected call with the engine's
// message handler, so that an error is reported and stops only its own
// finalizer) and destroys their objects, until the queue stays empty. Once
// the call's time is out, or while the state closes, the objects go without
// their finalizers. Leaves the stack as it found it.
void RunQueuedFinalizers(lua_State* state)
{
    LuaSandbox* sandbox = GetSandbox(state);
    if (sandbox == nullptr || !sandbox->finalizersPending)
        return;
    size_t skipped = 0;
    while (sandbox->finalizersPending)
    {
        sandbox->finalizersPending = false;
        lua_pushlightuserdata(state, &PENDING_FINALIZERS_KEY);
        lua_rawget(state, LUA_REGISTRYINDEX);
        if (!lua_istable(state, -1))
        {
            lua_pop(state, 1);
            break;
        }
        // Finalizers may queue more objects while they run: they go to a new queue.
        lua_pushlightuserdata(state, &PENDING_FINALIZERS_KEY);
        lua_pushnil(state);
        lua_rawset(state, LUA_REGISTRYINDEX);
        const int queue = lua_gettop(state);
        const int count = static_cast<int>(lua_objlen(state, queue));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(state, queue, i);
            const int object = lua_gettop(state);
            if (sandbox->closing || sandbox->expired)
            {
                ++skipped;
            }
            else
            {
                Lua::PushErrorHandler(state);
                lua_pushliteral(state, "__finalize");
                lua_gettable(state, object);
                lua_pushvalue(state, object);
                lua_pcall(state, 1, 0, object + 1);
                lua_settop(state, object);
            }
            DestroyInstanceNow(state, object);
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    if (skipped != 0 && !sandbox->closing && enable_logs)
    {
        char line[128];
        std::snprintf(line, sizeof(line),
                      "LUA: %zu finalizers not run: the call's time budget of %u ms is spent", skipped,
                      static_cast<unsigned>(sandbox->timeBudgetMs));
        sandbox->reports.Log(line, LUA_SOURCE, __LINE__);
    }
}

int RunQueuedFinalizersBody(lua_State* state)
{
    RunQueuedFinalizers(state);
    return 0;
}

// collectgarbage as scripts see it: the collection, then the finalizers it
// queued, inside the script's call and its time budget.
int CollectGarbage(lua_State* state)
{
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, arguments, LUA_MULTRET);
    RunQueuedFinalizers(state);
    return lua_gettop(state);
}

// ---------------------------------------------------------------------------
// What scripts may use. Scripts can come from downloaded scenarios, so a
// state offers nothing that reaches the shell, files, native libraries, raw
// memory, the process environment or the interpreter's internals: no io
// library, an os library that only tells the time, a debug library that only
// gives tracebacks (the error reports need them), a jit table that only
// answers what it is, no loadfile/dofile, loaders of text only (crafted
// bytecode can break out of the virtual machine), and no require, module or
// package at all. LuaJIT keeps the modules it loads on request (the FFI,
// which some number literals load by themselves, jit.util, string.buffer and
// the like) in the registry's table of loaded modules; without require and
// package, and with no way to the registry, scripts cannot reach that table.
// newproxy goes too: finalizers run with hooks off, where no time budget
// could stop them.

void RemoveField(lua_State* state, int table, const char* name)
{
    lua_pushnil(state);
    lua_setfield(state, table, name);
}

// Replaces the global library `name` by a new table holding only the given
// fields of the old one.
void KeepOnly(lua_State* state, const char* name, std::initializer_list<const char*> fields)
{
    lua_getglobal(state, name);
    lua_createtable(state, 0, static_cast<int>(fields.size()));
    if (lua_istable(state, -2))
    {
        for (const char* field : fields)
        {
            lua_getfield(state, -2, field);
            lua_setfield(state, -2, field);
        }
    }
    lua_setglobal(state, name);
    lua_pop(state, 1);
}

// LuaJIT names a C function without a name by its code address: "[C]: at
// 0x7f...". An address of native code helps an attacker past address space
// randomisation, so tracebacks show "[C]: ?" instead.
void StripAddresses(UtfString& text)
{
    const char MARK[] = "[C]: at 0x";
    size_t at = 0;
    while ((at = text.find(MARK, at)) != UtfString::npos)
    {
        size_t end = at + sizeof(MARK) - 1;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])) != 0)
            ++end;
        text.replace(at, end - at, "[C]: ?");
        at += 6;
    }
}

// debug.traceback as scripts see it: the same text without code addresses.
int ScriptTraceback(lua_State* state)
{
    bool noMessage = false;
    if (lua_type(state, 1) != LUA_TTHREAD)
    {
        // A message that is no text comes back as it is.
        if (!lua_isnoneornil(state, 1) && !lua_isstring(state, 1))
        {
            lua_settop(state, 1);
            return 1;
        }
        // On the calling thread, levels count from the caller of this
        // wrapper; a level needs a message before it.
        noMessage = lua_isnoneornil(state, 1);
        const lua_Integer level = luaL_optinteger(state, 2, 1) + 1;
        lua_settop(state, 1);
        if (noMessage)
        {
            lua_pushliteral(state, "");
            lua_replace(state, 1);
        }
        lua_pushinteger(state, level);
    }
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, arguments, 1);
    if (lua_type(state, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        if (noMessage && length > 0 && text[0] == '\n')
        {
            ++text;
            --length;
        }
        UtfString stripped(text, length);
        StripAddresses(stripped);
        lua_pushlstring(state, stripped.data(), stripped.size());
    }
    return 1;
}

// load/loadstring with the mode forced to text: (chunk, name, mode, env).
int LoadTextOnly(lua_State* state)
{
    lua_settop(state, 4);
    lua_pushliteral(state, "t");
    lua_replace(state, 3);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, 4, LUA_MULTRET);
    return lua_gettop(state);
}

void RestrictLibraries(lua_State* state)
{
    const int top = lua_gettop(state);

    for (const char* name : {"io", "ffi", "package", "require", "module", "dofile", "loadfile", "newproxy"})
        RemoveField(state, LUA_GLOBALSINDEX, name);
    KeepOnly(state, "os", {"clock", "date", "difftime", "time"});
    KeepOnly(state, "debug", {"traceback"});
    lua_getglobal(state, "debug");
    lua_getfield(state, -1, "traceback");
    lua_pushcclosure(state, &ScriptTraceback, 1);
    lua_setfield(state, -2, "traceback");
    lua_pop(state, 1);
    KeepOnly(state, "jit", {"version", "version_num", "os", "arch", "status"});

    // The table of loaded modules keeps only what scripts already have.
    lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(state, -1))
    {
        for (const char* name :
             {"io", "ffi", "package", "os", "debug", "jit", "jit.opt", "jit.util", "jit.profile"})
            RemoveField(state, lua_gettop(state), name);
    }
    lua_settop(state, top);

    InstallLuaPatterns(state, &CheckPatternTime);
    InstallLuaSort(state, &CheckPatternTime);

    lua_getglobal(state, "collectgarbage");
    if (lua_isfunction(state, -1))
        lua_pushcclosure(state, &CollectGarbage, 1);
    lua_setglobal(state, "collectgarbage");

    for (const char* name : {"load", "loadstring"})
    {
        lua_getglobal(state, name);
        if (lua_isfunction(state, -1))
            lua_pushcclosure(state, &LoadTextOnly, 1);
        lua_setglobal(state, name);
    }
    lua_settop(state, top);
}

// "Assert": a script's check is accepted and has no effect.
void ScriptAssert(bool, const char*) {}
} // namespace

Lua::Lua() : m_state(luaL_newstate()), m_sandbox(nullptr)
{
    if (m_state == nullptr)
        return;
    // The heap stays LuaJIT's own; the sandbox only counts what passes.
    m_sandbox = new LuaSandbox();
    m_sandbox->state = m_state;
    m_sandbox->allocate = lua_getallocf(m_state, &m_sandbox->allocateContext);
    m_sandbox->used =
        size_t(lua_gc(m_state, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(m_state, LUA_GCCOUNTB, 0));
    lua_setallocf(m_state, &SandboxAlloc, m_sandbox);
    luaL_openlibs(m_state);
    RestrictLibraries(m_state);
    SetTimeBudget(m_sandbox->timeBudgetMs);
    // The callback is one for the process: states made on several loader
    // threads at once set it once, not each in turn.
    static std::once_flag pcallCallback;
    std::call_once(pcallCallback, []() { luabind::set_pcall_callback(&Lua::ErrorHandler); });
    luabind::open(m_state);
    GuardInstanceCollector(m_state);
    // One scope without a name: the functions land in the global table.
    luabind::module_ globals(m_state, nullptr);
    globals[(luabind::def("ShutdownApp", &Lua::ShutdownApp), luabind::def("RandInt", &Lua::RandInt),
             luabind::def("RandFloat", &Lua::RandFloat), luabind::def("Assert", &ScriptAssert))];
}

Lua::~Lua()
{
    if (m_state != nullptr)
    {
        // No script finalizer runs from here on: the close runs them with
        // hooks off, where nothing could end one that never returns.
        m_sandbox->closing = true;
        const int top = lua_gettop(m_state);
        lua_cpcall(m_state, &RunQueuedFinalizersBody, nullptr);
        lua_settop(m_state, top);
        // LuaJIT releases its own heap at close only when it sees its own
        // allocator.
        lua_setallocf(m_state, m_sandbox->allocate, m_sandbox->allocateContext);
        lua_close(m_state);
    }
    delete m_sandbox;
}

void Lua::SetMemoryBudget(size_t bytes)
{
    if (m_sandbox != nullptr)
        m_sandbox->budget = bytes;
}

size_t Lua::GetMemoryUsed() const
{
    return m_sandbox != nullptr ? m_sandbox->used : 0;
}

void Lua::SetTimeBudget(uint32_t milliseconds)
{
    if (m_sandbox == nullptr)
        return;
    m_sandbox->timeBudgetMs = milliseconds;
    // The clock is read from a count hook, which only interpreted code runs:
    // a trace compiled from a loop would never return to it.
    luaJIT_setmode(m_state, 0, LUAJIT_MODE_ENGINE | (milliseconds != 0 ? LUAJIT_MODE_OFF : LUAJIT_MODE_ON));
    InstallHook(*m_sandbox);
}

// The outermost call into the state starts the clock.
Lua::TimedCall::TimedCall(lua_State* state) : m_sandbox(GetSandbox(state))
{
    if (m_sandbox == nullptr || m_sandbox->depth++ != 0)
        return;
    m_sandbox->preparing = true;
    if (m_sandbox->timeBudgetMs != 0)
        m_sandbox->deadline = DEADLINE_AT_FIRST_LOOK;
}

Lua::TimedCall::~TimedCall()
{
    if (m_sandbox == nullptr)
        return;
    if (m_sandbox->depth == 1 && m_sandbox->finalizersPending && !m_sandbox->closing)
    {
        // What the collector queued while the call ran runs before the call
        // ends, inside its time budget.
        lua_State* state = m_sandbox->state;
        const int top = lua_gettop(state);
        lua_cpcall(state, &RunQueuedFinalizersBody, nullptr);
        lua_settop(state, top);
    }
    if (--m_sandbox->depth != 0)
        return;
    m_sandbox->preparing = false;
    m_sandbox->deadline = 0;
    if (m_sandbox->expired)
        InstallHook(*m_sandbox);
}

namespace
{
// One load (and for a run, the call) done inside lua_cpcall. Outside a
// protected call, any allocation of the C API may run a garbage collection
// step, and with it a script's finalizer: an error there would end the
// process. So the engine touches a state only from inside one.
struct Entry
{
    const char* bytes;
    size_t size;
    const char* name;
    const char* mode;        // "t" for sources only, null for both
    int results;             // -1: load only
    luabind::object* output; // the call's result, when not null
    MemoryStream* bytecode;  // the load dumped here, when not null
    int32_t status;
};

int EntryBody(lua_State* state)
{
    Entry& entry = *static_cast<Entry*>(lua_touserdata(state, 1));
    entry.status =
        Lua::CheckResult(state, luaL_loadbufferx(state, entry.bytes, entry.size, entry.name, entry.mode));
    if (entry.status == 0 && entry.bytecode != nullptr)
    {
        // lua_dump keeps the debug information: messages from the bytecode
        // still name the chunk and its lines.
        Lua::CheckResult(state, lua_dump(state, &Lua::DumpWriter, entry.bytecode));
        entry.status = Lua::CheckResult(state, luaL_loadbuffer(state, ChunkBytes(*entry.bytecode),
                                                               ChunkSize(*entry.bytecode), entry.name));
    }
    if (entry.status == 0 && entry.results >= 0)
        entry.status = Lua::CheckResult(state, lua_pcall(state, 0, entry.results, 0));
    if (entry.status == 0 && entry.output != nullptr)
    {
        // The reference is the engine's own bookkeeping: it may use the
        // reserve, so that a script that filled its budget cannot make it
        // fail.
        const ReportScope reserve(state);
        *entry.output = luabind::object(luabind::from_stack(state, -1));
    }
    return 0;
}

// Runs the entry; an error that escapes it (a finalizer that failed in a
// collection step, memory past the reserve) is reported as the result.
// Leaves the stack as it found it: results and error values are dropped
// once reported, or a long-lived state would fill its stack.
int CollectBody(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

// Ends the collection cycle that runs. LuaJIT passes the error of a failing
// finalizer on to whatever call ran the collection step and keeps the other
// finalizers queued: without this, garbage that a script left behind would
// fail the calls that follow, one after the other.
int FinishCycleBody(lua_State* state)
{
    while (lua_gc(state, LUA_GCSTEP, 0) == 0)
    {
    }
    return 0;
}

// Lets the engine's collection allocate past the reserve.
class CollectScope
{
public:
    explicit CollectScope(lua_State* state) : m_sandbox(GetSandbox(state))
    {
        if (m_sandbox != nullptr)
            m_sandbox->collecting = true;
    }
    ~CollectScope()
    {
        if (m_sandbox != nullptr)
            m_sandbox->collecting = false;
    }
    CollectScope(const CollectScope&) = delete;
    CollectScope& operator=(const CollectScope&) = delete;

private:
    LuaSandbox* m_sandbox;
};

// Ends the cycle that runs and goes through one more, which also finds the
// garbage made while the first one ran.
void FinishCycle(lua_State* state)
{
    const CollectScope collect(state);
    const int top = lua_gettop(state);
    int cycles = 0;
    for (int i = 0; i < 1000000 && cycles < 2; ++i)
    {
        if (lua_cpcall(state, &FinishCycleBody, nullptr) == 0)
            ++cycles;
        lua_settop(state, top);
    }
}

int32_t RunEntry(lua_State* state, Entry& entry)
{
    const Lua::TimedCall scope(state);
    LuaSandbox* sandbox = GetSandbox(state);
    const int top = lua_gettop(state);
    // A state near its memory budget collects first: LuaJIT collects by
    // pace, not when an allocation fails, so garbage alone could make the
    // call run out.
    if (sandbox != nullptr && sandbox->used > sandbox->budget / 4 * 3)
    {
        // Even the protected call needs a little memory.
        const CollectScope collect(state);
        lua_cpcall(state, &CollectBody, nullptr);
        lua_settop(state, top);
    }
    if (sandbox != nullptr)
        ++sandbox->entries;
    int32_t status = lua_cpcall(state, &EntryBody, &entry);
    if (sandbox != nullptr)
        --sandbox->entries;
    if (status != 0 || entry.status != 0)
        FinishCycle(state);
    if (status != 0)
    {
        if (entry.output != nullptr)
            *entry.output = luabind::object();
        status = Lua::CheckResult(state, status);
    }
    else
    {
        status = entry.status;
    }
    lua_settop(state, top);
    return status;
}
} // namespace

int32_t Lua::Compile(SeekableStream& source, MemoryStream& output, IdString chunkId)
{
    ms_currentChunkId = chunkId;
    if (m_state == nullptr)
        return ReportNoState();

    source.Seek(0, 0);
    const int32_t size = source.GetSize() > 0 ? source.GetSize() : 0;
    void* buffer = nullptr;
    if (size > 0)
    {
        buffer = AllocatorCore::Instance()->Allocate(static_cast<size_t>(size), 16);
        if (buffer == nullptr)
        {
            lua_pushliteral(m_state, "not enough memory");
            const int32_t status = CheckResult(m_state, LUA_ERRMEM);
            lua_pop(m_state, 1);
            return status;
        }
        std::memset(buffer, 0, static_cast<size_t>(size));
        source.Read(buffer, size);
    }

    // Sources only: bytecode comes out of this function, never into it.
    const UtfString name = ChunkName(chunkId);
    Entry entry{buffer != nullptr ? static_cast<const char*>(buffer) : "",
                static_cast<size_t>(size),
                name.c_str(),
                "t",
                -1,
                nullptr,
                &output,
                0};
    const int32_t status = RunEntry(m_state, entry);
    AllocatorCore::Instance()->Deallocate(buffer);
    return status;
}

int Lua::DumpWriter(lua_State*, const void* bytes, std::size_t count, void* output)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return 1;
    const int32_t length = static_cast<int32_t>(count);
    return static_cast<MemoryStream*>(output)->Write(bytes, length) == length ? 0 : 1;
}

int32_t Lua::Run(MemoryStream& chunk, IdString chunkId)
{
    ms_currentChunkId = chunkId;
    if (m_state == nullptr)
        return ReportNoState();
    const UtfString name = ChunkName(chunkId);
    Entry entry{ChunkBytes(chunk), ChunkSize(chunk), name.c_str(), nullptr, 0, nullptr, nullptr, 0};
    return RunEntry(m_state, entry);
}

luabind::object& Lua::LoadChunk(luabind::object& output, MemoryStream& chunk, IdString chunkId)
{
    ms_currentChunkId = chunkId;
    output = luabind::object();
    if (m_state == nullptr)
    {
        ReportNoState();
        return output;
    }
    const UtfString name = ChunkName(chunkId);
    Entry entry{ChunkBytes(chunk), ChunkSize(chunk), name.c_str(), nullptr, 1, &output, nullptr, 0};
    RunEntry(m_state, entry);
    return output;
}

int32_t Lua::CheckResult(lua_State* state, int32_t status)
{
    if (status == 0)
        return 0;
    // With show_assert_dialog on, Lua's reports go nowhere: the status alone
    // tells the caller.
    if (show_assert_dialog)
        return status;
    if (!show_crash_dialog && !enable_logs)
        return status;

    const ReportScope reserve(state);
    UtfString headline("LUA:");
    headline.append(KindText(status));

    const char* chunkName = ms_currentChunkId.load().GetString();
    UtfString detail(chunkName);
    detail.append("\n");
    AppendErrorValue(state, detail);
    detail.append("\n");
    const UtfString traceback = GetTraceback(state);
    if (!traceback.empty())
    {
        detail.append(traceback);
        detail.append("\n");
    }

    if (show_crash_dialog)
    {
        DeveloperBox::Show(DeveloperBox::KIND_FAILURE, headline.c_str(), detail.c_str(), chunkName, -1);
    }
    else if (enable_logs && ReportAllowed(state, 154))
    {
        UtfString text(headline);
        text.append("\n");
        text.append(detail);
        Log(text.c_str(), LUA_SOURCE, 154);
    }
    return status;
}

namespace
{
// Runs inside lua_cpcall: a finalizer that fails while the lookup or the
// traceback allocates, or the memory budget, ends this call, not the process.
int TracebackProtected(lua_State* state)
{
    UtfString& traceback = *static_cast<UtfString*>(lua_touserdata(state, 1));
    // Raw lookups and a protected call: a script that replaced or removed
    // debug.traceback must not turn the report of an error into another one.
    lua_pushliteral(state, "debug");
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (!lua_istable(state, -1))
        return 0;
    lua_pushliteral(state, "traceback");
    lua_rawget(state, -2);
    if (!lua_isfunction(state, -1))
        return 0;
    // Level 2: the frames below this function, as the caller sees them. A
    // level needs a message before it; the empty one adds a line break.
    lua_pushliteral(state, "");
    lua_pushinteger(state, 2);
    if (lua_pcall(state, 2, 1, 0) == 0 && lua_type(state, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        if (length > 0 && text[0] == '\n')
        {
            ++text;
            --length;
        }
        traceback.append(text, length);
        StripAddresses(traceback);
        // The engine's own protected call is the bottom frame of every call
        // it makes; the caller did not make it.
        const LuaSandbox* sandbox = GetSandbox(state);
        const char ENTRY_FRAME[] = "\n\t[C]: ?";
        if (sandbox != nullptr && sandbox->entries > 0 && traceback.size() >= sizeof(ENTRY_FRAME) - 1 &&
            traceback.compare(traceback.size() - (sizeof(ENTRY_FRAME) - 1), UtfString::npos, ENTRY_FRAME) ==
                0)
            traceback.resize(traceback.size() - (sizeof(ENTRY_FRAME) - 1));
    }
    return 0;
}
} // namespace

UtfString Lua::GetTraceback(lua_State* state)
{
    UtfString traceback;
    if (state == nullptr)
        return traceback;
    const ReportScope reserve(state);
    const int top = lua_gettop(state);
    if (lua_cpcall(state, &TracebackProtected, &traceback) != 0)
        traceback.clear();
    lua_settop(state, top);
    return traceback;
}

int Lua::ErrorHandler(lua_State* state)
{
    OnError(state);
    return 1;
}

namespace
{
// A C function kept in the registry, under its own address as a light
// userdata: every caller of one function shares the one closure.
void* KeptFunctionKey(lua_CFunction function)
{
    return reinterpret_cast<void*>(function);
}

// Pushes the kept C function and returns true, or pushes nothing and
// returns false. Allocates nothing.
bool PushKeptFunction(lua_State* state, lua_CFunction function)
{
    lua_pushlightuserdata(state, KeptFunctionKey(function));
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_isfunction(state, -1))
        return true;
    lua_pop(state, 1);
    return false;
}

// Pushes the C function, keeping it on first use (which allocates).
void PushKeepingFunction(lua_State* state, lua_CFunction function)
{
    if (PushKeptFunction(state, function))
        return;
    lua_pushcfunction(state, function);
    lua_pushlightuserdata(state, KeptFunctionKey(function));
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

struct FirstCall
{
    lua_CFunction body;
    void* data;
};

// A body's first protected call (made by lua_cpcall, as nothing is kept
// yet): keeps the body, then runs it with the caller's data as its argument.
int KeepAndRun(lua_State* state)
{
    const FirstCall first = *static_cast<FirstCall*>(lua_touserdata(state, 1));
    PushKeepingFunction(state, first.body);
    lua_pop(state, 1);
    lua_settop(state, 0);
    lua_pushlightuserdata(state, first.data);
    return first.body(state);
}
} // namespace

void Lua::PushErrorHandler(lua_State* state)
{
    PushKeepingFunction(state, &Lua::ErrorHandler);
}

int32_t Lua::ProtectedCall(lua_State* state, int (*body)(lua_State*), void* data)
{
    if (PushKeptFunction(state, body))
    {
        lua_pushlightuserdata(state, data);
        return lua_pcall(state, 1, 0, 0);
    }
    FirstCall first{body, data};
    return lua_cpcall(state, &KeepAndRun, &first);
}

void Lua::OnError(lua_State* state)
{
    const bool box = show_crash_dialog && !show_assert_dialog;
    const bool log = enable_logs && ReportAllowed(state, 84);
    if (!box && !log)
        return;
    UtfString text("LUA SCRIPT: ");
    text.append(ms_currentChunkId.load().GetString());
    text.append("\nLUA ERROR: ");
    AppendErrorValue(state, text);
    // Inside the message handler the stack still holds the failing calls.
    const UtfString traceback = GetTraceback(state);
    // A script's error is the script's failure, not the program's: it goes
    // to the log like every other Lua error, and the caller gets the error.
    if (log)
    {
        UtfString line(text);
        line.append("\n");
        line.append(traceback);
        Log(line.c_str(), LUA_SOURCE, 84);
    }
    if (box)
        DeveloperBox::Show(DeveloperBox::KIND_FAILURE, text.c_str(), traceback.c_str(), LUA_SOURCE, 84);
}

void Lua::OnCastFailed(lua_State*, const char* typeName)
{
    UtfString text("LUA SCRIPT:\n");
    text.append(ms_currentChunkId.load().GetString());
    text.append("\nLUA CAST FAILED:\n");
    text.append(typeName != nullptr ? typeName : "");
    if (enable_logs)
        Log(text.c_str(), LUA_SOURCE, 99);
    if (show_crash_dialog && !show_assert_dialog)
        DeveloperBox::Show(DeveloperBox::KIND_FAILURE, text.c_str(), "", LUA_SOURCE, 99);
}

float Lua::RandFloat(float a, float b)
{
    return Random::UniformFloat(Random::GetEngine(), a, b);
}

int32_t Lua::RandInt(int32_t a, int32_t b)
{
    Random::Engine& engine = Random::GetEngine();
    // Unsigned arithmetic: the range and the sum wrap instead of overflowing.
    const uint32_t range = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    const uint32_t offset = range == std::numeric_limits<uint32_t>::max()
                                ? static_cast<uint32_t>(engine())
                                : Random::UniformInt(engine, range + 1);
    return static_cast<int32_t>(static_cast<uint32_t>(a) + offset);
}

int32_t Lua::ShutdownApp()
{
    if (enable_logs)
        Log("LUA SHUTDOWN", LUA_SOURCE, 45);
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    if (application != nullptr)
        application->RequestQuit();
    return 1;
}
} // namespace Varn
