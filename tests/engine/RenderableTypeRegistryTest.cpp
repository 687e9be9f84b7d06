// labels: unit
// The renderable type tables: which draw every type gets, the draws through
// a type's table on a recording context, mesh items by queue-group range,
// grouping of a frame's records, parameter blocks, the proxy writers in
// chunks, and a packet carrying what the cameras saw to the render side.
#include <gtest/gtest.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreSubMesh.h>

#include "RecordingDrawContext.h"
#include "WorldTestSupport.h"
#include "support/HeadlessOgre.h"
#include "varn/app/config/Config.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/FocusedShadowCameraPreparer.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/MeshRenderRecord.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/RenderableViewer.h"
#include "varn/resource/ResourceLoadWorker.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
// Keeps a type's table as the registry made it, whatever a test installs.
class EntryGuard
{
public:
    explicit EntryGuard(uint8_t type)
        : m_type(type), m_saved(RenderableTypeRegistry::Instance().GetEntry(type))
    {
    }
    ~EntryGuard() { RenderableTypeRegistry::Instance().GetEntry(m_type) = m_saved; }
    RenderableTypeEntry& Entry() { return RenderableTypeRegistry::Instance().GetEntry(m_type); }

private:
    uint8_t m_type;
    RenderableTypeEntry m_saved;
};

TEST(RenderableTypeRegistryTest, DrawVariantFollowsRangesAndConfiguration)
{
    struct Case
    {
        bool ranges;
        const char* disabled; // null: the key is not set
        RenderableTypeEntry::DrawCallback expected;
    };
    const Case cases[] = {
        {true, nullptr, &DrawItemsWithConstantOffsets},  {true, "0", &DrawItemsWithConstantOffsets},
        {true, "1", &DrawItemsWithConstantBuffers},      {false, "0", &DrawItemsWithConstantBuffers},
        {false, nullptr, &DrawItemsWithConstantBuffers},
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<Config> config(new Config());
        if (c.disabled != nullptr)
            config->Set("r_disable_constant_offset", c.disabled);
        EXPECT_EQ(c.expected, RenderableTypeRegistry::ChooseDraw(c.ranges, config.get()))
            << c.ranges << " " << (c.disabled != nullptr ? c.disabled : "unset");
    }
    EXPECT_EQ(&DrawItemsWithConstantOffsets, RenderableTypeRegistry::ChooseDraw(true, nullptr));
}

TEST(RenderableTypeRegistryTest, EveryTypeHasItsTable)
{
    RenderableTypeRegistry& registry = RenderableTypeRegistry::Instance();
    const RenderableTypeEntry& mesh = registry.GetEntry(0);
    const RenderableTypeEntry& particle = registry.GetEntry(1);
    const RenderableTypeEntry& dynamic = registry.GetEntry(2);
    // One draw, chosen once, for all three.
    ASSERT_NE(nullptr, mesh.draw);
    EXPECT_EQ(mesh.draw, particle.draw);
    EXPECT_EQ(mesh.draw, dynamic.draw);
    EXPECT_EQ(&QueueMeshRenderables, mesh.queue);
    EXPECT_EQ(&WriteMeshFrameData, mesh.batch);
    EXPECT_EQ(&WriteMeshProxies, mesh.writeProxies);
    EXPECT_EQ(&QueueParticleRenderables, particle.queue);
    EXPECT_EQ(&WriteParticleFrameData, particle.batch);
    EXPECT_EQ(&AdvanceParticleSystems, particle.begin);
    EXPECT_EQ(&FinishParticleSystems, particle.end);
    EXPECT_EQ(&SyncParticleRenderables, particle.sync);
    EXPECT_EQ(&WriteParameterBlocks, particle.writeProxies);
    EXPECT_EQ(&QueueDynamicRenderables, dynamic.queue);
    EXPECT_EQ(&WriteDynamicFrameData, dynamic.batch);
    EXPECT_EQ(&WriteParameterBlocks, dynamic.writeProxies);
    EXPECT_EQ(nullptr, mesh.sync) << "meshes have nothing to do after a packet's commands";
    EXPECT_EQ(&SyncDynamicRenderables, dynamic.sync);
    ASSERT_NE(nullptr, mesh.viewer);
    EXPECT_EQ(static_cast<const FlatRenderableViewer*>(&MeshRenderableViewer::GetInstance()), &mesh.viewer());
    EXPECT_EQ(static_cast<const FlatRenderableViewer*>(&OldRenderableViewer::GetInstance()),
              &particle.viewer());
    EXPECT_EQ(static_cast<const FlatRenderableViewer*>(&OldRenderableViewer::GetInstance()),
              &dynamic.viewer());
    const RenderableTypeEntry& unused = registry.GetEntry(3);
    EXPECT_EQ(nullptr, unused.draw);
    EXPECT_EQ(nullptr, unused.writeProxies);
}

