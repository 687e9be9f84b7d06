#include "varn/graphics/DynamicRenderableProxy.h"

#include "varn/base/Errors.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/ogre/instancing/InstancingBufferManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Varn
{
namespace
{
const Ogre::HardwareBuffer::Usage kStagingUsage = Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE;

void CopyDeclaration(const Ogre::VertexDeclaration& from, Ogre::VertexDeclaration& to)
{
    if (&from == &to)
        return;
    to.removeAllElements();
    for (const Ogre::VertexElement& element : from.getElements())
        to.addElement(element.getSource(), element.getOffset(), element.getType(), element.getSemantic(),
                      element.getIndex());
}

void* LockWhole(Ogre::HardwareBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    try
    {
        return buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD);
    }
    catch (const Ogre::Exception&)
    {
        return nullptr;
    }
}

// The smallest start (no further than the source's capacity) and the
// largest end of the regions' ranges of one kind.
template <class Start, class Count>
void CoveredRange(const Vector<DynamicRenderableRegion>& regions, uint64_t capacity, Start start, Count count,
                  uint64_t& first, uint64_t& length)
{
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    for (const DynamicRenderableRegion& region : regions)
    {
        low = std::min(low, region.*start);
        high = std::max(high, region.*start + region.*count);
    }
    first = std::min(low, capacity);
    length = high > first ? high - first : 0;
}

// Copies a range of elements from a staging buffer into mapped memory of
// the same capacity; ranges outside either copy nothing.
void CopyIntoMapped(Ogre::HardwareBuffer& source, void* destination, size_t elementSize, uint64_t capacity,
                    uint64_t first, uint64_t count)
{
    if (destination == nullptr || count == 0 || first > capacity || count > capacity - first ||
        (first + count) * elementSize > source.getSizeInBytes())
        return;
    source.readData(first * elementSize, count * elementSize,
                    static_cast<uint8_t*>(destination) + first * elementSize);
}
} // namespace

DynamicRenderableProxy::DynamicRenderableProxy(GraphicsProxyManager* owner)
    : RenderableProxy(owner, TYPE_DYNAMIC), m_owner(*owner)
{
    UniquePtr<DynamicRenderable> renderable = MakeUnique<DynamicRenderable>();
    m_renderable = renderable.get();
    if (m_renderable == nullptr)
    {
        Log("Out of memory for a dynamic renderable", VARN_SOURCE, __LINE__);
        return;
    }
    // A dropped hand-over leaves the renderable here, where it dies at once.
    if (m_owner.AppendCommand<AddRenderableGraphicsCmd>(std::move(renderable)) == nullptr)
        m_renderable = nullptr;
    SetCastShadows(false);
}

DynamicRenderableProxy::~DynamicRenderableProxy()
{
    if (m_renderable != nullptr)
        m_owner.AppendCommand<RemoveRenderableGraphicsCmd>(m_renderable);
}

void DynamicRenderableProxy::Initialize(const Ogre::VertexDeclaration& declaration,
                                        Ogre::HardwareIndexBuffer::IndexType indexType, uint64_t vertexCount,
                                        uint64_t indexCount, DynamicRenderableMode mode)
{
    m_bufferMode = mode;
    CopyDeclaration(declaration, m_vertexDeclaration);
    m_vertexCount = vertexCount;
    CreateStagingVertexBuffer();
    m_indexType = indexType;
    m_indexCount = indexCount;
    CreateStagingIndexBuffer();
    m_owner.AppendCommand<InitDynamicRenderableGraphicsCmd>(m_vertexDeclaration, m_indexType, m_renderable,
                                                            m_vertexCount, m_indexCount, m_bufferMode);
}

void DynamicRenderableProxy::Initialize(const Ogre::VertexDeclaration& declaration, uint64_t vertexCount,
                                        DynamicRenderableMode mode)
{
    m_bufferMode = mode;
    CopyDeclaration(declaration, m_vertexDeclaration);
    m_vertexCount = vertexCount;
    CreateStagingVertexBuffer();
    m_indexType = Ogre::HardwareIndexBuffer::IT_16BIT;
    m_indexCount = 0;
    m_owner.AppendCommand<InitDynamicRenderableGraphicsCmd>(m_vertexDeclaration, m_indexType, m_renderable,
                                                            m_vertexCount, 0, m_bufferMode);
}

