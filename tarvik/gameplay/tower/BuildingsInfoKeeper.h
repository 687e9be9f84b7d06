#pragma once
// The tower manager's routed node for the towers' laser fences and building
// cells. It keeps the calls the towers make on it, in order, as text lines
// ("MoveTower 12 10 20 0"), for whoever checks what a tower asked for, and
// does the part of each call that the towers rely on: the tower's node-culler
// state and the routed messages of a move, the fence lists of the records.
#include "varn/Containers.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class ConnectTowersMsg;
class DisconnectTowersMsg;
class TowerManager;
class World;

// Whether a laser fence may join the two towers: both are live towers and not
// joined yet.
bool CanPlaceLaserFence(World& world, const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                        float distance, uint32_t tower, uint32_t partner, int32_t flags);

class BuildingsInfoKeeper : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("BuildingsInfoKeeper")

    BuildingsInfoKeeper(World* world, TowerManager* manager);

    // A fence owning the node at the position is split around the tower.
    void BreakFenceAt(uint32_t tower, const Varn::Math::Vector3<float>& position);
    // Destructible objects on the cell at the position go.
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
    void RefreshFences();
    void Update(float dt);

    const Varn::Vector<Varn::UtfString>& GetCalls() const noexcept { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

private:
    void OnConnectTowersMsg(const ConnectTowersMsg& message);
    // The fences joining the two towers go, at both ends.
    void OnDisconnectTowersMsg(const DisconnectTowersMsg& message);
    void Record(const char* call, uint32_t tower, const Varn::Math::Vector3<float>* position = nullptr);

    World* m_world;
    TowerManager* m_manager;
    Varn::Vector<Varn::UtfString> m_calls;
};
} // namespace Tarvik
