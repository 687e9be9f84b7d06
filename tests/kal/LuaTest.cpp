#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/math/Random.h"
#include "varn/save/win32/HomeDir.h"
#include "varn/script/Lua.h"

// Under the sanitizers, undefined behaviour in luabind's object storage (or
// anywhere else these tests reach) fails the test instead of scrolling by.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
#endif

namespace
{
using VarnTest::LogText;

using Varn::DeveloperBox;
using Varn::IdString;
using Varn::IntrusivePtr;
using Varn::Lua;
using Varn::MemoryStream;

// ---------------------------------------------------------------------------
// Helpers

struct BoxRecord
{
    int32_t kind;
    std::string message;
    std::string trace;
    std::string file;
    int32_t line;
};
std::vector<BoxRecord> g_boxes;

int32_t RecordBox(int32_t kind, const char* message, const char* trace, const char* file, int32_t line)
{
    g_boxes.push_back({kind, message != nullptr ? message : "", trace != nullptr ? trace : "",
                       file != nullptr ? file : "", line});
    return DeveloperBox::ANSWER_CONTINUE;
}

// What the log gained since `before`, without the time stamps.
std::string NewLog(const std::string& before)
{
    const std::string now = LogText();
    std::string added = now.compare(0, before.size(), before) == 0 ? now.substr(before.size()) : now;
    if (added.size() >= 10 && added[2] == ':' && added[5] == ':' && added[8] == ':')
        added = added.substr(10);
    return added;
}

IntrusivePtr<MemoryStream> Stream(const std::string& bytes)
{
    IntrusivePtr<MemoryStream> stream(new MemoryStream());
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

std::string Bytes(MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

// Flags, box hook and log as a test expects them; everything restored after.
class LuaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_flags[0] = Varn::show_assert_dialog;
        m_flags[1] = Varn::show_crash_dialog;
        m_flags[2] = Varn::enable_logs;
        SetFlags(false, false, true);
        m_previousHook = DeveloperBox::SetTestHook(&RecordBox);
        g_boxes.clear();
        m_lua = new Lua();
        ASSERT_NE(nullptr, m_lua->GetState());
    }
    void TearDown() override
    {
        m_lua = nullptr;
        DeveloperBox::SetTestHook(m_previousHook);
        Varn::show_assert_dialog = m_flags[0];
        Varn::show_crash_dialog = m_flags[1];
        Varn::enable_logs = m_flags[2];
    }

    static void SetFlags(bool assertDialog, bool crashDialog, bool logs)
    {
        Varn::show_assert_dialog = assertDialog;
        Varn::show_crash_dialog = crashDialog;
        Varn::enable_logs = logs;
    }

    lua_State* L() const { return m_lua->GetState(); }

    // The value a chunk returns, through LoadChunk.
    luabind::object Eval(const std::string& source, const char* id = "test/eval")
    {
        luabind::object result;
        m_lua->LoadChunk(result, *Stream(source), IdString(id));
        return result;
    }

    // Runs a chunk given as source.
    int32_t RunSource(const std::string& source, const char* id = "test/run")
    {
        return m_lua->Run(*Stream(source), IdString(id));
    }

    IntrusivePtr<Lua> m_lua;
    bool m_flags[3] = {};
    DeveloperBox::TestHook m_previousHook = nullptr;
};

// ---------------------------------------------------------------------------
// The error routes

TEST_F(LuaTest, ErrorRoutesFollowTheThreeFlags)
{
    struct Case
    {
        bool assertDialog, crashDialog, logs;
        bool expectLog, expectBox;
    };
    const Case cases[] = {
        {false, false, true, true, false}, {false, false, false, false, false},
        {false, true, true, false, true},  {false, true, false, false, true},
        {true, false, true, false, false}, {true, true, true, false, false},
        {true, true, false, false, false}, {true, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "assert " << c.assertDialog << " crash " << c.crashDialog << " logs " << c.logs);
        SetFlags(c.assertDialog, c.crashDialog, c.logs);
        g_boxes.clear();
        const std::string before = LogText();
        const int top = lua_gettop(L());

        EXPECT_EQ(LUA_ERRSYNTAX, RunSource("local = 1", "x"));

        EXPECT_EQ(top, lua_gettop(L()));
        const std::string log = NewLog(before);
        if (c.expectLog)
        {
            // Called from C++, debug.traceback has no Lua frames to show.
            EXPECT_EQ("kal/varn/script/Lua:154 - LUA: SyntaxError\nx\nx:1: '<name>' expected near '='\n"
                      "stack traceback:\n\n",
                      log);
        }
        else
        {
            EXPECT_EQ("", log);
        }
        if (c.expectBox)
        {
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(DeveloperBox::KIND_FAILURE, g_boxes[0].kind);
            EXPECT_EQ("LUA: SyntaxError", g_boxes[0].message);
            EXPECT_EQ("x\nx:1: '<name>' expected near '='\nstack traceback:\n", g_boxes[0].trace);
            EXPECT_EQ("x", g_boxes[0].file);
            EXPECT_EQ(-1, g_boxes[0].line);
        }
        else
        {
            EXPECT_TRUE(g_boxes.empty());
        }
    }
}

TEST_F(LuaTest, CheckResultNamesTheStatusAndTheErrorValue)
{
    SetFlags(false, true, true);
    Lua::ms_currentChunkId = IdString("chunk/name");
    EXPECT_EQ(0, Lua::CheckResult(L(), 0));
    EXPECT_TRUE(g_boxes.empty());

    struct Case
    {
        int32_t status;
        const char* pushLua; // evaluated and left on the stack as the error value
        const char* headline;
        const char* valueLine;
    };
    const Case cases[] = {
        {LUA_ERRRUN, "return 'boom'", "LUA: Unknown error", "boom"},
        {LUA_ERRSYNTAX, "return 'near x'", "LUA: SyntaxError", "near x"},
        {LUA_ERRMEM, "return 'no memory'", "LUA: Memory allocation error", "no memory"},
        {LUA_ERRERR, "return 'in handler'", "LUA: Error while handling error", "in handler"},
        {LUA_YIELD, "return 'yielded'", "LUA: Unknown error", "yielded"},
        {LUA_ERRRUN, "return 2.5", "LUA: Unknown error", "2.5"},
        {LUA_ERRRUN, "return {}", "LUA: Unknown error", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pushLua);
        g_boxes.clear();
        ASSERT_EQ(0, luaL_dostring(L(), c.pushLua));
        const int type = lua_type(L(), -1);
        const int top = lua_gettop(L());

        EXPECT_EQ(c.status, Lua::CheckResult(L(), c.status));

        // The error value stays where it was, unconverted.
        EXPECT_EQ(top, lua_gettop(L()));
        EXPECT_EQ(type, lua_type(L(), -1));
        lua_pop(L(), 1);
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(c.headline, g_boxes[0].message);
        EXPECT_EQ("chunk/name", g_boxes[0].file);
        EXPECT_EQ(0u, g_boxes[0].trace.find(std::string("chunk/name\n") + c.valueLine + "\nstack traceback:"))
            << g_boxes[0].trace;
    }
}

TEST_F(LuaTest, AMissingOrEmptyTracebackAddsNoLine)
{
    // A script may replace or remove debug.traceback; reports go on without it.
    const char* replacements[] = {"debug.traceback = function() return '' end", "debug.traceback = nil",
                                  "debug.traceback = function() error('again') end", "debug = nil",
                                  "debug.traceback = function() return 42 end"};
    for (const char* replacement : replacements)
    {
        SCOPED_TRACE(replacement);
        m_lua = new Lua();
        ASSERT_EQ(0, RunSource(replacement));
        const std::string before = LogText();
        EXPECT_EQ(LUA_ERRRUN, RunSource("error('plain')", "y"));
        EXPECT_EQ("kal/varn/script/Lua:154 - LUA: Unknown error\ny\ny:1: plain\n\n", NewLog(before));
    }
}

// ---------------------------------------------------------------------------
// Compile, run and load

TEST_F(LuaTest, CompiledBytecodeRunsAndNamesItsChunk)
{
    const IdString id("scripts/counter.lua");
    const char* source = "counter = (counter or 0) + 1\n"
                         "function Fail()\n"
                         "  local t = nil\n"
                         "  return t.field\n"
                         "end\n";
    IntrusivePtr<MemoryStream> source_stream = Stream(source);
    source_stream->Seek(5, 0); // Compile reads from the start whatever the position
    MemoryStream bytecode;
    Lua compiler;
    EXPECT_EQ(0, compiler.Compile(*source_stream, bytecode, id));
    EXPECT_EQ(id, Lua::ms_currentChunkId.load());
    const std::string bytes = Bytes(bytecode);
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ("\x1bLJ", bytes.substr(0, 3));
    EXPECT_EQ(std::string::npos, bytes.find("counter = (counter")) << "no source text in the bytecode";

    bytecode.Seek(0, 0);
    EXPECT_EQ(0, m_lua->Run(bytecode, id));
    EXPECT_EQ(0, m_lua->Run(bytecode, id));
    EXPECT_EQ(2, luabind::object_cast<int>(luabind::globals(L())["counter"]));

    // The debug information went along: messages give the chunk and the line.
    const std::string before = LogText();
    EXPECT_EQ(LUA_ERRRUN, RunSource("Fail()", "caller"));
    EXPECT_NE(std::string::npos, NewLog(before).find("scripts/counter.lua:4: attempt to index local 't'"))
        << NewLog(before);
}

TEST_F(LuaTest, CompileOfABadScriptReportsOnceAndWritesNothing)
{
    struct Case
    {
        std::string source;
        const char* message;
    };
    // Bytecode given as a script is refused: only the engine's own compile
    // step makes bytecode.
    MemoryStream bytecode;
    ASSERT_EQ(0, Lua().Compile(*Stream("return 1"), bytecode, IdString("ok")));
    const Case cases[] = {
        {"function (", "bad.lua:1: '<name>' expected near '('"},
        {Bytes(bytecode), "bad.lua\nattempt to load chunk with wrong mode"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        MemoryStream output;
        const std::string before = LogText();
        EXPECT_EQ(LUA_ERRSYNTAX, m_lua->Compile(*Stream(c.source), output, IdString("bad.lua")));
        EXPECT_EQ(0, output.GetSize());
        const std::string log = NewLog(before);
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
        EXPECT_EQ(log.find("LUA:"), log.rfind("LUA:")) << "reported once: " << log;
    }
    // An empty script compiles to a chunk that does nothing.
    MemoryStream output;
    EXPECT_EQ(0, m_lua->Compile(*Stream(""), output, IdString("empty.lua")));
    EXPECT_GT(output.GetSize(), 0);
}

TEST_F(LuaTest, LoadChunkGivesTheChunksTableOrNothing)
{
    const int top = lua_gettop(L());
    MemoryStream bytecode;
    ASSERT_EQ(0, m_lua->Compile(*Stream("local M = { answer = 42 }\n"
                                        "function M.Twice(x) return 2 * x end\n"
                                        "return M\n"),
                                bytecode, IdString("scripts/module.lua")));
    lua_settop(L(), top);
    luabind::object module;
    bytecode.Seek(0, 0);
    luabind::object& same = m_lua->LoadChunk(module, bytecode, IdString("scripts/module.lua"));
    EXPECT_EQ(&module, &same);
    ASSERT_TRUE(module.is_valid());
    EXPECT_EQ(L(), module.interpreter());
    EXPECT_EQ(LUA_TTABLE, luabind::type(module));
    EXPECT_EQ(42, luabind::object_cast<int>(module["answer"]));
    const int twice = luabind::call_function<int>(module["Twice"], 7);
    EXPECT_EQ(14, twice);
    EXPECT_EQ(top, lua_gettop(L()));

    // A run-time error or a syntax error: one report, and the output (even
    // one that held an object before) is the empty object.
    const char* failing[] = {"local t = {}\nerror('broken module')\nreturn t", "return {"};
    for (const char* source : failing)
    {
        SCOPED_TRACE(source);
        luabind::object output = Eval("return {}");
        ASSERT_TRUE(output.is_valid());
        const std::string before = LogText();
        m_lua->LoadChunk(output, *Stream(source), IdString("scripts/broken.lua"));
        EXPECT_FALSE(output.is_valid());
        EXPECT_EQ(nullptr, output.interpreter());
        const std::string log = NewLog(before);
        EXPECT_EQ(0u, log.find("kal/varn/script/Lua:154 - LUA:")) << log;
        EXPECT_EQ(log.find("LUA:"), log.rfind("LUA:")) << log;
        EXPECT_EQ(top, lua_gettop(L()));
    }
}

TEST_F(LuaTest, RunsAndLoadsLeaveTheStackAsTheyFoundIt)
{
    // A long-lived state runs chunks all game long: neither results nor
    // error values may pile up on its stack.
    SetFlags(false, false, false);
    const int top = lua_gettop(L());
    for (const char* source : {"error('again')", "return 1, 2, 3", "return {", "local x = 1"})
    {
        SCOPED_TRACE(source);
        RunSource(source);
        EXPECT_EQ(top, lua_gettop(L()));
        Eval(source);
        EXPECT_EQ(top, lua_gettop(L()));
    }
}

// The engine's own protected calls run every frame: the body gets its data,
// a failure gives the status and the error value as lua_cpcall does, and
// neither the body nor the message handler leaves a new closure behind.
struct CalledBody
{
    int calls = 0;
    bool fail = false;
    int handlerStatus = 0;
};

int CountingBody(lua_State* state)
{
    CalledBody& body = *static_cast<CalledBody*>(lua_touserdata(state, 1));
    ++body.calls;
    if (lua_gettop(state) != 1)
        return luaL_error(state, "the body saw %d values", lua_gettop(state));
    lua_pushinteger(state, 42); // dropped, as lua_cpcall drops it
    if (body.fail)
        return luaL_error(state, "body failed on purpose");
    // A script's call with the engine's handler, as the script calls are made.
    Lua::PushErrorHandler(state);
    luaL_loadstring(state, "error('script failed on purpose')");
    body.handlerStatus = lua_pcall(state, 0, 0, lua_gettop(state) - 1);
    return 0;
}

TEST_F(LuaTest, ProtectedCallsGiveTheStatusAndLeaveNoGarbage)
{
    SetFlags(false, false, true);
    const int top = lua_gettop(L());
    CalledBody body;
    body.fail = true;
    ASSERT_EQ(LUA_ERRRUN, Lua::ProtectedCall(L(), &CountingBody, &body)) << "the first call keeps the body";
    EXPECT_NE(std::string::npos, std::string(lua_tostring(L(), -1)).find("body failed on purpose"));
    lua_settop(L(), top);
    body.fail = false;
    const std::string before = LogText();
    ASSERT_EQ(0, Lua::ProtectedCall(L(), &CountingBody, &body));
    EXPECT_EQ(top, lua_gettop(L()));
    EXPECT_EQ(LUA_ERRRUN, body.handlerStatus);
    EXPECT_NE(std::string::npos,
              NewLog(before).find("LUA ERROR: [string \"error('script failed on purpose')\"]"))
        << "the kept handler reports the script's error";

    SetFlags(false, false, false);
    lua_gc(L(), LUA_GCCOLLECT, 0);
    lua_gc(L(), LUA_GCSTOP, 0);
    const auto bytes = [this]() { return lua_gc(L(), LUA_GCCOUNT, 0) * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0); };
    // The script's chunk and its error message are the script's own garbage:
    // measured apart, with a body that only pushes the handler.
    const auto handlerOnly = [](lua_State* state)
    {
        Lua::PushErrorHandler(state);
        return 0;
    };
    ASSERT_EQ(0, Lua::ProtectedCall(L(), handlerOnly, nullptr)) << "keeps this body";
    const int start = bytes();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, Lua::ProtectedCall(L(), handlerOnly, nullptr));
    const int grown = bytes() - start;
    lua_gc(L(), LUA_GCRESTART, 0);
    EXPECT_LT(grown, 1024) << "bytes left by 1,000 calls";
    EXPECT_EQ(top, lua_gettop(L()));
    body.fail = true;
    EXPECT_EQ(LUA_ERRRUN, Lua::ProtectedCall(L(), &CountingBody, &body))
        << "a kept body fails as the first did";
    lua_settop(L(), top);
    EXPECT_EQ(3, body.calls);
}

