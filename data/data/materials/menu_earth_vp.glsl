#version 330 core
// The globe's sphere, blended by up to four bones (3x4 world matrices).
// Ogre reads array sizes from the source: a literal (3 rows of 80 bones).
uniform vec4 worldMatrices[240];
uniform mat4 viewProj;
in vec4 blendIndices;
in vec4 blendWeights;
in vec4 vertex;
in vec3 normal;
out vec3 fWorldPosition;
out vec3 fModelPosition;
out vec3 fNormal;

void main()
{
    vec4 worldPosition = vec4(0.0);
    vec3 worldNormal = vec3(0.0);
    for (int i = 0; i < 4; ++i)
    {
        int bone = int(blendIndices[i]) * 3;
        mat4 m = transpose(mat4(worldMatrices[bone], worldMatrices[bone + 1], worldMatrices[bone + 2],
                                vec4(0.0, 0.0, 0.0, 1.0)));
        worldPosition += (m * vertex) * blendWeights[i];
        worldNormal += (mat3(m) * normal) * blendWeights[i];
    }
    worldPosition.w = 1.0;
    gl_Position = viewProj * worldPosition;
    fWorldPosition = worldPosition.xyz;
    // The land is drawn where the sphere's own vertex lies: it turns with the spin bone.
    fModelPosition = vertex.xyz;
    fNormal = worldNormal;
}
