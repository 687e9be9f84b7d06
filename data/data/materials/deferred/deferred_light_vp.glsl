#version 330 core
// Point lights: the unit sphere scaled to the light's range and placed on it.
// Directional lights (w of the light position 0) and FULL_SCREEN: one
// triangle over the whole target, its corners made from the vertex index so
// that no vertex buffer is read.
// vView is a view-space point on the pixel's ray: the fragment program
// scales it to the G-buffer's depth, so that it needs no inverse projection
// of its own. SHADOW also passes the shadow camera's clip position along the
// ray per unit of depth (vShadowRay) and of the eye (vShadowOrigin): the
// shadow map's coordinate is then one multiply and add away.
#ifndef FULL_SCREEN
uniform mat4 worldViewProj;
uniform mat4 worldView;
uniform vec4 lightPosition;
in vec4 vertex;
#endif
uniform mat4 inverseProjection;
#ifdef SHADOW
uniform mat4 inverseView;
uniform mat4 shadowViewProj;
out vec4 vShadowRay;
flat out vec4 vShadowOrigin;
#endif
out vec4 vView;

vec4 FullScreenCorner()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    return vec4(corner, 0.0, 1.0);
}

// The view-space point at depth 1 on the ray through the corner (clip x, y).
vec3 CornerRay(vec2 corner)
{
    vec4 ray = inverseProjection * vec4(corner, 1.0, 1.0);
    vec3 direction = ray.xyz / ray.w;
    return direction / -direction.z;
}

void main()
{
#ifdef FULL_SCREEN
    gl_Position = FullScreenCorner();
    vView = vec4(CornerRay(gl_Position.xy), 1.0);
#else
    if (lightPosition.w == 0.0)
    {
        gl_Position = FullScreenCorner();
        vView = vec4(CornerRay(gl_Position.xy), 1.0);
    }
    else
    {
        gl_Position = worldViewProj * vertex;
        vView = worldView * vertex;
    }
#endif
#ifdef SHADOW
    mat4 viewToShadow = shadowViewProj * inverseView;
    vShadowRay = viewToShadow * vec4(vView.xyz, 0.0);
    vShadowOrigin = viewToShadow[3];
#endif
}
