#pragma once
// The light an entity carries. The graphics side copies it into the entity's
// light proxy; the light accessors animate its colours and its activity.
#include "varn/entity/component/Comp.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
struct LightComp : Comp
{
    VARN_TYPE_NAME("LightComp")

    Math::Vector4<float> m_diffuse = Math::Vector4<float>(1.0f, 1.0f, 1.0f, 0.0f);
    Math::Vector4<float> m_specular = Math::Vector4<float>(1.0f, 1.0f, 1.0f, 0.0f);
    Math::Vector4<float> m_ambient = Math::Vector4<float>(0.1f, 0.1f, 0.1f, 0.0f);
    Math::Vector4<float> m_spotParams;
    Math::Vector3<float> m_direction = Math::Vector3<float>(0.0f, 0.0f, 1.0f);
    float m_lightRange = 0.0f;
    float m_attenuationConst = 1.0f;
    float m_attenuationLinear = 0.0f;
    float m_attenuationQuadratic = 0.0f;
    // The kind of light; the graphics side gives the kinds their meaning.
    uint32_t m_type = 1;
    // Not reflected: set on the proxy's copy of a kind-1 light.
    uint8_t m_flag = 0;
    bool m_isActive = true;
};
} // namespace Varn
