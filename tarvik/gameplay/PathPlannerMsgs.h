#pragma once
// The routed messages between the path planner, the node culler, the move
// system, the grid selector, the mission flow and the HUD's unit windows that
// scripts never see.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
// Tells the planner that a unit must follow the named path (again).
class UpdateUnitMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("UpdateUnitMsg")
    UpdateUnitMsg(Varn::UtfString pathName, uint32_t unitId) : m_pathName(std::move(pathName)), m_unitId(unitId)
    {
    }

    Varn::UtfString m_pathName;
    uint32_t m_unitId;
};

// Every wave on the named path runs: no further unit will join it.
class LastUnitSpawnedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LastUnitSpawnedMsg")
    explicit LastUnitSpawnedMsg(Varn::UtfString pathName) : m_pathName(std::move(pathName)) {}

    Varn::UtfString m_pathName;
};

// Whether the planner reports each rebuilt path's length.
class InformAboutPathDistanceMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("InformAboutPathDistanceMsg")
    explicit InformAboutPathDistanceMsg(bool inform) : m_inform(inform) {}

    bool m_inform;
};

// Asks the mission flow for a new wave that takes a unit no path can re-route
// to the end entity.
class InjectNewWaveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("InjectNewWaveMsg")
    InjectNewWaveMsg(Varn::UtfString waveName, uint32_t unitId, uint32_t endEntityId)
        : m_waveName(std::move(waveName)), m_unitId(unitId), m_endEntityId(endEntityId)
    {
    }

    Varn::UtfString m_waveName;
    uint32_t m_unitId;
    uint32_t m_endEntityId;
};

// A routed message about one entity, whose id is its only field.
#define TARVIK_PATH_ENTITY_MSG(Name, Field)                                                                  \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        VARN_SELF_AWARE_TYPE(#Name)                                                                          \
        explicit Name(uint32_t entityId) : Field(entityId) {}                                                \
                                                                                                             \
        uint32_t Field;                                                                                      \
    };

// A destroyed tower leaves the danger zones.
TARVIK_PATH_ENTITY_MSG(RemoveTowerFromDangerZoneMsg, m_towerId)
// Tests the build ghost against the shown danger zones.
TARVIK_PATH_ENTITY_MSG(CheckGhostTowerInDangerZoneMsg, m_ghostId)
// A unit at the core asks for a spot to stand and shoot from.
TARVIK_PATH_ENTITY_MSG(FindSpotAtCoreMsg, m_unitId)
// An out-of-control unit starts to slow down.
TARVIK_PATH_ENTITY_MSG(StartToSlowDownMsg, m_unitId)
// The unit no longer needs its spot on the map.
TARVIK_PATH_ENTITY_MSG(RemoveSpotOnMapMsg, m_unitId)
// The node culler lets a chunk builder's nodes go.
TARVIK_PATH_ENTITY_MSG(ClearChunkBuilderMsg, m_chunkBuilderId)
// The unit left its path for a spot: the path's displays forget it.
TARVIK_PATH_ENTITY_MSG(FindAndRemoveUnitFromPathMsg, m_unitId)
#undef TARVIK_PATH_ENTITY_MSG

// Asks for a free spot on the map for the unit (or its formation's leader):
// near the end of its path or where it stands, with a distance in weapon
// range of the target (INVALID_ID: none).
class FindSpotOnMapMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("FindSpotOnMapMsg")
    FindSpotOnMapMsg(uint32_t unitId, bool fromPathEnd, int32_t distance, uint32_t targetId)
        : m_unitId(unitId), m_fromPathEnd(fromPathEnd), m_distance(distance), m_targetId(targetId)
    {
    }

    uint32_t m_unitId;
    bool m_fromPathEnd;
    int32_t m_distance;
    uint32_t m_targetId;
};

// Asks for a shooting spot beside the unit's path from which the target is
// in range.
class FindArtillerySpotOnMapMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("FindArtillerySpotOnMapMsg")
    FindArtillerySpotOnMapMsg(uint32_t unitId, uint32_t targetId) : m_unitId(unitId), m_targetId(targetId) {}

    uint32_t m_unitId;
    uint32_t m_targetId;
};

