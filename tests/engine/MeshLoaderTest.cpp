// The mesh loader on a root with no render system (buffers in system
// memory): a ".mesh" file loads through the worker with its GPU half on
// this thread and fills the resource's bounds and materials; a missing or
// damaged file fails its resource with a log line and marks it failed (its
// proxies then draw the error mesh); resources for one name are filed once;
// a skinned mesh comes out with its bone assignments compiled into blend
// indices and weights.
#include <gtest/gtest.h>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <pugixml.hpp>

#include <boost/thread/future.hpp>

#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/mesh/MeshLoader.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

class MeshLoaderTest : public ::testing::Test
{
protected:
    MeshLoaderTest() : m_worker(new ResourceLoadWorker(1))
    {
        m_buffers = new Ogre::DefaultHardwareBufferManager();
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/meshes", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data_engine/meshes", "FileSystem",
                                   Ogre::RGN_DEFAULT);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/models", "FileSystem",
                                   Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
        // Sub-meshes keep the names of materials that exist (scripts are
        // parsed before meshes load).
        for (const char* material : {"test_gbuffer_cube", "error", "gbuffer_sample_diffuse"})
            Ogre::MaterialManager::getSingleton().create(material, Ogre::RGN_DEFAULT);
        m_manager = MeshManager::CreateInstance(m_worker);
    }
    ~MeshLoaderTest() override
    {
        MeshManager::DestroyInstance();
        m_worker = IntrusivePtr<ResourceLoadWorker>();
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
        Ogre::MaterialManager::getSingleton().removeAll();
        delete m_buffers;
    }

    // Requests the load in the background and runs the render halves here,
    // as the render thread does at each frame end.
    ResourceState LoadAtFrameEnd(const IntrusivePtr<Mesh>& mesh)
    {
        ResourceLoadWorker::Future future =
            m_worker->RequestLoad(IntrusivePtr<Resource>(mesh.get()), m_manager->GetLoader(),
                                  ResourceLoadWorker::PRIORITY_BACKGROUND);
        while (!future.is_ready())
        {
            m_worker->ProcessGpuTasks();
            future.wait_for(boost::chrono::milliseconds(1));
        }
        return future.get();
    }

    VarnTest::HeadlessOgre m_ogre;
    Ogre::DefaultHardwareBufferManager* m_buffers = nullptr;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    MeshManager* m_manager = nullptr;
};

TEST_F(MeshLoaderTest, AMeshFileLoadsAtTheRenderThreadsFrameEnd)
{
    ASSERT_NE(nullptr, dynamic_cast<MeshLoader*>(m_manager->GetLoader()));
    EXPECT_EQ(ResourceLoader::KIND_GPU, m_manager->GetLoader()->GetKind());
    IntrusivePtr<Mesh> mesh = m_manager->Create("gbuffer_cube.mesh");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(ResourceState::Unloaded, mesh->GetState());

    EXPECT_EQ(ResourceState::Loaded, LoadAtFrameEnd(mesh));
    EXPECT_TRUE(mesh->GetOgreResource()->isLoaded());
    EXPECT_FALSE(mesh->HasLoadFailed());
    EXPECT_EQ(Math::Vector3<float>(-0.5f, -0.5f, -0.5f), mesh->GetBoundsMinimum());
    EXPECT_EQ(Math::Vector3<float>(0.5f, 0.5f, 0.5f), mesh->GetBoundsMaximum());
    ASSERT_EQ(1u, mesh->GetSubMeshMaterials().size());
    EXPECT_EQ(IdString("test_gbuffer_cube"), mesh->GetSubMeshMaterials()[0]);
    EXPECT_EQ(0u, mesh->GetBoneMapSize());
    EXPECT_EQ(mesh.get(), m_manager->FindAs<Mesh>(IdString("gbuffer_cube.mesh").GetValue()).get());
}

TEST_F(MeshLoaderTest, ASecondResourceOfANameIsNotFiledAndOneOgreLoadedStartsLoaded)
{
    IntrusivePtr<Mesh> first = m_manager->Create("gbuffer_cube.mesh");
    ASSERT_EQ(ResourceState::Loaded, LoadAtFrameEnd(first));
    LogCapture log;
    IntrusivePtr<Mesh> second = m_manager->Create("gbuffer_cube.mesh");
    const std::string printed = log.Take();
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    // Ogre has the mesh loaded already.
    EXPECT_EQ(ResourceState::Loaded, second->GetState());
    EXPECT_EQ(first.get(), m_manager->FindAs<Mesh>(IdString("gbuffer_cube.mesh").GetValue()).get());
    EXPECT_NE(std::string::npos, printed.find("duplicated resource handle entry for: `gbuffer_cube.mesh`"))
        << printed;
}

