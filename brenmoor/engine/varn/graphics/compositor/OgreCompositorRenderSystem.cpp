#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"

#include "varn/base/Errors.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorLog.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreControllerManager.h>
#include <OgreDepthBuffer.h>
#include <OgreException.h>
#include <OgreFrameListener.h>
#include <OgreGL3PlusFBOMultiRenderTarget.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <algorithm>

namespace Varn
{
namespace
{
bool IsDepth(int32_t format)
{
    return format == Ogre::PF_DEPTH;
}

// Attaches the texture as the frame buffer's depth, keeping whatever frame
// buffer was bound. False when GL does not accept the frame buffer.
bool AttachDepthTexture(uint32_t frameBuffer, uint32_t texture)
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return status == GL_FRAMEBUFFER_COMPLETE;
}
} // namespace

OgreCompositorRenderSystem::OgreCompositorRenderSystem(Ogre::Root& root, Ogre::RenderSystem& renderSystem)
    : m_root(root), m_renderSystem(renderSystem)
{
}

IntrusivePtr<RenderContext> OgreCompositorRenderSystem::CreateRenderContext()
{
    return new RenderContext(&m_renderSystem);
}

uint32_t OgreCompositorRenderSystem::GetTextureId(const Ogre::TexturePtr& texture)
{
    GLuint id = 0;
    if (texture)
        texture->getCustomAttribute("GLID", &id);
    return id;
}

uint32_t OgreCompositorRenderSystem::GetFrameBufferId(Ogre::RenderTarget* target)
{
    auto* multi = dynamic_cast<Ogre::GL3PlusFBOMultiRenderTarget*>(target);
    return multi != nullptr ? multi->getFBO()->getGLFBOID() : 0;
}

bool OgreCompositorRenderSystem::CreateSurfaces(const CompositorRenderTargetDesc& desc, uint32_t width,
                                                uint32_t height, const UtfString& targetName,
                                                const UtfString& textureNameSuffix, Surfaces& out)
{
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    const Ogre::String group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
    Surfaces made;
    made.textures.resize(desc.m_textures.size());
    try
    {
        int32_t depthSlot = -1;
        for (size_t i = 0; i < desc.m_textures.size(); ++i)
        {
            const CompositorRenderTargetDesc::Texture& definition = desc.m_textures[i];
            const Ogre::String name = (definition.name + textureNameSuffix).c_str();
            if (IsDepth(definition.format))
            {
                // The last depth definition is the target's depth.
                depthSlot = static_cast<int32_t>(i);
                continue;
            }
            made.textures[i] = textures.createManual(name, group, Ogre::TEX_TYPE_2D, width, height, 0,
                                                     static_cast<Ogre::PixelFormat>(definition.format),
                                                     Ogre::TU_RENDERTARGET, nullptr, false, 0);
        }
        Ogre::MultiRenderTarget* target = m_renderSystem.createMultiRenderTarget(targetName.c_str());
        made.renderTarget = target;
        size_t attachment = 0;
        for (const Ogre::TexturePtr& texture : made.textures)
        {
            if (texture)
                target->bindSurface(attachment++, texture->getBuffer()->getRenderTarget());
        }
        const uint16_t pool = static_cast<uint16_t>(desc.m_depthPool);
        const PooledDepth* shared = depthSlot < 0 && pool != Ogre::DepthBuffer::POOL_NO_DEPTH
                                        ? FindPooledDepth(pool, width, height)
                                        : nullptr;
        if (shared != nullptr)
        {
            // The pool's depth texture, not ours: released with its owner.
            target->setDepthBufferPool(Ogre::DepthBuffer::POOL_NO_DEPTH);
            const uint32_t frameBuffer = GetFrameBufferId(target);
            const uint32_t depthTexture = GetTextureId(shared->texture);
            if (depthTexture == 0 || frameBuffer == 0 || !AttachDepthTexture(frameBuffer, depthTexture))
            {
                LogOptional("Compositor render target " + targetName +
                                " cannot share its pool's depth texture",
                            VARN_SOURCE, __LINE__);
                ReleaseSurfaces(desc, made);
                return false;
            }
        }
        else if (depthSlot < 0)
        {
            target->setDepthBufferPool(pool);
        }
        else
        {
            // Our own depth texture; Ogre attaches no render buffer over it.
            target->setDepthBufferPool(Ogre::DepthBuffer::POOL_NO_DEPTH);
            const Ogre::String name =
                (desc.m_textures[static_cast<size_t>(depthSlot)].name + textureNameSuffix).c_str();
            Ogre::TexturePtr depth =
                textures.createManual(name, group, Ogre::TEX_TYPE_2D, width, height, 0, Ogre::PF_DEPTH32F,
                                      Ogre::TU_DEFAULT, nullptr, false, 0);
            made.textures[static_cast<size_t>(depthSlot)] = depth;
            const uint32_t frameBuffer = GetFrameBufferId(target);
            const uint32_t depthTexture = GetTextureId(depth);
            if (depthTexture == 0 || frameBuffer == 0 || !AttachDepthTexture(frameBuffer, depthTexture))
            {
                LogOptional("Compositor render target " + targetName + " cannot take a depth texture",
                            VARN_SOURCE, __LINE__);
                ReleaseSurfaces(desc, made);
                return false;
            }
            if (pool != Ogre::DepthBuffer::POOL_NO_DEPTH)
                m_pooledDepths.push_back(PooledDepth{pool, width, height, depth});
        }
    }
    catch (const Ogre::Exception& error)
    {
        LogOptional("Compositor render target " + targetName +
                        " could not be created: " + error.getDescription().c_str(),
                    VARN_SOURCE, __LINE__);
        ReleaseSurfaces(desc, made);
        return false;
    }
    out = made;
    return true;
}

