#pragma once
// The routed node that keeps the laser fences of a mission consistent with
// the towers they join and with the navigation graph: it queues connection
// and disconnection requests and carries them out in its update, splits a
// fence under a new tower, takes a sold or moving tower's fences down, joins
// towers to walls, and reserves the ground around the transports' drop
// points. It also keeps the tower operations asked of it, in order, as text
// lines ("FinishTowerMove 12 10 20 0"), for whoever checks what a tower
// asked for.
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Varn
{
class ConsoleCommandHandle;
class SparseGraph;
} // namespace Varn

namespace Tarvik
{
class ConnectTowersMsg;
class DisconnectTowersMsg;
class TowerManager;
class TowerInstance;
class World;

// Bit of CanPlaceLaserFence's flags: ground units not of team 2 never block.
constexpr int32_t FENCE_PASS_OTHER_TEAMS = 1;

// Whether a laser fence may join the two tower positions: their heights
// differ by at most 3; a ray 1 above the line, as long as the distance,
// meets nothing of the world, blockers, destructibles or chunks but the two
// towers and objects built over (a culler with can_build); a ground unit
// near either end (or, with the flag, not of team 2) lets it pass at once,
// one elsewhere blocks it; and a fence over 10 long has solid ground (no
// water) within 5 below four points along it.
bool CanPlaceLaserFence(World& world, const Varn::Math::Vector3<float>& from,
                        const Varn::Math::Vector3<float>& to, float distance, uint32_t tower,
                        uint32_t partner, int32_t flags);

// CanPlaceLaserFence with the pass flag as a bool.
bool IsLaserFencePathFree(World& world, const Varn::Math::Vector3<float>& from,
                          const Varn::Math::Vector3<float>& to, float length, uint32_t tower,
                          uint32_t partner, bool passOtherTeams);
// The mission's longest fence: 40 plus the length bonuses of the bought
// longer-fence rewards of the lead player's campaign.
float GetMaxLaserFenceLength(const World& world);
// Places the beam entity halfway between the points, along the segment,
// scaled to its length (the beam mesh is one unit long on its local y).
void PlaceLaserFenceBeam(World& world, Varn::Entity fence, const Varn::Math::Vector3<float>& from,
                         const Varn::Math::Vector3<float>& to);
// A turn about the vertical axis that takes local +y onto the direction.
Varn::Math::Quaternion<float> LaserFenceYaw(float dx, float dy);

// Where a tower would be joined to a wall when a fence leaves it: the
// connector on the wall node beside it and the stub fence from there to the
// wall's face.
struct FenceConnectorSite
{
    // A wall node stands beside the tower.
    bool found = false;
    bool connectorNeeded = false;
    Varn::Math::Vector3<float> point{FLT_MAX, FLT_MAX, FLT_MAX};
    // Tower to point.
    float distance = FLT_MAX;
    bool stubNeeded = false;
    Varn::Math::Vector3<float> stubEnd{FLT_MAX, FLT_MAX, FLT_MAX};
};

class BuildingsInfoKeeper : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")

    // Connection states of a tower's fence entries (TowerInstance::FindFence).
    static constexpr int32_t CONNECTION_ESTABLISHED = 0;
    static constexpr int32_t CONNECTION_BEING_BUILT = 1;
    static constexpr int32_t CONNECTION_NONE = 2;

    BuildingsInfoKeeper(World* world, TowerManager* manager);
    ~BuildingsInfoKeeper() override;

    // Once a frame from the tower manager: the disconnections queued in the
    // last frame, then every pending connection is tried again.
    void Update(float dt);
    void QueueConnect(const Varn::IntrusivePtr<ConnectTowersMsg>& message);

    // A fence between two towers owning the node at the position is split
    // around the tower: the fence comes down at the next update and the tower
    // is joined to both of its ends.
    void SplitFenceAt(uint32_t tower, const Varn::Math::Vector3<float>& position);
    // What stands on the cell at the position and may be built over (a
    // culler with can_build), and the first destructible in a box swept down
    // onto it, take lethal damage; never towers or fences.
    void ClearSpot(const Varn::Math::Vector3<float>& position);
    // Every fence of the tower goes, at both ends, and frees its cells.
    void RemoveTowerFences(uint32_t tower);
    // The tower waits for a forced merge of its nodes, loses its fences, and
    // TowerMoveMsg goes to the plain nodes.
    void StartTowerMove(uint32_t tower);
    // The tower lands at the position: its node, its cell and footprint, its
    // wall fence, the fences and the paths.
    void FinishTowerMove(uint32_t tower, const Varn::Math::Vector3<float>& position);
    // Writes every tower-to-tower fence into the navigation graph again.
    void RestoreAllFences();
    // Whether one of the tower's connections is a fence to a wall.
    bool HasWallFence(uint32_t tower) const;
    // False only when neither record lists the other as its partner.
    static bool IsConnected(const TowerInstance& a, const TowerInstance& b);
    // The fence between the request's towers; true when it stands (made now
    // or before), false while it cannot be made.
    bool ConnectTowers(const ConnectTowersMsg& message);

