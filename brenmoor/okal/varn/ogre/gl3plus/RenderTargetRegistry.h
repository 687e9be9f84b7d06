#pragma once
// Ogre 1.12 tells no one when a render target or a window is destroyed, yet
// the compositor's passes keep viewports on them. So the engine destroys
// them through this registry, which first tells the listeners registered for
// the target: a pass then forgets its viewport while the target still
// exists, and never removes it from a target that has gone.
//
// Windows are made through the registry too, which is how it knows the
// windows it may destroy; a root is deleted through it, so that the windows
// and targets the root takes with it are announced as well.
//
// One registry per process. It is used by the thread that owns Ogre at the
// time (the render thread while it runs); its lists are locked all the same,
// and listeners are called with no lock held.
#include <OgreCommon.h>
#include <OgrePrerequisites.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace Varn
{
class RenderTargetListener
{
public:
    // Just before the target is destroyed.
    virtual void OnRenderTargetDestroyed(Ogre::RenderTarget* target) = 0;

protected:
    ~RenderTargetListener() = default;
};

class RenderTargetRegistry
{
public:
    static RenderTargetRegistry& Get();

    // Root::initialise with the window the render system makes by itself,
    // titled so. Ogre's exceptions pass through.
    Ogre::RenderWindow* InitialiseRoot(Ogre::Root& root, const Ogre::String& title);
    // Root::createRenderWindow. Ogre's exceptions pass through.
    Ogre::RenderWindow* CreateWindow(Ogre::Root& root, const Ogre::String& name, unsigned int width,
                                     unsigned int height, bool fullScreen,
                                     const Ogre::NameValuePairList* params = nullptr);
    // Tells the window's listeners, then has the render system that holds it
    // destroy it. False, logged, for a window the registry did not make or
    // that has gone (the pointer is compared, never followed).
    bool DestroyWindow(Ogre::RenderWindow* window);
    // Tells the listeners of every target and window of the root's render
    // systems, then deletes the root, which destroys them. Null: nothing.
    void DestroyRoot(Ogre::Root* root);

    // Tells the target's listeners, each once and in the order they were
    // added, and forgets them. The caller destroys the target right after.
    void NotifyDestroyed(Ogre::RenderTarget* target);

    // Listeners are not owned; one added twice is held once. A listener may
    // remove itself (or another) while it is told.
    void AddListener(Ogre::RenderTarget* target, RenderTargetListener* listener);
    void RemoveListener(Ogre::RenderTarget* target, RenderTargetListener* listener);
    size_t GetListenerCount(Ogre::RenderTarget* target) const;

    // Whether the window was made through the registry and has not gone.
    bool IsWindow(const Ogre::RenderTarget* target) const;

private:
    RenderTargetRegistry() = default;

    Ogre::RenderWindow* AddWindow(Ogre::RenderWindow* window);

    mutable std::mutex m_mutex;
    std::map<Ogre::RenderTarget*, std::vector<RenderTargetListener*>> m_listeners;
    std::set<const Ogre::RenderTarget*> m_windows;
};
} // namespace Varn
