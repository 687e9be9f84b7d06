#version 330 core
// The surface mesh lies in world units from the water area's origin: the
// grid step turns its position into the field's texture coordinates.
uniform mat4 worldViewProj;
uniform vec2 cGridStep;
in vec4 vertex;
out vec2 fieldCoord;

void main()
{
    fieldCoord = vertex.xy * cGridStep;
    gl_Position = worldViewProj * vertex;
}
