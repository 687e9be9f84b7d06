#include "varn/graphics/renderer/QueueGuiCommandVisitor.h"

#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreCamera.h>
#include <OgrePass.h>
#include <OgreTextureUnitState.h>

#include <cstring>

namespace Varn
{
namespace
{
const GuiRenderable* RenderableOf(const QueueItem& item)
{
    return static_cast<const GuiRenderable*>(item.part);
}

// Stencil states of the GUI's masks: no depth, the stencil compared equal to
// the reference, both faces alike.
DepthStencilStatePtr MakeStencilState(Ogre::StencilOperation onPass)
{
    DepthStencilStateDesc desc;
    desc.depthTest = 0;
    desc.depthWrite = 0;
    desc.depthCompare = Ogre::CMPF_LESS_EQUAL;
    desc.stencilEnable = 1;
    desc.stencilCompare = Ogre::CMPF_EQUAL;
    desc.stencilMask = 0xFF;
    desc.stencilFail = Ogre::SOP_KEEP;
    desc.stencilPass = onPass;
    desc.depthFail = Ogre::SOP_KEEP;
    desc.twoSided = 1;
    return RenderStateCache::GetInstance().CreateDepthStencilState(desc);
}
} // namespace

const GuiRenderableViewer& GuiRenderableViewer::GetInstance()
{
    static const GuiRenderableViewer viewer;
    return viewer;
}

bool GuiRenderableViewer::CopyInstanceData(const QueueItem& item, void* destination, uint32_t key) const
{
    const GuiRenderable* renderable = RenderableOf(item);
    if (renderable == nullptr)
        return false;
    uint32_t count = 0;
    const float* values = renderable->parameters.Find(CustomParamBlock::WHOLE, key, count);
    if (values == nullptr)
        return false;
    std::memcpy(destination, values, count * sizeof(float));
    return true;
}

void GuiRenderableViewer::GetRenderOperation(const QueueItem& item, Ogre::RenderOperation& operation) const
{
    if (const GuiRenderable* renderable = RenderableOf(item))
        GetRenderOperation(*renderable, operation);
}

void GuiRenderableViewer::GetRenderOperation(const GuiRenderable& renderable,
                                             Ogre::RenderOperation& operation) const
{
    operation.vertexData = renderable.vertexData.get();
    operation.operationType = static_cast<Ogre::RenderOperation::OperationType>(renderable.operationType);
    operation.useIndexes = true;
    operation.indexData = renderable.indexData.get();
}

QueueGuiCommandVisitor::QueueGuiCommandVisitor() : m_camera(new Ogre::Camera("gui_cam", nullptr)) {}

QueueGuiCommandVisitor::~QueueGuiCommandVisitor() = default;

bool QueueGuiCommandVisitor::Begin(CompositorPass* pass, RenderContext* context)
{
    m_pass = pass;
    m_context = context;
    m_pushState = MakeStencilState(Ogre::SOP_INCREMENT);
    m_popState = MakeStencilState(Ogre::SOP_DECREMENT);
    m_testState = MakeStencilState(Ogre::SOP_KEEP);
    BlendStateDesc colourOff;
    colourOff.source = Ogre::SBF_ONE;
    colourOff.destination = Ogre::SBF_ZERO;
    colourOff.writeRed = colourOff.writeGreen = colourOff.writeBlue = colourOff.writeAlpha = 0;
    m_colourOff = RenderStateCache::GetInstance().CreateBlendState(colourOff);
    return true;
}

void QueueGuiCommandVisitor::Reset()
{
    m_stencilReference = 0;
    m_colourOffFlag = 0;
    m_stencilOnFlag = 0;
}

bool QueueGuiCommandVisitor::BindDraw(const Ogre::Pass* pass, int32_t frameIndex)
{
    if (pass == nullptr || m_context == nullptr)
        return false;
    GL3PlusRenderContext& device = m_context->GetDevice();
    if (m_stencilOnFlag != 0 && m_stencilClearPending != 0)
    {
        m_stencilClearPending = 0;
        m_context->Clear(Ogre::FBT_STENCIL, Ogre::ColourValue::Black, 1.0f, 0);
    }
    if (m_colourOffFlag != 0 || m_stencilOnFlag != 0)
    {
        m_context->GetAutoParamDataSource().setCurrentPass(pass);
        if (!HasPassRenderStates(*pass))
            CreatePassRenderStates(const_cast<Ogre::Pass&>(*pass));
        const PassRenderStates* states = GetPassRenderStates(*pass);
        device.BindRasterizerState(states->rasterizer);
        device.BindBlendState(m_colourOffFlag != 0 ? m_colourOff : states->blend);
        if (m_stencilOnFlag != 0 && m_currentState)
            device.BindDepthStencilState(m_currentState, m_stencilReference);
        else
            device.BindDepthStencilState(states->depthStencil, 0);
    }
    else
        m_context->BindPassStates(*pass);
    m_context->BindPassTextures(*pass);
    if (pass->getNumTextureUnitStates() > 0 && frameIndex != -1)
    {
        const Ogre::TextureUnitState* unit = pass->getTextureUnitState(0);
        if (frameIndex >= 0 && static_cast<size_t>(frameIndex) < unit->getNumFrames())
        {
            const Ogre::TexturePtr& texture = unit->_getTexturePtr(static_cast<size_t>(frameIndex));
            if (texture)
                device.BindTexture(0, texture);
        }
    }
    return true;
}

void QueueGuiCommandVisitor::Draw(const GuiRenderable& renderable)
{
    if (m_context == nullptr || renderable.pass == nullptr)
        return;
    const Ogre::Pass& pass = *renderable.pass;
    GuiRenderableInjector::ApplyParameters(renderable, pass);
    m_context->GetAutoParamDataSource().setCurrentPass(&pass);
    if (!m_context->BindVertexProgram(pass) || !m_context->BindFragmentProgram(pass))
        return;
    Ogre::RenderOperation operation;
    operation.numberOfInstances = 1;
    GuiRenderableViewer::GetInstance().GetRenderOperation(renderable, operation);
    m_context->Render(operation);
}

void QueueGuiCommandVisitor::ApplyStencilCommand(const GuiStencilCommand& command)
{
    switch (command.subKind)
    {
    case 0:
        m_currentState = m_pushState;
        m_stencilReference = command.reference;
        m_colourOffFlag = 1;
        m_stencilOnFlag = 1;
        break;
    case 1:
        m_currentState = m_popState;
        m_stencilReference = command.reference;
        m_colourOffFlag = 1;
        m_stencilOnFlag = 1;
        break;
    case 2:
    case 4:
        m_colourOffFlag = 0;
        m_stencilOnFlag = 0;
        break;
    case 3:
        m_currentState = m_testState;
        m_stencilReference = command.reference;
        m_colourOffFlag = 0;
        m_stencilOnFlag = 1;
        break;
    case 5:
        // Cleared before the stencil is next used (BindDraw).
        m_stencilClearPending = 1;
        break;
    default:
        break;
    }
}

void QueueGuiCommandVisitor::ApplyCameraCommand(const GuiCameraCommand& command)
{
    const Ogre::Matrix4 projection(
        command.matrix[0][0], command.matrix[0][1], command.matrix[0][2], command.matrix[0][3],
        command.matrix[1][0], command.matrix[1][1], command.matrix[1][2], command.matrix[1][3],
        command.matrix[2][0], command.matrix[2][1], command.matrix[2][2], command.matrix[2][3],
        command.matrix[3][0], command.matrix[3][1], command.matrix[3][2], command.matrix[3][3]);
    m_camera->setCustomProjectionMatrix(true, projection);
    m_camera->setCustomViewMatrix(true, Ogre::Affine3::IDENTITY);
    if (m_pass != nullptr)
        m_pass->BindTarget(m_camera.get());
    if (m_context == nullptr)
        return;
    static const float identity[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    m_context->SetWorldMatrices(identity, 1);
    m_context->UnbindGeometryStage();
}
} // namespace Varn
