// The render-side dynamic renderable on a root with no render system (Ogre's
// system-memory buffer manager): the three-packet ring of the per-state mode,
// the single-buffer modes with their staging copies, regions with their
// materials and ranges, the render-queue group rule, and the type table's
// queue items of regions and frame data of the current packet.
#include <gtest/gtest.h>

#include "varn/IdString.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/SimpleRenderable.h"
#include "varn/ogre/instancing/InstancingBufferManager.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include "support/HeadlessOgre.h"
#include "support/ParameterRecord.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderQueue.h>
#include <OgreTechnique.h>
#include <OgreVertexIndexData.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace Varn;

namespace
{
constexpr uint64_t VERTICES = 10;
constexpr uint64_t INDICES = 12;

class DynamicRenderableTest : public ::testing::Test
{
protected:
    DynamicRenderableTest() : m_buffers(new Ogre::DefaultHardwareBufferManager())
    {
        m_declaration.addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        Ogre::MaterialManager::getSingleton().initialise();
    }
    ~DynamicRenderableTest() override
    {
        Ogre::MaterialManager::getSingleton().removeAll();
        m_renderable.reset();
    }

    DynamicRenderable& Make(DynamicRenderableMode mode, uint64_t indices = INDICES)
    {
        m_renderable.reset(new DynamicRenderable());
        m_renderable->Initialize(m_declaration, Ogre::HardwareIndexBuffer::IT_16BIT, VERTICES, indices, mode);
        return *m_renderable;
    }

    static std::vector<float> ReadVertices(Ogre::HardwareVertexBuffer& buffer)
    {
        std::vector<float> values(buffer.getSizeInBytes() / sizeof(float));
        buffer.readData(0, buffer.getSizeInBytes(), values.data());
        return values;
    }

    // Ogre's buffer manager outlives the root, as the render systems' do.
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers;
    VarnTest::HeadlessOgre m_ogre;
    Ogre::VertexDeclaration m_declaration;
    std::unique_ptr<DynamicRenderable> m_renderable;
};

DynamicRenderableRegion Region(uint64_t vertexStart, uint64_t vertexCount, uint64_t indexStart,
                               uint64_t indexCount, const char* material, uint32_t operationType = 4)
{
    DynamicRenderableRegion region;
    region.vertexStart = vertexStart;
    region.vertexCount = vertexCount;
    region.indexStart = indexStart;
    region.indexCount = indexCount;
    region.materialId = IdString(material).GetValue();
    region.operationType = operationType;
    return region;
}

class QueueRecorder : public Ogre::RenderQueue::RenderableListener
{
public:
    bool renderableQueued(Ogre::Renderable* renderable, Ogre::uint8 group, Ogre::ushort, Ogre::Technique**,
                          Ogre::RenderQueue*) override
    {
        queued.emplace_back(renderable, group);
        return false; // recorded only: nothing here can draw
    }
    std::vector<std::pair<Ogre::Renderable*, Ogre::uint8>> queued;
};
} // namespace

// Procedural geometry draws indexed only when it has indices; data it
// borrows outlive it, data it owns go with it (a leak or a double delete
// shows under the address sanitizer).
TEST(SimpleRenderableTest, DrawsIndexedOnlyWithIndicesAndDeletesOnlyItsOwnData)
{
    Ogre::IndexData borrowedIndices;
    {
        SimpleRenderable borrowing;
        EXPECT_EQ(borrowing.GetRenderOperation().operationType, SimpleRenderable::TRIANGLE_LIST);
        EXPECT_FALSE(borrowing.GetRenderOperation().useIndexes);
        borrowing.indexData = &borrowedIndices;
        EXPECT_FALSE(borrowing.GetRenderOperation().useIndexes) << "no index counted yet";
        borrowedIndices.indexCount = 3;
        const SimpleRenderable::RenderOperation op = borrowing.GetRenderOperation();
        EXPECT_TRUE(op.useIndexes);
        EXPECT_EQ(op.indexData, &borrowedIndices);
    }
    EXPECT_EQ(borrowedIndices.indexCount, 3u);

    SimpleRenderable owning;
    owning.ownsRenderData = true;
    owning.vertexData = new Ogre::VertexData(nullptr, nullptr);
    owning.indexData = new Ogre::IndexData();
}

