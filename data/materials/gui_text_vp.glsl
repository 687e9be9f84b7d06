#version 330 core
// Distance-field text: vertices arrive in clip space like every GUI vertex.
in vec4 vertex;
in vec4 colour;
in vec4 uv0;
out vec4 guiColour;
out vec2 guiUv;

void main()
{
    gl_Position = vertex;
    guiColour = colour;
    guiUv = uv0.xy;
}
