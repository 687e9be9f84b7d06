// The danger zones of the path planner: splines marked "danger" that waves
// and scripts show and hide by name. While a zone is shown, the towers
// within its radius of the spline (in the ground plane) carry the danger
// effect and are reported by TowerInDangerMsg; the build ghost carries the
// effect while it stands in a shown zone.
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr float DangerSAME_POSITION = 1.1920929e-7f;

// True at the first spline point closer than the radius in the ground plane.
bool DangerInZone(const SplineRecord& spline, const Vec3& position)
{
    const float radius = static_cast<float>(spline.m_dangerRadius);
    for (const Vec3& point : spline.m_points)
    {
        const float dx = position.x - point.x;
        const float dy = position.y - point.y;
        if (std::sqrt(dx * dx + dy * dy) < radius)
            return true;
    }
    return false;
}

bool DangerEntityPosition(World* world, uint32_t entity, Vec3& out)
{
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
        return false;
    out = node->UpdateAndGetDerivedPosition();
    return true;
}

const Varn::IdString& DangerDangerEffect()
{
    static const Varn::IdString effect(PathPlannerSystem::DANGER_EFFECT);
    return effect;
}

bool DangerHasDanger(EffectManager& effects, uint32_t entity)
{
    return effects.HasEffect(Varn::Entity(entity), DangerDangerEffect());
}

void DangerAddDanger(EffectManager& effects, uint32_t entity)
{
    Varn::Entity effect(Varn::Entity::INVALID_ID);
    effects.CreateEffect(effect, Varn::Entity(entity), DangerDangerEffect(), Varn::IdString(),
                         Varn::IdString(), Varn::Math::Transform(), 0);
}
} // namespace

void PathPlannerSystem::RegisterDangerZoneHandlers()
{
    RegisterHandler(Varn::GetTypeId<ShowTowersInDangerMsg>(), [this](Varn::Cms::Message& message)
                    { MarkTowersInZone(static_cast<const ShowTowersInDangerMsg&>(message).m_name); });
    RegisterHandler(Varn::GetTypeId<HideTowersInDangerMsg>(), [this](Varn::Cms::Message& message)
                    { UnmarkZone(static_cast<const HideTowersInDangerMsg&>(message).m_name); });
    RegisterHandler(Varn::GetTypeId<RemoveAllDangerEffectsMsg>(),
                    [this](Varn::Cms::Message&) { RemoveAllDangerEffects(); });
    RegisterHandler(Varn::GetTypeId<TowerMoveMsg>(), [this](Varn::Cms::Message& message)
                    { RemoveTowerFromZones(static_cast<const TowerMoveMsg&>(message).m_tower); });
    RegisterHandler(
        Varn::GetTypeId<RemoveTowerFromDangerZoneMsg>(), [this](Varn::Cms::Message& message)
        { RemoveTowerFromZones(static_cast<const RemoveTowerFromDangerZoneMsg&>(message).m_towerId); });
    RegisterHandler(Varn::GetTypeId<TowerMovedMsg>(), [this](Varn::Cms::Message& message)
                    { CheckTowerAgainstZones(static_cast<const TowerMovedMsg&>(message).m_towerId); });
    RegisterHandler(Varn::GetTypeId<GhostTowerMsg>(), [this](Varn::Cms::Message& message)
                    { CheckGhostTower(static_cast<const GhostTowerMsg&>(message).m_ghost); });
    RegisterHandler(
        Varn::GetTypeId<CheckGhostTowerInDangerZoneMsg>(), [this](Varn::Cms::Message& message)
        { CheckGhostTower(static_cast<const CheckGhostTowerInDangerZoneMsg&>(message).m_ghostId); });
}

void PathPlannerSystem::MarkTowersInZone(const Varn::UtfString& name)
{
    const SplineRecord* spline = SplineLibrary::Instance().Find(name);
    World* world = GetWorld();
    if (spline == nullptr || !spline->m_danger || world == nullptr)
        return;
    Varn::Vector<int32_t>& marked = m_towersInDanger[name];
    marked.clear();
    EffectManager* effects = world->GetEffectManager();
    TowerManager* towers = world->GetTowerManager();
    if (effects == nullptr || towers == nullptr)
        return;
    const TowerMemMgr& store = towers->GetTowerMemMgr();
    for (size_t i = 0; i < store.GetSize(); ++i)
    {
        const uint32_t tower = store.GetAt(i)->GetEntityId();
        // A tower already marked keeps the mark of the zone it was marked for.
        if (DangerHasDanger(*effects, tower))
            continue;
        Vec3 position;
        if (!DangerEntityPosition(world, tower, position) || !DangerInZone(*spline, position))
            continue;
        DangerAddDanger(*effects, tower);
        marked.push_back(static_cast<int32_t>(tower));
        Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new TowerInDangerMsg(tower)));
    }
}