TEST_F(DynamicRenderableTest, PerStateRingHandsOnePacketAtATimeToTheRenderThread)
{
    DynamicRenderable& renderable = Make(DynamicRenderableMode::PER_STATE);
    ASSERT_TRUE(renderable.IsInitialized());
    for (uint32_t k = 0; k < DynamicRenderable::STATE_COUNT; ++k)
    {
        EXPECT_NE(renderable.GetLockedVertices(k), nullptr);
        EXPECT_NE(renderable.GetLockedIndices(k), nullptr);
        EXPECT_TRUE(renderable.GetVertexBuffer(k)->isLocked());
    }
    EXPECT_EQ(renderable.GetCurrentVertexBuffer(), renderable.GetVertexBuffer(0));

    for (uint32_t k : {1u, 2u, 0u, 1u})
    {
        SCOPED_TRACE(k);
        // The game side fills packet k, then the render thread takes it up.
        const float marker[3] = {float(k), 7.0f, -1.0f};
        std::memcpy(renderable.GetLockedVertices(k), marker, sizeof(marker));
        void* others[2] = {renderable.GetLockedVertices((k + 1) % 3),
                           renderable.GetLockedVertices((k + 2) % 3)};
        renderable.SetState(k);
        EXPECT_EQ(renderable.GetLockedVertices(k), nullptr);
        EXPECT_EQ(renderable.GetLockedIndices(k), nullptr);
        EXPECT_EQ(renderable.GetLockedVertices((k + 1) % 3), others[0]);
        EXPECT_EQ(renderable.GetLockedVertices((k + 2) % 3), others[1]);
        EXPECT_EQ(renderable.GetCurrentVertexBuffer(), renderable.GetVertexBuffer(k));
        EXPECT_FALSE(renderable.GetCurrentVertexBuffer()->isLocked());
        EXPECT_FALSE(renderable.GetCurrentIndexBuffer()->isLocked());
        const std::vector<float> drawn = ReadVertices(*renderable.GetCurrentVertexBuffer());
        EXPECT_EQ(std::vector<float>(drawn.begin(), drawn.begin() + 3),
                  std::vector<float>(marker, marker + 3));
        // Released: locked again for the next time the game fills packet k.
        renderable.LockState(k);
        EXPECT_NE(renderable.GetLockedVertices(k), nullptr);
        EXPECT_NE(renderable.GetLockedIndices(k), nullptr);
    }
}

TEST_F(DynamicRenderableTest, NoIndexCountMakesNoIndexBuffers)
{
    DynamicRenderable& renderable = Make(DynamicRenderableMode::PER_STATE, 0);
    EXPECT_FALSE(renderable.GetCurrentIndexBuffer());
    EXPECT_EQ(renderable.GetLockedIndices(0), nullptr);
    renderable.SetState(2);
    renderable.LockState(2);
    EXPECT_NE(renderable.GetLockedVertices(2), nullptr);
    renderable.SetState(2);
    renderable.ApplyRegions(Vector<DynamicRenderableRegion>{Region(0, 4, 0, 6, "none", 2)});
    ASSERT_EQ(renderable.GetRegions().size(), 1u);
    Ogre::RenderOperation op;
    renderable.GetRegions()[0]->getRenderOperation(op);
    EXPECT_FALSE(op.useIndexes);
    EXPECT_EQ(op.operationType, Ogre::RenderOperation::OT_LINE_LIST);
    EXPECT_EQ(op.vertexData->vertexCount, 4u);
    EXPECT_EQ(op.vertexData->vertexBufferBinding->getBuffer(0), renderable.GetVertexBuffer(2));
}