TEST_F(MeshLoaderTest, MissingOrDamagedFilesFailWithALogLineAndDrawTheErrorMesh)
{
    const std::pair<const char*, const char*> logged[] = {{"absent.mesh", "Mesh absent.mesh failed to"},
                                                          {"damaged.mesh", "Mesh damaged.mesh refused: chunk"}};
    for (const auto& [name, line] : logged)
    {
        IntrusivePtr<Mesh> mesh = m_manager->Create(name);
        ASSERT_TRUE(mesh) << name;
        LogCapture log;
        const ResourceState state = LoadAtFrameEnd(mesh);
        const std::string printed = log.Take();
        EXPECT_NE(ResourceState::Loaded, state) << name;
        // Marked, so that its proxies draw the error mesh.
        EXPECT_TRUE(mesh->HasLoadFailed()) << name;
        EXPECT_NE(std::string::npos, printed.find(line)) << printed;
    }
    // The error mesh itself loads.
    IntrusivePtr<Mesh> error = m_manager->Create("error.mesh");
    EXPECT_EQ(ResourceState::Loaded, LoadAtFrameEnd(error));
    EXPECT_EQ(IdString("error"), error->GetSubMeshMaterials().at(0));
}

// One vertex's bone assignments as the mesh's XML source gives them, in order.
struct Assignment
{
    unsigned short bone;
    float weight;
};

std::map<size_t, std::vector<Assignment>> ReadAssignments(const char* path)
{
    std::map<size_t, std::vector<Assignment>> assignments;
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(path)) << path;
    for (const pugi::xpath_node& node : document.select_nodes("//submesh[1]//vertexboneassignment"))
    {
        const pugi::xml_node entry = node.node();
        assignments[entry.attribute("vertexindex").as_uint()].push_back(
            {static_cast<unsigned short>(entry.attribute("boneindex").as_uint()),
             entry.attribute("weight").as_float()});
    }
    return assignments;
}

TEST_F(MeshLoaderTest, BoneAssignmentsBecomeBlendIndicesAndWeights)
{
    // Without assignments nothing is added to the vertices.
    IntrusivePtr<Mesh> cube = m_manager->Create("gbuffer_cube.mesh");
    ASSERT_EQ(ResourceState::Loaded, LoadAtFrameEnd(cube));
    const Ogre::VertexDeclaration& plain =
        *cube->GetOgreResource()->getSubMesh(0)->vertexData->vertexDeclaration;
    EXPECT_EQ(nullptr, plain.findElementBySemantic(Ogre::VES_BLEND_INDICES));
    EXPECT_EQ(nullptr, plain.findElementBySemantic(Ogre::VES_BLEND_WEIGHTS));

    IntrusivePtr<Mesh> walker = m_manager->Create("skinned_walker.mesh");
    ASSERT_EQ(ResourceState::Loaded, LoadAtFrameEnd(walker));
    const Ogre::MeshPtr& ogre = walker->GetOgreResource();
    Ogre::SubMesh& subMesh = *ogre->getSubMesh(0);
    ASSERT_FALSE(subMesh.useSharedVertices);
    const Ogre::VertexData& vertices = *subMesh.vertexData;
    const Ogre::VertexElement* indices =
        vertices.vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_INDICES);
    const Ogre::VertexElement* weights =
        vertices.vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_WEIGHTS);
    ASSERT_NE(nullptr, indices);
    ASSERT_NE(nullptr, weights);
    ASSERT_EQ(indices->getSource(), weights->getSource());
    EXPECT_EQ(Ogre::VET_UBYTE4, indices->getType());
    const unsigned short slots = Ogre::VertexElement::getTypeCount(weights->getType());
    ASSERT_EQ(Ogre::VET_FLOAT1, Ogre::VertexElement::getBaseType(weights->getType()));

    const std::map<size_t, std::vector<Assignment>> expected =
        ReadAssignments(VARN_TEST_DATA_DIR "/../../data/data/models/skinned_walker.mesh.xml");
    ASSERT_EQ(vertices.vertexCount, expected.size());
    const Ogre::HardwareVertexBufferSharedPtr& buffer =
        vertices.vertexBufferBinding->getBuffer(indices->getSource());
    const auto* base = static_cast<const unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
    std::set<unsigned short> bones;
    for (size_t v = 0; v < vertices.vertexCount; ++v)
    {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const unsigned char* vertex = base + v * buffer->getVertexSize();
        const unsigned char* blendIndex = vertex + indices->getOffset();
        const auto* blendWeight = reinterpret_cast<const float*>(vertex + weights->getOffset());
        const std::vector<Assignment>& assigned = expected.at(v);
        ASSERT_LE(assigned.size(), slots);
        float total = 0.0f;
        for (const Assignment& assignment : assigned)
            total += assignment.weight;
        for (size_t slot = 0; slot < slots; ++slot)
        {
            if (slot >= assigned.size())
            {
                EXPECT_EQ(0.0f, blendWeight[slot]) << "slot " << slot;
                continue;
            }
            // Blend indices name bones through the sub-mesh's map.
            ASSERT_LT(blendIndex[slot], subMesh.blendIndexToBoneIndexMap.size());
            EXPECT_EQ(assigned[slot].bone, subMesh.blendIndexToBoneIndexMap[blendIndex[slot]])
                << "slot " << slot;
            EXPECT_FLOAT_EQ(assigned[slot].weight / total, blendWeight[slot]) << "slot " << slot;
            bones.insert(assigned[slot].bone);
        }
    }
    buffer->unlock();
    // Every bone of the skeleton drives some vertex.
    EXPECT_EQ((std::set<unsigned short>{0, 1, 2}), bones);
    EXPECT_EQ(3u, walker->GetBoneMapSize());
}
} // namespace

