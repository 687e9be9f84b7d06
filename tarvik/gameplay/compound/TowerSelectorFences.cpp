// The tower selector's laser-fence side: the candidates of the anchor with
// their preview beams and markers, the choice by aim, applying it, and the
// question whether a place can be fenced at all.
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/TowerSelectorCompound.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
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

TowerSelectorCompound::FenceConnectorPreview::FenceConnectorPreview()
    : tower(Varn::Entity::INVALID_ID), connector(Varn::Entity::INVALID_ID), stub(Varn::Entity::INVALID_ID),
      point(FLT_MAX, FLT_MAX, FLT_MAX), distance(FLT_MAX), stubEnd(FLT_MAX, FLT_MAX, FLT_MAX)
{
}

void TowerSelectorCompound::StripPreview(uint32_t entity)
{
    if (Varn::Physics* physics = m_world->GetPhysics())
        physics->DestroyObjectAt(entity, 0);
    if (const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState())
        if (state->Get<Varn::NodeCullerComp>(Varn::Entity(entity)) != nullptr)
            state->RemoveComponent(Varn::Entity(entity), Varn::EntitiesState::TypeIndexOf<Varn::NodeCullerComp>());
    if (m_playerController != nullptr)
        m_playerController->RestrictToOwnCamera(entity);
}

