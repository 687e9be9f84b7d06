#pragma once
// Routed messages of the tower user interface: the range rings of a tower
// (shown and hidden), an upgrade order, a laser-fence connection between two
// buildings and the selector's hiding.
#include "tarvik/gameplay/definition/TowerDef.h"

#include "varn/RefCounter.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Tarvik
{
// Shows the range of a tower definition around an entity.
class ShowTowerRangeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ShowTowerRangeMsg")

    Varn::Entity m_entity;
    Varn::IntrusivePtr<TowerDef> m_towerDef;
    uint64_t m_argument = 0;
};

class HideTowerRangeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideTowerRangeMsg")

    uint32_t m_entityId = 0;
    uint64_t m_argument = 0;
};

// Upgrades the tower entity along its upgrade list.
class UpgradeTowerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("UpgradeTowerMsg")

    Varn::Entity m_tower;
    int32_t m_upgradeIndex = 0;
};

// A laser fence between two buildings, or its preview.
class ConnectTowersMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ConnectTowersMsg")

    uint32_t m_firstBuilding = 0;
    uint32_t m_secondBuilding = 0;
    uint32_t m_previewLaser = 0;
    uint32_t m_status = 0;
};

// The request to take down the laser fences joining two towers (a fence
// that closed the enemies' last way).
class DisconnectTowersMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DisconnectTowersMsg")
    DisconnectTowersMsg(uint32_t firstTower, uint32_t secondTower) : m_firstTower(firstTower), m_secondTower(secondTower)
    {
    }

    uint32_t m_firstTower;
    uint32_t m_secondTower;
};

// Shows the fence-connecting mouse cursor (connecting mode with a mouse).
class ShowLaserFenceMouseCursorMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ShowLaserFenceMouseCursorMsg")
};

class HideSelectorMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideSelectorMsg")
};

// A tower was just built or has landed: the path planner takes it as the last
// built tower.
class LastBuildTowerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LastBuildTowerMsg")
    explicit LastBuildTowerMsg(uint32_t tower) : m_tower(tower) {}

    uint32_t m_tower;
};

// A tower lifts off to move.
class TowerMoveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("TowerMoveMsg")
    explicit TowerMoveMsg(uint32_t tower) : m_tower(tower) {}

    uint32_t m_tower;
};

// The build ghost (the preview of the tower being placed) exists; the
// tower selector sends it at every update while it does.
class GhostTowerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("GhostTowerMsg")
    GhostTowerMsg(uint64_t value, uint32_t ghost) : m_value(value), m_ghost(ghost) {}

    uint64_t m_value;
    uint32_t m_ghost;
};
} // namespace Tarvik
