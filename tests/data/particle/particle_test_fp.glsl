#version 330 core
// The particle's colour, full strength.
in vec4 fColour;
in vec2 fUv;
out vec4 fragColour;

void main()
{
    fragColour = fColour;
}