const OgreCompositorRenderSystem::PooledDepth*
OgreCompositorRenderSystem::FindPooledDepth(uint16_t pool, uint32_t width, uint32_t height) const
{
    for (auto it = m_pooledDepths.rbegin(); it != m_pooledDepths.rend(); ++it)
        if (it->pool == pool && it->width == width && it->height == height)
            return &*it;
    return nullptr;
}

void OgreCompositorRenderSystem::ReleaseSurfaces(const CompositorRenderTargetDesc& /*desc*/,
                                                 Surfaces& surfaces)
{
    // Its depth texture is offered no more.
    m_pooledDepths.erase(std::remove_if(m_pooledDepths.begin(), m_pooledDepths.end(),
                                        [&surfaces](const PooledDepth& pooled)
                                        {
                                            return std::find(surfaces.textures.begin(),
                                                             surfaces.textures.end(),
                                                             pooled.texture) != surfaces.textures.end();
                                        }),
                         m_pooledDepths.end());
    if (surfaces.renderTarget != nullptr)
        m_renderSystem.destroyRenderTarget(surfaces.renderTarget->getName());
    surfaces.renderTarget = nullptr;
    // The depth texture is this layer's own too.
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    for (Ogre::TexturePtr& texture : surfaces.textures)
    {
        if (texture)
            textures.remove(texture);
        texture.reset();
    }
    surfaces.textures.clear();
}

void OgreCompositorRenderSystem::GetTargetSize(Ogre::RenderTarget* target, uint32_t& width,
                                               uint32_t& height) const
{
    width = target->getWidth();
    height = target->getHeight();
}

Ogre::Viewport* OgreCompositorRenderSystem::AddViewport(Ogre::RenderTarget* target, int32_t zOrder,
                                                        const float rect[4])
{
    try
    {
        return target->addViewport(nullptr, zOrder, rect[0], rect[1], rect[2], rect[3]);
    }
    catch (const Ogre::Exception& error)
    {
        LogOptional(UtfString("Compositor viewport could not be added: ") + error.getDescription().c_str(),
                    VARN_SOURCE, __LINE__);
        return nullptr;
    }
}

void OgreCompositorRenderSystem::RemoveViewport(Ogre::RenderTarget* target, int32_t zOrder)
{
    target->removeViewport(zOrder);
}

void OgreCompositorRenderSystem::FrameStarted(float seconds)
{
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = seconds;
    event.timeSinceLastFrame = seconds;
    m_root._fireFrameStarted(event);
    Ogre::Pass::processPendingPassUpdates();
}

void OgreCompositorRenderSystem::FrameEnded(float seconds)
{
    Ogre::ControllerManager::getSingleton().updateAllControllers();
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = seconds;
    event.timeSinceLastFrame = seconds;
    // Ogre counts the frame here.
    m_root._fireFrameEnded(event);
}

void OgreCompositorRenderSystem::SwapBuffers(Ogre::RenderTarget* window, bool waitForVSync)
{
    auto* renderWindow = dynamic_cast<Ogre::RenderWindow*>(window);
    if (renderWindow == nullptr)
        return;
    if (renderWindow->isVSyncEnabled() != waitForVSync)
        renderWindow->setVSyncEnabled(waitForVSync);
    renderWindow->swapBuffers();
}
} // namespace Varn
