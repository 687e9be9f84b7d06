#include "varn/gui/GuiImage.h"
#include "varn/container/Map.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"

namespace Varn
{
namespace
{
IntrusivePtr<Material> AsMaterial(const IntrusivePtr<Resource>& resource)
{
    // Every resource of the material manager is a Material.
    return IntrusivePtr<Material>(static_cast<Material*>(resource.get()));
}
} // namespace

GuiImage::GuiImage(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItem(definition, name, scene)
{
    MaterialManager* manager = MaterialManager::GetInstance();
    const auto* image = dynamic_cast<const GuiImageDef*>(&definition);
    if (manager != nullptr && image != nullptr)
        m_material = manager->FindMaterial(image->m_materialId.GetValue());
    if (m_material)
        return;
    GuiUtils::LogOptional((image != nullptr ? image->m_material : UtfString()) + " is not defined.",
                          VARN_SOURCE, __LINE__);
    if (manager != nullptr)
        m_material = AsMaterial(manager->LoadAsync(IdString("gui/default").GetValue()));
    if (!m_material)
        Log(("Error: GUI material gui/default is missing: " + m_name + " draws nothing").c_str(), VARN_SOURCE,
            __LINE__);
}

GuiItemPtr GuiImage::Clone() const
{
    return MakeUnique<GuiImage>(*this);
}

IdString GuiImage::MaterialId() const
{
    return m_material ? IdString(m_material->GetHandle()) : IdString();
}

void GuiImage::CollectMaterials(Set<IdString>& materials) const
{
    if (m_material)
        materials.insert(IdString(m_material->GetName()));
}

bool GuiImage::GetContentSize(Math::Vector2<float>& size) const
{
    GuiManager* manager = GuiManager::Instance();
    return m_material && manager != nullptr && manager->GetMetaCache().GetSize(MaterialId(), size);
}

void GuiImage::ApplyAlpha()
{
    const float alpha = GetAlpha();
    for (GuiRenderBatch& batch : m_batches)
        for (GuiVertex& vertex : batch.m_vertices)
            vertex.a = alpha;
}

void GuiImage::RebuildGeometry()
{
    Math::Vector2<float> size;
    const bool sized = GetContentSize(size);
    if (GuiRenderBatch* batch = GuiGeometry::WriteContent(m_batches, m_bounds, m_size,
                                                          sized ? &size : nullptr, m_color, GetAlpha()))
    {
        batch->m_frame = m_textureFrame;
        batch->SetMaterial(m_material);
    }
}

bool GuiImage::SetMaterial(IdString material)
{
    MaterialManager* manager = MaterialManager::GetInstance();
    IntrusivePtr<Material> found = manager != nullptr ? manager->FindMaterial(material.GetValue()) : nullptr;
    if (!found)
        return false;
    m_material = found;
    RebuildGeometry();
    UpdateTransform();
    return true;
}

void GuiImage::SetTextureFrame(int32_t frame)
{
    if (!m_batches.empty())
        m_batches.front().m_frame = frame;
    m_textureFrame = frame;
}

namespace
{
const GuiPolylineDefAbstract& TexturedPolylineData(const GuiDef& definition)
{
    static const GuiPolylineDef none("");
    const auto* polyline = dynamic_cast<const GuiPolylineDef*>(&definition);
    return polyline != nullptr ? static_cast<const GuiPolylineDefAbstract&>(*polyline) : none;
}
} // namespace

GuiPolyline::GuiPolyline(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiImage(definition, name, scene), GuiPolylineAbstract(TexturedPolylineData(definition))
{
    if (const auto* polyline = dynamic_cast<const GuiPolylineDef*>(&definition))
        m_textureStretch = polyline->m_textureStretch;
}

GuiItemPtr GuiPolyline::Clone() const
{
    return MakeUnique<GuiPolyline>(*this);
}

void GuiPolyline::RebuildGeometry()
{
    BuildLine(m_name, m_batches, m_material, LineStyle{m_color, GetAlpha(), true, m_textureStretch}, m_bounds,
              m_size);
}
} // namespace Varn
