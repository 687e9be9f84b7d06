#pragma once
// The render-thread object behind geometry that the game side rewrites while
// the game runs: hardware vertex and index buffers of a capacity fixed at
// initialisation, and regions, each a sub-range of the buffers drawn with its
// own material and primitive type.
//
// In the per-state mode there is one buffer pair per frame packet index
// (0..2): a packet's pair is locked while the game side fills that packet,
// so the game writes straight into mapped memory, and unlocked and drawn
// from while the render thread works on it. The single-buffer modes keep one
// pair that graphics commands fill by copies from staging buffers.
//
// Every operation runs on the thread that renders.
#include "varn/container/Vector.h"
#include "varn/graphics/DynamicRenderableRegion.h"
#include "varn/graphics/SimpleRenderable.h"

#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreRenderOperation.h>
#include <OgreRenderable.h>

#include <cstdint>
#include <memory>

namespace Ogre
{
class RenderQueue;
class VertexData;
class IndexData;
} // namespace Ogre

namespace Varn
{
class DynamicRenderable;

// One region of a dynamic renderable: it draws with its own vertex and index
// data objects (the simple renderable's, owned) over the parent's shared
// declaration, binding and buffers, and shares the parent's custom shader
// parameters and world transform (read from the parent whenever it is drawn,
// so nothing needs copying). Ogre's render queue draws it as Ogre's
// renderable.
class RegionDynamicRenderable : public Ogre::Renderable, public SimpleRenderable
{
public:
    explicit RegionDynamicRenderable(DynamicRenderable* parent);
    ~RegionDynamicRenderable() override;
    RegionDynamicRenderable(const RegionDynamicRenderable&) = delete;
    RegionDynamicRenderable& operator=(const RegionDynamicRenderable&) = delete;

    void CreateRenderData(Ogre::VertexDeclaration* declaration, Ogre::VertexBufferBinding* binding);

    const Ogre::MaterialPtr& getMaterial() const override { return m_material; }
    void getRenderOperation(Ogre::RenderOperation& op) override;
    void getWorldTransforms(Ogre::Matrix4* xform) const override;
    Ogre::Real getSquaredViewDepth(const Ogre::Camera* camera) const override;
    const Ogre::LightList& getLights() const override;
    void _updateCustomGpuParameter(const Ogre::GpuProgramParameters::AutoConstantEntry& entry,
                                   Ogre::GpuProgramParameters* params) const override;

    Ogre::VertexData* GetVertexData() const { return vertexData; }
    Ogre::IndexData* GetIndexData() const { return indexData; }
    Ogre::RenderOperation::OperationType GetOperationType() const
    {
        return static_cast<Ogre::RenderOperation::OperationType>(operationType);
    }

private:
    friend class DynamicRenderable;

    DynamicRenderable* m_parent;
    Ogre::MaterialPtr m_material;
};

class DynamicRenderable : public Ogre::Renderable
{
public:
    static constexpr uint32_t STATE_COUNT = 3;
    // The render queue group that follows the material's own group.
    static constexpr uint8_t DEFAULT_QUEUE_GROUP = 50;
    // A group that is never queued.
    static constexpr uint8_t HIDDEN_QUEUE_GROUP = 255;

    DynamicRenderable();
    ~DynamicRenderable() override;
    DynamicRenderable(const DynamicRenderable&) = delete;
    DynamicRenderable& operator=(const DynamicRenderable&) = delete;

    // Creates the buffers; an index count of 0 makes none for indices. In the
    // per-state mode all three pairs are locked afterwards and packet 0's
    // pair is current.
    void Initialize(const Ogre::VertexDeclaration& declaration,
                    Ogre::HardwareIndexBuffer::IndexType indexType, uint64_t vertexCount, uint64_t indexCount,
                    DynamicRenderableMode mode);
    // Per-state mode only: locks packet stateIdx's pair again for the game
    // side, before the packet goes back to the free queue.
    void LockState(uint32_t stateIdx);
    // Per-state mode only: makes packet stateIdx's pair current, unlocks it
    // and rebinds the regions.
    void SetState(uint32_t stateIdx);
    void RebindRegions();
    void CopyFromStaging(Ogre::HardwareVertexBufferSharedPtr srcVB, Ogre::HardwareIndexBufferSharedPtr srcIB,
                         uint64_t vertexStart, uint64_t vertexCount, uint64_t indexStart,
                         uint64_t indexCount);
    // Rebuilds the regions from the records, on the current buffers.
    void ApplyRegions(const Vector<DynamicRenderableRegion>& records);
    // Queues the regions, never the renderable itself: a region whose group
    // byte is the default goes to its material's group when the material
    // sets one; the hidden group is not queued.
    void UpdateRenderQueue(Ogre::RenderQueue& queue);
    // The group a region is queued under, as UpdateRenderQueue decides it.
    uint8_t GetRegionQueueGroup(const RegionDynamicRenderable& region) const;
    // Sets the custom shader parameter on the renderable and its regions,
    // which the draws read it from.
    void SetSharedCustomParameter(size_t index, const Ogre::Vector4& value);

