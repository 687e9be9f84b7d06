#version 330 core
// The menu globe's sphere without its skinning: Ogre's own renderer hands a
// mesh of one bone weight per vertex a single weight, which the game's
// skinned program would read as four (the missing ones default to 1).
uniform mat4 world;
uniform mat4 viewProj;
in vec4 vertex;
in vec3 normal;
out vec3 fWorldPosition;
out vec3 fModelPosition;
out vec3 fNormal;

void main()
{
    vec4 worldPosition = world * vertex;
    gl_Position = viewProj * worldPosition;
    fWorldPosition = worldPosition.xyz;
    fModelPosition = vertex.xyz;
    fNormal = mat3(world) * normal;
}
