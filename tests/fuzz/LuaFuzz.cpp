// Random Lua source in a script state with small budgets, as a downloaded
// scenario's script would run: no input may crash the process or hang it.
//
// An input whose first byte is a control character below tab is a sequence
// of tokens: each further byte picks one from the table below (Lua's
// keywords and operators, the standard functions scripts keep, the engine's
// globals and luabind's), so that the fuzzer builds programs and not only
// syntax errors. Any other input is the source text itself.
#include "FuzzSupport.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/script/Lua.h"

#include <lua.hpp>
#include <luabind/object.hpp>

#include <iterator>
#include <string>

namespace
{
const char* const TOKENS[] = {
    // Keywords, operators, punctuation and literals.
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in", "local", "nil",
    "not", "or", "repeat", "return", "then", "true", "until", "while", "+", "-", "*", "/", "%", "^", "#",
    "==", "~=", "<=", ">=", "<", ">", "=", "(", ")", "{", "}", "[", "]", ";", ":", ",", ".", "..", "...", "0",
    "1", "-1", "2^53", "1e308", "0x7fffffff", "1LL", "2ULL", "3i", "0/0", "'a'", "\"%s\"", "[[x]]", "'%b()'",
    "'.-'", "'(.-)%1'", "'[^%a]'", "' '", "x", "y", "t", "f", "i", "\n",
    // What scripts keep of the standard libraries.
    "assert", "error", "pcall", "xpcall", "select", "type", "tostring", "tonumber", "pairs", "ipairs", "next",
    "unpack", "rawget", "rawset", "rawequal", "setmetatable", "getmetatable", "getfenv", "setfenv", "load",
    "loadstring", "collectgarbage", "gcinfo", "print", "_G", "_VERSION", "coroutine.create",
    "coroutine.resume", "coroutine.wrap", "coroutine.yield", "coroutine.status", "coroutine.running",
    "string.rep", "string.find", "string.match", "string.gmatch", "string.gsub", "string.format",
    "string.dump", "string.byte", "string.char", "string.sub", "table.insert", "table.remove", "table.sort",
    "table.concat", "math.huge", "math.floor", "math.random", "bit.band", "bit.lshift", "os.time", "os.clock",
    "os.date", "debug.traceback", "jit.status", "__index", "__newindex", "__call", "__gc", "__tostring",
    "__concat", "__eq", "__lt", "__mode", "__metatable",
    // The engine's globals and luabind's.
    "Assert", "RandFloat", "RandInt", "class", "super", "__init", "__finalize",
    // Names of what scripts must not reach.
    "require", "module", "package", "ffi", "io", "newproxy", "dofile", "loadfile", "os.execute", "os.getenv",
    "debug.getregistry", "debug.sethook", "jit.on", "jit.off", "jit.util"};

std::string Source(const uint8_t* data, size_t size)
{
    if (size == 0 || data[0] >= '\t')
        return std::string(reinterpret_cast<const char*>(data), size);
    std::string source;
    for (size_t i = 1; i < size; ++i)
    {
        source += TOKENS[data[i] % std::size(TOKENS)];
        source += ' ';
    }
    return source;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source = Source(data, size);
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(source.data()), source.size()))
        return 0;

    Varn::IntrusivePtr<Varn::Lua> lua(new Varn::Lua());
    VarnFuzz::Require(lua->GetState() != nullptr);
    lua->SetMemoryBudget(size_t(64) << 20);
    lua->SetTimeBudget(200);
    lua_State* state = lua->GetState();
    const int top = lua_gettop(state);
    {
        luabind::object result;
        lua->LoadChunk(result, stream, Varn::IdString("fuzz.lua"));
        // Whatever the script left, its state goes on.
        VarnFuzz::Require(lua_gettop(state) == top);
    }
    Varn::MemoryStream again;
    const std::string probe = "return 6 * 7";
    VarnFuzz::Fill(again, reinterpret_cast<const uint8_t*>(probe.data()), probe.size());
    luabind::object result;
    lua->LoadChunk(result, again, Varn::IdString("after.lua"));
    VarnFuzz::Require(result.is_valid() && luabind::type(result) == LUA_TNUMBER);
    return 0;
}
