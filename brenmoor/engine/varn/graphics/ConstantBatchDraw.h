#pragma once
// Draws a run of queue items with their shader constants packed into one
// uniform buffer: the constants of up to 64 draws are written in one
// mapping, then each draw binds its own ranges of the buffer. This replaces
// filling one buffer per program and draw.
#include "varn/graphics/RenderQueue.h"

#include <cstdint>

namespace Varn
{
enum class ShaderStage : uint8_t
{
    VERTEX,
    GEOMETRY,
    FRAGMENT,
};

// Byte sizes of one draw's constants for each program; geometry is 0 when
// the pass has no geometry program.
struct PassConstantSizes
{
    uint16_t vertex = 0;
    uint16_t geometry = 0;
    uint16_t fragment = 0;
};

// The operations of the render context that the batched draw uses.
class ConstantDrawContext
{
public:
    virtual ~ConstantDrawContext() = default;

    // Bytes of constants one draw with the item's pass needs.
    virtual uint32_t GetPassConstantsSize(const QueueItem& item) = 0;
    // Makes the uniform buffer of bytes the current constant buffer.
    virtual void AcquireConstantBuffer(uint32_t bytes) = 0;
    // Maps the whole current buffer for writing, discarding its contents.
    virtual uint8_t* MapConstantBuffer() = 0;
    virtual void UnmapConstantBuffer() = 0;
    // Writes the item's vertex, geometry and fragment constants one after
    // another at destination, which has room bytes behind it; false when
    // they do not fit (nothing written). Sizes says what was written.
    virtual bool WritePassConstants(const QueueItem& item, uint8_t* destination, uint32_t room,
                                    PassConstantSizes& sizes) = 0;
    virtual void BindConstantRange(ShaderStage stage, uint32_t offset, uint32_t size) = 0;
    virtual void UnbindGeometryStage() = 0;
    virtual void Draw(const QueueItem& item) = 0;
};

// Most draws whose constants share one mapping of the buffer.
constexpr uint32_t MAX_DRAWS_PER_CONSTANT_BATCH = 64;
// Largest constant buffer the batched draw takes.
constexpr uint32_t MAX_CONSTANT_BATCH_BYTES = 65536;

// Draws count items in order. The buffer holds the first item's constant
// size times min(count, 64), at most 64 KiB; a batch ends after 64 items or
// before the first item whose constants no longer fit behind the others.
// An item whose constants do not fit even an empty buffer is not drawn and
// is logged.
void DrawWithConstantOffsets(ConstantDrawContext& context, const QueueItem* items, uint32_t count);
} // namespace Varn
