// The message bridge's dispatch against plain lua_pcall calls of the same
// script functions, on one engine Lua state with 1,000 entity scripts that
// each registered "OnPing": an entity dispatch (one entity's function per
// iteration, the entities in turn), a global dispatch (all 1,000 per
// iteration), and the hand-written equivalents (look the function up in the
// entity's table, push the table and the message, lua_pcall). Read the
// ratios per call, not the absolute times.
//
// The script update: LuaManager::Update over 1,000 scripted entities, each
// with a state machine in a state that runs every step and a looping timer
// that fires every other step, against the same two script functions called
// by hand with lua_pcall. The plain calls do the work the engine's call must
// do for each function: the current script's id set, the message handler
// installed (pushed once per step, as a kept C function), and the state or
// the timer passed as the argument (its kept Lua value, read from a table).
// The closing note gives the ratio (the bridge's update over the plain
// calls).
//
// A service call: EntityService:GetPositionX through the script binding
// against a raw lua_CFunction that reads the same scene node's x, each
// called from a Lua function by lua_pcall. The closing note gives the ratio.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "BenchWorld.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMemMgr.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/script/lua/LuaObjectRef.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <fstream>
#include <stdlib.h>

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

namespace
{
const char UNIT_SCRIPT[] = "local U = {}\n"
                           "U.__index = U\n"
                           "function U:create() return setmetatable({ runs = 0, ticks = 0 }, U) end\n"
                           "function U:OnRun(state) self.runs = self.runs + 1 end\n"
                           "function U:OnTick(timer) self.ticks = self.ticks + 1 end\n"
                           "function Setup(object, machine, timer)\n"
                           "  machine:AddState('run', { execute = 'OnRun', from = '*' })\n"
                           "  timer:RegisterInterrupt(0, 'OnTick')\n"
                           "  timer:Start()\n"
                           "end\n"
                           "return U\n";

// The script resource lives in a private directory of an Ogre resource
// group, as the game's scripts do.
struct ScriptedWorld
{
    ScriptedWorld()
    {
        (new Ogre::LogManager())->createLog("bench_lua_bridge.log", true, false, true);
        new Ogre::Root("", "", "");
        std::string dir = "/tmp/bench_lua_bridge_XXXXXX";
        if (::mkdtemp(&dir[0]) == nullptr)
            std::abort();
        std::ofstream(dir + "/bench_unit.lua") << UNIT_SCRIPT;
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(dir, "FileSystem", "General");
        groups.initialiseResourceGroup("General");
        worker = new Varn::ResourceLoadWorker(1);
        Varn::LuaScriptManager::CreateInstance(worker);
        Varn::LuaScriptManager::CreateScript("bench_unit.lua");

        lua = new Varn::Lua();
        manager = new Tarvik::LuaManager(nullptr, lua);
        lua_State* state = lua->GetState();
        Varn::LuaStateMachine::RegisterLua(state);
        Varn::LuaTimer::RegisterLua(state);
        Tarvik::LuaDescComp desc;
        desc.m_script = Varn::IdString("bench_unit.lua");
        desc.m_initialState = Varn::IdString("run");
        for (uint32_t i = 0; i < ENTITIES; ++i)
            manager->AddEntityFromDesc(1 + i * 7, desc);
        // Made and started (no machine yet to enter the initial state); each
        // then gets its machine, put in "run", and its timer.
        manager->Update(0.0f, 0.0f, 0);
        lua_newtable(state);
        lua_newtable(state);
        lua_newtable(state);
        for (uint32_t i = 0; i < ENTITIES; ++i)
        {
            Tarvik::LuaInstance* instance = manager->FindInstance(1 + i * 7);
            if (instance == nullptr || !instance->HasScriptObject())
            {
                std::fprintf(stderr, "the bench script did not make its objects\n");
                std::abort();
            }
            Varn::LuaStateMachine* machine = instance->CreateStateMachine();
            Varn::LuaTimer* timer = instance->CreateSequence(true, 0.0f);
            luabind::call_function<void>(state, "Setup", instance->GetScriptRef().m_object, machine, timer);
            Varn::LuaState* run = machine->ChangeState("run");
            instance->GetScriptRef().m_object.push(state);
            lua_rawseti(state, -4, static_cast<int>(i + 1));
            // The values the engine's calls pass (kept from now on).
            run->PushValue(state);
            lua_rawseti(state, -3, static_cast<int>(i + 1));
            timer->PushValue(state);
            lua_rawseti(state, -2, static_cast<int>(i + 1));
        }
        timers = luaL_ref(state, LUA_REGISTRYINDEX);
        states = luaL_ref(state, LUA_REGISTRYINDEX);
        objects = luaL_ref(state, LUA_REGISTRYINDEX);
        manager->Update(0.0f, 0.0f, 0);
    }
    ~ScriptedWorld()
    {
        luaL_unref(lua->GetState(), LUA_REGISTRYINDEX, timers);
        luaL_unref(lua->GetState(), LUA_REGISTRYINDEX, states);
        luaL_unref(lua->GetState(), LUA_REGISTRYINDEX, objects);
        manager = nullptr;
        lua = nullptr;
    }

    Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker;
    Varn::IntrusivePtr<Varn::Lua> lua;
    Varn::IntrusivePtr<Tarvik::LuaManager> manager;
    int objects = LUA_NOREF;
    int states = LUA_NOREF;
    int timers = LUA_NOREF;
};

ScriptedWorld& GetScriptedWorld()
{
    static ScriptedWorld world;
    return world;
}

void BM_LuaManagerUpdate(benchmark::State& state)
{
    ScriptedWorld& world = GetScriptedWorld();
    for (auto _ : state)
        world.manager->Update(1.0f / 30.0f, 1.0f / 30.0f, 0);
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_LuaManagerUpdate);

// The object's function of that name with the object and the argument at
// index i of the table at `arguments`, protected, with the handler at
// `handler`, as the engine's call names the script first.
void PlainMethod(lua_State* lua, const char* name, int arguments, int i, int handler)
{
    static const Varn::IdString script("bench_unit.lua");
    Varn::Lua::ms_currentChunkId = script;
    lua_getfield(lua, -1, name);
    lua_pushvalue(lua, -2);
    lua_rawgeti(lua, arguments, i);
    if (lua_pcall(lua, 2, 0, handler) != 0)
    {
        std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
        std::abort();
    }
}

// One step by hand: every object's OnRun, and its OnTick every other step
// (as the looping timer fires).
void BM_PlainPcallUpdate(benchmark::State& state)
{
    ScriptedWorld& world = GetScriptedWorld();
    lua_State* lua = world.lua->GetState();
    bool tick = true;
    for (auto _ : state)
    {
        // Kept by the engine's calls of the set-up: this push allocates nothing.
        Varn::Lua::PushErrorHandler(lua);
        const int handler = lua_gettop(lua);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, world.states);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, world.timers);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, world.objects);
        for (uint32_t i = 0; i < ENTITIES; ++i)
        {
            lua_rawgeti(lua, -1, static_cast<int>(i + 1));
            PlainMethod(lua, "OnRun", handler + 1, static_cast<int>(i + 1), handler);
            if (tick)
                PlainMethod(lua, "OnTick", handler + 2, static_cast<int>(i + 1), handler);
            lua_pop(lua, 1);
        }
        lua_settop(lua, handler - 1);
        tick = !tick;
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_PlainPcallUpdate);

