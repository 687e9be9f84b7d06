#include "varn/graphics/CompositorGraph.h"
#include "varn/container/Map.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorContextTask.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreException.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace Varn
{
namespace
{
// Keeps the Ogre names of graphs built from the same descriptions apart.
std::atomic<int32_t> g_graphCounter{0};

bool PassBelow(const CompositorNodeEntry::PassRecord& record, const CompositorPass* pass)
{
    return std::less<const CompositorPass*>()(record.pass, pass);
}

enum class Visit : uint8_t
{
    NONE,
    ACTIVE,
    DONE,
};

// The number of connections into the node plus the ancestor counts of their
// sources; false when the node lies on a cycle. Walked with a stack of its
// own: graphs come from data and may be deep.
bool CountAncestors(CompositorNode* root, Map<CompositorNode*, std::pair<Visit, uint64_t>>& counts)
{
    if (counts[root].first == Visit::DONE)
        return true;
    Vector<std::pair<CompositorNode*, size_t>> stack;
    stack.emplace_back(root, 0);
    counts[root].first = Visit::ACTIVE;
    while (!stack.empty())
    {
        CompositorNode* node = stack.back().first;
        const size_t next = stack.back().second;
        const Vector<CompositorNode*>& sources = node->GetPredecessors();
        if (next < sources.size())
        {
            ++stack.back().second;
            std::pair<Visit, uint64_t>& source = counts[sources[next]];
            if (source.first == Visit::ACTIVE)
                return false;
            if (source.first == Visit::NONE)
            {
                source.first = Visit::ACTIVE;
                stack.emplace_back(sources[next], 0);
            }
            continue;
        }
        uint64_t total = 0;
        for (CompositorNode* source : sources)
            total += 1 + counts[source].second;
        std::pair<Visit, uint64_t>& done = counts[node];
        done.first = Visit::DONE;
        done.second = total;
        stack.pop_back();
    }
    return true;
}
} // namespace

// ---- Node entries ----

void CompositorNodeEntry::SetPassData(const CompositorPass* pass, void* data)
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), pass, PassBelow);
    if (at != m_records.end() && at->pass == pass)
        at->data = data;
    else
        m_records.insert(at, PassRecord{pass, data});
}

void* CompositorNodeEntry::FindPassData(const CompositorPass* pass) const
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), pass, PassBelow);
    return at != m_records.end() && at->pass == pass ? at->data : nullptr;
}

// ---- The graph ----

CompositorGraph::CompositorGraph() = default;

CompositorGraph::CompositorGraph(IdString id, CompositorRenderSystem* renderSystem,
                                 Ogre::RenderTarget* window)
    : m_id(id), m_renderSystem(renderSystem), m_window(window)
{
    m_textureSuffix = "@" + UtfString(std::to_string(g_graphCounter.fetch_add(1) + 1).c_str());
    if (const Config* config = Config::Instance())
        config->GetValue<bool>("vsync", m_vsync, true);
    LogOptional("Created compositor: `" + NameText(id) + "`", VARN_SOURCE, __LINE__);
}

CompositorGraph::~CompositorGraph()
{
    if (m_renderSystem != nullptr && m_window != nullptr)
        m_renderSystem->SwapBuffers(m_window, false);
    m_executionOrder.clear();
    m_orderedCompositorContextVec.clear();
    m_nodes.clear();
    m_contexts.clear();
}

IntrusivePtr<CompositorNode> CompositorGraph::AddNode(IdString name, const CompositorNodeDesc* desc)
{
    IntrusivePtr<CompositorNode> node(new CompositorNode(this, desc, name));
    m_nodes.emplace(name, node);
    return node;
}

CompositorNode* CompositorGraph::AddNode(const IntrusivePtr<CompositorNode>& node)
{
    m_nodes.emplace(node->GetName(), node);
    return node.get();
}

void CompositorGraph::AddContext(IdString context, IdString node)
{
    auto found = m_contexts.find(context);
    if (found == m_contexts.end())
    {
        IntrusivePtr<RenderContext> renderContext =
            m_renderSystem != nullptr ? m_renderSystem->CreateRenderContext() : IntrusivePtr<RenderContext>();
        if (!renderContext)
            renderContext = new RenderContext();
        found = m_contexts
                    .emplace(context,
                             IntrusivePtr<CompositorContext>(new CompositorContext(context, renderContext)))
                    .first;
    }
    if (CompositorNode* target = FindNode(node))
        target->SetContext(context, found->second->GetRenderContext());
}

