#pragma once
// The two GUI state hosts: one buffer for a scene written and drawn on the
// same thread (the render side's popups and cursors), and three buffers for
// a scene written on the game side while the render thread draws earlier
// frames, each buffer travelling with one packet of the graphics ring.
#include "varn/Allocator.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHost.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class GuiStateHostSinglethread : public GuiSceneStateHost
{
public:
    explicit GuiStateHostSinglethread(AllocatorCore* core = AllocatorCore::Instance());

    // The one buffer, whatever index is asked for.
    GuiSceneState* LockForWrite(int32_t bufferIndex) override;
    void UnlockWrite(GuiSceneState* state) override;
    GuiSceneState* LockForRead(int32_t bufferIndex) override;
    void UnlockRead(GuiSceneState* state) override;

private:
    GuiSceneState m_state;
};

class GuiStateHostMultithreaded : public GuiSceneStateHost
{
public:
    static constexpr int32_t BUFFER_COUNT = 3;

    explicit GuiStateHostMultithreaded(AllocatorCore* core = AllocatorCore::Instance());

    // Null for an index outside 0 to 2; null and "ERROR: Locked for read"
    // while the buffer is read; null and "ERROR: Already locked for write"
    // while it is written.
    GuiSceneState* LockForWrite(int32_t bufferIndex) override;
    void UnlockWrite(GuiSceneState* state) override;
    // Null for an index outside 0 to 2; null and "ERROR: Locked for write"
    // while the buffer is written. Several readers may hold one buffer.
    GuiSceneState* LockForRead(int32_t bufferIndex) override;
    void UnlockRead(GuiSceneState* state) override;

private:
    struct Buffer
    {
        Buffer(int32_t index, AllocatorCore* core) : state(index, core) {}
        GuiSceneState state;
        std::atomic<int32_t> readers{0};
        std::atomic<int32_t> writers{0};
    };

    Buffer* Find(GuiSceneState* state) noexcept;

    Buffer m_buffers[BUFFER_COUNT];
};
} // namespace Varn
