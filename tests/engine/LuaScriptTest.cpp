// labels: unit
// Lua scripts as resources: compiled on a load worker from the files of a
// resource group, run from their chunks in another Lua state; compile errors,
// refused bytecode, missing files, unload and reload.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaLoader.h"

#include <OgreResourceGroupManager.h>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
using Varn::IdString;
using Varn::IntrusivePtr;
using Varn::Lua;
using Varn::LuaScript;
using Varn::LuaScriptManager;
using Varn::MemoryStream;
using Varn::Resource;
using Varn::ResourceState;
using Varn::ScriptResource;

const char* const GROUP = "LuaScripts";

const char* const GOOD = "-- a script that makes objects\n"
                         "local M = {}\n"
                         "function M.create(value)\n"
                         "    return { value = value * 2 }\n"
                         "end\n"
                         "return M\n";
const char* const BAD = "local M = {\n"
                        "function M.create(\n"
                        "return M\n";
// Raises an error from its third line when it runs.
const char* const FAILING = "local M = {}\n"
                            "function M.fail()\n"
                            "    error('broken on purpose')\n"
                            "end\n"
                            "return M\n";

uint32_t Handle(const char* name)
{
    return IdString(name).GetValue();
}

std::string Bytes(MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

class LuaScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_flags[0] = Varn::show_assert_dialog;
        m_flags[1] = Varn::show_crash_dialog;
        m_flags[2] = Varn::enable_logs;
        // Lua's reports go to the log, where the tests read them.
        Varn::show_assert_dialog = false;
        Varn::show_crash_dialog = false;
        Varn::enable_logs = true;

        m_dir = VarnTest::MakeTempDir("lua_scripts");
        Write("scripts/good.lua", GOOD);
        Write("scripts/bad.lua", BAD);
        Write("scripts/framework/failing.lua", FAILING);
        WriteBytecodeFile("scripts/compiled.lua", "return 42");
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(GROUP);
        groups.addResourceLocation(m_dir, "FileSystem", GROUP, true);
        groups.initialiseResourceGroup(GROUP);

        m_worker = IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(2));
        m_manager = LuaScriptManager::CreateInstance(m_worker);
        ASSERT_NE(nullptr, m_manager);
        for (const char* name :
             {"scripts/good.lua", "scripts/bad.lua", "scripts/framework/failing.lua", "scripts/compiled.lua"})
            LuaScriptManager::CreateScript(name);
    }

    void TearDown() override
    {
        LuaScriptManager::DestroyInstance();
        m_worker = nullptr;
        Varn::show_assert_dialog = m_flags[0];
        Varn::show_crash_dialog = m_flags[1];
        Varn::enable_logs = m_flags[2];
    }

    void Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        const size_t slash = path.rfind('/');
        ASSERT_EQ(0, VarnTest::RunCommand("mkdir -p '" + path.substr(0, slash) + "'", nullptr));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }

    // A file of LuaJIT bytecode, as a precompiled script would be shipped.
    void WriteBytecodeFile(const std::string& name, const std::string& source)
    {
        Lua lua;
        MemoryStream text;
        text.Write(source.data(), static_cast<int32_t>(source.size()));
        MemoryStream bytecode;
        ASSERT_EQ(0, lua.Compile(text, bytecode, IdString("bytecode")));
        ASSERT_GT(bytecode.GetSize(), 4);
        ASSERT_EQ('\x1b', Bytes(bytecode)[0]) << "LuaJIT bytecode starts with ESC";
        Write(name, Bytes(bytecode));
    }

    // The script loaded through the manager (waited), as every user asks.
    IntrusivePtr<LuaScript> Load(const char* name)
    {
        IntrusivePtr<Resource> resource = m_manager->Load(Handle(name));
        return IntrusivePtr<LuaScript>(dynamic_cast<LuaScript*>(resource.get()));
    }

    // Runs the script's chunk in the game's state for its one result.
    luabind::object Run(const char* name)
    {
        luabind::object result;
        IntrusivePtr<MemoryStream> chunk = ScriptResource::GetStream(m_manager->Find(Handle(name)));
        if (chunk)
            m_game.LoadChunk(result, *chunk, IdString(name));
        return result;
    }

    VarnTest::HeadlessOgre m_ogre;
    std::string m_dir;
    IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::ResourceManager* m_manager = nullptr;
    // The state that runs the scripts, as the game's is.
    Lua m_game;
    bool m_flags[3] = {};
};

TEST_F(LuaScriptTest, AGoodScriptCompilesOnAWorkerAndItsChunkGivesItsTable)
{
    const std::string before = VarnTest::LogText();
    IntrusivePtr<LuaScript> script = Load("scripts/good.lua");
    ASSERT_TRUE(script);
    EXPECT_EQ(ResourceState::Loaded, script->GetState());
    IntrusivePtr<MemoryStream> chunk = script->GetChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ('\x1b', Bytes(*chunk)[0]) << "the chunk is bytecode, not the text";

    luabind::object table = Run("scripts/good.lua");
    ASSERT_EQ(LUA_TTABLE, luabind::type(table));
    luabind::object made = table["create"](21);
    EXPECT_EQ(42, luabind::object_cast<int>(made["value"]));
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("Error"));
}

