#include "varn/graphics/compositor/pass/CompositorPassDeferredLights.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/LightRecord.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreVertexIndexData.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace Varn
{
namespace
{
const char* const GBUFFER_TARGET = "gbuffer";
const char* const LINEAR_DEPTH_TARGET = "linear_depth";

// The light camera and the projector take the frame camera's view and
// projection as custom matrices: they hang under no scene node.
void CopyCamera(const Ogre::Camera& from, Ogre::Camera& to)
{
    to.setProjectionType(from.getProjectionType());
    to.setNearClipDistance(from.getNearClipDistance());
    to.setFarClipDistance(from.getFarClipDistance());
    to.setAspectRatio(from.getAspectRatio());
    to.setFOVy(from.getFOVy());
    to.setCustomProjectionMatrix(true, from.getProjectionMatrix());
    to.setCustomViewMatrix(true, from.getViewMatrix());
}

// Ogre's clip-to-image matrix and its inverse.
const Ogre::Matrix4 CLIP_TO_IMAGE(0.5f, 0.0f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, 1.0f);

const Ogre::Matrix4& ImageToClip()
{
    static const Ogre::Matrix4 inverse = CLIP_TO_IMAGE.inverse();
    return inverse;
}

Ogre::MaterialPtr MakeLightMaterial(const char* name, const char* vertexProgram, const char* fragmentProgram)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr material = materials.getByName(name, CompositorPassDeferredLights::RESOURCE_GROUP);
    if (!material)
        material = materials.create(name, CompositorPassDeferredLights::RESOURCE_GROUP);
    try
    {
        if (material->getNumTechniques() == 0)
            material->createTechnique();
        Ogre::Technique* technique = material->getTechnique(0);
        if (technique->getNumPasses() == 0)
            technique->createPass();
        Ogre::Pass* pass = technique->getPass(0);
        pass->setVertexProgram(vertexProgram, true);
        pass->setFragmentProgram(fragmentProgram, true);
        material->load();
        if (!HasPassRenderStates(*pass))
            CreatePassRenderStates(*pass);
    }
    catch (const Ogre::Exception& error)
    {
        Log((UtfString("CompositorPassDeferredLights: material ") + name +
             " has no programs: " + error.getFullDescription().c_str())
                .c_str(),
            VARN_SOURCE, __LINE__);
    }
    return material;
}

Ogre::Pass* FirstPass(const Ogre::MaterialPtr& material)
{
    if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
        return nullptr;
    return material->getTechnique(0)->getPass(0);
}
} // namespace

CompositorPassDeferredLights::CompositorPassDeferredLights(const CompositorPassDeferredLightsDesc& desc)
    : CompositorPass(&m_deferredDesc), m_projectorCamera(new Ogre::Camera("Projector", nullptr)),
      m_deferredDesc(desc), m_lightCamera(new Ogre::Camera("deferred_light_camera", nullptr)),
      m_world(Ogre::Affine3::IDENTITY)
{
    m_fullScreenOp.vertexData = nullptr;
    m_fullScreenOp.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    m_fullScreenOp.useIndexes = true;
    m_fullScreenOp.indexData = nullptr;
    m_fullScreenOp.numberOfInstances = 1;
}

CompositorPassDeferredLights::~CompositorPassDeferredLights()
{
    m_fullScreenOp.vertexData = nullptr;
    m_sphereOp.vertexData = nullptr;
    m_sphereOp.indexData = nullptr;
    m_fullScreenVertexData.reset();
    m_sphereIndexData.reset();
    m_sphereVertexData.reset();
    m_lightCamera.reset();
    // The materials stay registered in "DfShResources" for the next pass.
    m_lightMaterial.reset();
    m_shadowLightMaterial.reset();
    m_normalsLightMaterial.reset();
    m_normalsShadowLightMaterial.reset();
    m_projectorCamera.reset();
}

void CompositorPassDeferredLights::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    CompositorPass::Setup(node, target);
    SetupMaterials();
    SetupGeometry();
    SetupStates();
}