// ---------------------------------------------------------------------------
// What scripts can reach

TEST_F(LuaTest, ScriptsReachNoShellFilesOrNativeCode)
{
    // Each expression must be true. (The attacks that try harder, each in a
    // process of its own, are in LuaSandboxTest.)
    const char* checks[] = {
        "io == nil",
        "dofile == nil and loadfile == nil and newproxy == nil",
        "require == nil and module == nil and package == nil",
        "os.execute == nil and os.remove == nil and os.rename == nil and os.exit == nil",
        "os.tmpname == nil and os.getenv == nil and os.setlocale == nil",
        "debug.getregistry == nil and debug.setmetatable == nil and debug.sethook == nil",
        "debug.getupvalue == nil and debug.setupvalue == nil and debug.setlocal == nil",
        "debug.traceback():find('stack traceback') ~= nil",
        "type(os.time()) == 'number' and type(os.clock()) == 'number' and type(os.date('%Y')) == 'string'",
        "os.difftime(2, 1) == 1",
        "jit.on == nil and jit.off == nil and jit.flush == nil and jit.attach == nil and jit.opt == nil",
        "jit.util == nil and type(jit.arch) == 'string' and type(jit.version_num) == 'number'",
        // Text chunks load; bytecode does not, whichever loader and mode.
        "loadstring('return 7')() == 7 and load('return 8')() == 8",
        "loadstring(string.dump(function() return 1 end)) == nil",
        "load(string.dump(function() return 1 end), 'x', 'b') == nil",
        "select(2, loadstring(string.dump(function() end))):find('wrong mode') ~= nil",
        "load(function() return nil end) ~= nil",
        "load('return answer', 'env', nil, { answer = 5 })() == 5",
        "_VERSION == 'Lua 5.1' and jit.version:find('^LuaJIT 2%.1') ~= nil",
    };
    for (const char* check : checks)
    {
        SCOPED_TRACE(check);
        luabind::object result = Eval(std::string("return ") + check);
        ASSERT_TRUE(result.is_valid());
        EXPECT_EQ(LUA_TBOOLEAN, luabind::type(result));
        EXPECT_TRUE(luabind::object_cast<bool>(result));
    }
}

