#version 330 core
// A camera at eye looking down -z (90 degrees up and across, near 0.5, far
// 50) sees a grey ground at y = -2 and a white unit cube standing on it at
// (0, -1.5, -4), turned 30 degrees about y: its colour, its normal and its
// depth (as the camera's projection puts it in the depth buffer). Nothing
// hit: black, depth 1.
uniform vec4 eye;
in vec2 uv;
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 normal;

const float NEAR = 0.5;
const float FAR = 50.0;

void main()
{
    vec3 d = vec3(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, -1.0);
    vec3 o = eye.xyz;
    float hit = 1e9;
    vec3 colour = vec3(0.0);
    vec3 n = vec3(0.0);
    if (d.y < 0.0)
    {
        hit = (-2.0 - o.y) / d.y;
        colour = vec3(0.25);
        n = vec3(0.0, 1.0, 0.0);
    }
    float c = cos(radians(30.0));
    float s = sin(radians(30.0));
    mat3 toBox = mat3(c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);
    vec3 bo = toBox * (o - vec3(0.0, -1.5, -4.0));
    vec3 bd = toBox * d;
    vec3 inv = 1.0 / bd;
    vec3 t0 = (vec3(-0.5) - bo) * inv;
    vec3 t1 = (vec3(0.5) - bo) * inv;
    vec3 tmin = min(t0, t1);
    vec3 tmax = max(t0, t1);
    float enter = max(max(tmin.x, tmin.y), tmin.z);
    float leave = min(min(tmax.x, tmax.y), tmax.z);
    if (enter <= leave && enter > 0.0 && enter < hit)
    {
        hit = enter;
        colour = vec3(1.0);
        n = vec3(0.0, 0.0, 1.0);
    }
    if (hit >= 1e9)
    {
        albedo = vec4(0.0, 0.0, 0.0, 1.0);
        normal = vec4(0.0);
        gl_FragDepth = 1.0;
        return;
    }
    // d.z is -1: the distance along the view axis is the ray's parameter.
    float a = -(FAR + NEAR) / (FAR - NEAR);
    float b = -2.0 * FAR * NEAR / (FAR - NEAR);
    float ndc = (-a * hit + b) / hit;
    albedo = vec4(colour, 1.0);
    normal = vec4(n, 0.0);
    gl_FragDepth = ndc * 0.5 + 0.5;
}