    bool IsInitialized() const { return m_isInitialized; }
    DynamicRenderableMode GetBufferMode() const { return m_bufferMode; }
    // The write pointers of one packet's locked pair; null while unlocked or
    // after a lock failed.
    void* GetLockedVertices(uint32_t stateIdx) const;
    void* GetLockedIndices(uint32_t stateIdx) const;
    const Ogre::HardwareVertexBufferSharedPtr& GetCurrentVertexBuffer() const
    {
        return m_currentVertexBuffer;
    }
    const Ogre::HardwareIndexBufferSharedPtr& GetCurrentIndexBuffer() const { return m_currentIndexBuffer; }
    const Ogre::HardwareVertexBufferSharedPtr& GetVertexBuffer(uint32_t stateIdx) const;
    const Vector<std::unique_ptr<RegionDynamicRenderable>>& GetRegions() const { return m_regions; }

    void SetWorldTransform(const Ogre::Matrix4& transform) { m_worldTransform = transform; }
    const Ogre::Matrix4& GetWorldTransform() const { return m_worldTransform; }
    uint8_t GetRenderQueueGroup() const { return m_renderQueueGroup; }
    void SetRenderQueueGroup(uint8_t group) { m_renderQueueGroup = group; }

    // The renderable itself is never drawn; these answer for its regions.
    const Ogre::MaterialPtr& getMaterial() const override;
    void getRenderOperation(Ogre::RenderOperation& op) override;
    void getWorldTransforms(Ogre::Matrix4* xform) const override { *xform = m_worldTransform; }
    Ogre::Real getSquaredViewDepth(const Ogre::Camera* camera) const override;
    const Ogre::LightList& getLights() const override;

private:
    friend class RegionDynamicRenderable;

    void* m_lockedVertexBuffers[STATE_COUNT] = {};
    void* m_lockedIndexBuffers[STATE_COUNT] = {};
    Ogre::VertexDeclaration* m_vertexDeclaration = nullptr;
    Ogre::VertexBufferBinding* m_vertexBufferBinding = nullptr;
    Vector<std::unique_ptr<RegionDynamicRenderable>> m_regions;
    Ogre::HardwareVertexBufferSharedPtr m_vertexBufferVec[STATE_COUNT];
    Ogre::HardwareIndexBufferSharedPtr m_indexBufferVec[STATE_COUNT];
    Ogre::HardwareVertexBufferSharedPtr m_currentVertexBuffer;
    Ogre::HardwareIndexBufferSharedPtr m_currentIndexBuffer;
    bool m_isInitialized = false;
    DynamicRenderableMode m_bufferMode = DynamicRenderableMode::PER_STATE;
    uint8_t m_renderQueueGroup = DEFAULT_QUEUE_GROUP;
    Ogre::Matrix4 m_worldTransform = Ogre::Matrix4::IDENTITY;
};

// Copies a range of vertices (and, when the destination has an index buffer,
// of indices) from source buffers into destination buffers of the same
// layout. Ranges outside either buffer copy nothing.
void CopyDynamicBuffers(Ogre::HardwareVertexBufferSharedPtr dstVB, Ogre::HardwareIndexBufferSharedPtr dstIB,
                        Ogre::HardwareVertexBufferSharedPtr srcVB, Ogre::HardwareIndexBufferSharedPtr srcIB,
                        uint64_t vertexStart, uint64_t vertexCount, uint64_t indexStart, uint64_t indexCount);
} // namespace Varn
