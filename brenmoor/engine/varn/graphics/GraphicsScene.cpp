#include "varn/graphics/GraphicsScene.h"

#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/DynamicRenderable.h"

#include <utility>

namespace Varn
{
GraphicsScene::GraphicsScene(const Math::Aabb<float>& worldBox) : m_worldBox(worldBox) {}

GraphicsScene::~GraphicsScene()
{
    // Commands still queued in the packets may hold renderables: they go
    // first, then the renderables the scene holds.
    for (IntrusivePtr<GraphicsFrame>& state : m_states)
        state = nullptr;
    m_dynamicRenderables.clear();
}

GraphicsFrame& GraphicsScene::AcquireIncomingState()
{
    const uint32_t index = m_nextState;
    m_nextState = (m_nextState + 1) % 3;
    if (m_states[index] == nullptr)
        m_states[index] = new GraphicsFrame(index);
    return *m_states[index];
}

void GraphicsScene::SubmitIncomingState(GraphicsFrame& state)
{
    ExecuteState(state);
    ReleaseState(state);
}

void GraphicsScene::AddRenderable(UniquePtr<DynamicRenderable> renderable)
{
    if (renderable != nullptr)
        m_dynamicRenderables.push_back(std::move(renderable));
}

void GraphicsScene::RemoveRenderable(DynamicRenderable* renderable)
{
    for (auto it = m_dynamicRenderables.begin(); it != m_dynamicRenderables.end(); ++it)
    {
        if (it->get() == renderable)
        {
            m_dynamicRenderables.erase(it);
            return;
        }
    }
}

bool GraphicsScene::HasRenderable(const DynamicRenderable* renderable) const
{
    for (const UniquePtr<DynamicRenderable>& held : m_dynamicRenderables)
        if (held.get() == renderable)
            return true;
    return false;
}

void GraphicsScene::ExecuteState(GraphicsFrame& state)
{
    state.GetCommands().Execute(*this);
    for (const UniquePtr<DynamicRenderable>& renderable : m_dynamicRenderables)
        renderable->SetState(state.GetIndex());
}

void GraphicsScene::ReleaseState(GraphicsFrame& state)
{
    for (const UniquePtr<DynamicRenderable>& renderable : m_dynamicRenderables)
        if (renderable->IsInitialized())
            renderable->LockState(state.GetIndex());
    for (auto& entry : state.GetCameras())
        entry.second.m_flags &= static_cast<uint8_t>(~FrameCamera::FLAG_NO_BLEND);
}
} // namespace Varn
