#include "varn/script/Lua.h"

#include "varn/Allocator.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/Streams.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/math/Random.h"

#include <lua.hpp>
#include <luabind/error.hpp>
#include <luabind/function.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include <cstring>
#include <initializer_list>
#include <limits>

// The engine speaks the Lua 5.1 language of LuaJIT 2.1; luabind's headers
// adapt to whichever lua.h they see, so make sure it is LuaJIT's.
static_assert(LUA_VERSION_NUM == 501 && LUAJIT_VERSION_NUM >= 20100, "the engine's Lua is LuaJIT 2.1");

namespace Varn
{
std::atomic<IdString> Lua::ms_currentChunkId{IdString()};

namespace
{
// Reports of this unit name it the way the log names sources.
constexpr const char* LUA_SOURCE = "kal/varn/script/Lua";

// The "@name" under which a chunk is loaded, so that messages and tracebacks
// show the chunk's name followed by the line.
UtfString ChunkName(IdString id)
{
    UtfString name("@");
    name.append(id.GetString());
    return name;
}

// Appends the text of the error value at the top of the stack: strings and
// numbers as Lua writes them (converted on a copy, so a number stays a
// number), anything else adds nothing. The stack is left as it was.
void AppendErrorValue(lua_State* state, UtfString& text)
{
    if (state == nullptr || lua_gettop(state) == 0 || !lua_checkstack(state, 1))
        return;
    lua_pushvalue(state, -1);
    size_t length = 0;
    const char* value = lua_tolstring(state, -1, &length);
    if (value != nullptr)
        text.append(value, length);
    lua_pop(state, 1);
}

// The texts for the status codes of Lua 5.1.
const char* KindText(int32_t status)
{
    switch (status)
    {
    case LUA_ERRSYNTAX:
        return " SyntaxError";
    case LUA_ERRMEM:
        return " Memory allocation error";
    case LUA_ERRERR:
        return " Error while handling error";
    default:
        return " Unknown error";
    }
}

// Reports that a state-less Lua cannot do anything.
int32_t ReportNoState()
{
    return Lua::CheckResult(nullptr, LUA_ERRMEM);
}

const char* ChunkBytes(const MemoryStream& chunk)
{
    const uint8_t* data = chunk.GetData();
    return data != nullptr ? reinterpret_cast<const char*>(data) : "";
}

size_t ChunkSize(MemoryStream& chunk)
{
    const int32_t size = chunk.GetSize();
    return chunk.GetData() != nullptr && size > 0 ? static_cast<size_t>(size) : 0;
}

// ---------------------------------------------------------------------------
// What scripts may use. Scripts can come from downloaded scenarios, so a
// state offers nothing that reaches the shell, files, native libraries, the
// process environment or the interpreter's internals: no io library, an os
// library that only tells the time, a debug library that only gives
// tracebacks (the error reports need them), no loadfile/dofile, a require that
// only answers modules already loaded, no FFI, and loaders of text only
// (crafted bytecode can break out of the virtual machine).

void RemoveField(lua_State* state, int table, const char* name)
{
    lua_pushnil(state);
    lua_setfield(state, table, name);
}

// Sets (or with a nil value at the top, removes) the library `name` in the
// globals and in package.loaded; pops the value.
void SetLibrary(lua_State* state, const char* name)
{
    lua_pushvalue(state, -1);
    lua_setglobal(state, name);
    lua_getglobal(state, "package");
    if (lua_istable(state, -1))
    {
        lua_getfield(state, -1, "loaded");
        if (lua_istable(state, -1))
        {
            lua_pushvalue(state, -3);
            lua_setfield(state, -2, name);
        }
        lua_pop(state, 1);
    }
    lua_pop(state, 2);
}

// Replaces the library `name` by a new table holding only the given fields.
void KeepOnly(lua_State* state, const char* name, std::initializer_list<const char*> fields)
{
    lua_getglobal(state, name);
    lua_createtable(state, 0, static_cast<int>(fields.size()));
    if (lua_istable(state, -2))
    {
        for (const char* field : fields)
        {
            lua_getfield(state, -2, field);
            lua_setfield(state, -2, field);
        }
    }
    SetLibrary(state, name);
    lua_pop(state, 1);
}

// load/loadstring with the mode forced to text: (chunk, name, mode, env).
int LoadTextOnly(lua_State* state)
{
    lua_settop(state, 4);
    lua_pushliteral(state, "t");
    lua_replace(state, 3);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, 4, LUA_MULTRET);
    return lua_gettop(state);
}

void RestrictLibraries(lua_State* state)
{
    const int top = lua_gettop(state);

    lua_pushnil(state);
    SetLibrary(state, "io");
    lua_pushnil(state);
    SetLibrary(state, "ffi");
    KeepOnly(state, "os", {"clock", "date", "difftime", "time"});
    KeepOnly(state, "debug", {"traceback"});

    lua_getglobal(state, "package");
    const int package = lua_gettop(state);
    if (lua_istable(state, package))
    {
        lua_getfield(state, package, "preload");
        if (lua_istable(state, -1))
            RemoveField(state, lua_gettop(state), "ffi");
        lua_pop(state, 1);

        // Only the first searcher, the one that looks in package.preload.
        lua_getfield(state, package, "loaders");
        lua_createtable(state, 1, 0);
        if (lua_istable(state, -2))
        {
            lua_rawgeti(state, -2, 1);
            lua_rawseti(state, -2, 1);
        }
        lua_setfield(state, package, "loaders");
        lua_pop(state, 1);

        RemoveField(state, package, "loadlib");
        RemoveField(state, package, "searchpath");
        lua_pushliteral(state, "");
        lua_setfield(state, package, "path");
        lua_pushliteral(state, "");
        lua_setfield(state, package, "cpath");
    }
    lua_settop(state, top);

    lua_pushnil(state);
    lua_setglobal(state, "dofile");
    lua_pushnil(state);
    lua_setglobal(state, "loadfile");
    for (const char* name : {"load", "loadstring"})
    {
        lua_getglobal(state, name);
        if (lua_isfunction(state, -1))
            lua_pushcclosure(state, &LoadTextOnly, 1);
        lua_setglobal(state, name);
    }
    lua_settop(state, top);
}

// "Assert": a script's check is accepted and has no effect.
void ScriptAssert(bool, const char*) {}
} // namespace

