#include "tarvik/gameplay/hud/HudPathUnits.h"

#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarvik
{
namespace
{
using Vec2 = HudPathUnits::Vec2;

constexpr const char* WINDOW_DEF = "common_bottom.path_units_marker.group";
constexpr const char* UNIT_DEF = "common_bottom.path_units_marker.group.unit";
constexpr const char* LINE_DEF = "common_bottom.path_units_marker.line";
constexpr const char* DOT_DEF = "common_bottom.path_units_marker.dot";
constexpr const char* TOWER_MARKERS_DEF = "common_bottom.tower_markers";
constexpr const char* PATH_UNIT_ICONS = "hud/unit_icons/";
constexpr const char* PATH_UNIT_MISSING_ICON = "hud/unit_icons/missing_icon";
constexpr int32_t PLACEMENT_ATTEMPTS = 12;
// A window stops this far short of its target, and snaps to it when nearer
// than the snap distance.
constexpr float STOP_SHORT = 25.0f;
constexpr float SNAP_DISTANCE = 70.0f;
constexpr float INSIDE_PUSH = 3.0f;

Vec2 Unit(Vec2 v)
{
    const float length = v.Length();
    return length > HUD_CHANGE_EPSILON ? v * (1.0f / length) : v;
}

Vec2 Truncated(const Vec2& v)
{
    return Vec2(std::trunc(v.x), std::trunc(v.y));
}

bool Near(const HudPathUnits::Vec3& a, const HudPathUnits::Vec3& b)
{
    return std::fabs(a.x - b.x) <= HUD_CHANGE_EPSILON && std::fabs(a.y - b.y) <= HUD_CHANGE_EPSILON &&
           std::fabs(a.z - b.z) <= HUD_CHANGE_EPSILON;
}

bool Overlap(const Vec2& aMin, const Vec2& aMax, const Vec2& bMin, const Vec2& bMax)
{
    return std::min(aMax.x, bMax.x) - std::max(aMin.x, bMin.x) > 0.0f &&
           std::min(aMax.y, bMax.y) - std::max(aMin.y, bMin.y) > 0.0f;
}

// x below the minimum becomes the minimum; else x + extent above the maximum
// becomes the maximum - extent.
float ClampStart(float x, float extent, float minimum, float maximum)
{
    if (x < minimum)
        return minimum;
    if (x + extent > maximum)
        return maximum - extent;
    return x;
}

void SetPathUnitText(Varn::GuiItem* item, const Varn::UtfString& text)
{
    if (auto* line = dynamic_cast<Varn::GuiTextLine*>(item))
        line->SetText(text);
}

void SetLinePoints(Varn::GuiItem* item, const Vec2& a, const Vec2& b)
{
    auto* line = dynamic_cast<Varn::GuiPolylineAbstract*>(item);
    if (line == nullptr)
        return;
    if (line->m_points.size() == 2 && line->m_points[0] == a && line->m_points[1] == b)
        return;
    SetHudPolylinePoints(*item, {a, b});
}

Varn::UtfString AnchorName(uint32_t anchor, const char* suffix)
{
    return Varn::UtfString::Format("%u%s", static_cast<unsigned>(anchor), suffix);
}

float BlueprintMaxHealth(const World* world, Varn::IdString blueprint)
{
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* found =
        blueprints != nullptr ? blueprints->FindByHash(blueprint.GetValue()) : nullptr;
    const HealthComp* health = found != nullptr ? found->FindComponent<HealthComp>() : nullptr;
    // Units without health go first.
    return health != nullptr ? health->m_maxHealth : std::numeric_limits<float>::infinity();
}
} // namespace

void MarkerEventListenr::OnItemCreated(Varn::GuiItem* item)
{
    if (item != nullptr && std::find(m_items.begin(), m_items.end(), item) == m_items.end())
        m_items.push_back(item);
}

void MarkerEventListenr::OnItemHidden(Varn::GuiItem* item)
{
    if (item != nullptr && std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        item->Show();
}

void MarkerEventListenr::OnItemDestroyed(Varn::GuiItem* item)
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
}

HudPathUnits::HudPathUnits(HudManager* manager, Varn::GuiGroup* group, World* world,
                           PlayerControllerCompound* controller, uint64_t playerId)
    : Hud(manager, ELEMENT_ID, group), m_world(world), m_controller(controller), m_playerId(playerId),
      m_aspect(1.0f, 1.0f), m_lastCamera(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)
{
    RegisterHandler(Varn::GetTypeId<CreateUnitWindowMsg>(), [this](Varn::Cms::Message& message)
                    { OnCreateUnitWindow(static_cast<CreateUnitWindowMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RemoveUnitWindowMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& remove = static_cast<RemoveUnitWindowMsg&>(message);
                        if (remove.m_playerId == m_playerId)
                            m_pendingRemovals.push_back(remove.m_anchorId);
                    });
    RegisterHandler(Varn::GetTypeId<RemoveAllUnitWindowsMsg>(), [this](Varn::Cms::Message&) { RemoveAll(); });
    RegisterHandler(Varn::GetTypeId<CreateClearSpotMsg>(), [this](Varn::Cms::Message& message)
                    { OnClearSpot(static_cast<CreateClearSpotMsg&>(message)); });

    if (group != nullptr)
    {
        m_windowDef = FindHudTemplate(WINDOW_DEF, "HudPathUnits");
        m_unitDef = FindHudTemplate(UNIT_DEF, "HudPathUnits");
        m_lineDef = FindHudTemplate(LINE_DEF, "HudPathUnits");
        m_dotDef = FindHudTemplate(DOT_DEF, "HudPathUnits");
        m_towerMarkersDef = FindHudTemplate(TOWER_MARKERS_DEF, "HudPathUnits");
    }
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("hologram_margin", m_margin, 15.0f);
        config->GetValue<int32_t>("tag_max_deep", m_maxDeep, 20);
        config->GetValue<int32_t>("tag_mean", m_mean, 5);
    }
    if (!std::isfinite(m_margin))
        m_margin = 15.0f;
    m_maxDeep = std::max(m_maxDeep, 0);
    m_mean = std::max(m_mean, 1);

    SetUpdatedWhileHidden(true);
    ShowIfHidden();

    const Vec2 size = GroupSize();
    m_inset.min = Vec2(m_margin, m_margin);
    m_inset.max = Vec2(size.x - 2.0f * m_margin, size.y - 2.0f * m_margin);
    const Vec2 extent = m_inset.max - m_inset.min;
    m_jumpDistance = extent.x > 0.0f ? extent.Length() / 5.0f : 0.0f;
    m_aspect = GetHudCorrectionScale(manager);
}

HudPathUnits::~HudPathUnits() = default;

void HudPathUnits::Show()
{
    if (Varn::GuiGroup* group = GetGuiGroup())
    {
        group->SetVisible(true);
        group->SetAlpha(1.0f);
    }
}

void HudPathUnits::Hide()
{
    if (Varn::GuiGroup* group = GetGuiGroup())
    {
        group->SetVisible(false);
        group->SetAlpha(0.0f);
    }
}

Vec2 HudPathUnits::GroupSize() const
{
    const Varn::GuiGroup* group = GetGuiGroup();
    return group != nullptr ? group->GetSize() : Vec2(0.0f, 0.0f);
}

const HudPathUnits::Window* HudPathUnits::FindWindow(uint32_t anchor) const
{
    const auto found = m_windows.find(anchor);
    return found != m_windows.end() ? &found->second : nullptr;
}

Varn::GuiItem* HudPathUnits::GetTowerMarker(uint32_t tower) const
{
    const auto found = m_towerMarkers.find(tower);
    return found != m_towerMarkers.end() ? found->second.item : nullptr;
}

bool HudPathUnits::Project(const Vec3& world, Vec2& pixel) const
{
    const Varn::CameraProxy* camera = FindPlayerCamera(m_world, m_controller);
    Vec2 fractions;
    if (camera == nullptr || !ProjectToView(*camera, world, fractions) || !std::isfinite(fractions.x) ||
        !std::isfinite(fractions.y))
        return false;
    const Vec2 size = GroupSize();
    pixel = Vec2(fractions.x * size.x, fractions.y * size.y);
    return true;
}

Varn::Vector<HudPathUnits::UnitCount> HudPathUnits::CollectUnits(const CreateUnitWindowMsg& message) const
{
    Varn::Map<Varn::IdString, uint32_t> totals;
    for (Varn::IdString pathId : message.m_pathIds)
    {
        if (message.m_excludedPaths != nullptr &&
            std::find(message.m_excludedPaths->begin(), message.m_excludedPaths->end(), pathId) !=
                message.m_excludedPaths->end())
            continue;
        if (message.m_unitsByPath == nullptr)
            continue;
        const auto units = message.m_unitsByPath->find(pathId);
        if (units == message.m_unitsByPath->end())
            continue;
        for (const auto& entry : units->second)
            totals[entry.first] += entry.second;
    }
    struct Ranked
    {
        UnitCount unit;
        float health;
    };
    Varn::Vector<Ranked> ranked;
    for (const auto& entry : totals)
        ranked.push_back(
            Ranked{UnitCount{entry.first, entry.second}, BlueprintMaxHealth(m_world, entry.first)});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.health > b.health; });
    Varn::Vector<UnitCount> units;
    for (const Ranked& entry : ranked)
        units.push_back(entry.unit);
    return units;
}

