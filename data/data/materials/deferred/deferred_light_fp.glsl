#version 330 core
// One light over the G-buffer. The texel under the fragment (same-size
// targets: gl_FragCoord addresses both, read without filtering) gives the
// view-space normal, the view distance and the albedo with its specular
// intensity; the view-space position is the pixel's ray from the vertex
// program, scaled to that distance. The distance is a linear depth
// target's texel on unit 1, or with DISTANCE_IN_NORMALS the normal texel's
// w (the G-buffer programs write it there; unit 1 is not read). Point
// lights fade to nothing at their range, and what lies beyond it is left
// alone; directional lights also light every texel with a share of their
// colour as ambient.
// SHADOW: the light's shadow map (the shadow camera's depth, 0 near to 1
// far) darkens what it does not see.
// FULL_SCREEN: drawn as the one full-screen triangle of its vertex program,
// which only a directional light is: the point light's test and fade are
// left out (a software rasteriser would run them for every pixel).
uniform sampler2D normalMap;
#ifndef DISTANCE_IN_NORMALS
uniform sampler2D depthMap;
#endif
uniform sampler2D albedoMap;
uniform vec4 lightPositionView;
uniform vec4 lightAttenuation;
uniform vec4 lightColour;
uniform float ambientShare;
#ifdef SHADOW
uniform sampler2D shadowMap;
uniform float shadowBias;
in vec4 vShadowRay;
flat in vec4 vShadowOrigin;
#endif
in vec4 vView;
out vec4 fragColour;

float ShadowFactor(float depth)
{
#ifdef SHADOW
    vec4 projected = vShadowRay * depth + vShadowOrigin;
    if (projected.w <= 0.0)
        return 1.0;
    vec3 coord = projected.xyz / projected.w;
    if (coord.x < 0.0 || coord.x > 1.0 || coord.y < 0.0 || coord.y > 1.0)
        return 1.0;
    // What lies beyond the shadow camera's far plane is tested as if on it:
    // shadowed where a caster was drawn, lit where the map is clear.
    float shadowDepth = min(coord.z * 0.5 + 0.5, 1.0);
    return shadowDepth - shadowBias > texture(shadowMap, coord.xy).r ? 0.0 : 1.0;
#else
    return 1.0;
#endif
}

// x to the 32nd power by squaring.
float Pow32(float x)
{
    float x2 = x * x;
    float x4 = x2 * x2;
    float x8 = x4 * x4;
    float x16 = x8 * x8;
    return x16 * x16;
}

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 normalTexel = texelFetch(normalMap, texel, 0);
#ifdef DISTANCE_IN_NORMALS
    float depth = normalTexel.w;
#else
    float depth = texelFetch(depthMap, texel, 0).r;
#endif
    if (dot(normalTexel.xyz, normalTexel.xyz) < 1e-6 || depth <= 0.0)
    {
        // Nothing was drawn here.
        fragColour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 position = vView.xyz / -vView.z * depth;

    vec3 toLight;
    float attenuation = 1.0;
    float ambient = 0.0;
#ifdef FULL_SCREEN
    toLight = normalize(lightPositionView.xyz);
    ambient = ambientShare;
#else
    if (lightPositionView.w == 0.0)
    {
        toLight = normalize(lightPositionView.xyz);
        ambient = ambientShare;
    }
    else
    {
        vec3 offset = lightPositionView.xyz - position;
        float distance = length(offset);
        float range = max(lightAttenuation.x, 1e-4);
        // Beyond the range the light adds nothing.
        if (distance >= range)
            discard;
        toLight = offset / max(distance, 1e-4);
        attenuation = clamp(1.0 - distance / range, 0.0, 1.0);
        attenuation *= attenuation;
    }
#endif
    vec3 n = normalize(normalTexel.xyz);
    vec4 albedo = texelFetch(albedoMap, texel, 0);
    float lit = max(dot(n, toLight), 0.0) * attenuation * ShadowFactor(depth);
    vec3 halfway = normalize(toLight - normalize(position));
    float specular = Pow32(max(dot(n, halfway), 0.0)) * albedo.a * lit;
    vec3 colour = lightColour.rgb * (albedo.rgb * (lit + ambient) + vec3(specular));
    fragColour = vec4(colour, 1.0);
}
