#include "varn/graphics/GuiRenderPass.h"

#include "varn/base/Errors.h"
#include "varn/graphics/GuiBatching.h"

#include <OgreGpuProgramParams.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreRenderable.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <cstring>
#include <string>

namespace Varn
{
namespace
{
// Position (x, y, z), colour (r, g, b, a), texture (u, v).
constexpr size_t FLOATS_PER_VERTEX = 9;
constexpr uint32_t MAX_INDICES = 3 * GuiRenderPass::MAX_VERTICES;

Ogre::Pass* ToPass(GuiPassHandle pass)
{
    return static_cast<Ogre::Pass*>(const_cast<void*>(pass));
}

// A text style's constants into the fragment program of the pass it draws
// with; constants the program does not declare are left out.
class PassShaderParameters : public GuiShaderParameterSet
{
public:
    explicit PassShaderParameters(Ogre::Pass& pass)
    {
        if (pass.hasFragmentProgram())
            m_parameters = pass.getFragmentProgramParameters();
    }
    void SetFloatConstant(IdString name, float value) override
    {
        const char* uniform = GuiBatching::TextUniformName(name);
        if (uniform != nullptr && m_parameters &&
            m_parameters->_findNamedConstantDefinition(uniform) != nullptr)
            m_parameters->setNamedConstant(uniform, value);
    }

private:
    Ogre::GpuProgramParametersSharedPtr m_parameters;
};
} // namespace

class GuiRenderPass::Renderable : public Ogre::Renderable
{
public:
    Renderable()
    {
        mUseIdentityProjection = true;
        mUseIdentityView = true;
        Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
        m_vertexData.reset(new Ogre::VertexData());
        Ogre::VertexDeclaration* declaration = m_vertexData->vertexDeclaration;
        declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        declaration->addElement(0, 12, Ogre::VET_FLOAT4, Ogre::VES_DIFFUSE);
        declaration->addElement(0, 28, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
        m_vertexBuffer = buffers.createVertexBuffer(FLOATS_PER_VERTEX * sizeof(float), MAX_VERTICES,
                                                    Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
        m_vertexData->vertexBufferBinding->setBinding(0, m_vertexBuffer);
        m_indexData.reset(new Ogre::IndexData());
        m_indexData->indexBuffer =
            buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, MAX_INDICES,
                                      Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
        m_operation.vertexData = m_vertexData.get();
        m_operation.indexData = m_indexData.get();
        m_operation.useIndexes = true;
    }

    void Upload(const std::vector<float>& vertices, const std::vector<uint16_t>& indices,
                int32_t primitiveType, Ogre::Pass* pass)
    {
        const size_t vertexCount = vertices.size() / FLOATS_PER_VERTEX;
        m_vertexBuffer->writeData(0, vertices.size() * sizeof(float), vertices.data(), true);
        m_indexData->indexBuffer->writeData(0, indices.size() * sizeof(uint16_t), indices.data(), true);
        m_vertexData->vertexStart = 0;
        m_vertexData->vertexCount = vertexCount;
        m_indexData->indexStart = 0;
        m_indexData->indexCount = indices.size();
        m_operation.operationType = static_cast<Ogre::RenderOperation::OperationType>(primitiveType);
        if (pass != m_pass)
        {
            m_pass = pass;
            Ogre::Material* material = pass->getParent()->getParent();
            m_material = Ogre::static_pointer_cast<Ogre::Material>(
                Ogre::MaterialManager::getSingleton().getByHandle(material->getHandle()));
        }
    }

    const Ogre::MaterialPtr& getMaterial() const override { return m_material; }
    void getRenderOperation(Ogre::RenderOperation& operation) override { operation = m_operation; }
    void getWorldTransforms(Ogre::Matrix4* transform) const override { *transform = Ogre::Matrix4::IDENTITY; }
    Ogre::Real getSquaredViewDepth(const Ogre::Camera*) const override { return 0.0f; }
    const Ogre::LightList& getLights() const override { return m_lights; }

private:
    std::unique_ptr<Ogre::VertexData> m_vertexData;
    std::unique_ptr<Ogre::IndexData> m_indexData;
    Ogre::HardwareVertexBufferSharedPtr m_vertexBuffer;
    Ogre::RenderOperation m_operation;
    Ogre::Pass* m_pass = nullptr;
    Ogre::MaterialPtr m_material;
    Ogre::LightList m_lights;
};

GuiRenderPass::GuiRenderPass(Ogre::SceneManager* scene) : m_scene(scene), m_renderable(new Renderable())
{
    m_scene->addRenderQueueListener(this);
}

GuiRenderPass::~GuiRenderPass()
{
    m_scene->removeRenderQueueListener(this);
}

void GuiRenderPass::SetFrame(const GuiSceneState* current, const GuiSceneState* previous, float interpolation)
{
    m_current = current;
    m_previous = previous;
    m_interpolation = interpolation;
}

void GuiRenderPass::renderQueueEnded(uint8_t queueGroupId, const Ogre::String&, bool&)
{
    // The GUI goes over everything the scene drew, including overlays.
    if (queueGroupId == Ogre::RENDER_QUEUE_OVERLAY)
        Draw();
}

void GuiRenderPass::Draw()
{
    m_drawCalls = 0;
    m_skipped = 0;
    if (m_current == nullptr)
        return;
    Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
    m_stencilEnabled = false;
    m_reference = 0;
    m_maskMode = -1;
    system->setStencilCheckEnabled(false);

    const GuiMatrix4& projection = m_current->GetProjection();
    for (const GuiRecord* record : m_current->GetRecords())
    {
        if (record->m_type == GUI_RECORD_COMMAND)
        {
            Flush();
            RunCommand(*static_cast<const GuiCommandRecord*>(record));
            continue;
        }
        if (record->m_type != GUI_RECORD_ITEM)
            continue;
        const auto& item = *static_cast<const GuiItemRecord*>(record);
        if (GuiBatching::ItemNode(*m_current, item) < 0)
        {
            ++m_skipped;
            continue;
        }
        const Math::Matrix3 world =
            GuiBatching::BlendItemTransform(m_previous, *m_current, item, m_interpolation);
        const float alpha = GuiBatching::ItemOpacity(*m_current, item);
        for (const GuiRenderRecord& render : item.m_renders)
        {
            if (render.m_pass == nullptr || render.m_vertices.empty())
            {
                ++m_skipped;
                continue;
            }
            if (render.m_vertices.size() > MAX_VERTICES || render.m_indices.size() > MAX_INDICES)
            {
                Log(("too big: " + std::to_string(render.m_vertices.size())).c_str(), VARN_SOURCE, __LINE__);
                ++m_skipped;
                continue;
            }
            const size_t base = m_vertices.size() / FLOATS_PER_VERTEX;
            if (!m_batch.Matches(render) || base + render.m_vertices.size() > MAX_VERTICES ||
                m_indices.size() + render.m_indices.size() > MAX_INDICES)
            {
                Flush();
                m_batch.Take(render);
            }
            const size_t first = m_vertices.size() / FLOATS_PER_VERTEX;
            for (const GuiVertex& vertex : render.m_vertices)
            {
                const float x = world.m[0][0] * vertex.x + world.m[0][1] * vertex.y + world.m[0][2];
                const float y = world.m[1][0] * vertex.x + world.m[1][1] * vertex.y + world.m[1][2];
                float clip[4];
                for (int row = 0; row < 4; ++row)
                    clip[row] = projection.m[row][0] * x + projection.m[row][1] * y + projection.m[row][3];
                const float w = clip[3] != 0.0f ? clip[3] : 1.0f;
                const float out[FLOATS_PER_VERTEX] = {clip[0] / w,      clip[1] / w, 0.0f,
                                                      vertex.r,         vertex.g,    vertex.b,
                                                      vertex.a * alpha, vertex.u,    vertex.v};
                m_vertices.insert(m_vertices.end(), out, out + FLOATS_PER_VERTEX);
            }
            const size_t count = render.m_vertices.size();
            for (uint16_t index : render.m_indices)
            {
                // An index past the batch's vertices would read another item's.
                if (index < count)
                    m_indices.push_back(static_cast<uint16_t>(first + index));
            }
        }
    }
    Flush();
    system->setStencilCheckEnabled(false);
}

void GuiRenderPass::RunCommand(const GuiCommandRecord& command)
{
    Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
    Ogre::StencilState stencil;
    switch (command.m_kind)
    {
    case GUI_COMMAND_BEGIN_MASK_WRITE:
    case GUI_COMMAND_BEGIN_MASK_ERASE:
        // The mask shape moves the pixels at the given level one up (write)
        // or down (erase); its material writes no colour.
        ClearPendingStencil(system);
        m_maskMode = command.m_kind;
        m_maskValue = command.m_value;
        m_stencilEnabled = true;
        stencil.enabled = true;
        stencil.compareOp = Ogre::CMPF_EQUAL;
        stencil.referenceValue = command.m_value;
        stencil.depthStencilPassOp =
            command.m_kind == GUI_COMMAND_BEGIN_MASK_WRITE ? Ogre::SOP_INCREMENT : Ogre::SOP_DECREMENT;
        system->setStencilState(stencil);
        return;
    case GUI_COMMAND_END_MASK:
        m_maskMode = -1;
        break;
    case GUI_COMMAND_SET_REFERENCE:
        m_reference = command.m_value;
        m_stencilEnabled = true;
        if (m_maskMode >= 0)
            return;
        break;
    case GUI_COMMAND_DISABLE_STENCIL:
        m_stencilEnabled = false;
        m_maskMode = -1;
        break;
    case GUI_COMMAND_FRAME_START:
        m_stencilClearPending = true;
        m_stencilEnabled = false;
        m_maskMode = -1;
        m_reference = 0;
        break;
    default:
        return;
    }
    // Drawing: only where the stencil holds the reference level.
    if (m_stencilEnabled)
        ClearPendingStencil(system);
    stencil.enabled = m_stencilEnabled;
    stencil.compareOp = Ogre::CMPF_EQUAL;
    stencil.referenceValue = m_reference;
    system->setStencilState(stencil);
}

void GuiRenderPass::ClearPendingStencil(Ogre::RenderSystem* system)
{
    if (!m_stencilClearPending)
        return;
    m_stencilClearPending = false;
    system->clearFrameBuffer(Ogre::FBT_STENCIL, Ogre::ColourValue::Black, 1.0f, 0);
}

void GuiRenderPass::Flush()
{
    if (!m_indices.empty() && m_batch.pass != nullptr)
    {
        Ogre::Pass* pass = ToPass(m_batch.pass);
        if (m_batch.frame >= 0 && pass->getNumTextureUnitStates() > 0)
        {
            Ogre::TextureUnitState* unit = pass->getTextureUnitState(0);
            if (static_cast<size_t>(m_batch.frame) < unit->getNumFrames())
                unit->setCurrentFrame(static_cast<unsigned>(m_batch.frame));
        }
        // Distance-field text takes its style's settings as shader constants.
        if (m_batch.textStyle != nullptr && m_batch.textStyle->m_distanceField)
        {
            PassShaderParameters parameters(*pass);
            m_batch.textStyle->ApplyShaderParameters(parameters);
        }
        m_renderable->Upload(m_vertices, m_indices, m_batch.primitiveType, pass);
        m_scene->_injectRenderWithPass(pass, m_renderable.get(), false);
        ++m_drawCalls;
    }
    m_vertices.clear();
    m_indices.clear();
}
} // namespace Varn
