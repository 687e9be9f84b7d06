#pragma once
// The compositor's render system over Ogre's OpenGL 3+ render system:
// textures and multi-render targets through Ogre, viewports on Ogre render
// targets, Ogre's frame events, and presenting the window.
//
// Ogre's GL frame buffers take their depth from render buffers, which no
// shader can read, so a target whose definitions name the depth format gets
// a depth texture of its own, attached to the frame buffer here; its colour
// surfaces take the attachments from 0 in definition order. Texture names
// get the graph's suffix: Ogre refuses a second texture of a name, and a
// game keeps several graphs built from the same descriptions.
//
// Depth pools: a target without a depth definition whose pool (not 0)
// holds the depth texture of an earlier target of the same size shares that
// texture (the lights over a G-buffer test against the G-buffer's depth);
// the latest such texture is taken. Otherwise Ogre gives it a render buffer
// of the pool.
//
// Render thread only, with the GL context current.
#include "varn/graphics/compositor/CompositorRenderSystem.h"

#include <OgreTexture.h>

#include <cstdint>
#include <vector>

namespace Ogre
{
class RenderSystem;
class Root;
} // namespace Ogre

namespace Varn
{
class OgreCompositorRenderSystem : public CompositorRenderSystem
{
public:
    // Neither is owned.
    OgreCompositorRenderSystem(Ogre::Root& root, Ogre::RenderSystem& renderSystem);

    IntrusivePtr<RenderContext> CreateRenderContext() override;
    bool CreateSurfaces(const CompositorRenderTargetDesc& desc, uint32_t width, uint32_t height,
                        const UtfString& targetName, const UtfString& textureNameSuffix,
                        Surfaces& out) override;
    void GetTargetSize(Ogre::RenderTarget* target, uint32_t& width, uint32_t& height) const override;
    Ogre::Viewport* AddViewport(Ogre::RenderTarget* target, int32_t zOrder, const float rect[4]) override;
    void RemoveViewport(Ogre::RenderTarget* target, int32_t zOrder) override;
    void FrameStarted(float seconds) override;
    void FrameEnded(float seconds) override;
    void SwapBuffers(Ogre::RenderTarget* window, bool waitForVSync) override;

    // The GL name of the frame buffer behind a multi-render target this
    // render system made; 0 for any other target.
    static uint32_t GetFrameBufferId(Ogre::RenderTarget* target);
    // The GL name of a texture; 0 for none.
    static uint32_t GetTextureId(const Ogre::TexturePtr& texture);

protected:
    void ReleaseSurfaces(const CompositorRenderTargetDesc& desc, Surfaces& surfaces) override;

private:
    // A depth texture a target made, offered to later targets of its pool.
    struct PooledDepth
    {
        uint16_t pool;
        uint32_t width;
        uint32_t height;
        Ogre::TexturePtr texture;
    };
    const PooledDepth* FindPooledDepth(uint16_t pool, uint32_t width, uint32_t height) const;

    Ogre::Root& m_root;
    Ogre::RenderSystem& m_renderSystem;
    std::vector<PooledDepth> m_pooledDepths;
};
} // namespace Varn
