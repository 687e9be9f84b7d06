#include "tarvik/gameplay/hud/HudUnitHealthBar.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/app/config/Config.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
constexpr const char* OWN_BAR_DEF = "common_bottom.alien_health_bar";
constexpr const char* UNIT_BAR_DEF = "common_bottom.health_bar";
constexpr const char* TOWER_BAR_DEF = "common_bottom.tower_health_bar";
constexpr const char* BOSS_BAR_DEF = "common_bottom.boss_health_bar";
constexpr const char* HEALTH_ATTACHMENT = "att_health";
// The own bar's highlight stays on at this health fraction and below.
constexpr float OWN_LOW_HEALTH = 0.2f;
// Box sizes the bar keeps above (below, on screen) the box's centre.
constexpr float UNIT_BAR_LIFT = 1.0f;
constexpr float TOWER_BAR_LIFT = 4.0f;

bool EntityHasBounds(const World* world, uint32_t entity)
{
    return world != nullptr && !world->GetBounds(Varn::Entity(entity)).IsNull();
}

float HealthFraction(const HealthInstance& health)
{
    return health.m_maxHealth != 0.0f ? health.m_health / health.m_maxHealth : 0.0f;
}

Varn::GuiBar* HealthBarChild(Varn::GuiItem* item)
{
    return dynamic_cast<Varn::GuiBar*>(FindHudChild(item, "bar"));
}

auto FindBarRecord(Varn::Vector<HudUnitHealthBar::BarRecord>& list, uint32_t entity)
{
    return std::lower_bound(list.begin(), list.end(), entity,
                            [](const HudUnitHealthBar::BarRecord& record, uint32_t id) { return record.entity < id; });
}
} // namespace

HudUnitHealthBar::HudUnitHealthBar(HudManager* manager, Varn::GuiGroup* group, World* world,
                                   PlayerControllerCompound* controller)
    : Hud(manager, ELEMENT_ID, group), m_world(world), m_controller(controller)
{
    m_aspect = GetHudCorrectionScale(manager);
    if (group != nullptr)
        if (const Varn::GuiDef* definition = FindHudTemplate(OWN_BAR_DEF, "HudUnitHealthBar"))
        {
            m_ownItem = group->CreateItem(*definition, "alien_health_bar", nullptr);
            if (m_ownItem != nullptr)
            {
                m_ownItem->SetVisible(false);
                m_ownBar = HealthBarChild(m_ownItem);
                m_ownHighlight = FindHudChild(m_ownItem, "highlight");
                if (m_ownBar != nullptr)
                    m_ownBar->SetValues(Varn::Vector<float>{0.0f, 1.0f, 0.0f});
            }
        }
    ResolvePlayerEntity();
    ShowIfHidden();
}

HudUnitHealthBar::~HudUnitHealthBar() = default;

void HudUnitHealthBar::Show()
{
    if (Varn::GuiGroup* group = GetGuiGroup())
        group->SetVisible(true);
}

void HudUnitHealthBar::Hide()
{
    if (Varn::GuiGroup* group = GetGuiGroup())
        group->SetVisible(false);
}

Varn::Vector<HudUnitHealthBar::BarRecord>& HudUnitHealthBar::ListOf(Kind kind)
{
    return kind == Kind::TOWER ? m_towers : kind == Kind::BOSS ? m_bosses : m_units;
}

void HudUnitHealthBar::ResolvePlayerEntity()
{
    if (m_playerEntity != Varn::Entity::INVALID_ID || m_controller == nullptr)
        return;
    m_playerEntity = m_controller->GetControlledEntity().id;
}

float HudUnitHealthBar::AdvanceTrail(float trail, float fraction, float dt)
{
    return trail > fraction ? (1.0f - dt) * trail + dt * fraction : fraction;
}

void HudUnitHealthBar::SetBarValues(Varn::GuiBar* bar, float fraction, float trail)
{
    if (bar == nullptr)
        return;
    const float lost = trail - fraction;
    // One buffer serves every bar (the bar copies what it keeps): no list is
    // made and freed per bar and frame.
    static thread_local Varn::Vector<float> values;
    values.clear();
    values.push_back(fraction);
    values.push_back(lost);
    values.push_back(1.0f - fraction - lost);
    bar->SetValues(values);
}

void HudUnitHealthBar::ReadDamageEvents()
{
    Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    Varn::ForEachEventRecord<DamageFlashEvent>(*events, DamageRenderableSystem::DAMAGE_CHANNEL,
                                               [this](const DamageFlashEvent& event)
                                               { OnDamage(event.entity, event.damage); });
}

