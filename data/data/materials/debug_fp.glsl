#version 330 core
in vec4 shapeColour;
out vec4 fragColour;

void main()
{
    fragColour = shapeColour;
}
