#include "varn/graphics/compositor/CompositorDescDb.h"

#include "varn/base/Errors.h"

#include <atomic>

namespace Varn
{
namespace
{
std::atomic<CompositorDescDb*> g_instance{nullptr};
} // namespace

CompositorRenderTargetDesc::CompositorRenderTargetDesc(const UtfString& name, float width, float height,
                                                       const UtfString& textureName, int32_t format)
    : m_name(name), m_width(width), m_height(height)
{
    Texture texture;
    texture.name = textureName;
    texture.format = format;
    m_textures.push_back(texture);
}

void CompositorNodeDesc::AddTarget(const CompositorRenderTargetDesc& target)
{
    for (const CompositorRenderTargetDesc& existing : m_targets)
    {
        if (existing.m_name == target.m_name)
        {
            if (enable_logs)
                Log(("Compositor render target with name " + target.m_name + " already exists.").c_str(),
                    VARN_SOURCE, __LINE__);
            return;
        }
    }
    m_targets.push_back(target);
}

CompositorPassDesc* CompositorNodeDesc::CreatePass(const UtfString& target, CompositorPassType type)
{
    Pass pass;
    pass.target = target;
    if (type == RENDER_SHADOW)
        pass.desc = MakeUnique<CompositorPassShadowDesc>();
    else if (type == RENDER_SCENE)
        pass.desc = MakeUnique<CompositorPassRenderSceneDesc>();
    else
        pass.desc = MakeUnique<CompositorPassDesc>(type);
    m_passes.push_back(std::move(pass));
    return m_passes.back().desc.get();
}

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

CompositorNodeDesc* CompositorDescDb::CreateNodeDesc(const UtfString& name)
{
    auto inserted = m_nodes.emplace(name, CompositorNodeDesc());
    if (!inserted.second)
        return nullptr;
    inserted.first->second.m_name = name;
    return &inserted.first->second;
}

CompositorNodeDesc* CompositorDescDb::FindNodeDesc(const UtfString& name)
{
    const auto found = m_nodes.find(name);
    return found != m_nodes.end() ? &found->second : nullptr;
}
} // namespace Varn
