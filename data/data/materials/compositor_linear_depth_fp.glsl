#version 330 core
// The distance along the view axis of each pixel, in world units, from the
// depth buffer of the camera that is texture projector 0 (nearFar: its near
// and far clip distances). A cleared pixel reads the far distance.
uniform sampler2D depth;
uniform vec2 nearFar;
in vec2 uv;
out vec4 colour;

void main()
{
    float d = texture(depth, uv).r;
    float n = nearFar.x;
    float f = nearFar.y;
    float z = d * 2.0 - 1.0;
    float linear = 2.0 * n * f / max(f + n - z * (f - n), 1e-6);
    colour = vec4(linear, 0.0, 0.0, 1.0);
}
