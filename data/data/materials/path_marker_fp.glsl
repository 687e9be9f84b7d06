#version 330 core
uniform vec4 pathColour;
out vec4 fragColour;

void main()
{
    fragColour = pathColour;
}