    // Writes the fence's footprint into the graph between the two points: the
    // cells along it take the fence (the middle ones its "laser_fence" cost,
    // the rest the fence body's), towers and other fences stay; offset 1 for
    // a fence between two towers (their own cells are skipped), 0 for one to
    // a wall.
    void BlockFenceNodes(uint32_t fence, const Varn::Math::Vector3<float>& start,
                         const Varn::Math::Vector3<float>& end, int32_t offset, bool clearSpots);
    // Joins the tower to a wall beside it with a connector and a fence; true
    // when the connector was made.
    bool ConnectToWall(uint32_t tower, const Varn::Math::Vector3<float>& direction);
    // The wall node next to the position, or -1; touchesWall is set when the
    // position's own node lies against the wall.
    int32_t FindWallNode(const Varn::Math::Vector3<float>& position,
                         const Varn::Math::Vector3<float>& direction, bool& touchesWall);
    // Whether the node lies against a wall or an obstacle.
    bool IsWallNode(int32_t index) const;
    // The nearest wall from the point within 2.5 cells, along the direction
    // or, without one, in the eight directions of the lattice; the point is
    // at the start's height.
    bool FindWallAnchor(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& direction,
                        Varn::Math::Vector3<float>& point) const;
    // What ConnectToWall would build for the tower (or a hologram standing
    // in for one) when a fence leaves it along the direction (a unit vector
    // towards its partner; zero for none): the wall is looked for on the
    // side away from the fence, as ConnectTowers does. Nothing is found for
    // a tower that has its wall fence already.
    FenceConnectorSite FindFenceConnector(uint32_t tower, const Varn::Math::Vector3<float>& fenceDirection);

    bool IsShowingWallConnection() const noexcept { return m_showDebugWallConnection; }
    bool IsShowingLaserFenceConnection() const noexcept { return m_showDebugLaserFenceConnection; }
    const Varn::Vector<Varn::IntrusivePtr<ConnectTowersMsg>>& GetConnectQueue() const noexcept
    {
        return m_connectQueue;
    }
    const Varn::Map<int32_t, Varn::Vector<int32_t>>& GetReservedAroundEntity() const noexcept
    {
        return m_reservedAroundEntity;
    }

    // The latest calls and requests, oldest first, one line each ("SplitFenceAt
    // 12 30 20 0"); bounded by CALL_RECORD_LIMIT.
    static constexpr size_t CALL_RECORD_LIMIT = 512;
    const Varn::Vector<Varn::UtfString>& GetCalls() const noexcept { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

private:
    void OnConnectTowers(Varn::Cms::Message& message);
    void OnDisconnectTowers(Varn::Cms::Message& message);
    void OnReserveGridAroundEntity(uint32_t entity);
    void OnUnReserveAllGridAroundEntities();
    // One queued disconnection; true when a standing fence came down.
    bool ProcessDisconnect(const DisconnectTowersMsg& message);
    // The fence's nodes it still holds become free and their regions are rebuilt.
    void FreeFenceNodes(uint32_t fence);
    // The beam of a fence that comes down fades out until its entity goes.
    void FadeOutFence(uint32_t fence);
    // Registers a fence or connector from the tower to a wall point.
    void AddWallFence(uint32_t tower, uint32_t fence, const Varn::Math::Vector3<float>& from,
                      const Varn::Math::Vector3<float>& to);
    // Creates, registers and blocks a fence from the tower's position to the
    // wall found along the direction, when there is one.
    void FenceToWall(uint32_t tower, const Varn::Math::Vector3<float>& from,
                     const Varn::Math::Vector3<float>& direction);
    // The neighbours IsWallNode and FindWallNode look at: the four diagonal
    // cells, then the node's edge targets.
    void CollectNeighbours(int32_t index, Varn::Vector<int32_t>& neighbours) const;
    Varn::SparseGraph* GetGraph() const;
    void Record(const char* call, uint32_t tower, const Varn::Math::Vector3<float>* position = nullptr);
    void RecordLine(const char* line);

    std::unique_ptr<Varn::ConsoleCommandHandle> m_wallConnectionCmd;
    std::unique_ptr<Varn::ConsoleCommandHandle> m_laserFenceConnectionCmd;
    World* m_world;
    TowerManager* m_manager;
    // Connection requests not yet made, oldest first.
    Varn::Vector<Varn::IntrusivePtr<ConnectTowersMsg>> m_connectQueue;
    // Disconnections to carry out at the next update.
    Varn::Vector<Varn::IntrusivePtr<DisconnectTowersMsg>> m_disconnectQueue;
    bool m_showDebugWallConnection = false;
    bool m_showDebugLaserFenceConnection = false;
    // The nodes each entity reserved around itself (only those it marked).
    Varn::Map<int32_t, Varn::Vector<int32_t>> m_reservedAroundEntity;
    Varn::Vector<Varn::UtfString> m_calls;
};
} // namespace Tarvik
