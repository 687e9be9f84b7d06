#pragma once
// One draw call of a GUI item: its material, the pass it draws with, its
// vertices and 16-bit indices, bounds, primitive type, text style and
// texture frame. The item kinds fill batches; the scene state copies them for
// the render thread.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiTextStyleDef.h"

#include <cstdint>

namespace Varn
{
// Position x, y; colour red, green, blue, alpha; texture u, v.
struct GuiVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// Empty bounds: no content yet.
constexpr float GUI_EMPTY_BOUNDS_MIN = 3.4028235e38f;
constexpr float GUI_EMPTY_BOUNDS_MAX = -11111.0f;

// Ogre's operation types that GUI batches use.
constexpr int32_t GUI_PRIMITIVE_LINE_LIST = 2;
constexpr int32_t GUI_PRIMITIVE_TRIANGLE_LIST = 4;

class GuiRenderBatch
{
public:
    using Vertices = SmallVector<GuiVertex, 4>;
    using Indices = SmallVector<uint16_t, 8>;

    // No material, empty lists and bounds, triangles, no style, frame -1.
    GuiRenderBatch();

    // Holds the material and caches its pass from the material's published
    // snapshot; asks for the material's load when it has none yet (the pass
    // is then taken by a later SetMaterial). Null clears both.
    void SetMaterial(const IntrusivePtr<Material>& material);

    IntrusivePtr<Material> m_material;
    GuiPassHandle m_pass = nullptr;
    Vertices m_vertices;
    Indices m_indices;
    float m_bounds[4];
    int32_t m_primitiveType = GUI_PRIMITIVE_TRIANGLE_LIST;
    IntrusivePtr<GuiTextStyleDef> m_textStyle;
    int32_t m_frame = -1;
};
} // namespace Varn
