#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/tower/TowerManager.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/NodeCullerComp.h"

#include <cstdio>

namespace Tarvik
{
namespace
{
// A NodeCullerComp waiting for the culler's forced merge.
constexpr int32_t CULL_WAITING_FOR_FORCED_MERGE = 3;
} // namespace

bool CanPlaceLaserFence(World& world, const Varn::Math::Vector3<float>& /*from*/,
                        const Varn::Math::Vector3<float>& /*to*/, float distance, uint32_t tower, uint32_t partner,
                        int32_t /*flags*/)
{
    TowerManager* manager = world.GetTowerManager();
    if (manager == nullptr || distance <= 0.0f || tower == partner)
        return false;
    const TowerRecord* first = manager->GetTower(tower);
    const TowerRecord* second = manager->GetTower(partner);
    return first != nullptr && second != nullptr && !first->IsConnectedTo(partner);
}

BuildingsInfoKeeper::BuildingsInfoKeeper(World* world, TowerManager* manager) : m_world(world), m_manager(manager)
{
    RegisterHandler(Varn::GetTypeId<ConnectTowersMsg>(), [this](Varn::Cms::Message& message)
                    { OnConnectTowersMsg(static_cast<const ConnectTowersMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<DisconnectTowersMsg>(), [this](Varn::Cms::Message& message)
                    { OnDisconnectTowersMsg(static_cast<const DisconnectTowersMsg&>(message)); });
}

void BuildingsInfoKeeper::Record(const char* call, uint32_t tower, const Varn::Math::Vector3<float>* position)
{
    char line[160];
    if (position != nullptr)
        std::snprintf(line, sizeof(line), "%s %u %g %g %g", call, tower, static_cast<double>(position->x),
                      static_cast<double>(position->y), static_cast<double>(position->z));
    else
        std::snprintf(line, sizeof(line), "%s %u", call, tower);
    m_calls.push_back(Varn::UtfString(line));
}

void BuildingsInfoKeeper::BreakFenceAt(uint32_t tower, const Varn::Math::Vector3<float>& position)
{
    Record("BreakFenceAt", tower, &position);
}

void BuildingsInfoKeeper::ClearDestructiblesAt(const Varn::Math::Vector3<float>& position)
{
    char line[128];
    std::snprintf(line, sizeof(line), "ClearDestructiblesAt %g %g %g", static_cast<double>(position.x),
                  static_cast<double>(position.y), static_cast<double>(position.z));
    m_calls.push_back(Varn::UtfString(line));
}

void BuildingsInfoKeeper::MoveTower(uint32_t tower, const Varn::Math::Vector3<float>& position)
{
    Record("MoveTower", tower, &position);
    Varn::Node* node = m_world->IsEntityAlive(Varn::Entity(tower)) ? m_world->GetNode(Varn::Entity(tower)) : nullptr;
    if (node != nullptr && node != Varn::NodeMemMgr::GetNullNodeIfBuilt())
    {
        node->SetPosition(position);
        node->Update();
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new TowerMovedMsg(tower)));
    const Varn::Cms::NodeId plainNodes = Varn::GetTypeId<Varn::Cms::Node>();
    Post(plainNodes, Varn::IntrusivePtr<Varn::Cms::Message>(new LastBuildTowerMsg(tower)));
    Post(plainNodes, Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
}

void BuildingsInfoKeeper::ReleaseTowerForMove(uint32_t tower)
{
    Record("ReleaseTowerForMove", tower);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (Varn::NodeCullerComp* culler = state ? state->Get<Varn::NodeCullerComp>(Varn::Entity(tower)) : nullptr)
    {
        culler->m_cullType = CULL_WAITING_FOR_FORCED_MERGE;
        Send(Varn::GetTypeId<NodeCullerSystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new AddToForceMergeMsg(tower)));
    }
    RemoveTowerFences(tower);
    Post(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new TowerMoveMsg(tower)));
}

void BuildingsInfoKeeper::RemoveTowerFences(uint32_t tower)
{
    Record("RemoveTowerFences", tower);
    TowerRecord* record = m_manager->GetTower(tower);
    if (record == nullptr)
        return;
    // Each connection goes at the partner's end too.
    for (const LaserFenceData& fence : record->GetFences())
    {
        if (TowerRecord* partner = fence.m_towerEnt != tower ? m_manager->GetTower(fence.m_towerEnt) : nullptr)
            partner->RemoveFence(fence.m_fenceEnt);
    }
    record->GetFences().clear();
}

void BuildingsInfoKeeper::RefreshFences()
{
    m_calls.push_back(Varn::UtfString("RefreshFences"));
}

void BuildingsInfoKeeper::Update(float /*dt*/) {}

void BuildingsInfoKeeper::OnConnectTowersMsg(const ConnectTowersMsg& message)
{
    char line[96];
    std::snprintf(line, sizeof(line), "ConnectTowers %u %u", message.m_firstBuilding, message.m_secondBuilding);
    m_calls.push_back(Varn::UtfString(line));
}

void BuildingsInfoKeeper::OnDisconnectTowersMsg(const DisconnectTowersMsg& message)
{
    char line[96];
    std::snprintf(line, sizeof(line), "DisconnectTowers %u %u", message.m_firstTower, message.m_secondTower);
    m_calls.push_back(Varn::UtfString(line));
    TowerRecord* first = m_manager->GetTower(message.m_firstTower);
    TowerRecord* second = m_manager->GetTower(message.m_secondTower);
    if (first == nullptr)
        return;
    Varn::Vector<uint32_t> fences;
    for (const LaserFenceData& fence : first->GetFences())
    {
        if (fence.m_towerEnt == message.m_secondTower)
            fences.push_back(fence.m_fenceEnt);
    }
    for (const uint32_t fence : fences)
    {
        first->RemoveFence(fence);
        if (second != nullptr)
            second->RemoveFence(fence);
    }
}
} // namespace Tarvik
