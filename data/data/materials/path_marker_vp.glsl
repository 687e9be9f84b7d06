#version 330 core
// Path markers: small meshes in one flat colour.
uniform mat4 worldViewProj;
in vec4 vertex;

void main()
{
    gl_Position = worldViewProj * vertex;
}
