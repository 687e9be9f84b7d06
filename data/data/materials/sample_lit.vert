#version 330 core
uniform mat4 worldViewProj;
in vec4 vertex;
in vec3 normal;
out vec3 objectPosition;
out vec3 objectNormal;

void main()
{
    objectPosition = vertex.xyz;
    objectNormal = normal;
    gl_Position = worldViewProj * vertex;
}
