#pragma once
// What the three boss movers share: the angles and curves they measure, the
// calls they make into their boss's script, and the record of the movers
// whose script methods may still run.
//
// A mover binds its methods into its entity's script table once, at its
// first update that finds the entity's script record. The functions hold the
// mover and its serial; a function called after its mover has gone (the
// script kept the table) does nothing instead of reaching a freed mover.
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
namespace Math
{
class Bezier;
}
} // namespace Varn

namespace Tarvik
{
class LuaInstance;
struct SplineRecord;

namespace BossMovers
{
// atan2(|from x to|, from . to) in radians, negative when (from x to) . axis
// is below 0.
float SignedAngle(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                  const Varn::Math::Vector3<float>& axis);

// The spline's chain of curves: for each pair of consecutive points one
// curve from point i through its leaving handle and the entering handle of
// point i + 1 to point i + 1. A spline of one point gives no curve.
void BuildCurves(const SplineRecord& spline, Varn::Math::Bezier& curves);

// Calls the function of that name of the record's script table as its
// method, without further arguments, with the record's entity as the
// current script entity. A missing function or a script error is reported
// as a Lua error; false then, and when the record has no script table.
bool CallScriptFunction(LuaInstance& record, const char* name);

// Whether the table's `debug` table holds `enabled` true. A missing table, a
// missing field or a value that is no boolean reads as false.
bool ReadDebugEnabled(LuaInstance& record);

// The serial of a mover that binds its methods now (never 0).
uint64_t RegisterLiveMover(const void* mover);
// The mover's functions do nothing from now on.
void UnregisterLiveMover(const void* mover);
bool IsLiveMover(const void* mover, uint64_t serial);
} // namespace BossMovers
} // namespace Tarvik
