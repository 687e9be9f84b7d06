#pragma once
// A game Lua state for the tests of the script classes: the classes bound,
// driver scripts run from source text, and the calls a driver records read
// back as one line.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <string>

#include "support/TestEnv.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaObjectRef.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

namespace VarnTest
{
// The script that record() lines come from; error reports name it.
constexpr const char* DRIVER_SCRIPT = "tests/scripts/driver.lua";

// Defines the global record(text), which appends to the call list, and
// returns the owner object (also the global driver_owner): a table with the
// given functions, each of which records its own name and then runs (once)
// the hook stored under its name in the global table hooks, with the state or
// timer it was called with.
inline std::string OwnerScript(const std::string& functionNames)
{
    return "calls = {}\n"
           "hooks = {}\n"
           "function record(text) calls[#calls + 1] = text end\n"
           "local owner = {}\n"
           "for name in string.gmatch('" +
           functionNames +
           "', '%S+') do\n"
           "  owner[name] = function(self, argument)\n"
           "    assert(self == owner)\n"
           "    record(name)\n"
           "    local hook = hooks[name]\n"
           "    hooks[name] = nil\n"
           "    if hook then hook(argument) end\n"
           "  end\n"
           "end\n"
           "driver_owner = owner\n"
           "return owner\n";
}

class LuaScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_flags[0] = Varn::show_assert_dialog;
        m_flags[1] = Varn::show_crash_dialog;
        m_flags[2] = Varn::enable_logs;
        Varn::show_assert_dialog = false;
        Varn::show_crash_dialog = false;
        Varn::enable_logs = true;
        m_lua = new Varn::Lua();
        ASSERT_NE(nullptr, m_lua->GetState());
        Varn::LuaDatabase::RegisterLua(L());
        Varn::LuaStateMachine::RegisterLua(L());
        Varn::LuaTimer::RegisterLua(L());
    }

    void TearDown() override
    {
        m_lua = nullptr;
        Varn::show_assert_dialog = m_flags[0];
        Varn::show_crash_dialog = m_flags[1];
        Varn::enable_logs = m_flags[2];
    }

    lua_State* L() const { return m_lua->GetState(); }

    static Varn::IntrusivePtr<Varn::MemoryStream> Source(const std::string& text)
    {
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(text.data(), static_cast<int32_t>(text.size()));
        stream->Seek(0, 0);
        return stream;
    }

    // The value a chunk of source text returns (empty on any failure).
    luabind::object Eval(const std::string& source, const char* name = DRIVER_SCRIPT)
    {
        luabind::object result;
        m_lua->LoadChunk(result, *Source(source), Varn::IdString(name));
        return result;
    }

    // Runs source text; the Lua status (0 when it ran through).
    int32_t Run(const std::string& source, const char* name = DRIVER_SCRIPT)
    {
        return m_lua->Run(*Source(source), Varn::IdString(name));
    }

    // The owner object of OwnerScript as the engine keeps it.
    Varn::LuaObjectRef Owner(const std::string& functionNames)
    {
        const luabind::object owner = Eval(OwnerScript(functionNames));
        EXPECT_EQ(LUA_TTABLE, luabind::type(owner));
        return Varn::LuaObjectRef(Varn::IdString(DRIVER_SCRIPT), owner);
    }

    // The calls recorded since the last look, separated by blanks.
    std::string TakeCalls()
    {
        const luabind::object calls = Eval("local text = table.concat(calls, ' ') calls = {} return text");
        return luabind::type(calls) == LUA_TSTRING ? luabind::object_cast<std::string>(calls) : "<no calls>";
    }

    // True when the call, made from Lua, fails as a call that matches none of
    // the bound function's argument lists.
    bool RaisesNoMatchingOverload(const std::string& call)
    {
        const luabind::object result =
            Eval("local ok, message = pcall(function() return " + call + " end)\n" +
                 "return not ok and tostring(message):find('No matching overload') ~= nil");
        return luabind::type(result) == LUA_TBOOLEAN && luabind::object_cast<bool>(result);
    }

    // Sets a global of the driver's state.
    template <class T>
    void SetGlobal(const char* name, const T& value)
    {
        luabind::globals(L())[name] = value;
    }

    Varn::IntrusivePtr<Varn::Lua> m_lua;
    bool m_flags[3] = {};
};
} // namespace VarnTest
