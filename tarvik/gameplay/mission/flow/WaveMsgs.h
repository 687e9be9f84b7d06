#pragma once
// The messages waves send about their units and paths: no further unit will
// join a path, a unit leaves its wave without being destroyed, the air paths,
// the towers in an air route's danger zone, the transports' drops and the
// boss movements.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Tarvik
{
// The named path gets no further unit from its wave.
class CheckLastUnitSpawnedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CheckLastUnitSpawnedMsg")
    explicit CheckLastUnitSpawnedMsg(const Varn::UtfString& pathName) : m_pathName(pathName) {}

    Varn::UtfString m_pathName;
};

// The unit no longer counts for the running wave that receives this.
class RemoveUnitFromWaveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveUnitFromWaveMsg")
    explicit RemoveUnitFromWaveMsg(Varn::Entity unit) : m_unit(unit) {}

    Varn::Entity m_unit;
};
// Registers, under the path name, the path of an air wave: the named spline
// sampled, cut short near the target unless the mode is "after_core".
class CreateAirPathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CreateAirPathMsg")
    CreateAirPathMsg(const Varn::UtfString& pathName, const Varn::UtfString& splineName, int32_t unitSize,
                     Varn::Entity target, int32_t drawPathMode)
        : m_pathName(pathName), m_splineName(splineName), m_unitSize(unitSize), m_target(target),
          m_drawPathMode(drawPathMode)
    {
    }

    Varn::UtfString m_pathName;
    Varn::UtfString m_splineName;
    int32_t m_unitSize;
    Varn::Entity m_target;
    int32_t m_drawPathMode;
};

// The towers inside the named spline's danger zone are marked, or unmarked.
class ShowTowersInDangerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ShowTowersInDangerMsg")
    explicit ShowTowersInDangerMsg(const Varn::UtfString& name) : m_name(name) {}

    Varn::UtfString m_name;
};

class HideTowersInDangerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideTowersInDangerMsg")
    explicit HideTowersInDangerMsg(const Varn::UtfString& name) : m_name(name) {}

    Varn::UtfString m_name;
};

// Nothing may be built on the placement grid around the entity (a drop point).
class ReserveGridAroundEntityMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ReserveGridAroundEntityMsg")
    explicit ReserveGridAroundEntityMsg(uint32_t entity) : m_entity(entity) {}

    uint32_t m_entity;
};

// Every transport of the named wave has dropped its cargo.
class LastUnitDroppedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LastUnitDroppedMsg")
    explicit LastUnitDroppedMsg(const Varn::UtfString& pathName) : m_pathName(pathName) {}

    Varn::UtfString m_pathName;
};

// The boss movement of an entity over a navigation graph towards a target.
class InitBossMovementMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("InitBossMovementMsg")
    InitBossMovementMsg(Varn::Entity entity, Varn::Entity target, const Varn::UtfString& graphName,
                        const Varn::UtfString& collisionGroup, int32_t firstNumber, int32_t dangerZoneWidth,
                        bool flag, int32_t pathWidth)
        : m_entity(entity), m_target(target), m_graphName(graphName), m_collisionGroup(collisionGroup),
          m_firstNumber(firstNumber), m_dangerZoneWidth(dangerZoneWidth), m_flag(flag), m_pathWidth(pathWidth)
    {
    }

    Varn::Entity m_entity;
    Varn::Entity m_target;
    Varn::UtfString m_graphName;
    Varn::UtfString m_collisionGroup;
    int32_t m_firstNumber;
    int32_t m_dangerZoneWidth;
    bool m_flag;
    int32_t m_pathWidth;
};

// Asks the boss movement system for the spline of the entity's movement; the
// answer is a SplineNameForBossMsg to the sender.
class RequestSplineNameForBossMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RequestSplineNameForBossMsg")
    explicit RequestSplineNameForBossMsg(Varn::Entity entity) : m_entity(entity) {}

    Varn::Entity m_entity;
};

class SplineNameForBossMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SplineNameForBossMsg")
    explicit SplineNameForBossMsg(const Varn::UtfString& splineName) : m_splineName(splineName) {}

    Varn::UtfString m_splineName;
};

class HideBossPathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideBossPathMsg")
    explicit HideBossPathMsg(Varn::Entity entity) : m_entity(entity) {}

    Varn::Entity m_entity;
};

class RemoveBossMovementMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveBossMovementMsg")
    explicit RemoveBossMovementMsg(Varn::Entity entity) : m_entity(entity) {}

    Varn::Entity m_entity;
};
} // namespace Tarvik
