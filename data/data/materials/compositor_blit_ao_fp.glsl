#version 330 core
// The picture times the ambient visibility, graded by the post-processing
// values (desaturation, contrast, brightness offset, unused) of the shared
// set "post_shared_params" that the game fills every frame: neutral at
// (0, 1, 0, 0). The picture may come straight from the lit target (no
// anti-aliasing between): it is taken as an 8-bit target would hold it,
// within 0 to 1, so that the visibility and the grading see the same values
// either way.
uniform sampler2D source;
uniform sampler2D visibility;
uniform vec4 cPostParams;
in vec2 uv;
out vec4 colour;

void main()
{
    vec4 c = clamp(texture(source, uv), 0.0, 1.0);
    vec3 rgb = c.rgb * texture(visibility, uv).r;
    float grey = dot(rgb, vec3(0.299, 0.587, 0.114));
    rgb = mix(rgb, vec3(grey), cPostParams.x);
    rgb = (rgb - vec3(0.5)) * cPostParams.y + vec3(0.5) + vec3(cPostParams.z);
    colour = vec4(rgb, c.a);
}
