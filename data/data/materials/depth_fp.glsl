#version 330 core
// Writes the fragment's depth (0 near to 1 far) into the shadow map's
// single channel. ALPHA_TEST drops what the diffuse alpha rejects (with
// TWO_TEX_BLEND: the larger alpha of the two diffuse maps); DISSOLVE drops
// what the dissolve map has already dissolved at the renderable's
// cDissolveAmount (0 whole to 1 gone), the amount its G-buffer picture
// dissolves by, so the shadow goes with the caster.
#ifdef ALPHA_TEST
uniform sampler2D diffuseMap;
uniform float alphaReject;
#ifdef TWO_TEX_BLEND
uniform sampler2D diffuse2Map;
#endif
#endif
#ifdef DISSOLVE
uniform sampler2D dissolveMap;
uniform float cDissolveAmount;
#endif
in vec2 vUv;
layout(location = 0) out vec4 depthOut;

void main()
{
#ifdef ALPHA_TEST
    float alpha = texture(diffuseMap, vUv).a;
#ifdef TWO_TEX_BLEND
    alpha = max(alpha, texture(diffuse2Map, vUv).a);
#endif
    if (alpha < alphaReject)
        discard;
#endif
#ifdef DISSOLVE
    if (cDissolveAmount >= 1.0 || texture(dissolveMap, vUv).r < cDissolveAmount)
        discard;
#endif
    depthOut = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}