bool CompositorGraph::Connect(IdString source, IdString output, IdString destination, IdString input)
{
    CompositorNode* from = FindNode(source);
    CompositorNode* to = FindNode(destination);
    if (from == nullptr || to == nullptr)
        return false;
    uint32_t outputIndex = 0;
    uint32_t handle = 0;
    if (!from->FindOutput(output, outputIndex) || !to->FindHandle(input, handle) ||
        handle < CompositorRenderTargetSource::INPUT_KIND)
        return false;
    const bool connected = from->ConnectOutput(outputIndex, *to, handle & 0xFFu);
    if (!connected)
    {
        LogOptional("Nodes connection have failed. Nodes: " + NameText(source) + ", " +
                        NameText(destination) + " Rts: " + NameText(output) + ", " + NameText(input),
                    VARN_SOURCE, __LINE__);
    }
    return connected;
}

bool CompositorGraph::Finalize(float width, float height)
{
    // Execution order: ascending ancestor count, name order among equals.
    Map<CompositorNode*, std::pair<Visit, uint64_t>> counts;
    Vector<std::pair<uint64_t, CompositorNode*>> order;
    for (const auto& entry : m_nodes)
    {
        if (!CountAncestors(entry.second.get(), counts))
        {
            LogOptional("Compositor graph " + NameText(m_id) + " connects node " + NameText(entry.first) +
                            " in a cycle",
                        VARN_SOURCE, __LINE__);
            return false;
        }
        order.emplace_back(counts[entry.second.get()].second, entry.second.get());
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<uint64_t, CompositorNode*>& a,
                        const std::pair<uint64_t, CompositorNode*>& b) { return a.first < b.first; });
    m_executionOrder.clear();
    for (const auto& entry : order)
        m_executionOrder.push_back(entry.second);

    for (CompositorNode* node : m_executionOrder)
    {
        for (int32_t i = 0; i < node->GetOwnTargetCount(); ++i)
        {
            IntrusivePtr<CompositorRenderTarget> target = node->GetOwnTarget(i);
            if (target->GetState() != CompositorRenderTarget::DESCRIBED ||
                target->GetDesc().m_textures.empty())
                continue;
            if (m_renderSystem == nullptr ||
                !target->CreateTextures(*m_renderSystem, width, height, m_textureSuffix))
            {
                LogOptional("Compositor graph " + NameText(m_id) + " could not create target " +
                                target->GetDesc().m_name + " of node " + NameText(node->GetName()),
                            VARN_SOURCE, __LINE__);
                return false;
            }
        }
    }

    m_orderedCompositorContextVec.clear();
    CompositorContext* previous = nullptr;
    for (CompositorNode* node : m_executionOrder)
    {
        CompositorContext* context =
            node->GetRenderContext() != nullptr ? FindContext(node->GetContextName()) : nullptr;
        if (context == nullptr)
        {
            LogOptional("Compositor node " + NameText(node->GetName()) + " of graph " + NameText(m_id) +
                            " runs in no context",
                        VARN_SOURCE, __LINE__);
            return false;
        }
        context->m_nodes.push_back(node);
        if (context != previous)
        {
            if (std::find(m_orderedCompositorContextVec.begin(), m_orderedCompositorContextVec.end(),
                          context) != m_orderedCompositorContextVec.end())
            {
                LogOptional("Compositor graph " + NameText(m_id) + ": the nodes of context " +
                                NameText(context->GetId()) + " do not run one after another",
                            VARN_SOURCE, __LINE__);
                return false;
            }
            m_orderedCompositorContextVec.push_back(context);
            previous = context;
        }
        for (const IntrusivePtr<CompositorPass>& pass : node->GetPasses())
            pass->CreateViewport();
    }
    return true;
}

