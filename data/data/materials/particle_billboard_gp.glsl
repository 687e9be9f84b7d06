#version 330 core
// One camera-facing or oriented quad per particle point. Defines (set per
// configuration by particle.program):
//   ACCURATE_FACING      face the camera's position, not its plane
//   POINT, ORIENTED_COMMON, ORIENTED_SELF, PERPENDICULAR_COMMON,
//   PERPENDICULAR_SELF   the billboard type
//   ROTATE_VERTEX, ROTATE_TEXCOORD   what the particle's rotation turns
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 viewProj;
uniform mat4 view;
uniform vec3 cameraPosition;
uniform vec3 commonDirection;
uniform vec3 commonUp;

in vec4 gColour[];
in vec2 gSize[];
in float gRotation[];
in vec3 gDirection[];
out vec4 fColour;
out vec2 fUv;

void main()
{
    vec3 centre = gl_in[0].gl_Position.xyz;
    vec3 cameraRight = vec3(view[0][0], view[1][0], view[2][0]);
    vec3 cameraUp = vec3(view[0][1], view[1][1], view[2][1]);
#ifdef ACCURATE_FACING
    vec3 toCamera = normalize(cameraPosition - centre);
#else
    vec3 toCamera = vec3(view[0][2], view[1][2], view[2][2]);
#endif
    vec3 x;
    vec3 y;
#if defined(POINT)
    x = normalize(cross(cameraUp, toCamera));
    y = cross(toCamera, x);
#elif defined(ORIENTED_COMMON) || defined(ORIENTED_SELF)
#ifdef ORIENTED_COMMON
    y = normalize(commonDirection);
#else
    y = normalize(gDirection[0]);
#endif
    x = normalize(cross(y, toCamera));
#else
#ifdef PERPENDICULAR_COMMON
    vec3 facing = normalize(commonDirection);
#else
    vec3 facing = normalize(gDirection[0]);
#endif
    x = normalize(cross(commonUp, facing));
    y = cross(facing, x);
#endif
    float s = sin(gRotation[0]);
    float c = cos(gRotation[0]);
#ifdef ROTATE_VERTEX
    vec3 rx = c * x + s * y;
    vec3 ry = c * y - s * x;
    x = rx;
    y = ry;
#endif
    x *= 0.5 * gSize[0].x;
    y *= 0.5 * gSize[0].y;
    vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i)
    {
        gl_Position = viewProj * vec4(centre + corners[i].x * x + corners[i].y * y, 1.0);
        fColour = gColour[0];
        vec2 uv = corners[i] * 0.5;
#ifdef ROTATE_TEXCOORD
        uv = vec2(c * uv.x - s * uv.y, s * uv.x + c * uv.y);
#endif
        fUv = vec2(uv.x + 0.5, 0.5 - uv.y);
        EmitVertex();
    }
    EndPrimitive();
}