// The grid selector forgets the origin it snapped to (the graph changed).
class ResetGridSelectorSnappedOriginMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ResetGridSelectorSnappedOriginMsg")
};

// Closes one player's unit window of an anchor.
class RemoveUnitWindowMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveUnitWindowMsg")
    RemoveUnitWindowMsg(uint32_t anchorId, uint64_t playerId) : m_anchorId(anchorId), m_playerId(playerId) {}

    uint32_t m_anchorId;
    uint64_t m_playerId;
};

// Closes every unit window (an intermission ended).
class RemoveAllUnitWindowsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveAllUnitWindowsMsg")
};

// Opens a player's unit window at a hidden anchor entity, for the paths
// through the window's node (copied: the graph may be rebuilt before the
// message arrives). The units per path of the coming waves and the hidden
// paths are the path graph manager's own lists, read when the message
// arrives; they live as long as the manager.
class CreateUnitWindowMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CreateUnitWindowMsg")
    using UnitsByPath = Varn::Map<Varn::IdString, Varn::Map<Varn::IdString, uint32_t>>;

    CreateUnitWindowMsg(uint32_t anchorId, const UnitsByPath* unitsByPath,
                        const Varn::Vector<Varn::IdString>& pathIds, uint64_t playerId,
                        const Varn::Vector<Varn::IdString>* excludedPaths)
        : m_anchorId(anchorId), m_unitsByPath(unitsByPath), m_pathIds(pathIds), m_playerId(playerId),
          m_excludedPaths(excludedPaths)
    {
    }

    uint32_t m_anchorId;
    const UnitsByPath* m_unitsByPath;
    Varn::Vector<Varn::IdString> m_pathIds;
    uint64_t m_playerId;
    const Varn::Vector<Varn::IdString>* m_excludedPaths;
};

// A screen area (normalised: x, y of its top left corner, width, height)
// that unit windows keep clear of.
class CreateClearSpotMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CreateClearSpotMsg")
    CreateClearSpotMsg(float x, float y, float width, float height)
        : m_x(x), m_y(y), m_width(width), m_height(height)
    {
    }

    float m_x;
    float m_y;
    float m_width;
    float m_height;
};

// The unit must be put on a path again: an existing path that leads to the
// end entity within the distance, or a new wave.
class CreateDynamicPathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CreateDynamicPathMsg")
    CreateDynamicPathMsg(uint32_t unitId, uint32_t endEntityId, float maxDistance)
        : m_unitId(unitId), m_endEntityId(endEntityId), m_maxDistance(maxDistance)
    {
    }

    uint32_t m_unitId;
    uint32_t m_endEntityId;
    float m_maxDistance;
};

// The unit veers off to one side (towards a side point, or wandering with
// noise) and starts to slow down after the delay (seconds).
#define TARVIK_OUT_OF_CONTROL_MSG(Name)                                                                      \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        VARN_SELF_AWARE_TYPE(#Name)                                                                          \
        Name(uint32_t unitId, float delay) : m_unitId(unitId), m_delay(delay) {}                             \
                                                                                                             \
        uint32_t m_unitId;                                                                                   \
        float m_delay;                                                                                       \
    };
TARVIK_OUT_OF_CONTROL_MSG(OutOfControlMsg)
TARVIK_OUT_OF_CONTROL_MSG(OutOfControlWithNoiseMsg)
#undef TARVIK_OUT_OF_CONTROL_MSG

// Checks on a unit a script expects to deploy, or to keep moving: one that
// did not is destroyed.
class DeployCheckMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DeployCheckMsg")
    explicit DeployCheckMsg(uint32_t unitId) : m_unitId(unitId) {}

    uint32_t m_unitId;
};

class WatchUnitMovementMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("WatchUnitMovementMsg")
    explicit WatchUnitMovementMsg(uint32_t unitId) : m_unitId(unitId) {}

    uint32_t m_unitId;
};
} // namespace Tarvik
