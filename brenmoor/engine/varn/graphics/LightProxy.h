#pragma once
// The game-side record of one entity's light: a copy of the light component
// that the render side reads, and that affectors change while the game runs
// (switching the light, fading its colours) without touching the component.
#include "varn/entity/Entity.h"
#include "varn/entity/component/LightComp.h"
#include "varn/math/Frustum.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <vector>

namespace Varn
{
class NodeManager;

class LightProxy
{
public:
    static constexpr uint32_t KIND_POINT = 0;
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
    void SetAmbientColor(const Math::Vector4<float>& color) noexcept { m_light.m_ambient = color; }
    // In the entity's node space.
    void SetDirection(const Math::Vector3<float>& direction) noexcept { m_light.m_direction = direction; }
    bool CastsShadows() const noexcept { return m_light.m_flag != 0; }

    // The world place of the light: its entity's node transform, or the
    // identity when the entity has no node (or nodes is null).
    void GetDerivedTransform(const NodeManager* nodes, Math::Vector3<float>& position,
                             Math::Quaternion<float>& orientation) const;

    // Whether a camera with frustum sees the light at position: a point
    // light when its range sphere is not wholly outside a plane, a
    // directional light always, an inactive or spot light never.
    bool IsVisibleFrom(const Math::Frustum<float>& frustum, const Math::Vector3<float>& position) const;

private:
    Entity m_entity;
    LightComp m_light;
};

// The lights of lights that a camera with frustum sees, in list order; those
// of them that cast shadows also go to shadowCasting.
void CollectVisibleLights(const std::vector<const LightProxy*>& lights, const NodeManager* nodes,
                          const Math::Frustum<float>& frustum, std::vector<const LightProxy*>& visible,
                          std::vector<const LightProxy*>& shadowCasting);
} // namespace Varn