void CompositorGraph::Render(const CompositorFrame& frame, float seconds)
{
    if (m_renderSystem != nullptr && m_presenting)
        m_renderSystem->FrameStarted(seconds);

    const CompositorFrame::FogSettings& fogSettings = frame.GetFog();
    AutoParamDataSource::Fog fog;
    fog.mode = fogSettings.mode;
    fog.colour[0] = fogSettings.colour.x;
    fog.colour[1] = fogSettings.colour.y;
    fog.colour[2] = fogSettings.colour.z;
    fog.colour[3] = fogSettings.colour.w;
    fog.density = fogSettings.density;
    fog.start = fogSettings.start;
    fog.end = fogSettings.end;
    for (CompositorContext* context : m_orderedCompositorContextVec)
    {
        RenderContext& renderContext = *context->GetRenderContext();
        renderContext.GetAutoParamDataSource().SetFog(fog);
        for (const auto& named : frame.GetValues())
        {
            if (!named.second)
                continue;
            try
            {
                // Loaded when it is not (a group unloaded meanwhile), and
                // marked used.
                named.second->touch();
            }
            catch (const Ogre::Exception& error)
            {
                LogOptional(UtfString("Named texture ") + named.first.c_str() +
                                " cannot be bound: " + error.getDescription().c_str(),
                            VARN_SOURCE, __LINE__);
                continue;
            }
            renderContext.GetNamedTexture(named.first) = named.second;
        }
    }

    for (Listener* listener : m_listeners)
        listener->OnFrameStart(m_id, seconds);
    // One GL context: every context records on this thread, in order.
    for (CompositorContext* context : m_orderedCompositorContextVec)
    {
        context->GetRenderContext()->WaitCommandListTask();
        ExecuteContext(*context, frame);
        detail::MarkContextTaskDone(*context->m_task);
    }
    for (Listener* listener : m_listeners)
        listener->OnContextsLaunched(m_id);
    for (Listener* listener : m_listeners)
        listener->OnContextsPending(m_id);
    for (CompositorContext* context : m_orderedCompositorContextVec)
    {
        detail::WaitContextTask(*context->m_task);
        context->GetRenderContext()->ExecuteCommandList();
    }
    if (m_renderSystem != nullptr && m_window != nullptr && m_presenting)
        m_renderSystem->SwapBuffers(m_window, m_vsync);
    for (CompositorContext* context : m_orderedCompositorContextVec)
        context->GetRenderContext()->StartCommandListTask();
    for (Listener* listener : m_listeners)
        listener->OnFrameEnd(m_id);
    if (m_renderSystem != nullptr && m_presenting)
        m_renderSystem->FrameEnded(seconds);
    m_totalTime += seconds;
}

void CompositorGraph::ExecuteContext(CompositorContext& context, const CompositorFrame& frame)
{
    for (Listener* listener : m_listeners)
        listener->OnContextBegin(context.GetId());
    RenderContext& renderContext = *context.GetRenderContext();
    renderContext.ResetStateCache();
    renderContext.GetAutoParamDataSource().SetTime(m_totalTime);
    for (CompositorNode* node : context.m_nodes)
        node->Execute(&frame);
    for (Listener* listener : m_listeners)
        listener->OnContextEnd(context.GetId());
    renderContext.FinishCommandList();
}

void CompositorGraph::ForEachNode(std::function<void(CompositorNode&)> function) const
{
    for (const auto& entry : m_nodes)
        function(*entry.second);
}

CompositorNode* CompositorGraph::FindNode(IdString name) const
{
    const auto found = m_nodes.find(name);
    return found != m_nodes.end() ? found->second.get() : nullptr;
}

CompositorContext* CompositorGraph::FindContext(IdString name) const
{
    const auto found = m_contexts.find(name);
    return found != m_contexts.end() ? found->second.get() : nullptr;
}

void CompositorGraph::CollectShadowLightIndices(Vector<int32_t>& out) const
{
    for (const auto& entry : m_nodes)
    {
        for (const IntrusivePtr<CompositorPass>& pass : entry.second->GetShadowPasses())
        {
            if (pass->GetDesc() != nullptr && pass->GetDesc()->m_type == RENDER_SHADOW)
                out.push_back(static_cast<const CompositorPassShadowDesc*>(pass->GetDesc())->m_lightIndex);
        }
    }
}

CompositorRenderTarget* CompositorGraph::FindShadowTarget(const void* /*light*/,
                                                          const UtfString& camera) const
{
    for (const auto& entry : m_nodes)
    {
        for (const IntrusivePtr<CompositorPass>& pass : entry.second->GetShadowPasses())
        {
            const auto* desc = static_cast<const CompositorPassShadowDesc*>(pass->GetDesc());
            if (desc != nullptr && desc->m_type == RENDER_SHADOW && desc->m_parentCamera == camera)
                return pass->GetTarget();
        }
    }
    return nullptr;
}
} // namespace Varn
