#pragma once
// The renderable types of the render side, indexed by an 8-bit type index:
// what each type does when a frame synchronises its records (begin, batches,
// end) and, for type 0, what a camera does with its render records each frame.
// Every callback is optional. Types register their entries at start-up,
// before the render side builds frames.
#include "varn/graphics/FrameData.h"

#include <cstdint>

namespace Varn
{
class CameraPassRecord;
class CompositorPass;
class FrameCamera;
struct RenderRecord;

struct RenderableTypeEntry
{
    // Before the batches of a frame: the type's output records and their count.
    using BeginCallback = void (*)(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t count);
    // Fills batchSize output records from as many record pairs, blending the
    // pair's two records by t; time is the frame's time value.
    using BatchCallback = void (*)(RenderableTypeEntry& entry, RenderableRecord* out, uint64_t batchSize,
                                   const RenderableRecordPair* pairs, GraphicsFrameData& data, double time,
                                   float t);
    // After a frame is finished: the type's records and their count.
    using EndCallback = void (*)(RenderableRecord* records, uint64_t count);
    // A camera's per-frame work on one run of its render records.
    using CameraCallback = void (*)(FrameCamera& camera, RenderRecord* records, uint64_t count);
    // Render items of a pass from a chunk of a camera's render records, on
    // a task of the pool: appended through the pass record.
    using PrepareCallback = void (*)(const CompositorPass* pass, FrameCamera& camera, CameraPassRecord& items,
                                     RenderRecord* records, uint64_t count);

    static constexpr uint32_t CAMERA_CALLBACK_COUNT = 3;

    BeginCallback begin = nullptr;
    BatchCallback batch = nullptr;
    EndCallback end = nullptr;
    CameraCallback camera[CAMERA_CALLBACK_COUNT] = {};
    PrepareCallback prepare = nullptr;
    // The type's own state.
    void* userData = nullptr;
};

class RenderableTypeRegistry
{
public:
    static constexpr uint32_t TYPE_COUNT = 256;

    // The process-wide table, made on first use.
    static RenderableTypeRegistry& Instance();

    RenderableTypeEntry& GetEntry(uint8_t type) noexcept { return m_entries[type]; }

private:
    RenderableTypeRegistry() = default;

    RenderableTypeEntry m_entries[TYPE_COUNT];
};
} // namespace Varn