void CompositorPassDeferredLights::SetupMaterials()
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(RESOURCE_GROUP))
        groups.createResourceGroup(RESOURCE_GROUP, false);
    m_lightMaterial = MakeLightMaterial(LIGHT_MATERIAL, "deferred_light_vp", "deferred_light_fp");
    m_shadowLightMaterial =
        MakeLightMaterial(SHADOW_LIGHT_MATERIAL, "deferred_light_fullscreen_vp", "deferred_light_shadow_fp");
    // The same lights for a G-buffer without a linear depth: their programs
    // take the view distance from the normals' w and read no unit 1.
    m_normalsLightMaterial =
        MakeLightMaterial(NORMALS_LIGHT_MATERIAL, "deferred_light_vp", "deferred_light_normals_fp");
    m_normalsShadowLightMaterial = MakeLightMaterial(
        NORMALS_SHADOW_LIGHT_MATERIAL, "deferred_light_fullscreen_vp", "deferred_light_shadow_normals_fp");
}

CompositorPassDeferredLights::SphereGeometry
CompositorPassDeferredLights::BuildSphere(float radius, uint32_t rings, uint32_t segments)
{
    SphereGeometry sphere;
    sphere.vertices.reserve(size_t(segments + 1) * (rings + 1) * SPHERE_VERTEX_FLOATS);
    sphere.indices.reserve(size_t(rings) * (segments + 1) * 6);
    const float pi = 3.14159265358979f;
    const float ringAngle = pi / static_cast<float>(rings);
    const float segmentAngle = 2.0f * pi / static_cast<float>(segments);
    uint16_t v = 0;
    for (uint32_t i = 0; i <= rings; ++i)
    {
        const float r0 = radius * std::sin(static_cast<float>(i) * ringAngle);
        const float y0 = radius * std::cos(static_cast<float>(i) * ringAngle);
        for (uint32_t j = 0; j <= segments; ++j)
        {
            const float x = r0 * std::sin(static_cast<float>(j) * segmentAngle);
            const float z = r0 * std::cos(static_cast<float>(j) * segmentAngle);
            const float length = std::sqrt(x * x + y0 * y0 + z * z);
            const float scale = length > 1e-8f ? 1.0f / length : 1.0f;
            const float vertex[SPHERE_VERTEX_FLOATS] = {x,
                                                        y0,
                                                        z,
                                                        x * scale,
                                                        y0 * scale,
                                                        z * scale,
                                                        static_cast<float>(j) / static_cast<float>(segments),
                                                        static_cast<float>(i) / static_cast<float>(rings)};
            sphere.vertices.insert(sphere.vertices.end(), vertex, vertex + SPHERE_VERTEX_FLOATS);
            if (i != rings)
            {
                const uint16_t s = static_cast<uint16_t>(segments);
                const uint16_t quad[6] = {static_cast<uint16_t>(v + s + 1), v,
                                          static_cast<uint16_t>(v + s),     static_cast<uint16_t>(v + s + 1),
                                          static_cast<uint16_t>(v + 1),     v};
                sphere.indices.insert(sphere.indices.end(), quad, quad + 6);
                ++v;
            }
        }
    }
    return sphere;
}

