#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/container/Map.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace Varn
{
namespace
{
std::atomic<CompositorDescDb*> g_instance{nullptr};
std::atomic<CompositorBuildingBlocksFactory*> g_engineFactory{nullptr};

// A new description under a free name, its name set; null when taken.
template <class Desc>
Desc* CreateNamed(Map<UtfString, Desc>& descriptions, const UtfString& name)
{
    auto inserted = descriptions.emplace(name, Desc());
    if (!inserted.second)
        return nullptr;
    inserted.first->second.m_name = name;
    return &inserted.first->second;
}

} // namespace

// ---- Render targets ----

CompositorRenderTargetDesc::CompositorRenderTargetDesc(const UtfString& name, float width, float height,
                                                       const UtfString& textureName, int32_t format)
    : m_name(name), m_width(width), m_height(height)
{
    AddTexture(textureName, format);
}

CompositorRenderTargetDesc::CompositorRenderTargetDesc(const UtfString& name, float width, float height,
                                                       int32_t depthPool)
    : m_name(name), m_width(width), m_height(height), m_depthPool(depthPool)
{
}

CompositorRenderTargetDesc::CompositorRenderTargetDesc(const UtfString& name, bool final)
    : m_name(name), m_final(final)
{
}

void CompositorRenderTargetDesc::AddTexture(const UtfString& name, int32_t format)
{
    Texture texture;
    texture.name = name;
    texture.format = format;
    m_textures.push_back(texture);
}

// ---- Passes ----

void CompositorPassDesc::SetInput(uint32_t unit, IdString name, uint32_t surface)
{
    Input& input = m_inputs[unit];
    input.name = name;
    input.surface = surface;
}

// ---- Nodes ----

bool CompositorNodeDesc::AddTarget(const CompositorRenderTargetDesc& target)
{
    for (const CompositorRenderTargetDesc& existing : m_targets)
    {
        if (existing.m_name == target.m_name)
        {
            LogOptional("Compositor render target with name " + target.m_name + " already exists.",
                        VARN_SOURCE, __LINE__);
            return false;
        }
    }
    m_targets.push_back(target);
    return true;
}

CompositorPassDesc* CompositorNodeDesc::CreatePass(const UtfString& target, CompositorPassType type)
{
    Pass pass;
    pass.target = target;
    switch (type)
    {
    case CLEAR:
        pass.desc = MakeUnique<CompositorPassClearDesc>();
        break;
    case QUAD:
        pass.desc = MakeUnique<CompositorPassQuadDesc>();
        break;
    case COMPUTE:
        pass.desc = MakeUnique<CompositorPassComputeDesc>();
        break;
    case RENDER_SCENE:
        pass.desc = MakeUnique<CompositorPassRenderSceneDesc>();
        break;
    case RENDER_SHADOW:
        pass.desc = MakeUnique<CompositorPassShadowDesc>();
        break;
    case RENDER_GUI:
        pass.desc = MakeUnique<CompositorPassRenderGuiDesc>();
        break;
    case DEFERRED_LIGHTS:
        pass.desc = MakeUnique<CompositorPassDeferredLightsDesc>();
        break;
    default:
        pass.desc = MakeUnique<CompositorPassCustomDesc>();
        break;
    }
    m_passes.push_back(std::move(pass));
    return m_passes.back().desc.get();
}

void CompositorNodeDesc::AddInput(const UtfString& name)
{
    Input input;
    input.name = name;
    m_inputs.push_back(input);
}

void CompositorNodeDesc::AddInput(const UtfString& name, int32_t index)
{
    for (Input& input : m_inputs)
    {
        if (input.name == name)
        {
            input.indices.push_back(index);
            return;
        }
    }
    AddInput(name);
    m_inputs.back().indices.push_back(index);
}

// ---- Selectors and graphs ----

const CompositorNodeDesc* CompositorNodeSelectorDesc::Select(const Config* config) const
{
    UtfString value;
    if (config != nullptr)
        config->GetString(m_configOption, value, UtfString());
    if (!value.empty())
    {
        const auto option = m_optionNodes.find(value);
        if (option != m_optionNodes.end())
        {
            for (const CompositorNodeDesc* node : m_nodes)
            {
                if (node->m_name == option->second)
                    return node;
            }
        }
    }
    if (m_nodes.empty())
    {
        // A script mistake: the graph looks for a node of the selector's name.
        LogOptional("Error : CompositorNodeSelectorDesc has no nodes", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return m_nodes.front();
}

const CompositorGraphDesc::Connection& CompositorGraphDesc::GetConnection(int32_t index) const
{
    static const Connection empty;
    return index >= 0 && index < GetConnectionCount() ? m_connections[static_cast<size_t>(index)] : empty;
}

const CompositorGraphDesc::Context& CompositorGraphDesc::GetContext(int32_t index) const
{
    static const Context empty;
    return index >= 0 && index < GetContextCount() ? m_contexts[static_cast<size_t>(index)] : empty;
}

// ---- The database ----

void CompositorDescDb::CreateInstance()
{
    delete g_instance.exchange(new CompositorDescDb(), std::memory_order_acq_rel);
}

CompositorDescDb* CompositorDescDb::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

void CompositorDescDb::DestroyInstance()
{
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

void CompositorDescDb::SetEngineFactory(CompositorBuildingBlocksFactory* factory)
{
    g_engineFactory.store(factory, std::memory_order_release);
}

CompositorBuildingBlocksFactory* CompositorDescDb::GetEngineFactory()
{
    return g_engineFactory.load(std::memory_order_acquire);
}

CompositorNodeDesc* CompositorDescDb::CreateNodeDesc(const UtfString& name)
{
    return CreateNamed(m_nodes, name);
}

CompositorNodeSelectorDesc* CompositorDescDb::CreateNodeSelectorDesc(const UtfString& name)
{
    return CreateNamed(m_selectors, name);
}

CompositorGraphDesc* CompositorDescDb::CreateGraphDesc(const UtfString& name)
{
    return CreateNamed(m_graphs, name);
}

CompositorNodeDesc* CompositorDescDb::FindNodeDesc(const UtfString& name)
{
    const auto found = m_nodes.find(name);
    return found != m_nodes.end() ? &found->second : nullptr;
}

const CompositorNodeSelectorDesc* CompositorDescDb::FindNodeSelectorDesc(const UtfString& name) const
{
    const auto found = m_selectors.find(name);
    return found != m_selectors.end() ? &found->second : nullptr;
}

const CompositorGraphDesc* CompositorDescDb::FindGraphDesc(const UtfString& name) const
{
    const auto found = m_graphs.find(name);
    return found != m_graphs.end() ? &found->second : nullptr;
}

// ---- Building graphs ----

IntrusivePtr<CompositorPass> CompositorDescDb::CreatePass(const CompositorPassDesc& desc,
                                                          CompositorBuildingBlocksFactory* factory)
{
    if (desc.m_type != CUSTOM)
    {
        // The engine's own passes come from the render layer's factory.
        CompositorBuildingBlocksFactory* engine = GetEngineFactory();
        IntrusivePtr<CompositorPass> pass = engine != nullptr ? engine->CreatePass(desc) : nullptr;
        if (!pass)
            LogOptional("No runtime pass for compositor pass type " +
                            UtfString(std::to_string(desc.m_type).c_str()),
                        VARN_SOURCE, __LINE__);
        return pass;
    }
    const auto& custom = static_cast<const CompositorPassCustomDesc&>(desc);
    if (factory == nullptr)
    {
        LogOptional("Please provide custom compositor pass factory in order to instantiate " +
                        custom.m_typeName,
                    VARN_SOURCE, __LINE__);
        return nullptr;
    }
    IntrusivePtr<CompositorPass> pass = factory->CreatePass(desc);
    if (!pass)
        LogOptional("Custom pass factory didn't know how instantiate " + custom.m_typeName, VARN_SOURCE,
                    __LINE__);
    return pass;
}

IntrusivePtr<QueueRenderableVisitor>
CompositorDescDb::CreateRenderSceneVisitor(const CompositorPassRenderSceneDesc& desc,
                                           CompositorBuildingBlocksFactory* factory)
{
    static const char* const ENGINE_VISITORS[] = {"gbuffer_visitor", "gbuffer_equal_visitor",
                                                  "gbuffer_stencil_visitor", "depth_visitor",
                                                  "outline_visitor"};
    CompositorBuildingBlocksFactory* engine = GetEngineFactory();
    const UtfString& name = desc.m_customVisitor;
    const bool engineName =
        name.empty() || std::any_of(std::begin(ENGINE_VISITORS), std::end(ENGINE_VISITORS),
                                    [&name](const char* known) { return name == known; });
    if (!engineName)
    {
        if (factory != nullptr)
        {
            IntrusivePtr<QueueRenderableVisitor> visitor = factory->CreateVisitor(desc, name);
            if (visitor)
                return visitor;
            LogOptional("Factory dosn't know how to create custom visitor " + name +
                            ". Creating forward visitor instead",
                        VARN_SOURCE, __LINE__);
        }
        else
        {
            LogOptional("No custom factory provided to create custom visitor " + name +
                            ". Creating forward visitor instead",
                        VARN_SOURCE, __LINE__);
        }
    }
    // The engine's factory makes the named visitors and, for the empty name,
    // the forward visitor with the pass's material.
    if (engine == nullptr)
        return nullptr;
    return engine->CreateVisitor(desc, engineName ? name : UtfString());
}

IntrusivePtr<QueueRenderableVisitor>
CompositorDescDb::CreateShadowVisitor(const CompositorPassShadowDesc& desc,
                                      CompositorBuildingBlocksFactory* factory)
{
    const UtfString& name = desc.m_shadowVisitor;
    if (name.empty())
        return nullptr;
    if (factory == nullptr)
    {
        LogOptional("No custom factory provided to create custom visitor " + name +
                        ". Creating forward visitor instead",
                    VARN_SOURCE, __LINE__);
        return nullptr;
    }
    IntrusivePtr<QueueRenderableVisitor> visitor = factory->CreateShadowVisitor(desc, name);
    if (!visitor)
        LogOptional("Factory dosn't know how to create custom visitor " + name +
                        ". Creating forward visitor instead",
                    VARN_SOURCE, __LINE__);
    return visitor;
}

IntrusivePtr<CompositorGraph> CompositorDescDb::CreateGraph(const UtfString& name,
                                                            CompositorRenderSystem* renderSystem,
                                                            GuiRenderableInjector* injector, float& width,
                                                            float& height, Ogre::RenderTarget* window,
                                                            const Config* config) const
{
    const CompositorGraphDesc* desc = FindGraphDesc(name);
    if (desc == nullptr)
    {
        LogOptional("Compositor graph with name " + name + " couldn't be found.", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (renderSystem == nullptr)
    {
        LogOptional("Compositor graph " + name + " needs a render system", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    const float epsilon = std::numeric_limits<float>::epsilon();
    if (std::fabs(width) <= epsilon && std::fabs(height) <= epsilon && window != nullptr)
    {
        uint32_t windowWidth = 0;
        uint32_t windowHeight = 0;
        renderSystem->GetTargetSize(window, windowWidth, windowHeight);
        width = static_cast<float>(windowWidth);
        height = static_cast<float>(windowHeight);
    }

    IntrusivePtr<CompositorGraph> graph(new CompositorGraph(IdString(name), renderSystem, window));

    // The graph's nodes: those its connections name, in byte-wise order.
    Set<UtfString> nodeNames;
    for (const CompositorGraphDesc::Connection& connection : desc->m_connections)
    {
        nodeNames.insert(connection.sourceNode);
        nodeNames.insert(connection.destinationNode);
    }

    for (const UtfString& nodeName : nodeNames)
    {
        const CompositorNodeDesc* nodeDesc = nullptr;
        const auto selector = m_selectors.find(nodeName);
        if (selector != m_selectors.end())
            nodeDesc = selector->second.Select(config);
        if (nodeDesc == nullptr)
        {
            const auto node = m_nodes.find(nodeName);
            if (node != m_nodes.end())
                nodeDesc = &node->second;
        }
        if (nodeDesc == nullptr)
        {
            // A script mistake: without the node the graph cannot be wired.
            LogOptional("Could not find compositor node: " + nodeName, VARN_SOURCE, __LINE__);
            return nullptr;
        }

        const IdString nodeId(nodeName);
        IntrusivePtr<CompositorNode> node = graph->AddNode(nodeId, nodeDesc);
        if (desc->m_contexts.empty())
        {
            graph->AddContext(IdString(), nodeId);
        }
        else
        {
            for (const CompositorGraphDesc::Context& context : desc->m_contexts)
            {
                if (context.node == nodeName)
                {
                    graph->AddContext(IdString(context.context), nodeId);
                    break;
                }
            }
        }

        for (const CompositorNodeDesc::Input& input : nodeDesc->m_inputs)
            node->AddInput(IdString(input.name));
        for (const CompositorRenderTargetDesc& target : nodeDesc->m_targets)
        {
            if (target.m_final)
                node->AddFinalTarget(IdString(target.m_name), window);
            else
                node->AddTarget(target);
        }
        for (const UtfString& output : nodeDesc->m_outputs)
            node->AddOutput(IdString(output));
        for (const CompositorNodeDesc::Pass& entry : nodeDesc->m_passes)
        {
            IntrusivePtr<CompositorPass> pass = CreatePass(*entry.desc, m_factory);
            if (!pass)
            {
                LogOptional("Couldn't create pass for rt : " + entry.target, VARN_SOURCE, __LINE__);
                continue;
            }
            node->AddPass(IdString(entry.target), pass);
            if (entry.desc->m_type == RENDER_SCENE)
            {
                pass->SetVisitor(CreateRenderSceneVisitor(
                    static_cast<const CompositorPassRenderSceneDesc&>(*entry.desc), m_factory));
            }
            else if (entry.desc->m_type == RENDER_SHADOW)
            {
                IntrusivePtr<QueueRenderableVisitor> visitor =
                    CreateShadowVisitor(static_cast<const CompositorPassShadowDesc&>(*entry.desc), m_factory);
                if (visitor)
                    pass->SetVisitor(visitor);
            }
            else if (entry.desc->m_type == RENDER_GUI)
            {
                pass->SetInjector(injector);
            }
        }
    }

    for (const CompositorGraphDesc::Connection& connection : desc->m_connections)
    {
        graph->Connect(IdString(connection.sourceNode), IdString(connection.sourceOutput),
                       IdString(connection.destinationNode), IdString(connection.destinationInput));
    }
    if (!graph->Finalize(width, height))
    {
        LogOptional("Compositor graph " + name + " cannot render", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    return graph;
}
} // namespace Varn
