// The tower selector's laser-fence side: the candidates of the anchor with
// their preview beams and markers, the choice by aim, applying it, and the
// question whether a place can be fenced at all.
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/TowerSelectorCompound.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerRecord.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/physics/Physics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

constexpr float FENCE_STICK_DEAD_ZONE = 0.3f;
constexpr float FENCE_TOLERANCE = 1.1920929e-7f;

bool FenceNodePosition(World* world, uint32_t entity, Vec3& position)
{
    const Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
        return false;
    position = node->GetDerivedPosition();
    return true;
}

float FenceDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void FenceSetFirstMaterial(World* world, uint32_t fence, const char* material)
{
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    Varn::RenderableProxy* proxy =
        proxies != nullptr ? proxies->GetRenderableProxy(Varn::Entity(fence)) : nullptr;
    if (proxy != nullptr)
        proxy->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, Varn::IdString(material));
}

void FenceSetVisible(World* world, uint32_t entity, bool visible)
{
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetVisible(visible);
}
} // namespace

void TowerSelectorCompound::DropCandidate(size_t index, bool destroyPreview)
{
    FenceCandidate& candidate = m_fenceCandidates[index];
    if (destroyPreview)
        Destroy(candidate.fence);
    Destroy(candidate.marker);
    m_fenceCandidates.erase(m_fenceCandidates.begin() + static_cast<std::ptrdiff_t>(index));
}

void TowerSelectorCompound::UpdateFenceCandidates(const Vec3& anchorPosition, bool visible)
{
    if (m_world == nullptr)
        return;
    const uint32_t anchor = m_mode == MODE_PLACING ? m_ghost : m_selectedTower;
    const uint32_t ignored = m_mode == MODE_MOVING ? m_movingTower : m_selectedTower;
    TowerManager* manager = m_world->GetTowerManager();
    // Gathering: every tower within the fence length of the anchor.
    const TowerMemMgr* towers = manager != nullptr ? &manager->GetTowerMemMgr() : nullptr;
    for (size_t i = 0; towers != nullptr && i < towers->GetSize(); ++i)
    {
        const TowerRecord* record = towers->GetAt(i);
        const uint32_t tower = record != nullptr ? record->GetEntityId() : Varn::Entity::INVALID_ID;
        if (record == nullptr || tower == m_selectedTower || tower == m_ghost || tower == m_movingTower)
            continue;
        if (std::any_of(m_fenceCandidates.begin(), m_fenceCandidates.end(),
                        [tower](const FenceCandidate& c) { return c.tower == tower; }))
            continue;
        Vec3 position;
        if (!FenceNodePosition(m_world, tower, position))
            continue;
        const float distance = FenceDistance(position, anchorPosition);
        if (distance > m_maxFenceLength)
            continue;
        uint32_t fence = Varn::Entity::INVALID_ID;
        if (m_mode == MODE_CONNECTING && record->FindFence(anchor, fence) != TowerRecord::NO_FENCE)
        {
            m_fenceCandidates.push_back(FenceCandidate{tower, fence, Varn::Entity::INVALID_ID, 0, 1});
            continue;
        }
        if (distance <= 0.0f ||
            !IsLaserFencePathFree(*m_world, position, anchorPosition, distance, tower, ignored, true))
            continue;
        const uint32_t preview = m_world->CreateLaserFence(position, anchorPosition, false);
        if (preview == Varn::Entity::INVALID_ID)
            continue;
        // A preview neither collides nor changes navigation.
        if (Varn::Physics* physics = m_world->GetPhysics())
            physics->DestroyObjectAt(preview, 0);
        if (const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState())
            if (state->Get<Varn::NodeCullerComp>(Varn::Entity(preview)) != nullptr)
                state->RemoveComponent(Varn::Entity(preview),
                                       Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>());
        if (m_playerController != nullptr)
            m_playerController->RestrictToOwnCamera(preview);
        m_fenceCandidates.push_back(FenceCandidate{tower, preview, Varn::Entity::INVALID_ID, 1, 0});
    }
    // Refresh: previews follow the anchor; what left the reach goes.
    for (size_t i = 0; i < m_fenceCandidates.size();)
    {
        FenceCandidate& candidate = m_fenceCandidates[i];
        if (candidate.status == 1)
        {
            // An existing fence that has gone is dropped, nothing destroyed.
            if (m_world->GetNode(Varn::Entity(candidate.fence)) == nullptr)
            {
                candidate.fence = Varn::Entity::INVALID_ID;
                DropCandidate(i, false);
                continue;
            }
            ++i;
            continue;
        }
        Vec3 position;
        if (!FenceNodePosition(m_world, candidate.tower, position))
        {
            DropCandidate(i, true);
            continue;
        }
        const float distance = FenceDistance(anchorPosition, position);
        if (distance <= m_maxFenceLength &&
            IsLaserFencePathFree(*m_world, position, anchorPosition, distance, candidate.tower, anchor, true))
        {
            PlaceLaserFenceBeam(*m_world, Varn::Entity(candidate.fence), position, anchorPosition);
            FenceSetVisible(m_world, candidate.fence, visible);
            ++i;
            continue;
        }
        DropCandidate(i, true);
    }
    if (m_mode == MODE_CONNECTING)
        ChooseFence(anchorPosition);
}