// ---- A service call against a raw C function ----

struct ServiceCall
{
    ServiceCall()
    {
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(12.5f, 3.0f, 4.0f);
        entity = world->CreateRootNodeEntity(at).id;
        service = new Tarvik::EntityService(world.get());
        Varn::Lua& lua = *world->GetLuaManager()->GetLua();
        Tarvik::LuaApi::RegisterServiceClasses(lua);
        lua_State* state = lua.GetState();
        luabind::globals(state)["EntityService"] = service.get();
        lua_pushlightuserdata(state, world.get());
        lua_pushcclosure(state, &RawPositionX, 1);
        lua_setglobal(state, "RawPositionX");
        if (luaL_dostring(state, "function ServicePositionX(e) return EntityService:GetPositionX(e) end\n"
                                 "function RawCallPositionX(e) return RawPositionX(e) end\n") != 0)
        {
            std::fprintf(stderr, "the service bench script did not load\n");
            std::abort();
        }
    }
    ~ServiceCall()
    {
        luabind::globals(world->GetLuaManager()->GetLua()->GetState())["EntityService"] = luabind::object();
        service = nullptr;
        world = nullptr;
    }
    // The x of the scene node of the entity id on the stack.
    static int RawPositionX(lua_State* state)
    {
        auto* owner = static_cast<Tarvik::World*>(lua_touserdata(state, lua_upvalueindex(1)));
        const uint32_t id = static_cast<uint32_t>(luaL_checknumber(state, 1));
        Varn::Node* node = owner->GetNode(Varn::Entity(id));
        lua_pushnumber(state, node != nullptr ? node->GetPosition().x : 0.0f);
        return 1;
    }
    double Call(const char* function) const
    {
        lua_State* state = world->GetLuaManager()->GetLua()->GetState();
        lua_getglobal(state, function);
        lua_pushnumber(state, entity);
        if (lua_pcall(state, 1, 1, 0) != 0)
            std::abort();
        const double x = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return x;
    }

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::IntrusivePtr<Tarvik::EntityService> service;
    uint32_t entity = 0;
};

void RunPositionX(benchmark::State& state, const char* function)
{
    ServiceCall call;
    double sum = 0.0;
    for (auto _ : state)
        sum += call.Call(function);
    benchmark::DoNotOptimize(sum);
}

void BM_ServiceGetPositionX(benchmark::State& state)
{
    RunPositionX(state, "ServicePositionX");
}
BENCHMARK(BM_ServiceGetPositionX);

void BM_RawGetPositionX(benchmark::State& state)
{
    RunPositionX(state, "RawCallPositionX");
}
BENCHMARK(BM_RawGetPositionX);
} // namespace

VARN_BENCHMARK_RATIO("BM_LuaManagerUpdate", "BM_PlainPcallUpdate");
VARN_BENCHMARK_RATIO("BM_ServiceGetPositionX", "BM_RawGetPositionX");

VARN_BENCHMARK_MAIN();