TEST_F(DynamicRenderableTest, SingleBufferModesCopyStagedRangesAndIgnoreTheRing)
{
    for (DynamicRenderableMode mode :
         {DynamicRenderableMode::SINGLE_KEEP, DynamicRenderableMode::SINGLE_REWRITE})
    {
        SCOPED_TRACE(int(mode));
        DynamicRenderable& renderable = Make(mode);
        const Ogre::HardwareVertexBufferSharedPtr current = renderable.GetCurrentVertexBuffer();
        std::vector<float> zeros(VERTICES * 3, 0.0f);
        current->writeData(0, current->getSizeInBytes(), zeros.data());
        for (uint32_t k = 0; k < DynamicRenderable::STATE_COUNT; ++k)
        {
            renderable.LockState(k);
            renderable.SetState(k);
            EXPECT_EQ(renderable.GetLockedVertices(k), nullptr);
            EXPECT_EQ(renderable.GetCurrentVertexBuffer(), current);
            EXPECT_FALSE(current->isLocked());
        }

        std::vector<float> staged(VERTICES * 3);
        for (size_t i = 0; i < staged.size(); ++i)
            staged[i] = float(i + 1);
        const uint16_t indices[INDICES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
        auto& staging = InstancingBufferManager::GetInstance();
        renderable.CopyFromStaging(
            staging.createVertexBuffer(12, VERTICES, Ogre::HardwareBuffer::HBU_DYNAMIC, false, staged.data()),
            staging.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, INDICES,
                                      Ogre::HardwareBuffer::HBU_DYNAMIC, false, indices),
            2, 3, 4, 2);
        const std::vector<float> drawn = ReadVertices(*current);
        for (size_t v = 0; v < VERTICES; ++v)
            EXPECT_EQ(drawn[v * 3], (v >= 2 && v < 5) ? staged[v * 3] : 0.0f) << "vertex " << v;
        uint16_t copied[INDICES] = {};
        renderable.GetCurrentIndexBuffer()->readData(0, sizeof(copied), copied);
        EXPECT_EQ(copied[4], 4);
        EXPECT_EQ(copied[5], 5);
    }
}

TEST_F(DynamicRenderableTest, CopiesOutsideTheBuffersCopyNothing)
{
    DynamicRenderable& renderable = Make(DynamicRenderableMode::SINGLE_REWRITE);
    std::vector<float> staged(VERTICES * 3, 5.0f);
    std::vector<float> zeros(VERTICES * 3, 0.0f);
    renderable.GetCurrentVertexBuffer()->writeData(0, zeros.size() * sizeof(float), zeros.data());
    renderable.CopyFromStaging(InstancingBufferManager::GetInstance().createVertexBuffer(
                                   12, VERTICES, Ogre::HardwareBuffer::HBU_DYNAMIC, false, staged.data()),
                               Ogre::HardwareIndexBufferSharedPtr(), 8, 3, 0, 0);
    EXPECT_EQ(ReadVertices(*renderable.GetCurrentVertexBuffer()), zeros);
}

