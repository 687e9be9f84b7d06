#pragma once
// Items drawn in flat colour: the base that holds one of the two built-in
// untextured materials ("gui/no_texture", or "gui/stencil_no_texture" when
// the item draws into the stencil buffer), the rectangle (quad) and the
// untextured polyline; and the point data that both polyline kinds share,
// with the line geometry (mitred joins, flat ends).
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/math/Vector.h"

namespace Varn
{
class GuiItemNoTexture : public GuiItem
{
public:
    // A definition of another kind draws in the normal mode.
    GuiItemNoTexture(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiItemNoTexture(const GuiItemNoTexture& other) = default;

    void CollectMaterials(Set<IdString>& materials) const override;

    // Takes the built-in material of the mode. A data set without it is
    // logged, and the item then draws nothing.
    void UpdateMaterial();
    // A different mode takes its material and rebuilds the geometry.
    void SetMaterialMode(GuiMaterialMode mode);
    GuiMaterialMode GetMaterialMode() const { return m_materialMode; }
    const IntrusivePtr<Material>& GetMaterial() const { return m_material; }

protected:
    IntrusivePtr<Material> m_material;
    GuiMaterialMode m_materialMode;
};

class GuiQuad : public GuiItemNoTexture
{
public:
    GuiQuad(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiQuad(const GuiQuad& other) = default;

    GuiItemPtr Clone() const override;
    // The size, always.
    bool GetContentSize(Math::Vector2<float>& size) const override;
    // Four corners of the size with the item colour. A size that is not a
    // finite number draws as 0.
    void RebuildGeometry() override;
};

// The points of a polyline (local units) and the width of its line.
class GuiPolylineAbstract
{
public:
    // More points than 16-bit indices can address in one batch.
    static constexpr size_t MAX_POINTS = 32768;

    explicit GuiPolylineAbstract(const GuiPolylineDefAbstract& definition);

    Vector<Math::Vector2<float>> m_points;
    float m_width;

protected:
    // Rebuilds the one batch of a polyline into batches: nothing for fewer
    // than two points (bounds and size stay), lines for an untextured
    // width of exactly 1, triangles otherwise; textured polylines run the
    // texture along the line. Points or a width that are not finite, or
    // too many points, draw nothing (logged).
    struct LineStyle
    {
        const float* rgb;
        float alpha;
        bool textured;
        bool stretch;
    };
    void BuildLine(const UtfString& name, SmallVector<GuiRenderBatch, 1>& batches,
                   const IntrusivePtr<Material>& material, const LineStyle& style, float* bounds,
                   Math::Vector2<float>& size) const;
};

class GuiPolylineNoTexture : public GuiItemNoTexture, public GuiPolylineAbstract
{
public:
    GuiPolylineNoTexture(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiPolylineNoTexture(const GuiPolylineNoTexture& other) = default;

    GuiItemPtr Clone() const override;
    void RebuildGeometry() override;
};

namespace GuiGeometry
{
// Makes the batch list hold exactly one batch (the first one is kept).
GuiRenderBatch& SingleBatch(SmallVector<GuiRenderBatch, 1>& batches);
// The four corners (0, 0), (w, 0), (w, h), (0, h) with texture coordinates
// (0, 0) to (1, 1) and one colour; indices 1, 0, 2, 2, 0, 3.
void WriteRectangle(GuiRenderBatch& batch, float width, float height, const float* rgb, float alpha);
void SetBounds(float* bounds, float x0, float y0, float x1, float y1);
// The geometry of a kind drawn at its content's size: with a size, one
// rectangle batch of it (returned) and the item's bounds and size to match;
// without one (null), empty bounds, size 0, the batches as they are, and
// null is returned.
GuiRenderBatch* WriteContent(SmallVector<GuiRenderBatch, 1>& batches, float* bounds,
                             Math::Vector2<float>& itemSize, const Math::Vector2<float>* size,
                             const float* rgb, float alpha);
} // namespace GuiGeometry
} // namespace Varn
