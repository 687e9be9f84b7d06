#pragma once
// The game-side face of a dynamic renderable: producers of changing geometry
// write vertices and indices through it once per frame packet and describe
// what to draw as regions; Sync hands the frame over to the render thread in
// a copy command of the packet being filled. The proxy makes its render-side
// renderable through graphics commands and has it removed when it dies.
//
// Used only by the thread that fills the packets, between beginning and
// finishing one (GraphicsProxyManager).
#include "varn/container/Vector.h"
#include "varn/graphics/DynamicGeometryTarget.h"
#include "varn/graphics/DynamicRenderableRegion.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/graphics/RenderableProxy.h"

#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>

#include <cstdint>

namespace Varn
{
class DynamicRenderable;
class GraphicsProxyManager;

class DynamicRenderableProxy : public RenderableProxy, public DynamicGeometryTarget
{
public:
    // Makes the render-side renderable and queues its addition.
    explicit DynamicRenderableProxy(GraphicsProxyManager* owner);
    // Queues the removal of the render-side renderable.
    ~DynamicRenderableProxy() override;

    // Sets the layout and capacities, makes the staging buffers and queues
    // the renderable's initialisation. The indexed form needs indices.
    void Initialize(const Ogre::VertexDeclaration& declaration,
                    Ogre::HardwareIndexBuffer::IndexType indexType, uint64_t vertexCount, uint64_t indexCount,
                    DynamicRenderableMode mode);
    void Initialize(const Ogre::VertexDeclaration& declaration, uint64_t vertexCount,
                    DynamicRenderableMode mode);

    // DynamicGeometryTarget. The write pointers are those of the packet
    // being filled: in the per-state mode, once the renderable is
    // initialised, the renderable's locked buffers of that packet; else the
    // staging buffers. The index pointer is left alone without indices.
    bool GetWriteBuffers(void*& vertices, void*& indices) override;
    void Unlock() override;
    void Clear() override;
    void AddRegion(const DynamicRenderableRegion& region) override;
    uint64_t GetVertexCount() const override { return m_vertexCount; }
    uint64_t GetIndexCount() const override { return m_indexCount; }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override { return m_indexType; }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return m_vertexDeclaration; }

    // Hands the frame over when something changed since the last hand-over.
    void Sync() override;

    DynamicRenderable* GetRenderable() const noexcept { return m_renderable; }
    DynamicRenderableMode GetBufferMode() const noexcept { return m_bufferMode; }
    const Vector<DynamicRenderableRegion>& GetRegions() const noexcept { return m_regions; }
    bool IsDirty() const noexcept { return m_isDirty; }
    const Ogre::HardwareVertexBufferSharedPtr& GetStagingVertexBuffer() const
    {
        return m_stagingVertexBuffer;
    }
    const Ogre::HardwareIndexBufferSharedPtr& GetStagingIndexBuffer() const { return m_stagingIndexBuffer; }

private:
    void CreateStagingVertexBuffer();
    void CreateStagingIndexBuffer();
    // Whether the game side writes straight into the renderable's buffers.
    bool WritesInPlace() const;

    GraphicsProxyManager& m_owner;
    DynamicRenderable* m_renderable = nullptr;
    Vector<DynamicRenderableRegion> m_regions;
    Ogre::VertexDeclaration m_vertexDeclaration;
    Ogre::HardwareVertexBufferSharedPtr m_stagingVertexBuffer;
    Ogre::HardwareIndexBufferSharedPtr m_stagingIndexBuffer;
    Ogre::HardwareIndexBuffer::IndexType m_indexType = Ogre::HardwareIndexBuffer::IT_16BIT;
    uint64_t m_vertexCount = 0;
    uint64_t m_indexCount = 0;
    DynamicRenderableMode m_bufferMode = DynamicRenderableMode::PER_STATE;
    bool m_isDirty = true;
    // This frame's geometry went through the staging buffers.
    bool m_wroteStaging = false;
};

// Initialises the renderable with a copy of the proxy's layout and capacities.
class InitDynamicRenderableGraphicsCmd : public GraphicsCmd
{
public:
    InitDynamicRenderableGraphicsCmd(const Ogre::VertexDeclaration& declaration,
                                     Ogre::HardwareIndexBuffer::IndexType indexType,
                                     DynamicRenderable* renderable, uint64_t vertexCount, uint64_t indexCount,
                                     DynamicRenderableMode mode);
    void Execute(GraphicsScene& scene) override;

private:
    Ogre::VertexDeclaration m_declaration;
    Ogre::HardwareIndexBuffer::IndexType m_indexType;
    DynamicRenderable* m_renderable;
    uint64_t m_vertexCount;
    uint64_t m_indexCount;
    DynamicRenderableMode m_mode;
};

// One frame of a dynamic renderable: the staging buffers that hold its
// geometry (or none) and the regions to draw from now on.
class CopyBuffersGraphicsCmd : public GraphicsCmd
{
public:
    CopyBuffersGraphicsCmd(DynamicRenderable* renderable, Ogre::HardwareVertexBufferSharedPtr vertices,
                           Ogre::HardwareIndexBufferSharedPtr indices,
                           const Vector<DynamicRenderableRegion>& regions, uint32_t stateIdx);
    void Execute(GraphicsScene& scene) override;

    const Ogre::HardwareVertexBufferSharedPtr& GetVertexBuffer() const { return m_vertices; }
    const Ogre::HardwareIndexBufferSharedPtr& GetIndexBuffer() const { return m_indices; }
    const Vector<DynamicRenderableRegion>& GetRegions() const { return m_regions; }

private:
    DynamicRenderable* m_renderable;
    Ogre::HardwareVertexBufferSharedPtr m_vertices;
    Ogre::HardwareIndexBufferSharedPtr m_indices;
    Vector<DynamicRenderableRegion> m_regions;
    // The packet the command travels in.
    uint32_t m_stateIdx;
};

// The layout the game's overlays write: position, normal and diffuse colour,
// four floats each (48-byte vertices).
void BuildDefaultDynamicDeclaration(Ogre::VertexDeclaration& declaration);

// A proxy of 100,000 vertices and indices in the single-buffer mode that
// starts empty, with the default layout. Its indices are 32 bits wide: with
// 16 bits the vertices past 65,536 could not be addressed.
DynamicRenderableProxy* CreateDefaultDynamicRenderableProxy(Entity entity, GraphicsProxyManager& manager);
} // namespace Varn
