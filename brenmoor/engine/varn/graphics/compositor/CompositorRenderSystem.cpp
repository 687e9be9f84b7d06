#include "varn/graphics/compositor/CompositorRenderSystem.h"

#include <algorithm>

namespace Varn
{
void CompositorRenderSystem::DestroySurfaces(const CompositorRenderTargetDesc& desc, Surfaces& surfaces)
{
    // A listener may forget the target through these very surfaces.
    Ogre::RenderTarget* const target = surfaces.renderTarget;
    if (target != nullptr)
    {
        const auto found = m_listeners.find(target);
        if (found != m_listeners.end())
        {
            // A listener may remove itself while it is told.
            const Vector<RenderTargetDestroyedListener*> listeners = found->second;
            m_listeners.erase(found);
            for (RenderTargetDestroyedListener* listener : listeners)
                listener->OnRenderTargetDestroyed(target);
        }
    }
    surfaces.renderTarget = target;
    ReleaseSurfaces(desc, surfaces);
    surfaces.renderTarget = nullptr;
    surfaces.textures.clear();
}

void CompositorRenderSystem::AddListener(Ogre::RenderTarget* target, RenderTargetDestroyedListener* listener)
{
    Vector<RenderTargetDestroyedListener*>& listeners = m_listeners[target];
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void CompositorRenderSystem::RemoveListener(Ogre::RenderTarget* target,
                                            RenderTargetDestroyedListener* listener)
{
    const auto found = m_listeners.find(target);
    if (found == m_listeners.end())
        return;
    Vector<RenderTargetDestroyedListener*>& listeners = found->second;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty())
        m_listeners.erase(found);
}
} // namespace Varn
