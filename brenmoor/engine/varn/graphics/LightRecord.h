#pragma once
// One light of a frame, as the culling writes it into the packet's frame for
// the render side (the deferred lights, the forward light, the automatic
// shader parameters).
#include <cstdint>

namespace Varn
{
enum LightRecordKind : uint32_t
{
    LIGHT_RECORD_POINT = 0,
    LIGHT_RECORD_DIRECTIONAL = 1,
    LIGHT_RECORD_SPOT = 2,
};

struct LightRecord
{
    uint32_t entityId = 0xFFFFFFFFu;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float diffuse[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float spotParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Range, constant, linear, quadratic.
    float attenuation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t kind = LIGHT_RECORD_POINT;
    uint8_t castsShadows = 0;
    // Bit 0: active.
    uint8_t flags = 0;
    // Set by the deferred lights pass, not by the culling.
    const void* shadowCamera = nullptr;
};
} // namespace Varn
