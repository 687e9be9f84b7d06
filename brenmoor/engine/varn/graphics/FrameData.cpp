#include "varn/graphics/FrameData.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

namespace Varn
{
FrameArena::FrameArena() : m_block(static_cast<uint8_t*>(AllocatorCore::Instance()->Allocate(SIZE)))
{
    if (m_block == nullptr)
        Log("Out of memory for a frame arena", VARN_SOURCE, __LINE__);
}

FrameArena::~FrameArena()
{
    if (m_block != nullptr)
        AllocatorCore::Instance()->Deallocate(m_block);
}

void* FrameArena::Allocate(size_t bytes)
{
    const size_t aligned = (bytes + 15) & ~size_t(15);
    if (m_block == nullptr || aligned < bytes || aligned > SIZE)
        return nullptr;
    const size_t start = m_used.fetch_add(aligned, std::memory_order_relaxed);
    if (start > SIZE - aligned)
        return nullptr;
    return m_block + start;
}

void RecordArea::Reset()
{
    m_used.store(0, std::memory_order_relaxed);
    if (m_block != nullptr)
        return;
    m_block = static_cast<uint8_t*>(AllocatorCore::Instance()->Allocate(SIZE));
    if (m_block == nullptr)
        Log("Out of memory for a record area", VARN_SOURCE, __LINE__);
}

RecordArea::~RecordArea()
{
    if (m_block != nullptr)
        AllocatorCore::Instance()->Deallocate(m_block);
}

void* RecordArea::Reserve(size_t bytes)
{
    const size_t aligned = (bytes + 7) & ~size_t(7);
    if (m_block == nullptr || aligned < bytes || aligned > SIZE)
        return nullptr;
    const size_t start = m_used.fetch_add(aligned, std::memory_order_relaxed);
    if (start > SIZE - aligned)
        return nullptr;
    return m_block + start;
}

void GraphicsFrameData::Reset()
{
    for (FrameArena& arena : arenas)
        arena.Reset();
    records.clear();
    spans.clear();
}

const RenderableSpan* GraphicsFrameData::FindSpan(uint8_t type) const
{
    for (const RenderableSpan& span : spans)
        if (span.count > 0 && span.first->type == type)
            return &span;
    return nullptr;
}
} // namespace Varn
