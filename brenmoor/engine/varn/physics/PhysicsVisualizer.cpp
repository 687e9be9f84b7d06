#include "varn/physics/PhysicsVisualizer.h"

#include "varn/IdString.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/World.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"

#include <OgreHardwareVertexBuffer.h>
#include <OgreRenderOperation.h>
#include <algorithm>

namespace Varn
{
void PhysicsVisualizer::Enable()
{
    if (m_entity.IsValid() || m_physics == nullptr || m_world == nullptr)
        return;
    GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    m_physics->GetBackend()->SetVisualization(true);
    m_entity = m_world->CreateRootNodeEntity(Math::Transform());
    m_world->GetBoundsMemMgr()->GetOrCreateBounds(m_entity);
    Ogre::VertexDeclaration declaration;
    declaration.addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    // Rewritten whole every frame: each packet's buffers are written in place.
    m_renderable = proxies->CreateDynamicRenderableProxy(m_entity, declaration, MAX_VERTICES,
                                                         DynamicRenderableMode::PER_STATE);
    if (m_renderable != nullptr)
        m_renderable->SetCastShadows(false);
}

int32_t PhysicsVisualizer::Disable()
{
    if (m_entity.IsValid())
    {
        m_physics->GetBackend()->SetVisualization(false);
        if (m_renderable != nullptr)
            m_world->GetGraphicsProxyManager()->DestroyDynamicRenderableProxy(m_renderable);
        m_renderable = nullptr;
        m_world->DestroyEntity(m_entity);
        m_entity = Entity();
    }
    return -1;
}

void PhysicsVisualizer::Update()
{
    if (!m_entity.IsValid() || m_renderable == nullptr)
        return;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!m_renderable->GetWriteBuffers(vertices, indices) || vertices == nullptr)
    {
        // Nothing stale is drawn from a frame that could not be written.
        m_renderable->Clear();
        return;
    }
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_capturedMutex);
        if (m_captures)
        {
            count = m_captured.size();
            std::copy(m_captured.begin(), m_captured.end(), static_cast<Math::Vector3<float>*>(vertices));
        }
        else
            count = m_physics->GetBackend()->GetDebugLines(static_cast<Math::Vector3<float>*>(vertices),
                                                           MAX_VERTICES);
    }
    m_renderable->Unlock();
    m_renderable->Clear();
    const Math::Aabb<float>& box = m_world->GetSetup().worldBox;
    const Math::Vector3<float> low = box.GetMin();
    const Math::Vector3<float> high = box.GetMax();
    DynamicRenderableRegion region;
    region.vertexCount = count;
    region.indexCount = 0;
    region.materialId = IdString(MATERIAL).GetValue();
    region.boundsMin[0] = low.x;
    region.boundsMin[1] = low.y;
    region.boundsMin[2] = low.z;
    region.boundsMax[0] = high.x;
    region.boundsMax[1] = high.y;
    region.boundsMax[2] = high.z;
    region.operationType = Ogre::RenderOperation::OT_LINE_LIST;
    m_renderable->AddRegion(region);
    const BoundsHandle bounds = m_world->GetBounds(m_entity);
    if (!bounds.IsNull())
        bounds.SetLocalAabb(box);
}

void PhysicsVisualizer::CaptureLines()
{
    if (!m_entity.IsValid())
        return;
    std::lock_guard<std::mutex> lock(m_capturedMutex);
    m_captured.resize(MAX_VERTICES);
    m_captured.resize(m_physics->GetBackend()->GetDebugLines(m_captured.data(), MAX_VERTICES));
    m_captures = true;
}
} // namespace Varn
