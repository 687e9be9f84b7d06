#version 330 core
// Horizon-based ambient occlusion from the depth buffer alone: the view
// position of each pixel is rebuilt from its depth and the projection, its
// normal from the nearer of its neighbours on each axis; four directions
// (turned per pixel by a 4 x 4 pattern the blur then evens out) are walked
// in three steps up to the radius, and every sample above the surface's
// tangent plane occludes by its angle, fading with distance. The first step
// counts as near occlusion, the others as far. Output: visibility (1 open,
// 0 closed) and the view distance, for the depth-aware blur.
uniform sampler2D depth;
// x and y scales of the projection; the depth's z scale and offset.
uniform vec4 projection;
uniform float radius;
uniform float bias;
uniform float exponent;
// Weights of the near and the far occlusion.
uniform vec4 scales;
in vec2 uv;
out vec4 colour;

float ViewDistance(vec2 at)
{
    float ndc = texture(depth, at).r * 2.0 - 1.0;
    // ndc = -z scale + offset / distance, so distance = offset / (ndc + z scale);
    // both are negative for a camera looking down -z.
    return projection.w / min(ndc + projection.z, -1e-6);
}

vec3 ViewPosition(vec2 at)
{
    float distance = ViewDistance(at);
    vec2 ndc = vec2(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0);
    return vec3(ndc.x * distance / projection.x, ndc.y * distance / projection.y, -distance);
}

void main()
{
    // The size of a pixel of the input, in uv.
    vec4 texelSize = vec4(1.0 / vec2(textureSize(depth, 0)), 0.0, 0.0);
    float centreDepth = texture(depth, uv).r;
    if (centreDepth >= 1.0)
    {
        colour = vec4(1.0, 1e6, 0.0, 1.0);
        return;
    }
    vec3 p = ViewPosition(uv);
    vec2 dx = vec2(texelSize.x, 0.0);
    vec2 dy = vec2(0.0, texelSize.y);
    vec3 right = ViewPosition(uv + dx) - p;
    vec3 left = p - ViewPosition(uv - dx);
    vec3 down = ViewPosition(uv + dy) - p;
    vec3 up = p - ViewPosition(uv - dy);
    vec3 ddx = abs(right.z) < abs(left.z) ? right : left;
    vec3 ddy = abs(down.z) < abs(up.z) ? down : up;
    vec3 n = normalize(cross(ddy, ddx));

    // The radius on screen, in uv, at this distance; at most a tenth of the
    // picture so that near surfaces do not sample the whole screen.
    float screenRadius = min(radius * projection.y * 0.5 / -p.z, 0.1);
    if (screenRadius * (1.0 / texelSize.y) < 1.0)
    {
        colour = vec4(1.0, -p.z, 0.0, 1.0);
        return;
    }
    ivec2 cell = ivec2(gl_FragCoord.xy) & 3;
    float turn = float(cell.x * 4 + cell.y) * (3.14159265 / 32.0);
    float nearAo = 0.0;
    float farAo = 0.0;
    float radius2 = radius * radius;
    for (int d = 0; d < 4; ++d)
    {
        float angle = turn + float(d) * (3.14159265 * 0.5);
        vec2 direction = vec2(cos(angle), sin(angle)) * vec2(texelSize.y / texelSize.x, 1.0);
        for (int s = 1; s <= 3; ++s)
        {
            vec2 at = uv + direction * screenRadius * (float(s) / 3.0);
            vec3 v = ViewPosition(at) - p;
            float vv = dot(v, v);
            float occlusion = clamp(dot(n, v) * inversesqrt(max(vv, 1e-6)) - bias, 0.0, 1.0) *
                              clamp(1.0 - vv / radius2, 0.0, 1.0);
            if (s == 1)
                nearAo += occlusion;
            else
                farAo += occlusion * 0.5;
        }
    }
    float occluded = clamp((scales.x * nearAo + scales.y * farAo) * 0.25 * 0.5, 0.0, 1.0);
    colour = vec4(pow(1.0 - occluded, exponent), -p.z, 0.0, 1.0);
}