void HudPathUnits::OnCreateUnitWindow(const CreateUnitWindowMsg& message)
{
    m_windowsActive = true;
    if (message.m_playerId != m_playerId || m_windows.find(message.m_anchorId) != m_windows.end())
        return;
    Window window;
    window.anchor = message.m_anchorId;
    window.units = CollectUnits(message);
    if (window.units.empty())
        return;
    const int32_t n = static_cast<int32_t>(window.units.size());
    window.columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(n))));
    window.rows = (n + window.columns - 1) / window.columns;
    // Not placed yet: the first update places it.
    window.anchorPosition = Vec3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);

    const Vec2 cell = GetDefinitionSize(m_unitDef);
    window.size = Vec2(static_cast<float>(window.columns) * cell.x, static_cast<float>(window.rows) * cell.y);

    Varn::GuiGroup* group = GetGuiGroup();
    if (group != nullptr && m_windowDef != nullptr)
    {
        Vec2 anchorPixel(0.0f, 0.0f);
        if (const Varn::Node* node =
                m_world != nullptr ? m_world->GetNode(Varn::Entity(message.m_anchorId)) : nullptr)
            Project(node->GetDerivedPosition(), anchorPixel);
        Varn::SharedPtr<Varn::GuiDef> copy = m_windowDef->Clone();
        copy->m_offset[0] = anchorPixel.x;
        copy->m_offset[1] = anchorPixel.y;
        copy->m_visible = false;
        if (auto* groupDef = dynamic_cast<Varn::GuiGroupDef*>(copy.get()))
            groupDef->RemoveChildDef("unit");
        window.window = group->CreateItem(*copy, AnchorName(window.anchor, ""), nullptr);
        if (m_lineDef != nullptr)
        {
            window.line = group->CreateItem(*m_lineDef, AnchorName(window.anchor, "_line"), nullptr);
            SetLinePoints(window.line, anchorPixel, anchorPixel);
        }
        if (m_dotDef != nullptr)
        {
            window.dot = group->CreateItem(*m_dotDef, AnchorName(window.anchor, "_dot"), nullptr);
            if (window.dot != nullptr)
                SetHudItemScale(*window.dot, m_aspect);
        }
    }
    if (auto* cells = dynamic_cast<Varn::GuiGroup*>(window.window))
    {
        if (m_unitDef != nullptr)
            for (int32_t i = 0; i < n; ++i)
            {
                const UnitCount& unit = window.units[static_cast<size_t>(i)];
                const char* name = unit.blueprint.GetString();
                Varn::GuiItem* item = cells->CreateItem(*m_unitDef, Varn::UtfString(name), nullptr);
                if (item == nullptr)
                    continue;
                SetHudItemOffset(*item, Vec2(static_cast<float>(i % window.columns) * cell.x,
                                             static_cast<float>(i / window.columns) * cell.y));
                const Varn::UtfString icon = Varn::UtfString(PATH_UNIT_ICONS) + BlueprintBaseName(name);
                if (auto* image = dynamic_cast<Varn::GuiImage*>(FindHudChild(item, "image")))
                    image->SetMaterial(Varn::IdString(
                        HudMaterialExists(icon) ? icon : Varn::UtfString(PATH_UNIT_MISSING_ICON)));
                SetPathUnitText(FindHudChild(item, "label"),
                                unit.count < 1 ? Varn::UtfString("??")
                                               : Varn::UtfString::Format("%d", static_cast<int>(unit.count)));
            }
        cells->SetItemSize(window.size);
        cells->SetVisible(true);
        SetHudItemScale(*cells, Vec2(m_aspect.x * cells->m_scale.x, m_aspect.y * cells->m_scale.y));
    }
    m_windows.emplace(window.anchor, std::move(window));
}

