#include "varn/graphics/GraphicsCmd.h"

#include "varn/concurrent/ScopedLock.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/GraphicsScene.h"

#include <utility>

namespace Varn
{
void GraphicsCommandBuffer::Append(UniquePtr<GraphicsCmd> command)
{
    if (command == nullptr)
        return;
    ScopedLock<MutexWin32> lock(m_mutex);
    m_commands.push_back(std::move(command));
}

void GraphicsCommandBuffer::AppendAll(GraphicsCommandBuffer& other)
{
    if (&other == this)
        return;
    Vector<UniquePtr<GraphicsCmd>> moved;
    {
        ScopedLock<MutexWin32> lock(other.m_mutex);
        moved.swap(other.m_commands);
    }
    ScopedLock<MutexWin32> lock(m_mutex);
    for (UniquePtr<GraphicsCmd>& command : moved)
        m_commands.push_back(std::move(command));
}

void GraphicsCommandBuffer::Execute(GraphicsScene& scene)
{
    Vector<UniquePtr<GraphicsCmd>> commands;
    {
        ScopedLock<MutexWin32> lock(m_mutex);
        commands.swap(m_commands);
    }
    for (UniquePtr<GraphicsCmd>& command : commands)
    {
        command->Execute(scene);
        command.reset();
    }
}

void GraphicsCommandBuffer::Clear()
{
    Vector<UniquePtr<GraphicsCmd>> commands;
    ScopedLock<MutexWin32> lock(m_mutex);
    commands.swap(m_commands);
}

size_t GraphicsCommandBuffer::GetCount()
{
    ScopedLock<MutexWin32> lock(m_mutex);
    return m_commands.size();
}

AddRenderableGraphicsCmd::AddRenderableGraphicsCmd(UniquePtr<DynamicRenderable> renderable)
    : m_renderable(std::move(renderable))
{
}

AddRenderableGraphicsCmd::~AddRenderableGraphicsCmd() = default;

void AddRenderableGraphicsCmd::Execute(GraphicsScene& scene)
{
    scene.AddRenderable(std::move(m_renderable));
}

void RemoveRenderableGraphicsCmd::Execute(GraphicsScene& scene)
{
    scene.RemoveRenderable(m_renderable);
}
} // namespace Varn
