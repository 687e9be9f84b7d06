#version 330 core
uniform vec4 lightPosition;
uniform vec4 cameraPosition;
uniform vec4 lightDiffuse;
uniform vec4 ambient;
uniform vec4 surfaceDiffuse;
in vec3 objectPosition;
in vec3 objectNormal;
out vec4 fragColour;

void main()
{
    vec3 n = normalize(objectNormal);
    vec3 toLight = normalize(lightPosition.xyz - objectPosition * lightPosition.w);
    vec3 toEye = normalize(cameraPosition.xyz - objectPosition);
    float diffuse = max(dot(n, toLight), 0.0);
    float specular = diffuse > 0.0 ? pow(max(dot(n, normalize(toLight + toEye)), 0.0), 32.0) : 0.0;
    vec3 colour = surfaceDiffuse.rgb * (ambient.rgb + lightDiffuse.rgb * diffuse) + 0.25 * specular;
    fragColour = vec4(colour, 1.0);
}
