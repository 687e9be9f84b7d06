#version 330 core
// Ocean and land bands on the sphere's own surface (they turn with it), lit
// by the sun, and a glow around each marker: the radius (18 to 40) scales to
// a spot of 0.018 to 0.04 of the globe's circumference.
uniform vec4 lightDirection;
uniform vec4 lightDiffuse;
uniform vec4 ambient;
uniform vec4 cInfluenceData[40];
in vec3 fWorldPosition;
in vec3 fModelPosition;
in vec3 fNormal;
out vec4 fragColour;

void main()
{
    vec3 n = normalize(fNormal);
    float diffuse = max(dot(n, -normalize(lightDirection.xyz)), 0.0);
    vec3 p = normalize(fModelPosition);
    float land = step(0.55, 0.5 + 0.25 * sin(p.x * 7.0 + p.z * 3.0) + 0.25 * sin(p.y * 9.0 - p.z * 5.0));
    vec3 surface = mix(vec3(0.05, 0.2, 0.5), vec3(0.2, 0.5, 0.2), land);
    vec3 colour = surface * (ambient.rgb + lightDiffuse.rgb * diffuse);
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 40; ++i)
    {
        vec4 marker = cInfluenceData[i];
        if (marker.w <= 0.0)
            continue;
        float reach = marker.w * 0.00628 * length(marker.xyz);
        float d = distance(fWorldPosition, marker.xyz);
        glow += vec3(1.0, 0.8, 0.3) * (1.0 - smoothstep(0.0, reach, d));
    }
    fragColour = vec4(colour + glow, 1.0);
}
