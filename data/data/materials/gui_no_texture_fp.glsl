#version 330 core
// Untextured GUI items (quads, polylines, stencil shapes): the vertex colour.
in vec4 guiColour;
in vec2 guiUv;
out vec4 fragColour;

void main()
{
    fragColour = guiColour;
}
