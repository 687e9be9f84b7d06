#version 330 core
// Ground paths: chevrons pointing the way, in lanes across the ribbon, one
// lane per unit class that walks there; where the number of classes changes
// the lane patterns blend by the weights. The material gives the colour.
uniform vec4 pathColour;
in vec4 fRibbon;
in vec4 fWeights;
out vec4 fragColour;

// k lanes across the ribbon, each with its chevrons running along v.
float Lanes(float side, float v, float k)
{
    float lane = fract(side * k);
    float across = abs(lane - 0.5) * 2.0;
    float edge = smoothstep(1.0, 0.8, across);
    float chevron = fract(v - across * 0.35);
    return edge * (0.45 + 0.55 * smoothstep(0.35, 0.5, chevron) * smoothstep(0.75, 0.6, chevron));
}

void main()
{
    float side = clamp(fRibbon.x, 0.0, 1.0);
    float v = fRibbon.y;
    float pattern = fWeights.x * Lanes(side, v, 1.0) + fWeights.y * Lanes(side, v, 2.0) +
                    fWeights.z * Lanes(side, v, 3.0) + fWeights.w * Lanes(side, v, 4.0);
    float border = smoothstep(0.0, 0.06, side) * smoothstep(1.0, 0.94, side);
    float alpha = clamp(fRibbon.z, 0.0, 1.0) * pathColour.a * max(pattern, 0.25) * border;
    fragColour = vec4(pathColour.rgb * (0.6 + 0.4 * pattern), alpha);
}
