#version 330 core
// A cell's colour by its type, brighter at the cell's border, fading with
// the distance from the selector in the ground plane.
uniform vec4 cSelectorPosition;
uniform float fadeRadius;
in vec2 fUv;
in float fType;
in vec3 fWorld;
out vec4 fragColour;

void main()
{
    int type = int(fType + 0.5);
    vec3 colour = vec3(0.2, 0.9, 0.35);
    if (type == 2)
        colour = vec3(0.55, 0.55, 0.6);
    else if (type == 3)
        colour = vec3(0.95, 0.2, 0.15);
    else if (type == 4)
        colour = vec3(0.7, 0.75, 0.8);
    else if (type == 5)
        colour = vec3(1.0, 0.6, 0.1);
    vec2 border = min(fUv, vec2(1.0) - fUv);
    float frame = 1.0 - smoothstep(0.0, 0.12, min(border.x, border.y));
    float distance = length(fWorld.xy - cSelectorPosition.xy);
    float fade = 1.0 - smoothstep(fadeRadius * 0.6, fadeRadius, distance);
    float alpha = (type == 4 ? 0.3 : 0.22 + 0.5 * frame) * fade;
    fragColour = vec4(colour * (0.8 + 0.4 * frame), alpha);
}
