#version 330 core
// Textured GUI items: the texture tinted by the vertex colour.
uniform sampler2D guiTexture;
in vec4 guiColour;
in vec2 guiUv;
out vec4 fragColour;

void main()
{
    fragColour = texture(guiTexture, guiUv) * guiColour;
}
