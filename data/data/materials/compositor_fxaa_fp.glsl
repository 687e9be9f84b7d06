#version 330 core
// Fast approximate anti-aliasing: along edges found by the luma contrast of
// a pixel's neighbours, the pixel is blended with its neighbours across the
// edge. The tuning comes from the GPU shared parameters "fxaa_shared_params"
// (which the game's anti-aliasing pass makes and links): cAdjDispRange is the
// longest step along the edge in pixels, cAdjLowerThreshold the least and
// cAdjNormScaleFactor the luma share of the blend's reduction.
uniform sampler2D source;
uniform float cAdjDispRange = 8.0;
uniform float cAdjLowerThreshold = 0.0078125;
uniform float cAdjNormScaleFactor = 0.125;
in vec2 uv;
out vec4 colour;

float Luma(vec3 rgb)
{
    return dot(rgb, vec3(0.299, 0.587, 0.114));
}

void main()
{
    // The size of a pixel of the input, in uv.
    vec4 texelSize = vec4(1.0 / vec2(textureSize(source, 0)), 0.0, 0.0);
    vec2 texel = texelSize.xy;
    vec3 rgbNW = texture(source, uv + vec2(-1.0, -1.0) * texel).rgb;
    vec3 rgbNE = texture(source, uv + vec2(1.0, -1.0) * texel).rgb;
    vec3 rgbSW = texture(source, uv + vec2(-1.0, 1.0) * texel).rgb;
    vec3 rgbSE = texture(source, uv + vec2(1.0, 1.0) * texel).rgb;
    vec4 centre = texture(source, uv);
    float lumaNW = Luma(rgbNW);
    float lumaNE = Luma(rgbNE);
    float lumaSW = Luma(rgbSW);
    float lumaSE = Luma(rgbSE);
    float lumaM = Luma(centre.rgb);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
    if (lumaMax - lumaMin < max(0.0312, lumaMax * 0.125))
    {
        colour = centre;
        return;
    }
    vec2 direction = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * cAdjNormScaleFactor, cAdjLowerThreshold);
    float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + reduce);
    direction = clamp(direction * scale, vec2(-cAdjDispRange), vec2(cAdjDispRange)) * texel;
    vec3 rgbA = 0.5 * (texture(source, uv + direction * (1.0 / 3.0 - 0.5)).rgb +
                       texture(source, uv + direction * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(source, uv - direction * 0.5).rgb +
                                     texture(source, uv + direction * 0.5).rgb);
    float lumaB = Luma(rgbB);
    colour = vec4((lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB, centre.a);
}
