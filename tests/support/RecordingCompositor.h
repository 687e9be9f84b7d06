#pragma once
// A compositor render system that records what the compositor asks of it
// instead of drawing: render contexts, surfaces, viewports, frame events and
// swaps, each as a line of one shared log. Its targets are plain Ogre render
// targets of the asked size.
#include "varn/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreRenderTarget.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VarnTest
{
using CompositorLog = std::vector<std::string>;

// A render target that draws nothing.
class NullRenderTarget : public Ogre::RenderTarget
{
public:
    NullRenderTarget(const std::string& name, uint32_t width, uint32_t height)
    {
        mName = name;
        mWidth = width;
        mHeight = height;
    }
    void copyContentsToMemory(const Ogre::Box&, const Ogre::PixelBox&, FrameBuffer) override {}
    bool requiresTextureFlipping() const override { return false; }
};

class RecordingRenderContext : public Varn::RenderContext
{
public:
    RecordingRenderContext(CompositorLog& log, int32_t index)
        : m_log(log), m_name("ctx" + std::to_string(index))
    {
    }
    void ResetStateCache() override { m_log.push_back(m_name + " reset"); }
    void WaitCommandListTask() override { m_log.push_back(m_name + " wait"); }
    void FinishCommandList() override { m_log.push_back(m_name + " finish"); }
    void ExecuteCommandList() override { m_log.push_back(m_name + " execute"); }
    void StartCommandListTask() override { m_log.push_back(m_name + " start"); }

private:
    CompositorLog& m_log;
    std::string m_name;
};

class RecordingRenderSystem : public Varn::CompositorRenderSystem
{
public:
    explicit RecordingRenderSystem(CompositorLog& log) : m_log(log) {}

    Varn::IntrusivePtr<Varn::RenderContext> CreateRenderContext() override
    {
        return new RecordingRenderContext(m_log, m_contexts++);
    }
    bool CreateSurfaces(const Varn::CompositorRenderTargetDesc& desc, uint32_t width, uint32_t height,
                        const Varn::UtfString& targetName, const Varn::UtfString& suffix,
                        Surfaces& out) override
    {
        std::string line = "create " + std::string(targetName.c_str()) + " " + std::to_string(width) + "x" +
                           std::to_string(height);
        for (const auto& texture : desc.m_textures)
            line += " " + std::string(texture.name.c_str()) + suffix.c_str();
        m_log.push_back(line);
        out.renderTarget = new NullRenderTarget(targetName.c_str(), width, height);
        out.textures.resize(desc.m_textures.size());
        return true;
    }
    void GetTargetSize(Ogre::RenderTarget* target, uint32_t& width, uint32_t& height) const override
    {
        width = target->getWidth();
        height = target->getHeight();
    }
    // Ogre's viewports need a render system: these are tokens the
    // compositor only holds and compares with null. A render context that
    // binds one reads it as a viewport: systems whose passes draw through
    // a context hand out none instead.
    Ogre::Viewport* AddViewport(Ogre::RenderTarget* target, int32_t zOrder, const float[4]) override
    {
        m_log.push_back("viewport " + target->getName() + " " + std::to_string(zOrder));
        std::unique_ptr<char>& token = m_viewports[target][zOrder];
        token.reset(new char(0));
        return reinterpret_cast<Ogre::Viewport*>(token.get());
    }
    void RemoveViewport(Ogre::RenderTarget* target, int32_t zOrder) override
    {
        m_log.push_back("remove viewport " + target->getName());
        m_viewports[target].erase(zOrder);
    }
    size_t ViewportCount(Ogre::RenderTarget* target) { return m_viewports[target].size(); }
    void FrameStarted(float seconds) override { m_log.push_back("frame started " + std::to_string(seconds)); }
    void FrameEnded(float seconds) override { m_log.push_back("frame ended " + std::to_string(seconds)); }
    void SwapBuffers(Ogre::RenderTarget* window, bool waitForVSync) override
    {
        m_log.push_back("swap " + window->getName() + (waitForVSync ? " vsync" : " no vsync"));
    }

protected:
    void ReleaseSurfaces(const Varn::CompositorRenderTargetDesc&, Surfaces& surfaces) override
    {
        m_log.push_back("destroy " + surfaces.renderTarget->getName());
        delete surfaces.renderTarget;
    }

private:
    CompositorLog& m_log;
    int32_t m_contexts = 0;
    std::map<Ogre::RenderTarget*, std::map<int32_t, std::unique_ptr<char>>> m_viewports;
};

// A visitor that remembers where it came from.
class NamedVisitor : public Varn::QueueRenderableVisitor
{
public:
    explicit NamedVisitor(std::string name) : m_name(std::move(name)) {}
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

// A pass that logs its node and description type when it runs, and keeps
// the visitor and injector graph creation hands it.
class RecordingPass : public Varn::CompositorPass
{
public:
    RecordingPass(CompositorLog& log, std::unique_ptr<Varn::CompositorPassDesc> desc)
        : Varn::CompositorPass(desc.get()), m_log(log), m_ownDesc(std::move(desc))
    {
    }
    void Execute(const Varn::CompositorFrame*) override
    {
        const Varn::RenderContext* context = GetNode()->GetRenderContext();
        m_log.push_back(std::string("pass ") + GetNode()->GetName().GetString() + " type " +
                        std::to_string(GetDesc()->m_type) + " time " +
                        std::to_string(context->GetAutoParamDataSource().GetTime()));
    }
    void SetVisitor(const Varn::IntrusivePtr<Varn::QueueRenderableVisitor>& visitor) override
    {
        m_visitor = visitor;
    }
    void SetInjector(Varn::GuiRenderableInjector* injector) override { m_injector = injector; }

    std::string VisitorName() const
    {
        return m_visitor ? static_cast<const NamedVisitor&>(*m_visitor).GetName() : std::string("none");
    }
    Varn::GuiRenderableInjector* m_injector = nullptr;

private:
    CompositorLog& m_log;
    std::unique_ptr<Varn::CompositorPassDesc> m_ownDesc;
    Varn::IntrusivePtr<Varn::QueueRenderableVisitor> m_visitor;
};

// Makes recording passes for every type it is asked for, and visitors named
// after what they were made for. As the application's factory it knows the
// custom type "ambient_occlusion" and the visitor "dissolve" only when told.
class RecordingBlocks : public Varn::CompositorBuildingBlocksFactory
{
public:
    RecordingBlocks(CompositorLog& log, bool knowsCustom) : m_log(log), m_knowsCustom(knowsCustom) {}

    Varn::IntrusivePtr<Varn::CompositorPass> CreatePass(const Varn::CompositorPassDesc& desc) override
    {
        if (desc.m_type == Varn::CUSTOM && !m_knowsCustom)
            return nullptr;
        return new RecordingPass(m_log, Copy(desc));
    }
    Varn::IntrusivePtr<Varn::QueueRenderableVisitor>
    CreateVisitor(const Varn::CompositorPassRenderSceneDesc& desc, const Varn::UtfString& name) override
    {
        if (name.empty())
            return new NamedVisitor(std::string("forward ") + desc.m_material.c_str());
        if (name == "dissolve" && !m_knowsCustom)
            return nullptr;
        return new NamedVisitor(name.c_str());
    }
    Varn::IntrusivePtr<Varn::QueueRenderableVisitor>
    CreateShadowVisitor(const Varn::CompositorPassShadowDesc&, const Varn::UtfString& name) override
    {
        if (!m_knowsCustom)
            return nullptr;
        return new NamedVisitor(std::string("shadow ") + name.c_str());
    }

    static std::unique_ptr<Varn::CompositorPassDesc> Copy(const Varn::CompositorPassDesc& desc)
    {
        switch (desc.m_type)
        {
        case Varn::RENDER_SCENE:
            return std::make_unique<Varn::CompositorPassRenderSceneDesc>(
                static_cast<const Varn::CompositorPassRenderSceneDesc&>(desc));
        case Varn::RENDER_SHADOW:
            return std::make_unique<Varn::CompositorPassShadowDesc>(
                static_cast<const Varn::CompositorPassShadowDesc&>(desc));
        default:
            return std::make_unique<Varn::CompositorPassDesc>(desc);
        }
    }

private:
    CompositorLog& m_log;
    bool m_knowsCustom;
};
} // namespace VarnTest