// Hands every item two world matrices.
class TwoMatrixViewer final : public FlatRenderableViewer
{
public:
    static const FlatRenderableViewer& Get()
    {
        static const TwoMatrixViewer viewer;
        return viewer;
    }
    void GetWorldMatrices(const QueueItem&, WorldMatrixSink& sink) const override
    {
        static const float matrices[2][16] = {};
        sink.SetWorldMatrices(matrices, 2);
    }
    bool CopyInstanceData(const QueueItem&, void*, uint32_t) const override { return false; }
    uint32_t GetVariant(const QueueItem&) const override { return 0; }
    void GetRenderOperation(const QueueItem&, Ogre::RenderOperation&) const override {}
};

TEST(RenderableTypeRegistryTest, OffsetDrawBatchesThroughTheTable)
{
    RenderableTypeEntry entry;
    entry.draw = &DrawItemsWithConstantOffsets;
    entry.viewer = &TwoMatrixViewer::Get;
    RecordingContext context;
    context.sizesByType = {{256, 0, 256}};
    std::vector<QueueItem> items(130);
    entry.draw(entry, context, 3, items.data(), uint32_t(items.size()));
    EXPECT_EQ(context.bufferBytes, 32768u);
    EXPECT_EQ(context.batches, (std::vector<uint32_t>{64, 64, 2}));
    EXPECT_EQ(context.worldMatrices, std::vector<uint32_t>(130, 2)) << "each item's matrices from the viewer";
}

TEST(RenderableTypeRegistryTest, PerDrawBuffersFillEveryProgram)
{
    RenderableTypeEntry entry;
    entry.draw = &DrawItemsWithConstantBuffers;
    entry.viewer = &TwoMatrixViewer::Get;
    RecordingContext context;
    // Type 0 has a geometry program, type 1 none.
    context.sizesByType = {{64, 32, 48}, {16, 0, 16}};
    std::vector<QueueItem> items(3);
    items[1].type = 1;
    entry.draw(entry, context, 3, items.data(), uint32_t(items.size()));
    const std::vector<std::string> expected = {
        "acquire64", "fill0", "bind0",     "acquire32", "fill1",    "bind1",     "acquire48", "fill2",
        "bind2",     "draw",  "acquire16", "fill0",     "bind0",    "unbind_gs", "acquire16", "fill2",
        "bind2",     "draw",  "acquire64", "fill0",     "bind0",    "acquire32", "fill1",     "bind1",
        "acquire48", "fill2", "bind2",     "draw",      "unbind_gs"};
    EXPECT_EQ(context.calls, expected);
    EXPECT_EQ(context.worldMatrices.size(), 3u);
}

// Mesh records written straight into a packet's record area, one sub-mesh
// per material given.
class MeshQueueTest : public testing::Test
{
protected:
    void SetUp() override { m_packet->GetRecordArea().Reset(); }

    const RenderableRecord& AddMesh(std::vector<MeshRenderRecord::SubMeshMaterial> materials)
    {
        m_materials.push_back(std::move(materials));
        MeshRenderRecord::Writer writer;
        writer.subMeshCount = uint32_t(m_materials.back().size());
        writer.materials = m_materials.back().data();
        writer.transform.position = Vec3(1, 2, 3);
        RenderableRecord record;
        record.key = m_records.size() + 1;
        record.data = MeshRenderRecord::WriteToArea(writer, m_packet->GetRecordArea());
        EXPECT_NE(nullptr, record.data);
        m_records.push_back(record);
        return m_records.back();
    }

    static MeshRenderRecord::SubMeshMaterial Material(uint8_t group, int materialGroup, uint8_t passes)
    {
        static const int passHandles[MeshRenderRecord::SubMeshMaterial::MAX_PASSES] = {};
        MeshRenderRecord::SubMeshMaterial material;
        material.queueGroup = group;
        material.hasMaterialQueueGroup = materialGroup >= 0;
        material.materialQueueGroup = uint8_t(materialGroup >= 0 ? materialGroup : 0);
        material.passCount = passes;
        for (uint8_t p = 0; p < passes; ++p)
            material.passes[p] = &passHandles[p];
        return material;
    }

