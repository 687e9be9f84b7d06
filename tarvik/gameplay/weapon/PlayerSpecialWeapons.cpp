#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
// The flash runs this long on either side of the window's end.
constexpr float COOLDOWN_FLASH_HALF = 0.25f;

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
