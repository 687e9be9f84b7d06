#include "tarvik/gameplay/hud/HudMarkers.h"

#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/gameplay/hud/HudWorldView.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <cmath>

namespace Tarvik
{
namespace
{
constexpr const char* AIR_WAVE_MARKER = "common_bottom.marker_wave_air";
constexpr const char* GROUND_WAVE_MARKER = "common_bottom.marker_wave_ground";
constexpr uint32_t MARKER_ALWAYS_SHOWN = 0xFFFFFFFFu;
// A view depth this close to the camera plane is moved off it, so the
// perspective divide stays defined.
constexpr float MARKER_MIN_DEPTH = 1.0e-6f;
} // namespace

HudMarkers::HudMarkers(HudManager* manager, Varn::GuiGroup* group, World* world, PlayerControllerCompound* controller)
    : Hud(manager, ELEMENT_ID, group), m_world(world), m_controller(controller)
{
    if (group != nullptr)
    {
        // The player's part of the screen: with two players each one's
        // arrows stand at the borders of its own half.
        Varn::GuiGroupDef root("HudMarkers");
        root.m_size[0] = group->GetSize().x;
        root.m_size[1] = group->GetSize().y;
        m_root = group->CreateItem(root, "HudMarkers", nullptr);
    }
}

void HudMarkers::Show()
{
    if (m_root != nullptr)
        m_root->SetVisible(true);
}

void HudMarkers::Hide()
{
    if (m_root != nullptr)
        m_root->SetVisible(false);
}

void HudMarkers::AddMarker(uint32_t entity, Varn::GuiItem* item)
{
    if (m_markers.find(entity) == m_markers.end())
        m_markers[entity] = item;
}

bool HudMarkers::RemoveMarker(uint32_t entity)
{
    const auto found = m_markers.find(entity);
    if (found == m_markers.end())
        return false;
    if (found->second != nullptr)
        found->second->Destroy();
    m_markers.erase(found);
    return true;
}

Varn::GuiItem* HudMarkers::GetMarkerItem(uint32_t entity) const
{
    const auto found = m_markers.find(entity);
    return found != m_markers.end() ? found->second : nullptr;
}

Varn::Math::Vector2<float> HudMarkers::ViewSize() const
{
    // The player's view the markers point across.
    return m_root != nullptr ? m_root->GetSize() : Varn::Math::Vector2<float>(0.0f, 0.0f);
}

Varn::Math::Vector2<float> HudMarkers::Project(const Varn::CameraProxy& camera, const Varn::Math::Vector3<float>& world,
                                               float radius, const Varn::Math::Vector2<float>& size, bool& offScreen)
{
    const Varn::Math::Vector3<float> eye = camera.GetDerivedPosition();
    Varn::Math::Vector3<float> toPoint = world - eye;
    const float length = toPoint.Length();
    Varn::Math::Vector3<float> far = world;
    if (length > HUD_CHANGE_EPSILON)
        far = world + toPoint * (radius / length);
    Ogre::Vector4 view = camera.GetViewMatrix() * Ogre::Vector4(far.x, far.y, far.z, 1.0f);
    // Behind the camera counts as mirrored in front of it.
    view.z = -std::max(std::fabs(view.z), MARKER_MIN_DEPTH);
    const Ogre::Vector4 clip = camera.GetProjectionMatrix() * view;
    float x = 0.0f;
    float y = 0.0f;
    if (clip.w != 0.0f && std::isfinite(clip.w))
    {
        x = clip.x / clip.w;
        y = clip.y / clip.w;
    }
    if (!std::isfinite(x) || !std::isfinite(y))
        x = y = 0.0f;
    offScreen = !(x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f);
    if (offScreen)
    {
        // Along the line from the centre to the square's border.
        if (x >= y && x >= -y)
        {
            y = y / x;
            x = 1.0f;
        }
        else if (x < y && x > -y)
        {
            x = x / y;
            y = 1.0f;
        }
        else if (x <= y && x <= -y)
        {
            y = -(y / x);
            x = -1.0f;
        }
        else
        {
            x = -(x / y);
            y = -1.0f;
        }
    }
    return Varn::Math::Vector2<float>((x + 1.0f) / 2.0f * size.x, (1.0f - (y + 1.0f) / 2.0f) * size.y);
}

uint8_t HudMarkers::ChooseAlignment(const Varn::Math::Vector2<float>& pixel, const Varn::Math::Vector2<float>& size,
                                    const Varn::Math::Vector2<float>& markerSize)
{
    const float w = markerSize.x;
    const float h = markerSize.y;
    if (pixel.x == size.x)
        return pixel.y < h ? TOP_RIGHT : pixel.y > size.y - h ? BOTTOM_RIGHT : RIGHT;
    if (pixel.y == 0.0f)
        return pixel.x < w ? TOP_LEFT : pixel.x > size.x - w ? TOP_RIGHT : TOP;
    if (pixel.x == 0.0f)
        return pixel.y < h ? TOP_LEFT : pixel.y > size.y - h ? BOTTOM_LEFT : LEFT;
    if (pixel.y == size.y)
        return pixel.x < w ? BOTTOM_LEFT : pixel.x > size.x - w ? BOTTOM_RIGHT : BOTTOM;
    return CENTER;
}

Varn::GuiItem* HudMarkers::CreateMarker(const MarkerComp& marker)
{
    auto* root = dynamic_cast<Varn::GuiGroup*>(m_root);
    if (root == nullptr)
        return nullptr;
    const bool air = marker.m_markerMaterial == Varn::IdString("marker/blue");
    const bool ground = marker.m_markerMaterial == Varn::IdString("marker/red");
    const Varn::GuiDef* definition = FindHudTemplate(air ? AIR_WAVE_MARKER : GROUND_WAVE_MARKER, "HudMarkers");
    if (definition == nullptr)
        return nullptr;
    Varn::GuiItem* item = nullptr;
    if (marker.m_addZorder != 0.0f)
    {
        Varn::SharedPtr<Varn::GuiDef> raised = definition->Clone();
        raised->m_zOrder += marker.m_addZorder;
        item = root->CreateAutoNamedItem(*raised, nullptr);
    }
    else
        item = root->CreateAutoNamedItem(*definition, nullptr);
    if (item == nullptr)
        return nullptr;
    if (!air && !ground)
    {
        if (auto* image = dynamic_cast<Varn::GuiImage*>(item))
            image->SetMaterial(marker.m_markerMaterial);
        item->m_alignment = CENTER;
    }
    // The HUD's root instance against the screen it is drawn on.
    const Varn::GuiItem* hudRoot = m_root->GetRoot();
    const Varn::Math::Vector2<float> factor =
        HudAspectFactor(hudRoot != nullptr ? hudRoot->GetSize() : Varn::Math::Vector2<float>(),
                        GetOwner() != nullptr ? GetOwner()->GetScreenSize() : Varn::Math::Vector2<float>());
    item->m_scale = Varn::Math::Vector2<float>(item->m_scale.x * factor.x, item->m_scale.y * factor.y);
    item->UpdateTransform();
    return item;
}

void HudMarkers::PlaceMarker(Varn::GuiItem& item, const MarkerComp& marker, const Varn::Math::Vector3<float>& position,
                             float radius, const Varn::CameraProxy* camera)
{
    const Varn::Math::Vector2<float> size = ViewSize();
    Varn::Math::Vector2<float> pixel(0.0f, 0.0f);
    bool offScreen = false;
    if (camera != nullptr)
        pixel = Project(*camera, position, radius, size, offScreen);
    uint8_t alignment = ChooseAlignment(pixel, size, item.GetSize());
    if (alignment == CENTER)
        offScreen = false;
    if (marker.m_markerCount == MARKER_ALWAYS_SHOWN)
        alignment = CENTER;
    else if (!offScreen)
    {
        item.SetVisible(false);
        return;
    }
    SetHudItemOffset(item, Varn::Math::Vector2<float>(std::round(pixel.x), std::round(pixel.y)));
    if (item.m_alignment != alignment)
    {
        item.m_alignment = alignment;
        item.UpdateTransform();
    }
    item.SetVisible(true);
}

void HudMarkers::Update(float /*dt*/, float /*realDt*/)
{
    if (!m_enabled.IsOn() || GetOwner() == nullptr)
        return;
    // The player's area follows the screen's layout.
    if (m_root != nullptr && GetGuiGroup() != nullptr)
    {
        const Varn::Math::Vector2<float>& area = GetGuiGroup()->GetSize();
        const Varn::Math::Vector2<float>& size = m_root->GetSize();
        if (area.x > 0.0f && area.y > 0.0f && (size.x != area.x || size.y != area.y))
            m_root->SetItemSize(area);
    }
    Varn::CameraProxy* camera = FindPlayerCamera(m_world, m_controller);
    for (const HudManager::MarkerRecord& record : GetOwner()->GetMarkerRecords())
    {
        const MarkerComp& marker = record.marker;
        if (!marker.m_visible || marker.m_markerMaterial.IsEmpty())
            continue;
        auto found = m_markers.find(record.entity);
        if (found == m_markers.end())
        {
            Varn::GuiItem* item = CreateMarker(marker);
            if (item == nullptr)
                continue;
            found = m_markers.emplace(record.entity, item).first;
        }
        const Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(record.entity)) : nullptr;
        if (node == nullptr || found->second == nullptr)
            continue;
        const Varn::Math::Aabb<float> box = NodeCompound(m_world, record.entity).GetBounds();
        const float radius = box.IsEmpty() ? 0.0f : box.halfExtent.Length();
        PlaceMarker(*found->second, marker, node->GetDerivedPosition(), radius, camera);
    }
}
} // namespace Tarvik
