// labels: unit
// Graphics frames (camera blending, record pairing and batching, camera
// synchronisation and lookup, regrouping and relinking, finishing, fog, the
// chunked preparation of camera passes, shadow records) and compositor
// frames (named values, entries per node, pass data).
#include <gtest/gtest.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/NullTextureManager.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/RenderableTypeRegistry.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;
using Quat = Math::Quaternion<float>;

namespace
{
// What the renderable type callbacks saw.
struct Seen
{
    std::vector<std::pair<uint8_t, uint64_t>> begins;
    // (type, batch size)
    std::vector<std::pair<uint8_t, uint64_t>> batches;
    // (key of the first record, key of the second record)
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    std::vector<std::pair<uint8_t, uint64_t>> ends;
    std::vector<uint64_t> cameraRuns;
};
Seen g_seen;

void OnBegin(RenderableTypeEntry&, RenderableRecord* out, uint64_t count)
{
    g_seen.begins.push_back({out[0].type, count});
}
void OnBatch(RenderableTypeEntry&, RenderableRecord* out, uint64_t size, const RenderableRecordPair* pairs,
             GraphicsFrameData&, double, float)
{
    g_seen.batches.push_back({out[0].type, size});
    for (uint64_t i = 0; i < size; ++i)
        g_seen.pairs.push_back({pairs[i].first->key, pairs[i].second->key});
}
void OnEnd(RenderableRecord* records, uint64_t count)
{
    g_seen.ends.push_back({records[0].type, count});
}
void OnCameraRun(CameraSceneInfo&, RenderRecord*, uint64_t count)
{
    g_seen.cameraRuns.push_back(count);
}

// Gives the frame's data spans of the listed types with the listed keys.
void Fill(GraphicsFrame& frame, const std::vector<std::pair<uint8_t, std::vector<uint64_t>>>& spans)
{
    GraphicsFrameData& data = frame.GetData();
    data.Reset();
    size_t total = 0;
    for (const auto& span : spans)
        total += span.second.size();
    data.records.resize(total);
    RenderableRecord* at = data.records.data();
    for (const auto& span : spans)
    {
        data.spans.push_back(RenderableSpan{at, span.second.size()});
        for (const uint64_t key : span.second)
        {
            at->key = key;
            at->type = span.first;
            ++at;
        }
    }
}

std::vector<uint64_t> Keys(uint64_t first, uint64_t count)
{
    std::vector<uint64_t> keys;
    for (uint64_t i = 0; i < count; ++i)
        keys.push_back(first + i);
    return keys;
}

CameraSceneInfo& AddCamera(GraphicsFrame& frame, const std::string& name, const Vec3& position, float nearClip)
{
    CameraSceneInfo& camera = frame.GetCameras()[name];
    camera = CameraSceneInfo(name, 1);
    camera.SetPosition(position);
    camera.SetNearClipDistance(nearClip);
    return camera;
}

class GraphicsFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen = Seen();
        for (const uint8_t type : {0, 1})
        {
            RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(type);
            m_savedEntries[type] = entry;
            entry.begin = &OnBegin;
            entry.batch = &OnBatch;
            entry.end = &OnEnd;
        }
        RenderableTypeRegistry::Instance().GetEntry(0).camera[1] = &OnCameraRun;
    }
    void TearDown() override
    {
        for (const uint8_t type : {0, 1})
            RenderableTypeRegistry::Instance().GetEntry(type) = m_savedEntries[type];
    }

    // The registry's own tables, given back after each test.
    RenderableTypeEntry m_savedEntries[2];

    IntrusivePtr<GraphicsFrame> m_a = new GraphicsFrame();
    IntrusivePtr<GraphicsFrame> m_b = new GraphicsFrame();
    IntrusivePtr<GraphicsFrame> m_out = new GraphicsFrame();
};

TEST_F(GraphicsFrameTest, FogStartsWhiteAndOffAndKeepsWhatIsSet)
{
    uint32_t mode = 9;
    Math::Vector4<float> color;
    float density = 9, start = 9, end = 9;
    m_out->GetFog(mode, color, density, start, end);
    EXPECT_EQ(0u, mode);
    EXPECT_EQ(Math::Vector4<float>(1, 1, 1, 1), color);
    EXPECT_EQ(0.0f, density + start + end);
    m_out->SetFog(3, Math::Vector4<float>(0.2f, 0.3f, 0.4f, 1), 0.0f, 10.0f, 200.0f);
    m_out->GetFog(mode, color, density, start, end);
    EXPECT_EQ(3u, mode);
    EXPECT_EQ(0.3f, color.y);
    EXPECT_EQ(200.0f, end);
}

