#include "varn/graphics/renderer/QueueRenderableVisitors.h"

#include "varn/IdString.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreGpuProgramParams.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

namespace Varn
{
// ---- Forward ----

QueueForwardRenderableVisitor::QueueForwardRenderableVisitor(const UtfString& materialName)
{
    MaterialManager* manager = MaterialManager::GetInstance();
    if (materialName.empty() || manager == nullptr)
        return;
    m_material = manager->FindMaterial(ResourceManager::MakeHandle(materialName));
    if (m_material && !m_material->IsLoaded())
        manager->LoadAsync(IntrusivePtr<Resource>(m_material.get()));
}

void QueueForwardRenderableVisitor::ResolvePasses(QueueItem* items, uint32_t count)
{
    if (!m_material || !m_material->IsLoaded())
        return;
    const Ogre::MaterialPtr& material = m_material->GetOgreResource();
    Ogre::Technique* technique =
        material && material->getNumTechniques() > 0 ? material->getTechnique(0) : nullptr;
    if (technique == nullptr || technique->getNumPasses() == 0)
        return;
    Ogre::Pass* pass = technique->getPass(0);
    for (uint32_t i = 0; i < count; ++i)
        items[i].pass = pass;
}

// ---- G-buffer ----

QueueGBufferRenderableVisitor::QueueGBufferRenderableVisitor(int32_t mode) : m_mode(mode) {}

bool QueueGBufferRenderableVisitor::Begin(CompositorPass* pass, RenderContext* context)
{
    DepthStencilStateDesc desc;
    if (m_mode == 1)
    {
        desc.depthTest = 1;
        desc.depthWrite = 0;
        desc.depthCompare = Ogre::CMPF_EQUAL;
        m_depthStencil = RenderStateCache::GetInstance().CreateDepthStencilState(desc);
    }
    else if (m_mode == 2)
    {
        desc.depthTest = 1;
        desc.depthWrite = 1;
        desc.depthCompare = Ogre::CMPF_LESS_EQUAL;
        desc.stencilEnable = 1;
        desc.stencilCompare = Ogre::CMPF_ALWAYS_PASS;
        desc.stencilReference = 1;
        desc.stencilMask = 0xFF;
        desc.stencilFail = Ogre::SOP_KEEP;
        desc.stencilPass = Ogre::SOP_REPLACE;
        desc.depthFail = Ogre::SOP_KEEP;
        desc.twoSided = 1;
        m_depthStencil = RenderStateCache::GetInstance().CreateDepthStencilState(desc);
    }
    return QueueRenderableVisitor::Begin(pass, context);
}

void QueueGBufferRenderableVisitor::ResolvePasses(QueueItem* items, uint32_t count)
{
    ResolveTechniquePasses(items, count, "deferred", "deferred_skinned");
}

void QueueGBufferRenderableVisitor::BindGroupStates(const Ogre::Pass& pass)
{
    if (pass.hasFragmentProgram())
    {
        const Ogre::GpuProgramParametersSharedPtr& params = pass.getFragmentProgramParameters();
        if (params && params->_findNamedConstantDefinition("cAlphaReject", false) != nullptr)
            params->setNamedConstant("cAlphaReject", static_cast<float>(pass.getAlphaRejectValue()) / 255.0f);
    }
    if (!HasPassRenderStates(pass))
        CreatePassRenderStates(const_cast<Ogre::Pass&>(pass));
    const PassRenderStates* states = GetPassRenderStates(pass);
    GL3PlusRenderContext& device = m_renderContext->GetDevice();
    device.BindRasterizerState(states->rasterizer);
    device.BindBlendState(states->blend);
    switch (m_mode)
    {
    case 1:
        device.BindDepthStencilState(m_depthStencil, states->stencilReference);
        break;
    case 2:
        device.BindDepthStencilState(m_depthStencil, 1);
        break;
    default:
        device.BindDepthStencilState(states->depthStencil, states->stencilReference);
        break;
    }
    m_renderContext->BindPassTextures(pass);
}

// ---- Outline ----

void QueueOutlineRenderableVisitor::ResolvePasses(QueueItem* items, uint32_t count)
{
    ResolveTechniquePasses(items, count, "outline", "outline_skinned");
}

// ---- Shadow ----

bool QueueShadowRenderableVisitor::Begin(CompositorPass* pass, RenderContext* context)
{
    return Begin(pass, 0.0f, 0.0f, context);
}

bool QueueShadowRenderableVisitor::Begin(CompositorPass* pass, float constBias, float slopeBias,
                                         RenderContext* context)
{
    RasterizerStateDesc desc;
    desc.polygonMode = Ogre::PM_SOLID;
    desc.depthBias = static_cast<int32_t>(constBias);
    desc.slopeScaledDepthBias = slopeBias;
    desc.cullingMode = Ogre::CULL_CLOCKWISE;
    m_culling = RenderStateCache::GetInstance().CreateRasterizerState(desc);
    desc.cullingMode = Ogre::CULL_NONE;
    m_nonCulling = RenderStateCache::GetInstance().CreateRasterizerState(desc);
    return QueueRenderableVisitor::Begin(pass, context);
}

void QueueShadowRenderableVisitor::ResolvePasses(QueueItem* items, uint32_t count)
{
    ResolveTechniquePasses(items, count, "shadow", "shadow_skinned");
}

void QueueShadowRenderableVisitor::BindGroupStates(const Ogre::Pass& pass)
{
    m_renderContext->GetAutoParamDataSource().setCurrentPass(&pass);
    if (!HasPassRenderStates(pass))
        CreatePassRenderStates(const_cast<Ogre::Pass&>(pass));
    const PassRenderStates* states = GetPassRenderStates(pass);
    GL3PlusRenderContext& device = m_renderContext->GetDevice();
    device.BindRasterizerState(pass.getCullingMode() == Ogre::CULL_NONE ? m_nonCulling : m_culling);
    device.BindBlendState(states->blend);
    device.BindDepthStencilState(states->depthStencil, 0);
    // The units' own textures, unresolved: shadow casters draw with what
    // their material names (alpha-tested leaves and the like).
    const unsigned short units = pass.getNumTextureUnitStates();
    for (unsigned short i = 0; i < units && i < GL3PlusRenderContext::MAX_TEXTURE_UNITS; ++i)
        device.BindTexture(i, pass.getTextureUnitState(i)->_getTexturePtr());
    device.BindSamplers(pass);
}
} // namespace Varn
