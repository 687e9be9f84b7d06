#version 330 core
// Particle billboards are drawn as points; the geometry program makes the
// quad. Per particle: world position, colour, size (uv0.xy), rotation in
// radians (uv0.z) and its own direction (normal) for the "self" types.
in vec4 vertex;
in vec4 colour;
in vec3 uv0;
in vec3 normal;
out vec4 gColour;
out vec2 gSize;
out float gRotation;
out vec3 gDirection;

void main()
{
    gl_Position = vertex;
    gColour = colour;
    gSize = uv0.xy;
    gRotation = uv0.z;
    gDirection = normal;
}
