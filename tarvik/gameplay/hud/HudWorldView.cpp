#include "tarvik/gameplay/hud/HudWorldView.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/resource/ResourceManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tarvik
{
Varn::CameraProxy* FindPlayerCamera(const World* world, const PlayerControllerCompound* controller)
{
    if (world == nullptr || controller == nullptr)
        return nullptr;
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    const Varn::Entity entity = controller->GetCameraEntity();
    if (proxies == nullptr || entity.id == Varn::Entity::INVALID_ID)
        return nullptr;
    Varn::CameraProxy* camera = proxies->GetCameraProxy(entity);
    if (camera == nullptr || !camera->IsActive())
        return nullptr;
    // The camera's node moves without telling its proxy.
    camera->Update();
    return camera;
}

bool ProjectToView(const Varn::CameraProxy& camera, const Varn::Math::Vector3<float>& world,
                   Varn::Math::Vector2<float>& fractions)
{
    return camera.WorldToScreen(fractions, world);
}

Varn::Math::Vector2<float> HudAspectFactor(const Varn::Math::Vector2<float>& design,
                                        const Varn::Math::Vector2<float>& screen)
{
    const Varn::Math::Vector2<float> one(1.0f, 1.0f);
    if (!(design.x > 0.0f && design.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f) || screen.x == screen.y)
        return one;
    const float r = (design.x / design.y) / (screen.x / screen.y);
    return screen.x > screen.y ? Varn::Math::Vector2<float>(r, 1.0f) : Varn::Math::Vector2<float>(1.0f, r);
}

bool SetHudItemScale(Varn::GuiItem& item, const Varn::Math::Vector2<float>& scale)
{
    if (std::fabs(item.m_scale.x - scale.x) <= HUD_CHANGE_EPSILON &&
        std::fabs(item.m_scale.y - scale.y) <= HUD_CHANGE_EPSILON)
        return false;
    item.m_scale = scale;
    item.UpdateTransform();
    return true;
}

bool SetHudItemAngle(Varn::GuiItem& item, float degrees)
{
    if (std::fabs(item.m_rotationAngle - degrees) <= HUD_CHANGE_EPSILON)
        return false;
    item.m_rotationAngle = degrees;
    item.UpdateTransform();
    return true;
}

Varn::GuiGroup* CreateHudElementGroup(Varn::GuiGroup& parent, const char* format, int32_t hudIndex)
{
    char name[48];
    std::snprintf(name, sizeof(name), format, static_cast<int>(hudIndex));
    if (auto* existing = dynamic_cast<Varn::GuiGroup*>(parent.GetItem(name)))
        return existing;
    Varn::GuiGroupDef area(name);
    area.m_size[0] = parent.GetSize().x;
    area.m_size[1] = parent.GetSize().y;
    return dynamic_cast<Varn::GuiGroup*>(parent.CreateItem(area, name, nullptr));
}

const char* BlueprintBaseName(const char* blueprint)
{
    if (blueprint == nullptr)
        return "";
    const char* slash = std::strrchr(blueprint, '/');
    return slash != nullptr ? slash + 1 : blueprint;
}

bool HudMaterialExists(const Varn::UtfString& name)
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    return materials != nullptr && !name.empty() &&
           materials->FindMaterial(Varn::ResourceManager::MakeHandle(name)) != nullptr;
}
} // namespace Tarvik
