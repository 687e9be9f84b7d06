#include "varn/graphics/compositor/CompositorNode.h"

#include "varn/base/Errors.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

#include <OgrePixelFormat.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace Varn
{
namespace
{
constexpr uint32_t INDEX_MASK = 0xFFu;
constexpr uint32_t KIND_SHIFT = 30;

// Names the multi-render targets of the process apart: "ab_1", "c_2" ...
std::atomic<int32_t> g_targetCounter{0};

} // namespace

// ---- Render targets ----

CompositorRenderTarget::CompositorRenderTarget(const CompositorRenderTargetDesc& desc)
    : m_desc(desc), m_state(DESCRIBED)
{
}

CompositorRenderTarget::CompositorRenderTarget(Ogre::RenderTarget* window) : m_desc(), m_state(FINAL)
{
    // The placeholder description of a final target.
    m_desc.m_name = "invalid";
    m_desc.m_width = 0.0f;
    m_desc.m_height = 0.0f;
    m_desc.m_depthPool = 2;
    m_desc.m_final = false;
    m_surfaces.renderTarget = window;
}

CompositorRenderTarget::~CompositorRenderTarget() = default;

bool CompositorRenderTarget::CreateTextures(CompositorRenderSystem& renderSystem, float width, float height,
                                            const UtfString& textureNameSuffix)
{
    if (m_state != DESCRIBED)
        return true;
    m_state = CREATED;
    const float pixelsX = m_desc.m_width > 1.0f ? m_desc.m_width : m_desc.m_width * width;
    const float pixelsY = m_desc.m_height > 1.0f ? m_desc.m_height : m_desc.m_height * height;
    // Truncated toward zero; a size beyond what a texture can have is no size.
    m_width = pixelsX >= 1.0f && pixelsX < 65536.0f ? static_cast<uint32_t>(pixelsX) : 0;
    m_height = pixelsY >= 1.0f && pixelsY < 65536.0f ? static_cast<uint32_t>(pixelsY) : 0;
    if (m_width == 0 || m_height == 0)
    {
        LogOptional("Compositor render target " + m_desc.m_name +
                        " has no pixels: width > 0 && height > 0 failed",
                    VARN_SOURCE, __LINE__);
        return false;
    }
    if (m_desc.m_textures.empty())
        return true;

    UtfString combined;
    for (const CompositorRenderTargetDesc::Texture& texture : m_desc.m_textures)
        combined += texture.name;
    const int32_t counter = g_targetCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    const UtfString targetName = combined + "_" + UtfString(std::to_string(counter).c_str());
    if (!renderSystem.CreateSurfaces(m_desc, m_width, m_height, targetName, textureNameSuffix, m_surfaces))
    {
        m_surfaces = CompositorRenderSystem::Surfaces();
        return false;
    }
    return true;
}

void CompositorRenderTarget::ReleaseTextures(CompositorRenderSystem& renderSystem)
{
    if (m_state == CREATED && (m_surfaces.renderTarget != nullptr || !m_surfaces.textures.empty()))
        renderSystem.DestroySurfaces(m_desc, m_surfaces);
    m_surfaces = CompositorRenderSystem::Surfaces();
}

// ---- The name table ----

CompositorRenderTargetSource::~CompositorRenderTargetSource()
{
    ReleaseOwnTargets();
}

void CompositorRenderTargetSource::ReleaseOwnTargets()
{
    for (IntrusivePtr<CompositorRenderTarget>& target : m_ownTargets)
    {
        if (m_renderSystem != nullptr)
            target->ReleaseTextures(*m_renderSystem);
    }
    m_ownTargets.clear();
}

IntrusivePtr<CompositorRenderTarget> CompositorRenderTargetSource::GetRenderTarget(IdString name) const
{
    uint32_t handle = 0;
    if (!FindHandle(name, handle))
        return nullptr;
    const uint32_t index = handle & INDEX_MASK;
    if ((handle >> KIND_SHIFT) == 0)
        return GetOwnTarget(static_cast<int32_t>(index));
    const auto* node = static_cast<const CompositorNode*>(this);
    return node->GetInput(static_cast<int32_t>(index));
}

IntrusivePtr<CompositorRenderTarget> CompositorRenderTargetSource::GetOwnTarget(int32_t index) const
{
    return index >= 0 && index < GetOwnTargetCount() ? m_ownTargets[static_cast<size_t>(index)] : nullptr;
}

IdString CompositorRenderTargetSource::FindTargetName(uint32_t index, uint32_t kind) const
{
    for (const auto& entry : m_names)
    {
        if ((entry.second >> KIND_SHIFT) == kind && (entry.second & INDEX_MASK) == (index & INDEX_MASK))
            return entry.first;
    }
    return IdString();
}

bool CompositorRenderTargetSource::FindHandle(IdString name, uint32_t& handle) const
{
    const auto found = m_names.find(name);
    if (found == m_names.end())
        return false;
    handle = found->second;
    return true;
}

// ---- Nodes ----

CompositorNode::CompositorNode(CompositorGraph* graph, const CompositorNodeDesc* desc, IdString name)
    : CompositorRenderTargetSource(graph != nullptr ? graph->GetRenderSystem() : nullptr), m_graph(graph),
      m_desc(desc), m_name(name)
{
}

CompositorNode::CompositorNode(IdString name) : CompositorRenderTargetSource(nullptr), m_name(name) {}

CompositorNode::~CompositorNode()
{
    // Targets first: their passes hear of it and drop their viewports.
    ReleaseOwnTargets();
    m_passes.clear();
    m_shadowPasses.clear();
    m_pendingPasses.clear();
}

void CompositorNode::AddInput(IdString name)
{
    Register(name, INPUT_KIND | static_cast<uint32_t>(m_inputs.size()));
    m_inputs.push_back(nullptr);
}

int32_t CompositorNode::AddTarget(const CompositorRenderTargetDesc& desc)
{
    const int32_t index = GetOwnTargetCount();
    m_ownTargets.push_back(IntrusivePtr<CompositorRenderTarget>(new CompositorRenderTarget(desc)));
    Register(IdString(desc.m_name), static_cast<uint32_t>(index));
    return index;
}

void CompositorNode::AddFinalTarget(IdString name, Ogre::RenderTarget* window)
{
    Register(name, INPUT_KIND | static_cast<uint32_t>(m_inputs.size()));
    m_inputs.push_back(IntrusivePtr<CompositorRenderTarget>(new CompositorRenderTarget(window)));
}

void CompositorNode::AddOutput(IdString name)
{
    m_outputsByName[name] = static_cast<uint8_t>(m_outputs.size());
    m_outputs.push_back(GetRenderTarget(name));
}

bool CompositorNode::AddPass(IdString target, const IntrusivePtr<CompositorPass>& pass)
{
    if (!pass)
    {
        LogOptional("Compositor node " + NameText(m_name) + " was given no pass: !pass.IsNull() failed",
                    VARN_SOURCE, __LINE__);
        return false;
    }
    if (IntrusivePtr<CompositorRenderTarget> existing = GetRenderTarget(target))
        pass->Setup(this, existing.get());
    m_passes.push_back(pass);
    m_pendingPasses[target].push_back(pass.get());
    if (pass->GetDesc() != nullptr && pass->GetDesc()->m_type == RENDER_SHADOW)
        m_shadowPasses.push_back(pass);
    return true;
}

bool CompositorNode::SetupTargetPasses(IdString target)
{
    if (target.IsEmpty())
    {
        LogOptional("Invalid compositor render target name " + NameText(target), VARN_SOURCE, __LINE__);
        return false;
    }
    if (std::find(m_preparedTargets.begin(), m_preparedTargets.end(), target) != m_preparedTargets.end())
        return true;
    IntrusivePtr<CompositorRenderTarget> renderTarget = GetRenderTarget(target);
    const auto pending = m_pendingPasses.find(target);
    if (pending == m_pendingPasses.end())
    {
        LogOptional("Could not find passes for " + NameText(target), VARN_SOURCE, __LINE__);
        return false;
    }
    for (CompositorPass* pass : pending->second)
    {
        if (!pass->IsValid())
            pass->Setup(this, renderTarget.get());
    }
    m_pendingPasses.erase(pending);
    m_preparedTargets.push_back(target);
    return true;
}

bool CompositorNode::ConnectOutput(uint32_t output, CompositorNode& destination, uint32_t inputSlot)
{
    const IntrusivePtr<CompositorRenderTarget> source = GetOutput(static_cast<int32_t>(output));
    if (inputSlot < destination.m_inputs.size())
        destination.m_inputs[inputSlot] = source;
    destination.m_predecessors.push_back(this);
    m_successors.push_back(&destination);

    const IdString inputName = destination.FindTargetName(inputSlot, 1);
    uint32_t passedThrough = 0;
    if (!inputName.IsEmpty() && destination.FindOutput(inputName, passedThrough))
    {
        destination.m_outputs[passedThrough] = destination.GetInput(static_cast<int32_t>(inputSlot));
        if (!destination.SetupTargetPasses(inputName))
            return false;
    }
    const IdString ownName = FindTargetName(output, 0);
    if (!ownName.IsEmpty() && !SetupTargetPasses(ownName))
        return false;
    return true;
}

void CompositorNode::Execute(const CompositorFrame* frame)
{
    for (size_t i = 0; i < m_passes.size(); ++i)
    {
        CompositorPass& pass = *m_passes[i];
        if (pass.IsValid())
            pass.Execute(frame);
        else
            LogOptional("Pass " + UtfString(std::to_string(i).c_str()) +
                            " is uninitialized ( this info is useless, you're welcome. )",
                        VARN_SOURCE, __LINE__);
    }
}

CompositorRenderTarget* CompositorNode::FindShadowTarget(const void* light, const UtfString& camera) const
{
    return m_graph != nullptr ? m_graph->FindShadowTarget(light, camera) : nullptr;
}

IntrusivePtr<CompositorRenderTarget> CompositorNode::GetInput(int32_t index) const
{
    return index >= 0 && index < GetInputCount() ? m_inputs[static_cast<size_t>(index)] : nullptr;
}

IntrusivePtr<CompositorRenderTarget> CompositorNode::GetOutput(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_outputs.size() ? m_outputs[static_cast<size_t>(index)]
                                                                       : nullptr;
}

bool CompositorNode::FindOutput(IdString name, uint32_t& index) const
{
    const auto found = m_outputsByName.find(name);
    if (found == m_outputsByName.end())
        return false;
    index = found->second;
    return true;
}

CompositorNode* CompositorNode::AddSubNode(const IntrusivePtr<CompositorNode>& node)
{
    m_subNodes.push_back(node);
    return node.get();
}

void CompositorNode::Finish(CompositorNodeEntry& /*entry*/) {}
} // namespace Varn