void TowerSelectorCompound::DropCandidate(size_t index, bool destroyPreview)
{
    FenceCandidate& candidate = m_fenceCandidates[index];
    const uint32_t tower = candidate.tower;
    if (destroyPreview)
        Destroy(candidate.fence);
    Destroy(candidate.marker);
    m_fenceCandidates.erase(m_fenceCandidates.begin() + static_cast<std::ptrdiff_t>(index));
    RemoveFenceConnector(tower);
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
        const TowerInstance* record = towers->GetAt(i);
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
        if (m_mode == MODE_CONNECTING && record->FindFence(anchor, fence) != TowerInstance::NO_FENCE)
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
        StripPreview(preview);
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

// ---- Wall connectors of the previewed fences ----

namespace
{
bool FenceSamePoint(const Vec3& a, const Vec3& b)
{
    return std::fabs(a.x - b.x) <= FENCE_TOLERANCE && std::fabs(a.y - b.y) <= FENCE_TOLERANCE &&
           std::fabs(a.z - b.z) <= FENCE_TOLERANCE;
}

Vec3 FenceUnit(const Vec3& from, const Vec3& to)
{
    const Vec3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return length > 0.0f ? Vec3(d.x / length, d.y / length, d.z / length) : Vec3(0.0f, 0.0f, 0.0f);
}
} // namespace

Vec3 TowerSelectorCompound::FenceConnectorDirection(uint32_t tower, uint32_t chosen)
{
    Vec3 from;
    if (!FenceNodePosition(m_world, tower, from))
        return Vec3(0.0f, 0.0f, 0.0f);
    uint32_t partner = Varn::Entity::INVALID_ID;
    if (chosen != Varn::Entity::INVALID_ID && tower == chosen)
        partner = m_selectedTower;
    else if (chosen != Varn::Entity::INVALID_ID && tower == m_selectedTower)
        partner = chosen;
    else if (m_ghost != Varn::Entity::INVALID_ID && tower != m_ghost)
        partner = m_ghost;
    else if (m_selectedTower != Varn::Entity::INVALID_ID && tower != m_selectedTower)
        partner = m_selectedTower;
    else if (m_movingTower != Varn::Entity::INVALID_ID)
        partner = m_movingTower;
    else
    {
        // The hologram or the selected tower alone: towards the first tower
        // it could be fenced to.
        for (const FenceCandidate& c : m_fenceCandidates)
        {
            Vec3 at;
            if (!FenceNodePosition(m_world, c.tower, at))
                continue;
            const float distance = FenceDistance(at, from);
            if (distance > 0.0f && distance <= m_maxFenceLength &&
                IsLaserFencePathFree(*m_world, at, from, distance, c.tower, tower, true))
            {
                partner = c.tower;
                break;
            }
        }
    }
    Vec3 to;
    if (partner == Varn::Entity::INVALID_ID || !FenceNodePosition(m_world, partner, to))
        return Vec3(0.0f, 0.0f, 0.0f);
    return FenceUnit(from, to);
}

void TowerSelectorCompound::UpdateFenceConnectors()
{
    TowerManager* manager = m_world != nullptr ? m_world->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return;
    BuildingsInfoKeeper& keeper = manager->GetBuildingsInfoKeeper();
    // The chosen pair: the last chosen tower among the candidates and the
    // selected tower.
    uint32_t chosen = Varn::Entity::INVALID_ID;
    for (const uint32_t tower : m_chosenFenceTowers)
        if (std::any_of(m_fenceCandidates.begin(), m_fenceCandidates.end(),
                        [tower](const FenceCandidate& c) { return c.tower == tower; }))
            chosen = tower;
    Varn::Vector<uint32_t> taking;
    for (const uint32_t tower : {m_selectedTower, m_ghost, m_movingTower})
        taking.push_back(tower);
    for (const FenceCandidate& c : m_fenceCandidates)
        taking.push_back(c.tower);
    // Towers no longer taking part lose their connectors.
    for (auto it = m_fenceConnectors.begin(); it != m_fenceConnectors.end();)
    {
        const uint32_t tower = it->first;
        ++it;
        if (std::find(taking.begin(), taking.end(), tower) == taking.end())
            RemoveFenceConnector(tower);
    }
    for (size_t i = 0; i < taking.size(); ++i)
    {
        const uint32_t tower = taking[i];
        Vec3 position;
        if (tower == Varn::Entity::INVALID_ID || tower == m_movingTower ||
            std::find(taking.begin(), taking.begin() + static_cast<std::ptrdiff_t>(i), tower) !=
                taking.begin() + static_cast<std::ptrdiff_t>(i) ||
            !FenceNodePosition(m_world, tower, position))
            continue;
        const FenceConnectorSite site = keeper.FindFenceConnector(tower, FenceConnectorDirection(tower, chosen));
        auto found = m_fenceConnectors.find(tower);
        if (!site.found && !site.stubNeeded)
        {
            if (found != m_fenceConnectors.end())
                RemoveFenceConnector(tower);
            continue;
        }
        const Vec3 stubStart = site.connectorNeeded ? site.point : position;
        if (found == m_fenceConnectors.end())
        {
            FenceConnectorPreview preview;
            preview.tower = tower;
            preview.point = site.point;
            preview.distance = site.distance;
            preview.stubEnd = site.stubEnd;
            if (site.connectorNeeded)
            {
                preview.connector = m_world->CreateLaserFenceConnector(site.point, position, false);
                if (preview.connector != Varn::Entity::INVALID_ID)
                {
                    StripPreview(preview.connector);
                    m_world->AddNoSaveEntity(Varn::Entity(preview.connector));
                }
            }
            if (site.stubNeeded)
            {
                preview.stub = m_world->CreateLaserFence(stubStart, site.stubEnd, false);
                if (preview.stub != Varn::Entity::INVALID_ID)
                {
                    StripPreview(preview.stub);
                    PlaceStubGhost(preview.stub, stubStart, site.stubEnd);
                }
            }
            PlaceConnectorGhost(preview.connector, position, site.point);
            m_fenceConnectors.emplace(tower, preview);
            continue;
        }
        FenceConnectorPreview& preview = found->second;
        if (!site.connectorNeeded)
        {
            Destroy(preview.connector);
            preview.point = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
            preview.distance = FLT_MAX;
        }
        // The stub's end is compared too: without a connector the point
        // stays unset while the wall's face moves with the hologram.
        if (FenceSamePoint(preview.point, site.point) && std::fabs(preview.distance - site.distance) <= FENCE_TOLERANCE &&
            FenceSamePoint(preview.stubEnd, site.stubEnd))
            continue;
        preview.point = site.point;
        preview.distance = site.distance;
        preview.stubEnd = site.stubEnd;
        if (site.connectorNeeded)
        {
            if (preview.connector == Varn::Entity::INVALID_ID)
            {
                preview.connector = m_world->CreateLaserFenceConnector(site.point, position, false);
                if (preview.connector != Varn::Entity::INVALID_ID)
                {
                    StripPreview(preview.connector);
                    m_world->AddNoSaveEntity(Varn::Entity(preview.connector));
                }
            }
            PlaceConnectorGhost(preview.connector, position, site.point);
        }
        if (!site.stubNeeded)
            Destroy(preview.stub);
        else
        {
            if (preview.stub == Varn::Entity::INVALID_ID)
            {
                preview.stub = m_world->CreateLaserFence(stubStart, site.stubEnd, false);
                if (preview.stub != Varn::Entity::INVALID_ID)
                    StripPreview(preview.stub);
            }
            PlaceStubGhost(preview.stub, stubStart, site.stubEnd);
        }
    }
}

void TowerSelectorCompound::PlaceConnectorGhost(uint32_t connector, const Vec3& tower, const Vec3& point)
{
    Varn::Node* node = connector != Varn::Entity::INVALID_ID && m_world != nullptr
                           ? m_world->GetNode(Varn::Entity(connector))
                           : nullptr;
    if (node == nullptr)
        return;
    node->SetPosition(point);
    node->SetOrientation(LaserFenceYaw(point.x - tower.x, point.y - tower.y));
    node->SetScale(Vec3(1.0f, 1.0f, 1.0f));
    node->Update();
}

void TowerSelectorCompound::PlaceStubGhost(uint32_t stub, const Vec3& start, const Vec3& end)
{
    Varn::Node* node =
        stub != Varn::Entity::INVALID_ID && m_world != nullptr ? m_world->GetNode(Varn::Entity(stub)) : nullptr;
    if (node == nullptr)
        return;
    const float length = FenceDistance(end, start);
    node->SetPosition(Vec3(start.x + (end.x - start.x) * 0.5f, start.y + (end.y - start.y) * 0.5f, start.z));
    node->SetOrientation(LaserFenceYaw(end.x - start.x, end.y - start.y));
    node->SetScale(Vec3(1.0f, length, 1.0f));
    node->Update();
}

void TowerSelectorCompound::RemoveFenceConnector(uint32_t tower)
{
    const auto found = m_fenceConnectors.find(tower);
    if (found == m_fenceConnectors.end())
        return;
    Destroy(found->second.connector);
    Destroy(found->second.stub);
    m_fenceConnectors.erase(found);
}

void TowerSelectorCompound::ClearFenceConnectors()
{
    for (auto& entry : m_fenceConnectors)
    {
        Destroy(entry.second.connector);
        Destroy(entry.second.stub);
    }
    m_fenceConnectors.clear();
}

bool TowerSelectorCompound::CanConnectAnyTower(const Vec3& position, bool passOtherTeams) const
{
    TowerManager* manager = m_world != nullptr ? m_world->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return false;
    const TowerMemMgr& towers = manager->GetTowerMemMgr();
    for (size_t i = 0; i < towers.GetSize(); ++i)
    {
        const TowerInstance* record = towers.GetAt(i);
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
