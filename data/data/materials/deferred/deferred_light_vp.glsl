#version 330 core
// Point lights: the unit sphere scaled to the light's range and placed on it.
// Directional lights (w of the light position 0) and FULL_SCREEN: one
// triangle over the whole target, its corners made from the vertex index so
// that no vertex buffer is read.
#ifndef FULL_SCREEN
uniform mat4 worldViewProj;
uniform vec4 lightPosition;
in vec4 vertex;
#endif

vec4 FullScreenCorner()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    return vec4(corner, 0.0, 1.0);
}

void main()
{
#ifdef FULL_SCREEN
    gl_Position = FullScreenCorner();
#else
    gl_Position = lightPosition.w == 0.0 ? FullScreenCorner() : worldViewProj * vertex;
#endif
}
