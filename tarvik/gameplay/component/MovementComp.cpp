// The movement component's text forms, its path target and the queries over
// its obstacle-crossing rules; the record itself is the entity system's.
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/component/movement/MovementIgnore.h"

#include "varn/base/Errors.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSplit.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cstring>

namespace Tarvik
{
namespace
{
// The log lines the reports name for unknown names.
constexpr int32_t MOVE_TYPE_UNKNOWN_LINE = 97;
constexpr int32_t PATH_DRAW_TYPE_UNKNOWN_LINE = 24;

struct MoveTypeName
{
    const char* name;
    uint32_t bit;
};

// Reading compares the names in this order; "wreck_ground_unit" is a second
// name of the wreck bit.
constexpr MoveTypeName MOVE_TYPE_NAMES[] = {
    {"none", MovementComp::MOVE_NONE},
    {"seek", MovementComp::MOVE_SEEK},
    {"arrive", MovementComp::MOVE_ARRIVE},
    {"wander_2d", MovementComp::MOVE_WANDER_2D},
    {"wander_3d", MovementComp::MOVE_WANDER_3D},
    {"cohesion", MovementComp::MOVE_COHESION},
    {"separation", MovementComp::MOVE_SEPARATION},
    {"alligment", MovementComp::MOVE_ALLIGMENT},
    {"unit_slow_down", MovementComp::MOVE_UNIT_SLOW_DOWN},
    {"forward", MovementComp::MOVE_FORWARD},
    {"wreck", MovementComp::MOVE_WRECK},
    {"wreck_ground_unit", MovementComp::MOVE_WRECK},
    {"wall_avoidance", MovementComp::MOVE_WALL_AVOIDANCE},
    {"path_follow", MovementComp::MOVE_PATH_FOLLOW},
    {"homing", MovementComp::MOVE_HOMING},
    {"floor_check", MovementComp::MOVE_FLOOR_CHECK},
    {"noise", MovementComp::MOVE_NOISE},
    {"homing_enemy", MovementComp::MOVE_HOMING_ENEMY},
    {"keep_height", MovementComp::MOVE_KEEP_HEIGHT},
    {"look_for_spot", MovementComp::MOVE_LOOK_FOR_SPOT},
    {"spot_move", MovementComp::MOVE_SPOT_MOVE},
    {"evade", MovementComp::MOVE_EVADE},
    {"rotate_to_target", MovementComp::MOVE_ROTATE_TO_TARGET},
    {"downward", MovementComp::MOVE_DOWNWARD},
    {"jump", MovementComp::MOVE_JUMP},
    {"artillery", MovementComp::MOVE_ARTILLERY},
    {"helicopter_down", MovementComp::MOVE_HELICOPTER_DOWN},
    {"fighter_down", MovementComp::MOVE_FIGHTER_DOWN},
    {"forced_seek", MovementComp::MOVE_FORCED_SEEK},
    {"slow_down", MovementComp::MOVE_SLOW_DOWN},
    {"separation_region", MovementComp::MOVE_SEPARATION_REGION},
    {"follow_bezier", MovementComp::MOVE_FOLLOW_BEZIER},
};

// Writing names one bit only: the first set bit in this order.
constexpr uint32_t MOVE_TYPE_WRITE_ORDER[] = {
    0x1,      0x2,      0x8,       0x10,      0x8000,    0x20,      0x40,       0x80,
    0x100,    0x400,    0x2000000, 0x800,     0x1000,    0x2000,    0x4000,     0x10000,
    0x20000,  0x40000,  0x4,       0x200,     0x80000,   0x100000,  0x200000,   0x400000,
    0x800000, 0x1000000, 0x4000000, 0x8000000, 0x10000000, 0x20000000, 0x40000000};

const char* MoveTypeNameOf(uint32_t bit)
{
    // The first name of the bit is the one written ("wreck", not its alias).
    for (const MoveTypeName& entry : MOVE_TYPE_NAMES)
        if (entry.bit == bit)
            return entry.name;
    return "none";
}

// Reads the key's text; present is false when the block lacks the key (the
// member then keeps its value). No text of a data file holds the marker byte.
bool MovementReadText(Varn::Serializer* serializer, const char* name, Varn::UtfString& text, bool& present)
{
    static const char* const ABSENT = "\x01";
    text = ABSENT;
    if (!serializer->SerializeValue(name, text))
        return false;
    present = text != ABSENT;
    return true;
}
} // namespace

uint32_t MovementComp::MoveTypeFromName(const Varn::UtfString& name)
{
    if (name.empty())
        return MOVE_NONE;
    for (const MoveTypeName& entry : MOVE_TYPE_NAMES)
        if (std::strcmp(name.c_str(), entry.name) == 0)
            return entry.bit;
    if (Varn::enable_logs)
    {
        Varn::UtfString message("This move type : ");
        message += name;
        message += " does not exist.";
        Varn::Log(message.c_str(), VARN_SOURCE, MOVE_TYPE_UNKNOWN_LINE);
    }
    return MOVE_NONE;
}

int32_t MovementComp::PathDrawTypeFromName(const Varn::UtfString& name)
{
    if (name == "core")
        return DRAW_PATH_CORE;
    if (name == "drop_point")
        return DRAW_PATH_DROP_POINT;
    if (name == "after_core")
        return DRAW_PATH_AFTER_CORE;
    if (!name.empty() && Varn::enable_logs)
    {
        Varn::UtfString message("This path draw type : ");
        message += name;
        message += " does not exist.";
        Varn::Log(message.c_str(), VARN_SOURCE, PATH_DRAW_TYPE_UNKNOWN_LINE);
    }
    return DRAW_PATH_CORE;
}

bool MovementComp::ConvertMoveTypes(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& types = *static_cast<uint32_t*>(field);
    Varn::UtfString text("none");
    for (const uint32_t bit : MOVE_TYPE_WRITE_ORDER)
        if ((types & bit) != 0)
        {
            text = MoveTypeNameOf(bit);
            break;
        }
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    bool present = false;
    if (!MovementReadText(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    uint32_t result = 0;
    for (const Varn::UtfString& part : Varn::detail::SplitText(text, '|'))
        result |= MoveTypeFromName(part);
    types = result;
    return true;
}

bool MovementComp::ConvertPathDrawType(Varn::Serializer* serializer, void* field, const char* name)
{
    int32_t& kind = *static_cast<int32_t*>(field);
    Varn::UtfString text((kind & DRAW_PATH_CORE) != 0         ? "core"
                         : (kind & DRAW_PATH_DROP_POINT) != 0 ? "drop_point"
                         : (kind & DRAW_PATH_AFTER_CORE) != 0 ? "after_core"
                                                              : "core");
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    bool present = false;
    if (!MovementReadText(serializer, name, text, present))
        return false;
    if (present)
        kind = PathDrawTypeFromName(text);
    return true;
}

void MovementComp::UpdateTargetOnPath()
{
    if (m_currentPathPoint >= m_pathPoints.size())
        return;
    m_currentTarget = m_pathPoints[m_currentPathPoint].m_position;
    const size_t curves = m_pathCurve.GetCurveCount();
    if (curves == 0 || m_currentPathPoint <= 1 || m_currentPathPoint >= curves)
        return;
    m_curveParameter = std::min(std::max(m_curveParameter, 0.0f), 1.0f);
    m_currentTarget = m_pathCurve.GetCurve(m_currentPathPoint - 1u).Evaluate(m_curveParameter);
}

const MovementIgnore& MovementComp::FindIgnore(int32_t kind) const
{
    return FindMovementIgnore(m_movementIgnoreTypes, kind);
}

uint32_t MovementComp::GetIgnoredTypes() const
{
    uint32_t mask = 0;
    for (const Varn::SharedPtr<MovementIgnore>& rule : m_movementIgnoreTypes)
        if (rule)
            mask |= rule->m_typeMask;
    return mask;
}

int32_t MovementComp::GetIgnoreCost(int32_t typeBit) const
{
    return MovementIgnoreCost(m_movementIgnoreTypes, typeBit);
}

uint32_t MovementComp::GetPassThroughMask() const
{
    return MovementIgnoreMask(m_movementIgnoreTypes, MovementIgnore::KIND_PASS_THROUGH);
}

uint32_t MovementComp::FindIgnoreValue() const
{
    return MovementIgnoreMask(m_movementIgnoreTypes, MovementIgnore::KIND_DESTROY);
}

uint32_t MovementComp::GetJumpOverMask() const
{
    return MovementIgnoreMask(m_movementIgnoreTypes, MovementIgnore::KIND_JUMP_OVER);
}

uint32_t MovementComp::GetCrawlUnderMask() const
{
    return MovementIgnoreMask(m_movementIgnoreTypes, MovementIgnore::KIND_CRAWL_UNDER);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::MovementComp>()
{
    using Tarvik::MovementComp;
    TypeDesc* type = Get().GetOrRegister<MovementComp>();
    type->AddField("speed", &MovementComp::m_speed);
    type->AddField("current_speed", &MovementComp::m_currentSpeed);
    type->AddField("angle_speed", &MovementComp::m_angleSpeed);
    type->AddField("acceleration", &MovementComp::m_acceleration);
    type->AddField("types", &MovementComp::m_types).m_function = &MovementComp::ConvertMoveTypes;
    type->AddField("path_loop", &MovementComp::m_pathLoop);
    type->AddField("target_position", &MovementComp::m_targetPosition);
    type->AddField("angle_turn_rate_toleration", &MovementComp::m_angleTurnRateToleration);
    type->AddField("angle_turn_rate", &MovementComp::m_angleTurnRate);
    type->AddField("manual_move", &MovementComp::m_manualMove);
    type->AddField("keep_height", &MovementComp::m_keepHeight);
    type->AddField("update_orientation", &MovementComp::m_updateOrientation);
    type->AddField("gravity", &MovementComp::m_gravity);
    type->AddField("unit_size", &MovementComp::m_unitSize);
    type->AddField("MovementIgnoreTypes", &MovementComp::m_movementIgnoreTypes);
    type->AddField("homing_revert", &MovementComp::m_homingRevert);
    type->AddField("jump_speed", &MovementComp::m_jumpSpeed);
    type->AddField("is_in_formation", &MovementComp::m_isInFormation);
    type->AddField("danger_zone_radius", &MovementComp::m_dangerZoneRadius);
    type->AddField("draw_path", &MovementComp::m_drawPath).m_function = &MovementComp::ConvertPathDrawType;
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::TypeRegistry::RegisterFields<Tarvik::MovementComp>)
