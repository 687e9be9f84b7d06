#version 330 core
// The joints view: positions only, through the camera.
uniform mat4 worldViewProj;
in vec4 vertex;

void main()
{
    gl_Position = worldViewProj * vertex;
}
