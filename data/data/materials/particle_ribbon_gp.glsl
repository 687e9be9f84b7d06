#version 330 core
// One camera-facing quad per segment of a ribbon trail.
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 viewProj;
uniform vec3 cameraPosition;

in vec4 gColour[];
in vec2 gWidthAndLength[];
out vec4 fColour;
out vec2 fUv;

void main()
{
    vec3 a = gl_in[0].gl_Position.xyz;
    vec3 b = gl_in[1].gl_Position.xyz;
    vec3 along = b - a;
    vec3 side = cross(along, cameraPosition - 0.5 * (a + b));
    float length2 = dot(side, side);
    side = length2 > 0.0 ? side / sqrt(length2) : vec3(0.0);
    for (int i = 0; i < 2; ++i)
    {
        vec3 centre = i == 0 ? a : b;
        for (int edge = 0; edge < 2; ++edge)
        {
            float offset = (edge == 0 ? -0.5 : 0.5) * gWidthAndLength[i].x;
            gl_Position = viewProj * vec4(centre + side * offset, 1.0);
            fColour = gColour[i];
            fUv = vec2(float(edge), gWidthAndLength[i].y);
            EmitVertex();
        }
    }
    EndPrimitive();
}
