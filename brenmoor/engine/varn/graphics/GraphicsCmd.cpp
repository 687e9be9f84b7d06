#include "varn/graphics/GraphicsCmd.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/perf/Profiler.h"

#include <cstring>
#include <string>
#include <utility>

namespace Varn
{
GraphicsCommandBuffer::GraphicsCommandBuffer()
    : m_base(static_cast<uint8_t*>(AllocatorCore::Instance()->Allocate(CAPACITY)))
{
    if (m_base == nullptr)
        Log("Out of memory for a graphics command buffer", VARN_SOURCE, __LINE__);
}

GraphicsCommandBuffer::~GraphicsCommandBuffer()
{
    Clear();
    if (m_base != nullptr)
        AllocatorCore::Instance()->Deallocate(m_base);
}

uint8_t* GraphicsCommandBuffer::Reserve(size_t length)
{
    // The pointer moves only for a record that fits: a refused command must
    // leave nothing behind that the executing walk would take for a record.
    size_t used = m_used.load(std::memory_order_relaxed);
    do
    {
        if (length == 0)
        {
            Log("Graphics command dropped: too big for a command record", VARN_SOURCE, __LINE__);
            return nullptr;
        }
        if (m_base == nullptr || length > CAPACITY - used)
        {
            Log(("Graphics command of " + std::to_string(length) + " bytes dropped: the packet is full")
                    .c_str(),
                VARN_SOURCE, __LINE__);
            return nullptr;
        }
    } while (!m_used.compare_exchange_weak(used, used + length, std::memory_order_relaxed));
    uint8_t* record = m_base + used;
    const uint16_t stored = static_cast<uint16_t>(length);
    std::memcpy(record, &stored, sizeof(stored));
    return record;
}

template <class Function>
uint32_t GraphicsCommandBuffer::Walk(Function f)
{
    const size_t end = m_used.load(std::memory_order_relaxed);
    uint32_t count = 0;
    for (size_t at = 0; at < end;)
    {
        uint16_t length = 0;
        std::memcpy(&length, m_base + at, sizeof(length));
        f(*std::launder(reinterpret_cast<GraphicsCmd*>(m_base + at + OBJECT_OFFSET)));
        ++count;
        at += length;
    }
    m_used.store(0, std::memory_order_relaxed);
    return count;
}

uint32_t GraphicsCommandBuffer::Execute(GraphicsScene& scene)
{
    const uint32_t count = Walk(
        [&scene](GraphicsCmd& command)
        {
            command.Execute(scene);
            command.~GraphicsCmd();
        });
    if (Profiler* profiler = Profiler::Get())
        profiler->ReportValue("graphics_cmd_count", static_cast<float>(count), 1);
    return count;
}

void GraphicsCommandBuffer::Clear()
{
    if (m_base != nullptr)
        Walk([](GraphicsCmd& command) { command.~GraphicsCmd(); });
}

size_t GraphicsCommandBuffer::GetCount() const
{
    const size_t end = m_used.load(std::memory_order_relaxed);
    size_t count = 0;
    for (size_t at = 0; at < end; ++count)
    {
        uint16_t length = 0;
        std::memcpy(&length, m_base + at, sizeof(length));
        at += length;
    }
    return count;
}

AddRenderableGraphicsCmd::AddRenderableGraphicsCmd(UniquePtr<DynamicRenderable> renderable)
    : m_renderable(std::move(renderable))
{
}

AddRenderableGraphicsCmd::AddRenderableGraphicsCmd(SynchronizableRenderable* renderable)
    : m_pooled(renderable)
{
}

AddRenderableGraphicsCmd::~AddRenderableGraphicsCmd() = default;

void AddRenderableGraphicsCmd::Execute(GraphicsScene& scene)
{
    if (m_pooled != nullptr)
        scene.AddRenderable(m_pooled);
    else
        scene.AddRenderable(std::move(m_renderable));
}

void RemoveRenderableGraphicsCmd::Execute(GraphicsScene& scene)
{
    if (m_pooled != nullptr)
    {
        m_pooled->Release();
        scene.RemoveRenderable(m_pooled);
        return;
    }
    scene.RemoveRenderable(m_renderable);
}
} // namespace Varn
