#pragma once
// The game-side record of one entity's light: a copy of the light component
// that the render side reads, and that affectors change while the game runs
// (switching the light, fading its colours) without touching the component.
#include "varn/entity/Entity.h"
#include "varn/entity/component/LightComp.h"
#include "varn/math/Vector.h"

namespace Varn
{
class LightProxy
{
public:
    // The light kind that takes no range and no attenuation.
    static constexpr uint32_t KIND_DIRECTIONAL = 1;

    // Keeps a copy of the light; a kind-1 light is unbounded: range 0,
    // constant attenuation only, and its flag byte set.
    LightProxy(Entity entity, const LightComp& light);

    Entity GetEntity() const noexcept { return m_entity; }
    const LightComp& GetLight() const noexcept { return m_light; }

    bool IsActive() const noexcept { return m_light.m_isActive; }
    void SetActive(bool active) noexcept { m_light.m_isActive = active; }
    const Math::Vector4<float>& GetDiffuseColor() const noexcept { return m_light.m_diffuse; }
    void SetDiffuseColor(const Math::Vector4<float>& color) noexcept { m_light.m_diffuse = color; }
    const Math::Vector4<float>& GetSpecularColor() const noexcept { return m_light.m_specular; }
    void SetSpecularColor(const Math::Vector4<float>& color) noexcept { m_light.m_specular = color; }

private:
    Entity m_entity;
    LightComp m_light;
};
} // namespace Varn
