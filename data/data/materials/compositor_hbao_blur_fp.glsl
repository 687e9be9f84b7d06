#version 330 core
// Evens out the occlusion's 4 x 4 pattern: the mean of the 4 x 4 pixels
// around, each weighted down by how far its view distance lies from the
// pixel's (sharpness), so that the occlusion of one surface does not spread
// onto another across a silhouette.
uniform sampler2D raw;
uniform float sharpness;
in vec2 uv;
out vec4 colour;

void main()
{
    // The size of a pixel of the input, in uv.
    vec4 texelSize = vec4(1.0 / vec2(textureSize(raw, 0)), 0.0, 0.0);
    vec2 centre = texture(raw, uv).rg;
    float total = 0.0;
    float weights = 0.0;
    for (int y = -2; y < 2; ++y)
    {
        for (int x = -2; x < 2; ++x)
        {
            vec2 texel = texture(raw, uv + (vec2(x, y) + 0.5) * texelSize.xy).rg;
            float gap = (texel.y - centre.y) / max(centre.y, 1e-3) * 8.0;
            float weight = exp(-gap * gap * sharpness);
            total += texel.x * weight;
            weights += weight;
        }
    }
    float visibility = weights > 0.0 ? total / weights : centre.x;
    colour = vec4(visibility, visibility, visibility, 1.0);
}