namespace
{
// A mesh of three vertices with one, two and two bones, compiled as Ogre
// compiles them (two weights per vertex), then widened: every vertex reads
// four weights, the added ones zero, with its positions and bones as before.
TEST_F(MeshLoaderTest, BlendWeightsOfVerticesWithFewerBonesArePaddedToFour)
{
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("two_bones", Ogre::RGN_DEFAULT);
    Ogre::SubMesh* subMesh = mesh->createSubMesh();
    subMesh->useSharedVertices = false;
    subMesh->vertexData = new Ogre::VertexData();
    subMesh->vertexData->vertexCount = 3;
    subMesh->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    const float positions[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Ogre::HardwareVertexBufferSharedPtr positionBuffer =
        Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            3 * sizeof(float), 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    positionBuffer->writeData(0, sizeof(positions), positions);
    subMesh->vertexData->vertexBufferBinding->setBinding(0, positionBuffer);
    const std::vector<std::vector<std::pair<unsigned short, float>>> bones = {
        {{0, 1.0f}}, {{0, 0.25f}, {1, 0.75f}}, {{1, 0.5f}, {2, 0.5f}}};
    for (size_t v = 0; v < bones.size(); ++v)
    {
        for (const auto& bone : bones[v])
            subMesh->addBoneAssignment(Ogre::VertexBoneAssignment{static_cast<unsigned int>(v), bone.first,
                                                                  bone.second});
    }
    mesh->_updateCompiledBoneAssignments();
    // Loaded as a file's mesh is: Ogre frees the sub-meshes (and their vertex
    // data) only when it unloads a loaded mesh.
    mesh->load();
    const Ogre::VertexDeclaration& declaration = *subMesh->vertexData->vertexDeclaration;
    ASSERT_EQ(Ogre::VET_FLOAT2, declaration.findElementBySemantic(Ogre::VES_BLEND_WEIGHTS)->getType());

    PadBlendWeightsToFour(*mesh);
    const Ogre::VertexElement* indices = declaration.findElementBySemantic(Ogre::VES_BLEND_INDICES);
    const Ogre::VertexElement* weights = declaration.findElementBySemantic(Ogre::VES_BLEND_WEIGHTS);
    ASSERT_NE(nullptr, indices);
    ASSERT_NE(nullptr, weights);
    EXPECT_EQ(Ogre::VET_FLOAT4, weights->getType());
    const Ogre::HardwareVertexBufferSharedPtr& blend =
        subMesh->vertexData->vertexBufferBinding->getBuffer(weights->getSource());
    EXPECT_EQ(Ogre::VertexElement::getTypeSize(Ogre::VET_UBYTE4) + 4 * sizeof(float), blend->getVertexSize());
    const auto* base = static_cast<const unsigned char*>(blend->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
    for (size_t v = 0; v < bones.size(); ++v)
    {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const unsigned char* vertex = base + v * blend->getVertexSize();
        const auto* weight = reinterpret_cast<const float*>(vertex + weights->getOffset());
        for (size_t slot = 0; slot < 4; ++slot)
        {
            if (slot >= bones[v].size())
            {
                EXPECT_EQ(0.0f, weight[slot]) << "slot " << slot;
                continue;
            }
            const unsigned char blendIndex = vertex[indices->getOffset() + slot];
            ASSERT_LT(blendIndex, subMesh->blendIndexToBoneIndexMap.size());
            EXPECT_EQ(bones[v][slot].first, subMesh->blendIndexToBoneIndexMap[blendIndex]) << "slot " << slot;
            EXPECT_FLOAT_EQ(bones[v][slot].second, weight[slot]) << "slot " << slot;
        }
    }
    blend->unlock();
    float read[9];
    positionBuffer->readData(0, sizeof(read), read);
    EXPECT_EQ(0, std::memcmp(positions, read, sizeof(read)));
    // Four already: nothing changes.
    PadBlendWeightsToFour(*mesh);
    EXPECT_EQ(blend.get(),
              subMesh->vertexData->vertexBufferBinding->getBuffer(weights->getSource()).get());
}
} // namespace
