// Ogre's binary skeleton and mesh files are checked before Ogre's readers
// see them: the sample data passes; bone handles that name no bone, gaps
// in the handles, chunks that run past the file, links of a skeleton to
// itself and indices past the vertices are refused with a log line, and
// the loaders then fail the resource instead of handing the file to Ogre
// (whose reader would read out of bounds, dereference null or hang).
#include <gtest/gtest.h>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeletonManager.h>

#include <boost/thread/future.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/OgreFileCheck.h"
#include "varn/graphics/Skeleton.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

// Writes Ogre's chunk streams: little-endian numbers, strings ended by a
// newline, chunks whose length is filled in when they close.
class ChunkWriter
{
public:
    ChunkWriter& U16(uint16_t v)
    {
        m_bytes.push_back(static_cast<char>(v & 0xFF));
        m_bytes.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    ChunkWriter& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    ChunkWriter& Float(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    ChunkWriter& Floats(int count, float f = 0.0f)
    {
        for (int i = 0; i < count; ++i)
            Float(f);
        return *this;
    }
    ChunkWriter& Byte(uint8_t b)
    {
        m_bytes.push_back(static_cast<char>(b));
        return *this;
    }
    ChunkWriter& Str(const std::string& s)
    {
        m_bytes += s + "\n";
        return *this;
    }
    ChunkWriter& Open(uint16_t id)
    {
        m_open.push_back(m_bytes.size());
        U16(id);
        return U32(0);
    }
    // Closes the innermost chunk; its length leaves out `uncounted` bytes
    // (a bone's name) or is replaced by `length` when not zero.
    ChunkWriter& Close(size_t uncounted = 0, uint32_t length = 0)
    {
        const size_t start = m_open.back();
        m_open.pop_back();
        const uint32_t value = length != 0 ? length : static_cast<uint32_t>(m_bytes.size() - start - uncounted);
        for (int i = 0; i < 4; ++i)
            m_bytes[start + 2 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::vector<size_t> m_open;
};

ChunkWriter SkeletonHeader()
{
    ChunkWriter w;
    w.U16(0x1000).Str("[Serializer_v1.10]");
    return w;
}

void AddBone(ChunkWriter& w, const std::string& name, uint16_t handle, float x = 0.0f)
{
    w.Open(0x2000).Str(name).U16(handle).Float(x).Floats(2).Float(1).Floats(3).Close(name.size() + 1);
}

void AddParent(ChunkWriter& w, uint16_t child, uint16_t parent)
{
    w.Open(0x3000).U16(child).U16(parent).Close();
}

bool CheckSkeletonBytes(const std::string& bytes, std::string& reason, const std::string& name = "test.skeleton")
{
    std::vector<std::string> links;
    return OgreFileCheck::CheckSkeleton(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name, reason,
                                        links);
}

bool CheckMeshBytes(const std::string& bytes, std::string& reason)
{
    std::string skeleton;
    return OgreFileCheck::CheckMesh(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reason,
                                    skeleton);
}

struct DamagedCase
{
    const char* what;
    std::string bytes;
    const char* reason;
};

std::vector<DamagedCase> DamagedSkeletons()
{
    std::vector<DamagedCase> cases;
    {
        ChunkWriter w = SkeletonHeader();
        AddBone(w, "root", 0);
        AddParent(w, 0, 7);
        cases.push_back({"one bone, parent 7", w.Bytes(), "names a bone not read"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        AddBone(w, "a", 0);
        AddBone(w, "c", 2);
        AddParent(w, 2, 1);
        cases.push_back({"handles 0 and 2, parent 1", w.Bytes(), "has handle 2, 1 expected"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        AddBone(w, "a", 0);
        w.Open(0x5000).Str("test.skeleton").Float(1).Close();
        cases.push_back({"link to itself", w.Bytes(), "names the skeleton itself"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        AddBone(w, "a", 0);
        AddBone(w, "b", 1);
        AddParent(w, 1, 0);
        AddParent(w, 0, 1);
        cases.push_back({"parents in a ring", w.Bytes(), "its own ancestor"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        AddBone(w, "a", 0);
        w.Open(0x4000).Str("walk").Float(1).Open(0x4100).U16(3).Close().Close();
        cases.push_back({"track of bone 3", w.Bytes(), "animation track names bone 3"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        AddBone(w, "a", 0, std::nanf(""));
        cases.push_back({"NaN position", w.Bytes(), "not a finite number"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        w.Open(0x2000).Str("a").U16(0).Floats(7).Close(0, 4000);
        cases.push_back({"bone chunk longer than the file", w.Bytes(), "runs past the end of the file"});
    }
    {
        ChunkWriter w = SkeletonHeader();
        // Long enough for a scale by Ogre's rule, too short to hold one.
        w.Open(0x2000).Str("a").U16(0).Floats(7).Close(0, 44);
        cases.push_back({"scale cut off", w.Bytes() + std::string(20, '\0'), "bone scale runs past the end of its chunk"});
    }
    return cases;
}

TEST(OgreFileCheckTest, SampleSkeletonsPassAndDamagedOnesAreRefusedWithTheReason)
{
    for (const char* path : {VARN_TEST_DATA_DIR "/skeletons/four_bones.skeleton",
                             VARN_TEST_DATA_DIR "/../../data/data/models/skinned_walker.skeleton"})
    {
        std::string reason;
        EXPECT_TRUE(CheckSkeletonBytes(VarnTest::ReadFile(path), reason)) << path << ": " << reason;
    }
    for (const DamagedCase& damaged : DamagedSkeletons())
    {
        std::string reason;
        EXPECT_FALSE(CheckSkeletonBytes(damaged.bytes, reason)) << damaged.what;
        EXPECT_NE(std::string::npos, reason.find(damaged.reason)) << damaged.what << ": " << reason;
    }
}

TEST(OgreFileCheckTest, EveryCutOfASampleFileIsCheckedWithinItsBytes)
{
    // Under the sanitizers a read past the buffer fails here.
    const std::string skeleton = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/skeletons/four_bones.skeleton");
    const std::string mesh = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/models/skinned_walker.mesh");
    size_t refused = 0;
    for (size_t size = 0; size < skeleton.size(); ++size)
    {
        std::string reason;
        const std::string cut(skeleton.data(), size);
        refused += CheckSkeletonBytes(cut, reason) ? 0 : 1;
    }
    for (size_t size = 0; size < mesh.size(); ++size)
    {
        std::string reason;
        const std::string cut(mesh.data(), size);
        refused += CheckMeshBytes(cut, reason) ? 0 : 1;
    }
    // Most cuts split a chunk.
    EXPECT_GT(refused, (skeleton.size() + mesh.size()) / 2);
}

// A mesh with one sub-mesh of its own three vertices (positions only).
ChunkWriter MeshWith(uint16_t maxIndex, bool shared, bool declareGeometry = true, uint32_t vertexCount = 3)
{
    ChunkWriter w;
    w.U16(0x1000).Str("[MeshSerializer_v1.100]");
    w.Open(0x3000).Byte(0);
    w.Open(0x4000).Str("material").Byte(shared ? 1 : 0).U32(3).Byte(0).U16(0).U16(1).U16(maxIndex);
    if (declareGeometry && !shared)
    {
        w.Open(0x5000).U32(vertexCount);
        w.Open(0x5100).Open(0x5110).U16(0).U16(2).U16(1).U16(0).U16(0).Close().Close();
        w.Open(0x5200).U16(0).U16(12).Open(0x5210).Floats(9).Close().Close();
        w.Close();
    }
    w.Close();
    return w;
}

TEST(OgreFileCheckTest, SampleMeshesPassAndDamagedOnesAreRefusedWithTheReason)
{
    const std::string models = VARN_TEST_DATA_DIR "/../../data/data/models/";
    for (const std::string& path : {models + "sample_cube.mesh", models + "sample_unit.mesh",
                                    models + "skinned_walker.mesh", std::string(VARN_TEST_DATA_DIR "/meshes/gbuffer_cube.mesh")})
    {
        std::string reason;
        std::string skeleton;
        const std::string bytes = VarnTest::ReadFile(path);
        EXPECT_TRUE(OgreFileCheck::CheckMesh(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reason,
                                             skeleton))
            << path << ": " << reason;
        if (path.find("skinned_walker") != std::string::npos)
        {
            EXPECT_EQ("skinned_walker.skeleton", skeleton);
        }
    }
    {
        std::string reason;
        EXPECT_TRUE(CheckMeshBytes(MeshWith(2, false).Close().Bytes(), reason)) << reason;
    }

    std::vector<DamagedCase> cases;
    cases.push_back({"index 3 of three vertices", MeshWith(3, false).Close().Bytes(), "draws vertex 3 of 3"});
    cases.push_back({"shared vertices, none read", MeshWith(1, true).Close().Bytes(), "the mesh has none"});
    cases.push_back({"vertex data past its chunk", MeshWith(1, false, true, 1000).Close().Bytes(), "vertex data runs past"});
    {
        ChunkWriter w = MeshWith(2, false);
        w.Open(0xC000).Open(0xC100).Str("smile").U16(5).Byte(0).Close().Close().Close();
        cases.push_back({"pose of vertex data 5", w.Bytes(), "names vertex data 5"});
    }
    {
        ChunkWriter w = MeshWith(2, false);
        w.Open(0xE000).U16(3).Floats(3).Close().Close();
        cases.push_back({"extremes of sub-mesh 3", w.Bytes(), "extremes of sub-mesh 3"});
    }
    {
        ChunkWriter w = MeshWith(2, false);
        w.Open(0x8000).Str("Distance").U16(0).Close().Close();
        cases.push_back({"no level of detail", w.Bytes(), "no level of detail"});
    }
    {
        ChunkWriter w;
        w.U16(0x1000).Str("[MeshSerializer_v1.8]");
        cases.push_back({"older version", w.Bytes(), "is not read"});
    }
    for (const DamagedCase& damaged : cases)
    {
        std::string reason;
        EXPECT_FALSE(CheckMeshBytes(damaged.bytes, reason)) << damaged.what;
        EXPECT_NE(std::string::npos, reason.find(damaged.reason)) << damaged.what << ": " << reason;
    }
}

// The loaders on files in a directory of their own.
class OgreFileCheckLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = VarnTest::MakeTempDir("ogre_file_check");
        ChunkWriter parent7 = SkeletonHeader();
        AddBone(parent7, "root", 0);
        AddParent(parent7, 0, 7);
        ChunkWriter gap = SkeletonHeader();
        AddBone(gap, "a", 0);
        AddBone(gap, "c", 2);
        AddParent(gap, 2, 1);
        ChunkWriter self = SkeletonHeader();
        AddBone(self, "a", 0);
        self.Open(0x5000).Str("self_link.skeleton").Float(1).Close();
        ChunkWriter ringA = SkeletonHeader();
        ringA.Open(0x5000).Str("ring_b.skeleton").Float(1).Close();
        ChunkWriter ringB = SkeletonHeader();
        ringB.Open(0x5000).Str("ring_a.skeleton").Float(1).Close();
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/parent7.skeleton", parent7.Bytes()));
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/gap.skeleton", gap.Bytes()));
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/self_link.skeleton", self.Bytes()));
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/ring_a.skeleton", ringA.Bytes()));
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/ring_b.skeleton", ringB.Bytes()));
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/past_vertices.mesh", MeshWith(3, false).Close().Bytes()));
        // A sound mesh whose skeleton has a gap in its handles.
        ChunkWriter skinned = MeshWith(2, false);
        skinned.Open(0x6000).Str("gap.skeleton").Close().Close();
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/skinned_gap.mesh", skinned.Bytes()));
        m_ogre.reset(new VarnTest::HeadlessOgre());
        m_buffers.reset(new Ogre::DefaultHardwareBufferManager());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(m_dir, "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
    }
    void TearDown() override
    {
        m_worker = nullptr;
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
        m_buffers.reset();
        m_ogre.reset();
    }

    std::string m_dir;
    std::unique_ptr<VarnTest::HeadlessOgre> m_ogre;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> m_buffers;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

// Whether the skeleton loads; in a child process, as Ogre's reader crashed
// or hung on these files.
bool SkeletonLoads(const char* name)
{
    SkeletonResourceManager* manager = SkeletonResourceManager::Instance();
    IntrusivePtr<Skeleton> skeleton = manager->LoadSkeleton(manager->CreateSkeleton(name)->GetHandle());
    return skeleton && skeleton->IsLoaded();
}

TEST_F(OgreFileCheckLoadTest, ARefusedSkeletonFailsItsLoadWithALogLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        const char* logged;
    };
    const Case cases[] = {
        {"parent7", "Skeleton parent7.skeleton refused: bone parent link 0 -> 7 names a bone not read"},
        {"gap", "Skeleton gap.skeleton refused: bone c has handle 2, 1 expected"},
        {"self_link", "Skeleton self_link.skeleton refused: its animation link names the skeleton itself"},
        {"ring_a", "Skeleton ring_a.skeleton refused: its animation links come back to ring_a.skeleton"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EXIT(
            {
                // Loads waited for on this thread run their render half on the pool.
                m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
                SkeletonResourceManager::CreateInstance(m_worker);
                LogCapture log;
                const bool loaded = SkeletonLoads(c.name);
                const std::string printed = log.Take();
                std::fprintf(stderr, "loaded %d: %s", loaded ? 1 : 0, printed.c_str());
                std::_Exit(!loaded && printed.find(c.logged) != std::string::npos ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}

ResourceState LoadMesh(ResourceLoadWorker& worker, MeshManager& manager, const IntrusivePtr<Mesh>& mesh)
{
    ResourceLoadWorker::Future future = worker.RequestLoad(IntrusivePtr<Resource>(mesh.get()), manager.GetLoader(),
                                                           ResourceLoadWorker::PRIORITY_BACKGROUND);
    while (!future.is_ready())
    {
        worker.ProcessGpuTasks();
        future.wait_for(boost::chrono::milliseconds(1));
    }
    return future.get();
}

TEST_F(OgreFileCheckLoadTest, ARefusedMeshOrItsRefusedSkeletonFailsTheMeshWithALogLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        const char* logged;
    };
    const Case cases[] = {
        {"past_vertices.mesh", "Mesh past_vertices.mesh refused: sub-mesh 0 draws vertex 3 of 3"},
        {"skinned_gap.mesh", "Mesh skinned_gap.mesh refused: its skeleton gap.skeleton is refused"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EXIT(
            {
                MeshManager* manager = MeshManager::CreateInstance(m_worker);
                LogCapture log;
                IntrusivePtr<Mesh> mesh = manager->Create(c.name);
                const ResourceState state = LoadMesh(*m_worker, *manager, mesh);
                const std::string printed = log.Take();
                std::fprintf(stderr, "%s", printed.c_str());
                const bool refused = state != ResourceState::Loaded && mesh->HasLoadFailed();
                std::_Exit(refused && printed.find(c.logged) != std::string::npos ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}
} // namespace
