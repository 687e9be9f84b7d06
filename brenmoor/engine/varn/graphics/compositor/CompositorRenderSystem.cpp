#include "varn/graphics/compositor/CompositorRenderSystem.h"

namespace Varn
{
void CompositorRenderSystem::DestroySurfaces(const CompositorRenderTargetDesc& desc, Surfaces& surfaces)
{
    // A listener may forget the target through these very surfaces.
    Ogre::RenderTarget* const target = surfaces.renderTarget;
    if (target != nullptr)
        RenderTargetRegistry::Get().NotifyDestroyed(target);
    surfaces.renderTarget = target;
    ReleaseSurfaces(desc, surfaces);
    surfaces.renderTarget = nullptr;
    surfaces.textures.clear();
}

void CompositorRenderSystem::AddListener(Ogre::RenderTarget* target, RenderTargetListener* listener)
{
    RenderTargetRegistry::Get().AddListener(target, listener);
}

void CompositorRenderSystem::RemoveListener(Ogre::RenderTarget* target, RenderTargetListener* listener)
{
    RenderTargetRegistry::Get().RemoveListener(target, listener);
}
} // namespace Varn