TEST_F(GraphicsFrameTest, OneFrameTwiceGivesItsOwnRecordsAndCameras)
{
    Fill(*m_a, {{0, {1, 2, 4}}});
    AddCamera(*m_a, "main", Vec3(1, 2, 3), 0.5f);
    m_a->GetValues().push_back(77);
    m_out->Build(*m_a, *m_a, 1.5, 0.3f);
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{1, 1}, {2, 2}, {4, 4}}), g_seen.pairs);
    ASSERT_EQ(1u, m_out->GetData().spans.size());
    EXPECT_EQ(4u, m_out->GetData().spans[0].first[2].key);
    EXPECT_EQ(Vec3(1, 2, 3), m_out->GetCameras()["main"].GetPosition());
    EXPECT_EQ(std::vector<uint32_t>{77},
              std::vector<uint32_t>(m_out->GetValues().begin(), m_out->GetValues().end()));
}

TEST_F(GraphicsFrameTest, RecordsPairByKeyWithinTheirType)
{
    // a lists its types in the other order: records still meet their own type.
    Fill(*m_a, {{1, {7}}, {0, {1, 2, 4}}});
    Fill(*m_b, {{0, {2, 3, 4}}, {1, {7, 8}}});
    m_out->Build(*m_a, *m_b, 0.0, 0.5f);
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{2, 2}, {3, 3}, {4, 4}, {7, 7}, {8, 8}}),
              g_seen.pairs);
    ASSERT_EQ(5u, m_out->GetData().records.size());
    EXPECT_EQ((std::vector<std::pair<uint8_t, uint64_t>>{{0, 3}, {1, 2}}), g_seen.begins);
    ASSERT_EQ(2u, m_out->GetData().spans.size());
    EXPECT_EQ(1u, m_out->GetData().spans[1].first->type);
    EXPECT_EQ(8u, m_out->GetData().spans[1].first[1].key);
}

TEST_F(GraphicsFrameTest, PairsTakeTheOlderRecordWhereItExists)
{
    Fill(*m_a, {{0, {1, 2, 4}}});
    Fill(*m_b, {{0, {2, 3, 4}}});
    std::vector<const RenderableRecord*> firsts;
    static std::vector<const RenderableRecord*>* sink = nullptr;
    sink = &firsts;
    RenderableTypeRegistry::Instance().GetEntry(0).batch =
        [](RenderableTypeEntry&, RenderableRecord*, uint64_t size, const RenderableRecordPair* pairs,
           GraphicsFrameData&, double, float)
    {
        for (uint64_t i = 0; i < size; ++i)
            sink->push_back(pairs[i].first);
    };
    m_out->Build(*m_a, *m_b, 0.0, 0.5f);
    const RenderableRecord* a = m_a->GetData().records.data();
    const RenderableRecord* b = m_b->GetData().records.data();
    EXPECT_EQ((std::vector<const RenderableRecord*>{a + 1, b + 1, a + 2}), firsts);
}

TEST_F(GraphicsFrameTest, BatchesOfFiftyForTypeOneAndTwoHundredOtherwise)
{
    Fill(*m_b, {{0, Keys(1, 450)}, {1, Keys(1000, 120)}});
    m_out->Build(*m_a, *m_b, 0.0, 1.0f);
    EXPECT_EQ(
        (std::vector<std::pair<uint8_t, uint64_t>>{{0, 200}, {0, 200}, {0, 50}, {1, 50}, {1, 50}, {1, 20}}),
        g_seen.batches);
    m_out->Finish();
    EXPECT_EQ((std::vector<std::pair<uint8_t, uint64_t>>{{0, 450}, {1, 120}}), g_seen.ends);
}