void HudPathUnits::OnClearSpot(const CreateClearSpotMsg& message)
{
    const Vec2 size = GroupSize();
    const Vec2 a(message.m_x * size.x, message.m_y * size.y);
    const Vec2 b = a + Vec2(message.m_width * size.x, message.m_height * size.y);
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    // Smaller corner first: the minimap gives its extent up and left, and its
    // area is to be kept clear too.
    m_clearSpots.push_back(
        Rect{Vec2(std::min(a.x, b.x), std::min(a.y, b.y)), Vec2(std::max(a.x, b.x), std::max(a.y, b.y))});
}

void HudPathUnits::DestroyItems(Window& window)
{
    for (Varn::GuiItem** item : {&window.dot, &window.window, &window.line})
        if (*item != nullptr)
        {
            (*item)->Destroy();
            *item = nullptr;
        }
}

void HudPathUnits::SetWindowVisible(Window& window, bool visible)
{
    for (Varn::GuiItem* item : {window.window, window.dot, window.line})
        if (item != nullptr)
            item->SetVisible(visible);
}

void HudPathUnits::RemoveWindow(uint32_t anchor)
{
    const auto found = m_windows.find(anchor);
    if (found == m_windows.end())
        return;
    m_motions.erase(std::remove_if(m_motions.begin(), m_motions.end(),
                                   [anchor](const Motion& motion) { return motion.anchor == anchor; }),
                    m_motions.end());
    DestroyItems(found->second);
    m_windows.erase(found);
}

