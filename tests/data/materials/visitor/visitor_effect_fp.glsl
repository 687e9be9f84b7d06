#version 330 core
uniform vec4 colour;
uniform float cGlowFactor;
uniform float cAlpha;
out vec4 fragColour;

void main()
{
    fragColour = vec4(colour.rgb * cGlowFactor * cAlpha, 1.0);
}
