#pragma once
// A game world's Lua manager and Lua state for the tests of the message
// bridge: the bridge's classes bound, "MsgSystem" set, fixture scripts given
// to entities as their script objects, and the calls those scripts record
// read back as one line. No failed check and no developer box may happen.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMemMgr.h"
#include "tarvik/gameplay/LuaMsgs.h"

#include "varn/base/MemoryStream.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/script/lua/LuaBinding.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <luabind/luabind.hpp>

#include <string>
#include <vector>

namespace VarnTest
{
class LuaBridgeFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_flags[0] = Varn::show_assert_dialog;
        m_flags[1] = Varn::show_crash_dialog;
        m_flags[2] = Varn::enable_logs;
        Varn::show_assert_dialog = false;
        Varn::show_crash_dialog = false;
        Boxes() = 0;
        m_previousHook = Varn::DeveloperBox::SetTestHook(&CountBox);
        m_world = m_maker.Make();
        m_manager = m_world->GetLuaManager();
        ASSERT_NE(nullptr, m_manager);
        ASSERT_NE(nullptr, m_manager->GetLua());
        Tarvik::LuaManager::RegisterLuaApi(*m_manager->GetLua());
        Tarvik::LuaGlobalMsg::RegisterLua(*m_manager->GetLua());
        Tarvik::LuaEntityMsg::RegisterLua(*m_manager->GetLua());
        Tarvik::WaveStartedMsg::RegisterLua(*m_manager->GetLua());
        luabind::globals(L())["MsgSystem"] = m_manager;
        // Fixture scripts record their calls into the global list `calls`.
        Run("calls = {}\nfunction record(text) calls[#calls + 1] = text end\n", "tests/bridge/recorder.lua");
    }

    void TearDown() override
    {
        m_manager = nullptr;
        m_world = nullptr;
        Varn::DeveloperBox::SetTestHook(m_previousHook);
        Varn::show_assert_dialog = m_flags[0];
        Varn::show_crash_dialog = m_flags[1];
        Varn::enable_logs = m_flags[2];
        EXPECT_EQ(0, Boxes()) << "no failed check and no developer box";
    }

    lua_State* L() const { return m_manager->GetLua()->GetState(); }

    static Varn::IntrusivePtr<Varn::MemoryStream> Source(const std::string& text)
    {
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(text.data(), static_cast<int32_t>(text.size()));
        stream->Seek(0, 0);
        return stream;
    }

    void Run(const std::string& text, const char* name = "tests/bridge/driver.lua")
    {
        ASSERT_EQ(0, m_manager->GetLua()->Run(*Source(text), Varn::IdString(name))) << text;
    }

    luabind::object Eval(const std::string& text)
    {
        luabind::object result;
        m_manager->GetLua()->LoadChunk(result, *Source(text), Varn::IdString("tests/bridge/eval.lua"));
        return result;
    }

    // Gives the entity a script object made by the fixture script `body`
    // (which defines methods on the table `S` and may use `id`, the entity),
    // as the manager would have made it, under the script name.
    void GiveScript(uint32_t entity, const std::string& body, const std::string& name)
    {
        const std::string text = "local S = {}\nlocal id = " + std::to_string(entity) + "\n" + body +
                                 "\nS.entity = id\nreturn S\n";
        luabind::object object;
        m_manager->GetLua()->LoadChunk(object, *Source(text), Varn::IdString(name.c_str()));
        ASSERT_EQ(LUA_TTABLE, luabind::type(object)) << text;
        m_manager->GetInstances().GetOrCreate(entity).SetScriptObject(
            Varn::LuaObjectRef(Varn::IdString(name.c_str()), object));
    }

    // The names of a blank-separated list.
    static std::vector<std::string> Words(const std::string& list)
    {
        std::vector<std::string> words;
        size_t start = 0;
        while (start < list.size())
        {
            size_t end = list.find(' ', start);
            if (end == std::string::npos)
                end = list.size();
            words.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return words;
    }

    // The calls recorded since the last look, separated by blanks.
    std::string TakeCalls()
    {
        const luabind::object calls = Eval("local text = table.concat(calls, ' ') calls = {} return text");
        return luabind::type(calls) == LUA_TSTRING ? luabind::object_cast<std::string>(calls) : "<none>";
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::LuaManager* m_manager = nullptr;

private:
    static int32_t& Boxes()
    {
        static int32_t boxes = 0;
        return boxes;
    }
    static int32_t CountBox(int32_t, const char*, const char*, const char*, int32_t)
    {
        ++Boxes();
        return Varn::DeveloperBox::ANSWER_CONTINUE;
    }

    Varn::DeveloperBox::TestHook m_previousHook = nullptr;
    bool m_flags[3] = {};
};
} // namespace VarnTest
