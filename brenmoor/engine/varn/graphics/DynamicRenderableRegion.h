#pragma once
// The records that describe what a dynamic renderable draws: sub-ranges of its
// vertex and index buffers, each with its own material and primitive type.
#include <cstdint>

namespace Varn
{
// How a dynamic renderable's buffers follow the ring of frame packets.
enum class DynamicRenderableMode : uint8_t
{
    // One hardware buffer per packet, written in place by the game side.
    PER_STATE = 0,
    // One hardware buffer filled from staging memory that keeps its contents.
    SINGLE_KEEP = 1,
    // One hardware buffer filled from staging memory that starts empty.
    SINGLE_REWRITE = 2,
};

struct DynamicRenderableRegion
{
    uint64_t vertexStart = 0;
    uint64_t indexStart = 0;
    uint64_t vertexCount = 0;
    // 0 draws the region without indices.
    uint64_t indexCount = 0;
    // IdString of the material name.
    uint32_t materialId = 0;
    // Filled by producers and carried along; the renderable does not read them.
    float boundsMin[3] = {0.0f, 0.0f, 0.0f};
    float boundsMax[3] = {0.0f, 0.0f, 0.0f};
    // Ogre render operation type: 2 line list, 4 triangle list.
    uint32_t operationType = 4;
};
} // namespace Varn
