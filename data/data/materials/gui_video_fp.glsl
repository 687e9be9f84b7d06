#version 330 core
// Movie items: the video frame (studio-range Y, Cb, Cr in the texture's
// blue, green and red) turned into colour and tinted by the vertex colour.
uniform sampler2D guiTexture;
in vec4 guiColour;
in vec2 guiUv;
out vec4 fragColour;

void main()
{
    vec3 ycc = texture(guiTexture, guiUv).bgr;
    float y = 1.164 * (ycc.x - 0.0625);
    float cb = ycc.y - 0.5;
    float cr = ycc.z - 0.5;
    vec3 rgb = vec3(y + 1.596 * cr, y - 0.813 * cr - 0.391 * cb, y + 2.018 * cb);
    fragColour = vec4(clamp(rgb, 0.0, 1.0), 1.0) * guiColour;
}
