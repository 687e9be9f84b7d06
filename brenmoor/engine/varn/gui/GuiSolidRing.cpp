#include "varn/gui/GuiSolidRing.h"

#include <cmath>

namespace Varn
{
namespace
{
// 2π / 48 in single precision.
constexpr float STEP = 0.1308997f;

float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

GuiSolidRing::GuiSolidRing(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiItemNoTexture(definition, name, scene)
{
    if (const auto* ring = dynamic_cast<const GuiSolidRingDef*>(&definition))
    {
        m_radius = ring->m_radius;
        m_innerRadius = ring->m_innerRadius;
    }
}

GuiItemPtr GuiSolidRing::Clone() const
{
    return MakeUnique<GuiSolidRing>(*this);
}

bool GuiSolidRing::GetContentSize(Math::Vector2<float>& size) const
{
    size = Math::Vector2<float>(2.0f * m_radius, 2.0f * m_radius);
    return true;
}

void GuiSolidRing::SetRadius(float radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    RebuildGeometry();
    UpdateTransform();
}

void GuiSolidRing::SetInnerRadius(float radius)
{
    if (radius == m_innerRadius)
        return;
    m_innerRadius = radius;
    RebuildGeometry();
    UpdateTransform();
}

void GuiSolidRing::RebuildGeometry()
{
    // Radii from a file may be out of the float range.
    const float outer = Finite(m_radius);
    const float inner = Finite(m_innerRadius);
    GuiRenderBatch& batch = GuiGeometry::SingleBatch(m_batches);
    batch.SetMaterial(m_material);
    batch.m_vertices.resize(4 * (STEPS - 1));
    batch.m_indices.resize(6 * STEPS);
    const float alpha = m_color[3] + m_animAlpha;
    const auto put = [&](uint32_t index, float radius, float angle, float u, float v)
    {
        GuiVertex& vertex = batch.m_vertices[index];
        vertex.x = radius * std::sin(angle) + outer;
        vertex.y = radius * std::cos(angle) + outer;
        vertex.r = m_color[0];
        vertex.g = m_color[1];
        vertex.b = m_color[2];
        vertex.a = alpha;
        vertex.u = u;
        vertex.v = v;
    };
    const auto quad = [&](uint32_t quadIndex, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        const uint16_t order[6] = {a, b, c, c, d, a};
        for (uint32_t i = 0; i < 6; ++i)
            batch.m_indices[6 * quadIndex + i] = order[i];
    };
    float theta = 0.0f;
    for (uint32_t i = 0; i + 1 < STEPS; ++i)
    {
        // Accumulated, not i times the step, as the ring always was.
        const float next = theta + STEP;
        const uint32_t first = 4 * i;
        put(first, outer, theta, 0.0f, 0.0f);
        put(first + 1, outer, next, 1.0f, 0.0f);
        put(first + 2, inner, next, 1.0f, 1.0f);
        put(first + 3, inner, theta, 0.0f, 1.0f);
        quad(i, uint16_t(first), uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3));
        theta = next;
    }
    // The last quad joins the end of the previous one to the first.
    const uint32_t last = 4 * (STEPS - 2);
    quad(STEPS - 1, uint16_t(last + 1), 0, 3, uint16_t(last + 2));
    m_size = Math::Vector2<float>(2.0f * outer, 2.0f * outer);
    GuiGeometry::SetBounds(batch.m_bounds, 0.0f, 0.0f, 2.0f * outer, 2.0f * outer);
    GuiGeometry::SetBounds(m_bounds, 0.0f, 0.0f, 2.0f * outer, 2.0f * outer);
}
} // namespace Varn
