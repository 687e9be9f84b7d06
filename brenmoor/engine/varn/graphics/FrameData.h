#pragma once
// The render-side data of one graphics frame: the synchronised records of
// every renderable type (each type's records together, ascending by key),
// one span per type that has records, and three arenas for the types'
// per-frame data. Nothing is freed between frames: storage is reused.
#include "varn/container/Vector.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Varn
{
// One synchronised renderable of a frame. The key orders the records of a
// type (in a packet it is the render-side renderable's address); the data is
// the renderable type's own record of it (a mesh render record, or a
// parameter block's descriptors), with count the number of descriptors for
// types whose data is a parameter block.
struct RenderableRecord
{
    uint64_t key = 0;
    // The renderable type's index in the registry.
    uint8_t type = 0;
    uint8_t count = 0;
    void* data = nullptr;
};

// The records of one renderable type, consecutive in the frame's record vector.
struct RenderableSpan
{
    RenderableRecord* first = nullptr;
    uint64_t count = 0;
};

// Two frames' records of one renderable: the older frame's and the newer
// frame's (the same record twice when only the newer frame has it).
struct RenderableRecordPair
{
    const RenderableRecord* first = nullptr;
    const RenderableRecord* second = nullptr;
};

// A block of the default allocator with a moving allocation pointer; the
// batches of a frame allocate from it at once, each with one atomic add.
class FrameArena
{
public:
    static constexpr size_t SIZE = 2097152;

    FrameArena();
    ~FrameArena();
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;

    // 16-byte aligned; null when the arena is full (or was never allocated).
    void* Allocate(size_t bytes);
    void Reset() noexcept { m_used.store(0, std::memory_order_relaxed); }
    // Bytes handed out so far (a refused allocation counts too).
    size_t GetUsed() const noexcept { return m_used.load(std::memory_order_relaxed); }

private:
    uint8_t* m_block;
    std::atomic<size_t> m_used{0};
};

// A block that several threads reserve space in at once, each with one
// atomic add; a reservation that does not fit gets nothing.
class RecordArea
{
public:
    static constexpr size_t SIZE = 2097152;

    RecordArea() = default;
    ~RecordArea();
    RecordArea(const RecordArea&) = delete;
    RecordArea& operator=(const RecordArea&) = delete;

    // 8-byte aligned; null when the area is full (or has no block yet).
    void* Reserve(size_t bytes);
    // Empties the area for a new packet. The block is made on the first
    // reset, so packets that never carry records cost no memory; resets
    // happen on one thread, before any reservation of the packet.
    void Reset();
    // Bytes reserved so far (a failed reservation counts too).
    size_t GetUsed() const noexcept { return m_used.load(std::memory_order_relaxed); }

private:
    uint8_t* m_block = nullptr;
    std::atomic<size_t> m_used{0};
};

struct GraphicsFrameData
{
    static constexpr uint32_t ARENA_COUNT = 3;

    // Arenas back to their start; records and spans emptied, their storage kept.
    void Reset();
    // The span of the records of that type; null when the frame has none.
    const RenderableSpan* FindSpan(uint8_t type) const;

    Vector<RenderableRecord> records;
    FrameArena arenas[ARENA_COUNT];
    Vector<RenderableSpan> spans;
};
} // namespace Varn