void TowerSelectorCompound::ChooseFence(const Vec3& anchor)
{
    if (m_playerController == nullptr || m_world == nullptr)
        return;
    // Camera axes on the ground: right R and forward F = up x R.
    Vec3 right(1.0f, 0.0f, 0.0f);
    if (const Varn::Node* camera = m_world->GetNode(m_playerController->GetCameraEntity()))
        right = camera->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
    Vec2 r(right.x, right.y);
    const float rLength = std::sqrt(r.x * r.x + r.y * r.y);
    r = rLength > FENCE_TOLERANCE ? Vec2(r.x / rLength, r.y / rLength) : Vec2(1.0f, 0.0f);
    const Vec2 f(-r.y, r.x);
    const Vec2 stick = m_playerController->GetMoveAxis();
    Vec2 s(stick.y * f.x + stick.x * r.x, stick.y * f.y + stick.x * r.y);
    if (m_playerController->HasKeyboardMouse())
    {
        const Varn::IntrusivePtr<Varn::_Camera> camera =
            Varn::_Camera::MakeForWorld(*m_world, m_playerController->GetCameraEntity());
        Vec2 screen;
        if (camera && camera->WorldToScreen(screen, anchor))
        {
            const Vec2 mouse = m_playerController->GetCursor();
            m_fenceAim = Vec2(mouse.x - screen.x, -(mouse.y - screen.y));
        }
    }
    const Vec2 k(m_fenceAim.y * f.x + m_fenceAim.x * r.x, m_fenceAim.y * f.y + m_fenceAim.x * r.y);
    if (m_chosenFenceTowers.empty())
        s = Vec2(1.0f, 0.0f);
    if (std::sqrt(s.x * s.x + s.y * s.y) <= FENCE_STICK_DEAD_ZONE)
    {
        const float kLength = std::sqrt(k.x * k.x + k.y * k.y);
        if (kLength >= FENCE_TOLERANCE)
            s = Vec2(k.x / kLength, k.y / kLength);
    }
    else
        m_fenceAim = Vec2(0.0f, 0.0f);
    if (std::sqrt(s.x * s.x + s.y * s.y) <= FENCE_STICK_DEAD_ZONE)
        return;
    size_t newCount = 0;
    for (const FenceCandidate& c : m_fenceCandidates)
        newCount += c.isNew != 0 ? 1u : 0u;
    int64_t winner = -1;
    float best = FLT_MAX;
    for (size_t i = 0; i < m_fenceCandidates.size(); ++i)
    {
        const FenceCandidate& c = m_fenceCandidates[i];
        Vec3 position;
        if (!FenceNodePosition(m_world, c.tower, position))
            continue;
        Vec3 u(position.x - anchor.x, position.y - anchor.y, position.z - anchor.z);
        const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (length > 0.0f)
            u = Vec3(u.x / length, u.y / length, u.z / length);
        const float angle = std::acos(std::min(1.0f, std::max(-1.0f, u.x * s.x + u.y * s.y)));
        const bool eligible = !m_chosenFenceTowers.empty() || c.isNew != 0 || newCount == 0;
        if (eligible && angle < best)
        {
            best = angle;
            winner = static_cast<int64_t>(i);
        }
    }
    for (size_t i = 0; i < m_fenceCandidates.size(); ++i)
    {
        FenceCandidate& c = m_fenceCandidates[i];
        if (static_cast<int64_t>(i) != winner && c.marker != Varn::Entity::INVALID_ID)
            Destroy(c.marker);
        if (c.fence != Varn::Entity::INVALID_ID)
            FenceSetFirstMaterial(m_world, c.fence,
                                  c.status == 1 ? "effects/laser_fence" : "effects/laser_fence_preview");
    }
    m_chosenFenceTowers.clear();
    if (winner >= 0)
    {
        FenceCandidate& c = m_fenceCandidates[static_cast<size_t>(winner)];
        m_chosenFenceTowers.push_back(c.tower);
        if (c.marker == Varn::Entity::INVALID_ID)
            c.marker = SpawnChild(
                Varn::IdString(c.status == 1 ? "misc/tower_marker_disconnect" : "misc/tower_marker_connect"),
                c.tower);
    }
    for (const uint32_t tower : m_chosenFenceTowers)
        for (const FenceCandidate& c : m_fenceCandidates)
            if (c.tower == tower && c.fence != Varn::Entity::INVALID_ID)
                FenceSetFirstMaterial(m_world, c.fence,
                                      c.status == 0 ? "effects/laser_fence_connect"
                                                    : "effects/laser_fence_disconnect");
}

