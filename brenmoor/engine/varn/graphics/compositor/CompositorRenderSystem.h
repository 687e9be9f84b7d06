#pragma once
// What the compositor needs of the render system: render contexts, render
// targets with their textures, viewports, the frame events and presenting
// the window. The Ogre implementation draws; tests record the calls.
//
// Render targets the compositor made are destroyed through DestroySurfaces,
// which first has the engine's render-target registry tell every listener
// registered for the target, so passes drop their viewports before the
// target goes away; windows go through that registry too.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/ogre/gl3plus/RenderTargetRegistry.h"

#include <OgreTexture.h>

#include <cstdint>

namespace Ogre
{
class RenderTarget;
class Viewport;
} // namespace Ogre

namespace Varn
{
struct CompositorRenderTargetDesc;
class RenderContext;

class CompositorRenderSystem
{
public:
    // A target's surfaces: the multi-render target and one texture per
    // definition (the depth definition holds the depth buffer's texture,
    // when the target has one).
    struct Surfaces
    {
        Ogre::RenderTarget* renderTarget = nullptr;
        Vector<Ogre::TexturePtr> textures;
    };

    virtual ~CompositorRenderSystem() = default;

    // A render context of this render system, for one compositor context.
    virtual IntrusivePtr<RenderContext> CreateRenderContext() = 0;
    // Creates the textures of the definitions (named with textureNameSuffix
    // appended, so graphs that share descriptions do not collide) and the
    // multi-render target named targetName, of that size in pixels. False
    // (logged) when the render system refuses; out is then empty.
    virtual bool CreateSurfaces(const CompositorRenderTargetDesc& desc, uint32_t width, uint32_t height,
                                const UtfString& targetName, const UtfString& textureNameSuffix,
                                Surfaces& out) = 0;
    // Tells the target's listeners, then destroys the multi-render target and
    // the colour textures. out is empty afterwards.
    void DestroySurfaces(const CompositorRenderTargetDesc& desc, Surfaces& surfaces);

    // The size of a target (the window's, for graphs sized by it).
    virtual void GetTargetSize(Ogre::RenderTarget* target, uint32_t& width, uint32_t& height) const = 0;
    // rect: left, top, width, height as fractions of the target.
    virtual Ogre::Viewport* AddViewport(Ogre::RenderTarget* target, int32_t zOrder, const float rect[4]) = 0;
    virtual void RemoveViewport(Ogre::RenderTarget* target, int32_t zOrder) = 0;

    // The scene library's frame-started and frame-ended events.
    virtual void FrameStarted(float seconds) = 0;
    virtual void FrameEnded(float seconds) = 0;
    // Presents the window, waiting for vertical sync exactly when asked.
    virtual void SwapBuffers(Ogre::RenderTarget* window, bool waitForVSync) = 0;

    // The registry's listeners of the target (the window's too): not owned;
    // one added twice is held once.
    void AddListener(Ogre::RenderTarget* target, RenderTargetListener* listener);
    void RemoveListener(Ogre::RenderTarget* target, RenderTargetListener* listener);

protected:
    // Destroys what CreateSurfaces made; the listeners have been told.
    virtual void ReleaseSurfaces(const CompositorRenderTargetDesc& desc, Surfaces& surfaces) = 0;
};
} // namespace Varn
