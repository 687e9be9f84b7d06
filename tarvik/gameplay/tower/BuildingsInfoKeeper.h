#pragma once
// The tower manager's routed node for the towers' laser fences and building
// cells. It keeps the calls the towers make on it, in order, as text lines
// ("MoveTower 12 10 20 0"), for whoever checks what a tower asked for, and
// does the part of each call that the towers rely on: the tower's node-culler
// state and the routed messages of a move, the fence lists of the records.
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
class ConnectTowersMsg;
class DisconnectTowersMsg;
class TowerManager;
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
bool CanPlaceLaserFence(World& world, const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                        float distance, uint32_t tower, uint32_t partner, int32_t flags);

// CanPlaceLaserFence with the pass flag as a bool.
bool IsLaserFencePathFree(World& world, const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                          float length, uint32_t tower, uint32_t partner, bool passOtherTeams);
// The mission's longest fence: 40 plus the length bonuses of the bought
// longer-fence rewards of the lead player's campaign.
float GetMaxLaserFenceLength(const World& world);
// Places the beam entity halfway between the points, along the segment,
// scaled to its length (the beam mesh is one unit long on its local y).
void PlaceLaserFenceBeam(World& world, Varn::Entity fence, const Varn::Math::Vector3<float>& from,
                         const Varn::Math::Vector3<float>& to);

class BuildingsInfoKeeper : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")

    BuildingsInfoKeeper(World* world, TowerManager* manager);

    // A fence between two towers owning the node at the position is split
    // around the tower: the fence comes down at the next update and the tower
    // is connected to both of its ends.
    void BreakFenceAt(uint32_t tower, const Varn::Math::Vector3<float>& position);
    // What stands on the cell at the position and may be built over (a
    // culler with can_build), and the first destructible in a box swept down
    // onto it, take lethal damage; never towers or fences.
    void ClearDestructiblesAt(const Varn::Math::Vector3<float>& position);
    // Moves the tower's node to the position and tells the path planner
    // (TowerMovedMsg to every node, then LastBuildTowerMsg and
    // UpdateAllPathsMsg to the plain nodes).
    void MoveTower(uint32_t tower, const Varn::Math::Vector3<float>& position);
    // The tower waits for a forced merge of its nodes (its NodeCullerComp's
    // state 3 and AddToForceMergeMsg to the node culler), loses its fences,
    // and TowerMoveMsg goes to the plain nodes.
    void ReleaseTowerForMove(uint32_t tower);
    // Every fence of the tower goes, at both ends.
    void RemoveTowerFences(uint32_t tower);
    // Writes every tower-to-tower fence into the navigation graph again.
    void RefreshFences();
    // Writes the fence's footprint into the graph between the two points: the
    // cells along it take the fence (the middle ones its "laser_fence" cost,
    // the rest the fence body's), towers and other fences stay; offset 1 for
    // a fence between two towers (their own cells are skipped), 0 for one to
    // a wall.
    void BlockFenceNodes(uint32_t fence, const Varn::Math::Vector3<float>& start,
                         const Varn::Math::Vector3<float>& end, int32_t offset, bool clearSpots);
    // The fences queued to come down go, then every fence is written again.
    void Update(float dt);

    const Varn::Vector<Varn::UtfString>& GetCalls() const noexcept { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

private:
    void OnConnectTowersMsg(const ConnectTowersMsg& message);
    // A real fence between the two towers, when the fence path is free, both
    // are towers, the second is not moving and they are not connected yet;
    // true when it was made.
    bool ConnectTowers(uint32_t first, uint32_t second);
    // The fences joining the two towers go, at both ends.
    void OnDisconnectTowersMsg(const DisconnectTowersMsg& message);
    // The fences joining the two towers go, at both ends; a fence that was
    // up frees its nodes and its entity is removed. True when one was up.
    bool DisconnectTowers(uint32_t first, uint32_t second);
    // The fence's nodes it still holds become free and their regions are rebuilt.
    void FreeFenceNodes(uint32_t fence);
    void Record(const char* call, uint32_t tower, const Varn::Math::Vector3<float>* position = nullptr);

    World* m_world;
    TowerManager* m_manager;
    Varn::Vector<Varn::UtfString> m_calls;
    // Pairs of towers to fence at the next update, in the order asked.
    Varn::Vector<std::pair<uint32_t, uint32_t>> m_connectQueue;
    // Pairs of towers whose fence comes down at the next update.
    Varn::Vector<std::pair<uint32_t, uint32_t>> m_disconnectQueue;
};
} // namespace Tarvik