TEST_F(GraphicsFrameTest, CamerasBlendUnlessTheNewerAsksNotTo)
{
    AddCamera(*m_a, "main", Vec3(0, 0, 0), 1.0f);
    AddCamera(*m_b, "main", Vec3(10, 0, 0), 3.0f).SetOrientation(Quat(0.0f, 0.0f, 1.0f, 0.0f));
    AddCamera(*m_a, "map", Vec3(0, 0, 0), 1.0f);
    AddCamera(*m_b, "map", Vec3(0, 20, 0), 1.0f).m_flags = CameraSceneInfo::FLAG_NO_BLEND;
    AddCamera(*m_b, "fresh", Vec3(5, 5, 5), 1.0f);
    AddCamera(*m_a, "main", Vec3(0, 0, 0), 1.0f).m_subCameras.push_back(ShadowCameraSceneInfo("sub", 1));
    m_b->GetCameras()["main"].m_subCameras.push_back(ShadowCameraSceneInfo("sub", 1));
    m_b->GetCameras()["main"].m_subCameras.back().SetPosition(Vec3(0, 0, 8));

    for (const float t : {0.0f, 0.5f, 1.0f})
    {
        m_out->Build(*m_a, *m_b, 0.0, t);
        CameraSceneInfo& main = m_out->GetCameras()["main"];
        EXPECT_FLOAT_EQ(10.0f * t, main.GetPosition().x) << t;
        EXPECT_FLOAT_EQ(1.0f + 2.0f * t, main.GetNearClipDistance()) << t;
        EXPECT_FLOAT_EQ(8.0f * t, main.m_subCameras[0].GetPosition().z) << t;
        EXPECT_FLOAT_EQ(20.0f, m_out->GetCameras()["map"].GetPosition().y) << t;
        EXPECT_FLOAT_EQ(5.0f, m_out->GetCameras()["fresh"].GetPosition().x) << t;
    }
    // Half way round the y axis, along the shorter arc.
    m_out->Build(*m_a, *m_b, 0.0, 0.5f);
    const Quat half = m_out->GetCameras()["main"].GetOrientation();
    EXPECT_NEAR(0.7071068f, half.w, 1e-5f);
    EXPECT_NEAR(0.7071068f, half.y, 1e-5f);
}

TEST_F(GraphicsFrameTest, FindCameraByHashThenAmongTheExtraCameras)
{
    AddCamera(*m_out, "main", Vec3(), 1.0f);
    m_out->GetExtraCameras()["shadow"] = CameraSceneInfo("shadow_camera", 2);
    EXPECT_EQ(&m_out->GetCameras()["main"], m_out->FindCamera("main"));
    EXPECT_EQ(&m_out->GetExtraCameras()["shadow"], m_out->FindCamera("shadow"));
    EXPECT_EQ(nullptr, m_out->FindCamera("shadow_camera"));
    EXPECT_EQ(nullptr, m_out->FindCamera("nowhere"));
    // The hash of the bytes taken as signed: "\xE9" differs from plain FNV-1a.
    EXPECT_EQ(0x811C9DC5u, GraphicsFrame::HashCameraName(""));
    EXPECT_EQ(0xE40C292Cu, GraphicsFrame::HashCameraName("a"));
    EXPECT_EQ(0xEBF38B44u, GraphicsFrame::HashCameraName("\xE9"));
}

TEST_F(GraphicsFrameTest, SyncCamerasKeepsOneRecordPerCamera)
{
    CameraProxy first(nullptr, Entity(1), UtfString("first"));
    CameraProxy second(nullptr, Entity(2), UtfString("second"));
    AddCamera(*m_out, "gone", Vec3(), 1.0f);
    AddCamera(*m_out, "first", Vec3(4, 4, 4), 1.0f);
    const Vector<const CameraProxy*> cameras = {&first, &second};
    m_out->SyncCameras(cameras);
    ASSERT_EQ(2u, m_out->GetCameras().size());
    EXPECT_EQ(Vec3(4, 4, 4), m_out->GetCameras()["first"].GetPosition()) << "kept as it was";
    EXPECT_EQ(1u << second.GetVisibilityLayer(), m_out->GetCameras()["second"].m_visibilityMask);
    const CameraSceneInfo* kept = &m_out->GetCameras()["second"];
    m_out->SyncCameras(cameras);
    EXPECT_EQ(kept, &m_out->GetCameras()["second"]);
    m_out->SyncCameras(Vector<const CameraProxy*>());
    EXPECT_TRUE(m_out->GetCameras().empty());

    // With every layer taken a camera sees none, not layer 0's renderables.
    std::vector<std::unique_ptr<CameraProxy>> crowd;
    while (crowd.empty() || crowd.back()->GetVisibilityLayer() != CameraProxy::NO_VISIBILITY_LAYER)
        crowd.push_back(std::make_unique<CameraProxy>(nullptr, Entity(9), UtfString("crowd")));
    m_out->SyncCameras(Vector<const CameraProxy*>{crowd.back().get()});
    EXPECT_EQ(0u, m_out->GetCameras()["crowd"].m_visibilityMask);
}

