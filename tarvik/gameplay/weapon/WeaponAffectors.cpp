#include "tarvik/gameplay/weapon/WeaponAffectors.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

namespace Tarvik
{
namespace
{
// Sub-part keys stop at 0xFE: 0xFF names the whole renderable.
bool WeaponGlowSubPart(uint32_t submesh, uint8_t& subPart)
{
    if (submesh >= Varn::CustomParamBlock::WHOLE)
        return false;
    subPart = static_cast<uint8_t>(submesh);
    return true;
}

struct WeaponGlowSetter
{
    void operator()(Varn::Entity entity, WeaponInstance* instance, Varn::World& world) const
    {
        const Varn::IntrusivePtr<Weapon> weapon = instance->GetWeapon();
        const WeaponAffector* glow = weapon ? weapon->m_emissiveAffector.get() : nullptr;
        Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
        uint8_t subPart = 0;
        if (glow == nullptr || proxies == nullptr || !WeaponGlowSubPart(glow->m_submeshIdx, subPart))
            return;
        const float values[4] = {instance->GetEmissiveValue() + glow->m_emissiveBaseFactor, 0.0f, 0.0f, 0.0f};
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
             proxy = proxy->GetNext())
            proxy->SetCustomParams(subPart, GlowFactorName(), values, sizeof(values));
    }
};

struct WeaponGlowGenerator
{
    std::pair<WeaponInstance*, bool> operator()(float /*dt*/) const { return {instance, false}; }

    WeaponInstance* instance;
};

// Interned while the program starts, before any weapon steps.
[[maybe_unused]] const Varn::IdString& g_weaponGlowFactorName = GlowFactorName();
} // namespace

const Varn::IdString& GlowFactorName()
{
    static const Varn::IdString name("cGlowFactor");
    return name;
}

Varn::Affector* CreateWeaponGlowAffector(WeaponInstance& instance)
{
    const Varn::IntrusivePtr<Weapon> weapon = instance.GetWeapon();
    World* world = instance.GetWorld();
    Varn::AffectorManager* affectors = world != nullptr ? world->GetAffectorManager() : nullptr;
    if (!weapon || !weapon->m_emissiveAffector || affectors == nullptr)
        return nullptr;
    return CreateWeaponAffector<WeaponInstance*>(*affectors, Varn::Entity(instance.GetOwner()), WeaponGlowSetter(),
                                                 WeaponGlowGenerator{&instance}, true);
}

void ResetWeaponGlow(World& world, uint32_t entity, uint32_t submesh)
{
    Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    const float values[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    uint8_t subPart = 0;
    const bool hasSubPart = WeaponGlowSubPart(submesh, subPart);
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
    {
        proxy->SetShaderConstants(GlowFactorName(), values, sizeof(values));
        // The glow's own sub-part key would otherwise keep its last value.
        if (hasSubPart)
            proxy->SetCustomParams(subPart, GlowFactorName(), values, sizeof(values));
    }
}
} // namespace Tarvik