void TowerSelectorCompound::ChooseAllFenceCandidates()
{
    m_chosenFenceTowers.clear();
    for (const FenceCandidate& c : m_fenceCandidates)
        m_chosenFenceTowers.push_back(c.tower);
}

void TowerSelectorCompound::ApplyFenceChoice()
{
    if (m_selectedTower == Varn::Entity::INVALID_ID || m_playerController == nullptr)
        return;
    size_t newCount = 0;
    for (const FenceCandidate& c : m_fenceCandidates)
    {
        newCount += c.status == 0 ? 1u : 0u;
        if (c.status == 1 && c.fence != Varn::Entity::INVALID_ID)
            FenceSetFirstMaterial(m_world, c.fence, "effects/laser_fence");
    }
    const bool single = m_chosenFenceTowers.size() == 1;
    for (const uint32_t tower : m_chosenFenceTowers)
    {
        const auto found = std::find_if(m_fenceCandidates.begin(), m_fenceCandidates.end(),
                                        [tower](const FenceCandidate& c) { return c.tower == tower; });
        if (found == m_fenceCandidates.end())
            continue;
        if (found->status == 0 && (newCount > 0 || single))
            m_playerController->ConnectTowers(m_selectedTower, tower);
        else if (found->status == 1 && (newCount == 0 || single))
        {
            m_playerController->DisconnectTowers(m_selectedTower, tower);
            FenceSetVisible(m_world, found->fence, false);
        }
    }
}

void TowerSelectorCompound::ClearFenceCandidates()
{
    for (FenceCandidate& c : m_fenceCandidates)
    {
        if (c.fence != Varn::Entity::INVALID_ID)
        {
            if (c.status == 1)
                FenceSetFirstMaterial(m_world, c.fence, "effects/laser_fence");
            else
                Destroy(c.fence);
        }
        Destroy(c.marker);
    }
    m_fenceCandidates.clear();
    m_chosenFenceTowers.clear();
}

bool TowerSelectorCompound::CanConnectAnyTower(const Vec3& position, bool passOtherTeams) const
{
    TowerManager* manager = m_world != nullptr ? m_world->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return false;
    const TowerMemMgr& towers = manager->GetTowerMemMgr();
    for (size_t i = 0; i < towers.GetSize(); ++i)
    {
        const TowerRecord* record = towers.GetAt(i);
        const uint32_t tower = record != nullptr ? record->GetEntityId() : Varn::Entity::INVALID_ID;
        if (record == nullptr || tower == m_selectedTower || tower == m_ghost || tower == m_movingTower)
            continue;
        Vec3 at;
        if (!FenceNodePosition(m_world, tower, at))
            continue;
        const float distance = FenceDistance(at, position);
        if (distance > 0.0f && distance <= m_maxFenceLength &&
            IsLaserFencePathFree(*m_world, at, position, distance, tower, m_selectedTower, passOtherTeams))
            return true;
    }
    return false;
}
} // namespace Tarvik
