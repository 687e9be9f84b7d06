// labels: unit
// The game-side proxy of a dynamic renderable over the ring of three packets,
// on a root with no render system: what each buffer mode hands over, what an
// idle frame sends, the commands that make, fill and remove the renderable,
// and the default debug proxy with more vertices than 16-bit indices reach.
#include <gtest/gtest.h>

#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"

#include "support/HeadlessOgre.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreVertexIndexData.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Varn;

namespace
{
constexpr uint64_t VERTICES = 8;
constexpr uint64_t INDICES = 6;

class DynamicRenderableProxyTest : public ::testing::Test
{
protected:
    DynamicRenderableProxyTest()
        : m_buffers(new Ogre::DefaultHardwareBufferManager()),
          m_scene(new GraphicsScene(Math::Aabb<float>())),
          m_proxies(new GraphicsProxyManager(nullptr, nullptr, nullptr, nullptr, m_scene.get()))
    {
        m_declaration.addElement(0, 0, Ogre::VET_FLOAT1, Ogre::VES_POSITION);
        // The test is the render side: it processes and releases the packets.
        m_scene->SetRenderThreadDriven(true);
        Ogre::MaterialManager::getSingleton().initialise();
    }
    ~DynamicRenderableProxyTest() override
    {
        m_proxies = nullptr;
        m_scene = nullptr;
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    DynamicRenderableProxy* MakeIndexed(DynamicRenderableMode mode)
    {
        return m_proxies->CreateDynamicRenderableProxy(
            Entity(1), m_declaration, Ogre::HardwareIndexBuffer::IT_16BIT, VERTICES, INDICES, mode);
    }

    // Opens the next packet of the ring for the game side.
    GraphicsIncomingState& Begin()
    {
        GraphicsIncomingState& packet = m_scene->GetWriteState();
        m_proxies->BeginIncomingState(packet);
        return packet;
    }

    // Hands the packet over and runs its commands; the caller releases it.
    GraphicsIncomingState& Finish(GraphicsIncomingState& packet)
    {
        m_proxies->FinishIncomingState();
        m_scene->SwapIncomingState();
        EXPECT_TRUE(m_scene->ProcessIncomingState());
        EXPECT_EQ(&packet, m_scene->GetCurrentState());
        return packet;
    }

    // One producer frame: vertex i = base + i, indices 0..5, one region.
    static void WriteFrame(DynamicRenderableProxy& proxy, float base, uint64_t vertexCount = VERTICES)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        proxy.Clear();
        ASSERT_TRUE(proxy.GetWriteBuffers(vertices, indices));
        for (uint64_t i = 0; i < vertexCount; ++i)
            static_cast<float*>(vertices)[i] = base + float(i);
        if (indices != nullptr)
            for (uint16_t i = 0; i < INDICES; ++i)
                static_cast<uint16_t*>(indices)[i] = i;
        proxy.Unlock();
        DynamicRenderableRegion region;
        region.vertexCount = vertexCount;
        region.indexCount = proxy.GetIndexCount() > 0 ? INDICES : 0;
        proxy.AddRegion(region);
    }

    static std::vector<float> Read(Ogre::HardwareVertexBuffer& buffer)
    {
        std::vector<float> values(buffer.getNumVertices());
        buffer.readData(0, buffer.getSizeInBytes(), values.data());
        return values;
    }

