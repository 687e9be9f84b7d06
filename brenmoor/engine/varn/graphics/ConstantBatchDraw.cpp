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

void DrawWithConstantOffsets(ConstantDrawContext& context, const QueueItem* items, uint32_t count)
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
} // namespace Varn
