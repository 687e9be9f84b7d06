#version 330 core
// The flash: the whole surface tinted by cBlendColor1 (its alpha the flash's
// strength), plus a rim of cBlendColor2 where the surface turns away from
// the camera, bias + scale * (1 - n.v)^power, sharpened by cBlendColor2.w.
uniform float cFresnelBias;
uniform float cFresnelPower;
uniform float cFresnelScale;
uniform vec4 cBlendColor1;
uniform vec4 cBlendColor2;
in vec3 fNormal;
in vec3 fView;
out vec4 fragColour;

void main()
{
    float facing = clamp(dot(normalize(fNormal), normalize(fView)), 0.0, 1.0);
    float rim = clamp(cFresnelBias + cFresnelScale * pow(1.0 - facing, cFresnelPower), 0.0, 1.0);
    float edge = pow(rim, max(cBlendColor2.w, 0.001) * 0.25);
    vec3 colour = cBlendColor1.rgb + cBlendColor2.rgb * edge;
    fragColour = vec4(colour, clamp(cBlendColor1.a * 4.0 + rim * cFresnelScale, 0.0, 1.0));
}
