#version 330 core
// A tracer: a streak whose head (U near the end of each repeat) is bright and
// whose tail fades, brightened by cGlowFactor and faded by cAlpha.
uniform float cAlpha;
uniform float cGlowFactor;
uniform vec4 surfaceColour;
in vec2 fUv;
out vec4 fragColour;

void main()
{
    float along = fract(fUv.x);
    float across = 1.0 - abs(fUv.y * 2.0 - 1.0);
    float streak = smoothstep(0.0, 1.0, along) * clamp(across, 0.0, 1.0);
    vec3 colour = surfaceColour.rgb * streak * cGlowFactor;
    fragColour = vec4(colour * cAlpha, cAlpha * streak);
}
