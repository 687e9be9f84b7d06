#pragma once
// A packet's record of a particle or dynamic renderable as the proxy writer
// leaves it: its transform to blend ("pose_transforms"), the same transform
// copied ("world_transform") and a custom parameter ("tint", extra byte 0),
// in the packet's record area.
#include "varn/IdString.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/RenderableTypeRegistry.h"

#include <cstdint>

namespace VarnTest
{
// Orientation (w, x, y, z), position, scale.
struct TransformParameter
{
    float values[10];
};

inline TransformParameter TransformAt(float x, float y, float z, float scale = 1.0f)
{
    return TransformParameter{{1.0f, 0.0f, 0.0f, 0.0f, x, y, z, scale, scale, scale}};
}

inline Varn::RenderableRecord WriteParameterRecord(Varn::GraphicsFrame& packet, const void* renderable,
                                                   uint8_t type, const TransformParameter& transform,
                                                   const float* tint, uint16_t tintCount)
{
    using Varn::ParameterDescriptor;
    Varn::ParameterBlock block;
    block.Add(Varn::IdString("pose_transforms").GetValue(), ParameterDescriptor::TYPE_TRANSFORM,
              ParameterDescriptor::MODE_INTERPOLATED, ParameterDescriptor::ENGINE_EXTRA, &transform, 1);
    block.Add(Varn::IdString("world_transform").GetValue(), ParameterDescriptor::TYPE_TRANSFORM,
              ParameterDescriptor::MODE_COPIED, ParameterDescriptor::ENGINE_EXTRA, &transform, 1);
    block.Add(Varn::IdString("tint").GetValue(), ParameterDescriptor::TYPE_SCALAR,
              ParameterDescriptor::MODE_CUSTOM, 0, tint, tintCount);
    Varn::RenderableRecord record;
    record.key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(renderable));
    record.type = type;
    record.data = const_cast<ParameterDescriptor*>(block.CopyTo(packet));
    record.count = static_cast<uint8_t>(block.GetCount());
    return record;
}
} // namespace VarnTest
