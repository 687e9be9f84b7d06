#include "varn/graphics/DynamicRenderable.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreRenderQueue.h>
#include <OgreVertexIndexData.h>

#include <cstring>
#include <utility>

namespace Varn
{
namespace
{
const Ogre::HardwareBuffer::Usage kUsage = Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE;

const Ogre::LightList& NoLights()
{
    static const Ogre::LightList lights;
    return lights;
}

Ogre::MaterialPtr FindMaterial(uint32_t id)
{
    const char* name = IdString::LookupName(id);
    if (name == nullptr)
        return Ogre::MaterialPtr();
    return Ogre::MaterialManager::getSingleton().getByName(name);
}

// The material of a region: the one its record names, else "error", else
// Ogre's default material, so that a region always has one to draw with.
Ogre::MaterialPtr ResolveMaterial(uint32_t id)
{
    Ogre::MaterialPtr material = FindMaterial(id);
    if (!material)
        material = FindMaterial(IdString("error").GetValue());
    if (!material)
        material = Ogre::MaterialManager::getSingleton().getDefaultSettings();
    if (material)
        material->load();
    return material;
}

// Locks a whole buffer for rewriting; null when it cannot be locked.
void* LockForRewrite(Ogre::HardwareBuffer& buffer)
{
    try
    {
        return buffer.lock(Ogre::HardwareBuffer::HBL_DISCARD);
    }
    catch (const Ogre::Exception&)
    {
        return nullptr;
    }
}

// True when [start, start + count) lies inside a buffer of capacity elements.
bool InRange(uint64_t start, uint64_t count, uint64_t capacity)
{
    return start <= capacity && count <= capacity - start;
}

void CopyRange(Ogre::HardwareBuffer& destination, Ogre::HardwareBuffer& source, size_t offset, size_t length)
{
    if (length == 0)
        return;
    const void* from = source.lock(offset, length, Ogre::HardwareBuffer::HBL_READ_ONLY);
    void* to = destination.lock(offset, length, Ogre::HardwareBuffer::HBL_DISCARD);
    if (from != nullptr && to != nullptr)
        std::memcpy(to, from, length);
    destination.unlock();
    source.unlock();
}
} // namespace

RegionDynamicRenderable::RegionDynamicRenderable(DynamicRenderable* parent) : m_parent(parent)
{
    ownsRenderData = true;
}

RegionDynamicRenderable::~RegionDynamicRenderable() = default;

void RegionDynamicRenderable::CreateRenderData(Ogre::VertexDeclaration* declaration,
                                               Ogre::VertexBufferBinding* binding)
{
    // The declaration and binding stay the parent's: the data objects do not
    // delete them.
    delete vertexData;
    delete indexData;
    vertexData = new Ogre::VertexData(declaration, binding);
    indexData = new Ogre::IndexData();
}

void RegionDynamicRenderable::getRenderOperation(Ogre::RenderOperation& op)
{
    const SimpleRenderable::RenderOperation simple = GetRenderOperation();
    op.vertexData = simple.vertexData;
    op.operationType = static_cast<Ogre::RenderOperation::OperationType>(simple.operationType);
    op.indexData = simple.indexData;
    // An index count without a buffer (a capacity of 0 made none) draws unindexed.
    op.useIndexes = simple.useIndexes && simple.indexData->indexBuffer;
    op.srcRenderable = this;
}

void RegionDynamicRenderable::getWorldTransforms(Ogre::Matrix4* xform) const
{
    m_parent->getWorldTransforms(xform);
}

Ogre::Real RegionDynamicRenderable::getSquaredViewDepth(const Ogre::Camera* camera) const
{
    return m_parent->getSquaredViewDepth(camera);
}

const Ogre::LightList& RegionDynamicRenderable::getLights() const
{
    return NoLights();
}

void RegionDynamicRenderable::_updateCustomGpuParameter(
    const Ogre::GpuProgramParameters::AutoConstantEntry& entry, Ogre::GpuProgramParameters* params) const
{
    m_parent->_updateCustomGpuParameter(entry, params);
}

DynamicRenderable::DynamicRenderable() = default;

DynamicRenderable::~DynamicRenderable()
{
    // Regions first: their data objects refer to the declaration and binding.
    m_regions.clear();
    for (uint32_t i = 0; i < STATE_COUNT; ++i)
    {
        for (auto* buffer : {static_cast<Ogre::HardwareBuffer*>(m_vertexBufferVec[i].get()),
                             static_cast<Ogre::HardwareBuffer*>(m_indexBufferVec[i].get())})
        {
            if (buffer != nullptr && buffer->isLocked())
                buffer->unlock();
        }
    }
    m_currentIndexBuffer.reset();
    m_currentVertexBuffer.reset();
    for (uint32_t i = 0; i < STATE_COUNT; ++i)
    {
        m_indexBufferVec[i].reset();
        m_vertexBufferVec[i].reset();
    }
    if (Ogre::HardwareBufferManager* manager = Ogre::HardwareBufferManager::getSingletonPtr())
    {
        if (m_vertexBufferBinding != nullptr)
            manager->destroyVertexBufferBinding(m_vertexBufferBinding);
        if (m_vertexDeclaration != nullptr)
            manager->destroyVertexDeclaration(m_vertexDeclaration);
    }
}

void DynamicRenderable::Initialize(const Ogre::VertexDeclaration& declaration,
                                   Ogre::HardwareIndexBuffer::IndexType indexType, uint64_t vertexCount,
                                   uint64_t indexCount, DynamicRenderableMode mode)
{
    // The capacities hold for the renderable's whole life.
    VARN_CHECK(!m_isInitialized);
    if (m_isInitialized)
        return;
    Ogre::HardwareBufferManager& manager = Ogre::HardwareBufferManager::getSingleton();
    m_vertexDeclaration = manager.createVertexDeclaration();
    m_vertexBufferBinding = manager.createVertexBufferBinding();
    if (&declaration != m_vertexDeclaration)
    {
        for (const Ogre::VertexElement& element : declaration.getElements())
            m_vertexDeclaration->addElement(element.getSource(), element.getOffset(), element.getType(),
                                            element.getSemantic(), element.getIndex());
    }
    const size_t vertexSize = m_vertexDeclaration->getVertexSize(0);
    const uint32_t buffers = mode == DynamicRenderableMode::PER_STATE ? STATE_COUNT : 1;
    for (uint32_t i = 0; i < buffers; ++i)
    {
        m_vertexBufferVec[i] = manager.createVertexBuffer(vertexSize, vertexCount, kUsage, false);
        if (indexCount != 0)
            m_indexBufferVec[i] = manager.createIndexBuffer(indexType, indexCount, kUsage, false);
        if (mode != DynamicRenderableMode::PER_STATE)
            continue;
        m_lockedVertexBuffers[i] = LockForRewrite(*m_vertexBufferVec[i]);
        VARN_CHECK_TEXT(m_lockedVertexBuffers[i] != nullptr, "m_lockedVertexBuffers[ i ] != nullptr",
                        __LINE__);
        if (m_indexBufferVec[i])
        {
            m_lockedIndexBuffers[i] = LockForRewrite(*m_indexBufferVec[i]);
            VARN_CHECK_TEXT(m_lockedIndexBuffers[i] != nullptr, "m_lockedIndexBuffers[ i ] != nullptr",
                            __LINE__);
        }
    }
    m_currentVertexBuffer = m_vertexBufferVec[0];
    m_currentIndexBuffer = m_indexBufferVec[0];
    m_bufferMode = mode;
    m_isInitialized = true;
}

void DynamicRenderable::LockState(uint32_t stateIdx)
{
    if (m_bufferMode != DynamicRenderableMode::PER_STATE)
        return;
    VARN_CHECK_TEXT(m_isInitialized, "m_isInitialized", __LINE__);
    VARN_CHECK(stateIdx < STATE_COUNT);
    if (!m_isInitialized || stateIdx >= STATE_COUNT)
        return;
    Ogre::HardwareVertexBuffer& vertices = *m_vertexBufferVec[stateIdx];
    VARN_CHECK_TEXT(!vertices.isLocked(), "!m_vertexBufferVec[ stateIdx ]->isLocked( )", __LINE__);
    if (!vertices.isLocked())
        m_lockedVertexBuffers[stateIdx] = LockForRewrite(vertices);
    VARN_CHECK_TEXT(m_lockedVertexBuffers[stateIdx] != nullptr,
                    "m_lockedVertexBuffers[ stateIdx ] != nullptr", __LINE__);
    if (m_indexBufferVec[stateIdx])
    {
        Ogre::HardwareIndexBuffer& indices = *m_indexBufferVec[stateIdx];
        VARN_CHECK_TEXT(!indices.isLocked(), "!m_indexBufferVec[ stateIdx ]->isLocked( )", __LINE__);
        if (!indices.isLocked())
            m_lockedIndexBuffers[stateIdx] = LockForRewrite(indices);
        VARN_CHECK_TEXT(m_lockedIndexBuffers[stateIdx] != nullptr,
                        "m_lockedIndexBuffers[ stateIdx ] != nullptr", __LINE__);
    }
}

void DynamicRenderable::SetState(uint32_t stateIdx)
{
    if (m_bufferMode != DynamicRenderableMode::PER_STATE || !m_isInitialized)
        return;
    VARN_CHECK(stateIdx < STATE_COUNT);
    if (stateIdx >= STATE_COUNT)
        return;
    m_currentVertexBuffer = m_vertexBufferVec[stateIdx];
    m_currentIndexBuffer = m_indexBufferVec[stateIdx];
    if (m_currentVertexBuffer->isLocked())
        m_currentVertexBuffer->unlock();
    if (m_currentIndexBuffer && m_currentIndexBuffer->isLocked())
        m_currentIndexBuffer->unlock();
    m_lockedIndexBuffers[stateIdx] = nullptr;
    m_lockedVertexBuffers[stateIdx] = nullptr;
    RebindRegions();
}

void DynamicRenderable::RebindRegions()
{
    for (const auto& region : m_regions)
    {
        region->vertexData->vertexBufferBinding->setBinding(0, m_currentVertexBuffer);
        if (m_currentIndexBuffer)
            region->indexData->indexBuffer = m_currentIndexBuffer;
    }
}

void DynamicRenderable::CopyFromStaging(Ogre::HardwareVertexBufferSharedPtr srcVB,
                                        Ogre::HardwareIndexBufferSharedPtr srcIB, uint64_t vertexStart,
                                        uint64_t vertexCount, uint64_t indexStart, uint64_t indexCount)
{
    CopyDynamicBuffers(m_currentVertexBuffer, m_currentIndexBuffer, std::move(srcVB), std::move(srcIB),
                       vertexStart, vertexCount, indexStart, indexCount);
}

void CopyDynamicBuffers(Ogre::HardwareVertexBufferSharedPtr dstVB, Ogre::HardwareIndexBufferSharedPtr dstIB,
                        Ogre::HardwareVertexBufferSharedPtr srcVB, Ogre::HardwareIndexBufferSharedPtr srcIB,
                        uint64_t vertexStart, uint64_t vertexCount, uint64_t indexStart, uint64_t indexCount)
{
    if (dstVB && srcVB && InRange(vertexStart, vertexCount, dstVB->getNumVertices()) &&
        InRange(vertexStart, vertexCount, srcVB->getNumVertices()))
    {
        const size_t size = dstVB->getVertexSize();
        CopyRange(*dstVB, *srcVB, vertexStart * size, vertexCount * size);
    }
    if (dstIB && srcIB && InRange(indexStart, indexCount, dstIB->getNumIndexes()) &&
        InRange(indexStart, indexCount, srcIB->getNumIndexes()))
    {
        const size_t size = dstIB->getIndexSize();
        CopyRange(*dstIB, *srcIB, indexStart * size, indexCount * size);
    }
}

void DynamicRenderable::ApplyRegions(const Vector<DynamicRenderableRegion>& records)
{
    m_regions.clear();
    if (!m_isInitialized)
        return;
    for (const DynamicRenderableRegion& record : records)
    {
        std::unique_ptr<RegionDynamicRenderable> region(new RegionDynamicRenderable(this));
        region->CreateRenderData(m_vertexDeclaration, m_vertexBufferBinding);
        region->m_material = ResolveMaterial(record.materialId);
        // A range beyond the buffers draws nothing rather than reading past them.
        const uint64_t vertexCapacity = m_currentVertexBuffer->getNumVertices();
        const bool verticesFit = InRange(record.vertexStart, record.vertexCount, vertexCapacity);
        m_vertexBufferBinding->setBinding(0, m_currentVertexBuffer);
        region->vertexData->vertexStart = verticesFit ? record.vertexStart : 0;
        region->vertexData->vertexCount = verticesFit ? record.vertexCount : 0;
        if (m_currentIndexBuffer)
        {
            const bool indicesFit =
                InRange(record.indexStart, record.indexCount, m_currentIndexBuffer->getNumIndexes());
            region->indexData->indexBuffer = m_currentIndexBuffer;
            region->indexData->indexStart = indicesFit ? record.indexStart : 0;
            region->indexData->indexCount = indicesFit ? record.indexCount : 0;
        }
        region->operationType = record.operationType;
        m_regions.push_back(std::move(region));
    }
}

uint8_t DynamicRenderable::GetRegionQueueGroup(const RegionDynamicRenderable& region) const
{
    uint8_t group = m_renderQueueGroup;
    if (group == DEFAULT_QUEUE_GROUP && region.m_material)
    {
        const MaterialValues values = GetMaterialValues(*region.m_material);
        if (values.renderGroupSet)
            group = values.renderGroup;
    }
    return group;
}

void DynamicRenderable::SetSharedCustomParameter(size_t index, const Ogre::Vector4& value)
{
    setCustomParameter(index, value);
    for (const auto& region : m_regions)
        region->setCustomParameter(index, value);
}

void DynamicRenderable::UpdateRenderQueue(Ogre::RenderQueue& queue)
{
    for (const auto& region : m_regions)
    {
        const uint8_t group = GetRegionQueueGroup(*region);
        if (group == HIDDEN_QUEUE_GROUP)
            continue;
        queue.addRenderable(region.get(), group);
    }
}

void* DynamicRenderable::GetLockedVertices(uint32_t stateIdx) const
{
    return stateIdx < STATE_COUNT ? m_lockedVertexBuffers[stateIdx] : nullptr;
}

void* DynamicRenderable::GetLockedIndices(uint32_t stateIdx) const
{
    return stateIdx < STATE_COUNT ? m_lockedIndexBuffers[stateIdx] : nullptr;
}

const Ogre::HardwareVertexBufferSharedPtr& DynamicRenderable::GetVertexBuffer(uint32_t stateIdx) const
{
    static const Ogre::HardwareVertexBufferSharedPtr none;
    return stateIdx < STATE_COUNT ? m_vertexBufferVec[stateIdx] : none;
}

const Ogre::MaterialPtr& DynamicRenderable::getMaterial() const
{
    static const Ogre::MaterialPtr none;
    return m_regions.empty() ? none : m_regions.front()->getMaterial();
}

void DynamicRenderable::getRenderOperation(Ogre::RenderOperation& op)
{
    op.vertexData = nullptr;
    op.indexData = nullptr;
    op.useIndexes = false;
}

Ogre::Real DynamicRenderable::getSquaredViewDepth(const Ogre::Camera*) const
{
    return 0;
}

const Ogre::LightList& DynamicRenderable::getLights() const
{
    return NoLights();
}
} // namespace Varn
