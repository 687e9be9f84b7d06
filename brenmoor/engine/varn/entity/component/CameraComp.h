#pragma once
// The camera an entity carries: its name and projection. The graphics side
// reads these values when it makes the entity's camera proxy.
#include "varn/UtfString.h"
#include "varn/entity/component/Comp.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
struct CameraComp : Comp
{
    VARN_TYPE_NAME("CameraComp")

    UtfString m_name = UtfString("camera");
    float m_fov = 0.0f;
    float m_nearClip = 0.1f;
    float m_farClip = 100.0f;
    // 16:9, the float 1.7777778.
    float m_aspectRatio = 16.0f / 9.0f;
    float m_orthoHeight = 100.0f;
    // 1 for an orthographic projection.
    uint8_t m_orthographic = 0;
};
} // namespace Varn
