#include "varn/graphics/LightProxy.h"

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
} // namespace Varn