TEST_F(GraphicsFrameTest, RenderRecordsRegroupAndLinkToTheFramesRecords)
{
    Fill(*m_out, {{0, {10, 20, 30}}, {1, {5}}});
    CameraSceneInfo& camera = AddCamera(*m_out, "main", Vec3(), 1.0f);
    camera.m_renderRecords = {{25, nullptr, 0}, {5, nullptr, 1}, {10, nullptr, 0}, {31, nullptr, 0}};
    m_out->RebuildGroups();
    ASSERT_EQ(2u, camera.m_runs.size());
    EXPECT_EQ(3u, camera.m_runs[0].count);
    EXPECT_EQ(10, camera.m_renderRecords[0].key);
    EXPECT_EQ(25, camera.m_renderRecords[1].key);
    m_out->RelinkCameras();
    const RenderableRecord* records = m_out->GetData().records.data();
    EXPECT_EQ(records + 0, camera.m_renderRecords[0].link);
    EXPECT_EQ(records + 2, camera.m_renderRecords[1].link);
    EXPECT_EQ(nullptr, camera.m_renderRecords[2].link);
    EXPECT_EQ(records + 3, camera.m_renderRecords[3].link);

    m_out->Finish();
    EXPECT_EQ(std::vector<uint64_t>{3}, g_seen.cameraRuns) << "runs of type 0 only";
}

TEST_F(GraphicsFrameTest, AFrameIsNotBuiltFromItself)
{
    Fill(*m_out, {{0, {1, 2}}});
    m_out->Build(*m_a, *m_out, 0.0, 0.5f);
    EXPECT_EQ(2u, m_out->GetData().records.size());
    EXPECT_TRUE(g_seen.batches.empty());
}

// ---- Compositor frames ----

struct PassData
{
    int value;
};

class RecordingNode : public CompositorNode
{
public:
    RecordingNode(const char* name, std::vector<std::string>& log)
        : CompositorNode(IdString(name)), m_log(log)
    {
    }

    boost::future<void> Prepare(CompositorNodeEntry& entry, const GraphicsFrameData&) override
    {
        m_log.push_back(std::string("prepare ") + GetName().GetString());
        entry.SetPassData(&m_pass, &m_data);
        return boost::make_ready_future();
    }
    void Finish(CompositorNodeEntry& entry) override
    {
        m_log.push_back(std::string("finish ") + GetName().GetString());
        m_data.value = entry.GetRecords().size() == 1 ? 1 : -1;
    }

    CompositorPass m_pass;
    PassData m_data{0};

private:
    std::vector<std::string>& m_log;
};

TEST(CompositorFrameTest, NamedValuesStaySortedAndNullErases)
{
    CompositorGraph graph;
    IntrusivePtr<CompositorFrame> frame = new CompositorFrame(&graph);
    frame->SetValue("missing", CompositorFrame::Value());
    EXPECT_EQ(nullptr, frame->GetValue("missing"));
    const CompositorFrame::Value one = VarnTest::MakeNullTexture("one");
    const CompositorFrame::Value two = VarnTest::MakeNullTexture("two");
    frame->SetValue("b", one);
    frame->SetValue("a", two);
    frame->SetValue("b", two);
    EXPECT_EQ(two, frame->GetValue("b"));
    EXPECT_EQ(1, one.use_count());
    frame->SetValue("a", CompositorFrame::Value());
    EXPECT_EQ(nullptr, frame->GetValue("a"));
    EXPECT_EQ(two, frame->GetValue("b"));
}

