#pragma once
// Draws a run of queue items. The packed form writes the shader constants
// of up to 64 draws into one uniform buffer in one mapping, then each draw
// binds its own ranges of the buffer; the per-draw form fills one buffer per
// program and draw, for render systems that cannot bind ranges.
#include "varn/graphics/RenderQueue.h"
#include "varn/graphics/RenderableViewer.h"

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

// The operations of the render context that the draws use. The world
// matrices the next item's constants are made with arrive through the sink
// (the auto-parameter source), from the renderable type's viewer.
class ConstantDrawContext : public WorldMatrixSink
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

    // The per-draw form: bytes of constants the item's program of the stage
    // needs; 0 when the pass has no program there (only the geometry stage
    // may lack one).
    virtual uint32_t GetProgramConstantsSize(const QueueItem& item, ShaderStage stage) = 0;
    // Fills bytes of the program's constants from the pass's parameters and
    // the auto-parameter source.
    virtual void WriteProgramConstants(const QueueItem& item, ShaderStage stage, uint8_t* destination,
                                       uint32_t bytes) = 0;
    // Binds the whole current constant buffer to the stage.
    virtual void BindConstantBuffer(ShaderStage stage) = 0;
};

// Most draws whose constants share one mapping of the buffer.
constexpr uint32_t MAX_DRAWS_PER_CONSTANT_BATCH = 64;
// Largest constant buffer the batched draw takes.
constexpr uint32_t MAX_CONSTANT_BATCH_BYTES = 65536;

// Draws count items in order. The buffer holds the first item's constant
// size times min(count, 64), at most 64 KiB; a batch ends after 64 items or
// before the first item whose constants no longer fit behind the others.
// An item whose constants do not fit even an empty buffer is not drawn and
// is logged. With a viewer, each item's world matrices come from it before
// its constants are written.
void DrawWithConstantOffsets(ConstantDrawContext& context, const QueueItem* items, uint32_t count,
                             const FlatRenderableViewer* viewer = nullptr);
// Draws count items in order, each program of each item with a constant
// buffer of its own: acquired at the program's size, mapped with discard,
// filled, unmapped and bound whole. The geometry stage is unbound after an
// item that used it when the next one has no geometry program, and at the end.
void DrawWithConstantBuffers(ConstantDrawContext& context, const QueueItem* items, uint32_t count,
                             const FlatRenderableViewer* viewer = nullptr);
} // namespace Varn
