// One Lua runtime in the process: the game and every test program link
// LuaJIT and no other Lua library (a second runtime, such as the Lua 5.2 that
// Debian's binary luabind brings, takes over part of the C API and crashes
// luabind), and luabind's calls run on LuaJIT.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/RefCounter.h"
#include "varn/base/MemoryStream.h"
#include "varn/script/Lua.h"

namespace
{
// A Lua library's name up to its major version: "liblua5.2.so.0",
// "libluajit-5.1.so.2" (the mapped file is libluajit-5.1.so.2.1.0).
const std::regex LUA_LIBRARY("lib(lua|luajit)[^\\s/]*?\\.so(\\.[0-9]+)?");
const char LUAJIT_LIBRARY[] = "libluajit-5.1.so.2";

std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The Lua libraries named in a text (ldd output, /proc/self/maps).
std::set<std::string> LuaLibraries(const std::string& text)
{
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), LUA_LIBRARY), end; it != end; ++it)
        names.insert(it->str());
    return names;
}

// zentaph, then every test and benchmark program built so far.
std::vector<std::string> Programs()
{
    std::vector<std::string> programs{VARN_ZENTAPH_EXE};
    const std::string self = SelfPath();
    const std::string testDir = self.substr(0, self.rfind('/'));
    const std::string buildDir = testDir.substr(0, testDir.rfind('/'));
    for (const auto& [dir, prefix] : {std::pair<std::string, std::string>{testDir, "test_"},
                                      std::pair<std::string, std::string>{buildDir + "/bench", "bench_"}})
    {
        DIR* listing = opendir(dir.c_str());
        if (listing == nullptr)
            continue;
        while (const dirent* entry = readdir(listing))
        {
            const std::string name = entry->d_name;
            const std::string path = dir + "/" + name;
            if (name.compare(0, prefix.size(), prefix) == 0 && access(path.c_str(), X_OK) == 0)
                programs.push_back(path);
        }
        closedir(listing);
    }
    return programs;
}

TEST(LuaRuntimeTest, EveryProgramLinksLuaJitAndNoOtherLua)
{
    // What the check sees in a program linked to Debian's binary luabind,
    // which brings Lua 5.2 along.
    EXPECT_EQ((std::set<std::string>{"libluabind.so.0", "liblua5.2.so.0", LUAJIT_LIBRARY}),
              LuaLibraries("\tlibluabind.so.0.9.1d1 => /lib/x86_64-linux-gnu/libluabind.so.0.9.1d1 (0x1)\n"
                           "\tliblua5.2.so.0 => /lib/x86_64-linux-gnu/liblua5.2.so.0 (0x2)\n"
                           "\tlibluajit-5.1.so.2 => /lib/x86_64-linux-gnu/libluajit-5.1.so.2 (0x3)\n"));

    const std::vector<std::string> programs = Programs();
    ASSERT_GE(programs.size(), 2u);
    for (const std::string& program : programs)
    {
        SCOPED_TRACE(program);
        std::string output;
        const int status = VarnTest::RunCommand("ldd '" + program + "'", &output);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(std::set<std::string>{LUAJIT_LIBRARY}, LuaLibraries(output)) << output;
    }
}

TEST(LuaRuntimeTest, TheRunningProcessHasOnlyLuaJit)
{
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::set<std::string>{LUAJIT_LIBRARY}, LuaLibraries(text));

    // The C API this program calls (luabind's calls included) is LuaJIT's.
    for (void* function : {reinterpret_cast<void*>(&lua_pcall), reinterpret_cast<void*>(&lua_newuserdata),
                           reinterpret_cast<void*>(&luaL_ref)})
    {
        Dl_info info{};
        ASSERT_NE(0, dladdr(function, &info));
        EXPECT_NE(std::string::npos, std::string(info.dli_fname).find(LUAJIT_LIBRARY)) << info.dli_fname;
    }
}

// Answers jit.version from inside a call that luabind dispatched.
std::string JitVersionSeenFromCpp(lua_State* state)
{
    luabind::object jit = luabind::globals(state)["jit"];
    return luabind::object_cast<std::string>(jit["version"]);
}

TEST(LuaRuntimeTest, JitVersionAnswersInsideALuabindCall)
{
    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    luabind::module(lua->GetState())[luabind::def("JitVersionSeenFromCpp", &JitVersionSeenFromCpp)];

    Varn::IntrusivePtr<Varn::MemoryStream> chunk(new Varn::MemoryStream());
    const std::string source = "return { JitVersionSeenFromCpp(), jit.version, jit.status() }";
    chunk->Write(source.data(), static_cast<int32_t>(source.size()));
    luabind::object result;
    lua->LoadChunk(result, *chunk, Varn::IdString("runtime/jit"));
    ASSERT_TRUE(result.is_valid());
    const std::string inside = luabind::object_cast<std::string>(result[1]);
    EXPECT_EQ(0u, inside.find("LuaJIT 2.1")) << inside;
    EXPECT_EQ(inside, luabind::object_cast<std::string>(result[2]));
    EXPECT_EQ(LUAJIT_VERSION, inside);
    // A state with a time budget runs interpreted (compiled loops would never
    // look at the clock); without one the JIT compiler is on.
    EXPECT_FALSE(luabind::object_cast<bool>(result[3])) << "the JIT compiler is off";
    lua->SetTimeBudget(0);
    chunk->Seek(0, 0);
    lua->LoadChunk(result, *chunk, Varn::IdString("runtime/jit"));
    ASSERT_TRUE(result.is_valid());
    EXPECT_TRUE(luabind::object_cast<bool>(result[3])) << "the JIT compiler is on";
}
} // namespace
