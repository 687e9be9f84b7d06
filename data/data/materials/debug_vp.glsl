#version 330 core
// Debug shapes: positions through the camera, each vertex's own colour.
uniform mat4 worldViewProj;
in vec4 vertex;
in vec4 colour;
out vec4 shapeColour;

void main()
{
    gl_Position = worldViewProj * vertex;
    shapeColour = colour;
}
