#pragma once
// The routed messages between the path planner, the node culler, the move
// system, the grid selector, the mission flow and the HUD's unit windows that
// scripts never see.
#include "tarvik/gameplay/RoutedMsgDecl.h"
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
#define TARVIK_UPDATE_UNIT_FIELDS(F) F(Varn::UtfString, PathName, pathName) F(uint32_t, UnitId, unitId)
TARVIK_ROUTED_MSG(UpdateUnitMsg, TARVIK_UPDATE_UNIT_FIELDS)

// Every wave on the named path runs: no further unit will join it.
#define TARVIK_LAST_UNIT_SPAWNED_FIELDS(F) F(Varn::UtfString, PathName, pathName)
TARVIK_ROUTED_MSG(LastUnitSpawnedMsg, TARVIK_LAST_UNIT_SPAWNED_FIELDS)

// Whether the planner reports each rebuilt path's length.
#define TARVIK_INFORM_ABOUT_PATH_DISTANCE_FIELDS(F) F(bool, Inform, inform)
TARVIK_ROUTED_MSG(InformAboutPathDistanceMsg, TARVIK_INFORM_ABOUT_PATH_DISTANCE_FIELDS)

// Asks the mission flow for a new wave that takes a unit no path can re-route
// to the end entity.
#define TARVIK_INJECT_NEW_WAVE_FIELDS(F)                                                                     \
    F(Varn::UtfString, WaveName, waveName) F(uint32_t, UnitId, unitId) F(uint32_t, EndEntityId, endEntityId)
TARVIK_ROUTED_MSG(InjectNewWaveMsg, TARVIK_INJECT_NEW_WAVE_FIELDS)

// A routed message about one entity, whose id is its only field.
#define TARVIK_PATH_TOWER_ID_FIELD(F) F(uint32_t, TowerId, towerId)
#define TARVIK_PATH_GHOST_ID_FIELD(F) F(uint32_t, GhostId, ghostId)
#define TARVIK_PATH_UNIT_ID_FIELD(F) F(uint32_t, UnitId, unitId)
#define TARVIK_PATH_CHUNK_BUILDER_ID_FIELD(F) F(uint32_t, ChunkBuilderId, chunkBuilderId)
// A destroyed tower leaves the danger zones.
TARVIK_ROUTED_MSG(RemoveTowerFromDangerZoneMsg, TARVIK_PATH_TOWER_ID_FIELD)
// Tests the build ghost against the shown danger zones.
TARVIK_ROUTED_MSG(CheckGhostTowerInDangerZoneMsg, TARVIK_PATH_GHOST_ID_FIELD)
// A unit at the core asks for a spot to stand and shoot from.
TARVIK_ROUTED_MSG(FindSpotAtCoreMsg, TARVIK_PATH_UNIT_ID_FIELD)
// An out-of-control unit starts to slow down.
TARVIK_ROUTED_MSG(StartToSlowDownMsg, TARVIK_PATH_UNIT_ID_FIELD)
// The unit no longer needs its spot on the map.
TARVIK_ROUTED_MSG(RemoveSpotOnMapMsg, TARVIK_PATH_UNIT_ID_FIELD)
// The node culler lets a chunk builder's nodes go.
TARVIK_ROUTED_MSG(ClearChunkBuilderMsg, TARVIK_PATH_CHUNK_BUILDER_ID_FIELD)
// The unit left its path for a spot: the path's displays forget it.
TARVIK_ROUTED_MSG(FindAndRemoveUnitFromPathMsg, TARVIK_PATH_UNIT_ID_FIELD)

// Asks for a free spot on the map for the unit (or its formation's leader):
// near the end of its path or where it stands, with a distance in weapon
// range of the target (INVALID_ID: none).
#define TARVIK_FIND_SPOT_ON_MAP_FIELDS(F)                                                                    \
    F(uint32_t, UnitId, unitId)                                                                              \
    F(bool, FromPathEnd, fromPathEnd) F(int32_t, Distance, distance) F(uint32_t, TargetId, targetId)
TARVIK_ROUTED_MSG(FindSpotOnMapMsg, TARVIK_FIND_SPOT_ON_MAP_FIELDS)

// Asks for a shooting spot beside the unit's path from which the target is
// in range.
#define TARVIK_FIND_ARTILLERY_SPOT_ON_MAP_FIELDS(F)                                                          \
    F(uint32_t, UnitId, unitId) F(uint32_t, TargetId, targetId)
TARVIK_ROUTED_MSG(FindArtillerySpotOnMapMsg, TARVIK_FIND_ARTILLERY_SPOT_ON_MAP_FIELDS)

// The grid selector forgets the origin it snapped to (the graph changed).
TARVIK_EMPTY_MSG(ResetGridSelectorSnappedOriginMsg)

// Closes one player's unit window of an anchor.
#define TARVIK_REMOVE_UNIT_WINDOW_FIELDS(F) F(uint32_t, AnchorId, anchorId) F(uint64_t, PlayerId, playerId)
TARVIK_ROUTED_MSG(RemoveUnitWindowMsg, TARVIK_REMOVE_UNIT_WINDOW_FIELDS)

// Closes every unit window (an intermission ended).
TARVIK_EMPTY_MSG(RemoveAllUnitWindowsMsg)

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
#define TARVIK_CREATE_CLEAR_SPOT_FIELDS(F)                                                                   \
    F(float, X, x) F(float, Y, y) F(float, Width, width) F(float, Height, height)
TARVIK_ROUTED_MSG(CreateClearSpotMsg, TARVIK_CREATE_CLEAR_SPOT_FIELDS)

// The unit must be put on a path again: an existing path that leads to the
// end entity within the distance, or a new wave.
#define TARVIK_CREATE_DYNAMIC_PATH_FIELDS(F)                                                                 \
    F(uint32_t, UnitId, unitId) F(uint32_t, EndEntityId, endEntityId) F(float, MaxDistance, maxDistance)
TARVIK_ROUTED_MSG(CreateDynamicPathMsg, TARVIK_CREATE_DYNAMIC_PATH_FIELDS)

// The unit veers off to one side (towards a side point, or wandering with
// noise) and starts to slow down after the delay (seconds).
#define TARVIK_OUT_OF_CONTROL_FIELDS(F) F(uint32_t, UnitId, unitId) F(float, Delay, delay)
TARVIK_ROUTED_MSG(OutOfControlMsg, TARVIK_OUT_OF_CONTROL_FIELDS)
TARVIK_ROUTED_MSG(OutOfControlWithNoiseMsg, TARVIK_OUT_OF_CONTROL_FIELDS)

// Checks on a unit a script expects to deploy, or to keep moving: one that
// did not is destroyed.
#define TARVIK_DEPLOY_CHECK_FIELDS(F) F(uint32_t, UnitId, unitId)
TARVIK_ROUTED_MSG(DeployCheckMsg, TARVIK_DEPLOY_CHECK_FIELDS)

#define TARVIK_WATCH_UNIT_MOVEMENT_FIELDS(F) F(uint32_t, UnitId, unitId)
TARVIK_ROUTED_MSG(WatchUnitMovementMsg, TARVIK_WATCH_UNIT_MOVEMENT_FIELDS)
} // namespace Tarvik
