#version 330 core
// The vertex colour under the material's tint; a crossfading material blends
// from its first tint to its second by cDissolveAmount; burned embers glow.
uniform vec4 tintFrom;
uniform vec4 tintTo;
uniform float cDissolveAmount;
uniform float cGlowFactor;
in vec3 objectNormal;
in vec4 vertexColour;
out vec4 fragColour;

void main()
{
    vec3 n = normalize(objectNormal);
    float light = 0.45 + 0.55 * max(dot(n, normalize(vec3(0.3, -0.4, 0.85))), 0.0);
    vec4 tint = mix(tintFrom, tintTo, clamp(cDissolveAmount, 0.0, 1.0));
    vec3 colour = vertexColour.rgb * tint.rgb * light + vec3(1.0, 0.35, 0.05) * clamp(cGlowFactor, 0.0, 1.0) * 0.6;
    fragColour = vec4(colour, 1.0);
}
