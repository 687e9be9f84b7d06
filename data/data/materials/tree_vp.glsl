#version 330 core
// A tree bends by its crown tip's displacement: not at its foot, fully at its
// top, along a quadratic curve. The mesh is centred on its entity, so its
// foot lies half the tree's height below the origin.
uniform mat4 worldViewProj;
uniform vec4 cTipDisplacement;
uniform float cTreeHeight;
in vec4 vertex;
in vec3 normal;
in vec4 colour;
out vec3 objectNormal;
out vec4 vertexColour;

void main()
{
    float height = max(cTreeHeight, 0.001);
    float along = clamp((vertex.z + 0.5 * height) / height, 0.0, 1.0);
    vec4 bent = vertex;
    bent.xyz += cTipDisplacement.xyz * (along * along);
    objectNormal = normal;
    vertexColour = colour;
    gl_Position = worldViewProj * bent;
}
