#pragma once
// A compositor render system for pass tests on a root without a renderer:
// its targets hold null textures named after their definitions, and its
// render contexts draw through a GL render context that writes every state,
// texture, program, clear and draw it is asked to apply as a line of one
// log. Hand-built graphs of one node and one context run passes on it.
#include "support/RecordingCompositor.h"

#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreMatrix4.h>
#include <OgreRenderOperation.h>
#include <OgreTextureManager.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace VarnTest
{
class PassRecordingDevice : public Varn::GL3PlusRenderContext
{
public:
    explicit PassRecordingDevice(CompositorLog& log) : Varn::GL3PlusRenderContext(nullptr), m_log(log) {}
    // The data source the draws report the world matrix of.
    const Varn::AutoParamDataSource* source = nullptr;

protected:
    void ApplyBlendState(const Varn::BlendState& state) override
    {
        const Varn::BlendStateDesc& d = state.desc;
        m_log.push_back("blend " + std::to_string(d.source) + "," + std::to_string(d.destination) + " write" +
                        std::to_string(d.writeRed + d.writeGreen + d.writeBlue + d.writeAlpha));
    }
    void ApplyDepthStencilState(const Varn::DepthStencilState& state, uint32_t reference) override
    {
        const Varn::DepthStencilStateDesc& d = state.desc;
        m_log.push_back("depth " + std::to_string(d.depthTest) + std::to_string(d.depthWrite) + " cmp" +
                        std::to_string(d.depthCompare) + " stencil" + std::to_string(d.stencilEnable) +
                        " pass" + std::to_string(d.stencilPass) + " ref" + std::to_string(reference));
    }
    void ApplyRasterizerState(const Varn::RasterizerState& state) override
    {
        m_log.push_back("raster cull" + std::to_string(state.desc.cullingMode));
    }
    void ApplyTexture(size_t unit, const Ogre::TexturePtr& texture) override
    {
        m_log.push_back("texture " + std::to_string(unit) + " " + (texture ? texture->getName() : "-"));
    }
    void ApplySampler(size_t, Ogre::Sampler&) override {}
    void ApplyProgram(Ogre::GpuProgramType type, Ogre::GpuProgram* program) override
    {
        m_log.push_back("program " + std::to_string(type) + " " + program->getName());
    }
    void ApplyProgramParameters(Ogre::GpuProgramType, const Ogre::GpuProgramParametersSharedPtr&) override {}
    void ApplyUnbindProgram(Ogre::GpuProgramType) override {}
    void ApplyClear(uint32_t buffers, const Ogre::ColourValue& colour, float, uint16_t) override
    {
        m_log.push_back("clear " + std::to_string(buffers) + " " + std::to_string(colour.a));
    }
    void ApplyDraw(const Ogre::RenderOperation& operation) override
    {
        std::ostringstream line;
        line << "draw v" << (operation.vertexData != nullptr ? operation.vertexData->vertexCount : 0);
        if (operation.useIndexes && operation.indexData != nullptr)
            line << " i" << operation.indexData->indexStart << "+" << operation.indexData->indexCount;
        if (operation.vertexData != nullptr)
            line << " start" << operation.vertexData->vertexStart;
        if (source != nullptr)
        {
            const Ogre::Affine3& world = source->GetWorldMatrix();
            line << " world " << world[0][0] << "," << world[1][1] << "," << world[2][2] << " at "
                 << world[0][3] << "," << world[1][3] << "," << world[2][3];
        }
        m_log.push_back(line.str());
    }
    void ApplyRenderTarget(Ogre::RenderTarget* target) override
    {
        m_log.push_back("target " + (target != nullptr ? target->getName() : std::string("-")));
    }
    void ApplyViewport(Ogre::Viewport*) override {}
    void ApplySubmit() override { m_log.push_back("submit"); }

private:
    CompositorLog& m_log;
};

class PassRecordingSystem : public RecordingRenderSystem
{
public:
    explicit PassRecordingSystem(CompositorLog& log) : RecordingRenderSystem(log), m_log(log) {}

    Varn::IntrusivePtr<Varn::RenderContext> CreateRenderContext() override
    {
        auto device = std::make_unique<PassRecordingDevice>(m_log);
        PassRecordingDevice* raw = device.get();
        Varn::IntrusivePtr<Varn::RenderContext> context = new Varn::RenderContext(std::move(device));
        raw->source = &context->GetAutoParamDataSource();
        return context;
    }
    bool CreateSurfaces(const Varn::CompositorRenderTargetDesc& desc, uint32_t width, uint32_t height,
                        const Varn::UtfString& targetName, const Varn::UtfString& suffix,
                        Surfaces& out) override
    {
        RecordingRenderSystem::CreateSurfaces(desc, width, height, targetName, suffix, out);
        for (size_t i = 0; i < desc.m_textures.size(); ++i)
        {
            const std::string name = std::string(desc.m_textures[i].name.c_str()) + suffix.c_str() + "#" +
                                     std::to_string(m_textures++);
            out.textures[i] = Ogre::static_pointer_cast<Ogre::Texture>(
                Ogre::TextureManager::getSingleton().create(name, Ogre::RGN_DEFAULT));
        }
        return true;
    }
    // The passes here bind their viewport on a real GL context, which reads
    // it as an Ogre viewport; those need a render system, so the passes get
    // none (GL is told "no viewport").
    Ogre::Viewport* AddViewport(Ogre::RenderTarget* target, int32_t zOrder, const float rect[4]) override
    {
        RecordingRenderSystem::AddViewport(target, zOrder, rect);
        return nullptr;
    }

private:
    CompositorLog& m_log;
    int32_t m_textures = 0;
};

// One node "n" in one context with the targets given, sized 64 x 64.
class PassGraph
{
public:
    explicit PassGraph(CompositorLog& log)
        : m_system(log), m_graph(new Varn::CompositorGraph(Varn::IdString("test_graph"), &m_system, nullptr))
    {
        m_node = m_graph->AddNode(Varn::IdString("n"), nullptr);
        m_graph->AddContext(Varn::IdString(), Varn::IdString("n"));
    }
    // A target of that many surfaces named name_0, name_1, ...
    void AddTarget(const std::string& name, int32_t surfaces)
    {
        Varn::CompositorRenderTargetDesc desc(name.c_str(), 1.0f, 1.0f, 2);
        for (int32_t i = 0; i < surfaces; ++i)
            desc.AddTexture((name + "_" + std::to_string(i)).c_str(), 0);
        m_node->AddTarget(desc);
    }
    void AddPass(const std::string& target, const Varn::IntrusivePtr<Varn::CompositorPass>& pass)
    {
        m_node->AddPass(Varn::IdString(target.c_str()), pass);
    }
    bool Finalize() { return m_graph->Finalize(64.0f, 64.0f); }
    void Render(const Varn::CompositorFrame& frame) { m_graph->Render(frame, 0.0f); }
    Varn::CompositorGraph& Graph() { return *m_graph; }
    Varn::CompositorNode& Node() { return *m_node; }

private:
    PassRecordingSystem m_system;
    Varn::IntrusivePtr<Varn::CompositorGraph> m_graph;
    Varn::IntrusivePtr<Varn::CompositorNode> m_node;
};

// The lines of the log that start with one of the prefixes.
inline std::vector<std::string> Lines(const CompositorLog& log, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
            {
                out.push_back(line);
                break;
            }
    return out;
}
} // namespace VarnTest