TEST_F(DynamicRenderableTest, RegionsTakeTheirMaterialRangeAndOperation)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const Ogre::MaterialPtr red = materials.create("Region/Red", Ogre::RGN_DEFAULT);
    const Ogre::MaterialPtr error = materials.create("error", Ogre::RGN_DEFAULT);
    DynamicRenderable& renderable = Make(DynamicRenderableMode::PER_STATE);
    renderable.SetState(0);
    renderable.ApplyRegions(Vector<DynamicRenderableRegion>{Region(0, 8, 0, 12, "Region/Red"),
                                                            Region(8, 2, 0, 0, "debug/missing", 2),
                                                            Region(9, 5, 10, 4, "Region/Red")});
    const auto& regions = renderable.GetRegions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0]->getMaterial(), red);
    EXPECT_EQ(regions[1]->getMaterial(), error);

    Ogre::RenderOperation op;
    regions[0]->getRenderOperation(op);
    EXPECT_TRUE(op.useIndexes);
    EXPECT_EQ(op.indexData->indexCount, 12u);
    EXPECT_EQ(op.indexData->indexBuffer, renderable.GetCurrentIndexBuffer());
    EXPECT_EQ(op.operationType, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    regions[1]->getRenderOperation(op);
    EXPECT_FALSE(op.useIndexes); // no indices in an indexed renderable
    EXPECT_EQ(op.vertexData->vertexStart, 8u);
    EXPECT_EQ(op.operationType, Ogre::RenderOperation::OT_LINE_LIST);
    // A range past the buffers draws nothing.
    regions[2]->getRenderOperation(op);
    EXPECT_EQ(op.vertexData->vertexCount, 0u);
    EXPECT_EQ(op.indexData->indexCount, 0u);

    // Packet 1 becomes current: every region draws from its buffers.
    renderable.SetState(1);
    for (const auto& region : regions)
        EXPECT_EQ(region->GetVertexData()->vertexBufferBinding->getBuffer(0), renderable.GetVertexBuffer(1));

    // An empty list draws nothing, while the buffers keep cycling.
    renderable.ApplyRegions(Vector<DynamicRenderableRegion>());
    EXPECT_TRUE(renderable.GetRegions().empty());
}

TEST_F(DynamicRenderableTest, RegionsQueueInTheirMaterialsGroup)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    struct Case
    {
        const char* name;
        uint8_t renderableGroup;
        bool materialSetsGroup;
        uint8_t materialGroup;
        int queuedIn; // -1: not queued
    } cases[] = {
        {"Queue/Plain", 50, false, 50, 50},      {"Queue/Sixty", 50, true, 60, 60},
        {"Queue/Hidden", 50, true, 255, -1},     {"Queue/OwnGroup", 70, true, 60, 70},
        {"Queue/OwnHidden", 255, false, 50, -1},
    };
    DynamicRenderable& renderable = Make(DynamicRenderableMode::SINGLE_KEEP);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ogre::MaterialPtr material = materials.create(c.name, Ogre::RGN_DEFAULT);
        MaterialValues values;
        values.renderGroup = c.materialGroup;
        values.renderGroupSet = c.materialSetsGroup;
        SetMaterialValues(*material, values);
        renderable.SetRenderQueueGroup(c.renderableGroup);
        renderable.ApplyRegions(Vector<DynamicRenderableRegion>{Region(0, 3, 0, 3, c.name)});
        Ogre::RenderQueue queue;
        QueueRecorder recorder;
        queue.setRenderableListener(&recorder);
        renderable.UpdateRenderQueue(queue);
        if (c.queuedIn < 0)
        {
            EXPECT_TRUE(recorder.queued.empty());
            continue;
        }
        ASSERT_EQ(recorder.queued.size(), 1u);
        EXPECT_EQ(recorder.queued[0].first, renderable.GetRegions()[0].get());
        EXPECT_EQ(recorder.queued[0].second, c.queuedIn);
    }
}

namespace
{
// A packet's record of a dynamic renderable at x (scale 2, y 1) with a
// custom parameter of three values.
RenderableRecord WriteBlock(GraphicsFrame& packet, const DynamicRenderable& renderable, float x, float tint)
{
    const float custom[3] = {tint, tint + 1.0f, tint + 2.0f};
    return VarnTest::WriteParameterRecord(packet, &renderable, RenderableTypeRegistry::DYNAMIC_TYPE,
                                          VarnTest::TransformAt(x, 1.0f, 0.0f, 2.0f), custom, 3);
}
} // namespace

