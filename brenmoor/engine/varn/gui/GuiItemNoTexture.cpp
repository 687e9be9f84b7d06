#include "varn/gui/GuiItemNoTexture.h"
#include "varn/container/Map.h"

#include "varn/base/Errors.h"

#include <cmath>

namespace Varn
{
namespace
{
constexpr float EPSILON = 1.1920929e-7f;
constexpr float FLOAT_MAX = 3.4028235e38f;

using Point = Math::Vector2<float>;

Point Normalised(const Point& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > EPSILON ? Point(v.x / length, v.y / length) : v;
}

Point Perpendicular(const Point& d)
{
    return Point(-d.y, d.x);
}

GuiVertex MakeVertex(const Point& p, const float* rgb, float alpha, float u, float v)
{
    GuiVertex vertex;
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.r = rgb[0];
    vertex.g = rgb[1];
    vertex.b = rgb[2];
    vertex.a = alpha;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

IntrusivePtr<Material> LoadBuiltIn(GuiMaterialMode mode)
{
    IntrusivePtr<Material> material;
    if (MaterialManager* manager = MaterialManager::GetInstance())
    {
        IntrusivePtr<Resource> resource = manager->LoadAsync(GuiNoTextureMaterial(mode).GetValue());
        material = IntrusivePtr<Material>(static_cast<Material*>(resource.get()));
    }
    return material;
}
} // namespace

namespace GuiGeometry
{
GuiRenderBatch& SingleBatch(SmallVector<GuiRenderBatch, 1>& batches)
{
    if (batches.empty())
        batches.emplace_back();
    else if (batches.size() > 1)
        batches.erase(batches.begin() + 1, batches.end());
    return batches.front();
}

GuiRenderBatch* WriteContent(SmallVector<GuiRenderBatch, 1>& batches, float* bounds,
                             Math::Vector2<float>& itemSize, const Math::Vector2<float>* size,
                             const float* rgb, float alpha)
{
    if (size == nullptr)
    {
        SetBounds(bounds, GUI_EMPTY_BOUNDS_MIN, GUI_EMPTY_BOUNDS_MIN, GUI_EMPTY_BOUNDS_MAX,
                  GUI_EMPTY_BOUNDS_MAX);
        itemSize = Math::Vector2<float>(0.0f, 0.0f);
        return nullptr;
    }
    GuiRenderBatch& batch = SingleBatch(batches);
    WriteRectangle(batch, size->x, size->y, rgb, alpha);
    SetBounds(batch.m_bounds, 0.0f, 0.0f, size->x, size->y);
    SetBounds(bounds, 0.0f, 0.0f, size->x, size->y);
    itemSize = *size;
    return &batch;
}

void WriteRectangle(GuiRenderBatch& batch, float width, float height, const float* rgb, float alpha)
{
    batch.m_vertices.resize(4);
    batch.m_indices.resize(6);
    batch.m_vertices[0] = MakeVertex(Point(0.0f, 0.0f), rgb, alpha, 0.0f, 0.0f);
    batch.m_vertices[1] = MakeVertex(Point(width, 0.0f), rgb, alpha, 1.0f, 0.0f);
    batch.m_vertices[2] = MakeVertex(Point(width, height), rgb, alpha, 1.0f, 1.0f);
    batch.m_vertices[3] = MakeVertex(Point(0.0f, height), rgb, alpha, 0.0f, 1.0f);
    const uint16_t indices[6] = {1, 0, 2, 2, 0, 3};
    for (int i = 0; i < 6; ++i)
        batch.m_indices[i] = indices[i];
}

void SetBounds(float* bounds, float x0, float y0, float x1, float y1)
{
    bounds[0] = x0;
    bounds[1] = y0;
    bounds[2] = x1;
    bounds[3] = y1;
}
} // namespace GuiGeometry

GuiItemNoTexture::GuiItemNoTexture(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItem(definition, name, scene), m_materialMode(GUI_MATERIAL_MODE_NORMAL)
{
    if (const auto* untextured = dynamic_cast<const GuiItemNoTextureDef*>(&definition))
        m_materialMode = untextured->m_materialMode;
    UpdateMaterial();
}

void GuiItemNoTexture::CollectMaterials(Set<IdString>& materials) const
{
    if (m_material)
        materials.insert(IdString(m_material->GetName()));
}

void GuiItemNoTexture::UpdateMaterial()
{
    m_material = LoadBuiltIn(m_materialMode);
    if (!m_material)
        Log(("Error: GUI material " + GuiNoTextureMaterialName(m_materialMode) + " is missing: " + m_name +
             " draws nothing")
                .c_str(),
            VARN_SOURCE, __LINE__);
}

void GuiItemNoTexture::SetMaterialMode(GuiMaterialMode mode)
{
    if (mode == m_materialMode)
        return;
    m_materialMode = mode;
    UpdateMaterial();
    RebuildGeometry();
}

GuiQuad::GuiQuad(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItemNoTexture(definition, name, scene)
{
    if (const auto* quad = dynamic_cast<const GuiQuadDef*>(&definition))
        m_size = Math::Vector2<float>(quad->m_size[0], quad->m_size[1]);
}

GuiItemPtr GuiQuad::Clone() const
{
    return MakeUnique<GuiQuad>(*this);
}

bool GuiQuad::GetContentSize(Math::Vector2<float>& size) const
{
    size = m_size;
    return true;
}

void GuiQuad::RebuildGeometry()
{
    // A size from a file may be out of the float range.
    const float width = std::isfinite(m_size.x) ? m_size.x : 0.0f;
    const float height = std::isfinite(m_size.y) ? m_size.y : 0.0f;
    GuiRenderBatch& batch = GuiGeometry::SingleBatch(m_batches);
    batch.SetMaterial(m_material);
    GuiGeometry::WriteRectangle(batch, width, height, m_color, GetAlpha());
    GuiGeometry::SetBounds(m_bounds, 0.0f, 0.0f, width, height);
}

GuiPolylineAbstract::GuiPolylineAbstract(const GuiPolylineDefAbstract& definition)
    : m_width(definition.m_width)
{
    m_points.reserve(definition.m_points.size());
    for (const GuiPoint& point : definition.m_points)
        m_points.emplace_back(point.x, point.y);
}

void GuiPolylineAbstract::BuildLine(const UtfString& name, SmallVector<GuiRenderBatch, 1>& batches,
                                    const IntrusivePtr<Material>& material, const LineStyle& style,
                                    float* bounds, Math::Vector2<float>& size) const
{
    batches.clear();
    const size_t n = m_points.size();
    if (n < 2)
        return;
    bool finite = std::isfinite(m_width);
    for (const Point& p : m_points)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    if (!finite || n > MAX_POINTS)
    {
        GuiUtils::LogOptional("Error: polyline " + name +
                                  (finite ? " has more points than one batch holds"
                                          : " has a point or width that is not a finite number") +
                                  ": it draws nothing",
                              VARN_SOURCE, __LINE__);
        return;
    }
    batches.emplace_back();
    GuiRenderBatch& batch = batches.back();
    batch.SetMaterial(material);
    GuiGeometry::SetBounds(bounds, FLOAT_MAX, FLOAT_MAX, GUI_EMPTY_BOUNDS_MAX, GUI_EMPTY_BOUNDS_MAX);
    Point minimum(FLOAT_MAX, FLOAT_MAX);
    Point maximum(-FLOAT_MAX, -FLOAT_MAX);
    auto widen = [&](const Point& p)
    {
        minimum = Point(std::min(minimum.x, p.x), std::min(minimum.y, p.y));
        maximum = Point(std::max(maximum.x, p.x), std::max(maximum.y, p.y));
    };

    const float w = m_width;
    if (!style.textured && w == 1.0f)
    {
        batch.m_primitiveType = GUI_PRIMITIVE_LINE_LIST;
        for (const Point& p : m_points)
        {
            batch.m_vertices.push_back(MakeVertex(p, style.rgb, style.alpha, 0.0f, 0.0f));
            widen(p);
        }
        for (size_t j = 0; j + 1 < n; ++j)
        {
            batch.m_indices.push_back(static_cast<uint16_t>(j));
            batch.m_indices.push_back(static_cast<uint16_t>(j + 1));
        }
    }
    else
    {
        batch.m_primitiveType = GUI_PRIMITIVE_TRIANGLE_LIST;
        batch.m_vertices.resize(2 * n);
        // A line of width 0 shows nothing; its texture does not advance.
        const float inverseWidth = w != 0.0f ? 1.0f / w : 0.0f;
        const Point stretchEnd(0.0f, -1.0f);
        Point g(0.0f, 0.0f);
        for (size_t i = 0; i < n; ++i)
        {
            const Point& p = m_points[i];
            Point left;
            Point right;
            if (i == 0 || i == n - 1)
            {
                const Point d =
                    i == 0 ? Normalised(m_points[1] - m_points[0]) : Normalised(p - m_points[i - 1]);
                const Point offset = Perpendicular(d) * (w * 0.5f);
                left = p - offset;
                right = p + offset;
            }
            else
            {
                const Point d1 = Normalised(p - m_points[i - 1]);
                const Point d2 = Normalised(m_points[i + 1] - p);
                const Point t = Normalised(d1 + d2);
                const Point m = Normalised(Point(-t.y, t.x));
                const Point side = Perpendicular(d1);
                float length = std::fabs(w / (2.0f * (m.x * side.x + m.y * side.y)));
                if (!(length <= 2.0f * w))
                    length = 2.0f * w;
                left = p - m * length;
                right = p + m * length;
            }
            if (style.textured && i > 0)
            {
                if (!style.stretch)
                {
                    const Point step = p - m_points[i - 1];
                    g = g + stretchEnd * (inverseWidth * std::sqrt(step.x * step.x + step.y * step.y));
                }
                else if (i < n - 1)
                    g = stretchEnd;
                else
                    g = std::fabs(g.x - stretchEnd.x) > EPSILON || std::fabs(g.y - stretchEnd.y) > EPSILON
                            ? stretchEnd
                            : Point(0.0f, 0.0f);
            }
            batch.m_vertices[2 * i] = MakeVertex(left, style.rgb, style.alpha, g.x, g.y);
            batch.m_vertices[2 * i + 1] = MakeVertex(right, style.rgb, style.alpha, g.x + 1.0f, g.y);
            if (!style.textured)
            {
                batch.m_vertices[2 * i].u = 0.0f;
                batch.m_vertices[2 * i + 1].u = 0.0f;
            }
            widen(left);
            widen(right);
        }
        for (size_t j = 0; j + 1 < n; ++j)
        {
            const uint16_t base = static_cast<uint16_t>(2 * j);
            for (uint16_t offset : {0, 1, 2, 2, 1, 3})
                batch.m_indices.push_back(static_cast<uint16_t>(base + offset));
        }
    }
    size = maximum - minimum;
    GuiGeometry::SetBounds(bounds, minimum.x, minimum.y, minimum.x + size.x, minimum.y + size.y);
    GuiGeometry::SetBounds(batch.m_bounds, minimum.x, minimum.y, minimum.x + size.x, minimum.y + size.y);
}

namespace
{
const GuiPolylineDefAbstract& PolylineData(const GuiDef& definition)
{
    static const GuiPolylineNoTextureDef none("");
    const auto* polyline = dynamic_cast<const GuiPolylineDefAbstract*>(&definition);
    return polyline != nullptr ? *polyline : none;
}
} // namespace

GuiPolylineNoTexture::GuiPolylineNoTexture(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItemNoTexture(definition, name, scene), GuiPolylineAbstract(PolylineData(definition))
{
}

GuiItemPtr GuiPolylineNoTexture::Clone() const
{
    return MakeUnique<GuiPolylineNoTexture>(*this);
}

void GuiPolylineNoTexture::RebuildGeometry()
{
    BuildLine(m_name, m_batches, m_material, LineStyle{m_color, GetAlpha(), false, false}, m_bounds, m_size);
}
} // namespace Varn
