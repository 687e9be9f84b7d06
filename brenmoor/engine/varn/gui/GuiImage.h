#pragma once
// The textured item: one material on a rectangle the size of its texture
// (from the metadata cache). Textured polylines derive from it and keep its
// material handling, replacing only the geometry.
#include "varn/container/Map.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiItemNoTexture.h"

namespace Varn
{
class GuiImage : public GuiItem
{
public:
    // The definition's material, or "gui/default" when it is not registered
    // (logged as "<name> is not defined."). Without "gui/default" either the
    // image holds no material (logged) and draws nothing.
    GuiImage(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiImage(const GuiImage& other) = default;

    GuiItemPtr Clone() const override;
    void CollectMaterials(Set<IdString>& materials) const override;
    // The texture size from the metadata cache; false while it is unknown.
    bool GetContentSize(Math::Vector2<float>& size) const override;
    // Rewrites the alpha of every vertex only.
    void ApplyAlpha() override;
    void RebuildGeometry() override;

    // False, and nothing changes, for a material the manager does not hold.
    bool SetMaterial(IdString material);
    // Stored, and copied into the first batch when there is one.
    void SetTextureFrame(int32_t frame);
    int32_t GetTextureFrame() const { return m_textureFrame; }
    const IntrusivePtr<Material>& GetMaterial() const { return m_material; }

protected:
    IdString MaterialId() const;

    IntrusivePtr<Material> m_material;
    int32_t m_textureFrame = -1;
};

class GuiPolyline : public GuiImage, public GuiPolylineAbstract
{
public:
    GuiPolyline(const GuiDef& definition, const UtfString& name, GuiScene* scene);
    GuiPolyline(const GuiPolyline& other) = default;

    GuiItemPtr Clone() const override;
    void RebuildGeometry() override;

    bool m_textureStretch = false;
};
} // namespace Varn
