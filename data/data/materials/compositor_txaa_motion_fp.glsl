#version 330 core
// The motion of each pixel since the previous frame, in pixels of the
// picture (y down): the point the depth puts there, seen by the previous
// frame's view-projection.
uniform sampler2D depth;
uniform mat4 inverseCurrent;
uniform mat4 previous;
in vec2 uv;
out vec4 colour;

void main()
{
    // The size of a pixel of the input, in uv.
    vec4 texelSize = vec4(1.0 / vec2(textureSize(depth, 0)), 0.0, 0.0);
    float d = texture(depth, uv).r;
    vec4 ndc = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, d * 2.0 - 1.0, 1.0);
    vec4 world = inverseCurrent * ndc;
    vec4 before = previous * (world / world.w);
    vec2 beforeUv = vec2(before.x / before.w * 0.5 + 0.5, 0.5 - before.y / before.w * 0.5);
    vec2 motion = (beforeUv - uv) / texelSize.xy;
    colour = vec4(motion, 0.0, 1.0);
}
