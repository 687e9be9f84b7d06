#version 330 core
// A marker or fence in its own colour, faded by cAlpha.
uniform vec4 surfaceColour;
uniform float cAlpha;
in vec2 fUv;
out vec4 fragColour;

void main()
{
    fragColour = vec4(surfaceColour.rgb * cAlpha, surfaceColour.a * cAlpha);
}
