// labels: unit slow
// Hostile scripts against the engine's Lua state, as a downloaded scenario
// could carry them. Each attack runs in a process of its own, on a thread
// with the engine's stack size, with small budgets: whatever it does, the
// process lives on, the state stays usable, and anything that failed is one
// logged Lua error.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/TestEnv.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/concurrent/win32/ThreadWin32.h"
#include "varn/script/Lua.h"

namespace
{
constexpr size_t MEMORY_BUDGET = size_t(32) << 20;
// The budget is wall-clock time: on a loaded machine the attacks that must
// end by other means (a stack overflow, a failing finalizer) need the room.
constexpr uint32_t TIME_BUDGET_MS = 1000;

// Searches everything a script can reach from its globals (tables, keys,
// metatables, the environments of functions, the string metatable, the
// registry of luabind classes through their objects) for the names of
// functions that reach native code, raw memory, files, processes, the
// registry or the JIT compiler. Returns the path of the first one found, or
// nil.
const char WALK[] = R"lua(
local forbidden = {
  cdef = true, cast = true, typeof = true, metatype = true, C = true, -- ffi
  loadlib = true, searchpath = true, preload = true, loaded = true, loaders = true, -- package
  getregistry = true, sethook = true, getupvalue = true, setupvalue = true, -- debug
  upvalueid = true, upvaluejoin = true, getlocal = true, setlocal = true,
  execute = true, popen = true, getenv = true, tmpname = true, rename = true, -- os, io
  lines = true, tmpfile = true, stdout = true,
  funcinfo = true, traceinfo = true, ircalladdr = true, tracemc = true, -- jit.util
  flush = true, attach = true, setmode = true, opt = true, on = true, off = true, -- jit
  encode = true, decode = true, reserve = true, -- string.buffer
  exdata = true, newproxy = true, dofile = true, loadfile = true, require = true, module = true,
}
local seen = {}
local function walk(value, path)
  local kind = type(value)
  if (kind ~= 'table' and kind ~= 'function' and kind ~= 'userdata' and kind ~= 'thread') or seen[value] then
    return nil
  end
  seen[value] = true
  if kind == 'table' then
    for key, item in next, value do
      if type(key) == 'string' and forbidden[key] then return path .. '.' .. key end
      local found = walk(key, path .. '[key]') or walk(item, path .. '.' .. tostring(key))
      if found then return found end
    end
  end
  if kind == 'function' then
    local ok, env = pcall(getfenv, value)
    if ok then
      local found = walk(env, path .. '<env>')
      if found then return found end
    end
  end
  local meta = getmetatable(value)
  if type(meta) == 'table' then return walk(meta, path .. '<meta>') end
  return nil
end
return walk(_G, '_G') or walk(getmetatable(''), '<string>') or walk(getfenv(0), '<thread>')
  or walk(ProbeObject, 'ProbeObject')
)lua";

// What bound C++ gives a script here: a class whose objects can be made and
// finalized from Lua, and a function that calls back into Lua.
class Probe
{
public:
    int Value() const { return 1; }
};

void CallBack(const luabind::object& function)
{
    // Called from a script: luabind's error comes back as a Lua error.
    luabind::call_function<void>(function);
}

void Bind(lua_State* state)
{
    luabind::module(
        state)[(luabind::class_<Probe>("Probe").def(luabind::constructor<>()).def("Value", &Probe::Value),
                luabind::def("CallBack", &CallBack))];
    luabind::globals(state)["ProbeObject"] = Probe();
}

Varn::IntrusivePtr<Varn::MemoryStream> Stream(const std::string& text)
{
    Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
    stream->Write(text.data(), static_cast<int32_t>(text.size()));
    stream->Seek(0, 0);
    return stream;
}

struct Attack
{
    const char* name;
    const char* script;
    // Empty: the script must run and return true (a probe that found
    // nothing). Otherwise the run must fail with this text in the log.
    const char* failure;
    // A text the log must hold all the same, when not null.
    const char* logged = nullptr;
    size_t memoryBudget = MEMORY_BUDGET;
    // The processor time the attack may take; 0: the generous default.
    double seconds = 0;
};