void HudPathUnits::RemoveAll()
{
    m_windowsActive = false;
    for (auto& entry : m_windows)
        DestroyItems(entry.second);
    m_windows.clear();
    m_motions.clear();
    m_pendingRemovals.clear();
    m_listener.Clear();
    for (auto& entry : m_towerMarkers)
        if (entry.second.item != nullptr)
            entry.second.item->Destroy();
    m_towerMarkers.clear();
}

bool HudPathUnits::ComputeTargets(Window& window, const Vec3& camera)
{
    const Varn::Entity entity(window.anchor);
    const Varn::Node* node =
        m_world != nullptr && m_world->IsEntityAlive(entity) ? m_world->GetNode(entity) : nullptr;
    if (node == nullptr)
    {
        m_pendingRemovals.push_back(window.anchor);
        return false;
    }
    const Vec3 anchor = node->GetDerivedPosition();
    if (Near(anchor, window.anchorPosition) && Near(camera, m_lastCamera))
        return false;
    Vec2 pixel;
    if (!Project(anchor, pixel))
        return false;
    window.anchorPosition = anchor;
    const Vec2 size = GroupSize();
    const Vec2 s(size.x > 0.0f ? pixel.x / size.x : 0.0f, size.y > 0.0f ? pixel.y / size.y : 0.0f);
    const Vec2 n = Unit(Vec2(0.5f, 0.5f) - s);
    const Vec2 offset = Unit(n + Vec2(n.y, n.x)) * (2.0f * m_margin);

    const Vec2 dotSize = window.dot != nullptr ? window.dot->GetSize() : GetDefinitionSize(m_dotDef);
    const Vec2 dot(ClampStart(pixel.x, dotSize.x, m_inset.min.x, m_inset.max.x),
                   ClampStart(pixel.y, dotSize.y, m_inset.min.y, m_inset.max.y));
    const Vec2 wanted = dot + offset;
    const Vec2 half = window.size * 0.5f;
    window.target = Vec2(ClampStart(wanted.x, half.x, m_inset.min.x, m_inset.max.x),
                         ClampStart(wanted.y, half.y, m_inset.min.y, m_inset.max.y));
    window.dotPosition = dot;
    return true;
}

