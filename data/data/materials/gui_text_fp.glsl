#version 330 core
// Distance-field text. The texture's alpha is the distance to the glyph's
// edge (cCenter on the edge, more inside); cSmooth sets how sharp the edge
// is. The glow and shadow copies of the text (cEffectPass) widen and soften
// the edge by the glow size or the shadow size.
uniform sampler2D guiTexture;
uniform float cGlowEnabled;
uniform float cGlowSize;
uniform float cGlowSpread;
uniform float cSmooth;
uniform float cCenter;
uniform float cEffectPass;
uniform float cShadowSize;
in vec4 guiColour;
in vec2 guiUv;
out vec4 fragColour;

void main()
{
    float distance = texture(guiTexture, guiUv).a;
    // Half the edge's width in distance units: at least what one pixel spans.
    float width = max(0.5 / max(cSmooth, 1.0), fwidth(distance) * 0.75);
    float center = cCenter;
    if (cEffectPass > 0.5)
    {
        float size = cGlowEnabled > 0.5 ? cGlowSize : cShadowSize;
        float spread = cGlowEnabled > 0.5 ? cGlowSpread : 1.0;
        center -= 0.05 * size;
        width *= 1.0 + 2.0 * max(spread, 0.0);
    }
    float coverage = smoothstep(center - width, center + width, distance);
    fragColour = vec4(guiColour.rgb, guiColour.a * coverage);
}
