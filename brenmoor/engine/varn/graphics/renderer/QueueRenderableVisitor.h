#pragma once
// A visitor that a scene or shadow pass sorts and draws its queued
// renderables through: it picks the pass each queue item draws with (the
// forward, G-buffer, outline or shadow technique of the item's material),
// orders the queue into groups and draws them group by group with its own
// render states.
//
// The queue operations of the renderable types call ResolvePasses on each
// item as they write it (any task thread); Group and Render run on the render
// thread. An item whose material lacks the visitor's technique is given no
// pass and is not drawn.
#include "varn/RefCounter.h"
#include "varn/graphics/RenderQueue.h"

#include <cstdint>
#include <vector>

namespace Ogre
{
class Pass;
}

namespace Varn
{
class CompositorPass;
class RenderContext;

// The items of one pass in a frame, and the groups they are drawn in.
struct VisitorQueue
{
    std::vector<QueueItem> items;
    std::vector<QueueItemGroup> groups;
};

class QueueRenderableVisitor : public RefCounter
{
public:
    ~QueueRenderableVisitor() override = default;

    // Stores the context (not owned); true.
    virtual bool Begin(CompositorPass* pass, RenderContext* context);
    // Left empty by the engine's visitors.
    virtual void OnBegin() {}
    // Draws the queue's groups in order; groups whose pass is null are
    // skipped.
    virtual void Render(VisitorQueue& queue);
    virtual void ResolvePasses(QueueItem* items, uint32_t count);
    // Orders the items by pass and renderable type and cuts them into groups.
    virtual void Group(VisitorQueue& queue);
    // Left empty by the engine's visitors.
    virtual void OnEnd() {}

    RenderContext* GetRenderContext() const noexcept { return m_renderContext; }

protected:
    // Binds what the visitor draws a group's pass with.
    virtual void BindGroupStates(const Ogre::Pass& pass);
    // Calls the group's type's three draw callbacks with phase 3.
    void DrawGroup(const QueueItem* items, uint32_t count);
    // Each item's pass becomes pass 0 of the technique of its material named
    // plain or skinned, by the variant its type's viewer gives; null when the
    // material has no such technique.
    static void ResolveTechniquePasses(QueueItem* items, uint32_t count, const char* plain,
                                       const char* skinned);

    RenderContext* m_renderContext = nullptr;
};
} // namespace Varn