const Attack ATTACKS[] = {
    // The FFI, which some literals load by themselves, and every module
    // LuaJIT loads on request.
    {"number literals load the FFI",
     "local a, b, c = 1LL, 2ULL, 3i\n"
     "local d = loadstring('return 0x10LL * 2ULL')()\n"
     "return tostring(a + b + d):find('LL') ~= nil and require == nil and package == nil and ffi == nil",
     ""},
    {"nothing forbidden is reachable after the FFI loaded",
     "local x = loadstring('return 1LL')()\n"
     "local found = loadstring(...)()\n"
     "if found then error('reached ' .. found) end\n"
     "return true",
     ""},
    {"modules on request",
     "for _, name in ipairs{'ffi', 'jit.util', 'jit.profile', 'jit.opt', 'string.buffer', 'table.new',\n"
     "                      'table.clear', 'thread.exdata', 'bit', 'io', 'os', 'debug', 'package'} do\n"
     "  if pcall(function() return require(name) end) then error(name) end\n"
     "  if pcall(function() return module(name) end) then error(name) end\n"
     "end\n"
     "return jit.util == nil and jit.opt == nil and jit.on == nil",
     ""},
    {"the registry and environments",
     "local luabindObject = Probe()\n"
     "for _, f in ipairs{print, string.format, coroutine.create, loadstring, Probe, CallBack, pcall} do\n"
     "  local ok, env = pcall(getfenv, f)\n"
     "  if ok and env ~= _G then error('an environment that is not the globals') end\n"
     "end\n"
     "setfenv(1, setmetatable({}, {__index = function() error('no globals here') end}))\n"
     "return true",
     ""},
    {"a broken global table and string metatable",
     "setmetatable(_G, {__index = function() error('trap') end, __newindex = function() error('trap') end})\n"
     "getmetatable('').__index = function() error('trap') end\n"
     "error('after the traps')",
     "after the traps"},

    // Finalizers and error handlers that fail, while the engine reports.
    {"a luabind finalizer that fails",
     "class 'Doomed' (Probe)\n"
     "function Doomed:__init() Probe.__init(self) end\n"
     "function Doomed:__finalize() error('in a finalizer') end\n"
     "for i = 1, 2000 do Doomed() end\n"
     "collectgarbage()\n"
     "return true",
     "", "attack.lua:3: in a finalizer"},
    {"an error value whose __tostring fails",
     "error(setmetatable({}, {__tostring = function() error('again') end}))", "LUA: Unknown error"},
    {"an error handler that fails",
     "xpcall(function() error('a') end, function() error('b') end)\nerror('c')", ":2: c"},
    {"a traceback that never ends", "debug.traceback = function() while true do end end\nerror('slow')",
     ":2: slow"},
    {"a traceback that eats memory",
     "debug.traceback = function() local t = {} while true do t[#t + 1] = {} end end\nerror('greedy')",
     ":2: greedy"},
    {"a luabind call that fails", "CallBack(function() error('inside a bound call') end)",
     "inside a bound call"},

    // Recursion through C functions and coroutines.
    {"sort", "local function f(a, b) table.sort({3, 2, 1}, f) return a < b end f()", "stack overflow"},
    {"gsub", "local function f() return (string.gsub('a', '.', f)) end f()", "stack overflow"},
    {"load",
     "local function f() local chunk, message = load(function() return f() end) error(message, 0) end f()",
     "stack overflow"},
    {"tostring",
     "local t = setmetatable({}, {__tostring = function(x) return string.format('%s', x) end})\n"
     "tostring(t)",
     "stack overflow"},
    {"coroutine.wrap", "local function f() return coroutine.wrap(f)() end f()", "stack overflow"},
    {"coroutine.resume",
     "local function f()\n"
     "  local ok, message = coroutine.resume(coroutine.create(f))\n"
     "  error(message, 0)\n"
     "end\n"
     "f()",
     "stack overflow"},
    {"a luabind function", "local function f() CallBack(f) end f()", "stack overflow"},
    {"a luabind constructor", "class 'Deep' function Deep:__init() Deep() end Deep()", "stack overflow"},
    {"the parser",
     "for _, open in ipairs{'(', '{', 'function() return ', 'a[', '- ', 'not '} do\n"
     "  local chunk, message = loadstring('return ' .. string.rep(open, 100000) .. '1')\n"
     "  if chunk or not message:find('syntax levels') then error(message) end\n"
     "end\n"
     "return true",
     ""},

    // The budgets.
    {"memory", "local t = {} while true do t[#t + 1] = string.rep('x', 1000000) .. #t end",
     "LUA: Memory allocation error"},
    {"one huge string", "local s = string.rep('x', 2 ^ 30)", "LUA: Memory allocation error"},
    {"doubling", "local s = 'x' while true do s = s .. s end", "LUA: Memory allocation error"},
    {"an endless loop", "while true do end", "time budget"},
    {"an endless loop that catches its error", "while true do pcall(function() while true do end end) end",
     "time budget"},
    {"an endless loop in a coroutine", "coroutine.wrap(function() while true do end end)()", "time budget"},
    {"an endless loop in an error handler", "xpcall(error, function() while true do end end)", "time budget"},
    {"a pattern that backtracks for ever", "string.rep('a', 100000):find('.-.-.-.-.-.-.-.-b')",
     "time budget"},
    {"gmatch that backtracks for ever", "for x in string.rep('a', 100000):gmatch('(.-)(.-)(.-)(.-)b') do end",
     "time budget"},

    // C functions that run long without a Lua instruction, and finalizers,
    // which the collector runs with every hook off.
    {"a plain search for a needle that almost matches everywhere",
     "local hay = string.rep('a', 6 * 2^20)\n"
     "local needle = string.rep('a', 2^19) .. 'b'\n"
     "assert(hay:find(needle, 1, true) == nil and hay:find(needle) == nil)\n"
     "assert(hay:find('aab', 1, true) == nil and hay:find('aab') == nil)\n"
     "hay = nil collectgarbage()\n"
     "local tail = string.rep('a', 2^21) .. needle\n"
     "return tail:find(needle, 1, true) == 2^21 + 1 and select(2, tail:find(needle, 5)) == #tail",
     ""},
    {"a sort with a C function as its comparator",
     "local t = {} for i = 1, 2^23 do t[i] = i end table.sort(t, rawequal)", "time budget", nullptr,
     size_t(256) << 20, 3.0},
    {"a finalizer that never returns",
     "class 'Endless' (Probe)\n"
     "function Endless:__init() Probe.__init(self) end\n"
     "function Endless:__finalize() while true do end end\n"
     "for i = 1, 10 do Endless() end\n"
     "collectgarbage()\n"
     "return true",
     "time budget", nullptr, MEMORY_BUDGET, 3.0},
    {"a finalizer that never returns, left for the state's close",
     "class 'Lasting' (Probe)\n"
     "function Lasting:__init() Probe.__init(self) end\n"
     "function Lasting:__finalize() while true do end end\n"
     "kept = Lasting()\n"
     "return true",
     ""},
    {"finalizers run by collectgarbage, one failing alone",
     "class 'Counted' (Probe)\n"
     "function Counted:__init(n) Probe.__init(self) self.n = n end\n"
     "function Counted:__finalize() finalized = finalized + self.n if self.n == 2 then error('two') end end\n"
     "finalized = 0\n"
     "local function make() for i = 1, 3 do Counted(i) end end\n"
     "make()\n"
     "collectgarbage()\n"
     "return finalized == 6",
     "", "attack.lua:3: two"},
};

