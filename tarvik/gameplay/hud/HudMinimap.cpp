#include "tarvik/gameplay/hud/HudMinimap.h"

#include "tarvik/gameplay/SceneParams.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/EntityFlags.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
#include "tarvik/gameplay/system/path/PathGraph.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiSolidRing.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/resource/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tarvik
{
namespace
{
constexpr float MAP_PI = 3.1415927f;
constexpr float MAP_QUARTER_PIXEL_SQUARED = 0.0625f;
constexpr const char* MAP_TOWER_GROUND = "marker_tower_ground";
constexpr const char* MAP_TOWER_AIR = "marker_tower_air";
constexpr const char* MAP_ZONE = "zone";
// The ship's states of build mode, in which the debris counter shows.
constexpr uint32_t DEBRIS_STATE_FIRST = 2;
constexpr uint32_t DEBRIS_STATE_LAST = 16;

// How deep Draw path nests; drawing runs on one thread only.
int32_t g_pathDepth = 0;

void MinimapLog(const Varn::UtfString& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), "tarvik/gameplay/hud/HudMinimap", line);
}

bool MaterialExists(const Varn::UtfString& name)
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    return materials != nullptr && !name.empty() &&
           materials->FindMaterial(Varn::ResourceManager::MakeHandle(name)) != nullptr;
}

Varn::GuiGroup* AsMapGroup(Varn::GuiItem* item)
{
    return dynamic_cast<Varn::GuiGroup*>(item);
}

Varn::GuiPolylineAbstract* AsMapPolyline(Varn::GuiItem* item)
{
    return dynamic_cast<Varn::GuiPolylineAbstract*>(item);
}

float HeadingDegrees(const Varn::Math::Vector3<float>& d)
{
    return std::atan2(d.y, d.x) * 180.0f / MAP_PI;
}

Varn::Math::Vector2<float> TruncatedPixel(const Varn::Math::Vector2<float>& point)
{
    return Varn::Math::Vector2<float>(std::trunc(point.x), std::trunc(point.y));
}

void SetRangeRing(Varn::GuiItem* item, float radius, float inner, float alpha)
{
    if (auto* ring = dynamic_cast<Varn::GuiSolidRing*>(item))
    {
        ring->SetRadius(radius);
        ring->SetInnerRadius(inner);
        if (alpha >= 0.0f)
        {
            ring->SetAlpha(alpha);
            ring->ApplyAlpha();
        }
    }
}
// How far a turret's aim volume reaches: a sphere's or a cylinder's
// ranges, 0 and 0 for any other shape.
void VolumeRanges(const AimVolume& volume, float& rangeMin, float& rangeMax)
{
    rangeMin = rangeMax = 0.0f;
    if (const auto* sphere = dynamic_cast<const SphericalAimVolume*>(&volume))
    {
        rangeMin = sphere->m_rangeMin;
        rangeMax = sphere->m_rangeMax;
    }
    else if (const auto* cylinder = dynamic_cast<const CylindricalAimVolume*>(&volume))
    {
        rangeMin = cylinder->m_rangeMin;
        rangeMax = cylinder->m_rangeMax;
    }
}

// What a tower's range rings are made from and drawn in: the minimap's
// templates, the range mask and map groups, and map pixels per world unit.
struct RingPlace
{
    const Varn::GuiDef* fill = nullptr;
    const Varn::GuiDef* outline = nullptr;
    const Varn::GuiImageDef* airLook = nullptr;
    const Varn::GuiImageDef* groundLook = nullptr;
    Varn::GuiGroup* mask = nullptr;
    Varn::GuiGroup* map = nullptr;
    float scale = 0.0f;
};

// Map pixels per world unit.
float MapScale(const Varn::Math::Vector2<float>& worldExtent, const Varn::Math::Vector2<float>& mapSize)
{
    return worldExtent.x != 0.0f ? mapSize.x / worldExtent.x : 0.0f;
}

RingPlace MakeRingPlace(const Varn::GuiGroupDef* minimap, Varn::GuiGroup* mask, Varn::GuiGroup* map,
                        const Varn::Math::Vector2<float>& worldExtent, const Varn::Math::Vector2<float>& mapSize)
{
    RingPlace place;
    if (minimap != nullptr)
    {
        place.fill = minimap->GetChildDef("range");
        place.outline = minimap->GetChildDef("marker_range_outline");
        place.airLook = dynamic_cast<const Varn::GuiImageDef*>(minimap->GetChildDef(MAP_TOWER_AIR));
        place.groundLook = dynamic_cast<const Varn::GuiImageDef*>(minimap->GetChildDef(MAP_TOWER_GROUND));
    }
    place.mask = mask;
    place.map = map;
    place.scale = MapScale(worldExtent, mapSize);
    return place;
}

