#version 330 core
// Air, boss and jump paths: a band with a bright centre line and dashes
// along v, in the material's colour, faded by the vertex alpha.
uniform vec4 pathColour;
in vec4 fRibbon;
in vec4 fWeights;
out vec4 fragColour;

void main()
{
    float side = clamp(fRibbon.x, 0.0, 1.0);
    float across = abs(side - 0.5) * 2.0;
    float centre = smoothstep(1.0, 0.2, across);
    float dash = 0.55 + 0.45 * step(0.5, fract(fRibbon.y * 0.5));
    float alpha = clamp(fRibbon.z, 0.0, 1.0) * pathColour.a * centre * dash;
    fragColour = vec4(pathColour.rgb, alpha);
}