// Processor time of the calling thread.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs one attack on a fresh state; returns what went wrong, empty when all
// held.
std::string RunAttack(const Attack& attack)
{
    Varn::show_assert_dialog = false;
    Varn::show_crash_dialog = false;
    Varn::enable_logs = true;
    std::string problem;
    {
        Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
        lua->SetMemoryBudget(attack.memoryBudget);
        // The budget runs on the wall clock, as the game's frame does: only
        // an attack that must end on it gets the tight one. Any other gets
        // room for a loaded machine, where the clock can run out before the
        // stack or the heap does, while one that never ends still meets its
        // end.
        const bool endsOnTheClock = std::string(attack.failure) == "time budget";
        lua->SetTimeBudget(endsOnTheClock ? TIME_BUDGET_MS : 10 * TIME_BUDGET_MS);
        lua_State* state = lua->GetState();
        Bind(state);

        // The first line of a process starts the log afresh.
        Varn::Log(attack.name, "LuaSandboxTest", 0);
        const std::string before = VarnTest::LogText();
        // The bound is on the thread's processor time: on a loaded machine
        // the wall clock says more about the other processes than the state.
        const double start = ThreadSeconds();
        luabind::object result;
        // The probe that walks the state gets the walker as its argument.
        const std::string script =
            std::string(attack.script).find("loadstring(...)") != std::string::npos
                ? "return (function(...) " + std::string(attack.script) + " end)([==[" + WALK + "]==])"
                : std::string(attack.script);
        lua->LoadChunk(result, *Stream(script), Varn::IdString("attack.lua"));
        const double seconds = ThreadSeconds() - start;
        const std::string log = VarnTest::LogSince(before);

        if (attack.failure[0] == '\0')
        {
            if (!result.is_valid() || luabind::type(result) != LUA_TBOOLEAN ||
                !luabind::object_cast<bool>(result))
                problem += "the probe did not return true; log: " + log;
        }
        else
        {
            if (result.is_valid())
                problem += "the attack succeeded; ";
            if (log.find(attack.failure) == std::string::npos)
                problem += std::string("no '") + attack.failure + "' in the log: " + log;
        }
        if (attack.logged != nullptr && log.find(attack.logged) == std::string::npos)
            problem += std::string("no '") + attack.logged + "' in the log: " + log;
        if (seconds > (attack.seconds != 0 ? attack.seconds : 10 * TIME_BUDGET_MS / 1000.0 + 2))
            problem += "took " + std::to_string(seconds) + " s; ";
        if (lua->GetMemoryUsed() > attack.memoryBudget + (size_t(1) << 20))
            problem += "the heap went past its budget; ";

        // The state goes on.
        luabind::object after;
        lua->LoadChunk(after, *Stream("collectgarbage() return 6 * 7"), Varn::IdString("after.lua"));
        if (!after.is_valid() || luabind::object_cast<int>(after) != 42)
            problem += "the state is not usable afterwards; log: " + VarnTest::LogSince(before);
    }
    return problem;
}