bool HudPathUnits::KeepInside(const Vec2& size, Vec2& target, const Vec2& dot) const
{
    const Vec2 centre = (m_inset.min + m_inset.max) * 0.5f;
    bool moved = false;
    const Vec2 corners[4] = {target, target + Vec2(size.x, 0.0f), target + Vec2(0.0f, size.y), target + size};
    for (const Vec2& corner : corners)
    {
        const bool inside = corner.x >= m_inset.min.x && corner.x <= m_inset.max.x &&
                            corner.y >= m_inset.min.y && corner.y <= m_inset.max.y;
        if (inside)
            continue;
        target += (Unit(centre - target) + Unit(centre - dot)) * INSIDE_PUSH;
        moved = true;
    }
    return moved;
}

bool HudPathUnits::MakeFree(Window& window, Vec2& target, const Vec2& dot) const
{
    const Vec2 centre = (m_inset.min + m_inset.max) * 0.5f;
    const Vec2 size = window.size;
    for (int32_t attempt = 0; attempt < PLACEMENT_ATTEMPTS; ++attempt)
    {
        bool moved = KeepInside(size, target, dot);
        for (const Rect& spot : m_clearSpots)
        {
            if (!Overlap(target, target + size, spot.min, spot.max))
                continue;
            const Vec2 middle = target + size * 0.5f;
            target += Unit(middle - dot) + Unit(centre - dot);
            KeepInside(size, target, dot);
            moved = true;
        }
        if (m_windows.size() >= 2)
            for (const auto& entry : m_windows)
            {
                const Window& other = entry.second;
                if (other.anchor == window.anchor)
                    continue;
                const Vec2 grow(m_margin, m_margin);
                const Vec2 otherMin = other.target - grow;
                const Vec2 otherMax = other.target + other.size + grow;
                if (!Overlap(target, target + size, otherMin, otherMax))
                    continue;
                const Vec2 middle = target + size * 0.5f;
                const Vec2 o = (otherMin + otherMax) * 0.5f;
                target += Unit(middle - o) + Unit(middle - dot);
                moved = true;
            }
        if (!moved)
            return true;
    }
    return false;
}

void HudPathUnits::Settle(const Varn::Vector<uint32_t>& anchors)
{
    for (int32_t pass = 0; pass <= m_maxDeep; ++pass)
    {
        bool settled = true;
        for (uint32_t anchor : anchors)
        {
            const auto found = m_windows.find(anchor);
            if (found == m_windows.end())
                continue;
            Window& window = found->second;
            SetWindowVisible(window, true);
            Vec2 target = window.target;
            const bool free = MakeFree(window, target, window.dotPosition);
            // In place: free without having to move.
            if (!free || !(target == window.target))
                settled = false;
            if (!free && pass == m_maxDeep)
                SetWindowVisible(window, false);
            auto motion = std::find_if(m_motions.begin(), m_motions.end(),
                                       [anchor](const Motion& entry) { return entry.anchor == anchor; });
            if (motion == m_motions.end())
            {
                const Vec2 start = window.window != nullptr ? window.window->m_offset : window.target;
                m_motions.push_back(Motion{anchor, {}, start, start});
                motion = m_motions.end() - 1;
            }
            motion->targets.push_back(target);
            window.target = target;
            if (window.dot != nullptr)
                SetHudItemOffset(*window.dot, window.dotPosition);
        }
        if (settled)
            break;
    }
}

