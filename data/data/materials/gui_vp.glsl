#version 330 core
// GUI vertices through the GUI camera: in the compositor's GUI pass they
// arrive in GUI coordinates and the camera's projection takes them to clip
// space; the menu's scene-manager pass hands them over in clip space with
// identity matrices. The texture unit's scale and scroll pick an atlas cell.
uniform mat4 worldViewProj;
uniform mat4 texMatrix;
in vec4 vertex;
in vec4 colour;
in vec4 uv0;
out vec4 guiColour;
out vec2 guiUv;

void main()
{
    gl_Position = worldViewProj * vertex;
    guiColour = colour;
    guiUv = (texMatrix * vec4(uv0.xy, 0.0, 1.0)).xy;
}
