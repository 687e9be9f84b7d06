#version 330 core
// The picture times the ambient visibility, with the level's bloom and tone
// mapping, graded by the post-processing values (desaturation, contrast,
// brightness offset, unused) of the shared set "post_shared_params" that the
// game fills every frame: neutral at (0, 1, 0, 0). The picture may come
// straight from the lit target (no anti-aliasing between): it is taken as an
// 8-bit target would hold it, within 0 to 1, so that the visibility and the
// grading see the same values either way.
//
// Bloom ("bloom_shared_params"): (lowest glow, highest glow, scale,
// threshold). What lies above the threshold, averaged over a small
// neighbourhood, is added times the scale, the glow kept within the two
// bounds; a scale of 0 adds nothing.
// Tone mapping ("tone_mapping_shared_params", used while cToneMapping is 1):
// (exposure, white scale, exposure bias, gamma). The exposed picture is
// mapped with the white scale as the value that reaches full white, then
// raised to 1 / gamma.
// The software rasteriser pays for both sides of a branch on a uniform: the
// bloom and the tone mapping are compiled in only where BLOOM and
// TONE_MAPPING are defined (the variants of compositor.program), and the game
// draws with the variant whose parts its level turns on.
uniform sampler2D source;
uniform sampler2D visibility;
uniform vec4 cPostParams;
uniform vec4 cBloomParams;
uniform vec4 cToneParams;
uniform float cToneMapping;
in vec2 uv;
out vec4 colour;

#ifdef BLOOM
vec3 Bright(vec2 at)
{
    return max(clamp(texture(source, at).rgb, 0.0, 1.0) - vec3(cBloomParams.w), vec3(0.0));
}

vec3 Glow()
{
    vec2 texel = 1.0 / vec2(textureSize(source, 0));
    vec3 sum = Bright(uv);
    for (int ring = 1; ring <= 2; ++ring)
    {
        float reach = 2.5 * float(ring);
        for (int k = 0; k < 8; ++k)
        {
            float angle = 0.7853982 * float(k);
            sum += Bright(uv + vec2(cos(angle), sin(angle)) * reach * texel);
        }
    }
    return sum / 17.0;
}
#endif

#ifdef TONE_MAPPING
vec3 ToneMap(vec3 rgb)
{
    vec3 exposed = rgb * cToneParams.x * cToneParams.z;
    float white = max(cToneParams.y, 1e-3);
    vec3 mapped = exposed * (vec3(1.0) + exposed / (white * white)) / (vec3(1.0) + exposed);
    return pow(clamp(mapped, 0.0, 1.0), vec3(1.0 / max(cToneParams.w, 1e-3)));
}
#endif

void main()
{
    vec4 c = clamp(texture(source, uv), 0.0, 1.0);
    vec3 rgb = c.rgb * texture(visibility, uv).r;
#ifdef BLOOM
    if (cBloomParams.z > 0.0)
        rgb += clamp(Glow() * cBloomParams.z, vec3(cBloomParams.x), vec3(cBloomParams.y));
#endif
#ifdef TONE_MAPPING
    if (cToneMapping > 0.5)
        rgb = ToneMap(rgb);
#endif
    float grey = dot(rgb, vec3(0.299, 0.587, 0.114));
    rgb = mix(rgb, vec3(grey), cPostParams.x);
    rgb = (rgb - vec3(0.5)) * cPostParams.y + vec3(0.5) + vec3(cPostParams.z);
    colour = vec4(rgb, c.a);
}
