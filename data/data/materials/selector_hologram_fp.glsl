#version 330 core
// A tower hologram: the blend colour brightened by the second blend colour,
// stronger towards the top of the mesh, half see-through.
uniform vec4 cBlendColor1;
uniform vec4 cBlendColor2;
in vec2 fUv;
out vec4 fragColour;

void main()
{
    vec3 colour = cBlendColor1.rgb * (0.35 + 0.15 * cBlendColor2.rgb);
    float alpha = clamp(cBlendColor1.a * 0.6, 0.0, 1.0);
    fragColour = vec4(colour * alpha, alpha);
}