bool HudUnitHealthBar::PlaceEntity(uint32_t entity, const Varn::Bone* node, float scale,
                                   Varn::Math::Vector2<float>& pixel) const
{
    if (m_camera == nullptr || m_world == nullptr)
        return false;
    Varn::Math::Vector3<float> point;
    float lift = 0.0f;
    if (node != nullptr)
    {
        // The bone's place on the entity, carried by the entity's node.
        const Varn::Node* owner = m_world->GetNode(Varn::Entity(entity));
        point = node->GetWorldTransform().position;
        if (owner != nullptr)
            point = owner->GetDerivedPosition() + owner->GetDerivedOrientation() * point;
    }
    else
    {
        // The bounds are looked up once: their presence and their box.
        const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(entity));
        if (bounds.IsNull())
            return false;
        Varn::Math::Aabb<float> box;
        bounds.GetWorldAabb(box);
        if (box.IsEmpty())
            return false;
        point = box.center;
        lift = (box.halfExtent * 2.0f).Length() * scale;
    }
    Varn::Math::Vector2<float> view;
    if (!ProjectToView(*m_camera, point, view))
        return false;
    const Varn::GuiGroup* group = GetGuiGroup();
    const Varn::Math::Vector2<float> size = group != nullptr ? group->GetSize() : Varn::Math::Vector2<float>(0, 0);
    pixel = Varn::Math::Vector2<float>(view.x * size.x, view.y * size.y + lift);
    return true;
}

void HudUnitHealthBar::OnDamage(uint32_t entity, float amount)
{
    if (entity == m_playerEntity)
    {
        if ((m_mask & BAR_OWN) != 0 && m_ownHighlight != nullptr)
        {
            m_ownHighlight->SetVisible(true);
            m_highlightLeft = 1.0f;
        }
        return;
    }
    const HealthInstance* health = m_world != nullptr ? m_world->FindHealth(Varn::Entity(entity)) : nullptr;
    if (health == nullptr || (health->m_flags & HealthInstance::FLAG_HEALTH_BAR_HIDDEN) != 0)
        return;
    const float fraction = HealthFraction(*health);
    for (Varn::Vector<BarRecord>* list : {&m_units, &m_bosses, &m_towers})
    {
        const auto at = FindBarRecord(*list, entity);
        if (at == list->end() || at->entity != entity)
            continue;
        // A tower's bar has no timer: it stays while the tower is damaged.
        if (list != &m_towers && fraction >= 0.0f)
            at->timer = BAR_TIME;
        return;
    }
    Kind kind = Kind::UNIT;
    int32_t needed = BAR_UNITS;
    if (m_world->FindTower(entity) != nullptr)
    {
        kind = Kind::TOWER;
        needed = BAR_TOWERS;
    }
    else if ((NodeCompound(m_world, entity).GetTypeMask() & TypeIds::GetMask("boss")) != 0 &&
             TypeIds::IsRegistered("boss"))
    {
        kind = Kind::BOSS;
        needed = BAR_BOSSES;
    }
    if ((m_mask & needed) == 0 || m_camera == nullptr || GetGuiGroup() == nullptr)
        return;
    const Varn::Bone* node = nullptr;
    if (Varn::SkeletonManager* skeletons = m_world->GetSkeletonManager())
        if (Varn::SkeletonInstance* skeleton = skeletons->GetSkeleton(Varn::Entity(entity)))
            node = skeleton->FindAttachment(Varn::IdString(HEALTH_ATTACHMENT));
    const char* path = kind == Kind::TOWER ? TOWER_BAR_DEF : kind == Kind::BOSS ? BOSS_BAR_DEF : UNIT_BAR_DEF;
    const Varn::GuiDef* definition = FindHudTemplate(path, "HudUnitHealthBar");
    Varn::GuiItem* item = definition != nullptr ? GetGuiGroup()->CreateAutoNamedItem(*definition, nullptr) : nullptr;
    if (item == nullptr)
        return;
    item->SetVisible(false);
    Varn::Math::Vector2<float> pixel(-1.0f, -1.0f);
    PlaceEntity(entity, node, kind == Kind::TOWER ? TOWER_BAR_LIFT : UNIT_BAR_LIFT, pixel);
    SetHudItemOffset(*item, pixel);
    SetHudItemScale(*item, Varn::Math::Vector2<float>(item->m_scale.x * m_aspect.x, item->m_scale.y * m_aspect.y));
    Varn::GuiBar* bar = HealthBarChild(item);
    if (bar != nullptr)
    {
        if (!health->m_healthbarMaterial.IsEmpty())
            bar->SetMaterial(health->m_healthbarMaterial);
        bar->SetValues(Varn::Vector<float>{fraction, 1.0f - fraction, 0.0f});
    }
    item->SetVisible(true);
    const float trail = (health->m_maxHealth != 0.0f ? amount / health->m_maxHealth : 0.0f) + fraction;
    Varn::Vector<BarRecord>& list = ListOf(kind);
    list.insert(FindBarRecord(list, entity), BarRecord{entity, item, bar, BAR_TIME, trail, node});
}

