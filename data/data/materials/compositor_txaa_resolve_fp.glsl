#version 330 core
// Temporal anti-aliasing: the current picture, read a fraction of a pixel
// off (jitter, a different point each frame), blended with the previous
// result where the motion says the pixel was. The previous colour is first
// clamped to the range of the current 3 x 3 pixels, so that what moved or
// appeared leaves no trail; feedback.x is its share, feedback.y where it
// was clamped. motion: offset x and y in pixels, the longest motion, and
// whether there is motion at all.
uniform sampler2D current;
uniform sampler2D history;
uniform sampler2D motionVectors;
uniform vec4 jitter;
uniform vec4 feedback;
uniform vec4 motion;
in vec2 uv;
out vec4 colour;

void main()
{
    // The size of a pixel of the input, in uv.
    vec4 texelSize = vec4(1.0 / vec2(textureSize(current, 0)), 0.0, 0.0);
    vec2 texel = texelSize.xy;
    vec4 centre = texture(current, uv + jitter.xy * texel);
    vec4 low = centre;
    vec4 high = centre;
    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
        {
            vec4 c = texture(current, uv + vec2(x, y) * texel);
            low = min(low, c);
            high = max(high, c);
        }
    }
    vec2 moved = motion.xy;
    if (motion.w > 0.5)
        moved += texture(motionVectors, uv).rg;
    float longest = max(abs(moved.x), abs(moved.y));
    if (longest > motion.z)
        moved *= motion.z / longest;
    vec4 previous = texture(history, uv + moved * texel);
    vec4 clamped = clamp(previous, low, high);
    float clipped = dot(abs(clamped - previous), vec4(1.0)) > 1.0 / 255.0 ? 1.0 : 0.0;
    float weight = mix(feedback.x, feedback.y, clipped);
    colour = mix(centre, clamped, weight);
}
