#version 330 core
// The full-screen triangle of the compositor's quad passes, made from the
// vertex index alone (the pass draws three vertices without buffers). uv is
// the picture's coordinate with v = 0 at its top, as every target of the
// compositor stores its picture; flipping (-1 while drawing into a texture)
// turns the triangle so that a texture target holds its top in row 0 too.
uniform float flipping;
out vec2 uv;

void main()
{
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
    gl_Position = vec4(corner.x, corner.y * flipping, 0.0, 1.0);
}
