#version 330 core
// Build grid quads: u, v across the quad and its type (1 free, 2 neither
// free nor taken, 3 blocked or taken, 4 wall, 5 edge) in uv0.z.
uniform mat4 worldViewProj;
uniform mat4 world;
in vec4 vertex;
in vec3 uv0;
out vec2 fUv;
out float fType;
out vec3 fWorld;

void main()
{
    fUv = uv0.xy;
    fType = uv0.z;
    fWorld = (world * vertex).xyz;
    gl_Position = worldViewProj * vertex;
}
