#pragma once
// The messages waves send about their units and paths: no further unit will
// join a path, a unit leaves its wave without being destroyed, the air paths,
// the towers in an air route's danger zone, the transports' drops and the
// boss movements.
#include "tarvik/gameplay/RoutedMsgDecl.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Tarvik
{
// The named path gets no further unit from its wave.
#define TARVIK_CHECK_LAST_UNIT_SPAWNED_FIELDS(F) F(Varn::UtfString, PathName, pathName)
TARVIK_ROUTED_MSG(CheckLastUnitSpawnedMsg, TARVIK_CHECK_LAST_UNIT_SPAWNED_FIELDS)

// The unit no longer counts for the running wave that receives this.
#define TARVIK_REMOVE_UNIT_FROM_WAVE_FIELDS(F) F(Varn::Entity, Unit, unit)
TARVIK_ROUTED_MSG(RemoveUnitFromWaveMsg, TARVIK_REMOVE_UNIT_FROM_WAVE_FIELDS)
// Registers, under the path name, the path of an air wave: the named spline
// sampled, cut short near the target unless the mode is "after_core".
#define TARVIK_CREATE_AIR_PATH_FIELDS(F)                                                                     \
    F(Varn::UtfString, PathName, pathName)                                                                   \
    F(Varn::UtfString, SplineName, splineName) F(int32_t, UnitSize, unitSize)                                \
        F(Varn::Entity, Target, target) F(int32_t, DrawPathMode, drawPathMode)
TARVIK_ROUTED_MSG(CreateAirPathMsg, TARVIK_CREATE_AIR_PATH_FIELDS)

// The towers inside the named spline's danger zone are marked, or unmarked.
#define TARVIK_SHOW_TOWERS_IN_DANGER_FIELDS(F) F(Varn::UtfString, Name, name)
TARVIK_ROUTED_MSG(ShowTowersInDangerMsg, TARVIK_SHOW_TOWERS_IN_DANGER_FIELDS)

#define TARVIK_HIDE_TOWERS_IN_DANGER_FIELDS(F) F(Varn::UtfString, Name, name)
TARVIK_ROUTED_MSG(HideTowersInDangerMsg, TARVIK_HIDE_TOWERS_IN_DANGER_FIELDS)

// Nothing may be built on the placement grid around the entity (a drop point).
#define TARVIK_RESERVE_GRID_AROUND_ENTITY_FIELDS(F) F(uint32_t, Entity, entity)
TARVIK_ROUTED_MSG(ReserveGridAroundEntityMsg, TARVIK_RESERVE_GRID_AROUND_ENTITY_FIELDS)

// Every transport of the named wave has dropped its cargo.
#define TARVIK_LAST_UNIT_DROPPED_FIELDS(F) F(Varn::UtfString, PathName, pathName)
TARVIK_ROUTED_MSG(LastUnitDroppedMsg, TARVIK_LAST_UNIT_DROPPED_FIELDS)

// The boss movement of an entity over a navigation graph towards a target.
#define TARVIK_INIT_BOSS_MOVEMENT_FIELDS(F)                                                                  \
    F(Varn::Entity, Entity, entity)                                                                          \
    F(Varn::Entity, Target, target) F(Varn::UtfString, GraphName, graphName)                                 \
        F(Varn::UtfString, CollisionGroup, collisionGroup) F(int32_t, FirstNumber, firstNumber)              \
            F(int32_t, DangerZoneWidth, dangerZoneWidth) F(bool, Flag, flag)                                 \
                F(int32_t, PathWidth, pathWidth)
TARVIK_ROUTED_MSG(InitBossMovementMsg, TARVIK_INIT_BOSS_MOVEMENT_FIELDS)

// Asks the boss movement system for the spline of the entity's movement; the
// answer is a SplineNameForBossMsg to the sender.
#define TARVIK_REQUEST_SPLINE_NAME_FOR_BOSS_FIELDS(F) F(Varn::Entity, Entity, entity)
TARVIK_ROUTED_MSG(RequestSplineNameForBossMsg, TARVIK_REQUEST_SPLINE_NAME_FOR_BOSS_FIELDS)

#define TARVIK_SPLINE_NAME_FOR_BOSS_FIELDS(F) F(Varn::UtfString, SplineName, splineName)
TARVIK_ROUTED_MSG(SplineNameForBossMsg, TARVIK_SPLINE_NAME_FOR_BOSS_FIELDS)

#define TARVIK_HIDE_BOSS_PATH_FIELDS(F) F(Varn::Entity, Entity, entity)
TARVIK_ROUTED_MSG(HideBossPathMsg, TARVIK_HIDE_BOSS_PATH_FIELDS)

#define TARVIK_REMOVE_BOSS_MOVEMENT_FIELDS(F) F(Varn::Entity, Entity, entity)
TARVIK_ROUTED_MSG(RemoveBossMovementMsg, TARVIK_REMOVE_BOSS_MOVEMENT_FIELDS)
} // namespace Tarvik