TEST(CompositorFrameTest, UpdatePreparesEveryNodeAndDropsStaleEntries)
{
    std::vector<std::string> log;
    CompositorGraph graph;
    auto* scene = static_cast<RecordingNode*>(graph.AddNode(new RecordingNode("scene", log)));
    auto* shadows = static_cast<RecordingNode*>(scene->AddSubNode(new RecordingNode("shadows", log)));
    IntrusivePtr<CompositorFrame> frame = new CompositorFrame(&graph);
    frame->Update(GraphicsFrameData());

    EXPECT_EQ(&scene->m_data, frame->Find(IdString("scene").GetValue(), &scene->m_pass));
    EXPECT_EQ(&shadows->m_data, frame->Find(IdString("shadows").GetValue(), &shadows->m_pass));
    EXPECT_EQ(nullptr, frame->Find(IdString("scene").GetValue(), &shadows->m_pass));
    EXPECT_EQ(nullptr, frame->Find(IdString("nothing").GetValue(), &scene->m_pass));
    EXPECT_EQ(1, scene->m_data.value);
    EXPECT_EQ(
        (std::vector<std::string>{"prepare scene", "finish scene", "prepare shadows", "finish shadows"}),
        log);

    // The next frame starts each entry afresh: still one record per node.
    log.clear();
    frame->Update(GraphicsFrameData());
    EXPECT_EQ(1, scene->m_data.value);
    EXPECT_EQ(2u, frame->GetEntries().size());
    EXPECT_EQ(4u, log.size());
}
// What the preparation callback of type 7 saw: (pass, first key, count).
struct PrepareCall
{
    const CompositorPass* pass;
    int64_t firstKey;
    uint64_t count;
    bool operator<(const PrepareCall& other) const
    {
        return pass != other.pass ? pass < other.pass : firstKey < other.firstKey;
    }
};
std::mutex g_prepareMutex;
std::vector<PrepareCall> g_prepareCalls;

void OnPrepare(const CompositorPass* pass, CameraSceneInfo&, CameraPassRecord& items, RenderRecord* records,
               uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        RenderItem item;
        item.sortKey = static_cast<uint64_t>(records[i].key);
        items.Append(item);
    }
    std::lock_guard<std::mutex> lock(g_prepareMutex);
    g_prepareCalls.push_back({pass, records[0].key, count});
}

class CameraPreparationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_prepareCalls.clear();
        RenderableTypeRegistry::Instance().GetEntry(7).prepare = &OnPrepare;
        // Kept ascending by hash, as the frame keeps it.
        Vector<CameraPasses>& table = m_frame->GetCameraPasses();
        table.push_back(CameraPasses{GraphicsFrame::HashCameraName("main"), {&m_opaque, &m_glow}});
        table.push_back(CameraPasses{GraphicsFrame::HashCameraName("empty"), {&m_opaque}});
        std::sort(table.begin(), table.end(),
                  [](const CameraPasses& a, const CameraPasses& b) { return a.cameraHash < b.cameraHash; });
    }
    void TearDown() override { RenderableTypeRegistry::Instance().GetEntry(7) = RenderableTypeEntry(); }

    // Sees count renderables of type 7 (keys 1..count) and two of type 8,
    // which prepares nothing.
    CameraSceneInfo& AddSeeingCamera(const std::string& name, int64_t count)
    {
        CameraSceneInfo& camera = m_frame->GetCameras()[name];
        camera = CameraSceneInfo(name, 1);
        for (int64_t key = count; key >= 1; --key)
            camera.m_renderRecords.push_back(RenderRecord{key, nullptr, 7});
        camera.m_renderRecords.push_back(RenderRecord{1, nullptr, 8});
        camera.m_renderRecords.push_back(RenderRecord{2, nullptr, 8});
        camera.BuildTypeRanges();
        return camera;
    }

    CompositorPass m_opaque;
    CompositorPass m_glow;
    IntrusivePtr<GraphicsFrame> m_frame = new GraphicsFrame();
};