// ---------------------------------------------------------------------------
// The four globals

TEST_F(LuaTest, RandIntAndRandFloatDrawFromTheThreadsEngine)
{
    struct Case
    {
        int32_t a, b;
    };
    const Case cases[] = {{5, 5},
                          {1, 6},
                          {-10, 10},
                          {0, 1},
                          {std::numeric_limits<int32_t>::min(), 0},
                          {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        for (uint32_t seed = 1; seed <= 20; ++seed)
        {
            Varn::Random::Engine expectedEngine(seed);
            const uint32_t range = static_cast<uint32_t>(c.b) - static_cast<uint32_t>(c.a);
            const uint32_t offset = range == 0xFFFFFFFFu
                                        ? static_cast<uint32_t>(expectedEngine())
                                        : Varn::Random::UniformInt(expectedEngine, range + 1);
            const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(c.a) + offset);

            Varn::Random::GetEngine().seed(seed);
            luabind::object result =
                Eval("return RandInt(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
            ASSERT_TRUE(result.is_valid());
            const int32_t drawn = luabind::object_cast<int32_t>(result);
            EXPECT_EQ(expected, drawn);
            EXPECT_LE(c.a, drawn);
            EXPECT_GE(c.b, drawn);
            // The full range takes exactly one draw.
            if (range == 0xFFFFFFFFu)
            {
                EXPECT_EQ(expectedEngine(), Varn::Random::GetEngine()());
            }
        }
    }

    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Varn::Random::Engine expectedEngine(seed);
        const float expected = Varn::Random::UniformFloat(expectedEngine, -1.5f, 2.25f);
        Varn::Random::GetEngine().seed(seed);
        EXPECT_EQ(expected, luabind::object_cast<float>(Eval("return RandFloat(-1.5, 2.25)")));
    }
    EXPECT_EQ(0.75f, luabind::object_cast<float>(Eval("return RandFloat(0.75, 0.75)")));
}