    IntrusivePtr<GraphicsFrame> m_packet = new GraphicsFrame(0);
    std::vector<std::vector<MeshRenderRecord::SubMeshMaterial>> m_materials;
    std::vector<RenderableRecord> m_records;
};

TEST_F(MeshQueueTest, ItemsByQueueGroupRange)
{
    struct Case
    {
        uint8_t group;
        int materialGroup; // -1: the material sets none
        uint8_t passes;
        uint8_t first, last;
        uint32_t items;
    };
    const Case cases[] = {
        {50, 10, 1, 10, 10, 1},  // 50 takes the material's group
        {50, 10, 1, 50, 50, 0},  // ... and no longer answers to 50
        {50, -1, 1, 40, 60, 1},  // no material group: queued under 50
        {20, 10, 1, 10, 10, 0},  // its own group wins over the material's
        {20, 10, 2, 0, 100, 2},  // one item per pass
        {255, -1, 1, 0, 255, 0}, // never queued
        {50, 255, 1, 0, 255, 0}, // the material keeps it out
    };
    for (const Case& c : cases)
    {
        m_records.clear();
        m_materials.clear();
        const RenderableRecord& record = AddMesh({Material(c.group, c.materialGroup, c.passes)});
        PassItemQueue queue(c.first, c.last);
        QueueItemStorage storage(16);
        RenderableTypeEntry& mesh = RenderableTypeRegistry::Instance().GetEntry(0);
        mesh.queue(mesh, queue, 0, storage, &record, 1);
        ASSERT_EQ(c.items, queue.GetItems().size()) << int(c.group) << " " << c.materialGroup;
        for (const QueueItem* item : queue.GetItems())
        {
            EXPECT_EQ(item->record, &record);
            EXPECT_EQ(item->type, 0);
            EXPECT_EQ(item->position, Vec3(1, 2, 3));
            EXPECT_EQ(item->part,
                      MeshRenderRecord::GetSubMeshEntry(static_cast<const uint8_t*>(record.data), 0));
        }
    }
}

TEST_F(MeshQueueTest, ARunSharesOneReservationOrNone)
{
    AddMesh({Material(50, -1, 1), Material(30, -1, 1), Material(50, -1, 2)});
    AddMesh({Material(50, -1, 1)});
    PassItemQueue queue(50, 50);
    QueueItemStorage storage(4);
    RenderableTypeEntry& mesh = RenderableTypeRegistry::Instance().GetEntry(0);
    mesh.queue(mesh, queue, 0, storage, m_records.data(), m_records.size());
    ASSERT_EQ(4u, queue.GetItems().size());
    EXPECT_EQ(4u, storage.GetUsed());
    EXPECT_EQ(queue.GetItems()[3]->record, &m_records[1]);
    EXPECT_NE(queue.GetItems()[1]->pass, queue.GetItems()[2]->pass) << "the third sub-mesh's two passes";

    // A run that no longer fits adds nothing.
    PassItemQueue full(50, 50);
    mesh.queue(mesh, full, 0, storage, m_records.data(), m_records.size());
    EXPECT_TRUE(full.GetItems().empty());
}

TEST(RenderableListsTest, SortAndGroupByTypeThenKey)
{
    GraphicsFrameData data;
    const std::pair<uint8_t, uint64_t> input[] = {{2, 7}, {0, 9}, {1, 4}, {0, 3}, {2, 1}, {0, 9}};
    for (const auto& entry : input)
    {
        RenderableRecord record;
        record.type = entry.first;
        record.key = entry.second;
        data.records.push_back(record);
    }
    data.records[5].count = 1; // the later copy of key 9
    SortAndGroup(data, true);
    ASSERT_EQ(5u, data.records.size()) << "the repeated key is dropped";
    ASSERT_EQ(3u, data.spans.size());
    const std::vector<uint64_t> keys = {3, 9, 4, 1, 7};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], data.records[i].key);
    EXPECT_EQ(0, data.records[1].count) << "the first record of a key stays";
    const std::pair<uint8_t, uint64_t> spans[] = {{0, 2}, {1, 1}, {2, 2}};
    for (const auto& span : spans)
    {
        const RenderableSpan* run = FindRun(data, span.first);
        ASSERT_NE(nullptr, run);
        EXPECT_EQ(span.second, run->count);
        EXPECT_EQ(span.first, run->first->type);
    }
    EXPECT_EQ(nullptr, FindRun(data, 5));

    // Without the flag, repeated keys stay; an empty list has no runs.
    data.records.push_back(data.records[0]);
    SortAndGroup(data, false);
    EXPECT_EQ(6u, data.records.size());
    EXPECT_EQ(3u, FindRun(data, 0)->count);
    data.records.clear();
    SortAndGroup(data, true);
    EXPECT_TRUE(data.spans.empty());
}

