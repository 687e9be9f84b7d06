#version 330 core
// The quad is given in clip space already: no matrices, so the read-back
// pixel depends only on what the texture holds.
in vec4 vertex;
in vec2 uv0;
out vec2 oUv0;
void main()
{
    gl_Position = vec4(vertex.xy, 0.0, 1.0);
    oUv0 = uv0;
}
