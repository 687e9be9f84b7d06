#include "varn/script/LuaPatterns.h"

#include <lua.hpp>

#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Varn
{
namespace
{
constexpr char ESCAPE = '%';
constexpr const char* SPECIALS = "^$*+?.([%-";
constexpr int MAX_CAPTURES = 32;
constexpr int CAPTURE_UNFINISHED = -1;
constexpr int CAPTURE_POSITION = -2;
// Nesting of the matcher's own recursion, as in Lua 5.1.
constexpr int MAX_DEPTH = 200;
// Steps between two looks at the clock.
constexpr unsigned STEPS_PER_CHECK = 4096;

struct MatchState
{
    const char* sourceInit;
    const char* sourceEnd;
    lua_State* state;
    LuaPatternCheck check;
    unsigned steps;
    int depth;
    int level;
    struct
    {
        const char* init;
        ptrdiff_t len;
    } capture[MAX_CAPTURES];
};

void Step(MatchState& ms)
{
    if (++ms.steps % STEPS_PER_CHECK == 0)
        ms.check(ms.state);
}

int CheckCapture(MatchState& ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms.level || ms.capture[l].len == CAPTURE_UNFINISHED)
        return luaL_error(ms.state, "invalid capture index");
    return l;
}

int CaptureToClose(MatchState& ms)
{
    int level = ms.level;
    for (level--; level >= 0; level--)
        if (ms.capture[level].len == CAPTURE_UNFINISHED)
            return level;
    return luaL_error(ms.state, "invalid pattern capture");
}

const char* ClassEnd(MatchState& ms, const char* p)
{
    switch (*p++)
    {
    case ESCAPE:
        if (*p == '\0')
            luaL_error(ms.state, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do
        {
            if (*p == '\0')
                luaL_error(ms.state, "malformed pattern (missing ']')");
            if (*(p++) == ESCAPE && *p != '\0')
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

bool MatchClass(int c, int cl)
{
    bool result;
    switch (std::tolower(cl))
    {
    case 'a':
        result = std::isalpha(c) != 0;
        break;
    case 'c':
        result = std::iscntrl(c) != 0;
        break;
    case 'd':
        result = std::isdigit(c) != 0;
        break;
    case 'l':
        result = std::islower(c) != 0;
        break;
    case 'p':
        result = std::ispunct(c) != 0;
        break;
    case 's':
        result = std::isspace(c) != 0;
        break;
    case 'u':
        result = std::isupper(c) != 0;
        break;
    case 'w':
        result = std::isalnum(c) != 0;
        break;
    case 'x':
        result = std::isxdigit(c) != 0;
        break;
    case 'z':
        result = c == 0;
        break;
    default:
        return cl == c;
    }
    return std::islower(cl) != 0 ? result : !result;
}

bool MatchBracketClass(int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^')
    {
        sig = false;
        p++;
    }
    while (++p < ec)
    {
        if (*p == ESCAPE)
        {
            p++;
            if (MatchClass(c, static_cast<unsigned char>(*p)))
                return sig;
        }
        else if (*(p + 1) == '-' && p + 2 < ec)
        {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return sig;
        }
        else if (static_cast<unsigned char>(*p) == c)
        {
            return sig;
        }
    }
    return !sig;
}

bool SingleMatch(int c, const char* p, const char* ep)
{
    switch (*p)
    {
    case '.':
        return true;
    case ESCAPE:
        return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[':
        return MatchBracketClass(c, p, ep - 1);
    default:
        return static_cast<unsigned char>(*p) == c;
    }
}

const char* Match(MatchState& ms, const char* s, const char* p);

const char* MatchBalance(MatchState& ms, const char* s, const char* p)
{
    if (*p == '\0' || *(p + 1) == '\0')
        luaL_error(ms.state, "unbalanced pattern");
    if (s >= ms.sourceEnd || *s != *p)
        return nullptr;
    const int b = *p;
    const int e = *(p + 1);
    int cont = 1;
    while (++s < ms.sourceEnd)
    {
        Step(ms);
        if (*s == e)
        {
            if (--cont == 0)
                return s + 1;
        }
        else if (*s == b)
        {
            cont++;
        }
    }
    return nullptr;
}

const char* MaxExpand(MatchState& ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (s + i < ms.sourceEnd && SingleMatch(static_cast<unsigned char>(*(s + i)), p, ep))
        i++;
    // Tries the longest repetition first, then shorter ones.
    while (i >= 0)
    {
        const char* res = Match(ms, s + i, ep + 1);
        if (res != nullptr)
            return res;
        i--;
    }
    return nullptr;
}

const char* MinExpand(MatchState& ms, const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        const char* res = Match(ms, s, ep + 1);
        if (res != nullptr)
            return res;
        if (s < ms.sourceEnd && SingleMatch(static_cast<unsigned char>(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

const char* StartCapture(MatchState& ms, const char* s, const char* p, int what)
{
    if (ms.level >= MAX_CAPTURES)
        luaL_error(ms.state, "too many captures");
    ms.capture[ms.level].init = s;
    ms.capture[ms.level].len = what;
    ms.level++;
    const char* res = Match(ms, s, p);
    if (res == nullptr)
        ms.level--;
    return res;
}

const char* EndCapture(MatchState& ms, const char* s, const char* p)
{
    const int l = CaptureToClose(ms);
    ms.capture[l].len = s - ms.capture[l].init;
    const char* res = Match(ms, s, p);
    if (res == nullptr)
        ms.capture[l].len = CAPTURE_UNFINISHED;
    return res;
}

const char* MatchCapture(MatchState& ms, const char* s, int l)
{
    l = CheckCapture(ms, l);
    const size_t len = static_cast<size_t>(ms.capture[l].len);
    if (static_cast<size_t>(ms.sourceEnd - s) >= len && std::memcmp(ms.capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

// Lua 5.1's matcher, with a step count and a depth limit added.
const char* Match(MatchState& ms, const char* s, const char* p)
{
    if (++ms.depth > MAX_DEPTH)
        luaL_error(ms.state, "pattern too complex");
    const char* result = nullptr;
    for (;;)
    {
        Step(ms);
        switch (*p)
        {
        case '(':
            result = *(p + 1) == ')' ? StartCapture(ms, s, p + 2, CAPTURE_POSITION)
                                     : StartCapture(ms, s, p + 1, CAPTURE_UNFINISHED);
            break;
        case ')':
            result = EndCapture(ms, s, p + 1);
            break;
        case ESCAPE:
            if (*(p + 1) == 'b')
            {
                s = MatchBalance(ms, s, p + 2);
                if (s != nullptr)
                {
                    p += 4;
                    continue;
                }
                result = nullptr;
                break;
            }
            if (*(p + 1) == 'f')
            {
                p += 2;
                if (*p != '[')
                    luaL_error(ms.state, "missing '[' after '%%f' in pattern");
                const char* ep = ClassEnd(ms, p);
                const int previous = s == ms.sourceInit ? 0 : static_cast<unsigned char>(*(s - 1));
                const int current = s < ms.sourceEnd ? static_cast<unsigned char>(*s) : 0;
                if (!MatchBracketClass(previous, p, ep - 1) && MatchBracketClass(current, p, ep - 1))
                {
                    p = ep;
                    continue;
                }
                result = nullptr;
                break;
            }
            if (std::isdigit(static_cast<unsigned char>(*(p + 1))) != 0)
            {
                s = MatchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                if (s != nullptr)
                {
                    p += 2;
                    continue;
                }
                result = nullptr;
                break;
            }
            goto single;
        case '\0':
            result = s;
            break;
        case '$':
            if (*(p + 1) == '\0')
            {
                result = s == ms.sourceEnd ? s : nullptr;
                break;
            }
            goto single;
        default:
        single:
        {
            const char* ep = ClassEnd(ms, p);
            const bool m = s < ms.sourceEnd && SingleMatch(static_cast<unsigned char>(*s), p, ep);
            switch (*ep)
            {
            case '?':
                if (m)
                {
                    const char* res = Match(ms, s + 1, ep + 1);
                    if (res != nullptr)
                    {
                        result = res;
                        break;
                    }
                }
                p = ep + 1;
                continue;
            case '*':
                result = MaxExpand(ms, s, p, ep);
                break;
            case '+':
                result = m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
                break;
            case '-':
                result = MinExpand(ms, s, p, ep);
                break;
            default:
                if (!m)
                {
                    result = nullptr;
                    break;
                }
                s++;
                p = ep;
                continue;
            }
            break;
        }
        }
        break;
    }
    ms.depth--;
    return result;
}

void PushOneCapture(MatchState& ms, int i, const char* s, const char* e)
{
    if (i >= ms.level)
    {
        if (i == 0)
            lua_pushlstring(ms.state, s, static_cast<size_t>(e - s));
        else
            luaL_error(ms.state, "invalid capture index");
        return;
    }
    const ptrdiff_t l = ms.capture[i].len;
    if (l == CAPTURE_UNFINISHED)
        luaL_error(ms.state, "unfinished capture");
    if (l == CAPTURE_POSITION)
        lua_pushinteger(ms.state, ms.capture[i].init - ms.sourceInit + 1);
    else
        lua_pushlstring(ms.state, ms.capture[i].init, static_cast<size_t>(l));
}

int PushCaptures(MatchState& ms, const char* s, const char* e)
{
    const int count = (ms.level == 0 && s != nullptr) ? 1 : ms.level;
    luaL_checkstack(ms.state, count, "too many captures");
    for (int i = 0; i < count; i++)
        PushOneCapture(ms, i, s, e);
    return count;
}

void Prepare(MatchState& ms, lua_State* state, const char* s, size_t length)
{
    ms.state = state;
    ms.check = reinterpret_cast<LuaPatternCheck>(lua_touserdata(state, lua_upvalueindex(1)));
    ms.sourceInit = s;
    ms.sourceEnd = s + length;
    ms.steps = 0;
}

const char* Run(MatchState& ms, const char* s, const char* p)
{
    ms.level = 0;
    ms.depth = 0;
    return Match(ms, s, p);
}

ptrdiff_t StartIndex(ptrdiff_t position, size_t length)
{
    if (position < 0)
        position += static_cast<ptrdiff_t>(length) + 1;
    return position >= 0 ? position : 0;
}

// Start positions a plain search tries between two looks at the clock.
constexpr size_t PLAIN_SLICE = size_t(1) << 20;

// glibc's memmem runs in time linear in the lengths for long needles and
// bounded per position for short ones, where a naive search of a long needle
// that almost matches everywhere takes hours. Slices of the haystack keep the
// clock in view all the same; a slice is never shorter than the needle, so
// the needle's preparation in each slice costs no more than the slice itself.
const char* FindPlain(lua_State* state, LuaPatternCheck check, const char* s, size_t ls, const char* p,
                      size_t lp)
{
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    const size_t starts = ls - lp + 1;
    const size_t slice = std::max(PLAIN_SLICE, lp);
    for (size_t start = 0; start < starts;)
    {
        const size_t count = std::min(slice, starts - start);
        const void* found = memmem(s + start, count + lp - 1, p, lp);
        if (found != nullptr)
            return static_cast<const char*>(found);
        start += count;
        if (start < starts)
            check(state);
    }
    return nullptr;
}

int FindAux(lua_State* state, bool find)
{
    size_t ls = 0;
    size_t lp = 0;
    const char* s = luaL_checklstring(state, 1, &ls);
    const char* p = luaL_checklstring(state, 2, &lp);
    ptrdiff_t init = StartIndex(luaL_optinteger(state, 3, 1), ls) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > ls)
        init = static_cast<ptrdiff_t>(ls);
    if (find && (lua_toboolean(state, 4) != 0 || std::strpbrk(p, SPECIALS) == nullptr))
    {
        const char* s2 =
            FindPlain(state, reinterpret_cast<LuaPatternCheck>(lua_touserdata(state, lua_upvalueindex(1))),
                      s + init, ls - static_cast<size_t>(init), p, lp);
        if (s2 == nullptr)
        {
            lua_pushnil(state);
            return 1;
        }
        lua_pushinteger(state, s2 - s + 1);
        lua_pushinteger(state, static_cast<lua_Integer>(s2 - s + static_cast<ptrdiff_t>(lp)));
        return 2;
    }
    MatchState ms;
    Prepare(ms, state, s, ls);
    const bool anchor = *p == '^';
    if (anchor)
        p++;
    const char* s1 = s + init;
    do
    {
        const char* e = Run(ms, s1, p);
        if (e != nullptr)
        {
            if (!find)
                return PushCaptures(ms, s1, e);
            lua_pushinteger(state, s1 - s + 1);
            lua_pushinteger(state, e - s);
            return PushCaptures(ms, nullptr, nullptr) + 2;
        }
    } while (s1++ < ms.sourceEnd && !anchor);
    lua_pushnil(state);
    return 1;
}

int Find(lua_State* state)
{
    return FindAux(state, true);
}

int MatchFunction(lua_State* state)
{
    return FindAux(state, false);
}

int GmatchAux(lua_State* state)
{
    size_t ls = 0;
    const char* s = lua_tolstring(state, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(state, lua_upvalueindex(2));
    MatchState ms;
    Prepare(ms, state, s, ls);
    ms.check = reinterpret_cast<LuaPatternCheck>(lua_touserdata(state, lua_upvalueindex(4)));
    for (const char* src = s + lua_tointeger(state, lua_upvalueindex(3)); src <= ms.sourceEnd; src++)
    {
        const char* e = Run(ms, src, p);
        if (e != nullptr)
        {
            lua_Integer next = e - s;
            // An empty match moves on by one.
            if (e == src)
                next++;
            lua_pushinteger(state, next);
            lua_replace(state, lua_upvalueindex(3));
            return PushCaptures(ms, src, e);
        }
    }
    return 0;
}

int Gmatch(lua_State* state)
{
    luaL_checkstring(state, 1);
    luaL_checkstring(state, 2);
    lua_settop(state, 2);
    lua_pushinteger(state, 0);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushcclosure(state, &GmatchAux, 4);
    return 1;
}

void AddString(MatchState& ms, luaL_Buffer& b, const char* s, const char* e)
{
    size_t l = 0;
    const char* news = lua_tolstring(ms.state, 3, &l);
    for (size_t i = 0; i < l; i++)
    {
        if (news[i] != ESCAPE)
        {
            luaL_addchar(&b, news[i]);
            continue;
        }
        i++;
        if (std::isdigit(static_cast<unsigned char>(news[i])) == 0)
        {
            luaL_addchar(&b, news[i]);
        }
        else if (news[i] == '0')
        {
            luaL_addlstring(&b, s, static_cast<size_t>(e - s));
        }
        else
        {
            PushOneCapture(ms, news[i] - '1', s, e);
            luaL_addvalue(&b);
        }
    }
}

void AddValue(MatchState& ms, luaL_Buffer& b, const char* s, const char* e)
{
    lua_State* state = ms.state;
    switch (lua_type(state, 3))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddString(ms, b, s, e);
        return;
    case LUA_TFUNCTION:
    {
        lua_pushvalue(state, 3);
        const int n = PushCaptures(ms, s, e);
        lua_call(state, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(state, 3);
        break;
    }
    if (lua_toboolean(state, -1) == 0)
    {
        lua_pop(state, 1);
        lua_pushlstring(state, s, static_cast<size_t>(e - s));
    }
    else if (lua_isstring(state, -1) == 0)
    {
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    }
    luaL_addvalue(&b);
}

int Gsub(lua_State* state)
{
    size_t srcl = 0;
    const char* src = luaL_checklstring(state, 1, &srcl);
    const char* p = luaL_checkstring(state, 2);
    const int tr = lua_type(state, 3);
    const lua_Integer maxN = luaL_optinteger(state, 4, static_cast<lua_Integer>(srcl) + 1);
    luaL_argcheck(state, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    const bool anchor = *p == '^';
    if (anchor)
        p++;
    MatchState ms;
    Prepare(ms, state, src, srcl);
    luaL_Buffer b;
    luaL_buffinit(state, &b);
    lua_Integer n = 0;
    while (n < maxN)
    {
        const char* e = Run(ms, src, p);
        if (e != nullptr)
        {
            n++;
            AddValue(ms, b, src, e);
        }
        if (e != nullptr && e > src)
            src = e;
        else if (src < ms.sourceEnd)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    luaL_addlstring(&b, src, static_cast<size_t>(ms.sourceEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(state, n);
    return 2;
}
} // namespace

void InstallLuaPatterns(lua_State* state, LuaPatternCheck check)
{
    lua_getglobal(state, "string");
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    const struct
    {
        const char* name;
        lua_CFunction function;
    } functions[] = {{"find", &Find}, {"match", &MatchFunction}, {"gmatch", &Gmatch}, {"gsub", &Gsub}};
    for (const auto& entry : functions)
    {
        lua_pushlightuserdata(state, reinterpret_cast<void*>(check));
        lua_pushcclosure(state, entry.function, 1);
        lua_setfield(state, -2, entry.name);
    }
    lua_pop(state, 1);
}

// ---- table.sort ----

namespace
{
constexpr unsigned SORT_STEPS_PER_CHECK = 4096;

struct SortState
{
    lua_State* state;
    LuaPatternCheck check;
    unsigned steps;
};

void SortSet2(lua_State* state, int i, int j)
{
    lua_rawseti(state, 1, i);
    lua_rawseti(state, 1, j);
}

// a < b by the comparator in argument 2, or by Lua's "<" without one.
bool SortLess(SortState& sort, int a, int b)
{
    if (++sort.steps % SORT_STEPS_PER_CHECK == 0)
        sort.check(sort.state);
    lua_State* state = sort.state;
    if (lua_isnil(state, 2))
        return lua_lessthan(state, a, b) != 0;
    lua_pushvalue(state, 2);
    lua_pushvalue(state, a - 1); // -1: the function above it
    lua_pushvalue(state, b - 2); // -2: the function and a
    lua_call(state, 2, 1);
    const bool less = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return less;
}

[[noreturn]] void SortInvalidOrder(lua_State* state)
{
    luaL_error(state, "invalid order function for sorting");
    __builtin_unreachable();
}

void SortRange(SortState& sort, int l, int u)
{
    lua_State* state = sort.state;
    while (l < u) // the larger part loops, the smaller one recurses
    {
        // Orders a[l], a[(l + u) / 2] and a[u].
        lua_rawgeti(state, 1, l);
        lua_rawgeti(state, 1, u);
        if (SortLess(sort, -1, -2)) // a[u] < a[l]
            SortSet2(state, l, u);
        else
            lua_pop(state, 2);
        if (u - l == 1)
            break;
        int i = (l + u) / 2;
        lua_rawgeti(state, 1, i);
        lua_rawgeti(state, 1, l);
        if (SortLess(sort, -2, -1)) // a[i] < a[l]
            SortSet2(state, i, l);
        else
        {
            lua_pop(state, 1);
            lua_rawgeti(state, 1, u);
            if (SortLess(sort, -1, -2)) // a[u] < a[i]
                SortSet2(state, i, u);
            else
                lua_pop(state, 2);
        }
        if (u - l == 2)
            break;
        lua_rawgeti(state, 1, i); // the pivot P
        lua_pushvalue(state, -1);
        lua_rawgeti(state, 1, u - 1);
        SortSet2(state, i, u - 1);
        // a[l] <= P == a[u - 1] <= a[u]: only l + 1 .. u - 2 is left.
        i = l;
        int j = u - 1;
        for (;;)
        {
            // a[l..i] <= P <= a[j..u]
            while (lua_rawgeti(state, 1, ++i), SortLess(sort, -1, -2))
            {
                if (i > u)
                    SortInvalidOrder(state);
                lua_pop(state, 1);
            }
            while (lua_rawgeti(state, 1, --j), SortLess(sort, -3, -1))
            {
                if (j < l)
                    SortInvalidOrder(state);
                lua_pop(state, 1);
            }
            if (j < i)
            {
                lua_pop(state, 3); // P, a[i], a[j]
                break;
            }
            SortSet2(state, i, j);
        }
        lua_rawgeti(state, 1, u - 1);
        lua_rawgeti(state, 1, i);
        SortSet2(state, u - 1, i); // the pivot to a[i]
        // a[l..i-1] <= a[i] == P <= a[i+1..u]; the smaller part to [j..i].
        if (i - l < u - i)
        {
            j = l;
            i = i - 1;
            l = i + 2;
        }
        else
        {
            j = i + 1;
            i = u;
            u = j - 2;
        }
        SortRange(sort, j, i);
    }
}

int Sort(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(state, 1));
    luaL_checkstack(state, 40, "");
    if (!lua_isnoneornil(state, 2))
        luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_settop(state, 2);
    SortState sort{state, reinterpret_cast<LuaPatternCheck>(lua_touserdata(state, lua_upvalueindex(1))), 0};
    SortRange(sort, 1, n);
    return 0;
}
} // namespace

void InstallLuaSort(lua_State* state, LuaPatternCheck check)
{
    lua_getglobal(state, "table");
    if (lua_istable(state, -1))
    {
        lua_pushlightuserdata(state, reinterpret_cast<void*>(check));
        lua_pushcclosure(state, &Sort, 1);
        lua_setfield(state, -2, "sort");
    }
    lua_pop(state, 1);
}
} // namespace Varn
