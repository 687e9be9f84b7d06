#include "varn/graphics/GuiBatching.h"

#include "varn/gui/GuiTextStyleDef.h"

namespace Varn
{
namespace GuiBatching
{
int16_t ItemNode(const GuiSceneState& state, const GuiItemRecord& item)
{
    const int32_t buffer = state.GetBufferIndex();
    if (buffer < 0 || buffer >= 3)
        return -1;
    const int16_t node = item.m_nodeIndex[buffer];
    return node >= 0 && static_cast<size_t>(node) < state.GetWorldTransforms().m_matrices.size()
               ? node
               : int16_t(-1);
}

Math::Matrix3 BlendItemTransform(const GuiSceneState* older, const GuiSceneState& newer,
                                 const GuiItemRecord& item, float t)
{
    const Math::Matrix3& now = newer.GetWorldTransforms().m_matrices[ItemNode(newer, item)];
    if (older == nullptr || item.m_refresh != 0)
        return now;
    const int16_t earlier = ItemNode(*older, item);
    if (earlier < 0)
        return now;
    const Math::Matrix3& before = older->GetWorldTransforms().m_matrices[earlier];
    Math::Matrix3 blended;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            blended.m[row][col] = (1.0f - t) * before.m[row][col] + t * now.m[row][col];
    return blended;
}

float ItemOpacity(const GuiSceneState& state, const GuiItemRecord& item)
{
    const auto& alphas = state.GetWorldAlphas();
    const auto& parents = state.GetParents();
    const int16_t node = ItemNode(state, item);
    if (node < 0 || static_cast<size_t>(node) >= parents.size())
        return 0.0f;
    const int16_t parent = parents[node];
    return parent >= 0 && static_cast<size_t>(parent) < alphas.size() ? alphas[parent] : 1.0f;
}

const char* TextUniformName(IdString constant)
{
    static const struct
    {
        uint32_t id;
        const char* name;
    } UNIFORMS[] = {
        {IdString("cGlowEnabled").GetValue(), "cGlowEnabled"},
        {GuiTextStyleDef::GLOW_SIZE_ID, "cGlowSize"},
        {IdString("cGlowSpread").GetValue(), "cGlowSpread"},
        {GuiTextStyleDef::SMOOTH_ID, "cSmooth"},
        {GuiTextStyleDef::CENTER_ID, "cCenter"},
        {GuiTextStyleDef::EFFECT_PASS_ID, "cEffectPass"},
        {IdString("cShadowSize").GetValue(), "cShadowSize"},
    };
    for (const auto& uniform : UNIFORMS)
        if (uniform.id == constant.GetValue())
            return uniform.name;
    return nullptr;
}
} // namespace GuiBatching
} // namespace Varn
