#pragma once
// The deferred_lights pass: lights the scene from the G-buffer that earlier
// passes wrote. Every light of its camera is one draw into the pass's
// target with the light programs of "DfShResources": a sphere around a
// point light (scaled by its range, drawn where the scene lies inside it),
// one full-screen triangle for a directional light (which replaces the
// colour when it comes first; every later light adds, directional or not).
// A light that a shadow pass of the graph has drawn a shadow map for is
// drawn with the shadow-receiving programs and that map.
//
// The G-buffer comes from the node's "gbuffer" target (diffuse, normal,
// then an emissive surface or none, then depth: at least three surfaces)
// and its "linear_depth" target when the node has one:
// normal to unit 0, linear depth to unit 1, diffuse to unit 2, the shadow
// map to unit 3. Without a linear depth the view distance is the normal
// surface's w, which the "_normals" materials' programs read instead.
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/ogre/gl3plus/RenderStates.h"

#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgreRenderOperation.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ogre
{
class Camera;
class IndexData;
class VertexData;
} // namespace Ogre

namespace Varn
{
struct LightRecord;
class CompositorCamera;

class CompositorPassDeferredLights : public CompositorPass
{
public:
    static constexpr const char* RESOURCE_GROUP = "DfShResources";
    static constexpr const char* LIGHT_MATERIAL = "deferred_light";
    static constexpr const char* SHADOW_LIGHT_MATERIAL = "deferred_shadow_light";
    static constexpr const char* NORMALS_LIGHT_MATERIAL = "deferred_light_normals";
    static constexpr const char* NORMALS_SHADOW_LIGHT_MATERIAL = "deferred_shadow_light_normals";
    // The light volume of point lights: a unit sphere.
    static constexpr uint32_t SPHERE_RINGS = 15;
    static constexpr uint32_t SPHERE_SEGMENTS = 15;
    static constexpr uint32_t SPHERE_VERTEX_FLOATS = 8;
    static constexpr uint32_t SHADOW_MAP_UNIT = 3;

    // Position (3), normal (3), texture coordinate (2) per vertex; six
    // 16-bit indices per segment of every ring but the last.
    struct SphereGeometry
    {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
    };

    explicit CompositorPassDeferredLights(const CompositorPassDeferredLightsDesc& desc);
    ~CompositorPassDeferredLights() override;

    // The base, then the light materials, the sphere and the render states.
    void Setup(CompositorNode* node, CompositorRenderTarget* target) override;
    void Execute(const CompositorFrame* frame) override;

    const CompositorPassDeferredLightsDesc& GetDeferredLightsDesc() const noexcept { return m_deferredDesc; }
    const Ogre::MaterialPtr& GetLightMaterial() const noexcept { return m_lightMaterial; }
    const Ogre::MaterialPtr& GetShadowLightMaterial() const noexcept { return m_shadowLightMaterial; }
    const Ogre::MaterialPtr& GetNormalsLightMaterial() const noexcept { return m_normalsLightMaterial; }
    const Ogre::MaterialPtr& GetNormalsShadowLightMaterial() const noexcept
    {
        return m_normalsShadowLightMaterial;
    }
    const Ogre::VertexData* GetSphereVertexData() const noexcept { return m_sphereVertexData.get(); }
    const Ogre::IndexData* GetSphereIndexData() const noexcept { return m_sphereIndexData.get(); }
    const Ogre::RenderOperation& GetFullScreenOperation() const noexcept { return m_fullScreenOp; }
    Ogre::Camera* GetProjectorCamera() const noexcept { return m_projectorCamera.get(); }
    Ogre::Camera* GetLightCamera() const noexcept { return m_lightCamera.get(); }
    const BlendStatePtr& GetPointBlendState() const noexcept { return m_pointBlend; }
    const RasterizerStatePtr& GetPointRasterizerState() const noexcept { return m_pointRasterizer; }
    const DepthStencilStatePtr& GetPointDepthStencilState() const noexcept { return m_pointDepthStencil; }
    const BlendStatePtr& GetDirectionalBlendState() const noexcept { return m_directionalBlend; }
    const RasterizerStatePtr& GetDirectionalRasterizerState() const noexcept
    {
        return m_directionalRasterizer;
    }
    const DepthStencilStatePtr& GetDirectionalDepthStencilState() const noexcept
    {
        return m_directionalDepthStencil;
    }

    // The sphere of that radius, ring and segment count.
    static SphereGeometry BuildSphere(float radius, uint32_t rings, uint32_t segments);
    // The projection remapped to a viewport (left, top, width, height: fractions
    // of the target), with the render system's texel offset in target units.
    static Ogre::Matrix4 RemapProjection(const Ogre::Matrix4& projection, const Ogre::Vector3& texelOffset,
                                         const float viewport[4]);
    // The world matrix of a point light's volume: scaled by the range, moved
    // to the light.
    static Ogre::Matrix4 MakePointLightWorld(const LightRecord& light);

private:
    void SetupMaterials();
    void SetupGeometry();
    void SetupStates();
    // False (logged) when the G-buffer is incomplete; nothing is bound then.
    bool BindGBuffer();
    // One light; first: the first of the camera's list (a directional one
    // then replaces the colour, later ones add).
    void DrawLight(LightRecord& light, const CompositorCamera& frameCamera, bool first);

    std::unique_ptr<Ogre::Camera> m_projectorCamera;
    CompositorPassDeferredLightsDesc m_deferredDesc;
    Ogre::MaterialPtr m_lightMaterial;
    Ogre::MaterialPtr m_shadowLightMaterial;
    Ogre::MaterialPtr m_normalsLightMaterial;
    Ogre::MaterialPtr m_normalsShadowLightMaterial;
    std::unique_ptr<Ogre::Camera> m_lightCamera;
    std::array<Ogre::SamplerPtr, 4> m_samplers;
    BlendStatePtr m_pointBlend;
    RasterizerStatePtr m_pointRasterizer;
    DepthStencilStatePtr m_pointDepthStencil;
    RasterizerStatePtr m_directionalRasterizer;
    BlendStatePtr m_directionalBlend;
    DepthStencilStatePtr m_directionalDepthStencil;
    std::unique_ptr<Ogre::VertexData> m_sphereVertexData;
    std::unique_ptr<Ogre::IndexData> m_sphereIndexData;
    std::unique_ptr<Ogre::VertexData> m_fullScreenVertexData;
    Ogre::RenderOperation m_sphereOp;
    Ogre::RenderOperation m_fullScreenOp;
    // The world matrix the data source reads for a point light's volume.
    Ogre::Affine3 m_world;
    // The view distance is the normals' w (no "linear_depth" target).
    bool m_distanceInNormals = false;
};
} // namespace Varn