Lua::Lua() : m_state(luaL_newstate())
{
    if (m_state == nullptr)
        return;
    luaL_openlibs(m_state);
    RestrictLibraries(m_state);
    luabind::set_pcall_callback(&Lua::ErrorHandler);
    luabind::open(m_state);
    // One scope without a name: the functions land in the global table.
    luabind::module_ globals(m_state, nullptr);
    globals[(luabind::def("ShutdownApp", &Lua::ShutdownApp), luabind::def("RandInt", &Lua::RandInt),
             luabind::def("RandFloat", &Lua::RandFloat), luabind::def("Assert", &ScriptAssert))];
}

Lua::~Lua()
{
    if (m_state != nullptr)
        lua_close(m_state);
}

int32_t Lua::Compile(SeekableStream& source, MemoryStream& output, IdString chunkId)
{
    ms_currentChunkId = chunkId;
    if (m_state == nullptr)
        return ReportNoState();

    source.Seek(0, 0);
    const int32_t size = source.GetSize() > 0 ? source.GetSize() : 0;
    void* buffer = nullptr;
    if (size > 0)
    {
        buffer = AllocatorCore::Instance()->Allocate(static_cast<size_t>(size), 16);
        if (buffer == nullptr)
        {
            lua_pushliteral(m_state, "not enough memory");
            const int32_t status = CheckResult(m_state, LUA_ERRMEM);
            lua_pop(m_state, 1);
            return status;
        }
        std::memset(buffer, 0, static_cast<size_t>(size));
        source.Read(buffer, size);
    }

    // Sources only: bytecode comes out of this function, never into it.
    const UtfString name = ChunkName(chunkId);
    int32_t status = CheckResult(
        m_state, luaL_loadbufferx(m_state, buffer != nullptr ? static_cast<const char*>(buffer) : "",
                                  static_cast<size_t>(size), name.c_str(), "t"));
    if (status == 0)
    {
        // lua_dump keeps the debug information: messages from the bytecode
        // still name the chunk and its lines.
        CheckResult(m_state, lua_dump(m_state, &Lua::DumpWriter, &output));
        status = CheckResult(m_state,
                             luaL_loadbuffer(m_state, ChunkBytes(output), ChunkSize(output), name.c_str()));
    }
    AllocatorCore::Instance()->Deallocate(buffer);
    return status;
}

int Lua::DumpWriter(lua_State*, const void* bytes, std::size_t count, void* output)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return 1;
    const int32_t length = static_cast<int32_t>(count);
    return static_cast<MemoryStream*>(output)->Write(bytes, length) == length ? 0 : 1;
}