TEST_F(DynamicRenderableTest, TheTypeTableQueuesRegionsAndWritesTheCurrentPacket)
{
    RenderableTypeEntry& entry =
        RenderableTypeRegistry::Instance().GetEntry(RenderableTypeRegistry::DYNAMIC_TYPE);
    ASSERT_EQ(entry.queue, &QueueDynamicRenderables);
    ASSERT_EQ(entry.batch, &WriteDynamicFrameData);
    const Ogre::MaterialPtr material =
        Ogre::MaterialManager::getSingleton().create("Queue/Forward", Ogre::RGN_DEFAULT);
    ASSERT_GT(material->getNumTechniques(), 0u);
    material->getTechnique(0)->createPass();
    MaterialValues values;
    values.renderGroup = 95;
    values.renderGroupSet = true;
    SetMaterialValues(*material, values);
    DynamicRenderable& renderable = Make(DynamicRenderableMode::SINGLE_KEEP);
    renderable.ApplyRegions(Vector<DynamicRenderableRegion>{Region(0, 3, 0, 3, "Queue/Forward"),
                                                            Region(3, 3, 3, 3, "Queue/Forward")});

    GraphicsFrame older(0);
    GraphicsFrame newer(1);
    older.GetRecordArea().Reset();
    newer.GetRecordArea().Reset();
    const RenderableRecord before = WriteBlock(older, renderable, 0.0f, 1.0f);
    const RenderableRecord after = WriteBlock(newer, renderable, 4.0f, 5.0f);
    const RenderableRecordPair pair{&before, &after};
    GraphicsFrameData data;
    RenderableRecord out;
    out.key = after.key;
    out.type = after.type;
    // A quarter of the way between the packets, the newer one's values all
    // the same: transforms as matrices, the copied one the world transform.
    entry.batch(entry, &out, 1, &pair, data, 0.01, 0.25f);
    ASSERT_EQ(out.count, 3u);
    const auto* written = static_cast<const ParameterDescriptor*>(out.data);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(written[i].type, ParameterDescriptor::TYPE_MATRIX4);
        const float* matrix = reinterpret_cast<const float*>(written[i].GetData());
        EXPECT_FLOAT_EQ(matrix[3], 4.0f) << "translation in the fourth column, row-major";
        EXPECT_FLOAT_EQ(matrix[0], 2.0f) << "rotation scaled per axis";
        EXPECT_FLOAT_EQ(matrix[15], 1.0f);
    }
    EXPECT_FLOAT_EQ(renderable.GetWorldTransform().getTrans().x, 4.0f);
    EXPECT_FLOAT_EQ(renderable.GetWorldTransform().getTrans().y, 1.0f);
    const size_t tint = IdString("tint").GetValue();
    for (const auto& region : renderable.GetRegions())
    {
        ASSERT_TRUE(region->hasCustomParameter(tint));
        EXPECT_EQ(region->getCustomParameter(tint), Ogre::Vector4(5.0f, 6.0f, 7.0f, 0.0f));
    }

    // Queued by the range that holds the material's group: two regions of
    // two passes each, their parts the regions.
    struct Case
    {
        uint8_t first, last;
        size_t items;
    } cases[] = {{10, 90, 0}, {91, 100, 4}, {95, 95, 4}};
    for (const Case& c : cases)
    {
        QueueItemStorage storage(8);
        PassItemQueue queue(c.first, c.last);
        entry.queue(entry, queue, 0, storage, &out, 1);
        ASSERT_EQ(queue.GetItems().size(), c.items) << int(c.first);
        for (size_t i = 0; i < c.items; ++i)
        {
            const QueueItem& item = *queue.GetItems()[i];
            EXPECT_EQ(item.part, static_cast<const Ogre::Renderable*>(renderable.GetRegions()[i / 2].get()));
            EXPECT_EQ(item.pass, material->getTechnique(0)->getPass(static_cast<unsigned short>(i % 2)));
            EXPECT_EQ(item.type, RenderableTypeRegistry::DYNAMIC_TYPE);
            EXPECT_EQ(item.renderGroup, 95);
            EXPECT_FLOAT_EQ(item.position.x, 4.0f);
        }
    }
    // Storage too small for the run: nothing queued.
    QueueItemStorage small(3);
    PassItemQueue queue(91, 100);
    entry.queue(entry, queue, 0, small, &out, 1);
    EXPECT_TRUE(queue.GetItems().empty());
}
