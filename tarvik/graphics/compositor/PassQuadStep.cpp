#include "tarvik/graphics/compositor/PassQuadStep.h"

#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreGpuProgram.h>
#include <OgreGpuProgramParams.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

namespace Tarvik
{
PassQuadStep::~PassQuadStep() = default;

void PassQuadStep::Setup(const Varn::UtfString& material, const float viewport[4],
                         const Varn::Map<uint32_t, Varn::CompositorPassDesc::Input>& inputs,
                         Varn::CompositorNode* node, Varn::CompositorRenderTarget* target)
{
    Varn::CompositorPassQuadDesc desc;
    desc.m_material = material;
    for (int i = 0; i < 4; ++i)
        desc.m_viewport[i] = viewport[i];
    desc.m_inputs = inputs;
    m_quad = new Varn::CompositorPassQuad(desc);
    m_quad->Setup(node, target);
    m_usable = -1;
}

void PassQuadStep::CreateViewport()
{
    if (m_quad)
        m_quad->CreateViewport();
}

Ogre::Pass* PassQuadStep::GetPass() const
{
    if (!m_quad)
        return nullptr;
    const Ogre::MaterialPtr& material = m_quad->GetMaterial();
    if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
        return nullptr;
    return material->getTechnique(0)->getPass(0);
}

bool PassQuadStep::IsUsable(const char* owner)
{
    if (m_usable >= 0)
        return m_usable == 1;
    if (!m_quad)
        return false;
    Ogre::Pass* pass = GetPass();
    bool usable = pass != nullptr && pass->hasVertexProgram() && pass->hasFragmentProgram() &&
                  m_quad->GetViewport() != nullptr;
    if (usable)
    {
        const Ogre::GpuProgramPtr& vertex = pass->getVertexProgram();
        const Ogre::GpuProgramPtr& fragment = pass->getFragmentProgram();
        usable = vertex && fragment && !vertex->hasCompileError() && !fragment->hasCompileError() &&
                 vertex->isSupported() && fragment->isSupported();
    }
    m_usable = usable ? 1 : 0;
    if (!usable)
        Varn::Log((std::string(owner) + ": the material " + m_quad->GetQuadDesc().m_material.c_str() +
                   " has no programs that build; the pass leaves it out")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    return usable;
}

void PassQuadStep::SetFloat(const char* name, float value)
{
    Ogre::Pass* pass = GetPass();
    if (pass == nullptr || !pass->hasFragmentProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr& params = pass->getFragmentProgramParameters();
    if (params->_findNamedConstantDefinition(name, false) != nullptr)
        params->setNamedConstant(name, value);
}

void PassQuadStep::SetVector(const char* name, const Ogre::Vector4& value)
{
    Ogre::Pass* pass = GetPass();
    if (pass == nullptr || !pass->hasFragmentProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr& params = pass->getFragmentProgramParameters();
    if (params->_findNamedConstantDefinition(name, false) != nullptr)
        params->setNamedConstant(name, value);
}

void PassQuadStep::SetMatrix(const char* name, const Ogre::Matrix4& value)
{
    Ogre::Pass* pass = GetPass();
    if (pass == nullptr || !pass->hasFragmentProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr& params = pass->getFragmentProgramParameters();
    if (params->_findNamedConstantDefinition(name, false) != nullptr)
        params->setNamedConstant(name, value);
}

void PassQuadStep::Execute(const Varn::CompositorFrame* frame)
{
    if (m_quad)
        m_quad->Execute(frame);
}

PassStateBlock::PassStateBlock(Varn::RenderContext* context) : m_context(context)
{
    if (m_context == nullptr)
        return;
    for (uint32_t unit = 0; unit < Varn::RenderContext::TEXTURE_SLOTS; ++unit)
    {
        m_forced[unit] = m_context->GetForcedTexture(unit);
        m_inputs[unit] = m_context->GetCompositorInput(unit);
    }
}

PassStateBlock::~PassStateBlock()
{
    if (m_context == nullptr)
        return;
    for (uint32_t unit = 0; unit < Varn::RenderContext::TEXTURE_SLOTS; ++unit)
    {
        m_context->GetForcedTexture(unit) = m_forced[unit];
        m_context->GetCompositorInput(unit) = m_inputs[unit];
    }
    m_context->ResetStateCache();
}

int32_t FindDepthSurface(const Varn::CompositorRenderTarget& target)
{
    const Varn::CompositorRenderTargetDesc& desc = target.GetDesc();
    int32_t found = -1;
    for (int32_t i = 0; i < desc.GetTextureCount(); ++i)
        if (desc.GetTexture(i).format == Ogre::PF_DEPTH)
            found = i;
    return found;
}
} // namespace Tarvik
