#version 330 core
// Copies the input picture.
uniform sampler2D source;
in vec2 uv;
out vec4 colour;

void main()
{
    colour = texture(source, uv);
}
