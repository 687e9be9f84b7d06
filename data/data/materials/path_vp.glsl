#version 330 core
// Path ribbons: one dynamic buffer of ribbon vertices. uv0 carries (side
// across the ribbon 0..1, v along it, alpha, 0), uv1 the blend weights by
// the number of unit classes that share the spot (1 to 4).
uniform mat4 worldViewProj;
in vec4 vertex;
in vec4 uv0;
in vec4 uv1;
out vec4 fRibbon;
out vec4 fWeights;

void main()
{
    fRibbon = uv0;
    fWeights = uv1;
    gl_Position = worldViewProj * vertex;
}
