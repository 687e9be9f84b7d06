#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/entity/Camera.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/input/InputEvent.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

// The flash runs this long on either side of the window's end.
constexpr float COOLDOWN_FLASH_HALF = 0.25f;
constexpr float AIM_EPSILON = 1.1920929e-7f;
// How far ahead of the ship on screen a pad player aims, as shares of the
// screen: across (for a 16:9 view), down and up.
constexpr float PAD_AIM_ACROSS = 0.17f;
constexpr float PAD_AIM_DOWN = 0.23f;
constexpr float PAD_AIM_UP = 0.15f;
constexpr float WIDE_ASPECT = 1.7777778f;

struct CooldownGlowSetter
{
    const float* cooldownEnd;

    void operator()(Varn::Entity entity, WeaponInstance* /*instance*/, Varn::World& world) const
    {
        Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
        if (proxies == nullptr)
            return;
        const float values[4] = {CooldownGlow(*cooldownEnd - GetLogicTime()), 0.0f, 0.0f, 0.0f};
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
             proxy = proxy->GetNext())
            proxy->SetShaderConstants(GlowFactorName(), values, sizeof(values));
    }
};
} // namespace

float CooldownGlow(float remaining)
{
    if (std::max(remaining, 0.0f) > COOLDOWN_FLASH_HALF)
        return 0.0f;
    if (remaining > -COOLDOWN_FLASH_HALF)
    {
        const float u = 1.0f - (remaining + COOLDOWN_FLASH_HALF) * 2.0f;
        // 3.14 rather than pi: the flash's shape is tuned to it.
        return std::sin(u * 3.14f) * 12.0f + u;
    }
    return 1.0f;
}

Varn::Affector* CreateCooldownGlowAffector(WeaponInstance& instance, const float* cooldownEnd)
{
    World* world = instance.GetWorld();
    Varn::AffectorManager* affectors = world != nullptr ? world->GetAffectorManager() : nullptr;
    if (affectors == nullptr || cooldownEnd == nullptr)
        return nullptr;
    return CreateWeaponAffector<WeaponInstance*>(*affectors, Varn::Entity(instance.GetOwner()),
                                                 CooldownGlowSetter{cooldownEnd},
                                                 WhileFiringGenerator<WeaponInstance>{&instance}, true);
}

void PostCooldownStart(World& world, uint32_t slot, float seconds)
{
    world.Post(Varn::GetTypeId<HudCooldowns>(),
               Varn::IntrusivePtr<Varn::Cms::Message>(new CooldownStartMsg(slot, seconds)));
}

void PostCooldownFailed(World& world, uint32_t slot, uint64_t playerId)
{
    world.Post(Varn::GetTypeId<HudCooldowns>(),
               Varn::IntrusivePtr<Varn::Cms::Message>(new CooldownFailedMsg(slot, playerId)));
}

PlayerControllerCompound* FindOwningPlayer(World* world, uint32_t owner)
{
    const Player* player = world != nullptr ? world->FindPlayerByEntity(owner) : nullptr;
    return player != nullptr ? player->GetGameController() : nullptr;
}

bool CallOwnerScriptTable(World* world, uint32_t owner, const char* name, const char* const* keys,
                          int32_t count, float* values)
{
    LuaManager* lua = world != nullptr ? world->GetLuaManager() : nullptr;
    return lua != nullptr && lua->CallForNumberTable(owner, name, keys, count, values);
}

bool FindPlayerGroundAim(World& world, PlayerControllerCompound& controller, uint32_t owner,
                         bool aspectCorrected, PlayerGroundAim& out)
{
    const SpaceshipCompound* ship = controller.GetSpaceshipCompound();
    if (ship == nullptr)
        return false;
    const Varn::Entity cameraEntity = controller.GetCameraEntity();
    const Varn::IntrusivePtr<Varn::_Camera> camera = Varn::_Camera::MakeForWorld(world, cameraEntity);
    out.aim = ship->GetAimPosition();

    bool hasMouse = false;
    if (const Player* player = world.FindPlayerById(controller.GetPlayerId()))
    {
        for (const Varn::ControllerId& device : player->GetInfo().GetDevices())
            hasMouse = hasMouse || device.type == Varn::CONTROLLER_KEYBOARD;
    }
    Vec2 screen;
    if (hasMouse)
    {
        screen = controller.GetCursor();
    }
    else
    {
        const Varn::Node* shipNode = world.GetNode(Varn::Entity(owner));
        const Varn::Math::Quaternion<float> heading =
            shipNode != nullptr ? shipNode->GetDerivedOrientation()
                                : Varn::Math::Quaternion<float>(1.0f, 0.0f, 0.0f, 0.0f);
        const Vec3 forward = heading * Vec3(1.0f, 0.0f, 0.0f);
        const Vec3 ahead(out.aim.x + forward.x, out.aim.y + forward.y, out.aim.z);
        Vec2 screenAim;
        Vec2 screenAhead;
        if (!camera->WorldToScreen(screenAim, out.aim) || !camera->WorldToScreen(screenAhead, ahead))
            return false;
        Vec2 d(screenAhead.x - screenAim.x, screenAhead.y - screenAim.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (length > AIM_EPSILON)
            d = Vec2(d.x / length, d.y / length);
        float across = PAD_AIM_ACROSS;
        if (aspectCorrected)
        {
            Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
            const Varn::CameraProxy* proxy =
                proxies != nullptr ? proxies->GetCameraProxy(cameraEntity) : nullptr;
            const float aspect = proxy != nullptr ? proxy->GetAspectRatio() : WIDE_ASPECT;
            if (aspect > 0.0f)
                across *= WIDE_ASPECT / aspect;
        }
        d.x *= across;
        d.y *= d.y > 0.0f ? PAD_AIM_DOWN : PAD_AIM_UP;
        screen = Vec2(screenAim.x + d.x, screenAim.y + d.y);
    }

    camera->ScreenToWorld(out.origin, out.direction, screen);
    const float facing = out.direction.z;
    if (std::fabs(facing) < AIM_EPSILON)
        return false;
    const float along = (out.aim.z - out.origin.z) / facing;
    if (along < 0.0f)
        return false;
    out.ground = out.origin + out.direction * along;
    return true;
}

void SetEntityVisible(World& world, Varn::Entity entity, bool visible)
{
    Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
    if (proxies == nullptr || !entity.IsValid())
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetVisible(visible);
}
} // namespace Tarvik
