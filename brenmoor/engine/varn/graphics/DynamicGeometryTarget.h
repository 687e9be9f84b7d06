#pragma once
// The game-side face of a dynamic renderable that producers of changing
// geometry write into: fixed capacities, one write per hand-over, then the
// regions to draw. The dynamic renderable proxy implements it.
#include "varn/graphics/DynamicRenderableRegion.h"

#include <OgreHardwareIndexBuffer.h>

#include <cstdint>

namespace Ogre
{
class VertexDeclaration;
}

namespace Varn
{
class DynamicGeometryTarget
{
public:
    virtual ~DynamicGeometryTarget() = default;

    virtual uint64_t GetVertexCount() const = 0;
    virtual uint64_t GetIndexCount() const = 0;
    virtual Ogre::HardwareIndexBuffer::IndexType GetIndexType() const = 0;
    virtual const Ogre::VertexDeclaration& GetVertexDeclaration() const = 0;

    // Drops the regions of the packet being filled.
    virtual void Clear() = 0;
    // The start of the vertex and index memory of the packet being filled;
    // false (and nothing to write through) when it is not available.
    virtual bool GetWriteBuffers(void*& vertices, void*& indices) = 0;
    // Ends the write that GetWriteBuffers began.
    virtual void Unlock() = 0;
    virtual void AddRegion(const DynamicRenderableRegion& region) = 0;
};
} // namespace Varn