TEST(ParameterBlockTest, SizesDescriptorsAndCopies)
{
    const std::pair<uint8_t, uint32_t> sizes[] = {{0, 4}, {1, 16}, {2, 0}, {3, 64}, {4, 0}, {5, 40}, {9, 0}};
    for (const auto& size : sizes)
        EXPECT_EQ(size.second, ParameterTypeSize(size.first)) << int(size.first);

    IntrusivePtr<GraphicsFrame> packet = new GraphicsFrame(1);
    packet->GetRecordArea().Reset();
    ParameterBlock block;
    const float tint[] = {0.5f, 0.25f, 1.0f, 1.0f};
    const float glow = 3.0f;
    ASSERT_TRUE(
        block.Add(11, ParameterDescriptor::TYPE_VECTOR4, ParameterDescriptor::MODE_COPIED, 255, tint, 1));
    ASSERT_TRUE(
        block.Add(12, ParameterDescriptor::TYPE_SCALAR, ParameterDescriptor::MODE_CUSTOM, 3, &glow, 1));
    const ParameterDescriptor* copied = block.CopyTo(*packet);
    ASSERT_NE(nullptr, copied);
    const ParameterDescriptor* found = FindParameter(copied, block.GetCount(), 12);
    ASSERT_EQ(copied + 1, found);
    EXPECT_EQ(3, found->extra);
    EXPECT_EQ(3.0f, *reinterpret_cast<const float*>(found->GetData()));
    EXPECT_EQ(0, std::memcmp(copied[0].GetData(), tint, sizeof(tint)));
    EXPECT_EQ(nullptr, FindParameter(copied, block.GetCount(), 13));

    // The count byte of a record holds 255 descriptors; the data area 16 KiB.
    block.Clear();
    for (uint32_t i = 0; i < 255; ++i)
        EXPECT_TRUE(block.Add(i, 0, 0, 255, &glow, 1)) << i;
    EXPECT_FALSE(block.Add(300, 0, 0, 255, &glow, 1));
    block.Clear();
    std::vector<float> big(ParameterBlock::MAX_DATA / 4 + 1);
    EXPECT_FALSE(block.Add(1, 0, 0, 255, big.data(), uint16_t(big.size())));
    EXPECT_TRUE(block.Add(1, 0, 0, 255, big.data(), uint16_t(big.size() - 1)));
}

// A frame of one camera over an engine world, with meshes known to the mesh manager.
class PacketRenderablesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_worker = new ResourceLoadWorker(1);
        MeshManager* meshes = MeshManager::CreateInstance(m_worker);
        meshes->CreateMesh("meshes/two.mesh")->SetSubMeshMaterials({IdString("a"), IdString("b")});
        m_world = WorldTest::MakeWorld();
        m_proxies = m_world->GetGraphicsProxyManager();
        Math::Transform placed;
        placed.position = Vec3(0, 0, 10);
        m_proxies->CreateCameraProxy(m_world->CreateRootNodeEntity(placed), UtfString("main"));
    }
    void TearDown() override
    {
        m_world = nullptr;
        MeshManager::DestroyInstance();
    }

    Entity Place(const Vec3& position) { return WorldTest::PlaceUnitBox(*m_world, position); }

    // The game side's frame up to the finished packet.
    GraphicsFrame& WritePacket()
    {
        m_world->GetNodeManager()->Update();
        m_proxies->GetBoundsManager()->Update();
        m_proxies->GetEntityOctree()->Update();
        GraphicsIncomingState& packet = m_world->GetGraphicsScene()->GetWriteState();
        m_proxies->Update(1.0f / 30, 1.0f / 30);
        m_proxies->BeginIncomingState(packet);
        m_proxies->FinishIncomingState();
        return packet;
    }

    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<World> m_world;
    GraphicsProxyManager* m_proxies = nullptr;
};

