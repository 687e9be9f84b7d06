#pragma once
// Work that the game side hands to the render side with a frame packet:
// commands are appended while the packet is filled and run on the thread
// that renders, in append order, each through Execute and then destroyed.
#include "varn/Containers.h"
#include "varn/UniquePtr.h"
#include "varn/concurrent/win32/MutexWin32.h"

namespace Varn
{
class DynamicRenderable;
class GraphicsScene;

class GraphicsCmd
{
public:
    virtual ~GraphicsCmd() = default;
    virtual void Execute(GraphicsScene& scene) = 0;
};

// The commands of one packet. Any thread may append; one thread runs them.
class GraphicsCommandBuffer
{
public:
    GraphicsCommandBuffer() = default;
    GraphicsCommandBuffer(const GraphicsCommandBuffer&) = delete;
    GraphicsCommandBuffer& operator=(const GraphicsCommandBuffer&) = delete;

    void Append(UniquePtr<GraphicsCmd> command);
    // Moves every command of other behind this buffer's own, in their order.
    void AppendAll(GraphicsCommandBuffer& other);
    // Runs and destroys every command in append order; the buffer is empty after.
    void Execute(GraphicsScene& scene);
    // Destroys the commands without running them.
    void Clear();
    size_t GetCount();

private:
    MutexWin32 m_mutex;
    Vector<UniquePtr<GraphicsCmd>> m_commands;
};

// Hands a renderable made on the game side to the render scene, which owns
// it from then on. Until it runs the command owns it, so a packet dropped
// unrun takes the renderable with it.
class AddRenderableGraphicsCmd : public GraphicsCmd
{
public:
    explicit AddRenderableGraphicsCmd(UniquePtr<DynamicRenderable> renderable);
    ~AddRenderableGraphicsCmd() override;
    void Execute(GraphicsScene& scene) override;

private:
    UniquePtr<DynamicRenderable> m_renderable;
};

// Removes the renderable from the render scene and destroys it.
class RemoveRenderableGraphicsCmd : public GraphicsCmd
{
public:
    explicit RemoveRenderableGraphicsCmd(DynamicRenderable* renderable) : m_renderable(renderable) {}
    void Execute(GraphicsScene& scene) override;

private:
    DynamicRenderable* m_renderable;
};
} // namespace Varn
