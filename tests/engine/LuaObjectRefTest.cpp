#include "LuaScriptTestSupport.h"

#include <string>

namespace
{
using Varn::IdString;
using Varn::LuaObjectRef;

class LuaObjectRefTest : public VarnTest::LuaScriptTest
{
};

TEST_F(LuaObjectRefTest, ADefaultRecordHasNoValueAndTheEmptyScript)
{
    const LuaObjectRef empty;
    EXPECT_FALSE(empty.m_object.is_valid());
    EXPECT_EQ(nullptr, empty.m_object.interpreter());
    EXPECT_EQ(IdString(""), empty.m_scriptId);
    EXPECT_FALSE(empty.HasFunction("anything"));
    EXPECT_EQ(0, empty.CallFunction("anything", nullptr, nullptr));

    // An object without a state still keeps the script's name.
    const LuaObjectRef named(IdString("scripts/x.lua"), luabind::object());
    EXPECT_FALSE(named.m_object.is_valid());
    EXPECT_EQ(IdString("scripts/x.lua"), named.m_scriptId);
}

TEST_F(LuaObjectRefTest, ACopyHoldsItsOwnReference)
{
    LuaObjectRef* first = new LuaObjectRef(IdString("scripts/a.lua"), Eval("return {value = 5}"));
    {
        const LuaObjectRef copy(*first);
        EXPECT_EQ(IdString("scripts/a.lua"), copy.m_scriptId);
        EXPECT_EQ(5, luabind::object_cast<int>(copy.m_object["value"]));
    }
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(5, luabind::object_cast<int>(first->m_object["value"]));

    // Once the last record is gone, the value can be collected.
    SetGlobal("probe", Eval("return setmetatable({}, {__mode = 'v'})"));
    luabind::globals(L())["probe"][1] = first->m_object;
    delete first;
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return probe[1]")));
}

// A value handed over inside a coroutine outlives the coroutine.
TEST_F(LuaObjectRefTest, AValueFromACoroutineOutlivesIt)
{
    LuaObjectRef kept;
    luabind::object co = Eval("return coroutine.create(function() coroutine.yield({value = 9}) end)");
    ASSERT_EQ(LUA_TTHREAD, luabind::type(co));
    co.push(L());
    lua_State* thread = lua_tothread(L(), -1);
    lua_pop(L(), 1);
    ASSERT_EQ(LUA_YIELD, lua_resume(thread, 0));
    kept = LuaObjectRef(IdString("scripts/co.lua"), luabind::object(luabind::from_stack(thread, -1)));
    lua_pop(thread, 1);
    EXPECT_EQ(L(), kept.m_object.interpreter());

    // The coroutine goes; the record still reads its value and releases it
    // on its own state.
    co = luabind::object();
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(9, luabind::object_cast<int>(kept.m_object["value"]));
}

TEST_F(LuaObjectRefTest, FunctionsAreCalledAsMethodsNamingTheScript)
{
    const LuaObjectRef owner(IdString("scripts/owner.lua"),
                             Eval("local o = {} function o:Take(x) last = {self == o, x} end\n"
                                  "o.Broken = function() error('broken') end\n"
                                  "o.notAFunction = false\n"
                                  "return o"));
    EXPECT_TRUE(owner.HasFunction("Take"));
    EXPECT_TRUE(owner.HasFunction("notAFunction"));
    EXPECT_FALSE(owner.HasFunction("Missing"));

    auto pushText = [](lua_State* state, void*) { lua_pushliteral(state, "argument"); };
    EXPECT_EQ(0, owner.CallFunction("Take", pushText, nullptr));
    EXPECT_EQ(IdString("scripts/owner.lua"), Varn::Lua::ms_currentChunkId.load());
    EXPECT_TRUE(luabind::object_cast<bool>(Eval("return last[1] and last[2] == 'argument'")));

    const std::string before = VarnTest::LogText();
    const int top = lua_gettop(L());
    EXPECT_EQ(LUA_ERRRUN, owner.CallFunction("Broken", pushText, nullptr));
    EXPECT_EQ(LUA_ERRRUN, owner.CallFunction("Missing", pushText, nullptr));
    EXPECT_EQ(top, lua_gettop(L()));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("LUA SCRIPT: scripts/owner.lua\nLUA ERROR: "));
    EXPECT_NE(std::string::npos, log.find("broken"));
}

TEST_F(LuaObjectRefTest, ACallIfPresentSkipsAMissingNameAndOtherwiseCallsAsCallFunctionDoes)
{
    const LuaObjectRef owner(IdString("scripts/owner.lua"),
                             Eval("local o = {} function o:Take(x) taken = x end\n"
                                  "o.Broken = function() error('broken') end\n"
                                  "return o"));
    int pushes = 0;
    auto pushCounted = [](lua_State* state, void* count)
    {
        ++*static_cast<int*>(count);
        lua_pushliteral(state, "argument");
    };
    const std::string before = VarnTest::LogText();
    const int top = lua_gettop(L());
    EXPECT_EQ(0, owner.CallFunctionIfPresent("Missing", pushCounted, &pushes));
    EXPECT_EQ(0, pushes) << "nothing is pushed for a name that holds nil";
    EXPECT_EQ(0, owner.CallFunctionIfPresent("Take", pushCounted, &pushes));
    EXPECT_EQ(1, pushes);
    EXPECT_EQ("argument", luabind::object_cast<std::string>(Eval("return taken")));
    EXPECT_EQ(LUA_ERRRUN, owner.CallFunctionIfPresent("Broken", pushCounted, &pushes));
    EXPECT_EQ(top, lua_gettop(L()));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(std::string::npos, log.find("Missing"));
    EXPECT_NE(std::string::npos, log.find("broken"));
    EXPECT_EQ(0, LuaObjectRef().CallFunctionIfPresent("Take", pushCounted, &pushes));
}

// Scripts are called every frame: a call must not leave garbage of its own
// (a new C closure per call would make the collector run ever more often).
TEST_F(LuaObjectRefTest, CallsLeaveNoGarbageOfTheirOwn)
{
    const LuaObjectRef owner(IdString("scripts/owner.lua"),
                             Eval("calls = 0 local o = {} function o:Count() calls = calls + 1 end return o"));
    auto pushNothing = [](lua_State*, void*) {};
    // The first calls may keep what every later call reuses.
    ASSERT_EQ(0, owner.CallFunction("Count", pushNothing, nullptr));
    ASSERT_EQ(0, owner.CallFunctionIfPresent("Count", pushNothing, nullptr));
    lua_gc(L(), LUA_GCCOLLECT, 0);
    lua_gc(L(), LUA_GCSTOP, 0);
    const auto bytes = [this]() { return lua_gc(L(), LUA_GCCOUNT, 0) * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0); };
    const int before = bytes();
    for (int i = 0; i < 1000; ++i)
    {
        owner.CallFunction("Count", pushNothing, nullptr);
        owner.CallFunctionIfPresent("Count", pushNothing, nullptr);
        owner.HasFunction("Count");
    }
    const int grown = bytes() - before;
    lua_gc(L(), LUA_GCRESTART, 0);
    EXPECT_EQ(2002, luabind::object_cast<int>(Eval("return calls")));
    EXPECT_LT(grown, 1024) << "bytes left by 3,000 calls";
}
} // namespace