// The fill ring (in the range mask) and the outline of a tower with exactly
// one turret, while the settings show tower ranges.
void TowerRangeRings(World& world, uint32_t entity, HudMinimap::MinimapMarker& record, const RingPlace& place)
{
    TurretManager* turrets = world.GetTurretManager();
    if (turrets == nullptr || record.items.empty() || place.map == nullptr)
        return;
    Varn::Vector<TurretState*> states;
    turrets->GetTurretMemMgr().GetTurretStates(entity, states);
    if (states.size() != 1 || states[0] == nullptr || !states[0]->m_turret)
        return;
    int32_t kind = record.kind;
    const Varn::GuiImageDef* look = nullptr;
    if (world.GetEntitiesState() != nullptr && world.GetEntitiesState()->Get<TypeComp>(Varn::Entity(entity)))
    {
        const bool air = EntityFlags::HasFlag(NodeCompound(&world, entity).GetTypeMask());
        kind = air ? HudMinimap::KIND_TOWER_AIR : HudMinimap::KIND_TOWER_GROUND;
        look = air ? place.airLook : place.groundLook;
    }
    const AimVolume* volume = states[0]->m_turret->m_aimVolume.get();
    if (volume == nullptr)
        return;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    VolumeRanges(*volume, rangeMin, rangeMax);
    Varn::GuiItem* fill = nullptr;
    Varn::GuiItem* outline = nullptr;
    for (Varn::GuiItem* item : record.items)
        if (dynamic_cast<Varn::GuiSolidRing*>(item) != nullptr)
        {
            if (place.mask != nullptr && item->GetParent() == place.mask)
                fill = item;
            else if (item->GetParent() == place.map)
                outline = item;
        }
    if (kind != record.kind)
    {
        if (auto* image = dynamic_cast<Varn::GuiImage*>(record.items[0]))
            if (look != nullptr)
                image->SetMaterial(look->m_materialId);
        record.kind = kind;
    }
    if (fill == nullptr && place.mask != nullptr && place.fill != nullptr)
        if ((fill = place.mask->CreateAutoNamedItem(*place.fill, nullptr)) != nullptr)
        {
            // A mask's shapes draw into the stencil only: the range group's
            // fill shows through them.
            if (auto* shape = dynamic_cast<Varn::GuiItemNoTexture*>(fill))
                shape->SetMaterialMode(Varn::GUI_MATERIAL_MODE_STENCIL);
            record.items.push_back(fill);
        }
    if (outline == nullptr && place.outline != nullptr)
        if ((outline = place.map->CreateAutoNamedItem(*place.outline, nullptr)) != nullptr)
            record.items.push_back(outline);
    const float t = rangeMax * place.scale;
    SetRangeRing(outline, t + 1.0f, t, 0.8f);
    SetRangeRing(fill, t, rangeMin * place.scale, -1.0f);
    for (Varn::GuiItem* ring : {fill, outline})
        if (ring != nullptr)
            SetHudItemOffset(*ring, record.items[0]->m_offset);
}

// A zone item's "inner" and "outer" rings from its ghost area's radius.
void SizeZone(World* world, uint32_t entity, Varn::GuiItem* zone, float scale)
{
    BehaviourManager* behaviours = world != nullptr ? world->GetBehaviourManager() : nullptr;
    const auto* area =
        behaviours != nullptr
            ? dynamic_cast<const GhostArea*>(behaviours->FindBehaviour(entity, Varn::GetTypeId<GhostAreaDef>()))
            : nullptr;
    const auto* definition = area != nullptr ? static_cast<const GhostAreaDef*>(area->GetDefinition()) : nullptr;
    if (definition == nullptr || zone == nullptr)
        return;
    const float r = definition->m_radius * scale;
    if (auto* inner = dynamic_cast<Varn::GuiSolidRing*>(FindHudChild(zone, "inner")))
        inner->SetRadius(r);
    if (auto* outer = dynamic_cast<Varn::GuiSolidRing*>(FindHudChild(zone, "outer")))
    {
        outer->SetInnerRadius(r);
        outer->SetRadius(r + 2.0f);
    }
}
} // namespace

void MinimapListener::OnItemHidden(Varn::GuiItem* /*item*/)
{
    if (m_minimap != nullptr)
        m_minimap->FinishMaterialChange(m_pendingMaterial);
}