void DynamicRenderableProxy::CreateStagingVertexBuffer()
{
    m_stagingVertexBuffer = InstancingBufferManager::GetInstance().createVertexBuffer(
        m_vertexDeclaration.getVertexSize(0), m_vertexCount, kStagingUsage, false);
}

void DynamicRenderableProxy::CreateStagingIndexBuffer()
{
    m_stagingIndexBuffer = InstancingBufferManager::GetInstance().createIndexBuffer(m_indexType, m_indexCount,
                                                                                    kStagingUsage, false);
}

bool DynamicRenderableProxy::WritesInPlace() const
{
    return m_bufferMode == DynamicRenderableMode::PER_STATE && m_renderable != nullptr &&
           m_renderable->IsInitialized();
}

bool DynamicRenderableProxy::GetWriteBuffers(void*& vertices, void*& indices)
{
    if (WritesInPlace())
    {
        // The renderable's buffers of the packet being filled; outside a
        // packet there is nothing to write into.
        const int32_t stateIdx = m_owner.GetFillingStateIndex();
        if (stateIdx < 0)
            return false;
        vertices = m_renderable->GetLockedVertices(static_cast<uint32_t>(stateIdx));
        if (m_indexCount > 0)
            indices = m_renderable->GetLockedIndices(static_cast<uint32_t>(stateIdx));
        return vertices != nullptr && (m_indexCount == 0 || indices != nullptr);
    }
    m_wroteStaging = true;
    vertices = LockWhole(m_stagingVertexBuffer.get());
    if (m_indexCount > 0)
        indices = LockWhole(m_stagingIndexBuffer.get());
    return vertices != nullptr && (m_indexCount == 0 || indices != nullptr);
}

void DynamicRenderableProxy::Unlock()
{
    if (m_stagingVertexBuffer && m_stagingVertexBuffer->isLocked())
        m_stagingVertexBuffer->unlock();
    if (m_indexCount > 0 && m_stagingIndexBuffer && m_stagingIndexBuffer->isLocked())
        m_stagingIndexBuffer->unlock();
    m_isDirty = true;
}

void DynamicRenderableProxy::Clear()
{
    if (m_regions.empty())
        return;
    m_isDirty = true;
    m_regions.clear();
}

void DynamicRenderableProxy::AddRegion(const DynamicRenderableRegion& region)
{
    m_isDirty = true;
    m_regions.push_back(region);
}

void DynamicRenderableProxy::Sync()
{
    if (!m_isDirty || m_renderable == nullptr)
        return;
    const int32_t stateIdx = m_owner.GetFillingStateIndex();
    // A producer that left the staging memory locked is done writing by now;
    // copies of a locked buffer would fail.
    for (Ogre::HardwareBuffer* buffer : {static_cast<Ogre::HardwareBuffer*>(m_stagingVertexBuffer.get()),
                                         static_cast<Ogre::HardwareBuffer*>(m_stagingIndexBuffer.get())})
        if (buffer != nullptr && buffer->isLocked())
            buffer->unlock();
    // This frame's geometry, if it went through staging memory.
    Ogre::HardwareVertexBufferSharedPtr vertices = m_stagingVertexBuffer;
    Ogre::HardwareIndexBufferSharedPtr indices = m_stagingIndexBuffer;
    if (WritesInPlace())
    {
        // The game writes into the renderable's locked buffers from now on;
        // staging memory it did not write this frame has nothing to send.
        if (!m_wroteStaging)
        {
            vertices.reset();
            indices.reset();
        }
        m_stagingVertexBuffer.reset();
        m_stagingIndexBuffer.reset();
    }
    else if (vertices)
    {
        if (m_indexCount > 0)
            CreateStagingIndexBuffer();
        CreateStagingVertexBuffer();
        if (m_bufferMode == DynamicRenderableMode::SINGLE_KEEP)
            CopyDynamicBuffers(m_stagingVertexBuffer, m_stagingIndexBuffer, vertices, indices, 0,
                               vertices->getNumVertices(), 0, indices ? indices->getNumIndexes() : 0);
    }
    m_owner.AppendCommand<CopyBuffersGraphicsCmd>(m_renderable, vertices,
                                                  m_indexCount > 0 ? indices : nullptr, m_regions,
                                                  stateIdx < 0 ? 0 : uint32_t(stateIdx));
    m_isDirty = false;
    m_wroteStaging = false;
}