TEST_F(PacketRenderablesTest, PacketCarriesWhatTheCamerasSaw)
{
    MeshRenderableProxy* seen = m_proxies->CreateMeshProxy(Place(Vec3(1, 2, 0)), IdString("meshes/two.mesh"));
    const float tint[] = {1, 0, 0, 1};
    seen->SetShaderConstants(IdString("tint"), tint, sizeof(tint));
    MeshRenderableProxy* behind =
        m_proxies->CreateMeshProxy(Place(Vec3(0, 0, 40)), IdString("meshes/two.mesh"));
    ParticleRenderableProxy* fire = m_proxies->CreateParticleProxy(Place(Vec3(0, 1, 2)), IdString("fire"));

    GraphicsFrame& packet = WritePacket();
    const GraphicsFrameData& data = packet.GetData();
    const RenderableSpan* meshes = FindRun(data, 0);
    ASSERT_NE(nullptr, meshes);
    ASSERT_EQ(1u, meshes->count) << "only the mesh in view";
    const RenderableRecord& record = *meshes->first;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(seen->GetRenderable()), record.key);
    const auto* written = static_cast<const uint8_t*>(record.data);
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(Vec3(1, 2, 0), MeshRenderRecord::GetTransform(written).position);
    ASSERT_EQ(2u, MeshRenderRecord::GetSubMeshCount(written)) << "one entry per sub-renderable";
    const MeshRenderRecord::SubMeshMaterial* second =
        MeshRenderRecord::GetEntryMaterial(MeshRenderRecord::GetSubMeshEntry(written, 1));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(IdString("error"), second->material) << "no material is loaded";
    EXPECT_NE(nullptr, MeshRenderRecord::FindParameter(MeshRenderRecord::GetSubMeshEntry(written, 0),
                                                       IdString("tint").GetValue()));
    EXPECT_FALSE(seen->IsDirty());
    EXPECT_FALSE(behind->AreResourcesDirty()) << "a proxy no camera saw still syncs";

    const RenderableSpan* particles = FindRun(data, 1);
    ASSERT_NE(nullptr, particles);
    ASSERT_EQ(1u, particles->count);
    const auto* descriptors = static_cast<const ParameterDescriptor*>(particles->first->data);
    ASSERT_NE(nullptr, descriptors);
    EXPECT_EQ(2, particles->first->count);
    const ParameterDescriptor* world =
        FindParameter(descriptors, particles->first->count, IdString("world_transform").GetValue());
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(ParameterDescriptor::MODE_COPIED, world->mode);
    const float* transform = reinterpret_cast<const float*>(world->GetData());
    EXPECT_EQ(1.0f, transform[0]) << "identity orientation, w first";
    EXPECT_EQ(1.0f, transform[5]);
    EXPECT_EQ(2.0f, transform[6]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fire->GetRenderable()), particles->first->key);

    // The camera's record lists both; the render side links them to the
    // packet's records once it took the packet.
    CameraSceneInfo* camera = packet.FindCamera("main");
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(2u, camera->m_renderRecords.size());
    m_proxies->EndFrame();
    ASSERT_EQ(2u, camera->m_runs.size());
    EXPECT_EQ(0, camera->m_renderRecords[0].type);
    EXPECT_EQ(&record, camera->m_renderRecords[0].link);

    // The render-ready frame blends the packet's mesh record.
    IntrusivePtr<GraphicsFrame> target = new GraphicsFrame();
    target->Build(packet, packet, 0.0, 1.0f);
    const RenderableSpan* built = target->GetData().FindSpan(0);
    ASSERT_NE(nullptr, built);
    const auto* ready = static_cast<const uint8_t*>(built->first->data);
    ASSERT_NE(nullptr, ready);
    EXPECT_NE(0, MeshRenderRecord::GetFlags(ready) & MeshRenderRecord::FLAG_INTERPOLATED);
    float matrix[16];
    MeshRenderRecord::GetBoneMatrix(ready, 0, matrix);
    EXPECT_EQ(1.0f, matrix[3]);
    EXPECT_EQ(2.0f, matrix[7]);
}

