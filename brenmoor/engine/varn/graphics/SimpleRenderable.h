#pragma once
// A render-side renderable that draws one block of procedural geometry: its
// vertex data, index data and primitive type. The data objects are either
// its own (deleted with it) or borrowed from whoever fills them each frame.
#include "varn/graphics/RenderQueue.h"

#include <cstdint>

namespace Ogre
{
class VertexData;
class IndexData;
} // namespace Ogre

namespace Varn
{
class SimpleRenderable : public Renderable
{
public:
    // Ogre's triangle-list operation type, the default primitive.
    static constexpr uint32_t TRIANGLE_LIST = 4;

    SimpleRenderable() = default;
    explicit SimpleRenderable(uint8_t typeIndex) : Renderable(typeIndex) {}
    // Deletes the vertex and index data when they are the renderable's own.
    ~SimpleRenderable() override;

    struct RenderOperation
    {
        Ogre::VertexData* vertexData = nullptr;
        uint32_t operationType = TRIANGLE_LIST;
        Ogre::IndexData* indexData = nullptr;
        // Set when index data exist and hold at least one index.
        bool useIndexes = false;
    };
    RenderOperation GetRenderOperation() const;

    Ogre::VertexData* vertexData = nullptr;
    Ogre::IndexData* indexData = nullptr;
    uint32_t operationType = TRIANGLE_LIST;
    bool ownsRenderData = false;
};
} // namespace Varn
