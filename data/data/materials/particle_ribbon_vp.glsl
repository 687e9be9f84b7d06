#version 330 core
// Ribbon trails are drawn as line segments between trail points; the
// geometry program widens each into a camera-facing strip. Per point: world
// position, colour, width (uv0.x) and the distance along the trail (uv0.y).
in vec4 vertex;
in vec4 colour;
in vec2 uv0;
out vec4 gColour;
out vec2 gWidthAndLength;

void main()
{
    gl_Position = vertex;
    gColour = colour;
    gWidthAndLength = uv0;
}