float HudPathUnits::StepSpeed(float t)
{
    if (t <= 0.01f)
        return 0.1f;
    if (t <= 0.5f || t > 1.0f)
        return 40.0f;
    return (1.0f - (std::min(t, 0.9f) - 0.5f) * 2.0f) * 40.0f;
}

Vec2 HudPathUnits::CornerOffset(uint8_t corner, const Vec2& size)
{
    switch (corner)
    {
    case TOP_LEFT:
        return Vec2(5.0f, 5.0f);
    case TOP_RIGHT:
        return Vec2(size.x - 25.0f, 5.0f);
    case BOTTOM_LEFT:
        return Vec2(5.0f, size.y - 25.0f);
    case BOTTOM_RIGHT:
        return Vec2(size.x - 25.0f, size.y - 25.0f);
    default:
        VARN_CHECK_TEXT(false, "false", __LINE__);
        return Vec2(0.0f, 0.0f);
    }
}

Vec2 HudPathUnits::AttachmentPoint(const Vec2& position, const Vec2& size, const Vec2& dot, int32_t unitCount)
{
    if (unitCount % 2 != 0 && unitCount != 1)
        return position + Vec2(5.0f, 5.0f);
    const Vec2 corners[4] = {position, position + Vec2(size.x, 0.0f), position + Vec2(0.0f, size.y),
                             position + size};
    float distance[4];
    for (int32_t i = 0; i < 4; ++i)
        distance[i] = (corners[i] - dot).Length();
    uint8_t corner = BOTTOM_RIGHT;
    for (uint8_t i = 0; i < 3; ++i)
    {
        bool nearest = true;
        for (uint8_t j = 0; j < 4; ++j)
            if (j != i && !(distance[i] < distance[j]))
                nearest = false;
        if (nearest)
        {
            corner = i;
            break;
        }
    }
    return position + CornerOffset(corner, size);
}

void HudPathUnits::UpdateLine(Window& window)
{
    const Vec2 position = window.window != nullptr ? window.window->m_offset : window.target;
    SetLinePoints(window.line, window.dotPosition,
                  AttachmentPoint(position, window.size, window.dotPosition,
                                  static_cast<int32_t>(window.units.size())));
}

bool HudPathUnits::Move(Motion& motion)
{
    const auto found = m_windows.find(motion.anchor);
    if (found == m_windows.end() || motion.targets.empty())
        return false;
    Window& record = found->second;
    Varn::GuiItem* item = record.window;
    const Vec2 w = motion.position;
    Vec2 target(0.0f, 0.0f);
    for (const Vec2& point : motion.targets)
        target += point;
    target = target * (1.0f / static_cast<float>(motion.targets.size()));
    if (motion.targets.size() > static_cast<size_t>(m_mean))
    {
        motion.targets.front() = motion.targets.back();
        motion.targets.pop_back();
    }
    target -= Unit(target - w) * STOP_SHORT;
    const Vec2 delta = target - w;
    const float h = delta.Length();
    const Vec2 dir = Unit(delta);
    const float way = (target - motion.start).Length();
    const float t = way > HUD_CHANGE_EPSILON ? (w - motion.start).Length() / way : 1.0f;
    const float speed = StepSpeed(t);
    const float fromDot = (record.dotPosition - (w + dir)).Length();

    bool goesOn = false;
    Vec2 next = w;
    if (fromDot > m_jumpDistance)
    {
        next = Truncated(target);
        SetWindowVisible(record, false);
    }
    else if (speed >= h)
    {
    }
    else if (h < SNAP_DISTANCE)
        next = Truncated(target);
    else
    {
        next = w + dir * speed;
        goesOn = true;
    }
    motion.position = next;
    if (item != nullptr)
        SetHudItemOffset(*item, Truncated(next));
    UpdateLine(record);
    return goesOn;
}

