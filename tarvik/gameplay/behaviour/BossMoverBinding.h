#pragma once
// How a boss mover puts one of its methods into its boss's script table: a
// luabind function under the name that takes the table first (the script
// calls it with a colon) and calls the method while the mover lives. Only
// the movers' sources include this.
#include "tarvik/gameplay/LuaBindingSupport.h"
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"

#include <luabind/make_function.hpp>
#include <luabind/object.hpp>
#include <luabind/tag_function.hpp>

#include <cstdint>

namespace Tarvik
{
namespace BossMovers
{
// A method with a result: a call after the mover went answers fallback.
template <class Mover, class Result, class... Args>
void BindMethod(const luabind::object& table, const char* name, Mover* mover, uint64_t serial,
                Result (Mover::*method)(Args...), Result fallback)
{
    auto call = [mover, serial, method, fallback](const luabind::object&, Args... args) -> Result
    {
        if (!IsLiveMover(mover, serial))
            return fallback;
        return (mover->*method)(args...);
    };
    luabind::rawset(
        table, name,
        luabind::make_function(table.interpreter(),
                               luabind::tag_function<Result(const luabind::object&, Args...)>(call)));
}

template <class Mover, class... Args>
void BindVoidMethod(const luabind::object& table, const char* name, Mover* mover, uint64_t serial,
                    void (Mover::*method)(Args...))
{
    auto call = [mover, serial, method](const luabind::object&, Args... args)
    {
        if (IsLiveMover(mover, serial))
            (mover->*method)(args...);
    };
    luabind::rawset(
        table, name,
        luabind::make_function(table.interpreter(),
                               luabind::tag_function<void(const luabind::object&, Args...)>(call)));
}
} // namespace BossMovers
} // namespace Tarvik
