#include "varn/graphics/LightProxy.h"

#include "varn/entity/NodeManager.h"

namespace Varn
{
LightProxy::LightProxy(Entity entity, const LightComp& light) : m_entity(entity), m_light(light)
{
    if (m_light.m_type == KIND_DIRECTIONAL)
    {
        m_light.m_lightRange = 0.0f;
        m_light.m_attenuationConst = 1.0f;
        m_light.m_attenuationLinear = 0.0f;
        m_light.m_attenuationQuadratic = 0.0f;
        m_light.m_flag = 1;
    }
}

void LightProxy::GetDerivedTransform(const NodeManager* nodes, Math::Vector3<float>& position,
                                     Math::Quaternion<float>& orientation) const
{
    const Node* node = nodes != nullptr ? nodes->GetNode(m_entity) : nullptr;
    if (node == nullptr)
    {
        position = Math::Vector3<float>::ZERO;
        orientation = Math::Quaternion<float>();
        return;
    }
    position = node->GetDerivedPosition();
    orientation = node->GetDerivedOrientation();
}

bool LightProxy::IsVisibleFrom(const Math::Frustum<float>& frustum,
                               const Math::Vector3<float>& position) const
{
    if (!m_light.m_isActive)
        return false;
    if (m_light.m_type == KIND_DIRECTIONAL)
        return true;
    if (m_light.m_type != KIND_POINT)
        return false;
    const float radius = m_light.m_lightRange;
    for (const Math::Plane<float>& plane : frustum.planes)
    {
        if (-radius > plane.normal.Dot(position) + plane.d)
            return false;
    }
    return true;
}

void CollectVisibleLights(const std::vector<const LightProxy*>& lights, const NodeManager* nodes,
                          const Math::Frustum<float>& frustum, std::vector<const LightProxy*>& visible,
                          std::vector<const LightProxy*>& shadowCasting)
{
    for (const LightProxy* light : lights)
    {
        Math::Vector3<float> position;
        Math::Quaternion<float> orientation;
        light->GetDerivedTransform(nodes, position, orientation);
        if (!light->IsVisibleFrom(frustum, position))
            continue;
        visible.push_back(light);
        if (light->CastsShadows())
            shadowCasting.push_back(light);
    }
}
} // namespace Varn
