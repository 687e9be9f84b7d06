#include "tarvik/app/CompositorPostprocess.h"

#include "tarvik/app/OptionTables.h"
#include "varn/app/config/Config.h"
#include "varn/graphics/compositor/CompositorDescDb.h"

namespace Tarvik
{
namespace
{
// The shadow quality of the live configuration; without one, the setting's
// default level.
TextureSizeSetting ReadShadowSettings()
{
    if (const Varn::Config* config = Varn::Config::Instance())
        return ReadShadowQuality(*config);
    return ReadShadowQuality(Varn::Config());
}
} // namespace

void CompositorPostprocess::OnRenderTarget(Varn::CompositorRenderTargetDesc& target)
{
    // Case-sensitive, anywhere in the name.
    if (target.m_name.find("shadow") == Varn::UtfString::npos)
        return;
    const TextureSizeSetting settings = ReadShadowSettings();
    // A fresh description: only the name, the size, the textures and the
    // depth pool carry over.
    Varn::CompositorRenderTargetDesc resized;
    resized.m_name = target.m_name;
    resized.m_width = static_cast<float>(settings.width);
    resized.m_height = static_cast<float>(settings.height);
    resized.m_textures = target.m_textures;
    resized.m_depthPool = target.m_depthPool;
    target = resized;
}

void CompositorPostprocess::OnPass(Varn::CompositorPassDesc& pass)
{
    if (pass.m_type != Varn::RENDER_SHADOW)
        return;
    const TextureSizeSetting settings = ReadShadowSettings();
    auto& shadow = static_cast<Varn::CompositorPassShadowDesc&>(pass);
    shadow.m_constBias = settings.constBias;
    shadow.m_slopeBias = settings.slopeBias;
}

CompositorPostprocess& ShadowPostprocess()
{
    static CompositorPostprocess postprocess;
    return postprocess;
}

void CompositorListener::OnFrameStart(const Varn::IdString& /*graph*/, float seconds)
{
    m_totalTime += seconds;
}
} // namespace Tarvik
