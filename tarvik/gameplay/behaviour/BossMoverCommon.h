#pragma once
// What the three boss movers share: their base (BossMover), the angles,
// blends and curves they steer by, the calls they make into their boss's
// script, and the record of the movers whose script methods may still run.
//
// A mover binds its methods into its entity's script table once, at its
// first update that finds the entity's script record. The functions hold the
// mover and its serial; a function called after its mover has gone (the
// script kept the table) does nothing instead of reaching a freed mover.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeRegistry.h"

#include <luabind/object_fwd.hpp>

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
struct MovementComp;
struct SplineRecord;

// The base of the boss movers: the binding into the boss's script table and
// the boss's node and movement, each mover adding its own steering.
class BossMover : public TarvikBehaviour
{
public:
    ~BossMover() override;

    bool IsBound() const noexcept { return m_script != nullptr; }

protected:
    BossMover() = default;
    // The copy (a saved boss) is not bound: it binds itself to the script
    // again at its first update, under a serial of its own.
    BossMover(const BossMover& other) : TarvikBehaviour(other) {}
    BossMover& operator=(const BossMover&) = delete;

    // True once the mover is bound. The first call that finds the entity's
    // script record with its script object registers the mover as live,
    // binds its methods (a Lua error logged), finds the entity's node and
    // then lets the mover set itself up (OnBound).
    bool Bind();
    // The boss as the log names it ("gunship").
    virtual const char* GetBossName() const = 0;
    // The mover's methods into its script table (BossMoverBindings.cpp).
    virtual void BindScriptMethods(const luabind::object& table) = 0;
    virtual void OnBound(LuaInstance& record) = 0;

    // The boss's movement component; null without one.
    MovementComp* GetMovement() const;

    LuaInstance* m_script = nullptr;
    Varn::Node* m_node = nullptr;
    uint64_t m_serial = 0;

private:
    // BindScriptMethods with every Lua error reported; false after one.
    bool BindScriptMethodsGuarded(const luabind::object& table);
};

namespace BossMovers
{
// Radians to degrees, and the length below which a vector or quaternion is
// not scaled to unit length.
constexpr float DEGREES_PER_RADIAN = 57.2957795f;
constexpr float EPSILON = 1.1920929e-7f;

// The component-wise blend (1 - t) a + t b.
Varn::Math::Quaternion<float> Blend(const Varn::Math::Quaternion<float>& a,
                                    const Varn::Math::Quaternion<float>& b, float t);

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

// The start-up registration of a mover: its definition's fields, then the
// mover itself as a behaviour of the game.
template <class Mover, class Definition>
void RegisterTypes()
{
    Varn::TypeRegistry::RegisterFields<Definition>();
    Varn::TypeRegistry::Get().GetOrRegisterDerived<Mover, TarvikBehaviour>();
}

// The serial of a mover that binds its methods now (never 0).
uint64_t RegisterLiveMover(const void* mover);
// The mover's functions do nothing from now on.
void UnregisterLiveMover(const void* mover);
bool IsLiveMover(const void* mover, uint64_t serial);
} // namespace BossMovers
} // namespace Tarvik