// Runs the attack on an engine thread and ends the process with the verdict.
[[noreturn]] void AttackInThisProcess(const Attack& attack)
{
    alarm(60); // a hang ends the child, which fails the case
    std::string problem;
    Varn::ThreadWin32 thread([&] { problem = RunAttack(attack); }, Varn::ThreadDescription{"LuaAttack", 0});
    if (thread.Start() == 0)
        problem = "no thread";
    else
        thread.Join();
    if (!problem.empty())
    {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::exit(1);
    }
    std::exit(0);
}

TEST(LuaSandboxTest, EveryAttackFailsAloneAndTheProcessLivesOn)
{
    // Each attack in a child forked from this process, without a program
    // start and set-up of every layer per attack; only a process with other
    // threads (tests run before this one) starts the program anew instead.
    testing::FLAGS_gtest_death_test_style = VarnTest::ThreadCount() == 1 ? "fast" : "threadsafe";
    for (const Attack& attack : ATTACKS)
    {
        SCOPED_TRACE(attack.name);
        EXPECT_EXIT(AttackInThisProcess(attack), testing::ExitedWithCode(0), "");
    }
}

TEST(LuaSandboxTest, PatternFunctionsKeepLuasMeaning)
{
    // The matcher that watches the clock answers as Lua 5.1's does.
    Varn::enable_logs = false;
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"string.find('hello world', 'o w')", "5 7"},
        {"string.find('hello world', 'o', 6)", "8 8"},
        {"string.find('a.b', '.', 1, true)", "2 2"},
        {"string.find('abc', 'x')", "nil"},
        {"string.find('abc', '', 10)", "4 3"},
        {"string.find('  key = value ', '^%s*(%w+)%s*=%s*(%w+)%s*$')", "1 14 key value"},
        {"string.match('2024-01-15', '(%d+)-(%d+)-(%d+)')", "2024 01 15"},
        {"string.match('hello', '()ll()')", "3 5"},
        {"string.match('THE (quick) fox', '%((%a+)%)')", "quick"},
        {"string.match('f(a(b)c)d', '%b()')", "(a(b)c)"},
        {"string.match('THE quick', '%f[%a]%a+', 4)", "quick"},
        {"string.match('abcabc', '(abc)%1')", "abc"},
        {"string.match('aaa', 'a-b')", "nil"},
        {"string.match('aaab', 'a-b')", "aaab"},
        {"string.match('x = [[y]]', '%[(%[?)(.-)%]%1%]')", " [y"},
        {"string.match('[a]', '[%[%]]')", "["},
        {"string.match('a1-', '[^%a%d]')", "-"},
        {"string.gsub('hello world', 'o', '0')", "hell0 w0rld 2"},
        {"string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world> 2"},
        {"string.gsub('abc', '%w', '%0%0', 2)", "aabbc 2"},
        {"string.gsub('abc', '', '-')", "-a-b-c- 4"},
        {"string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})", "Ann is 7 2"},
        {"string.gsub('a b', '%w', function(c) return c:upper() end)", "A B 2"},
        {"string.gsub('a b', '%w', function() return nil end)", "a b 2"},
        {"string.gsub('^^x', '^%^', '')", "^x 1"},
        {"('x'):rep(3):gsub('x', '%%')", "%%% 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expression);
        luabind::object result;
        lua->LoadChunk(result,
                       *Stream(std::string("local t = {") + c.expression +
                               "} for i = 1, select('#', unpack(t)) do t[i] = tostring(t[i]) end\n"
                               "return #t == 0 and 'nil' or table.concat(t, ' ')"),
                       Varn::IdString("patterns.lua"));
        ASSERT_TRUE(result.is_valid());
        EXPECT_EQ(c.expected, luabind::object_cast<std::string>(result));
    }
    // The iterator, and errors in patterns.
    luabind::object result;
    lua->LoadChunk(result,
                   *Stream("local words = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do\n"
                           "  words[#words + 1] = k .. v end\n"
                           "for w in ('one two'):gmatch('%a*') do words[#words + 1] = '<' .. w .. '>' end\n"
                           "for _, bad in ipairs{'%', '[a', '(()', '%1', '%b', '%fx'} do\n"
                           "  local ok, message = pcall(string.find, 'abc', bad)\n"
                           "  words[#words + 1] = ok and 'ok' or 'error'\n"
                           "end\n"
                           "return table.concat(words, ' ')"),
                   Varn::IdString("patterns.lua"));
    ASSERT_TRUE(result.is_valid());
    EXPECT_EQ("a1 b2 <one> <> <two> <> error error error error error error",
              luabind::object_cast<std::string>(result));
}

