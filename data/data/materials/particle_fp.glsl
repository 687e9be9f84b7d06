#version 330 core
// Particle billboards: the particle's colour times the texture's.
in vec4 fColour;
in vec2 fUv;
uniform sampler2D diffuseMap;
out vec4 fragColour;

void main()
{
    fragColour = fColour * texture(diffuseMap, fUv);
}