TEST_F(CameraPreparationTest, VisibleEntriesArePreparedInChunksOfTwoThousand)
{
    CameraSceneInfo& camera = AddSeeingCamera("main", 5001);
    for (int frame = 0; frame < 2; ++frame)
    {
        g_prepareCalls.clear();
        m_frame->PrepareCameras().get();
        std::sort(g_prepareCalls.begin(), g_prepareCalls.end());
        ASSERT_EQ(6u, g_prepareCalls.size()) << "3 chunks for each of 2 passes";
        for (size_t i = 0; i < 6; ++i)
        {
            const size_t k = i % 3;
            EXPECT_EQ(k == 2 ? 1001u : 2000u, g_prepareCalls[i].count);
            EXPECT_EQ(int64_t(1 + 2000 * k), g_prepareCalls[i].firstKey);
        }
        // Each frame starts its pass records empty.
        for (const CompositorPass* pass : {&m_opaque, &m_glow})
        {
            CameraPassRecord* record = camera.FindPassRecord(pass);
            ASSERT_NE(nullptr, record);
            ASSERT_EQ(5001u, record->GetItemCount());
            std::vector<uint64_t> keys;
            for (uint64_t i = 0; i < record->GetItemCount(); ++i)
                keys.push_back(record->GetItems()[i].sortKey);
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(1u, keys.front());
            EXPECT_EQ(5001u, keys.back());
            EXPECT_EQ(0u, record->GetDroppedCount());
        }
    }
}

TEST_F(CameraPreparationTest, CamerasWithoutPassesOrSightAreReadyAtOnce)
{
    AddSeeingCamera("unlisted", 10);
    CameraSceneInfo& blind = m_frame->GetCameras()["empty"];
    blind = CameraSceneInfo("empty", 1);
    for (auto& entry : m_frame->GetCameras())
    {
        boost::future<void> done = entry.second.Prepare(m_frame->GetCameraPasses());
        EXPECT_TRUE(done.is_ready()) << entry.first;
    }
    EXPECT_TRUE(g_prepareCalls.empty());
    ASSERT_NE(nullptr, blind.FindPassRecord(&m_opaque)) << "a listed camera gets its pass records";
    EXPECT_EQ(0u, blind.FindPassRecord(&m_opaque)->GetItemCount());
    EXPECT_EQ(nullptr, m_frame->GetCameras()["unlisted"].FindPassRecord(&m_opaque));
}

TEST(CameraSceneRecordTest, ShadowRecordsFollowTheLightsInRankOrder)
{
    CameraSceneInfo camera("main", 0x10);
    const int32_t ranks[] = {1, -3, 7};
    const int32_t ids[] = {5, 9, 2};
    for (int i = 0; i < 3; ++i)
    {
        ShadowLight light;
        light.lightId = ids[i];
        light.parameters[ShadowLight::PARAMETER_COUNT - 1] = static_cast<uint32_t>(ranks[i]);
        light.values[1] = 100 + i;
        camera.AddShadowLight(light);
    }
    camera.SortShadowLights();
    ASSERT_EQ(3u, camera.GetShadowLights().size());
    EXPECT_EQ(2, camera.GetShadowLights()[0].lightId);
    EXPECT_EQ(5, camera.GetShadowLights()[1].lightId);
    EXPECT_EQ(9, camera.GetShadowLights()[2].lightId) << "ranks compare as signed integers";

    camera.PrepareShadowRecords();
    ASSERT_NE(nullptr, camera.GetShadowRecord(2));
    EXPECT_EQ(nullptr, camera.GetShadowRecord(3));
    for (uint8_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ("shadow_main", camera.GetShadowRecord(i)->GetName());
        EXPECT_EQ(0x10u, camera.GetShadowRecord(i)->m_visibilityMask);
    }
    EXPECT_EQ(102u, camera.FindShadowRecord(camera.GetShadowLights()[0])->GetLight().values[1]);
    ShadowLight stranger;
    stranger.lightId = 44;
    EXPECT_EQ(nullptr, camera.FindShadowRecord(stranger));

    // Fewer lights next time: the records are refilled in place, none made.
    camera.GetShadowRecord(0)->m_renderRecords.push_back(RenderRecord{1, nullptr, 0});
    camera.ClearShadowLights();
    ShadowLight only;
    only.lightId = 9;
    camera.AddShadowLight(only);
    camera.PrepareShadowRecords();
    EXPECT_EQ(3u, camera.m_subCameras.size());
    EXPECT_EQ(9, camera.GetShadowRecord(0)->GetLight().lightId);
    EXPECT_TRUE(camera.GetShadowRecord(0)->m_renderRecords.empty());

    // A copy for another frame carries the lights and records along.
    const CameraSceneInfo copy(camera);
    EXPECT_EQ(3u, copy.m_subCameras.size());
    EXPECT_EQ(1u, copy.GetShadowLights().size());
    EXPECT_TRUE(copy.GetBounds().IsEmpty());
}
} // namespace
