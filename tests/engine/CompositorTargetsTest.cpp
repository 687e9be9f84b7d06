// labels: display
// The compositor's GL layer under a real OpenGL 3+ render system: the
// multi-render targets a fixture graph makes, their names, sizes, formats
// and frame-buffer attachments, and what releasing the graph removes.
#include <gtest/gtest.h>

#include "support/StockGlOgre.h"
#include "support/TestPaths.h"

#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"

#include <OgreGL3PlusPrerequisites.h>
#include <OgreRenderSystem.h>
#include <OgreResourceGroupManager.h>
#include <OgreTextureManager.h>

#include <string>

namespace
{
using namespace Varn;

// What GL has attached at the point of a frame buffer.
GLint Attached(uint32_t frameBuffer, GLenum point, GLenum what)
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, what, &value);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return value;
}

GLint TextureId(const Ogre::TexturePtr& texture)
{
    return static_cast<GLint>(OgreCompositorRenderSystem::GetTextureId(texture));
}

TEST(CompositorTargetsTest, TargetsGetTheirSizesFormatsAndAttachments)
{
    VarnTest::StockGlOgre ogre("compositor-targets", Ogre::ColourValue::Black);
    Ogre::Root& root = Ogre::Root::getSingleton();
    Ogre::RenderSystem& renderSystem = *root.getRenderSystem();

    CompositorDescDb db;
    CompositorScriptLoader loader(&db, 1338.0f);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups._registerScriptLoader(&loader);
    groups.createResourceGroup("targets");
    groups.addResourceLocation(VARN_TEST_DATA_DIR "/compositor/targets", "FileSystem", "targets");
    groups.initialiseResourceGroup("targets");
    groups._unregisterScriptLoader(&loader);

    OgreCompositorRenderSystem compositorSystem(root, renderSystem);
    float width = 200.0f;
    float height = 100.0f;
    IntrusivePtr<CompositorGraph> graph =
        db.CreateGraph("targets", &compositorSystem, nullptr, width, height, ogre.Window(), nullptr);
    ASSERT_TRUE(graph);
    const std::string suffix = graph->GetTextureNameSuffix().c_str();
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();

    // The first two targets of the process: "ab_1" and "c_2".
    Ogre::RenderTarget* ab = renderSystem.getRenderTarget("ab_1");
    ASSERT_NE(nullptr, ab);
    EXPECT_EQ(100u, ab->getWidth());
    EXPECT_EQ(25u, ab->getHeight());
    Ogre::RenderTarget* c = renderSystem.getRenderTarget("c_2");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(100u, c->getWidth());
    EXPECT_EQ(50u, c->getHeight());
    struct Expected
    {
        const char* name;
        Ogre::PixelFormat format;
        uint32_t width;
        uint32_t height;
    };
    for (const Expected& e :
         {Expected{"a", Ogre::PF_A8R8G8B8, 100, 25}, Expected{"b", Ogre::PF_FLOAT16_RGBA, 100, 25},
          Expected{"c", Ogre::PF_FLOAT32_R, 100, 50}})
    {
        Ogre::TexturePtr texture = textures.getByName(e.name + suffix, Ogre::RGN_INTERNAL);
        ASSERT_TRUE(texture) << e.name;
        EXPECT_EQ(e.format, texture->getFormat()) << e.name;
        EXPECT_EQ(e.width, texture->getWidth()) << e.name;
        EXPECT_EQ(e.height, texture->getHeight()) << e.name;
    }

    // Colour, colour, depth: attachments 0 and 1, the depth texture in slot 2.
    CompositorNode* second = graph->FindNode("second");
    ASSERT_NE(nullptr, second);
    IntrusivePtr<CompositorRenderTarget> mixed = second->GetRenderTarget("mixed");
    ASSERT_TRUE(mixed && mixed->GetRenderTarget());
    const uint32_t mixedBuffer = OgreCompositorRenderSystem::GetFrameBufferId(mixed->GetRenderTarget());
    ASSERT_NE(0u, mixedBuffer);
    ASSERT_EQ(3, mixed->GetTextureCount());
    EXPECT_EQ(TextureId(mixed->GetTexture(0)),
              Attached(mixedBuffer, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    EXPECT_EQ(TextureId(mixed->GetTexture(1)),
              Attached(mixedBuffer, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    ASSERT_TRUE(mixed->GetTexture(2));
    EXPECT_EQ(GL_TEXTURE, Attached(mixedBuffer, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    EXPECT_EQ(TextureId(mixed->GetTexture(2)),
              Attached(mixedBuffer, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));

    // Depth first: the colour surfaces still start at attachment 0.
    IntrusivePtr<CompositorRenderTarget> depthFirst = second->GetRenderTarget("depthfirst");
    ASSERT_TRUE(depthFirst && depthFirst->GetRenderTarget());
    const uint32_t depthFirstBuffer =
        OgreCompositorRenderSystem::GetFrameBufferId(depthFirst->GetRenderTarget());
    ASSERT_EQ(3, depthFirst->GetTextureCount());
    EXPECT_EQ(TextureId(depthFirst->GetTexture(1)),
              Attached(depthFirstBuffer, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    EXPECT_EQ(TextureId(depthFirst->GetTexture(2)),
              Attached(depthFirstBuffer, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    EXPECT_EQ(TextureId(depthFirst->GetTexture(0)),
              Attached(depthFirstBuffer, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));

    // A target without a depth definition shares its pool's depth texture.
    IntrusivePtr<CompositorRenderTarget> owner = second->GetRenderTarget("pooled_owner");
    IntrusivePtr<CompositorRenderTarget> pooled = second->GetRenderTarget("pooled");
    ASSERT_TRUE(owner && owner->GetRenderTarget() && pooled && pooled->GetRenderTarget());
    ASSERT_EQ(2, owner->GetTextureCount());
    const uint32_t pooledBuffer = OgreCompositorRenderSystem::GetFrameBufferId(pooled->GetRenderTarget());
    EXPECT_EQ(GL_TEXTURE, Attached(pooledBuffer, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    EXPECT_EQ(TextureId(owner->GetTexture(1)),
              Attached(pooledBuffer, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A second graph from the same descriptions has textures of its own.
    IntrusivePtr<CompositorGraph> twin =
        db.CreateGraph("targets", &compositorSystem, nullptr, width, height, ogre.Window(), nullptr);
    ASSERT_TRUE(twin);
    EXPECT_NE(suffix, twin->GetTextureNameSuffix().c_str());
    twin = nullptr;

    // Releasing the graph removes its targets and textures.
    graph = nullptr;
    EXPECT_EQ(nullptr, renderSystem.getRenderTarget("ab_1"));
    EXPECT_EQ(nullptr, renderSystem.getRenderTarget("c_2"));
    for (const char* name : {"a", "b", "c", "m0", "m1", "d0", "d1", "po0", "podepth", "p0"})
        EXPECT_FALSE(textures.resourceExists(name + suffix, Ogre::RGN_INTERNAL)) << name;
}
} // namespace