TEST_F(LuaTest, GlobalsCheckTheirArgumentsTheLuabindWay)
{
    EXPECT_TRUE(luabind::object_cast<bool>(Eval("Assert(false, 'never mind') return true")));

    const char* mismatches[] = {"Assert(1)",         "Assert(true)",   "RandInt(1)",
                                "RandFloat('a', 1)", "RandInt({}, 1)", "ShutdownApp(1)"};
    for (const char* call : mismatches)
    {
        SCOPED_TRACE(call);
        const std::string message = luabind::object_cast<std::string>(
            Eval(std::string("return select(2, pcall(function() ") + call + " end))"));
        EXPECT_NE(std::string::npos, message.find("No matching overload found")) << message;
    }
}

TEST_F(LuaTest, ShutdownAppAsksTheApplicationToQuit)
{
    for (bool logs : {false, true})
    {
        SCOPED_TRACE(logs);
        SetFlags(false, false, logs);
        Varn::ApplicationAbstract application;
        application.SetDescription(Varn::ApplicationDesc("Zentaph", "", 0, 0, 0));
        const std::string before = LogText();
        EXPECT_EQ(1, luabind::object_cast<int>(Eval("return ShutdownApp()")));
        EXPECT_TRUE(application.IsQuitRequested());
        EXPECT_EQ(logs ? "kal/varn/script/Lua:45 - LUA SHUTDOWN\n" : "", NewLog(before));
    }
}

