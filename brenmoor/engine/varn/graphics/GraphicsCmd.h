#pragma once
// Work that the game side hands to the render side with a frame packet. A
// command is constructed in place inside its packet's command buffer, with
// no lock and no allocation, and the thread that renders runs the commands
// in buffer order, each through Execute, then destroys it in place.
#include "varn/UniquePtr.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Varn
{
class DynamicRenderable;
class GraphicsScene;
class SynchronizableRenderable;

class GraphicsCmd
{
public:
    virtual ~GraphicsCmd() = default;
    virtual void Execute(GraphicsScene& scene) = 0;
};

// The commands of one packet: one block, never grown, holding records of a
// 16-bit record length followed by the command object. Objects start 8
// bytes into their record and records are padded to multiples of 8, so
// every command is aligned. Any number of threads may append at once; one
// thread executes or clears, after the packet was handed over.
class GraphicsCommandBuffer
{
public:
    static constexpr size_t CAPACITY = 16777216;
    static constexpr size_t OBJECT_OFFSET = 8;
    // The longest record the 16-bit length can describe, a multiple of 8.
    static constexpr size_t MAX_RECORD = 65528;

    GraphicsCommandBuffer();
    // Commands never executed are destroyed unrun.
    ~GraphicsCommandBuffer();
    GraphicsCommandBuffer(const GraphicsCommandBuffer&) = delete;
    GraphicsCommandBuffer& operator=(const GraphicsCommandBuffer&) = delete;

    // Constructs the command at the end of the buffer. Null, with a log
    // line, when the record does not fit: the command is dropped and the
    // buffer stays as it was.
    template <class Command, class... Args>
    Command* Append(Args&&... args)
    {
        static_assert(std::is_base_of<GraphicsCmd, Command>::value, "not a graphics command");
        static_assert(alignof(Command) <= OBJECT_OFFSET, "commands are placed at 8-byte boundaries");
        uint8_t* record = Reserve(RecordLength(sizeof(Command)));
        if (record == nullptr)
            return nullptr;
        return new (record + OBJECT_OFFSET) Command(std::forward<Args>(args)...);
    }

    // Runs and destroys every command in buffer order and empties the
    // buffer; returns how many ran.
    uint32_t Execute(GraphicsScene& scene);
    // Destroys the commands without running them.
    void Clear();
    // Commands in the buffer. Not while commands are being appended.
    size_t GetCount() const;
    // Bytes the records take.
    size_t GetUsed() const noexcept { return m_used.load(std::memory_order_relaxed); }

    // Record length for a command object of that size: 0 when it is too big
    // to be recorded at all.
    static constexpr size_t RecordLength(size_t objectSize)
    {
        return objectSize > MAX_RECORD - OBJECT_OFFSET ? 0 : (OBJECT_OFFSET + objectSize + 7) & ~size_t(7);
    }

private:
    uint8_t* Reserve(size_t length);
    template <class Function>
    uint32_t Walk(Function f);

    uint8_t* m_base;
    std::atomic<size_t> m_used{0};
};

// Hands a renderable made on the game side to the render scene, which owns
// it from then on. Until it runs the command owns it, so a packet dropped
// unrun takes the renderable with it.
class AddRenderableGraphicsCmd : public GraphicsCmd
{
public:
    explicit AddRenderableGraphicsCmd(UniquePtr<DynamicRenderable> renderable);
    // A pooled renderable is only listed: its pool keeps it.
    explicit AddRenderableGraphicsCmd(SynchronizableRenderable* renderable);
    ~AddRenderableGraphicsCmd() override;
    void Execute(GraphicsScene& scene) override;

private:
    UniquePtr<DynamicRenderable> m_renderable;
    SynchronizableRenderable* m_pooled = nullptr;
};

// Removes the renderable from the render scene and destroys it.
class RemoveRenderableGraphicsCmd : public GraphicsCmd
{
public:
    explicit RemoveRenderableGraphicsCmd(DynamicRenderable* renderable) : m_renderable(renderable) {}
    // A pooled renderable is released (the game side returns it to its pool
    // once the countdown that sets has run out) and unlisted.
    explicit RemoveRenderableGraphicsCmd(SynchronizableRenderable* renderable) : m_pooled(renderable) {}
    void Execute(GraphicsScene& scene) override;

private:
    DynamicRenderable* m_renderable = nullptr;
    SynchronizableRenderable* m_pooled = nullptr;
};
} // namespace Varn
