// A method call from Lua into C++ through luabind against the same call
// through a hand-written lua_CFunction, on the engine's Lua state: one run of
// 1e6 calls each. Read the ratio, not the absolute times.
//
// The argument is the state's guard: 0 none (no hooks, JIT on: a state as
// LuaJIT makes it), 1 the stack guard alone (no time budget, JIT on), 2 the
// stack guard and the time budget (the default: interpreted, with a count
// hook).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "varn/RefCounter.h"
#include "varn/script/Lua.h"

namespace
{
constexpr int CALLS = 1000000;

class Counter
{
public:
    int64_t Add(int64_t amount)
    {
        m_total += amount;
        return m_total;
    }
    int64_t GetTotal() const { return m_total; }

private:
    int64_t m_total = 0;
};

// The plain binding: a full userdata holding a pointer, with a metatable
// whose __index table has the method.
const char COUNTER_METATABLE[] = "bench.Counter";

int RawAdd(lua_State* state)
{
    Counter* counter = *static_cast<Counter**>(luaL_checkudata(state, 1, COUNTER_METATABLE));
    const int64_t amount = static_cast<int64_t>(luaL_checkinteger(state, 2));
    lua_pushinteger(state, static_cast<lua_Integer>(counter->Add(amount)));
    return 1;
}

void PushRawCounter(lua_State* state, Counter* counter)
{
    *static_cast<Counter**>(lua_newuserdata(state, sizeof(Counter*))) = counter;
    if (luaL_newmetatable(state, COUNTER_METATABLE) != 0)
    {
        lua_createtable(state, 0, 1);
        lua_pushcfunction(state, &RawAdd);
        lua_setfield(state, -2, "Add");
        lua_setfield(state, -2, "__index");
    }
    lua_setmetatable(state, -2);
}

// The loop both variants run: `counter:Add(i)` CALLS times.
void LoadLoop(lua_State* state)
{
    const std::string source = "local counter = ...\n"
                               "for i = 1, " +
                               std::to_string(CALLS) + " do counter:Add(i) end\n";
    if (luaL_loadbuffer(state, source.data(), source.size(), "=bench") != 0)
    {
        std::fprintf(stderr, "%s\n", lua_tostring(state, -1));
        std::abort();
    }
}

void Guard(benchmark::State& state, Varn::Lua& lua)
{
    switch (state.range(0))
    {
    case 0:
        lua.SetTimeBudget(0);
        lua_sethook(lua.GetState(), nullptr, 0, 0);
        break;
    case 1:
        lua.SetTimeBudget(0);
        break;
    default:
        lua.SetTimeBudget(Varn::Lua::DEFAULT_TIME_BUDGET_MS);
        break;
    }
}

// The calls run as the engine runs them: with the call's time budget.
int Call(lua_State* lua)
{
    const Varn::Lua::TimedCall timed(lua);
    return lua_pcall(lua, 1, 0, 0);
}

void Finish(benchmark::State& state, lua_State* lua, const Counter& counter)
{
    const int64_t expected = static_cast<int64_t>(CALLS) * (CALLS + 1) / 2;
    if (counter.GetTotal() != expected * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the calls did not all arrive");
    state.SetItemsProcessed(state.iterations() * CALLS);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * CALLS),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_settop(lua, 0);
}

void LuabindMethodCall(benchmark::State& state)
{
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    Guard(state, *lua);
    lua_State* L = lua->GetState();
    luabind::module(L)[luabind::class_<Counter>("Counter").def("Add", &Counter::Add)];
    Counter counter;
    for (auto _ : state)
    {
        LoadLoop(L);
        luabind::object(L, &counter).push(L);
        if (Call(L) != 0)
            state.SkipWithError(lua_tostring(L, -1));
    }
    Finish(state, L, counter);
}

void RawCFunctionMethodCall(benchmark::State& state)
{
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    Guard(state, *lua);
    lua_State* L = lua->GetState();
    Counter counter;
    for (auto _ : state)
    {
        LoadLoop(L);
        PushRawCounter(L, &counter);
        if (Call(L) != 0)
            state.SkipWithError(lua_tostring(L, -1));
    }
    Finish(state, L, counter);
}
} // namespace

BENCHMARK(LuabindMethodCall)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RawCFunctionMethodCall)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

VARN_BENCHMARK_MAIN();