void CompositorPassDeferredLights::SetupGeometry()
{
    m_sphereOp.vertexData = nullptr;
    m_sphereOp.indexData = nullptr;
    m_fullScreenOp.vertexData = nullptr;
    Ogre::HardwareBufferManager* buffers = Ogre::HardwareBufferManager::getSingletonPtr();
    if (buffers == nullptr)
    {
        Log("CompositorPassDeferredLights: no hardware buffers; lights are not drawn", VARN_SOURCE, __LINE__);
        return;
    }
    const SphereGeometry sphere = BuildSphere(1.0f, SPHERE_RINGS, SPHERE_SEGMENTS);
    m_sphereVertexData.reset(new Ogre::VertexData());
    Ogre::VertexDeclaration* declaration = m_sphereVertexData->vertexDeclaration;
    declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    declaration->addElement(0, 24, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    const size_t vertexCount = sphere.vertices.size() / SPHERE_VERTEX_FLOATS;
    Ogre::HardwareVertexBufferSharedPtr vertices =
        buffers->createVertexBuffer(SPHERE_VERTEX_FLOATS * sizeof(float), vertexCount,
                                    Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    vertices->writeData(0, vertices->getSizeInBytes(), sphere.vertices.data(), true);
    m_sphereVertexData->vertexBufferBinding->setBinding(0, vertices);
    m_sphereVertexData->vertexStart = 0;
    m_sphereVertexData->vertexCount = vertexCount;

    m_sphereIndexData.reset(new Ogre::IndexData());
    m_sphereIndexData->indexBuffer =
        buffers->createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, sphere.indices.size(),
                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    m_sphereIndexData->indexBuffer->writeData(0, m_sphereIndexData->indexBuffer->getSizeInBytes(),
                                              sphere.indices.data(), true);
    m_sphereIndexData->indexStart = 0;
    m_sphereIndexData->indexCount = sphere.indices.size();

    m_sphereOp.vertexData = m_sphereVertexData.get();
    m_sphereOp.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    m_sphereOp.useIndexes = true;
    m_sphereOp.indexData = m_sphereIndexData.get();
    m_sphereOp.numberOfInstances = 1;

    // The full-screen triangle: its vertex program makes the corners from
    // the vertex index, so it reads no buffer.
    m_fullScreenVertexData.reset(new Ogre::VertexData());
    m_fullScreenVertexData->vertexStart = 0;
    m_fullScreenVertexData->vertexCount = 3;
    m_fullScreenOp.vertexData = m_fullScreenVertexData.get();
    m_fullScreenOp.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    m_fullScreenOp.useIndexes = false;
    m_fullScreenOp.indexData = nullptr;
}

void CompositorPassDeferredLights::SetupStates()
{
    if (Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr())
    {
        Ogre::SamplerPtr sampler = textures->createSampler();
        sampler->setFiltering(Ogre::FO_LINEAR, Ogre::FO_LINEAR, Ogre::FO_NONE);
        sampler->setAnisotropy(0);
        sampler->setBorderColour(Ogre::ColourValue::White);
        sampler->setAddressingMode(Ogre::TextureUnitState::TAM_WRAP);
        m_samplers.fill(sampler);
    }
    RenderStateCache& cache = RenderStateCache::GetInstance();

    BlendStateDesc pointBlend;
    pointBlend.source = Ogre::SBF_ONE;
    pointBlend.destination = Ogre::SBF_ONE;
    pointBlend.operation = Ogre::SBO_ADD;
    m_pointBlend = cache.CreateBlendState(pointBlend);
    RasterizerStateDesc pointRasterizer;
    pointRasterizer.polygonMode = Ogre::PM_SOLID;
    pointRasterizer.cullingMode = Ogre::CULL_ANTICLOCKWISE;
    m_pointRasterizer = cache.CreateRasterizerState(pointRasterizer);
    DepthStencilStateDesc pointDepth;
    pointDepth.depthTest = 1;
    pointDepth.depthWrite = 0;
    pointDepth.depthCompare = Ogre::CMPF_GREATER_EQUAL;
    pointDepth.stencilEnable = 0;
    m_pointDepthStencil = cache.CreateDepthStencilState(pointDepth);

    BlendStateDesc directionalBlend;
    directionalBlend.source = Ogre::SBF_ONE;
    directionalBlend.destination = Ogre::SBF_ZERO;
    m_directionalBlend = cache.CreateBlendState(directionalBlend);
    RasterizerStateDesc directionalRasterizer;
    directionalRasterizer.cullingMode = Ogre::CULL_NONE;
    m_directionalRasterizer = cache.CreateRasterizerState(directionalRasterizer);
    DepthStencilStateDesc directionalDepth;
    directionalDepth.depthTest = 0;
    directionalDepth.depthWrite = 0;
    directionalDepth.depthCompare = Ogre::CMPF_ALWAYS_PASS;
    directionalDepth.stencilEnable = 0;
    m_directionalDepthStencil = cache.CreateDepthStencilState(directionalDepth);
}

bool CompositorPassDeferredLights::BindGBuffer()
{
    RenderContext& context = *m_node->GetRenderContext();
    GL3PlusRenderContext& device = context.GetDevice();
    const IntrusivePtr<CompositorRenderTarget> gbuffer = m_node->GetRenderTarget(IdString(GBUFFER_TARGET));
    const IntrusivePtr<CompositorRenderTarget> linearDepth =
        m_node->GetRenderTarget(IdString(LINEAR_DEPTH_TARGET));
    // The lights read the first two surfaces; the depth is the last one, an
    // emissive surface between them is optional. A "linear_depth" target
    // gives the view distance on a texture of its own; without one the
    // programs read it from the normals' w, which the G-buffer programs
    // write. The depth surface is never sampled here: its depth buffer is
    // the one the lights' volumes are tested against.
    if (!gbuffer || gbuffer->GetTextureCount() < 3)
    {
        LogOptional("CompositorPassDeferredLights requires 'gbuffer' input with specific texture order: "
                    "diffuse, normal, [emissive,] depth",
                    VARN_SOURCE, __LINE__);
        for (size_t unit = 0; unit < m_samplers.size(); ++unit)
            if (m_samplers[unit])
                device.BindSampler(unit, m_samplers[unit]);
        return false;
    }
    m_distanceInNormals = !linearDepth || linearDepth->GetTextureCount() == 0;
    device.BindTexture(0, gbuffer->GetTexture(1));
    if (!m_distanceInNormals)
        device.BindTexture(1, linearDepth->GetTexture(0));
    device.BindTexture(2, gbuffer->GetTexture(0));
    // GL takes a unit's sampler with its texture: the samplers go after.
    for (size_t unit = 0; unit < m_samplers.size(); ++unit)
        if (m_samplers[unit])
            device.BindSampler(unit, m_samplers[unit]);
    return true;
}

Ogre::Matrix4 CompositorPassDeferredLights::RemapProjection(const Ogre::Matrix4& projection,
                                                            const Ogre::Vector3& texelOffset,
                                                            const float viewport[4])
{
    Ogre::Matrix4 v = Ogre::Matrix4::IDENTITY;
    const float w = projection[3][3];
    v[0][0] = viewport[2];
    v[1][1] = viewport[3];
    v[0][3] = viewport[0] - w * texelOffset.x;
    v[1][3] = viewport[1] - w * texelOffset.y;
    v[2][3] = -w * texelOffset.z;
    return ImageToClip() * v * CLIP_TO_IMAGE * projection;
}

Ogre::Matrix4 CompositorPassDeferredLights::MakePointLightWorld(const LightRecord& light)
{
    Ogre::Matrix4 world = Ogre::Matrix4::IDENTITY;
    const float range = light.attenuation[0];
    world[0][0] = range;
    world[1][1] = range;
    world[2][2] = range;
    world.setTrans(Ogre::Vector3(light.position[0], light.position[1], light.position[2]));
    return world;
}

void CompositorPassDeferredLights::Execute(const CompositorFrame* frame)
{
    RenderContext* context = m_node != nullptr ? m_node->GetRenderContext() : nullptr;
    if (context == nullptr || frame == nullptr)
        return;
    const char* cameraName = m_deferredDesc.m_camera.GetString();
    CompositorCamera* camera = frame->FindCamera(cameraName != nullptr ? cameraName : "");
    if (camera == nullptr || camera->GetCamera() == nullptr)
    {
        LogOptional("Camera " + NameText(m_deferredDesc.m_camera) + " could not be found.", VARN_SOURCE,
                    __LINE__);
        return;
    }
    GL3PlusRenderContext& device = context->GetDevice();
    device.ResetCounters();
    CopyCamera(*camera->GetCamera(), *m_lightCamera);
    BindTarget(m_lightCamera.get());
    BindGBuffer();
    // Directional lights keep the world matrix the light before them left;
    // a first one finds the identity, not a renderable of another pass.
    static const float identity[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    context->SetWorldMatrices(identity, 1);
    const uint32_t lightCount = camera->GetLightCount();
    if (lightCount > 0 && camera->GetLight(0)->kind != LIGHT_RECORD_DIRECTIONAL)
        context->Clear(Ogre::FBT_COLOUR, Ogre::ColourValue(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    for (uint32_t i = 0; i < lightCount; ++i)
    {
        DrawLight(*camera->GetLight(i), *camera, i == 0);
        // A driver that draws in software waits for the G-buffer to be
        // finished when its textures are bound, and then shades nothing
        // until it is handed the next batch: handing it the first light (the
        // sun, as a rule: the whole screen) lets it shade that one while the
        // other lights and the passes after them are prepared.
        if (i == 0)
            device.Submit();
    }
    m_batchCount = device.GetBatchCount();
    m_primitiveCount = device.GetPrimitiveCount();
    m_vertexCount = device.GetVertexCount();
}

void CompositorPassDeferredLights::DrawLight(LightRecord& light, const CompositorCamera& frameCamera,
                                             bool first)
{
    RenderContext& context = *m_node->GetRenderContext();
    GL3PlusRenderContext& device = context.GetDevice();
    AutoParamDataSource& source = context.GetAutoParamDataSource();
    source.SetLights(&light, 1);

    const Ogre::MaterialPtr* material = m_distanceInNormals ? &m_normalsLightMaterial : &m_lightMaterial;
    Ogre::Camera* shadowCamera = frameCamera.FindShadowCamera(light.entityId);
    if (shadowCamera != nullptr)
    {
        CompositorRenderTarget* shadowTarget =
            m_node->FindShadowTarget(&light, UtfString(frameCamera.GetCamera()->getName().c_str()));
        if (shadowTarget != nullptr && shadowTarget->GetTextureCount() > 0)
        {
            light.shadowCamera = shadowCamera;
            source.SetTextureProjector(shadowCamera, 1);
            material = m_distanceInNormals ? &m_normalsShadowLightMaterial : &m_shadowLightMaterial;
            device.BindTexture(SHADOW_MAP_UNIT, shadowTarget->GetTexture(0));
            if (m_samplers[SHADOW_MAP_UNIT])
                device.BindSampler(SHADOW_MAP_UNIT, m_samplers[SHADOW_MAP_UNIT]);
        }
    }
    source.setAmbientLightColour(
        Ogre::ColourValue(light.ambient[0], light.ambient[1], light.ambient[2], 1.0f));

    const Ogre::RenderOperation* operation = nullptr;
    if (light.kind == LIGHT_RECORD_DIRECTIONAL)
    {
        // Only a first directional light takes the place of what the target
        // holds; one after other lights adds to them, as every light does.
        device.BindRasterizerState(m_directionalRasterizer);
        device.BindBlendState(first ? m_directionalBlend : m_pointBlend);
        device.BindDepthStencilState(m_directionalDepthStencil, 0);
        operation = &m_fullScreenOp;
    }
    else
    {
        device.BindRasterizerState(m_pointRasterizer);
        device.BindBlendState(m_pointBlend);
        device.BindDepthStencilState(m_pointDepthStencil, 0);
        const Ogre::Matrix4 world = MakePointLightWorld(light);
        float matrix[1][16];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                matrix[0][row * 4 + col] = world[row][col];
        context.SetWorldMatrices(matrix, 1);
        operation = &m_sphereOp;
    }

    Ogre::Pass* pass = FirstPass(*material);
    if (pass == nullptr || operation->vertexData == nullptr)
        return;
    source.setCurrentPass(pass);

    Ogre::Vector3 texelOffset = Ogre::Vector3::ZERO;
    Ogre::RenderSystem* renderSystem = device.GetRenderSystem();
    if (renderSystem != nullptr && m_target != nullptr && m_target->GetWidth() > 0 &&
        m_target->GetHeight() > 0)
    {
        texelOffset.x = renderSystem->getHorizontalTexelOffset() / static_cast<float>(m_target->GetWidth());
        texelOffset.y = renderSystem->getVerticalTexelOffset() / static_cast<float>(m_target->GetHeight());
    }
    const Ogre::Matrix4 projection =
        RemapProjection(m_lightCamera->getProjectionMatrix(), texelOffset, m_deferredDesc.m_viewport);
    CopyCamera(*frameCamera.GetCamera(), *m_projectorCamera);
    m_projectorCamera->setCustomProjectionMatrix(true, projection);
    m_projectorCamera->setCustomViewMatrix(true, m_lightCamera->getViewMatrix());
    source.SetTextureProjector(m_projectorCamera.get(), 0);

    // The light camera keeps the frame camera's matrices: they are its only
    // view (it hangs under no scene node).
    const bool vertexBound = context.BindVertexProgram(*pass);
    context.BindGeometryProgram(*pass);
    const bool fragmentBound = context.BindFragmentProgram(*pass);
    if (vertexBound && fragmentBound)
        context.Render(*operation);
}
} // namespace Varn