    static std::vector<float> Expected(float base)
    {
        std::vector<float> values;
        for (uint64_t i = 0; i < VERTICES; ++i)
            values.push_back(base + float(i));
        return values;
    }

    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers;
    VarnTest::HeadlessOgre m_ogre;
    Ogre::VertexDeclaration m_declaration;
    IntrusivePtr<GraphicsScene> m_scene;
    IntrusivePtr<GraphicsProxyManager> m_proxies;
};

TEST_F(DynamicRenderableProxyTest, PerStateModeWritesEachPacketsOwnBuffer)
{
    // Made outside a packet: its commands wait for the first one.
    DynamicRenderableProxy* proxy = MakeIndexed(DynamicRenderableMode::PER_STATE);
    ASSERT_NE(nullptr, proxy);
    EXPECT_TRUE(m_scene->GetDynamicRenderables().empty());

    // Before the renderable exists the frame goes through staging memory and
    // still reaches the packet's buffer.
    GraphicsIncomingState& first = Begin();
    WriteFrame(*proxy, 100.0f);
    Finish(first);
    DynamicRenderable* renderable = proxy->GetRenderable();
    ASSERT_TRUE(m_scene->HasRenderable(renderable));
    ASSERT_TRUE(renderable->IsInitialized());
    EXPECT_EQ(Expected(100.0f), Read(*renderable->GetCurrentVertexBuffer()));
    ASSERT_EQ(1u, renderable->GetRegions().size());
    EXPECT_EQ(INDICES, renderable->GetRegions()[0]->GetIndexData()->indexCount);
    m_scene->ReleaseIncomingState(first);

    // Once the renderable is seen, the staging memory is gone for good and
    // every packet index has its own locked buffer.
    std::vector<void*> pointers;
    for (uint32_t k = 1; k <= 3; ++k)
    {
        GraphicsIncomingState& packet = Begin();
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(proxy->GetWriteBuffers(vertices, indices));
        EXPECT_EQ(renderable->GetLockedVertices(packet.GetIndex()), vertices);
        EXPECT_EQ(renderable->GetLockedIndices(packet.GetIndex()), indices);
        pointers.push_back(vertices);
        WriteFrame(*proxy, 10.0f * float(k));
        Finish(packet);
        EXPECT_FALSE(proxy->GetStagingVertexBuffer());
        EXPECT_FALSE(proxy->GetStagingIndexBuffer());
        EXPECT_EQ(renderable->GetVertexBuffer(packet.GetIndex()), renderable->GetCurrentVertexBuffer());
        EXPECT_EQ(Expected(10.0f * float(k)), Read(*renderable->GetCurrentVertexBuffer()));
        m_scene->ReleaseIncomingState(packet);
    }
    EXPECT_NE(pointers[0], pointers[1]);
    EXPECT_NE(pointers[1], pointers[2]);
    EXPECT_NE(pointers[0], pointers[2]);
    EXPECT_EQ(pointers[2], renderable->GetLockedVertices(0)) << "the ring came back to packet 0";

    // Outside a packet there is no buffer to write into.
    void* vertices = nullptr;
    void* indices = nullptr;
    EXPECT_FALSE(proxy->GetWriteBuffers(vertices, indices));
}

TEST_F(DynamicRenderableProxyTest, KeepModeCarriesStagingOverAndRewriteModeStartsEmpty)
{
    struct Case
    {
        DynamicRenderableMode mode;
        float carried;
    };
    for (const Case& c :
         {Case{DynamicRenderableMode::SINGLE_KEEP, 7.0f}, Case{DynamicRenderableMode::SINGLE_REWRITE, 0.0f}})
    {
        DynamicRenderableProxy* proxy = MakeIndexed(c.mode);
        GraphicsIncomingState& packet = Begin();
        WriteFrame(*proxy, 7.0f);
        m_scene->ReleaseIncomingState(Finish(packet));
        DynamicRenderable* renderable = proxy->GetRenderable();
        EXPECT_EQ(Expected(7.0f), Read(*renderable->GetCurrentVertexBuffer()));

        // The next frame's staging memory: last frame's bytes, or zeros. The
        // producer forgets to unlock: the hand-over still goes through.
        GraphicsIncomingState& next = Begin();
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(proxy->GetWriteBuffers(vertices, indices));
        EXPECT_EQ(c.carried, static_cast<float*>(vertices)[0]) << int(c.mode);
        EXPECT_EQ(c.carried == 0.0f ? 0.0f : 7.0f + float(VERTICES - 1),
                  static_cast<float*>(vertices)[VERTICES - 1]);
        static_cast<float*>(vertices)[0] = 42.0f;
        proxy->AddRegion(DynamicRenderableRegion());
        m_scene->ReleaseIncomingState(Finish(next));
        EXPECT_EQ(42.0f, Read(*renderable->GetCurrentVertexBuffer())[0]);
        m_proxies->DestroyDynamicRenderableProxy(proxy);
        m_scene->ReleaseIncomingState(Finish(Begin()));
        EXPECT_FALSE(m_scene->HasRenderable(renderable)) << "the removal ran";
    }
}

TEST_F(DynamicRenderableProxyTest, IdleFramesSendNothingAndKeepTheRegions)
{
    DynamicRenderableProxy* proxy = MakeIndexed(DynamicRenderableMode::SINGLE_REWRITE);
    GraphicsIncomingState& packet = Begin();
    WriteFrame(*proxy, 1.0f);
    m_scene->ReleaseIncomingState(Finish(packet));
    DynamicRenderable* renderable = proxy->GetRenderable();
    EXPECT_FALSE(proxy->IsDirty());

    GraphicsIncomingState& idle = Begin();
    proxy->Clear();
    proxy->AddRegion(DynamicRenderableRegion());
    proxy->Clear();
    m_proxies->FinishIncomingState();
    EXPECT_EQ(1u, idle.GetCommands().GetCount()) << "a changed region list is sent";
    m_scene->ReleaseIncomingState(Finish(idle));
    EXPECT_TRUE(renderable->GetRegions().empty()) << "an empty region list leaves nothing to draw";

    GraphicsIncomingState& quiet = Begin();
    proxy->Clear();
    EXPECT_FALSE(proxy->IsDirty()) << "clearing nothing changes nothing";
    m_proxies->FinishIncomingState();
    EXPECT_EQ(0u, quiet.GetCommands().GetCount());
    m_scene->ReleaseIncomingState(Finish(quiet));

    GraphicsIncomingState& unlocked = Begin();
    proxy->Unlock();
    EXPECT_TRUE(proxy->IsDirty()) << "an unlock always marks the proxy";
    m_proxies->FinishIncomingState();
    EXPECT_EQ(1u, unlocked.GetCommands().GetCount());
    m_scene->ReleaseIncomingState(Finish(unlocked));
}

TEST_F(DynamicRenderableProxyTest, VertexOnlyProxyLeavesIndicesAlone)
{
    DynamicRenderableProxy* proxy = m_proxies->CreateDynamicRenderableProxy(
        Entity(2), m_declaration, VERTICES, DynamicRenderableMode::SINGLE_KEEP);
    EXPECT_EQ(0u, proxy->GetIndexCount());
    EXPECT_FALSE(proxy->GetStagingIndexBuffer());
    GraphicsIncomingState& packet = Begin();
    int sentinel = 0;
    void* vertices = nullptr;
    void* indices = &sentinel;
    ASSERT_TRUE(proxy->GetWriteBuffers(vertices, indices));
    EXPECT_EQ(&sentinel, indices);
    proxy->Unlock();
    WriteFrame(*proxy, 3.0f);
    m_scene->ReleaseIncomingState(Finish(packet));
    DynamicRenderable* renderable = proxy->GetRenderable();
    EXPECT_FALSE(renderable->GetCurrentIndexBuffer());
    EXPECT_FALSE(proxy->GetStagingIndexBuffer());
    ASSERT_EQ(1u, renderable->GetRegions().size());
    Ogre::RenderOperation op;
    renderable->GetRegions()[0]->getRenderOperation(op);
    EXPECT_FALSE(op.useIndexes);
    EXPECT_EQ(Expected(3.0f), Read(*renderable->GetCurrentVertexBuffer()));
}

TEST_F(DynamicRenderableProxyTest, DroppedManagerTakesUnrunRenderablesAlong)
{
    // Nothing was submitted: the queued addition owns the renderable and
    // frees it with the manager (the leak checkers watch this).
    MakeIndexed(DynamicRenderableMode::SINGLE_KEEP);
    m_proxies = nullptr;
    EXPECT_TRUE(m_scene->GetDynamicRenderables().empty());
}

TEST_F(DynamicRenderableProxyTest, DefaultProxyDrawsDebugLinesPastSixteenBitIndices)
{
    DynamicRenderableProxy* proxy = CreateDefaultDynamicRenderableProxy(Entity(3), *m_proxies);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(100000u, proxy->GetVertexCount());
    EXPECT_EQ(100000u, proxy->GetIndexCount());
    EXPECT_EQ(Ogre::HardwareIndexBuffer::IT_32BIT, proxy->GetIndexType());
    EXPECT_EQ(DynamicRenderableMode::SINGLE_REWRITE, proxy->GetBufferMode());
    EXPECT_EQ(48u, proxy->GetVertexDeclaration().getVertexSize(0));

    // 35,000 lines: 70,000 vertices, beyond what 16-bit indices address.
    DebugPrimitiveRenderer debug;
    const Math::Vector4<float> white(1, 1, 1, 1);
    for (int i = 0; i < 35000; ++i)
        debug.AddLine(Math::Vector3<float>(float(i), 0, 0), Math::Vector3<float>(float(i), 1, 0), white, 0);
    GraphicsIncomingState& packet = Begin();
    ASSERT_TRUE(debug.Update(*proxy, 0.1f));
    m_scene->ReleaseIncomingState(Finish(packet));

    DynamicRenderable* renderable = proxy->GetRenderable();
    ASSERT_EQ(1u, renderable->GetRegions().size());
    EXPECT_EQ(70000u, renderable->GetRegions()[0]->GetVertexData()->vertexCount);
    Ogre::HardwareIndexBuffer& indices = *renderable->GetCurrentIndexBuffer();
    uint32_t last = 0;
    indices.readData(69999 * sizeof(uint32_t), sizeof(uint32_t), &last);
    EXPECT_EQ(69999u, last);
    float position[4] = {};
    renderable->GetCurrentVertexBuffer()->readData(69999 * 48, sizeof(position), position);
    EXPECT_EQ(34999.0f, position[0]);
    EXPECT_EQ(1.0f, position[1]);
}
} // namespace
