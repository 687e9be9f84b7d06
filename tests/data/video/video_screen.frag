#version 330 core
// Passes the video texel through unchanged: the frame buffer then holds the
// clip's Y, Cb and Cr bytes (blue, green and red of the texture's format).
uniform sampler2D videoTexture;
in vec2 oUv0;
out vec4 fragColour;
void main()
{
    fragColour = texture(videoTexture, oUv0);
}
