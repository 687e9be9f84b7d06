#include "varn/graphics/GuiRenderableInjector.h"

#include "varn/base/Errors.h"
#include "varn/graphics/GuiBatching.h"
#include "varn/graphics/renderer/QueueGuiCommandVisitor.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiTextStyleDef.h"
#include "varn/perf/Profiler.h"

#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgreHardwareBufferManager.h>
#include <OgrePass.h>

#include <algorithm>
#include <string>

namespace Varn
{
namespace
{
constexpr uint32_t MAX_GUI_VERTICES = 65536;

// A text effect's constants into a GUI renderable's parameter block.
class BlockShaderParameters : public GuiShaderParameterSet
{
public:
    explicit BlockShaderParameters(CustomParamBlock& block) : m_block(block) {}
    void SetFloatConstant(IdString name, float value) override
    {
        m_block.Write(CustomParamBlock::WHOLE, name.GetValue(), &value, 1);
    }

private:
    CustomParamBlock& m_block;
};

void WriteParameters(const CustomParamBlock& block, Ogre::GpuProgramParameters& parameters)
{
    const Vector<float>& values = block.GetValues();
    for (const CustomParamBlock::Entry& entry : block.GetEntries())
    {
        const char* name = GuiBatching::TextUniformName(IdString(entry.name));
        if (name == nullptr || parameters._findNamedConstantDefinition(name) == nullptr)
            continue;
        parameters.setNamedConstant(name, values.data() + entry.offset, entry.count, 1);
    }
}
} // namespace

GuiRenderable::GuiRenderable(Ogre::VertexDeclaration* declaration, Ogre::VertexBufferBinding* binding)
    : vertexData(new Ogre::VertexData(declaration, binding)), indexData(new Ogre::IndexData())
{
}

GuiRenderable::~GuiRenderable() = default;

void GuiRenderable::Reset(const Ogre::Pass* pass_, int32_t operationType_)
{
    pass = pass_;
    operationType = operationType_;
    vertexData->vertexStart = 0;
    vertexData->vertexCount = 0;
    indexData->indexBuffer.reset();
    indexData->indexStart = 0;
    indexData->indexCount = 0;
    parameters = CustomParamBlock();
}

// The batch being gathered by one ProcessState.
struct GuiRenderableInjector::Batch
{
    GuiBatching::BatchKey key;
    GuiRenderable* renderable = nullptr;
    uint64_t vertices = 0;
    uint64_t indices = 0;
};

GuiRenderableInjector::GuiRenderableInjector() = default;

GuiRenderableInjector::~GuiRenderableInjector()
{
    if (m_lockedBuffer != NO_BUFFER)
        UnlockBuffers();
    m_commandList.clear();
    m_renderables.clear();
    for (uint32_t i = 0; i < BUFFER_COUNT; ++i)
    {
        m_vertexBuffers[i].reset();
        m_indexBuffers[i].reset();
    }
    Ogre::HardwareBufferManager* manager = Ogre::HardwareBufferManager::getSingletonPtr();
    if (manager != nullptr)
    {
        if (m_binding != nullptr)
            manager->destroyVertexBufferBinding(m_binding);
        if (m_declaration != nullptr)
            manager->destroyVertexDeclaration(m_declaration);
    }
}

bool GuiRenderableInjector::Init(uint32_t vertexCount, uint32_t indexCount)
{
    if (IsInitialised())
        return true;
    Ogre::HardwareBufferManager* manager = Ogre::HardwareBufferManager::getSingletonPtr();
    if (manager == nullptr || vertexCount == 0 || indexCount == 0)
    {
        Log("GUI renderable injector: no hardware buffers to initialise", VARN_SOURCE, __LINE__);
        return false;
    }
    // Indices are 16 bits: a buffer beyond that many vertices could not be reached.
    vertexCount = std::min(vertexCount, MAX_GUI_VERTICES);
    try
    {
        Ogre::VertexDeclaration* declaration = manager->createVertexDeclaration();
        declaration->addElement(0, 0, Ogre::VET_FLOAT2, Ogre::VES_POSITION);
        declaration->addElement(0, 8, Ogre::VET_FLOAT4, Ogre::VES_DIFFUSE);
        declaration->addElement(0, 24, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
        m_declaration = declaration;
        m_binding = manager->createVertexBufferBinding();
        for (uint32_t i = 0; i < BUFFER_COUNT; ++i)
        {
            m_vertexBuffers[i] =
                manager->createVertexBuffer(VERTEX_FLOATS * sizeof(float), vertexCount,
                                            Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, false);
            m_indexBuffers[i] =
                manager->createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, indexCount,
                                           Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, false);
        }
    }
    catch (const Ogre::Exception& e)
    {
        Log(("GUI renderable injector: " + e.getFullDescription()).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    m_activeBuffer = 0;
    m_verticesUsed = 0;
    m_indicesUsed = 0;
    m_hasData = false;
    m_renderables.reserve(RENDERABLE_CAPACITY);
    m_renderCommands.reserve(RENDER_COMMAND_CAPACITY);
    m_stencilCommands.reserve(STENCIL_COMMAND_CAPACITY);
    m_commandList.reserve(RENDER_COMMAND_CAPACITY + STENCIL_COMMAND_CAPACITY);
    return true;
}

void GuiRenderableInjector::Reset()
{
    m_renderablesMax = std::max(m_renderablesMax, m_renderableCount);
    m_renderCommandsMax = std::max(m_renderCommandsMax, static_cast<uint32_t>(m_renderCommands.size()));
    m_stencilMax = std::max(m_stencilMax, static_cast<uint32_t>(m_stencilCommands.size()));
    m_commandList.clear();
    m_stencilCommands.clear();
    m_renderCommands.clear();
    for (uint32_t i = 0; i < m_renderableCount; ++i)
        m_renderables[i]->Reset(nullptr, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    m_renderableCount = 0;
    m_frameDropped = false;
    m_passMissing = false;
    if (m_hasData)
    {
        m_verticesUsed = 0;
        m_indicesUsed = 0;
        m_activeBuffer = (m_activeBuffer + 1) % BUFFER_COUNT;
        m_hasData = false;
    }
}

void GuiRenderableInjector::LockBuffers()
{
    if (!IsInitialised() || m_lockedBuffer != NO_BUFFER)
        return;
    m_lockedVertices =
        static_cast<float*>(m_vertexBuffers[m_activeBuffer]->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    m_lockedIndices =
        static_cast<uint16_t*>(m_indexBuffers[m_activeBuffer]->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    m_lockedBuffer = m_activeBuffer;
}

void GuiRenderableInjector::UnlockBuffers()
{
    if (m_lockedBuffer == NO_BUFFER)
        return;
    VARN_CHECK(m_activeBuffer == m_lockedBuffer);
    m_vertexBuffers[m_lockedBuffer]->unlock();
    m_indexBuffers[m_lockedBuffer]->unlock();
    m_lockedVertices = nullptr;
    m_lockedIndices = nullptr;
    m_lockedBuffer = NO_BUFFER;
}

void GuiRenderableInjector::DropFrame(const char* reason)
{
    if (!m_frameDropped)
        Log(reason, VARN_SOURCE, __LINE__);
    m_frameDropped = true;
}

GuiRenderable* GuiRenderableInjector::AppendRenderable(const Ogre::Pass* pass, int32_t operationType)
{
    if (m_renderableCount >= RENDERABLE_CAPACITY)
    {
        DropFrame("m_renderables.size() < m_renderables.capacity()");
        return nullptr;
    }
    if (m_renderableCount == m_renderables.size())
        m_renderables.emplace_back(new GuiRenderable(m_declaration, m_binding));
    GuiRenderable* renderable = m_renderables[m_renderableCount++].get();
    renderable->Reset(pass, operationType);
    return renderable;
}

void GuiRenderableInjector::Flush(Batch& batch)
{
    if (batch.indices == 0 || batch.renderable == nullptr)
        return;
    if (m_renderCommands.size() >= RENDER_COMMAND_CAPACITY)
    {
        DropFrame("m_renderCommands.size() < m_renderCommands.capacity()");
        return;
    }
    GuiRenderable& renderable = *batch.renderable;
    m_binding->setBinding(0, m_vertexBuffers[m_activeBuffer]);
    renderable.vertexData->vertexStart = static_cast<size_t>(m_verticesUsed);
    renderable.vertexData->vertexCount = static_cast<size_t>(batch.vertices);
    renderable.indexData->indexBuffer = m_indexBuffers[m_activeBuffer];
    renderable.indexData->indexStart = static_cast<size_t>(m_indicesUsed);
    renderable.indexData->indexCount = static_cast<size_t>(batch.indices);
    m_renderCommands.emplace_back(&renderable, batch.key.frame);
    m_commandList.push_back(&m_renderCommands.back());
    m_verticesUsed += batch.vertices;
    m_indicesUsed += batch.indices;
    batch.vertices = 0;
    batch.indices = 0;
}

void GuiRenderableInjector::ProcessState(const GuiSceneState& older, const GuiSceneState& newer, float t)
{
    if (m_lockedBuffer == NO_BUFFER || m_lockedVertices == nullptr || m_lockedIndices == nullptr)
    {
        Log("GUI renderable injector: a state was processed without locked buffers", VARN_SOURCE, __LINE__);
        return;
    }
    if (m_frameDropped)
        return;
    const uint64_t vertexCapacity = m_vertexBuffers[m_activeBuffer]->getNumVertices();
    const uint64_t indexCapacity = m_indexBuffers[m_activeBuffer]->getNumIndexes();
    Batch batch;
    uint32_t drawRecords = 0;

    for (const GuiRecord* record : newer.GetRecords())
    {
        if (m_frameDropped)
            break;
        if (record->m_type == GUI_RECORD_PROJECTION)
        {
            const GuiMatrix4& projection = static_cast<const GuiProjectionRecord*>(record)->m_projection;
            std::copy(&projection.m[0][0], &projection.m[0][0] + 16, &m_cameraCommand.matrix[0][0]);
            m_commandList.push_back(&m_cameraCommand);
            continue;
        }
        if (record->m_type == GUI_RECORD_COMMAND)
        {
            Flush(batch);
            batch.key = GuiBatching::BatchKey();
            batch.key.frame = 0;
            batch.renderable = nullptr;
            if (m_stencilCommands.size() >= STENCIL_COMMAND_CAPACITY)
            {
                DropFrame("m_stencilCommands.size() < m_stencilCommands.capacity()");
                break;
            }
            const auto& command = *static_cast<const GuiCommandRecord*>(record);
            m_stencilCommands.emplace_back(command.m_kind, command.m_value);
            m_commandList.push_back(&m_stencilCommands.back());
            continue;
        }
        if (record->m_type != GUI_RECORD_ITEM)
            continue;
        const auto& item = *static_cast<const GuiItemRecord*>(record);
        if (GuiBatching::ItemNode(newer, item) < 0)
            continue;
        const Math::Matrix3 k = GuiBatching::BlendItemTransform(&older, newer, item, t);
        const float opacity = GuiBatching::ItemOpacity(newer, item);
        for (const GuiRenderRecord& render : item.m_renders)
        {
            ++drawRecords;
            const uint64_t n = render.m_vertices.size();
            const uint64_t m = render.m_indices.size();
            if (m != 0 && render.m_pass == nullptr)
            {
                // A material still loading has no pass yet: its record is
                // left out of this frame alone, the rest of the GUI draws.
                if (!m_passMissing)
                    Log("Broken material", VARN_SOURCE, __LINE__);
                m_passMissing = true;
                continue;
            }
            if (m_verticesUsed + n + batch.vertices >= vertexCapacity)
            {
                Flush(batch);
                DropFrame("There is no more memory for GUI (vb)");
                break;
            }
            if (m_indicesUsed + m + batch.indices >= indexCapacity)
            {
                Flush(batch);
                DropFrame("There is no more memory for GUI (ib)");
                break;
            }
            if (m == 0)
                continue;
            if (!batch.key.Matches(render) || batch.renderable == nullptr)
            {
                Flush(batch);
                batch.key.Take(render);
                batch.renderable =
                    AppendRenderable(static_cast<const Ogre::Pass*>(render.m_pass), render.m_primitiveType);
                if (batch.renderable == nullptr)
                    break;
                if (render.m_textStyle && render.m_textStyle->m_distanceField)
                {
                    BlockShaderParameters parameters(batch.renderable->parameters);
                    render.m_textStyle->ApplyShaderParameters(parameters);
                }
            }
            if (m_verticesUsed + batch.vertices + n > MAX_GUI_VERTICES)
                Log(("too big: " + std::to_string(n)).c_str(), VARN_SOURCE, __LINE__);

            float* vertex = m_lockedVertices + (m_verticesUsed + batch.vertices) * VERTEX_FLOATS;
            for (const GuiVertex& v : render.m_vertices)
            {
                vertex[0] = k.m[0][0] * v.x + k.m[0][1] * v.y + k.m[0][2];
                vertex[1] = k.m[1][0] * v.x + k.m[1][1] * v.y + k.m[1][2];
                vertex[2] = v.r;
                vertex[3] = v.g;
                vertex[4] = v.b;
                vertex[5] = v.a * opacity;
                vertex[6] = v.u;
                vertex[7] = v.v;
                vertex += VERTEX_FLOATS;
            }
            uint16_t* index = m_lockedIndices + (m_indicesUsed + batch.indices);
            const uint16_t base = static_cast<uint16_t>(batch.vertices);
            for (const uint16_t i : render.m_indices)
            {
                // An index past the record's own vertices would read another
                // item's (or nothing): it names the record's first vertex.
                *index++ = static_cast<uint16_t>(base + (i < n ? i : 0));
            }
            batch.vertices += n;
            batch.indices += m;
        }
    }
    Flush(batch);
    m_hasData = true;

    if (Profiler* profiler = Profiler::Get())
    {
        profiler->ReportValue("gui_primitive_count", static_cast<float>(drawRecords), 1);
        profiler->ReportValue("gui_batch_count", static_cast<float>(m_renderableCount), 1);
        profiler->ReportValue("gui_stencil_cmd_count", static_cast<float>(m_stencilCommands.size()), 1);
        profiler->ReportValue("gui_render_cmd_count", static_cast<float>(m_renderCommands.size()), 1);
        profiler->ReportValue("gui_vertex_count", static_cast<float>(m_verticesUsed), 1);
        profiler->ReportValue("gui_index_count", static_cast<float>(m_indicesUsed), 1);
    }
}

void GuiRenderableInjector::ReplayCommands(QueueGuiCommandVisitor& visitor) const
{
    visitor.Reset();
    for (const GuiReplayCommand* command : m_commandList)
    {
        switch (command->kind)
        {
        case GUI_REPLAY_RENDER:
        {
            const auto& render = *static_cast<const GuiRenderCommand*>(command);
            if (visitor.BindDraw(render.renderable->pass, render.frameIndex))
                visitor.Draw(*render.renderable);
            break;
        }
        case GUI_REPLAY_STENCIL:
            visitor.ApplyStencilCommand(*static_cast<const GuiStencilCommand*>(command));
            break;
        case GUI_REPLAY_CAMERA:
            visitor.ApplyCameraCommand(*static_cast<const GuiCameraCommand*>(command));
            break;
        default:
            break;
        }
    }
}

void GuiRenderableInjector::ReportStatistics() const
{
    if (!enable_logs)
        return;
    Log(("GUI renderables current/max: " + std::to_string(m_renderableCount) + "/" +
         std::to_string(m_renderablesMax))
            .c_str(),
        VARN_SOURCE, __LINE__);
    Log(("    stencil cmd current/max: " + std::to_string(m_stencilCommands.size()) + "/" +
         std::to_string(m_stencilMax))
            .c_str(),
        VARN_SOURCE, __LINE__);
    Log(("    render cmd current/max:  " + std::to_string(m_renderCommands.size()) + "/" +
         std::to_string(m_renderCommandsMax))
            .c_str(),
        VARN_SOURCE, __LINE__);
}

void GuiRenderableInjector::ApplyParameters(const GuiRenderable& renderable, const Ogre::Pass& pass)
{
    if (renderable.parameters.GetEntries().empty())
        return;
    if (pass.hasFragmentProgram())
        WriteParameters(renderable.parameters, *pass.getFragmentProgramParameters());
    if (pass.hasVertexProgram())
        WriteParameters(renderable.parameters, *pass.getVertexProgramParameters());
}
} // namespace Varn
