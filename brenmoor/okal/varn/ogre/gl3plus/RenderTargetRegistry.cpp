#include "varn/ogre/gl3plus/RenderTargetRegistry.h"

#include "varn/base/Errors.h"

#include <OgreRenderSystem.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <algorithm>

namespace Varn
{
RenderTargetRegistry& RenderTargetRegistry::Get()
{
    static RenderTargetRegistry registry;
    return registry;
}

Ogre::RenderWindow* RenderTargetRegistry::AddWindow(Ogre::RenderWindow* window)
{
    if (window != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_windows.insert(window);
    }
    return window;
}

Ogre::RenderWindow* RenderTargetRegistry::InitialiseRoot(Ogre::Root& root, const Ogre::String& title)
{
    return AddWindow(root.initialise(true, title));
}

Ogre::RenderWindow* RenderTargetRegistry::CreateWindow(Ogre::Root& root, const Ogre::String& name,
                                                       unsigned int width, unsigned int height,
                                                       bool fullScreen, const Ogre::NameValuePairList* params)
{
    return AddWindow(root.createRenderWindow(name, width, height, fullScreen, params));
}

namespace
{
// The render system of the root that holds the target now; null when none
// does. The target is compared, never followed: it may have gone.
Ogre::RenderSystem* FindHolder(const Ogre::RenderTarget* target)
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (root == nullptr || target == nullptr)
        return nullptr;
    for (Ogre::RenderSystem* renderSystem : root->getAvailableRenderers())
    {
        Ogre::RenderSystem::RenderTargetIterator targets = renderSystem->getRenderTargetIterator();
        while (targets.hasMoreElements())
        {
            if (targets.getNext() == target)
                return renderSystem;
        }
    }
    return nullptr;
}
} // namespace

bool RenderTargetRegistry::DestroyWindow(Ogre::RenderWindow* window)
{
    Ogre::RenderSystem* renderSystem = IsWindow(window) ? FindHolder(window) : nullptr;
    if (renderSystem == nullptr)
    {
        // Gone already, or never ours.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_windows.erase(window);
        Log("Render window not destroyed: it is not one of the engine's windows", VARN_SOURCE, __LINE__);
        return false;
    }
    NotifyDestroyed(window);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_windows.erase(window);
    }
    renderSystem->destroyRenderWindow(window->getName());
    return true;
}

void RenderTargetRegistry::DestroyRoot(Ogre::Root* root)
{
    if (root == nullptr)
        return;
    std::vector<Ogre::RenderTarget*> targets;
    for (Ogre::RenderSystem* renderSystem : root->getAvailableRenderers())
    {
        Ogre::RenderSystem::RenderTargetIterator held = renderSystem->getRenderTargetIterator();
        while (held.hasMoreElements())
            targets.push_back(held.getNext());
    }
    for (Ogre::RenderTarget* target : targets)
    {
        NotifyDestroyed(target);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_windows.erase(target);
    }
    delete root;
}

void RenderTargetRegistry::NotifyDestroyed(Ogre::RenderTarget* target)
{
    std::vector<RenderTargetListener*> told;
    for (;;)
    {
        // The next listener not yet told; one that a listener removed in
        // the meantime is not told any more.
        RenderTargetListener* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_listeners.find(target);
            if (found == m_listeners.end())
                return;
            for (RenderTargetListener* listener : found->second)
            {
                if (std::find(told.begin(), told.end(), listener) == told.end())
                {
                    next = listener;
                    break;
                }
            }
            if (next == nullptr)
            {
                m_listeners.erase(found);
                return;
            }
        }
        told.push_back(next);
        next->OnRenderTargetDestroyed(target);
    }
}

void RenderTargetRegistry::AddListener(Ogre::RenderTarget* target, RenderTargetListener* listener)
{
    if (target == nullptr || listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RenderTargetListener*>& listeners = m_listeners[target];
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void RenderTargetRegistry::RemoveListener(Ogre::RenderTarget* target, RenderTargetListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_listeners.find(target);
    if (found == m_listeners.end())
        return;
    std::vector<RenderTargetListener*>& listeners = found->second;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty())
        m_listeners.erase(found);
}

size_t RenderTargetRegistry::GetListenerCount(Ogre::RenderTarget* target) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_listeners.find(target);
    return found != m_listeners.end() ? found->second.size() : 0;
}

bool RenderTargetRegistry::IsWindow(const Ogre::RenderTarget* target) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows.count(target) != 0;
}
} // namespace Varn
