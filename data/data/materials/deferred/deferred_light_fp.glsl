#version 330 core
// One light over the G-buffer. The texel under the fragment (same-size
// targets: gl_FragCoord addresses both, read without filtering) gives the
// view-space normal, the linear depth and the albedo with its specular
// intensity; the view-space position is the pixel's ray through the inverse
// projection, scaled to that depth. Point lights fade to nothing at their
// range, and what lies beyond it is left alone; directional lights also
// light every texel with a share of their colour as ambient.
// SHADOW: the light's shadow map (the shadow camera's depth, 0 near to 1
// far) darkens what it does not see.
uniform sampler2D normalMap;
uniform sampler2D depthMap;
uniform sampler2D albedoMap;
uniform mat4 inverseProjection;
uniform vec4 lightPositionView;
uniform vec4 lightAttenuation;
uniform vec4 lightColour;
uniform float ambientShare;
#ifdef SHADOW
uniform sampler2D shadowMap;
uniform mat4 inverseView;
uniform mat4 shadowViewProj;
uniform float shadowBias;
#endif
out vec4 fragColour;

float ShadowFactor(vec3 viewPosition)
{
#ifdef SHADOW
    vec4 world = inverseView * vec4(viewPosition, 1.0);
    vec4 projected = shadowViewProj * world;
    if (projected.w <= 0.0)
        return 1.0;
    vec3 coord = projected.xyz / projected.w;
    if (coord.x < 0.0 || coord.x > 1.0 || coord.y < 0.0 || coord.y > 1.0)
        return 1.0;
    float depth = coord.z * 0.5 + 0.5;
    return depth - shadowBias > texture(shadowMap, coord.xy).r ? 0.0 : 1.0;
#else
    return 1.0;
#endif
}

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 normalTexel = texelFetch(normalMap, texel, 0);
    float depth = texelFetch(depthMap, texel, 0).r;
    if (dot(normalTexel.xyz, normalTexel.xyz) < 1e-6 || depth <= 0.0)
    {
        // Nothing was drawn here.
        fragColour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(normalMap, 0));
    vec4 ray = inverseProjection * vec4(uv * 2.0 - 1.0, 1.0, 1.0);
    vec3 direction = ray.xyz / ray.w;
    vec3 position = direction / -direction.z * depth;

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
    float lit = max(dot(n, toLight), 0.0) * attenuation * ShadowFactor(position);
    vec3 halfway = normalize(toLight - normalize(position));
    float specular = pow(max(dot(n, halfway), 0.0), 32.0) * albedo.a * lit;
    vec3 colour = lightColour.rgb * (albedo.rgb * (lit + ambient) + vec3(specular));
    fragColour = vec4(colour, 1.0);
}
