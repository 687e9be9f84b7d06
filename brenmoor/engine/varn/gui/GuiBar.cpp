#include "varn/gui/GuiBar.h"

#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <cmath>
#include <cstdlib>

namespace Varn
{
namespace
{
constexpr GuiBarDirection LEFT = 0;
constexpr GuiBarDirection UP = 2;
constexpr GuiBarDirection DOWN = 3;
constexpr GuiBarMaterialType ATLAS = 0;
constexpr GuiBarBehavior REPEAT = 1;

GuiVertex Vertex(float x, float y, float u, float v, const float* rgba)
{
    GuiVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.r = rgba[0];
    vertex.g = rgba[1];
    vertex.b = rgba[2];
    vertex.a = rgba[3];
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// The item's new single batch, with its material and no geometry yet.
GuiRenderBatch& FreshBatch(SmallVector<GuiRenderBatch, 1>& batches, const IntrusivePtr<Material>& material)
{
    batches.clear();
    batches.emplace_back();
    batches.front().SetMaterial(material);
    return batches.front();
}

void AppendQuadIndices(GuiRenderBatch& batch, uint16_t first)
{
    for (uint16_t offset : {0, 1, 2, 2, 3, 0})
        batch.m_indices.push_back(static_cast<uint16_t>(first + offset));
}
} // namespace

GuiBar::GuiBar(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiImage(definition, name, scene), m_direction(GUI_BAR_DIRECTION_RIGHT), m_materialType(ATLAS),
      m_behavior(0)
{
    const auto* bar = dynamic_cast<const GuiBarDef*>(&definition);
    if (bar == nullptr)
        return;
    m_direction = bar->m_direction;
    m_materialType = bar->m_materialType;
    m_behavior = bar->m_behavior;
    SetData(bar->m_data);
}

GuiItemPtr GuiBar::Clone() const
{
    return MakeUnique<GuiBar>(*this);
}

void GuiBar::SetData(const UtfString& data)
{
    Vector<float> values;
    for (const UtfString& token : Tokenize(data, " ", false))
        values.push_back(static_cast<float>(std::atof(token.c_str())));
    SetValues(values);
}

void GuiBar::SetValues(const Vector<float>& values)
{
    if (values.size() == m_values.size())
    {
        bool same = true;
        for (size_t i = 0; i < values.size() && same; ++i)
            same = values[i] == m_values[i];
        if (same)
            return;
    }
    if (&values != &m_values)
        m_values = values;
    m_total = 0.0f;
    for (float value : m_values)
        m_total += value;
    RebuildGeometry();
    UpdateTransform();
}

bool GuiBar::IsHorizontal() const
{
    return m_direction != UP && m_direction != DOWN;
}

float GuiBar::UsableTotal() const
{
    return std::isfinite(m_total) ? m_total : 0.0f;
}

Math::Vector2<float> GuiBar::GetBarSize() const
{
    Math::Vector2<float> size(0.0f, 0.0f);
    if (!GuiImage::GetContentSize(size))
        size = Math::Vector2<float>(0.0f, 0.0f);
    float& mainAxis = IsHorizontal() ? size.x : size.y;
    float& crossAxis = IsHorizontal() ? size.y : size.x;
    // Without values there is no strip to divide the texture into.
    if (m_materialType == ATLAS && !m_values.empty())
        crossAxis /= static_cast<float>(m_values.size());
    if (m_behavior == REPEAT)
        mainAxis *= UsableTotal();
    // Values near the float range must not make a size that is not finite.
    if (!std::isfinite(mainAxis))
        mainAxis = 0.0f;
    return size;
}

bool GuiBar::GetContentSize(Math::Vector2<float>& size) const
{
    size = GetBarSize();
    return true;
}

void GuiBar::RebuildGeometry()
{
    const Math::Vector2<float> s = GetBarSize();
    GuiRenderBatch& batch = FreshBatch(m_batches, m_material);
    GuiGeometry::SetBounds(batch.m_bounds, 0.0f, 0.0f, s.x, s.y);
    GuiGeometry::SetBounds(m_bounds, 0.0f, 0.0f, s.x, s.y);
    m_size = s;

    const size_t n = m_values.size();
    if (n > MAX_SEGMENTS)
    {
        GuiUtils::LogOptional("Bar " + m_name + " has too many values: " + UtfString::FromUInt(uint32_t(n)),
                              VARN_SOURCE, __LINE__);
        return;
    }
    // A sum of 0 (a health bar of "0 0") leaves no share to draw.
    Vector<float> shares;
    shares.reserve(n);
    for (float value : m_values)
    {
        const float share = value / m_total;
        if (!std::isfinite(share) || !std::isfinite(share * m_total))
            return;
        shares.push_back(share);
    }
    if (shares.empty())
        return;

    // The texture repeats once per unit of value along the main axis in
    // repeat mode, vertical bars as horizontal ones.
    const float scale = m_behavior == REPEAT ? m_total : 1.0f;
    const float k = 1.0f / static_cast<float>(n);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const bool horizontal = IsHorizontal();
    const bool fromEnd = m_direction == LEFT || m_direction == UP;
    float p = fromEnd ? (horizontal ? s.x : s.y) : 0.0f;
    float m = fromEnd ? scale : 0.0f;
    float c = 0.0f;
    batch.m_vertices.reserve(4 * n);
    batch.m_indices.reserve(6 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const float length = shares[i] * (horizontal ? s.x : s.y);
        const float span = shares[i] * scale;
        AppendQuadIndices(batch, static_cast<uint16_t>(4 * i));
        auto& v = batch.m_vertices;
        if (m_direction == LEFT)
        {
            v.push_back(Vertex(p - length, s.y, m - span, c + k, white));
            v.push_back(Vertex(p, s.y, m, c + k, white));
            v.push_back(Vertex(p, 0.0f, m, c, white));
            v.push_back(Vertex(p - length, 0.0f, m - span, c, white));
        }
        else if (m_direction == UP)
        {
            v.push_back(Vertex(0.0f, p, c, m, white));
            v.push_back(Vertex(s.x, p, c + k, m, white));
            v.push_back(Vertex(s.x, p - length, c + k, m - span, white));
            v.push_back(Vertex(0.0f, p - length, c, m - span, white));
        }
        else if (m_direction == DOWN)
        {
            v.push_back(Vertex(0.0f, p + length, c, m + span, white));
            v.push_back(Vertex(s.x, p + length, c + k, m + span, white));
            v.push_back(Vertex(s.x, p, c + k, m, white));
            v.push_back(Vertex(0.0f, p, c, m, white));
        }
        else
        {
            v.push_back(Vertex(p, s.y, m, c + k, white));
            v.push_back(Vertex(p + length, s.y, m + span, c + k, white));
            v.push_back(Vertex(p + length, 0.0f, m + span, c, white));
            v.push_back(Vertex(p, 0.0f, m, c, white));
        }
        p += fromEnd ? -length : length;
        m += fromEnd ? -span : span;
        c += k;
    }
}

// ---------------------------------------------------------------- circle bar

GuiCircleBar::GuiCircleBar(const GuiDef& definition, const UtfString& name, GuiScene* scene)
    : GuiImage(definition, name, scene), m_angle(0.0f)
{
    if (const auto* circle = dynamic_cast<const GuiCircleBarDef*>(&definition))
        m_angle = circle->m_angle;
    RebuildGeometry();
    UpdateTransform();
}

GuiItemPtr GuiCircleBar::Clone() const
{
    return MakeUnique<GuiCircleBar>(*this);
}

bool GuiCircleBar::GetContentSize(Math::Vector2<float>& size) const
{
    if (!GuiImage::GetContentSize(size))
        size = Math::Vector2<float>(0.0f, 0.0f);
    size.y /= 2.0f;
    return true;
}

void GuiCircleBar::SetAngle(float angle)
{
    if (angle == m_angle)
        return;
    m_angle = angle;
    RebuildGeometry();
    UpdateTransform();
}

void GuiCircleBar::RebuildGeometry()
{
    if (!m_material || !m_material->IsLoaded())
        return;
    float a = m_angle > 1.0f ? 1.0f : m_angle;
    a = a < 0.0f ? 0.0f : a;
    GuiRenderBatch& batch = FreshBatch(m_batches, m_material);
    Math::Vector2<float> size;
    GetContentSize(size);
    const float hx = size.x / 2.0f;
    const float hy = size.y / 2.0f;

    // The rim directions, y up, clockwise on the screen from twelve o'clock.
    static const float D[9][2] = {{0, 1},   {1, 1},  {1, 0},  {1, -1}, {0, -1},
                                  {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    float q[9][2];
    for (int k = 0; k < 9; ++k)
    {
        float px = D[k][0];
        float py = D[k][1];
        const float length = std::sqrt(px * px + py * py);
        if (length > 1.1920929e-7f)
        {
            px /= length;
            py /= length;
        }
        px *= hx;
        py *= hy;
        if (k % 2 == 1)
        {
            px *= std::sqrt(2.0f);
            py *= std::sqrt(2.0f);
        }
        q[k][0] = hx + px;
        q[k][1] = hy - py;
    }

    const float rgba[4] = {m_color[0], m_color[1], m_color[2], m_color[3] + m_animAlpha};
    const float filled[2] = {0.5f, 0.25f};
    const float empty[2] = {0.5f, 0.75f};
    auto& v = batch.m_vertices;
    // A rim point: its position, and what is taken off the centre's texture
    // coordinate (the texture shows mirrored left to right).
    const auto rim = [&](float x, float y, const float* centre, float du, float dv)
    { v.push_back(Vertex(x, y, centre[0] - du, centre[1] - dv, rgba)); };
    const auto centreVertex = [&](const float* centre)
    { v.push_back(Vertex(hx, hy, centre[0], centre[1], rgba)); };
    const auto triangle = [&](uint16_t first)
    {
        for (uint16_t offset : {0, 1, 2})
            batch.m_indices.push_back(static_cast<uint16_t>(first + offset));
    };

    uint16_t count = 0;
    bool split = false;
    for (int k = 0; k < 8; ++k)
    {
        const float e = static_cast<float>(k + 1) * 0.125f;
        const float* d0 = D[k];
        const float* d1 = D[k + 1];
        if (a < e && !split)
        {
            split = true;
            const float lo = static_cast<float>(k) * 0.125f;
            const float t = (a - lo) / (e - lo);
            float m[2];
            float du;
            float dv;
            if (q[k][0] != q[k + 1][0])
            {
                m[0] = q[k + 1][0] * t + q[k][0] * (1.0f - t);
                m[1] = q[k][1];
                du = (1.0f - t) * 0.5f * d0[0] + t * 0.5f * d1[0];
                dv = 0.25f * d1[1];
            }
            else
            {
                m[1] = q[k + 1][1] * t + q[k][1] * (1.0f - t);
                m[0] = q[k][0];
                dv = (1.0f - t) * 0.25f * d0[1] + t * 0.25f * d1[1];
                du = 0.5f * d1[0];
            }
            centreVertex(filled);
            rim(q[k][0], q[k][1], filled, 0.5f * d0[0], 0.25f * d0[1]);
            rim(m[0], m[1], filled, du, dv);
            centreVertex(empty);
            rim(m[0], m[1], empty, du, dv);
            rim(q[k + 1][0], q[k + 1][1], empty, 0.5f * d1[0], 0.25f * d1[1]);
            triangle(count);
            triangle(static_cast<uint16_t>(count + 3));
            count = static_cast<uint16_t>(count + 6);
            continue;
        }
        if (a == e)
            split = true;
        const float* centre = a >= e ? filled : empty;
        centreVertex(centre);
        rim(q[k][0], q[k][1], centre, 0.5f * d0[0], 0.25f * d0[1]);
        rim(q[k + 1][0], q[k + 1][1], centre, 0.5f * d1[0], 0.25f * d1[1]);
        triangle(count);
        count = static_cast<uint16_t>(count + 3);
    }
    GuiGeometry::SetBounds(batch.m_bounds, 0.0f, 0.0f, size.x, size.y);
    GuiGeometry::SetBounds(m_bounds, 0.0f, 0.0f, size.x, size.y);
    m_size = size;
}
} // namespace Varn
