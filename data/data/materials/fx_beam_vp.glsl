#version 330 core
// Beam and tracer meshes: U runs along the length and repeats cUVScale
// times, so the pattern keeps its size however far the mesh is stretched.
uniform mat4 worldViewProj;
uniform float cUVScale;
in vec4 vertex;
in vec2 uv0;
out vec2 fUv;

void main()
{
    fUv = vec2(uv0.x * cUVScale, uv0.y);
    gl_Position = worldViewProj * vertex;
}