// ---------------------------------------------------------------------------
// luabind on this state: classes both ways, and calls into Lua

int g_liveShapes = 0;

class Shape
{
public:
    explicit Shape(const std::string& name) : m_name(name) { ++g_liveShapes; }
    virtual ~Shape() { --g_liveShapes; }
    std::string GetName() const { return m_name; }
    virtual double Area() const { return 0.0; }
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    void Fail() const { throw std::runtime_error("Shape::Fail: " + m_name); }

    int sides = 0;

private:
    std::string m_name;
    double m_scale = 1.0;
};

class Circle : public Shape
{
public:
    Circle(const std::string& name, double radius) : Shape(name), m_radius(radius) {}
    double Area() const override { return 3.0 * m_radius * m_radius; }

private:
    double m_radius;
};

std::string Describe(const Shape& shape)
{
    return shape.GetName() + ":" + std::to_string(static_cast<int>(shape.Area() * shape.GetScale()));
}

// Calls back into Lua from a bound function.
void CallBack(const luabind::object& function)
{
    luabind::call_function<void>(function);
}

void BindShapes(lua_State* state)
{
    luabind::module(state)[(
        luabind::class_<Shape>("Shape")
            .def(luabind::constructor<const std::string&>())
            .def("GetName", &Shape::GetName)
            .def("Area", &Shape::Area)
            .def("Fail", &Shape::Fail)
            .property("scale", &Shape::GetScale, &Shape::SetScale)
            .def_readwrite("sides", &Shape::sides),
        luabind::class_<Circle, Shape>("Circle").def(luabind::constructor<const std::string&, double>()),
        luabind::def("Describe", &Describe), luabind::def("CallBack", &CallBack))];
}

