// The message bridge's dispatch against plain lua_pcall calls of the same
// script functions, on one engine Lua state with 1,000 entity scripts that
// each registered "OnPing": an entity dispatch (one entity's function per
// iteration, the entities in turn), a global dispatch (all 1,000 per
// iteration), and the hand-written equivalents (look the function up in the
// entity's table, push the table and the message, lua_pcall). Read the
// ratios per call, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaManager.h"
#include "varn/base/MemoryStream.h"
#include "varn/script/Lua.h"

namespace
{
constexpr uint32_t ENTITIES = 1000;

struct Bridge
{
    Bridge() : lua(new Varn::Lua()), manager(new Tarvik::LuaManager(nullptr, lua))
    {
        Tarvik::LuaManager::RegisterLuaApi(*lua);
        const std::string source = "count = 0\n"
                                   "local S = {}\n"
                                   "S.__index = S\n"
                                   "function S:OnPing(message) count = count + message:GetEntityId() end\n"
                                   "Script = S\n"
                                   "return S\n";
        Varn::IntrusivePtr<Varn::MemoryStream> chunk(new Varn::MemoryStream());
        chunk->Write(source.data(), static_cast<int32_t>(source.size()));
        chunk->Seek(0, 0);
        luabind::object scriptClass;
        lua->LoadChunk(scriptClass, *chunk, Varn::IdString("bench/ping.lua"));
        if (luabind::type(scriptClass) != LUA_TTABLE)
        {
            std::fprintf(stderr, "the bench script did not load\n");
            std::abort();
        }
        lua_State* state = lua->GetState();
        // The plain side's tables: Objects[i] is entity i's script object.
        lua_newtable(state);
        for (uint32_t i = 0; i < ENTITIES; ++i)
        {
            const uint32_t entity = 1 + i * 7;
            luabind::object object = luabind::newtable(state);
            luabind::setmetatable(object, scriptClass);
            object["entity"] = entity;
            manager->GetInstances().GetOrCreate(entity).SetScriptObject(
                Varn::LuaObjectRef(Varn::IdString("bench/ping.lua"), object));
            manager->RegisterHandler(entity, "OnPing");
            object.push(state);
            lua_rawseti(state, -2, static_cast<int>(i + 1));
        }
        objects = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    ~Bridge()
    {
        luaL_unref(lua->GetState(), LUA_REGISTRYINDEX, objects);
        manager = nullptr;
        lua = nullptr;
    }

    Varn::IntrusivePtr<Varn::Lua> lua;
    Varn::IntrusivePtr<Tarvik::LuaManager> manager;
    int objects = LUA_NOREF;
};

Bridge& GetBridge()
{
    static Bridge bridge;
    return bridge;
}

void BM_BridgeEntityDispatch(benchmark::State& state)
{
    Bridge& bridge = GetBridge();
    const Varn::UtfString name("OnPing");
    uint32_t i = 0;
    for (auto _ : state)
    {
        const uint32_t entity = 1 + i * 7;
        Tarvik::ArrivedMsg message(entity);
        benchmark::DoNotOptimize(bridge.manager->DispatchEntityMsg(&message, name, entity));
        i = i + 1 == ENTITIES ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeEntityDispatch);

void BM_BridgeGlobalDispatch(benchmark::State& state)
{
    Bridge& bridge = GetBridge();
    const Varn::UtfString name("OnPing");
    Tarvik::ArrivedMsg message(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(bridge.manager->DispatchGlobalMsg(&message, name));
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_BridgeGlobalDispatch);

// The same call by hand: the entity's object, its field, a protected call
// with the object and the message.
void PlainCall(lua_State* lua, int objects, uint32_t index, Tarvik::ArrivedMsg* message)
{
    lua_rawgeti(lua, LUA_REGISTRYINDEX, objects);
    lua_rawgeti(lua, -1, static_cast<int>(index + 1));
    lua_getfield(lua, -1, "OnPing");
    lua_pushvalue(lua, -2);
    luabind::detail::convert_to_lua(lua, message);
    if (lua_pcall(lua, 2, 0, 0) != 0)
    {
        std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
        std::abort();
    }
    lua_pop(lua, 2);
}

void BM_PlainPcallOne(benchmark::State& state)
{
    Bridge& bridge = GetBridge();
    lua_State* lua = bridge.lua->GetState();
    uint32_t i = 0;
    for (auto _ : state)
    {
        Tarvik::ArrivedMsg message(1 + i * 7);
        PlainCall(lua, bridge.objects, i, &message);
        i = i + 1 == ENTITIES ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainPcallOne);

void BM_PlainPcallAll(benchmark::State& state)
{
    Bridge& bridge = GetBridge();
    lua_State* lua = bridge.lua->GetState();
    Tarvik::ArrivedMsg message(1);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < ENTITIES; ++i)
            PlainCall(lua, bridge.objects, i, &message);
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_PlainPcallAll);
} // namespace

VARN_BENCHMARK_MAIN();
