#include "varn/graphics/SimpleRenderable.h"

#include <OgreVertexIndexData.h>

namespace Varn
{
SimpleRenderable::~SimpleRenderable()
{
    if (!ownsRenderData)
        return;
    delete vertexData;
    delete indexData;
}

SimpleRenderable::RenderOperation SimpleRenderable::GetRenderOperation() const
{
    RenderOperation op;
    op.vertexData = vertexData;
    op.operationType = operationType;
    op.indexData = indexData;
    op.useIndexes = indexData != nullptr && indexData->indexCount != 0;
    return op;
}
} // namespace Varn
