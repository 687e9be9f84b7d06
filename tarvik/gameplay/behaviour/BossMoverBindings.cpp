// The boss movers' methods in their bosses' script tables: each is a luabind
// function under its name that takes the table first (the script calls it
// with a colon) and calls the method while the mover lives. luabind's
// function makers stay in this source.
#include "tarvik/gameplay/LuaBindingSupport.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/behaviour/BossGunshipMover.h"
#include "tarvik/gameplay/behaviour/BossHighwayTankMover.h"
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"
#include "tarvik/gameplay/behaviour/BossWarcarMover.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "varn/base/Errors.h"

#include <luabind/make_function.hpp>
#include <luabind/object.hpp>
#include <luabind/tag_function.hpp>

#include <cstdint>

namespace Tarvik
{
namespace BossMovers
{
namespace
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
} // namespace
} // namespace BossMovers

bool BossMover::BindScriptMethodsGuarded(const luabind::object& table)
{
    return GuardedLuaCall(table.interpreter(), GetTypeName(), [&]() { BindScriptMethods(table); });
}

void BossGunshipMover::BindScriptMethods(const luabind::object& table)
{
    BossMovers::BindVoidMethod(table, "FollowSpline", this, m_serial, &BossGunshipMover::FollowSpline);
    BossMovers::BindVoidMethod(table, "StartDeathFall", this, m_serial, &BossGunshipMover::StartDeathFall);
}

void BossHighwayTankMover::BindScriptMethods(const luabind::object& table)
{
    BossMovers::BindVoidMethod(table, "StartWaypointMovement", this, m_serial,
                               &BossHighwayTankMover::StartWaypointMovement);
    BossMovers::BindVoidMethod(table, "StopWaypointMovement", this, m_serial,
                               &BossHighwayTankMover::StopWaypointMovement);
    BossMovers::BindVoidMethod(table, "MoveToNextWaypoint", this, m_serial,
                               &BossHighwayTankMover::MoveToNextWaypoint);
    BossMovers::BindMethod(table, "IsRotating", this, m_serial, &BossHighwayTankMover::IsRotating, false);
    BossMovers::BindVoidMethod(table, "ShowPlayerCooldown", this, m_serial,
                               &BossHighwayTankMover::ShowPlayerCooldown);
}

void BossWarcarMover::BindScriptMethods(const luabind::object& table)
{
    BossMovers::BindVoidMethod(table, "ChangeSpline", this, m_serial, &BossWarcarMover::ChangeSpline);
    BossMovers::BindMethod(table, "IsMoving", this, m_serial, &BossWarcarMover::IsMoving, false);
    BossMovers::BindMethod(table, "GetPathCompletedPct", this, m_serial,
                           &BossWarcarMover::GetPathCompletedPct, 0.0f);
    BossMovers::BindVoidMethod(table, "StartManualAnimation", this, m_serial,
                               &BossWarcarMover::StartManualAnimation);
    BossMovers::BindVoidMethod(table, "EndManualAnimation", this, m_serial,
                               &BossWarcarMover::EndManualAnimation);
    BossMovers::BindVoidMethod(table, "SetInRageMode", this, m_serial, &BossWarcarMover::SetInRageMode);
    BossMovers::BindVoidMethod(table, "DisconnectAllLaserFences", this, m_serial,
                               &BossWarcarMover::DisconnectAllLaserFences);
    BossMovers::BindMethod(table, "GetBestTowerTargetsForSpline", this, m_serial,
                           &BossWarcarMover::GetBestTowerTargetsForSpline, Varn::Vector<unsigned>());
    BossMovers::BindMethod(table, "SpawnAtRandomPointAroundEntity", this, m_serial,
                           &BossWarcarMover::SpawnAtRandomPointAroundEntity, unsigned(NO_ENTITY));
}
} // namespace Tarvik
