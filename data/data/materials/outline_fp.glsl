#version 330 core
// The pass's outline colour (the material's "outline" pass attribute).
uniform vec4 outlineColour;
layout(location = 0) out vec4 colourOut;

void main()
{
    colourOut = outlineColour;
}
