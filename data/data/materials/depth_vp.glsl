#version 330 core
// Shadow-map and depth passes: the position, and the texture coordinates the
// alpha-tested and dissolving variants sample. SKINNED blends up to four
// bones (3x4 world matrices).
#ifdef SKINNED
// Ogre reads array sizes from the source: a literal (3 rows of 80 bones).
uniform vec4 worldMatrices[240];
uniform mat4 viewProj;
in vec4 blendIndices;
in vec4 blendWeights;
#else
uniform mat4 worldViewProj;
#endif
in vec4 vertex;
in vec2 uv0;
out vec2 vUv;

void main()
{
#ifdef SKINNED
    vec4 worldPosition = vec4(0.0);
    for (int i = 0; i < 4; ++i)
    {
        int bone = int(blendIndices[i]) * 3;
        mat4 m = transpose(mat4(worldMatrices[bone], worldMatrices[bone + 1], worldMatrices[bone + 2],
                                vec4(0.0, 0.0, 0.0, 1.0)));
        worldPosition += (m * vertex) * blendWeights[i];
    }
    worldPosition.w = 1.0;
    gl_Position = viewProj * worldPosition;
#else
    gl_Position = worldViewProj * vertex;
#endif
    vUv = uv0;
}
