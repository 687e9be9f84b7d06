#include "varn/graphics/compositor/pass/CompositorPassQuad.h"

#include "varn/base/Errors.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/RenderContext.h"
#include "varn/graphics/renderer/ViewerRenderable.h"

#include <OgreCamera.h>
#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <cstdio>
#include <mutex>

namespace Varn
{
namespace
{
// Cloning registers a material with Ogre's manager: one set-up at a time.
std::mutex g_quadSetupMutex;

// Every quad pass (of any graph) draws with a material of its own.
std::string CloneName(const Ogre::MaterialPtr& source, const void* pass)
{
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "#%p", pass);
    return source->getName() + suffix;
}

// A quad's programs read the GPU shared parameter sets whose constants they
// declare: the game fills such sets (its post-processing values) once per
// frame, and every draw copies them in.
void LinkDeclaredSharedParams(const Ogre::GpuProgramParametersSharedPtr& params)
{
    Ogre::GpuProgramManager* manager = Ogre::GpuProgramManager::getSingletonPtr();
    if (!params || manager == nullptr)
        return;
    for (const auto& entry : manager->getAvailableSharedParameters())
    {
        if (!entry.second || params->isUsingSharedParameters(entry.first))
            continue;
        for (const auto& constant : entry.second->getConstantDefinitions().map)
        {
            if (params->_findNamedConstantDefinition(constant.first, false) == nullptr)
                continue;
            try
            {
                params->addSharedParameters(entry.second);
            }
            catch (const Ogre::Exception& error)
            {
                Log(("Shared parameters " + entry.first + ": " + error.getDescription()).c_str(), VARN_SOURCE,
                    __LINE__);
            }
            break;
        }
    }
}
} // namespace

CompositorPassQuad::CompositorPassQuad(const CompositorPassQuadDesc& desc) : CompositorPassQuad(desc, nullptr)
{
}

CompositorPassQuad::CompositorPassQuad(const CompositorPassQuadDesc& desc, const CompositorPassDesc* own)
    : CompositorPass(own != nullptr ? own : &m_quadDesc), m_camera(new Ogre::Camera("quad_cam", nullptr)),
      m_quadDesc(desc)
{
    m_camera->setCustomViewMatrix(true, Ogre::Affine3::IDENTITY);
    m_camera->setCustomProjectionMatrix(true, Ogre::Matrix4::IDENTITY);
    m_renderOp.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    m_renderOp.useIndexes = false;
    m_renderOp.indexData = nullptr;
    m_renderOp.numberOfInstances = 1;
}

CompositorPassQuad::~CompositorPassQuad()
{
    if (m_material)
    {
        if (Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr())
            manager->remove(m_material);
        m_material.reset();
    }
    delete m_renderOp.vertexData;
    m_renderOp.vertexData = nullptr;
}

void CompositorPassQuad::Setup(CompositorNode* node, CompositorRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(g_quadSetupMutex);
    CompositorPass::Setup(node, target);
    if (!m_material)
    {
        const Ogre::MaterialPtr source = LoadPassMaterial(m_quadDesc.m_material);
        if (source)
        {
            try
            {
                m_material = source->clone(CloneName(source, this));
                m_material->load();
                if (Ogre::Pass* pass = GetFirstPass(m_material))
                {
                    pass->setCullingMode(Ogre::CULL_NONE);
                    if (pass->hasVertexProgram())
                        LinkDeclaredSharedParams(pass->getVertexProgramParameters());
                    if (pass->hasFragmentProgram())
                        LinkDeclaredSharedParams(pass->getFragmentProgramParameters());
                }
            }
            catch (const Ogre::Exception& error)
            {
                Log(("Compositor material " + m_quadDesc.m_material + ": " + error.getDescription().c_str())
                        .c_str(),
                    VARN_SOURCE, __LINE__);
                m_material.reset();
            }
        }
    }
    if (m_renderOp.vertexData == nullptr && Ogre::HardwareBufferManager::getSingletonPtr() != nullptr)
    {
        // No elements and no buffers: the vertex program places the three
        // corners from the vertex index.
        m_renderOp.vertexData = new Ogre::VertexData();
        m_renderOp.vertexData->vertexStart = 0;
        m_renderOp.vertexData->vertexCount = 3;
    }
}

void CompositorPassQuad::Execute(const CompositorFrame* frame)
{
    RenderContext* context = GetRenderContext();
    Ogre::Pass* pass = GetFirstPass(m_material);
    if (context == nullptr || pass == nullptr || m_renderOp.vertexData == nullptr)
        return;
    BindTarget(m_camera.get());
    AutoParamDataSource& source = context->GetAutoParamDataSource();
    // Ogre reads custom parameters from the current renderable.
    source.SetCurrentRenderable(GetViewerRenderable());
    source.setCurrentPass(pass);
    source.SetTextureProjector(nullptr, 0);
    if (pass->hasVertexProgram())
        pass->getVertexProgramParameters()->_copySharedParams();
    if (pass->hasFragmentProgram())
        pass->getFragmentProgramParameters()->_copySharedParams();
    if (!m_quadDesc.m_textureCamera.empty() && frame != nullptr)
    {
        if (const CompositorCamera* camera = frame->FindCamera(m_quadDesc.m_textureCamera.c_str()))
            source.SetTextureProjector(camera->GetCamera(), 0);
    }
    context->BindVertexProgram(*pass);
    context->BindFragmentProgram(*pass);
    context->BindPassStates(*pass);
    BindMaterialTextures(*pass);
    BindInputs();
    context->BindPassTextures(*pass);
    context->Render(m_renderOp);
    // A quad covers its whole viewport: the driver starts on it while the
    // passes after it are prepared.
    context->GetDevice().Submit();
}
} // namespace Varn