TEST_F(PacketRenderablesTest, ShadowRecordsListTheCastersOfFittedLights)
{
    const IdString mesh("meshes/two.mesh");
    const WorldTest::ShadowScene shadowScene =
        WorldTest::PlaceShadowScene(*m_world, *m_proxies, mesh, mesh, mesh);
    MeshRenderableProxy* caster = shadowScene.caster;
    MeshRenderableProxy* tower = shadowScene.tower;
    FocusedShadowCameraPreparer preparer;
    m_proxies->SetFocusedShadowCameraPreparer(&preparer);

    GraphicsFrame& packet = WritePacket();
    CameraSceneInfo* camera = packet.FindCamera("main");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(3u, camera->m_renderRecords.size());
    ASSERT_EQ(1u, camera->m_subCameras.size());
    std::vector<int64_t> casters;
    for (const RenderRecord& record : camera->m_subCameras[0].m_renderRecords)
        casters.push_back(record.key);
    std::sort(casters.begin(), casters.end());
    std::vector<int64_t> expected = {reinterpret_cast<intptr_t>(caster->GetRenderable()),
                                     reinterpret_cast<intptr_t>(tower->GetRenderable())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, casters) << "the flat mesh casts no shadow";
    EXPECT_EQ(3u, FindRun(packet.GetData(), 0)->count);
    m_proxies->SetFocusedShadowCameraPreparer(nullptr);
}

TEST_F(PacketRenderablesTest, ManyMeshesAreWrittenAtOnceEachIntoItsOwnRecord)
{
    // 450 meshes in view: three chunks written by tasks of the pool at once.
    std::vector<MeshRenderableProxy*> proxies;
    for (int i = 0; i < 450; ++i)
    {
        const Vec3 position(float(i % 30) * 0.1f - 1.5f, float(i / 30) * 0.1f - 0.75f, 0.0f);
        proxies.push_back(m_proxies->CreateMeshProxy(Place(position), IdString("meshes/two.mesh")));
        const float value = float(i);
        proxies.back()->SetShaderConstants(IdString("index"), &value, sizeof(value));
    }
    GraphicsFrame& packet = WritePacket();
    const RenderableSpan* meshes = FindRun(packet.GetData(), 0);
    ASSERT_NE(nullptr, meshes);
    ASSERT_EQ(450u, meshes->count);
    std::vector<const void*> records;
    for (const MeshRenderableProxy* proxy : proxies)
    {
        const uint64_t key = reinterpret_cast<uintptr_t>(proxy->GetRenderable());
        const RenderableRecord* found =
            std::find_if(meshes->first, meshes->first + meshes->count,
                         [key](const RenderableRecord& record) { return record.key == key; });
        ASSERT_NE(meshes->first + meshes->count, found);
        const auto* written = static_cast<const uint8_t*>(found->data);
        ASSERT_NE(nullptr, written);
        const uint8_t* index = MeshRenderRecord::FindParameter(MeshRenderRecord::GetSubMeshEntry(written, 0),
                                                               IdString("index").GetValue());
        ASSERT_NE(nullptr, index);
        EXPECT_EQ(float(records.size()),
                  *reinterpret_cast<const float*>(MeshRenderRecord::GetParameterData(index)));
        records.push_back(written);
    }
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records.end(), std::adjacent_find(records.begin(), records.end()));
}

TEST_F(PacketRenderablesTest, ProxiesAreWrittenInChunksOfTwoHundred)
{
    EntryGuard guard(7);
    static std::mutex mutex;
    static std::vector<uint64_t> chunks;
    chunks.clear();
    guard.Entry().writeProxies = [](RenderableTypeEntry&, RenderableRecord* records, uint64_t count,
                                    GraphicsFrame&, const ProxyWriteContext& context)
    {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.push_back(count);
        EXPECT_NE(nullptr, context.nodes);
        for (uint64_t i = 0; i < count; ++i)
            records[i].count = 1;
    };
    for (const uint64_t total : {0u, 1u, 200u, 201u, 450u})
    {
        GraphicsIncomingState& packet = m_world->GetGraphicsScene()->GetWriteState();
        GraphicsFrameData& data = packet.GetData();
        data.Reset();
        data.records.resize(total);
        for (RenderableRecord& record : data.records)
            record.type = 7;
        SortAndGroup(data, false);
        chunks.clear();
        m_proxies->PrepareRenderables(packet).get();
        std::sort(chunks.begin(), chunks.end());
        std::vector<uint64_t> expected;
        for (uint64_t first = 0; first < total; first += 200)
            expected.push_back(std::min<uint64_t>(200, total - first));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, chunks) << total;
        EXPECT_TRUE(std::all_of(data.records.begin(), data.records.end(),
                                [](const RenderableRecord& record) { return record.count == 1; }));
    }
}

