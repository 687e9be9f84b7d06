#include "varn/graphics/ConstantBatchDraw.h"

#include "varn/base/Errors.h"

#include <algorithm>

namespace Varn
{
namespace
{
struct BatchEntry
{
    const QueueItem* item;
    uint32_t offset;
    PassConstantSizes sizes;
};
} // namespace

void DrawWithConstantOffsets(ConstantDrawContext& context, const QueueItem* items, uint32_t count,
                             const FlatRenderableViewer* viewer)
{
    if (count == 0)
        return;
    const uint32_t bufferBytes = static_cast<uint32_t>(std::min<uint64_t>(
        uint64_t(context.GetPassConstantsSize(items[0])) * std::min(count, MAX_DRAWS_PER_CONSTANT_BATCH),
        MAX_CONSTANT_BATCH_BYTES));
    context.AcquireConstantBuffer(bufferBytes);

    BatchEntry batch[MAX_DRAWS_PER_CONSTANT_BATCH];
    bool geometryBound = false;
    uint32_t next = 0;
    while (next < count)
    {
        uint8_t* mapped = context.MapConstantBuffer();
        uint32_t used = 0;
        uint32_t batchCount = 0;
        while (next < count && batchCount < MAX_DRAWS_PER_CONSTANT_BATCH)
        {
            BatchEntry& entry = batch[batchCount];
            entry.item = &items[next];
            entry.offset = used;
            if (viewer != nullptr)
                viewer->GetWorldMatrices(*entry.item, context);
            if (!context.WritePassConstants(*entry.item, mapped + used, bufferBytes - used, entry.sizes))
            {
                if (batchCount > 0)
                    break; // it opens the next batch
                // Alone in an empty buffer and still too large: drawing it
                // with someone else's constants would be worse than not at all.
                Log("A draw whose shader constants exceed the constant buffer was skipped", VARN_SOURCE,
                    __LINE__);
                ++next;
                continue;
            }
            used += uint32_t(entry.sizes.vertex) + entry.sizes.geometry + entry.sizes.fragment;
            ++batchCount;
            ++next;
        }
        context.UnmapConstantBuffer();
        for (uint32_t i = 0; i < batchCount; ++i)
        {
            const BatchEntry& entry = batch[i];
            context.BindConstantRange(ShaderStage::VERTEX, entry.offset, entry.sizes.vertex);
            if (entry.sizes.geometry > 0)
            {
                context.BindConstantRange(ShaderStage::GEOMETRY, entry.offset + entry.sizes.vertex,
                                          entry.sizes.geometry);
                geometryBound = true;
            }
            else if (geometryBound)
            {
                context.UnbindGeometryStage();
                geometryBound = false;
            }
            context.BindConstantRange(ShaderStage::FRAGMENT,
                                      entry.offset + entry.sizes.vertex + entry.sizes.geometry,
                                      entry.sizes.fragment);
            context.Draw(*entry.item);
        }
    }
    if (geometryBound)
        context.UnbindGeometryStage();
}

void DrawWithConstantBuffers(ConstantDrawContext& context, const QueueItem* items, uint32_t count,
                             const FlatRenderableViewer* viewer)
{
    static constexpr ShaderStage STAGES[] = {ShaderStage::VERTEX, ShaderStage::GEOMETRY,
                                             ShaderStage::FRAGMENT};
    bool geometryBound = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const QueueItem& item = items[i];
        if (viewer != nullptr)
            viewer->GetWorldMatrices(item, context);
        for (const ShaderStage stage : STAGES)
        {
            const uint32_t bytes = context.GetProgramConstantsSize(item, stage);
            if (bytes == 0)
            {
                if (stage == ShaderStage::GEOMETRY && geometryBound)
                {
                    context.UnbindGeometryStage();
                    geometryBound = false;
                }
                continue;
            }
            context.AcquireConstantBuffer(bytes);
            uint8_t* mapped = context.MapConstantBuffer();
            if (mapped != nullptr)
                context.WriteProgramConstants(item, stage, mapped, bytes);
            context.UnmapConstantBuffer();
            context.BindConstantBuffer(stage);
            if (stage == ShaderStage::GEOMETRY)
                geometryBound = true;
        }
        context.Draw(item);
    }
    if (geometryBound)
        context.UnbindGeometryStage();
}
} // namespace Varn