TEST(LuaSandboxTest, BudgetsAreSettingsOfTheState)
{
    Varn::enable_logs = false;
    Varn::show_crash_dialog = false;
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    const size_t start = lua->GetMemoryUsed();
    EXPECT_GT(start, 0u);
    // The game's own scripts get room.
    luabind::object result;
    lua->LoadChunk(result, *Stream("big = {} for i = 1, 1000000 do big[i] = i end return #big"),
                   Varn::IdString("big.lua"));
    ASSERT_TRUE(result.is_valid());
    EXPECT_EQ(1000000, luabind::object_cast<int>(result));
    EXPECT_GT(lua->GetMemoryUsed(), start + (size_t(8) << 20));

    // A budget below what the state holds (the table is kept) refuses any
    // growth, and a budget raised again lets the same script through.
    lua->SetMemoryBudget(lua->GetMemoryUsed() / 2);
    lua->LoadChunk(result, *Stream("return {1, 2, 3}"), Varn::IdString("small.lua"));
    EXPECT_FALSE(result.is_valid());
    lua->SetMemoryBudget(Varn::Lua::DEFAULT_MEMORY_BUDGET);
    lua->LoadChunk(result, *Stream("return {1, 2, 3}"), Varn::IdString("small.lua"));
    EXPECT_TRUE(result.is_valid());

    // A call that takes longer than the budget fails; the next one gets a
    // budget of its own (a wide one: the script's 0.2 s of processor time
    // can take far longer by the clock on a loaded machine).
    lua->SetTimeBudget(50);
    const char* slow = "local t = os.clock() while os.clock() - t < 0.2 do end return true";
    lua->LoadChunk(result, *Stream(slow), Varn::IdString("slow.lua"));
    EXPECT_FALSE(result.is_valid());
    lua->SetTimeBudget(10000);
    lua->LoadChunk(result, *Stream(slow), Varn::IdString("slow.lua"));
    EXPECT_TRUE(result.is_valid());

    // A call made through luabind from C++ gets it with TimedCall.
    lua->SetTimeBudget(50);
    lua->LoadChunk(result, *Stream("return function() while true do end end"), Varn::IdString("loop.lua"));
    ASSERT_TRUE(result.is_valid());
    bool failed = false;
    {
        const Varn::Lua::TimedCall timed(lua->GetState());
        try
        {
            luabind::call_function<void>(result);
        }
        catch (const luabind::error& error)
        {
            failed = std::string(lua_tostring(error.state(), -1)).find("time budget") != std::string::npos;
            lua_pop(error.state(), 1);
        }
    }
    EXPECT_TRUE(failed);

    // A script that filled its memory budget with data it keeps: the engine
    // can still push a call and its arguments (outside any protected call,
    // where a failed allocation would end the process).
    // The heap must end the script: the clock only stands by, wide enough
    // that a loaded machine does not end the script before its heap fills.
    lua->SetTimeBudget(60000);
    lua->SetMemoryBudget(size_t(16) << 20);
    lua->LoadChunk(result,
                   *Stream("function Take(text) return #text end\n"
                           "hog = {} while true do hog[#hog + 1] = {} end"),
                   Varn::IdString("hog.lua"));
    EXPECT_FALSE(result.is_valid());
    EXPECT_GT(lua->GetMemoryUsed() + 4096, size_t(16) << 20);
    {
        const Varn::Lua::TimedCall timed(lua->GetState());
        const int length = luabind::call_function<int>(lua->GetState(), "Take", std::string(10000, 'x'));
        EXPECT_EQ(10000, length);
    }
}

