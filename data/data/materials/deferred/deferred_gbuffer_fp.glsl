#version 330 core
// The fragment program of every G-buffer combination (deferred_gbuffer.program
// sets the defines). It writes the G-buffer's two colour targets:
//   target 0 (gbuffer_albedo):  rgb albedo plus emissive, a specular intensity
//   target 1 (gbuffer_normals): xyz view-space normal, w the view distance
//                               (a float target: the lights place each
//                               pixel by it, 0 where nothing was drawn)
// Texture units come in the generator's order (diffuse, normal, specular,
// environment + skybox or env_spec_mix + skybox, emissive, gradient,
// dissolve); deferred_gbuffer.program binds each sampler to its unit.

uniform vec4 surfaceDiffuse;
uniform vec4 surfaceSpecular;
uniform vec4 surfaceEmissive;
uniform float shininess;
uniform float alphaReject;

in vec3 vNormal;
in vec2 vUv;
in float vDepth;

#ifdef VERTEX_COLOUR
in vec4 vColour;
#else
uniform sampler2D diffuseMap;
#endif
#ifdef NORMAL_MAP
uniform sampler2D normalMap;
in vec3 vTangent;
#endif
#ifdef SPECULAR_MAP
uniform sampler2D specularMap;
#endif
#if defined(ENVIRONMENT_MAP) || defined(ENV_SPEC_MIX_MAP)
uniform samplerCube skyboxMap;
in vec3 vReflect;
#endif
#ifdef ENVIRONMENT_MAP
uniform sampler2D environmentMap;
#endif
#ifdef ENV_SPEC_MIX_MAP
uniform sampler2D envSpecMixMap;
#endif
#ifdef EMISSIVE_MAP
uniform sampler2D emissiveMap;
#endif
#ifdef GRADIENT_MAP
uniform sampler2D gradientMap;
#endif
#ifdef DISSOLVE_MAP
uniform sampler2D dissolveMap;
uniform vec4 dissolveColour;
#endif
#ifdef DISSOLVE_FADE
// The renderable's dissolve: 0 whole, 1 gone; its edge glows in the colour
// (rgb) over its strength (w).
uniform float cDissolveAmount;
uniform vec4 cDissolveColor;
#endif

layout(location = 0) out vec4 albedoOut;
layout(location = 1) out vec4 normalOut;

void main()
{
#ifdef VERTEX_COLOUR
    vec4 base = surfaceDiffuse * vColour;
#else
    vec4 base = surfaceDiffuse * texture(diffuseMap, vUv);
#endif
    // The core profile has no alpha test: the pass's rejection value
    // (0 when the pass has none) is tested here.
    if (base.a < alphaReject)
        discard;

    vec3 n = normalize(vNormal);
#ifdef NORMAL_MAP
    vec3 t = normalize(vTangent - n * dot(vTangent, n));
    vec3 b = cross(n, t);
    vec3 mapped = texture(normalMap, vUv).xyz * 2.0 - 1.0;
    n = normalize(mat3(t, b, n) * mapped);
#endif

    float specular = surfaceSpecular.r;
#ifdef SPECULAR_MAP
    specular *= texture(specularMap, vUv).r;
#endif
    vec3 emissive = surfaceEmissive.rgb;
#ifdef ENVIRONMENT_MAP
    emissive += texture(skyboxMap, vReflect).rgb * texture(environmentMap, vUv).r;
#endif
#ifdef ENV_SPEC_MIX_MAP
    vec2 envSpec = texture(envSpecMixMap, vUv).rg;
    specular *= envSpec.r;
    emissive += texture(skyboxMap, vReflect).rgb * envSpec.g;
#endif
#ifdef EMISSIVE_MAP
    vec3 lit = texture(emissiveMap, vUv).rgb;
#ifdef GRADIENT_MAP
    lit = texture(gradientMap, vec2(dot(lit, vec3(0.299, 0.587, 0.114)), 0.5)).rgb;
#endif
    emissive += lit;
#endif
#ifdef DISSOLVE_MAP
    // dissolveColour.a runs the dissolve from 0 (whole) to 1 (gone); the
    // edge glows in the dissolve colour.
    float cut = texture(dissolveMap, vUv).r - dissolveColour.a;
    if (cut < 0.0)
        discard;
    float edge = 1.0 - smoothstep(0.0, 0.05, cut);
    emissive += dissolveColour.rgb * edge;
#endif

#ifdef DISSOLVE_FADE
    // A fixed pattern of two-pixel cells: each cell goes when the amount
    // passes its value, the ones about to go glow.
    float cell = fract(sin(dot(floor(gl_FragCoord.xy * 0.5), vec2(12.9898, 78.233))) * 43758.5453);
    float left = cell - cDissolveAmount;
    if (left < 0.0)
        discard;
    float rim = 1.0 - smoothstep(0.0, 0.15, left);
    emissive += cDissolveColor.rgb / max(cDissolveColor.w, 1.0) * rim;
#endif

#ifdef ALPHA_BLEND
    albedoOut = vec4(base.rgb + emissive, base.a);
#else
    albedoOut = vec4(base.rgb + emissive, specular * (shininess > 0.0 ? 1.0 : 0.0));
#endif
    normalOut = vec4(n, vDepth);
}
