#version 330 core
// One light over the G-buffer. The texel under the fragment (same-size
// targets: gl_FragCoord addresses both, read without filtering) gives the
// view-space normal, the depth and the albedo with its specular intensity;
// the view-space position is the pixel's ray from the vertex program,
// scaled to the depth's view distance. The depth is that distance already
// (depthIsLinear 1) or the G-buffer's depth buffer (0), which the camera's
// near and far clip distances (nearFar, of texture projector 0: the frame
// camera) turn into it. Point lights fade to nothing at their
// range, and what lies beyond it is left alone; directional lights also
// light every texel with a share of their colour as ambient.
// SHADOW: the light's shadow map (the shadow camera's depth, 0 near to 1
// far) darkens what it does not see.
uniform sampler2D normalMap;
uniform sampler2D depthMap;
uniform sampler2D albedoMap;
uniform vec4 lightPositionView;
uniform vec4 lightAttenuation;
uniform vec4 lightColour;
uniform float ambientShare;
uniform float depthIsLinear;
uniform vec2 nearFar;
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

// The view distance of what the depth texel holds; a cleared depth buffer
// reads the far distance.
float ViewDistance(float stored)
{
    float n = nearFar.x;
    float f = nearFar.y;
    float z = stored * 2.0 - 1.0;
    float linear = 2.0 * n * f / max(f + n - z * (f - n), 1e-6);
    return depthIsLinear > 0.5 ? stored : linear;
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
    float depth = ViewDistance(texelFetch(depthMap, texel, 0).r);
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
    vec3 n = normalize(normalTexel.xyz);
    vec4 albedo = texelFetch(albedoMap, texel, 0);
    float lit = max(dot(n, toLight), 0.0) * attenuation * ShadowFactor(depth);
    vec3 halfway = normalize(toLight - normalize(position));
    float specular = Pow32(max(dot(n, halfway), 0.0)) * albedo.a * lit;
    vec3 colour = lightColour.rgb * (albedo.rgb * (lit + ambient) + vec3(specular));
    fragColour = vec4(colour, 1.0);
}
