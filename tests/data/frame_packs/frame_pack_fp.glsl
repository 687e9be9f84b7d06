#version 150
uniform sampler2D diffuse;
in vec2 uv;
out vec4 fragColour;

void main()
{
    fragColour = texture(diffuse, uv);
}
