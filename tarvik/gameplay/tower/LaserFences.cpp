// The world's laser-fence entities: real fences and their previews between
// two points, the connectors at a tower's side, the mission's fence length
// and the test of a fence's way under the name the rest of the game calls.
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/IdString.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"

#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using FenceVec3 = Varn::Math::Vector3<float>;

void FenceSetMaterial(World& world, Varn::Entity entity, const char* material)
{
    Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    const Varn::IdString id(material);
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, id);
}
} // namespace

Varn::Math::Quaternion<float> LaserFenceYaw(float dx, float dy)
{
    const float half = (std::atan2(dy, dx) - 1.5707964f) * 0.5f;
    return Varn::Math::Quaternion<float>(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

float GetMaxLaserFenceLength(const World& world)
{
    float length = TowerInstance::BASE_CONNECT_RANGE;
    if (const Player* lead = world.FindLeadPlayer())
    {
        const PlayerInfo& info = lead->GetInfo();
        if (const SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName()))
        {
            for (const BaseReward* reward : progress->rewards.GetRewards(LongerLaserFence::KIND))
            {
                const auto* longer = dynamic_cast<const LongerLaserFence*>(reward);
                if (longer != nullptr && longer->bought)
                    length += static_cast<float>(longer->add_distance);
            }
        }
    }
    return length;
}

bool IsLaserFencePathFree(World& world, const FenceVec3& from, const FenceVec3& to, float length,
                          uint32_t tower, uint32_t partner, bool passOtherTeams)
{
    return CanPlaceLaserFence(world, from, to, length, tower, partner,
                              passOtherTeams ? FENCE_PASS_OTHER_TEAMS : 0);
}

void PlaceLaserFenceBeam(World& world, Varn::Entity fence, const FenceVec3& from, const FenceVec3& to)
{
    Varn::Node* node = world.GetNode(fence);
    if (node == nullptr)
        return;
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float flat = std::sqrt(dx * dx + dy * dy);
    const float length = std::sqrt(flat * flat + dz * dz);
    // The beam mesh is one unit long along its local y axis: a turn about
    // the vertical, then a tilt about the local x axis for the height.
    const float tilt = std::atan2(dz, flat) * 0.5f;
    const Varn::Math::Quaternion<float> pitch(std::cos(tilt), std::sin(tilt), 0.0f, 0.0f);
    node->SetPosition(FenceVec3(from.x + dx * 0.5f, from.y + dy * 0.5f, from.z + dz * 0.5f));
    node->SetOrientation(LaserFenceYaw(dx, dy) * pitch);
    node->SetScale(FenceVec3(1.0f, length, 1.0f));
    node->Update();
}

uint32_t World::CreateLaserFence(const FenceVec3& from, const FenceVec3& to, bool real)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Exactly the longest fence is still made; a hair more is not.
    if (length > GetMaxLaserFenceLength(*this))
        return Varn::Entity::INVALID_ID;
    const Varn::Entity fence = CreateRootEntityFromBlueprint(Varn::IdString("misc/laser_fence").GetValue(),
                                                             Varn::Math::Transform(), 0);
    if (!fence.IsValid())
        return Varn::Entity::INVALID_ID;
    PlaceLaserFenceBeam(*this, fence, from, to);
    SetTeamOfTree(fence, 1);
    FenceSetMaterial(*this, fence, real ? "effects/laser_fence" : "effects/laser_fence_preview");
    if (!real)
        AddNoSaveEntity(fence);
    return fence.id;
}

uint32_t World::CreateLaserFenceConnector(const FenceVec3& point, const FenceVec3& tower, bool real)
{
    const float dx = point.x - tower.x;
    const float dy = point.y - tower.y;
    const float distance = std::sqrt(dx * dx + dy * dy + (point.z - tower.z) * (point.z - tower.z));
    const Varn::SparseGraph* graph = GetGrid() != nullptr ? GetGrid()->GetGraph() : nullptr;
    const float cell = graph != nullptr ? static_cast<float>(graph->GetCellSize()) : 4.0f;
    std::string name = distance > cell + 0.5f ? "misc/laser_fence_connector_diagonal"
                                              : "misc/laser_fence_connector_straight";
    if (!real)
        name += "_ghost";
    Varn::Math::Transform transform;
    transform.position = tower;
    transform.orientation = LaserFenceYaw(dx, dy);
    const Varn::Entity connector =
        CreateRootEntityFromBlueprint(Varn::IdString(name.c_str()).GetValue(), transform, 0);
    if (!connector.IsValid())
        return Varn::Entity::INVALID_ID;
    SetTeamOfTree(connector, 1);
    return connector.id;
}
} // namespace Tarvik
