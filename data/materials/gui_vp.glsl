#version 330 core
// GUI vertices arrive in clip space (the GUI render pass transforms them on
// the CPU); the texture unit's scale and scroll pick an atlas cell.
uniform mat4 texMatrix;
in vec4 vertex;
in vec4 colour;
in vec4 uv0;
out vec4 guiColour;
out vec2 guiUv;

void main()
{
    gl_Position = vertex;
    guiColour = colour;
    guiUv = (texMatrix * vec4(uv0.xy, 0.0, 1.0)).xy;
}