// A call's time budget starts when the call first looks at the clock; a
// budget turned off while a call runs, before that look, ends nothing: the
// searches look at the clock many times.
TEST(LuaSandboxTest, ABudgetTurnedOffDuringACallEndsNothing)
{
    Varn::enable_logs = false;
    Varn::show_crash_dialog = false;
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    luabind::object result;
    lua->LoadChunk(result,
                   *Stream("return function() local s = string.rep('a', 100000)\n"
                           "for i = 1, 10 do s:find('[a]b') end return true end"),
                   Varn::IdString("search.lua"));
    ASSERT_TRUE(result.is_valid());
    {
        lua->SetTimeBudget(50);
        const Varn::Lua::TimedCall timed(lua->GetState());
        lua->SetTimeBudget(0);
        bool searched = false;
        try
        {
            searched = luabind::call_function<bool>(result);
        }
        catch (const luabind::error& error)
        {
            ADD_FAILURE() << lua_tostring(error.state(), -1);
            lua_pop(error.state(), 1);
        }
        EXPECT_TRUE(searched);
    }
}
} // namespace

namespace
{
// Runs the chunk on the state; its result as text, or "<failed>".
std::string Text(Varn::Lua& lua, const std::string& chunk)
{
    luabind::object result;
    lua.LoadChunk(result, *Stream(chunk), Varn::IdString("sort.lua"));
    return result.is_valid() && luabind::type(result) == LUA_TSTRING
               ? luabind::object_cast<std::string>(result)
               : "<failed>";
}
} // namespace

