#include "varn/graphics/compositor/pass/CompositorPass.h"

#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <atomic>
#include <string>

namespace Varn
{
namespace
{
// Every pass viewport of the process gets a distinct, growing z-order.
std::atomic<int32_t> g_viewportOrder{0};
} // namespace

CompositorPass::~CompositorPass()
{
    if (m_viewportSystem != nullptr && m_viewportTarget != nullptr)
    {
        m_viewportSystem->RemoveListener(m_viewportTarget, this);
        if (m_viewport != nullptr)
            m_viewportSystem->RemoveViewport(m_viewportTarget, m_viewportOrder);
    }
}

void CompositorPass::Execute(const CompositorFrame* /*frame*/) {}

void CompositorPass::CreateViewport()
{
    if (m_target == nullptr || m_node == nullptr || m_desc == nullptr)
        return;
    Ogre::RenderTarget* renderTarget = m_target->GetRenderTarget();
    CompositorRenderSystem* renderSystem = m_node->GetRenderSystem();
    if (renderTarget == nullptr || renderSystem == nullptr || m_viewport != nullptr)
        return;
    m_viewportSystem = renderSystem;
    m_viewportTarget = renderTarget;
    renderSystem->AddListener(renderTarget, this);
    m_viewportOrder = g_viewportOrder.fetch_add(1, std::memory_order_relaxed) + 1;
    m_viewport = renderSystem->AddViewport(renderTarget, m_viewportOrder, m_desc->m_viewport);
}

void CompositorPass::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    m_node = node;
    m_target = target;
}

void CompositorPass::SetVisitor(const IntrusivePtr<QueueRenderableVisitor>& /*visitor*/) {}

void CompositorPass::SetInjector(GuiRenderableInjector* /*injector*/) {}

void CompositorPass::OnRenderTargetDestroyed(Ogre::RenderTarget* target)
{
    if (target != m_viewportTarget)
        return;
    if (m_target != nullptr && m_target->GetRenderTarget() == target)
        m_target->OnDestroyed();
    m_viewport = nullptr;
    m_viewportTarget = nullptr;
    m_viewportSystem = nullptr;
}

RenderContext* CompositorPass::GetRenderContext() const noexcept
{
    return m_node != nullptr ? m_node->GetRenderContext() : nullptr;
}

void CompositorPass::BindTarget(const Ogre::Camera* camera)
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    const bool readOnly = m_desc != nullptr && m_desc->m_depthReadOnly;
    context->SetRenderTarget(m_target != nullptr ? m_target->GetRenderTarget() : nullptr, readOnly);
    context->SetViewport(m_viewport);
    context->SetCamera(camera);
}

void CompositorPass::BindInputs()
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    for (uint32_t unit = 0; unit < RenderContext::TEXTURE_SLOTS; ++unit)
        context->GetForcedTexture(unit).reset();
    if (m_desc == nullptr)
        return;
    for (const auto& entry : m_desc->m_inputs)
    {
        const CompositorPassDesc::Input& input = entry.second;
        IntrusivePtr<CompositorRenderTarget> target = m_node->GetRenderTarget(input.name);
        if (!target)
        {
            LogOptional("No compositor render target with name " + NameText(input.name) + " could be found",
                        VARN_SOURCE, __LINE__);
            continue;
        }
        if (input.surface >= static_cast<uint32_t>(target->GetTextureCount()))
        {
            LogOptional("Failed to find texute with index " +
                            UtfString(std::to_string(input.surface).c_str()) + " in " + NameText(input.name),
                        VARN_SOURCE, __LINE__);
            continue;
        }
        context->GetForcedTexture(entry.first) = target->GetTexture(static_cast<int32_t>(input.surface));
    }
}

void CompositorPass::BindMaterialTextures(const Ogre::Pass& pass)
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    for (uint32_t unit = 0; unit < RenderContext::TEXTURE_SLOTS; ++unit)
        context->GetCompositorInput(unit).reset();
    const unsigned short units = pass.getNumTextureUnitStates();
    for (unsigned short j = 0; j < units && j < RenderContext::TEXTURE_SLOTS; ++j)
    {
        const Ogre::TextureUnitState* unit = pass.getTextureUnitState(j);
        if (unit->getContentType() != Ogre::TextureUnitState::CONTENT_COMPOSITOR)
            continue;
        // The reference names the target by its texture name (the script's
        // compositor name when that is all it gives) and the surface by index.
        const Ogre::String& reference = !unit->getReferencedTextureName().empty()
                                            ? unit->getReferencedTextureName()
                                            : unit->getReferencedCompositorName();
        if (reference.empty())
            continue;
        const UtfString name(reference.c_str());
        IntrusivePtr<CompositorRenderTarget> target = m_node->GetRenderTarget(IdString(name));
        if (!target)
        {
            LogOptional("No compositor render target with name " + name + " could be found", VARN_SOURCE,
                        __LINE__);
            continue;
        }
        const size_t index = unit->getReferencedMRTIndex();
        if (index >= static_cast<size_t>(target->GetTextureCount()))
        {
            LogOptional("Failed to find texture with index " + UtfString(std::to_string(index).c_str()) +
                            " in " + name,
                        VARN_SOURCE, __LINE__);
            continue;
        }
        context->GetCompositorInput(j) = target->GetTexture(static_cast<int32_t>(index));
    }
}

void CompositorPass::CopyStatistics()
{
    RenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    m_batchCount = context->GetDevice().GetBatchCount();
    m_primitiveCount = context->GetDevice().GetPrimitiveCount();
    m_vertexCount = context->GetDevice().GetVertexCount();
}

Ogre::Pass* CompositorPass::GetFirstPass(const Ogre::MaterialPtr& material)
{
    if (!material || material->getNumTechniques() == 0)
        return nullptr;
    Ogre::Technique* technique = material->getTechnique(0);
    return technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
}

Ogre::MaterialPtr CompositorPass::LoadPassMaterial(const UtfString& name)
{
    Ogre::MaterialPtr material;
    Ogre::MaterialManager* ogre = Ogre::MaterialManager::getSingletonPtr();
    if (!name.empty() && ogre != nullptr)
    {
        try
        {
            // Only a material the scripts define: the manager would make an
            // empty one for an unknown name.
            material = ogre->getByName(name.c_str(), Ogre::RGN_AUTODETECT);
            // Loaded here, on the thread that draws: a waited load through
            // the engine's manager would hand the render half of a load
            // asked for on the render thread to another thread.
            if (material && !material->isLoaded())
                material->load();
        }
        catch (const Ogre::Exception& error)
        {
            Log(("Compositor material " + name + ": " + error.getDescription().c_str()).c_str(), VARN_SOURCE,
                __LINE__);
            material.reset();
        }
    }
    if (GetFirstPass(material) == nullptr)
    {
        // Nothing to draw with: the pass draws nothing rather than with a
        // material that is not there.
        Log(("Compositor material " + name + " could not be found: the pass draws nothing").c_str(),
            VARN_SOURCE, __LINE__);
        return Ogre::MaterialPtr();
    }
    return material;
}
} // namespace Varn
