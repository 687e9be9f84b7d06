#include "varn/entity/LightAccessors.h"

#include "varn/entity/World.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/LightProxy.h"

namespace Varn
{
namespace
{
LightProxy* FindLightProxy(Entity entity, World& world)
{
    GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
    return proxies != nullptr ? proxies->GetLightProxy(entity) : nullptr;
}

void RegisterLightAccessors()
{
    TypeRegistry::RegisterFields<LightActivityAccessor>();
    TypeRegistry::RegisterFields<LightDiffuseColorAccessor>();
    TypeRegistry::RegisterFields<LightSpecularColorAccessor>();
}
} // namespace

void LightActivityAccessor::Set(Entity entity, const float& value, World& world)
{
    LightProxy* light = FindLightProxy(entity, world);
    if (light == nullptr)
        return;
    const float current = light->IsActive() ? 1.0f : 0.0f;
    light->SetActive(CombineAccessorValue(m_mode, value, current) != 0.0f);
}

void LightDiffuseColorAccessor::Set(Entity entity, const Math::Vector4<float>& value, World& world)
{
    LightProxy* light = FindLightProxy(entity, world);
    if (light != nullptr)
        light->SetDiffuseColor(CombineAccessorValue(m_mode, value, light->GetDiffuseColor()));
}

void LightSpecularColorAccessor::Set(Entity entity, const Math::Vector4<float>& value, World& world)
{
    LightProxy* light = FindLightProxy(entity, world);
    if (light != nullptr)
        light->SetSpecularColor(CombineAccessorValue(m_mode, value, light->GetSpecularColor()));
}

template <>
void TypeRegistry::RegisterFields<LightActivityAccessor>()
{
    RegisterAccessorType<LightActivityAccessor>(Get());
}

template <>
void TypeRegistry::RegisterFields<LightDiffuseColorAccessor>()
{
    RegisterAccessorType<LightDiffuseColorAccessor>(Get());
}

template <>
void TypeRegistry::RegisterFields<LightSpecularColorAccessor>()
{
    RegisterAccessorType<LightSpecularColorAccessor>(Get());
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterLightAccessors)