void HudPathUnits::UpdateTowerMarkers()
{
    TowerManager* towers = m_world != nullptr ? m_world->GetTowerManager() : nullptr;
    Varn::GuiGroup* group = GetGuiGroup();
    if (towers == nullptr || group == nullptr)
        return;
    const Varn::CameraProxy* camera = FindPlayerCamera(m_world, m_controller);
    Varn::Vector<uint32_t> seen;
    const TowerMemMgr& records = towers->GetTowerMemMgr();
    for (size_t i = 0; i < records.GetSize(); ++i)
    {
        const TowerInstance* tower = records.GetAt(i);
        if (tower == nullptr)
            continue;
        const uint32_t entity = tower->GetEntityId();
        const Varn::Math::Aabb<float> box = NodeCompound(m_world, entity).GetBounds();
        if (box.IsEmpty())
            continue;
        seen.push_back(entity);
        const Vec3 top = box.center + Vec3(0.0f, 0.0f, box.halfExtent.z);
        Vec2 fractions;
        const bool onScreen = camera != nullptr && ProjectToView(*camera, top, fractions) &&
                              fractions.x >= 0.0f && fractions.x <= 1.0f && fractions.y >= 0.0f &&
                              fractions.y <= 1.0f;
        const Varn::UtfString& definition = tower->GetDefName();
        auto found = m_towerMarkers.find(entity);
        if (found != m_towerMarkers.end() && found->second.definition != definition)
        {
            if (found->second.item != nullptr)
                found->second.item->Destroy();
            m_towerMarkers.erase(found);
            found = m_towerMarkers.end();
        }
        if (found == m_towerMarkers.end())
        {
            auto* markers = dynamic_cast<const Varn::GuiGroupDef*>(m_towerMarkersDef);
            const Varn::GuiDef* markerDef = markers != nullptr ? markers->GetChildDef(definition) : nullptr;
            if (markerDef == nullptr)
                continue;
            Varn::GuiItem* item = group->CreateAutoNamedItem(*markerDef, nullptr);
            if (item == nullptr)
                continue;
            SetHudItemScale(*item, Vec2(item->m_scale.x * m_aspect.x, item->m_scale.y * m_aspect.y));
            found = m_towerMarkers.emplace(entity, TowerMarker{item, definition}).first;
        }
        Varn::GuiItem* item = found->second.item;
        if (onScreen)
            item->SetRelativePosition(fractions);
        item->SetVisible(onScreen);
    }
    for (auto it = m_towerMarkers.begin(); it != m_towerMarkers.end();)
    {
        if (std::find(seen.begin(), seen.end(), it->first) != seen.end())
        {
            ++it;
            continue;
        }
        if (it->second.item != nullptr)
            it->second.item->Destroy();
        it = m_towerMarkers.erase(it);
    }
}

void HudPathUnits::Update(float /*dt*/, float /*realDt*/)
{
    const Varn::CameraProxy* camera = FindPlayerCamera(m_world, m_controller);
    const Vec3 cameraPosition = camera != nullptr ? Vec3(camera->GetDerivedPosition()) : m_lastCamera;
    Varn::Vector<uint32_t> changed;
    for (auto& entry : m_windows)
        if (ComputeTargets(entry.second, cameraPosition))
            changed.push_back(entry.first);
    m_lastCamera = cameraPosition;
    if (!changed.empty())
        Settle(changed);
    m_motions.erase(
        std::remove_if(m_motions.begin(), m_motions.end(), [this](Motion& motion) { return !Move(motion); }),
        m_motions.end());
    for (uint32_t anchor : m_pendingRemovals)
        RemoveWindow(anchor);
    m_pendingRemovals.clear();
    if (m_windowsActive)
        UpdateTowerMarkers();
}

} // namespace Tarvik