TEST_F(PacketRenderablesTest, TypesSyncAfterThePacketsCommands)
{
    EntryGuard guard(1);
    static std::vector<std::pair<uint32_t, uint32_t>> calls; // (packet, renderables)
    static const void* listed = nullptr;
    calls.clear();
    guard.Entry().sync =
        [](RenderableTypeEntry&, GraphicsFrame& state, void* const* renderables, uint32_t count)
    {
        calls.emplace_back(state.GetIndex(), count);
        listed = count > 0 ? renderables[0] : nullptr;
    };
    ParticleRenderableProxy* fire = m_proxies->CreateParticleProxy(Place(Vec3(0, 0, 0)), IdString("fire"));
    WritePacket();
    m_proxies->EndFrame(); // packet 0: its add command lists the particle renderable
    WritePacket();
    m_proxies->EndFrame();
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 1}, {1, 1}};
    EXPECT_EQ(expected, calls);
    EXPECT_EQ(static_cast<const void*>(fire->GetRenderable()), listed);
}
// Meshes whose sub-meshes come from the scene library, as the mesh loader
// files them.
class OgreMeshPacketTest : public PacketRenderablesTest
{
protected:
    OgreMeshPacketTest()
    {
        m_buffers = new Ogre::DefaultHardwareBufferManager();
        Ogre::MeshPtr mesh =
            Ogre::MeshManager::getSingleton().createManual("meshes/library_two.mesh", Ogre::RGN_DEFAULT);
        for (const char* material : {"a", "b"})
            mesh->createSubMesh()->setMaterialName(material);
        mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
        mesh->load();
    }
    ~OgreMeshPacketTest() override
    {
        Ogre::MeshManager::getSingleton().removeAll();
        delete m_buffers;
    }

    VarnTest::HeadlessOgre m_ogre;
    Ogre::DefaultHardwareBufferManager* m_buffers = nullptr;
};

TEST_F(OgreMeshPacketTest, RecordsCarryTheSubMeshesTheRenderSideDraws)
{
    IntrusivePtr<Mesh> filed = MeshManager::GetInstance()->Create("meshes/library_two.mesh");
    ASSERT_TRUE(filed);
    ASSERT_TRUE(filed->IsLoaded());
    const Ogre::Mesh& library = *filed->GetOgreResource();
    m_proxies->CreateMeshProxy(Place(Vec3(0, 0, 0)), IdString("meshes/library_two.mesh"));
    // A mesh made in code has no sub-meshes to draw.
    m_proxies->CreateMeshProxy(Place(Vec3(1, 0, 0)), IdString("meshes/two.mesh"));

    const RenderableSpan* meshes = FindRun(WritePacket().GetData(), 0);
    ASSERT_NE(nullptr, meshes);
    ASSERT_EQ(2u, meshes->count);
    int withLibraryMesh = 0;
    for (const RenderableRecord* record = meshes->first; record != meshes->first + meshes->count; ++record)
    {
        const auto* written = static_cast<const uint8_t*>(record->data);
        ASSERT_NE(nullptr, written);
        ASSERT_EQ(2u, MeshRenderRecord::GetSubMeshCount(written));
        const void* first = MeshRenderRecord::GetEntrySubMesh(MeshRenderRecord::GetSubMeshEntry(written, 0));
        if (first == nullptr)
            continue;
        ++withLibraryMesh;
        for (uint32_t i = 0; i < 2; ++i)
        {
            const uint8_t* entry = MeshRenderRecord::GetSubMeshEntry(written, i);
            EXPECT_EQ(static_cast<const void*>(library.getSubMesh(i)),
                      MeshRenderRecord::GetEntrySubMesh(entry));
            // What the draw of a queued item of this entry renders.
            QueueItem item;
            item.part = entry;
            Ogre::RenderOperation operation;
            MeshRenderableViewer::GetInstance().GetRenderOperation(item, operation);
            EXPECT_EQ(library.getSubMesh(i)->indexData, operation.indexData) << i;
        }
    }
    EXPECT_EQ(1, withLibraryMesh);
}
} // namespace