int32_t Lua::Run(MemoryStream& chunk, IdString chunkId)
{
    ms_currentChunkId = chunkId;
    if (m_state == nullptr)
        return ReportNoState();

    // Results and error values are dropped once reported: a long-lived state
    // would otherwise fill its stack up to LuaJIT's limit.
    const int top = lua_gettop(m_state);
    const UtfString name = ChunkName(chunkId);
    int32_t status =
        CheckResult(m_state, luaL_loadbuffer(m_state, ChunkBytes(chunk), ChunkSize(chunk), name.c_str()));
    if (status == 0)
        status = CheckResult(m_state, lua_pcall(m_state, 0, 0, 0));
    lua_settop(m_state, top);
    return status;
}

luabind::object& Lua::LoadChunk(luabind::object& output, MemoryStream& chunk, IdString chunkId)
{
    ms_currentChunkId = chunkId;
    output = luabind::object();
    if (m_state == nullptr)
    {
        ReportNoState();
        return output;
    }

    const int top = lua_gettop(m_state);
    const UtfString name = ChunkName(chunkId);
    int32_t status =
        CheckResult(m_state, luaL_loadbuffer(m_state, ChunkBytes(chunk), ChunkSize(chunk), name.c_str()));
    if (status == 0)
        status = CheckResult(m_state, lua_pcall(m_state, 0, 1, 0));
    if (status == 0)
        output = luabind::object(luabind::from_stack(m_state, -1));
    lua_settop(m_state, top);
    return output;
}

int32_t Lua::CheckResult(lua_State* state, int32_t status)
{
    if (status == 0)
        return 0;
    // With show_assert_dialog on, Lua's reports go nowhere: the status alone
    // tells the caller.
    if (show_assert_dialog)
        return status;

    UtfString headline("LUA:");
    headline.append(KindText(status));

    const char* chunkName = ms_currentChunkId.load().GetString();
    UtfString detail(chunkName);
    detail.append("\n");
    AppendErrorValue(state, detail);
    detail.append("\n");
    const UtfString traceback = GetTraceback(state);
    if (!traceback.empty())
    {
        detail.append(traceback);
        detail.append("\n");
    }

    if (show_crash_dialog)
    {
        DeveloperBox::Show(DeveloperBox::KIND_FAILURE, headline.c_str(), detail.c_str(), chunkName, -1);
    }
    else if (enable_logs)
    {
        UtfString text(headline);
        text.append("\n");
        text.append(detail);
        Log(text.c_str(), LUA_SOURCE, 154);
    }
    return status;
}

UtfString Lua::GetTraceback(lua_State* state)
{
    UtfString traceback;
    if (state == nullptr || !lua_checkstack(state, 3))
        return traceback;
    // Raw lookups and a protected call: a script that replaced or removed
    // debug.traceback must not turn the report of an error into another one.
    const int top = lua_gettop(state);
    lua_pushliteral(state, "debug");
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (lua_istable(state, -1))
    {
        lua_pushliteral(state, "traceback");
        lua_rawget(state, -2);
        if (lua_isfunction(state, -1) && lua_pcall(state, 0, 1, 0) == 0 && lua_type(state, -1) == LUA_TSTRING)
        {
            size_t length = 0;
            const char* text = lua_tolstring(state, -1, &length);
            traceback.append(text, length);
        }
    }
    lua_settop(state, top);
    return traceback;
}

int Lua::ErrorHandler(lua_State* state)
{
    OnError(state);
}

void Lua::OnError(lua_State* state)
{
    UtfString text("LUA SCRIPT: ");
    text.append(ms_currentChunkId.load().GetString());
    text.append("\nLUA ERROR: ");
    AppendErrorValue(state, text);
    // Inside the message handler the stack still holds the failing calls.
    const UtfString traceback = GetTraceback(state);
    DeveloperBox::Show(DeveloperBox::KIND_FAILURE, text.c_str(), traceback.c_str(), LUA_SOURCE, 84);
    CrashNow();
}

float Lua::RandFloat(float a, float b)
{
    return Random::UniformFloat(Random::GetEngine(), a, b);
}

int32_t Lua::RandInt(int32_t a, int32_t b)
{
    Random::Engine& engine = Random::GetEngine();
    // Unsigned arithmetic: the range and the sum wrap instead of overflowing.
    const uint32_t range = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    const uint32_t offset = range == std::numeric_limits<uint32_t>::max()
                                ? static_cast<uint32_t>(engine())
                                : Random::UniformInt(engine, range + 1);
    return static_cast<int32_t>(static_cast<uint32_t>(a) + offset);
}

int32_t Lua::ShutdownApp()
{
    if (enable_logs)
        Log("LUA SHUTDOWN", LUA_SOURCE, 45);
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    if (application != nullptr)
        application->RequestQuit();
    return 1;
}
} // namespace Varn