TEST_F(LuaScriptTest, ABackgroundLoadCompletesWithoutAWaiter)
{
    IntrusivePtr<Resource> script = m_manager->LoadAsync(Handle("scripts/good.lua"));
    ASSERT_TRUE(script);
    EXPECT_TRUE(VarnTest::Eventually([&] { return script->IsLoaded(); }));
    EXPECT_TRUE(ScriptResource::GetStream(script));
}

// Text that does not compile, and bytecode under a ".lua" name (LuaJIT does
// not check bytecode), end Loaded with an empty chunk that yields nil.
TEST_F(LuaScriptTest, ScriptsThatDoNotCompileAreLoggedAndYieldNil)
{
    struct Case
    {
        const char* name;
        const char* reason; // in the Lua report
    };
    for (const Case& c : {Case{"scripts/bad.lua", "scripts/bad.lua:"},
                          Case{"scripts/compiled.lua", "attempt to load chunk with wrong mode"}})
    {
        SCOPED_TRACE(c.name);
        const std::string before = VarnTest::LogText();
        IntrusivePtr<LuaScript> script = Load(c.name);
        ASSERT_TRUE(script);
        EXPECT_EQ(ResourceState::Loaded, script->GetState());
        ASSERT_TRUE(script->GetChunk());
        EXPECT_EQ(0, script->GetChunk()->GetSize());

        const std::string log = VarnTest::LogSince(before);
        EXPECT_NE(std::string::npos, log.find("LUA: SyntaxError")) << log;
        EXPECT_NE(std::string::npos, log.find(c.reason)) << log;
        EXPECT_NE(std::string::npos,
                  log.find(std::string("engine/varn/script/lua/LuaLoader:") /* line varies */))
            << log;
        EXPECT_NE(std::string::npos, log.find(std::string("Error : Compile error in ") + c.name + " file."))
            << log;

        luabind::object result = Run(c.name);
        EXPECT_EQ(LUA_TNIL, luabind::type(result));
    }
}

TEST_F(LuaScriptTest, ErrorsOfAScriptNameItsFileAndLine)
{
    ASSERT_TRUE(Load("scripts/framework/failing.lua"));
    luabind::object table = Run("scripts/framework/failing.lua");
    ASSERT_EQ(LUA_TTABLE, luabind::type(table));
    const luabind::object fail = table["fail"];
    const std::string before = VarnTest::LogText();
    Lua::TimedCall call(m_game.GetState());
    EXPECT_THROW(luabind::call_function<void>(fail), luabind::error);
    lua_settop(m_game.GetState(), 0);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("scripts/framework/failing.lua:3: broken on purpose")) << log;
}

TEST_F(LuaScriptTest, AScriptWhoseFileWentEndsLoadedWithAnEmptyChunk)
{
    LuaScriptManager::CreateScript("scripts/gone.lua");
    IntrusivePtr<LuaScript> script = Load("scripts/gone.lua");
    ASSERT_TRUE(script);
    EXPECT_EQ(ResourceState::Loaded, script->GetState());
    ASSERT_TRUE(script->GetChunk());
    EXPECT_EQ(0, script->GetChunk()->GetSize());
    EXPECT_EQ(LUA_TNIL, luabind::type(Run("scripts/gone.lua")));
}

TEST_F(LuaScriptTest, UnloadDropsTheChunkAndReloadCompilesTheNewText)
{
    IntrusivePtr<LuaScript> script = Load("scripts/good.lua");
    ASSERT_TRUE(script);
    IntrusivePtr<MemoryStream> old = script->GetChunk();
    ASSERT_TRUE(old);
    const std::string oldBytes = Bytes(*old);

    m_manager->Unload(Handle("scripts/good.lua"));
    EXPECT_EQ(ResourceState::Unloaded, script->GetState());
    EXPECT_FALSE(script->GetChunk());
    EXPECT_FALSE(ScriptResource::GetStream(script));
    EXPECT_EQ(oldBytes, Bytes(*old)) << "a chunk taken before the unload stays readable";

    Write("scripts/good.lua", "return { create = function() return 'new' end }\n");
    Load("scripts/good.lua");
    ASSERT_TRUE(script->GetChunk());
    EXPECT_NE(oldBytes, Bytes(*script->GetChunk()));
    luabind::object table = Run("scripts/good.lua");
    ASSERT_EQ(LUA_TTABLE, luabind::type(table));
    EXPECT_EQ("new", luabind::object_cast<std::string>(table["create"]()));
    EXPECT_EQ(oldBytes, Bytes(*old));
}

TEST_F(LuaScriptTest, TheManagerKeepsTheFirstScriptOfAName)
{
    IntrusivePtr<LuaScript> first(
        dynamic_cast<LuaScript*>(m_manager->Find(Handle("scripts/good.lua")).get()));
    IntrusivePtr<LuaScript> second = LuaScriptManager::CreateScript("scripts/good.lua");
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first.get(), m_manager->Find(Handle("scripts/good.lua")).get());
    EXPECT_FALSE(m_manager->Load(Handle("scripts/none.lua"))) << "a name without a script loads nothing";
    EXPECT_FALSE(ScriptResource::GetStream(IntrusivePtr<Resource>()));
}
} // namespace
