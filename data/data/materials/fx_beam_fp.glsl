#version 330 core
// A beam: a bright core fading to the edges across V, a slow ripple along
// U, brightened by cGlowFactor and faded by cAlpha, all in the beam's own
// colour. Added to the scene.
uniform float cAlpha;
uniform float cGlowFactor;
uniform vec4 surfaceColour;
in vec2 fUv;
out vec4 fragColour;

void main()
{
    float across = 1.0 - abs(fUv.y * 2.0 - 1.0);
    float core = pow(clamp(across, 0.0, 1.0), 2.0);
    float ripple = 0.85 + 0.15 * sin(fUv.x * 6.2831853);
    vec3 colour = surfaceColour.rgb * (core * ripple * cGlowFactor + core * core * 0.5);
    fragColour = vec4(colour * cAlpha, cAlpha * core);
}