TEST_F(LuaTest, BoundClassesWorkFromLua)
{
    g_liveShapes = 0;
    BindShapes(L());
    luabind::object result =
        Eval("local c = Circle('wheel', 2)\n"
             "c.scale = 1.5\n"
             "c.sides = 1\n"
             "local s = Shape('blob')\n"
             "kept = c\n"
             "return { name = c:GetName(), area = c:Area(), scale = c.scale, sides = c.sides,\n"
             "         base = s:Area(), described = Describe(c) }\n");
    ASSERT_TRUE(result.is_valid());
    EXPECT_EQ("wheel", luabind::object_cast<std::string>(result["name"]));
    EXPECT_EQ(12.0, luabind::object_cast<double>(result["area"]));
    EXPECT_EQ(1.5, luabind::object_cast<double>(result["scale"]));
    EXPECT_EQ(1, luabind::object_cast<int>(result["sides"]));
    EXPECT_EQ(0.0, luabind::object_cast<double>(result["base"]));
    EXPECT_EQ("wheel:18", luabind::object_cast<std::string>(result["described"]));

    // The Lua-held object as C++ sees it.
    Circle* kept = luabind::object_cast<Circle*>(luabind::globals(L())["kept"]);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(1.5, kept->GetScale());
    Shape* asShape = luabind::object_cast<Shape*>(luabind::globals(L())["kept"]);
    EXPECT_EQ(static_cast<Shape*>(kept), asShape);

    // A C++ exception inside a bound method becomes a Lua error with its text.
    const std::string message =
        luabind::object_cast<std::string>(Eval("return select(2, pcall(function() kept:Fail() end))"));
    EXPECT_NE(std::string::npos, message.find("Shape::Fail: wheel")) << message;

    // Collected objects and those still owned at close are destroyed (the
    // state's objects are released before it closes).
    result = luabind::object();
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(1, g_liveShapes);
    m_lua = new Lua();
    EXPECT_EQ(0, g_liveShapes);
}

