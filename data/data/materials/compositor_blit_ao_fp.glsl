#version 330 core
// The picture times the ambient visibility.
uniform sampler2D source;
uniform sampler2D visibility;
in vec2 uv;
out vec4 colour;

void main()
{
    vec4 c = texture(source, uv);
    colour = vec4(c.rgb * texture(visibility, uv).r, c.a);
}
