#version 330 core
// The damage flash's copy of a mesh: world normal and view direction for
// the Fresnel rim. SKINNED blends up to four bones (3x4 world matrices).
#ifdef SKINNED
// Ogre reads array sizes from the source: a literal (3 rows of 80 bones).
uniform vec4 worldMatrices[240];
uniform mat4 viewProj;
in vec4 blendIndices;
in vec4 blendWeights;
#else
uniform mat4 worldViewProj;
uniform mat4 world;
#endif
uniform vec3 cameraPosition;
in vec4 vertex;
in vec3 normal;
out vec3 fNormal;
out vec3 fView;

void main()
{
#ifdef SKINNED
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
#else
    vec4 worldPosition = world * vertex;
    vec3 worldNormal = mat3(world) * normal;
    gl_Position = worldViewProj * vertex;
#endif
    fNormal = worldNormal;
    fView = cameraPosition - worldPosition.xyz;
}
