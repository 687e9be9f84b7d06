#version 330 core
// The vertex program of every G-buffer combination (deferred_gbuffer.program
// sets the defines): view-space normal, tangent and depth for the fragment
// program, the world-space reflection ray for environment maps.
//   SKINNED          up to four bones per vertex, 3x4 world matrices
//   VERTEX_COLOUR    the vertex colour replaces the diffuse map
//   NORMAL_MAP       passes the tangent frame
//   ENVIRONMENT_MAP  passes the reflection ray

uniform mat4 worldViewProj;
uniform mat4 worldView;
#ifdef SKINNED
// Ogre reads array sizes from the source: a literal (3 rows of 80 bones).
uniform vec4 worldMatrices[240];
uniform mat4 viewProj;
uniform mat4 view;
in vec4 blendIndices;
in vec4 blendWeights;
#endif
#ifdef ENVIRONMENT_MAP
uniform mat4 world;
uniform vec3 cameraPosition;
out vec3 vReflect;
#endif

in vec4 vertex;
in vec3 normal;
in vec2 uv0;
#ifdef VERTEX_COLOUR
in vec4 colour;
out vec4 vColour;
#endif
#ifdef NORMAL_MAP
in vec3 tangent;
out vec3 vTangent;
#endif

out vec3 vNormal;
out vec2 vUv;
out float vDepth;

void main()
{
#ifdef SKINNED
    vec4 worldPosition = vec4(0.0);
    vec3 worldNormal = vec3(0.0);
#ifdef NORMAL_MAP
    vec3 worldTangent = vec3(0.0);
#endif
    for (int i = 0; i < 4; ++i)
    {
        int bone = int(blendIndices[i]) * 3;
        mat4 m = transpose(mat4(worldMatrices[bone], worldMatrices[bone + 1], worldMatrices[bone + 2],
                                vec4(0.0, 0.0, 0.0, 1.0)));
        worldPosition += (m * vertex) * blendWeights[i];
        worldNormal += mat3(m) * normal * blendWeights[i];
#ifdef NORMAL_MAP
        worldTangent += mat3(m) * tangent * blendWeights[i];
#endif
    }
    worldPosition.w = 1.0;
    gl_Position = viewProj * worldPosition;
    vec4 viewPosition = view * worldPosition;
    vNormal = normalize(mat3(view) * worldNormal);
#ifdef NORMAL_MAP
    vTangent = normalize(mat3(view) * worldTangent);
#endif
#ifdef ENVIRONMENT_MAP
    vReflect = reflect(worldPosition.xyz - cameraPosition, normalize(worldNormal));
#endif
    // Keep the unskinned matrices in use: the same parameters bind either way.
    viewPosition.w += 0.0 * (worldViewProj[0][0] + worldView[0][0]);
#else
    gl_Position = worldViewProj * vertex;
    vec4 viewPosition = worldView * vertex;
    vNormal = normalize(mat3(worldView) * normal);
#ifdef NORMAL_MAP
    vTangent = normalize(mat3(worldView) * tangent);
#endif
#ifdef ENVIRONMENT_MAP
    vec4 worldPosition = world * vertex;
    vReflect = reflect(worldPosition.xyz - cameraPosition, normalize(mat3(world) * normal));
#endif
#endif
    vDepth = -viewPosition.z;
    vUv = uv0;
#ifdef VERTEX_COLOUR
    vColour = colour;
#endif
}