void HudUnitHealthBar::ClearList(Varn::Vector<BarRecord>& list)
{
    for (BarRecord& record : list)
        if (record.item != nullptr)
            record.item->Destroy();
    list.clear();
}

void HudUnitHealthBar::UpdateList(Varn::Vector<BarRecord>& list, float dt)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        BarRecord& record = list[i];
        const HealthInstance* health = m_world->FindHealth(Varn::Entity(record.entity));
        record.timer -= dt;
        const bool stays = health != nullptr &&
                           (health->m_flags & (HealthInstance::FLAG_HEALTH_BAR_HIDDEN | HealthInstance::FLAG_IMMORTAL)) == 0 &&
                           record.timer > 0.0f && m_camera != nullptr;
        if (!stays)
        {
            if (record.item != nullptr)
                record.item->Destroy();
            continue;
        }
        Varn::Math::Vector2<float> pixel;
        // Without a bone or bounds the bar keeps its last place.
        if (PlaceEntity(record.entity, record.node, UNIT_BAR_LIFT, pixel))
            SetHudItemOffset(*record.item, pixel);
        const float fraction = HealthFraction(*health);
        record.trail = AdvanceTrail(record.trail, fraction, dt);
        SetBarValues(record.bar, fraction, record.trail);
        list[kept++] = record;
    }
    list.resize(kept);
}

void HudUnitHealthBar::UpdateTowers(float dt)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_towers.size(); ++i)
    {
        BarRecord& record = m_towers[i];
        const HealthInstance* health = m_world->FindHealth(Varn::Entity(record.entity));
        const float fraction = health != nullptr ? HealthFraction(*health) : 0.0f;
        Varn::Math::Vector2<float> pixel;
        const bool stays = health != nullptr && fraction > 0.0f && fraction < 1.0f &&
                           EntityHasBounds(m_world, record.entity) && m_camera != nullptr &&
                           PlaceEntity(record.entity, nullptr, TOWER_BAR_LIFT, pixel);
        if (!stays)
        {
            if (record.item != nullptr)
                record.item->Destroy();
            continue;
        }
        SetHudItemOffset(*record.item, pixel);
        record.trail = AdvanceTrail(record.trail, fraction, dt);
        SetBarValues(record.bar, fraction, record.trail);
        record.item->SetVisible(true);
        m_towers[kept++] = record;
    }
    m_towers.resize(kept);
}

void HudUnitHealthBar::UpdateOwnBar(float dt)
{
    if (m_ownItem == nullptr)
        return;
    const HealthInstance* health =
        m_world != nullptr && m_playerEntity != Varn::Entity::INVALID_ID ? m_world->FindHealth(Varn::Entity(m_playerEntity))
                                                                         : nullptr;
    const float fraction = health != nullptr ? HealthFraction(*health) : 0.0f;
    Varn::Math::Vector2<float> pixel;
    if (health == nullptr || !(fraction > 0.0f && fraction < 1.0f) || !EntityHasBounds(m_world, m_playerEntity) ||
        m_camera == nullptr || !PlaceEntity(m_playerEntity, nullptr, TOWER_BAR_LIFT, pixel))
    {
        m_ownItem->SetVisible(false);
        return;
    }
    SetHudItemOffset(*m_ownItem, pixel);
    m_ownTrail = AdvanceTrail(m_ownTrail, fraction, dt);
    SetBarValues(m_ownBar, fraction, m_ownTrail);
    m_ownItem->SetVisible(true);
    m_highlightLeft -= dt;
    if (m_highlightLeft <= 0.0f)
    {
        m_highlightLeft = 0.0f;
        if (m_ownHighlight != nullptr)
            m_ownHighlight->SetVisible(fraction <= OWN_LOW_HEALTH);
    }
}

void HudUnitHealthBar::Update(float dt, float /*realDt*/)
{
    ReadDamageEvents();
    m_camera = FindPlayerCamera(m_world, m_controller);
    ResolvePlayerEntity();
    m_mask = 0;
    if (m_world != nullptr && m_controller != nullptr)
        if (const Player* player = m_world->FindPlayerById(m_controller->GetPlayerId()))
            m_mask = static_cast<int32_t>(player->GetInfo().health_bars);
    if (m_showUnits.IsOn())
        m_mask |= BAR_UNITS;
    if (m_world == nullptr)
        return;
    if ((m_mask & BAR_UNITS) != 0)
        UpdateList(m_units, dt);
    else
        ClearList(m_units);
    if ((m_mask & BAR_OWN) != 0)
        UpdateOwnBar(dt);
    else if (m_ownItem != nullptr)
        m_ownItem->SetVisible(false);
    if ((m_mask & BAR_BOSSES) != 0)
        UpdateList(m_bosses, dt);
    else
        ClearList(m_bosses);
    if ((m_mask & BAR_TOWERS) != 0)
        UpdateTowers(dt);
    else
        ClearList(m_towers);
}
} // namespace Tarvik
