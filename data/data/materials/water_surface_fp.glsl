#version 330 core
// Deep blue water: crests brighter, troughs darker, with a little shading
// from the height's slope between neighbouring cells.
uniform sampler2D waterData;
in vec2 fieldCoord;
out vec4 fragColour;

float HeightAt(ivec2 cell, ivec2 size)
{
    return texelFetch(waterData, clamp(cell, ivec2(0), size - 1), 0).z;
}

void main()
{
    ivec2 size = max(textureSize(waterData, 0), ivec2(1));
    ivec2 cell = ivec2(clamp(fieldCoord, 0.0, 0.9999) * vec2(size));
    float h = HeightAt(cell, size);
    float slope = HeightAt(cell + ivec2(1, 0), size) - HeightAt(cell - ivec2(1, 0), size) +
                  HeightAt(cell + ivec2(0, 1), size) - HeightAt(cell - ivec2(0, 1), size);
    vec3 colour = vec3(0.08, 0.25, 0.55) + vec3(0.35, 0.4, 0.45) * clamp(h, -1.0, 1.0) + vec3(0.15) * slope;
    fragColour = vec4(max(colour, vec3(0.0)), 1.0);
}