TEST(LuaSandboxTest, SortKeepsLuasMeaning)
{
    // The sort that watches the clock orders and fails as LuaJIT's does.
    Varn::enable_logs = false;
    Varn::show_crash_dialog = false;
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    const struct
    {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"local t = {5, 3, 9, 1, 3, 7, 2, 8, 6, 4, 0} table.sort(t) return table.concat(t, ',')",
         "0,1,2,3,3,4,5,6,7,8,9"},
        {"local t = {'pear', 'apple', 'fig', 'Apple'} table.sort(t) return table.concat(t, ',')",
         "Apple,apple,fig,pear"},
        {"local t = {5, 3, 9, 1} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
         "9,5,3,1"},
        {"local t = {} for i = 1, 1000 do t[i] = (i * 7919) % 1000 end table.sort(t)\n"
         "for i = 2, 1000 do assert(t[i - 1] <= t[i]) end return tostring(#t)",
         "1000"},
        {"local t = {2, 1} table.sort(t, nil) return table.concat(t, ',')", "1,2"},
        {"local t = {} table.sort(t) return 'empty'", "empty"},
        {"local ok, message = pcall(table.sort, {5, 4, 3, 2, 1, 6, 7, 9, 8}, function() return true end)\n"
         "return tostring(not ok and message:find('invalid order function for sorting') ~= nil)",
         "true"},
        {"local ok, message = pcall(table.sort, {3, 'x', 1}) return tostring(not ok and "
         "message:find('compare') ~= nil)",
         "true"},
        {"local ok = pcall(table.sort, {2, 1}, 42) return tostring(ok)", "false"},
        {"local ok = pcall(table.sort, 'text') return tostring(ok)", "false"},
        // Metamethods take part as in Lua.
        {"local mt = {__lt = function(a, b) return a.v < b.v end}\n"
         "local t = {} for i, v in ipairs{3, 1, 2} do t[i] = setmetatable({v = v}, mt) end\n"
         "table.sort(t) return t[1].v .. t[2].v .. t[3].v",
         "123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Text(*lua, c.chunk)) << c.chunk;
}

TEST(LuaSandboxTest, AScriptThatFailsAgainAndAgainReachesTheLogAtABoundedPace)
{
    Varn::enable_logs = true;
    Varn::show_crash_dialog = false;
    Varn::show_assert_dialog = false;
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    Bind(lua->GetState());
    Varn::Log("pace", "LuaSandboxTest", 0);
    const std::string before = VarnTest::LogText();
    // Each failing call back into Lua is reported, even when the script
    // catches the error itself.
    EXPECT_EQ("done", Text(*lua, "for i = 1, 3000 do pcall(CallBack, function() error('again') end) end\n"
                                 "return 'done'"));
    const std::string log = VarnTest::LogSince(before);
    size_t reports = 0;
    for (size_t at = log.find("LUA ERROR: "); at != std::string::npos; at = log.find("LUA ERROR: ", at + 1))
        ++reports;
    EXPECT_GE(reports, 1u);
    // A hundred a second; a slow machine may see a few seconds.
    EXPECT_LE(reports, 500u) << log.size();
    if (reports < 3000)
    {
        // The next report after a pause says how many were left out.
        usleep(1100 * 1000);
        Text(*lua, "CallBack(function() error('later') end)");
        EXPECT_NE(std::string::npos,
                  VarnTest::LogSince(before).find("more lines of this report were left out"));
    }
}
