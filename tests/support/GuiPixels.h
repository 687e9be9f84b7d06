#pragma once
// GUI geometry of the picture tests: the projection of GUI pixels (y down,
// from the top left) onto a target of a given size, and a rectangle of one
// colour drawn with a material's pass.
#include "varn/gui/GuiRenderBatch.h"
#include "varn/gui/GuiSceneState.h"

#include <OgreColourValue.h>

#include <cstdint>

namespace VarnTest
{
inline Varn::GuiMatrix4 GuiPixelProjection(float width, float height)
{
    Varn::GuiMatrix4 projection;
    projection.m[0][0] = 2.0f / width;
    projection.m[0][3] = -1.0f;
    projection.m[1][1] = -2.0f / height;
    projection.m[1][3] = 1.0f;
    return projection;
}

inline Varn::GuiRenderBatch GuiRectangle(Varn::GuiPassHandle pass, float left, float top, float right,
                                         float bottom, const Ogre::ColourValue& colour)
{
    Varn::GuiRenderBatch batch;
    batch.m_pass = pass;
    const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (const auto& corner : corners)
    {
        Varn::GuiVertex vertex;
        vertex.x = corner[0];
        vertex.y = corner[1];
        vertex.r = colour.r;
        vertex.g = colour.g;
        vertex.b = colour.b;
        vertex.a = colour.a;
        batch.m_vertices.push_back(vertex);
    }
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        batch.m_indices.push_back(index);
    return batch;
}
} // namespace VarnTest