// An operator the class lacks is a Lua error whichever side the instance
// stands on (with the instance on the right only, it used to crash).
TEST_F(LuaTest, AMissingOperatorIsAnErrorOnEitherSide)
{
    BindShapes(L());
    luabind::object result =
        Eval("class 'A'\n"
             "function A:__init(x) self.x = x end\n"
             "local a = A(1)\n"
             "local c = Circle('wheel', 2)\n"
             "local function why(f) local ok, e = pcall(f) return ok and 'ran' or tostring(e) end\n"
             "return { why(function() return nil / a end), why(function() return a / nil end),\n"
             "         why(function() return 2 + c end), why(function() return c .. 'x' end) }\n");
    ASSERT_TRUE(result.is_valid());
    const char* ops[] = {"__div", "__div", "__add", "__concat"};
    for (int i = 0; i < 4; ++i)
    {
        const std::string message = luabind::object_cast<std::string>(result[i + 1]);
        EXPECT_NE(std::string::npos, message.find(ops[i])) << i << ": " << message;
    }
}

TEST_F(LuaTest, LuaFunctionsCalledFromCpp)
{
    ASSERT_EQ(0, RunSource("function Add(a, b) return a + b end\n"
                           "function Fail(text) error('failing: ' .. text) end\n",
                           "scripts/calls.lua"));
    // (call_function gives a proxy: the call and the conversion happen when
    // it is assigned to the result type.)
    const int sum = luabind::call_function<int>(L(), "Add", 2, 3);
    EXPECT_EQ(5, sum);
    luabind::object add = luabind::globals(L())["Add"];
    const double mixed = luabind::call_function<double>(add, 4, 5.5);
    EXPECT_EQ(9.5, mixed);

    // Without the engine's message handler luabind hands the error to the
    // caller as an exception, with the message on the stack.
    luabind::set_pcall_callback(nullptr);
    const int top = lua_gettop(L());
    bool caught = false;
    try
    {
        luabind::call_function<void>(L(), "Fail", "on purpose");
    }
    catch (const luabind::error& error)
    {
        caught = true;
        EXPECT_EQ(L(), error.state());
        EXPECT_NE(std::string::npos,
                  std::string(lua_tostring(error.state(), -1)).find("failing: on purpose"));
        lua_pop(error.state(), 1);
    }
    luabind::set_pcall_callback(&Lua::ErrorHandler);
    EXPECT_TRUE(caught);
    EXPECT_EQ(top, lua_gettop(L()));
}