InitDynamicRenderableGraphicsCmd::InitDynamicRenderableGraphicsCmd(
    const Ogre::VertexDeclaration& declaration, Ogre::HardwareIndexBuffer::IndexType indexType,
    DynamicRenderable* renderable, uint64_t vertexCount, uint64_t indexCount, DynamicRenderableMode mode)
    : m_indexType(indexType), m_renderable(renderable), m_vertexCount(vertexCount), m_indexCount(indexCount),
      m_mode(mode)
{
    CopyDeclaration(declaration, m_declaration);
}

void InitDynamicRenderableGraphicsCmd::Execute(GraphicsScene& scene)
{
    if (scene.HasRenderable(m_renderable))
        m_renderable->Initialize(m_declaration, m_indexType, m_vertexCount, m_indexCount, m_mode);
}

CopyBuffersGraphicsCmd::CopyBuffersGraphicsCmd(DynamicRenderable* renderable,
                                               Ogre::HardwareVertexBufferSharedPtr vertices,
                                               Ogre::HardwareIndexBufferSharedPtr indices,
                                               const Vector<DynamicRenderableRegion>& regions,
                                               uint32_t stateIdx)
    : m_renderable(renderable), m_vertices(std::move(vertices)), m_indices(std::move(indices)),
      m_regions(regions), m_stateIdx(stateIdx)
{
}

void CopyBuffersGraphicsCmd::Execute(GraphicsScene& scene)
{
    if (!scene.HasRenderable(m_renderable))
        return;
    if (!m_regions.empty() && m_vertices)
    {
        uint64_t vertexStart = 0;
        uint64_t vertexCount = 0;
        uint64_t indexStart = 0;
        uint64_t indexCount = 0;
        CoveredRange(m_regions, m_vertices->getNumVertices(), &DynamicRenderableRegion::vertexStart,
                     &DynamicRenderableRegion::vertexCount, vertexStart, vertexCount);
        CoveredRange(m_regions, m_indices ? m_indices->getNumIndexes() : 0,
                     &DynamicRenderableRegion::indexStart, &DynamicRenderableRegion::indexCount, indexStart,
                     indexCount);
        if (m_renderable->GetBufferMode() != DynamicRenderableMode::PER_STATE)
        {
            m_renderable->CopyFromStaging(m_vertices, m_indices, vertexStart, vertexCount, indexStart,
                                          indexCount);
        }
        else if (m_renderable->IsInitialized())
        {
            // Geometry written before the game side saw the renderable
            // initialised went through staging memory: it goes into this
            // packet's buffers, which are still mapped, rather than leaving
            // them to draw whatever the discard lock left there.
            CopyIntoMapped(*m_vertices, m_renderable->GetLockedVertices(m_stateIdx),
                           m_vertices->getVertexSize(), m_vertices->getNumVertices(), vertexStart,
                           vertexCount);
            if (m_indices)
                CopyIntoMapped(*m_indices, m_renderable->GetLockedIndices(m_stateIdx),
                               m_indices->getIndexSize(), m_indices->getNumIndexes(), indexStart, indexCount);
        }
    }
    m_renderable->ApplyRegions(m_regions);
}

void BuildDefaultDynamicDeclaration(Ogre::VertexDeclaration& declaration)
{
    declaration.removeAllElements();
    declaration.addElement(0, 0, Ogre::VET_FLOAT4, Ogre::VES_POSITION);
    declaration.addElement(0, 16, Ogre::VET_FLOAT4, Ogre::VES_NORMAL);
    declaration.addElement(0, 32, Ogre::VET_FLOAT4, Ogre::VES_DIFFUSE);
}

DynamicRenderableProxy* CreateDefaultDynamicRenderableProxy(Entity entity, GraphicsProxyManager& manager)
{
    Ogre::VertexDeclaration declaration;
    BuildDefaultDynamicDeclaration(declaration);
    return manager.CreateDynamicRenderableProxy(entity, declaration, Ogre::HardwareIndexBuffer::IT_32BIT,
                                                100000, 100000, DynamicRenderableMode::SINGLE_REWRITE);
}
} // namespace Varn