void PathPlannerSystem::UnmarkZone(const Varn::UtfString& name)
{
    const auto entry = m_towersInDanger.find(name);
    if (entry == m_towersInDanger.end())
        return;
    const Varn::Vector<int32_t> marked = std::move(entry->second);
    m_towersInDanger.erase(entry);
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    if (effects == nullptr)
        return;
    for (const int32_t tower : marked)
    {
        if (tower == -1 || !DangerHasDanger(*effects, static_cast<uint32_t>(tower)))
            continue;
        // A tower that also stands in another shown zone keeps its mark,
        // which that zone now answers for.
        Vec3 position;
        Varn::Vector<int32_t>* other = nullptr;
        if (DangerEntityPosition(world, static_cast<uint32_t>(tower), position))
        {
            for (auto& [zone, list] : m_towersInDanger)
            {
                const SplineRecord* spline = SplineLibrary::Instance().Find(zone);
                if (spline != nullptr && DangerInZone(*spline, position))
                {
                    other = &list;
                    break;
                }
            }
        }
        if (other == nullptr)
        {
            effects->RemoveEffect(Varn::Entity(static_cast<uint32_t>(tower)), DangerDangerEffect());
            continue;
        }
        if (std::find(other->begin(), other->end(), tower) == other->end())
            other->push_back(tower);
    }
}

void PathPlannerSystem::RemoveAllDangerEffects()
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    TowerManager* towers = world != nullptr ? world->GetTowerManager() : nullptr;
    if (effects == nullptr || towers == nullptr)
        return;
    const Varn::IdString marker(ARTILLERY_MARKER_EFFECT);
    const TowerMemMgr& store = towers->GetTowerMemMgr();
    for (size_t i = 0; i < store.GetSize(); ++i)
    {
        const Varn::Entity tower(store.GetAt(i)->GetEntityId());
        if (effects->HasEffect(tower, DangerDangerEffect()))
            effects->RemoveEffect(tower, DangerDangerEffect());
        if (effects->HasEffect(tower, marker))
            effects->RemoveEffect(tower, marker);
    }
}

void PathPlannerSystem::RemoveTowerFromZones(uint32_t tower)
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    for (auto& zone : m_towersInDanger)
    {
        for (int32_t& slot : zone.second)
        {
            if (slot != static_cast<int32_t>(tower))
                continue;
            slot = -1;
            if (effects != nullptr && DangerHasDanger(*effects, tower))
                effects->RemoveEffect(Varn::Entity(tower), DangerDangerEffect());
        }
    }
}

void PathPlannerSystem::CheckTowerAgainstZones(uint32_t tower)
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    Vec3 position;
    if (effects == nullptr || !DangerEntityPosition(world, tower, position))
        return;
    for (auto& zone : m_towersInDanger)
    {
        const SplineRecord* spline = SplineLibrary::Instance().Find(zone.first);
        if (spline == nullptr || !DangerInZone(*spline, position))
            continue;
        if (!DangerHasDanger(*effects, tower))
            DangerAddDanger(*effects, tower);
        zone.second.push_back(static_cast<int32_t>(tower));
        Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new TowerInDangerMsg(tower)));
    }
}

void PathPlannerSystem::CheckGhostTower(uint32_t ghost)
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    Vec3 position;
    if (effects == nullptr || !DangerEntityPosition(world, ghost, position))
        return;
    const Vec3& last = m_dangerCheckPosition;
    if (std::fabs(position.x - last.x) <= DangerSAME_POSITION &&
        std::fabs(position.y - last.y) <= DangerSAME_POSITION &&
        std::fabs(position.z - last.z) <= DangerSAME_POSITION)
        return;
    m_dangerCheckPosition = position;
    for (const auto& zone : m_towersInDanger)
    {
        const SplineRecord* spline = SplineLibrary::Instance().Find(zone.first);
        if (spline != nullptr && DangerInZone(*spline, position))
        {
            if (!DangerHasDanger(*effects, ghost))
                DangerAddDanger(*effects, ghost);
            return;
        }
    }
    if (DangerHasDanger(*effects, ghost))
        effects->RemoveEffect(Varn::Entity(ghost), DangerDangerEffect());
}
} // namespace Tarvik
