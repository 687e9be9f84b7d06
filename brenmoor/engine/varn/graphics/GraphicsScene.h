#pragma once
// The render side's scene of one world: the region it covers and the
// renderables that graphics commands added to it. The frame packets that the
// game side fills run through it: their commands are executed here, and the
// dynamic renderables follow the packet being drawn.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/math/Aabb.h"

namespace Varn
{
class DynamicRenderable;
class GraphicsFrame;

class GraphicsScene : public RefCounter
{
public:
    explicit GraphicsScene(const Math::Aabb<float>& worldBox);
    ~GraphicsScene() override;
    GraphicsScene(const GraphicsScene&) = delete;
    GraphicsScene& operator=(const GraphicsScene&) = delete;

    // Centre and half-extents, as the world's creator gave them.
    const Math::Aabb<float>& GetWorldBox() const noexcept { return m_worldBox; }

    // Render thread. The scene owns the renderable from now on.
    void AddRenderable(UniquePtr<DynamicRenderable> renderable);
    // Destroys the renderable; one the scene does not hold is ignored.
    void RemoveRenderable(DynamicRenderable* renderable);
    // Whether the renderable was added and not removed: commands check it
    // before they touch the renderable behind a pointer.
    bool HasRenderable(const DynamicRenderable* renderable) const;
    const Vector<UniquePtr<DynamicRenderable>>& GetDynamicRenderables() const noexcept
    {
        return m_dynamicRenderables;
    }

    // The ring of three packets the game side fills in turn, made on first
    // use: the next packet to fill, its index one past the last one's.
    GraphicsFrame& AcquireIncomingState();
    // The render side draws on the main thread until it has a thread of its
    // own: a submitted packet is executed and released at once.
    void SubmitIncomingState(GraphicsFrame& state);

    // Render thread, once a packet was submitted: runs its commands in order,
    // then makes each dynamic renderable's buffers of that packet current.
    void ExecuteState(GraphicsFrame& state);
    // Render thread, before the packet returns to the free queue: the dynamic
    // renderables lock that packet's buffers again for the game side, and
    // the camera records forget their skip-interpolation requests.
    void ReleaseState(GraphicsFrame& state);

private:
    Math::Aabb<float> m_worldBox;
    Vector<UniquePtr<DynamicRenderable>> m_dynamicRenderables;
    IntrusivePtr<GraphicsFrame> m_states[3];
    uint32_t m_nextState = 0;
};
} // namespace Varn
