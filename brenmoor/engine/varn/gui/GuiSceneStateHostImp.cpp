#include "varn/gui/GuiSceneStateHostImp.h"

#include "varn/base/Errors.h"

namespace Varn
{
GuiStateHostSinglethread::GuiStateHostSinglethread(AllocatorCore* core) : m_state(0, core) {}

GuiSceneState* GuiStateHostSinglethread::LockForWrite(int32_t)
{
    m_state.Reset();
    return &m_state;
}

void GuiStateHostSinglethread::UnlockWrite(GuiSceneState*) {}

GuiSceneState* GuiStateHostSinglethread::LockForRead(int32_t)
{
    return &m_state;
}

void GuiStateHostSinglethread::UnlockRead(GuiSceneState*) {}

GuiStateHostMultithreaded::GuiStateHostMultithreaded(AllocatorCore* core)
    : m_buffers{Buffer(0, core), Buffer(1, core), Buffer(2, core)}
{
}

// Each side raises its own count before it looks at the other's (sequentially
// consistent), so a reader and a writer that race for one buffer cannot both
// see the other's count at zero: at least one of them backs off.
GuiSceneState* GuiStateHostMultithreaded::LockForWrite(int32_t bufferIndex)
{
    if (bufferIndex < 0 || bufferIndex >= BUFFER_COUNT)
        return nullptr;
    Buffer& buffer = m_buffers[bufferIndex];
    if (buffer.writers.fetch_add(1) != 0)
    {
        buffer.writers.fetch_sub(1);
        Log("ERROR: Already locked for write", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (buffer.readers.load() != 0)
    {
        buffer.writers.fetch_sub(1);
        Log("ERROR: Locked for read", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    buffer.state.Reset();
    return &buffer.state;
}

void GuiStateHostMultithreaded::UnlockWrite(GuiSceneState* state)
{
    if (Buffer* buffer = Find(state))
        buffer->writers.fetch_sub(1);
}

GuiSceneState* GuiStateHostMultithreaded::LockForRead(int32_t bufferIndex)
{
    if (bufferIndex < 0 || bufferIndex >= BUFFER_COUNT)
        return nullptr;
    Buffer& buffer = m_buffers[bufferIndex];
    buffer.readers.fetch_add(1);
    if (buffer.writers.load() != 0)
    {
        buffer.readers.fetch_sub(1);
        Log("ERROR: Locked for write", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return &buffer.state;
}

void GuiStateHostMultithreaded::UnlockRead(GuiSceneState* state)
{
    if (Buffer* buffer = Find(state))
        buffer->readers.fetch_sub(1);
}

GuiStateHostMultithreaded::Buffer* GuiStateHostMultithreaded::Find(GuiSceneState* state) noexcept
{
    for (Buffer& buffer : m_buffers)
        if (&buffer.state == state)
            return &buffer;
    return nullptr;
}
} // namespace Varn