TEST_F(LuaTest, AnErrorInALuaFunctionCalledThroughLuabindIsLoggedAndGoesToTheCaller)
{
    ASSERT_EQ(0, RunSource("function Inner() error('deep trouble') end\n"
                           "function Outer() Inner() end\n",
                           "scripts/failing.lua"));
    const int top = lua_gettop(L());
    std::string before = LogText();
    bool caught = false;
    try
    {
        luabind::call_function<void>(L(), "Outer");
    }
    catch (const luabind::error& error)
    {
        caught = true;
        EXPECT_NE(std::string::npos, std::string(lua_tostring(error.state(), -1)).find("deep trouble"));
        lua_pop(error.state(), 1);
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(top, lua_gettop(L()));
    const std::string log = NewLog(before);
    EXPECT_EQ(0u, log.find("kal/varn/script/Lua:84 - LUA SCRIPT: scripts/failing.lua\nLUA ERROR: "
                           "scripts/failing.lua:1: deep trouble\nstack traceback:"))
        << log;
    EXPECT_NE(std::string::npos, log.find("scripts/failing.lua:1: in function 'Inner'")) << log;
    EXPECT_NE(std::string::npos, log.find("scripts/failing.lua:2:")) << log;
    EXPECT_TRUE(g_boxes.empty()) << "show_crash_dialog is off";

    // The same when the call is made by bound C++ code that a script called:
    // the error reaches the script's own run, which fails with it.
    BindShapes(L());
    before = LogText();
    EXPECT_EQ(LUA_ERRRUN, RunSource("CallBack(Outer)", "scripts/caller.lua"));
    const std::string nested = NewLog(before);
    EXPECT_EQ(0u, nested.find("kal/varn/script/Lua:84 - LUA SCRIPT: scripts/caller.lua\nLUA ERROR: "))
        << nested;
    EXPECT_NE(std::string::npos, nested.find("Lua:154 - LUA: Unknown error\nscripts/caller.lua\n")) << nested;
    EXPECT_NE(std::string::npos, nested.find("deep trouble", nested.find("Lua:154"))) << nested;
    EXPECT_EQ(2, luabind::object_cast<int>(Eval("return 1 + 1"))) << "the state goes on";

    // With show_crash_dialog on the box shows the same texts as well.
    SetFlags(false, true, true);
    EXPECT_EQ(LUA_ERRRUN, RunSource("CallBack(Outer)", "scripts/caller.lua"));
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(0u, g_boxes[0].message.find("LUA SCRIPT: scripts/caller.lua\nLUA ERROR: "))
        << g_boxes[0].message;
    EXPECT_EQ(84, g_boxes[0].line);
}
} // namespace