HudMinimap::HudMinimap(HudManager* manager, Varn::GuiGroup* root, World* world)
    : Hud(manager, ELEMENT_ID, root), m_world(world)
{
    RegisterHandler(Varn::GetTypeId<ShowTowerRangeMsg>(), [this](Varn::Cms::Message& message)
                    { OnShowTowerRange(static_cast<const ShowTowerRangeMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<HideTowerRangeMsg>(), [this](Varn::Cms::Message& message)
                    { OnHideTowerRange(static_cast<const HideTowerRangeMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<ChangeMinimapMaterialMsg>(), [this](Varn::Cms::Message& message)
                    { OnChangeMaterial(static_cast<const ChangeMinimapMaterialMsg&>(message)); });
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<bool>("hud_minimap_frustum", m_showFrustums, false);
        config->GetValue<bool>("hud_minimap_tower_ranges", m_showTowerRanges, false);
    }
    const Varn::GuiGroupDef* design = FindHudDefinition();
    if (root == nullptr || design == nullptr || world == nullptr)
        return;

    const Varn::Math::Vector2<float> rootSize = root->GetSize();
    m_root = root->GetItem("MinimapsGroup");
    if (m_root == nullptr)
    {
        Varn::GuiRootGroupDef group("MinimapsGroup");
        group.m_size[0] = rootSize.x;
        group.m_size[1] = rootSize.y;
        group.m_fullScreen = true;
        if (const Varn::GuiDef* coop = design->GetChildDef("coop"))
            group.m_zOrder = coop->m_zOrder;
        m_root = root->CreateItem(group, "MinimapsGroup", nullptr);
    }
    if (m_root == nullptr)
        return;
    m_root->SetVisible(false);

    const size_t players = world->GetPlayers().size();
    const char* layout = players == 1 ? "singleplayer.minimap_small" : "coop.minimap_small";
    m_minimapDef = dynamic_cast<const Varn::GuiGroupDef*>(FindHudTemplate(layout, "HudMinimap"));
    if (m_minimapDef == nullptr)
        return;
    m_minimapGroup = AsMapGroup(m_root)->GetItem("minimap_group");
    if (m_minimapGroup == nullptr)
        if (const Varn::GuiDef* groupDef = m_minimapDef->GetChildDef("minimap_group"))
            m_minimapGroup = AsMapGroup(m_root)->CreateItem(*groupDef, "minimap_group", nullptr);
    if (m_minimapGroup == nullptr)
        return;
    m_minimapGroup->SetVisible(false);

    const Varn::Math::Vector2<float> designSize = GetDefinitionSize(design);
    const Varn::Math::Vector2<float> factor =
        HudAspectFactor(designSize, manager != nullptr ? manager->GetScreenSize() : Varn::Math::Vector2<float>());
    const auto placeFrom = [&](const Varn::GuiDef& definition)
    {
        if (designSize.x > 0.0f && designSize.y > 0.0f)
            SetHudItemOffset(*m_minimapGroup,
                             Varn::Math::Vector2<float>(definition.m_offset[0] / designSize.x * rootSize.x,
                                                        definition.m_offset[1] / designSize.y * rootSize.y));
    };
    placeFrom(*m_minimapDef);
    SetHudItemScale(*m_minimapGroup, Varn::Math::Vector2<float>(m_minimapGroup->m_scale.x * factor.x,
                                                                m_minimapGroup->m_scale.y * factor.y));

    // The spot unit windows keep clear of (its extent runs up and left).
    const Varn::Math::Vector2<float> size = m_minimapGroup->GetSize();
    if (rootSize.x > 0.0f && rootSize.y > 0.0f)
        Post(0xFFFFFFFFu,
             Varn::IntrusivePtr<Varn::Cms::Message>(new CreateClearSpotMsg(
                 m_minimapGroup->m_offset.x / rootSize.x, m_minimapGroup->m_offset.y / rootSize.y,
                 -size.x / rootSize.x, -size.y / rootSize.y)),
             1.0f);

    m_mapGroup = AsMapGroup(FindHudChild(m_minimapGroup, "group"));
    m_rangeMask = AsMapGroup(FindHudChild(m_minimapGroup, "group.ranges.#MASK#"));
    m_mapItem = FindHudChild(m_minimapGroup, "group.minimap_map");
    m_debrisCounter = FindHudChild(m_minimapGroup, "debris_counter");
    m_debrisValue = FindHudChild(m_minimapGroup, "debris_counter.value");
    if (players >= 2)
        m_debrisSecondValue = FindHudChild(m_minimapGroup, "debris_counter.second_value");
    if (m_mapItem != nullptr)
        m_mapItem->SetListener(&m_listener);
    MapTransform(Varn::UtfString());

    for (size_t i = 0; i < players; ++i)
    {
        AddNamedMarker(i == 0 ? "marker_player_0" : "marker_player_1");
        if (m_showFrustums)
            AddNamedMarker(Varn::UtfString::Format("marker_frustrum_%d", static_cast<int>(i)));
    }
    if (players == 2)
        if (const Varn::GuiDef* coop = FindHudTemplate("coop.minimap_small", "HudMinimap"))
            placeFrom(*coop);
}

HudMinimap::~HudMinimap()
{
    if (m_mapItem != nullptr && m_mapItem->GetListener() == &m_listener)
        m_mapItem->SetListener(nullptr);
}

void HudMinimap::Show()
{
    if (m_root != nullptr)
        m_root->SetVisible(true);
    if (m_minimapGroup != nullptr)
        m_minimapGroup->SetVisible(true);
}

void HudMinimap::Hide()
{
    if (m_minimapGroup != nullptr)
        m_minimapGroup->SetVisible(false);
}

const Varn::GuiDef* HudMinimap::FindMarkerDef(const Varn::UtfString& name) const
{
    return m_minimapDef != nullptr && !name.empty() ? m_minimapDef->GetChildDef(name) : nullptr;
}

Varn::GuiItem* HudMinimap::CreateInMap(const Varn::GuiDef& definition, const Varn::UtfString& name)
{
    if (m_mapGroup == nullptr)
        return nullptr;
    return name.empty() ? m_mapGroup->CreateAutoNamedItem(definition, nullptr)
                        : m_mapGroup->CreateItem(definition, name, nullptr);
}

void HudMinimap::AddNamedMarker(const Varn::UtfString& name)
{
    if (m_named.find(name) == m_named.end())
        m_named[name].kind = KIND_NAMED;
    // Footprints have a definition of their own, made at their first update.
    const Varn::GuiDef* definition = FindMarkerDef(name);
    if (definition == nullptr)
        return;
    Varn::GuiItem* item = CreateInMap(*definition, name);
    if (item == nullptr)
        return;
    item->SetVisible(false);
    SetHudItemOffset(*item, Varn::Math::Vector2<float>(0.0f, 0.0f));
    SetHudItemAngle(*item, item->m_rotationAngle - m_mapAngle);
    m_named[name].items.push_back(item);
}

Varn::UtfString MinimapMaterialName(const Varn::UtfString& base, uint64_t levelHash)
{
    std::string text(base.c_str());
    std::replace(text.begin(), text.end(), ' ', '_');
    return Varn::UtfString::Format("%s/%llu", text.c_str(), static_cast<unsigned long long>(levelHash));
}

Varn::UtfString HudMinimap::LevelVariant(const Varn::UtfString& name, bool& variantFound) const
{
    const Varn::UtfString variant =
        MinimapMaterialName(name, m_world != nullptr ? m_world->GetSceneParams().m_levelHash : 0);
    variantFound = MaterialExists(variant);
    return variant;
}

void HudMinimap::MapTransform(const Varn::UtfString& material)
{
    if (m_world == nullptr)
        return;
    const SceneParams& scene = m_world->GetSceneParams();
    const Varn::Math::Vector3<float> d = scene.GetCameraInitialOrientation() * Varn::Math::Vector3<float>(1, 0, 0);
    m_mapAngle = HeadingDegrees(d);
    if (!material.empty())
        m_mapMaterial = material;
    else if (!scene.m_minimapMaterial.empty())
        m_mapMaterial = scene.m_minimapMaterial;
    else if (!scene.m_levelName.empty())
        m_mapMaterial = Varn::UtfString("hud/minimaps/") + scene.m_levelName;
    if (!m_mapMaterial.empty())
    {
        bool found = false;
        const Varn::UtfString variant = LevelVariant(m_mapMaterial, found);
        if (found)
            m_mapMaterial = variant;
    }
    const auto& limits = scene.m_currentCameraLimits;
    m_worldOrigin = Varn::Math::Vector2<float>(limits.center.x - limits.halfExtent.x,
                                               limits.center.y - limits.halfExtent.y);
    m_worldExtent = Varn::Math::Vector2<float>(2.0f * limits.halfExtent.x, 2.0f * limits.halfExtent.y);
    MapImage();
}

void HudMinimap::MapImage()
{
    auto* image = dynamic_cast<Varn::GuiImage*>(m_mapItem);
    if (image == nullptr || m_mapGroup == nullptr)
        return;
    const bool known = MaterialExists(m_mapMaterial);
    image->SetMaterial(Varn::IdString(known ? m_mapMaterial : Varn::UtfString(DEFAULT_MATERIAL)));
    image->RebuildGeometry();
    Varn::Math::Vector2<float> native(0.0f, 0.0f);
    // A picture still loading has no size yet: the map is laid out as a
    // square meanwhile, and again once the size is known.
    m_mapSizePending = !image->GetContentSize(native) || !(native.x > 0.0f && native.y > 0.0f);
    if (m_mapSizePending)
        native = m_mapGroup->GetSize();
    m_mapSize = native;
    const Varn::Math::Vector2<float> group = m_mapGroup->GetSize();
    SetHudItemOffset(*image, Varn::Math::Vector2<float>(group.x / 2.0f, group.y / 2.0f));
    SetHudItemAngle(*m_mapGroup, m_mapAngle);
    float s = 1.0f;
    if (m_mapSize.y > m_mapSize.x && m_mapSize.y > 0.0f)
        s = group.y / m_mapSize.y;
    else if (m_mapSize.x > 0.0f)
        s = group.x / m_mapSize.x;
    SetHudItemScale(*image, Varn::Math::Vector2<float>(s, s));
    m_mapSize = Varn::Math::Vector2<float>(m_mapSize.x * s, m_mapSize.y * s);
    m_mapOffset = Varn::Math::Vector2<float>((group.x - m_mapSize.x) / 2.0f, (group.y - m_mapSize.y) / 2.0f);
    m_visible[0] = m_mapOffset.x;
    m_visible[1] = m_mapOffset.y;
    m_visible[2] = m_mapOffset.x + m_mapSize.x;
    m_visible[3] = m_mapOffset.y + m_mapSize.y;
}

Varn::Math::Vector2<float> HudMinimap::WorldToMap(const Varn::Math::Vector3<float>& world) const
{
    const float u = m_worldExtent.x != 0.0f ? (world.x - m_worldOrigin.x) / m_worldExtent.x : 0.0f;
    const float v = 1.0f - (m_worldExtent.y != 0.0f ? (world.y - m_worldOrigin.y) / m_worldExtent.y : 0.0f);
    return Varn::Math::Vector2<float>(u * m_mapSize.x + m_mapOffset.x, v * m_mapSize.y + m_mapOffset.y);
}

void HudMinimap::DestroyItems(MinimapMarker& record)
{
    for (Varn::GuiItem* item : record.items)
        if (item != nullptr)
            item->Destroy();
    record.items.clear();
}

void HudMinimap::ClearTable(Table& table)
{
    for (auto& entry : table)
        DestroyItems(entry.second);
    table.clear();
}

const HudMinimap::MinimapMarker* HudMinimap::FindMarker(uint32_t entity) const
{
    const auto found = m_generic.find(entity);
    return found != m_generic.end() ? &found->second : nullptr;
}

const HudMinimap::MinimapMarker* HudMinimap::FindTower(uint32_t entity) const
{
    const auto found = m_towers.find(entity);
    return found != m_towers.end() ? &found->second : nullptr;
}

const HudMinimap::MinimapMarker* HudMinimap::FindFence(uint32_t entity) const
{
    const auto found = m_fences.find(entity);
    return found != m_fences.end() ? &found->second : nullptr;
}

const HudMinimap::MinimapMarker* HudMinimap::FindNamed(const char* name) const
{
    const auto found = m_named.find(Varn::UtfString(name));
    return found != m_named.end() ? &found->second : nullptr;
}

void HudMinimap::RemoveEntityMarker(uint32_t entity)
{
    const auto found = m_generic.find(entity);
    if (found == m_generic.end())
        return;
    DestroyItems(found->second);
    m_generic.erase(found);
}

uint64_t HudMinimap::TypeMask(uint32_t entity) const
{
    return NodeCompound(m_world, entity).GetTypeMask();
}

void HudMinimap::PlaceItems(const Varn::Math::Vector3<float>& world, MinimapMarker& record)
{
    if (record.items.empty())
        return;
    const Varn::Math::Vector2<float> pixel = WorldToMap(world);
    const bool inside =
        pixel.x >= m_visible[0] && pixel.y >= m_visible[1] && pixel.x <= m_visible[2] && pixel.y <= m_visible[3];
    for (Varn::GuiItem* item : record.items)
    {
        if (item == nullptr)
            continue;
        item->SetVisible(inside);
        const Varn::Math::Vector2<float> d(item->m_offset.x - pixel.x, item->m_offset.y - pixel.y);
        if (inside && d.x * d.x + d.y * d.y > MAP_QUARTER_PIXEL_SQUARED)
            SetHudItemOffset(*item, pixel);
    }
}

bool HudMinimap::FollowEntity(uint32_t entity, MinimapMarker& record)
{
    const Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
    {
        DestroyItems(record);
        return false;
    }
    PlaceItems(node->GetDerivedPosition(), record);
    if (record.kind >= KIND_TOWER_GROUND && record.kind <= KIND_TOWER_RANGE_SHOWN)
        TowerLook(entity, record);
    return true;
}

bool HudMinimap::AddMarker(uint32_t entity, const Varn::UtfString& name)
{
    if (m_generic.find(entity) != m_generic.end())
        return true;
    const auto tower = m_towers.find(entity);
    if (tower != m_towers.end())
    {
        if (m_showTowerRanges && m_world != nullptr)
            TowerRangeRings(*m_world, entity, tower->second,
                            MakeRingPlace(m_minimapDef, m_rangeMask, m_mapGroup, m_worldExtent, m_mapSize));
        return true;
    }
    int32_t kind = KIND_SCRIPT;
    Varn::UtfString definitionName = name;
    if (!name.empty())
        kind = name == Varn::UtfString(MAP_ZONE) ? KIND_ZONE : KIND_SCRIPT;
    else
    {
        if (m_world == nullptr || m_world->GetEntitiesState() == nullptr ||
            m_world->GetEntitiesState()->Get<TypeComp>(Varn::Entity(entity)) == nullptr)
            return false;
        const bool air = EntityFlags::HasFlag(TypeMask(entity));
        kind = air ? KIND_TOWER_AIR : KIND_TOWER_GROUND;
        definitionName = air ? MAP_TOWER_AIR : MAP_TOWER_GROUND;
    }
    const Varn::GuiDef* definition = FindMarkerDef(definitionName);
    if (definition == nullptr)
    {
        MinimapLog(Varn::UtfString(" No gui item with name ") + definitionName, __LINE__);
        definition = FindMarkerDef(MAP_TOWER_GROUND);
    }
    if (definition == nullptr || m_mapGroup == nullptr)
        return false;
    // Later markers draw over earlier ones; a marker shows once its entity
    // is followed, upright however the map is turned.
    Varn::SharedPtr<Varn::GuiDef> copy = definition->Clone();
    copy->m_visible = false;
    copy->m_rotationAngle -= m_mapAngle;
    m_depthStep += 1.0e-5f;
    if (m_depthStep >= 1.0f)
        m_depthStep = 1.0e-5f;
    copy->m_zOrder += m_depthStep;
    Varn::GuiItem* item = CreateInMap(*copy, Varn::UtfString());
    if (item == nullptr)
        return false;
    if (kind == KIND_ZONE)
        SizeZone(m_world, entity, item, MapScale(m_worldExtent, m_mapSize));
    MinimapMarker record;
    record.kind = kind;
    record.items.push_back(item);
    (kind > KIND_ZONE ? m_towers : m_generic)[entity] = std::move(record);
    return true;
}

void HudMinimap::TowerLook(uint32_t entity, MinimapMarker& record)
{
    if (m_world == nullptr || m_world->GetEntitiesState() == nullptr ||
        m_world->GetEntitiesState()->Get<TypeComp>(Varn::Entity(entity)) == nullptr || record.items.empty())
        return;
    const uint64_t mask = TypeMask(entity);
    const bool air = EntityFlags::HasFlag(mask);
    const char* name = nullptr;
    if (air && record.kind != KIND_TOWER_AIR)
    {
        record.kind = KIND_TOWER_AIR;
        name = MAP_TOWER_AIR;
    }
    else if (!air && mask != 0 && record.kind != KIND_TOWER_GROUND)
    {
        record.kind = KIND_TOWER_GROUND;
        name = MAP_TOWER_GROUND;
    }
    if (name == nullptr)
        return;
    const auto* definition = dynamic_cast<const Varn::GuiImageDef*>(FindMarkerDef(name));
    if (definition == nullptr)
    {
        MinimapLog(Varn::UtfString(" No gui item with name ") + name, __LINE__);
        return;
    }
    if (auto* image = dynamic_cast<Varn::GuiImage*>(record.items[0]))
        image->SetMaterial(definition->m_materialId);
}

void HudMinimap::AddFence(uint32_t fence, uint32_t towerA, uint32_t towerB, const Varn::Math::Vector3<float>& storedB)
{
    const Varn::Node* a = m_world->GetNode(Varn::Entity(towerA));
    if (a == nullptr || m_mapGroup == nullptr)
        return;
    const Varn::Node* b = m_world->GetNode(Varn::Entity(towerB));
    const Varn::Math::Vector3<float> pointB = b != nullptr ? b->GetDerivedPosition() : storedB;
    const Varn::GuiDef* definition = FindMarkerDef("marker_laser_fence");
    if (definition == nullptr)
    {
        MinimapLog("No gui item with name marker_laser_fence", __LINE__);
        definition = FindMarkerDef(MAP_TOWER_GROUND);
    }
    if (definition == nullptr)
        return;
    Varn::SharedPtr<Varn::GuiDef> copy = definition->Clone();
    m_depthStep += 1.0e-5f;
    copy->m_zOrder += m_depthStep;
    Varn::GuiItem* item = CreateInMap(*copy, Varn::UtfString());
    if (item == nullptr)
        return;
    item->SetVisible(true);
    SetHudItemOffset(*item, Varn::Math::Vector2<float>(0.0f, 0.0f));
    SetHudPolylinePoints(*item, {TruncatedPixel(WorldToMap(a->GetDerivedPosition())),
                                 TruncatedPixel(WorldToMap(pointB))});
    MinimapMarker record;
    record.items.push_back(item);
    m_fences[fence] = std::move(record);
}

void HudMinimap::SetPathGraph(const PathGraph* graph)
{
    m_pathGraph = graph;
    ++m_pathRedraws;
    DrawPaths();
}

void HudMinimap::DrawPaths()
{
    for (PathLine& line : m_paths)
        DestroyItems(line.record);
    m_paths.clear();
    m_visitedForks.clear();
    if (m_pathGraph == nullptr)
        return;
    for (const PathGraphNode* start : m_pathGraph->GetStartNodes())
    {
        // Every path is drawn; a dynamic path, and a path whose units have
        // all come, shows no start marker.
        const size_t first = m_paths.size();
        if (DrawPath(start) && first < m_paths.size() && !start->m_onDynamicPath &&
            m_pathGraph->HasUnfinishedPath(start))
            AddStartMarker(m_paths[first]);
    }
}

bool HudMinimap::DrawPath(const PathGraphNode* node)
{
    const Varn::IdString pathId = m_pathGraph->GetFirstShownPathId(node);
    if (pathId.GetValue() == 0)
        return false;
    const char* definitionName = nullptr;
    int32_t kind = KIND_PATH_GROUND;
    Varn::UtfString material;
    switch (node->m_kind)
    {
    case 1:
        definitionName = "marker_path_air";
        kind = KIND_PATH_AIR;
        break;
    case 2:
        definitionName = "marker_path_ground";
        kind = node->m_onTransportPath ? KIND_PATH_DROP : KIND_PATH_GROUND;
        break;
    case 3:
    case 4:
    {
        definitionName = "marker_path_custom";
        const char* name = pathId.GetString();
        const char* slash = name != nullptr ? std::strrchr(name, '/') : nullptr;
        if (slash != nullptr)
            material = Varn::UtfString("hud") + slash + "_minimap";
        break;
    }
    default:
        return false;
    }
    m_paths.push_back(PathLine{node, pathId, MinimapMarker{kind, {}}});
    const size_t index = m_paths.size() - 1;
    const Varn::GuiDef* definition = FindMarkerDef(definitionName);
    Varn::GuiItem* item = definition != nullptr ? CreateInMap(*definition, Varn::UtfString()) : nullptr;
    if (item != nullptr)
    {
        SetHudItemOffset(*item, Varn::Math::Vector2<float>(0.0f, 0.0f));
        if (!material.empty())
            if (auto* image = dynamic_cast<Varn::GuiImage*>(item))
                image->SetMaterial(Varn::IdString(material));
        m_paths[index].record.items.push_back(item);
    }

    ++g_pathDepth;
    Varn::Vector<Varn::Math::Vector2<float>> points;
    points.reserve(PATH_POINTS_RESERVED);
    // A chain that closes on itself (two paths over the same points in
    // opposite directions) ends at the first node drawn twice.
    std::set<const PathGraphNode*> drawn;
    bool outside = false;
    Varn::Math::Vector2<float> remembered(0.0f, 0.0f);
    const PathGraphNode* current = node;
    while (current != nullptr && drawn.insert(current).second)
    {
        const Varn::Math::Vector3<float>& p = current->m_position;
        const float u = m_worldExtent.x != 0.0f ? (p.x - m_worldOrigin.x) / m_worldExtent.x : 0.0f;
        const float v = 1.0f - (m_worldExtent.y != 0.0f ? (p.y - m_worldOrigin.y) / m_worldExtent.y : 0.0f);
        if (u <= 0.0f || v <= 0.0f || u >= 1.0f || v >= 1.0f)
        {
            remembered = Varn::Math::Vector2<float>(u, v);
            outside = true;
        }
        else
        {
            if (outside)
            {
                const float cu = std::clamp(remembered.x, 0.0f, 1.0f);
                const float cv = std::clamp(remembered.y, 0.0f, 1.0f);
                points.push_back(Varn::Math::Vector2<float>(cu * m_mapSize.x + m_mapOffset.x,
                                                            cv * m_mapSize.y + m_mapOffset.y));
            }
            outside = false;
            points.push_back(Varn::Math::Vector2<float>(u * m_mapSize.x + m_mapOffset.x,
                                                        v * m_mapSize.y + m_mapOffset.y));
        }
        const Varn::Vector<PathGraphNode*>& children = current->m_successors;
        const PathGraphNode* next = nullptr;
        if (children.size() == 1)
        {
            if (m_pathGraph->GetFirstShownPathId(children[0]) == pathId)
                next = children[0];
        }
        else
        {
            for (const PathGraphNode* child : children)
            {
                const Varn::IdString childId = m_pathGraph->GetFirstShownPathId(child);
                if (childId.GetValue() == 0 || m_visitedForks.count({current, child}) != 0)
                    continue;
                m_visitedForks.insert({current, child});
                m_visitedForks.insert({child, current});
                if (childId == pathId)
                    next = child;
                else if (g_pathDepth < MAX_PATH_DEPTH)
                    DrawPath(child);
                else
                    MinimapLog("Hud minimap too deep paths!! Not rendering deeper!!", __LINE__);
            }
        }
        current = next;
    }
    --g_pathDepth;
    if (item != nullptr)
        SetHudPolylinePoints(*item, points);
    return true;
}

void HudMinimap::AddStartMarker(PathLine& line)
{
    MinimapMarker& record = line.record;
    if (record.items.size() != 1)
        return;
    const char* name = record.kind == KIND_PATH_AIR    ? "marker_path_start_air"
                       : record.kind == KIND_PATH_DROP ? "marker_path_start_drop"
                                                       : "marker_path_start";
    const Varn::GuiDef* definition = FindMarkerDef(name);
    if (definition == nullptr)
    {
        MinimapLog(" No gui item with name marker_path_start", __LINE__);
        definition = FindMarkerDef(MAP_TOWER_GROUND);
    }
    Varn::GuiItem* marker = definition != nullptr ? CreateInMap(*definition, Varn::UtfString()) : nullptr;
    if (marker == nullptr)
        return;
    SetHudItemAngle(*marker, marker->m_rotationAngle - m_mapAngle);
    record.items.push_back(marker);
    const Varn::GuiPolylineAbstract* polyline = AsMapPolyline(record.items[0]);
    if (polyline != nullptr && !polyline->m_points.empty())
    {
        SetHudItemOffset(*marker, polyline->m_points[0]);
        marker->SetVisible(record.items[0]->IsVisible());
    }
    else
        marker->SetVisible(false);
}

void HudMinimap::OnShowTowerRange(const ShowTowerRangeMsg& message)
{
    if (!message.m_towerDef || m_world == nullptr)
        return;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    if (const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints())
        if (!message.m_towerDef->GetAimRanges(*blueprints, rangeMin, rangeMax))
            rangeMin = rangeMax = 0.0f;
    const uint32_t tower = message.m_entity.id;
    AddMarker(tower, Varn::UtfString());
    MinimapMarker& record = m_towers[tower];
    record.kind = KIND_TOWER_RANGE_SHOWN;
    const int tag = static_cast<int>(message.m_argument);
    const Varn::UtfString rangeName = Varn::UtfString::Format("range_%d_%d", static_cast<int>(tower), tag);
    const Varn::UtfString lineName = Varn::UtfString::Format("putline_%d_%d", static_cast<int>(tower), tag);
    Varn::GuiItem* range = nullptr;
    Varn::GuiItem* outline = nullptr;
    for (Varn::GuiItem* item : record.items)
    {
        if (item->GetName() == rangeName)
            range = item;
        else if (item->GetName() == lineName)
            outline = item;
    }
    if (range == nullptr)
        if (const Varn::GuiDef* definition = FindMarkerDef("marker_range"))
            if ((range = CreateInMap(*definition, rangeName)) != nullptr)
                record.items.push_back(range);
    if (outline == nullptr)
        if (const Varn::GuiDef* definition = FindMarkerDef("marker_range_outline"))
            if ((outline = CreateInMap(*definition, lineName)) != nullptr)
                record.items.push_back(outline);
    const float scale = MapScale(m_worldExtent, m_mapSize);
    const float t = rangeMax * scale;
    SetRangeRing(outline, t + 1.0f, t, 0.8f);
    SetRangeRing(range, t, rangeMin * scale, -1.0f);
    if (const Varn::Node* node = m_world->GetNode(Varn::Entity(tower)))
        PlaceItems(node->GetDerivedPosition(), record);
}

void HudMinimap::OnHideTowerRange(const HideTowerRangeMsg& message)
{
    const auto found = m_towers.find(message.m_entityId);
    if (found == m_towers.end())
        return;
    const int tag = static_cast<int>(message.m_argument);
    const Varn::UtfString rangeName =
        Varn::UtfString::Format("range_%d_%d", static_cast<int>(message.m_entityId), tag);
    const Varn::UtfString lineName =
        Varn::UtfString::Format("putline_%d_%d", static_cast<int>(message.m_entityId), tag);
    Varn::Vector<Varn::GuiItem*>& items = found->second.items;
    for (size_t i = 0; i < items.size();)
    {
        if (items[i]->GetName() == rangeName || items[i]->GetName() == lineName)
        {
            items[i]->Destroy();
            // The last item takes the removed one's place.
            items[i] = items.back();
            items.pop_back();
        }
        else
            ++i;
    }
}

void HudMinimap::OnChangeMaterial(const ChangeMinimapMaterialMsg& message)
{
    bool variantFound = false;
    const Varn::UtfString variant = LevelVariant(message.m_material, variantFound);
    Varn::UtfString found;
    if (variantFound)
        found = variant;
    else if (MaterialExists(message.m_material))
        found = message.m_material;
    else
    {
        MinimapLog(Varn::UtfString("No material with name: ") + message.m_material +
                  "exists, minimap do not change!!!",
              __LINE__);
        return;
    }
    if (m_world != nullptr)
        m_world->GetSceneParams().m_minimapMaterial = found;
    m_listener.m_pendingMaterial = found;
    if (m_mapItem != nullptr)
        m_mapItem->Hide();
}

void HudMinimap::FinishMaterialChange(const Varn::UtfString& material)
{
    MapTransform(material);
    ClearTable(m_fences);
    DrawPaths();
    const RingPlace place = MakeRingPlace(m_minimapDef, m_rangeMask, m_mapGroup, m_worldExtent, m_mapSize);
    if (m_showTowerRanges && m_world != nullptr)
        for (auto& tower : m_towers)
            TowerRangeRings(*m_world, tower.first, tower.second, place);
    for (auto& marker : m_generic)
        if (marker.second.kind == KIND_ZONE && !marker.second.items.empty())
            SizeZone(m_world, marker.first, marker.second.items[0], place.scale);
    if (m_mapItem != nullptr)
        m_mapItem->SetVisible(true);
}

void HudMinimap::UpdateFootprints()
{
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    for (size_t i = 0; i < players.size(); ++i)
    {
        const auto named = m_named.find(Varn::UtfString::Format("marker_frustrum_%d", static_cast<int>(i)));
        if (named == m_named.end())
            continue;
        Varn::CameraProxy* camera = FindPlayerCamera(m_world, players[i]->GetGameController());
        if (camera == nullptr)
            continue;
        const Varn::Math::Vector3<float> eye = camera->GetDerivedPosition();
        const Varn::Math::Vector3<float>* corners = camera->GetFrustumCorners();
        Varn::Math::Vector3<float> hits[4];
        for (int k = 0; k < 4; ++k)
        {
            Varn::Math::Vector3<float> d = corners[k] - eye;
            const float length = d.Length();
            if (length > 1.0e-8f)
                d = d * (1.0f / length);
            // The ray meets the ground plane z = 0.
            const float denominator = d.z;
            if (std::fabs(denominator) < HUD_CHANGE_EPSILON)
                return;
            const float t = -eye.z / denominator;
            if (t < 0.0f)
                return;
            hits[k] = eye + d * t;
        }
        MinimapMarker& record = named->second;
        if (record.items.empty())
            if (const Varn::GuiDef* definition = FindMarkerDef("marker_frustrum"))
                if (Varn::GuiItem* item = CreateInMap(
                        *definition, Varn::UtfString::Format("marker_frustrum%d", static_cast<int>(i) - 1)))
                {
                    SetHudItemOffset(*item, Varn::Math::Vector2<float>(0.0f, 0.0f));
                    record.items.push_back(item);
                }
        if (record.items.empty())
            continue;
        Varn::GuiItem* item = record.items[0];
        Varn::Vector<Varn::Math::Vector2<float>> outline;
        for (int k = 0; k < 5; ++k)
            outline.push_back(TruncatedPixel(WorldToMap(hits[k % 4])));
        SetHudPolylinePoints(*item, outline);
        SetHudItemAngle(*item, 0.0f);
        item->SetVisible(true);
    }
}

void HudMinimap::UpdatePlayers()
{
    bool shown = false;
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    for (size_t i = 0; i < players.size(); ++i)
    {
        const Player& player = *players[i];
        const PlayerControllerCompound* controller = player.GetGameController();
        const SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
        if (ship != nullptr)
        {
            const Varn::Node* node = m_world->GetNode(Varn::Entity(ship->GetEntityId()));
            const auto named = m_named.find(Varn::UtfString(i != 0 ? "marker_player_1" : "marker_player_0"));
            if (node != nullptr && named != m_named.end())
            {
                // The map runs world y up the screen and the GUI turns items
                // clockwise: a ship heading along world y (the icon's own
                // up) is not turned, one heading along x is turned a quarter.
                const float angle =
                    90.0f - HeadingDegrees(node->GetDerivedOrientation() * Varn::Math::Vector3<float>(0, 1, 0));
                for (Varn::GuiItem* item : named->second.items)
                    SetHudItemAngle(*item, angle);
                PlaceItems(node->GetDerivedPosition(), named->second);
            }
        }
        const uint32_t state = ship != nullptr ? ship->GetCurrentStateId() : 0;
        const bool building = ship != nullptr && state >= DEBRIS_STATE_FIRST && state <= DEBRIS_STATE_LAST;
        if (!shown && !building)
            continue;
        shown = true;
        const Statistics* statistics = player.GetStatistics();
        const uint32_t count = statistics != nullptr ? statistics->GetBuildingsStatistic().GetDebrisCollectCount() : 0;
        Varn::GuiItem* target = player.GetInfo().IsLeading() ? m_debrisValue : m_debrisSecondValue;
        if (auto* text = dynamic_cast<Varn::GuiTextLine*>(target))
            text->SetText(Varn::UtfString::Format("%i", static_cast<int>(count)));
    }
    if (m_debrisCounter != nullptr)
        m_debrisCounter->SetVisible(shown);
}

void HudMinimap::Update(float /*dt*/, float /*realDt*/)
{
    if (m_world == nullptr || m_mapGroup == nullptr)
        return;
    if (m_mapSizePending)
    {
        MapImage();
        if (!m_mapSizePending)
        {
            // Fences and paths were drawn for the square: drawn again.
            ClearTable(m_fences);
            DrawPaths();
        }
    }
    if (m_showFrustums)
        UpdateFootprints();
    for (auto it = m_generic.begin(); it != m_generic.end();)
        it = FollowEntity(it->first, it->second) ? std::next(it) : m_generic.erase(it);
    if (TowerManager* towers = m_world->GetTowerManager())
    {
        const TowerMemMgr& records = towers->GetTowerMemMgr();
        for (size_t i = 0; i < records.GetSize(); ++i)
            if (const TowerInstance* tower = records.GetAt(i))
                AddMarker(tower->GetEntityId(), Varn::UtfString());
    }
    for (auto it = m_towers.begin(); it != m_towers.end();)
        it = FollowEntity(it->first, it->second) ? std::next(it) : m_towers.erase(it);
    if (HudManager* manager = GetOwner())
        for (const HudManager::MarkerRecord& entry : manager->GetMarkerRecords())
        {
            const auto found = m_generic.find(entry.entity);
            if (!entry.marker.m_visible && found != m_generic.end())
            {
                DestroyItems(found->second);
                m_generic.erase(found);
            }
            else if (entry.marker.m_visible && !entry.marker.m_iconPath.empty() && found == m_generic.end())
                AddMarker(entry.entity, entry.marker.m_iconPath);
        }
    if (TowerManager* towers = m_world->GetTowerManager())
        for (const TowerManager::LaserFenceRecord& fence : towers->GetLaserFences())
            if (m_fences.find(fence.entity) == m_fences.end())
                AddFence(fence.entity, fence.fence.m_tower1, fence.fence.m_tower2, fence.fence.m_endTo);
    for (auto it = m_fences.begin(); it != m_fences.end();)
    {
        if (m_world->GetNode(Varn::Entity(it->first)) != nullptr)
            ++it;
        else
        {
            DestroyItems(it->second);
            it = m_fences.erase(it);
        }
    }
    UpdatePlayers();
}
} // namespace Tarvik
